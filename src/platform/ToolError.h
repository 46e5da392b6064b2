#pragma once

#include "platform/ChildProcess.h"
#include "platform/Trim.h"
#include "platform/Utf8.h"

#include <string>

namespace halvora::platform {

// What a failed tool said: its trimmed standard error, or why it could not be
// started. May be empty; the caller then words the failure itself. Words that
// are not UTF-8 count as none: they would show as garbage.
inline std::string toolErrorText(const ChildResult& r)
{
    if (!r.started)
        return r.startError;
    return isValidUtf8(r.err) ? trimmedText(r.err) : std::string();
}

}  // namespace halvora::platform
