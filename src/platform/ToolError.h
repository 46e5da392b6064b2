#pragma once

#include "platform/ChildProcess.h"
#include "platform/Trim.h"

#include <string>

namespace halvora::platform {

// What a failed tool said: its trimmed standard error, or why it could not be
// started. May be empty; the caller then words the failure itself.
inline std::string toolErrorText(const ChildResult& r)
{
    return r.started ? trimmedText(r.err) : r.startError;
}

}  // namespace halvora::platform
