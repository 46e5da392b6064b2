#pragma once

#include "platform/UserId.h"

#include <string>

namespace halvora::helper {

// The one-word control file shared with the window: "run", "pause",
// "resume", "stop" or "autopause".
class ControlFile {
public:
    ControlFile(std::string path, platform::UserId user) : m_path(std::move(path)), m_user(user) {}

    // The word, trimmed of white space at both ends. A missing, unreadable
    // or not UTF-8 file reads as "run"; an empty one as "".
    std::string read() const;
    // Replaces the file with the engine's own word ("autopause", "run"),
    // unless the window wrote "stop" meanwhile: a stop always wins.
    void write(const std::string& word) const;

private:
    std::string m_path;
    platform::UserId m_user;
};

}  // namespace halvora::helper
