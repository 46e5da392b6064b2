#pragma once

#include "platform/UniqueFd.h"
#include "platform/UserId.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::platform {

// Files a root helper writes into folders its user can write. Each is
// opened or created with the user's file-system identity and given to the
// user as owner by fchown on the open descriptor.

struct OpenedFile {
    UniqueFd fd;
    int error = 0;  // errno of the failed open
};

// Opens (creating it with `mode` when missing) a file for reading and
// writing; `truncate` empties it.
OpenedFile openForWritingAsUser(const UserId& user, const std::string& path, bool truncate, unsigned mode = 0644);

// Opens a file read-only as the user; `nonBlocking` keeps a FIFO put in its
// place from hanging the open (the flag stays set: for regular files it
// means nothing).
OpenedFile openForReadingAsUser(const UserId& user, const std::string& path, bool nonBlocking = false);

// Replaces `path` in one step: writes "<path>.tmp" (created afresh with
// O_EXCL|O_NOFOLLOW, so a planted link is never followed), optionally
// flushes it to the medium, and renames it over `path`. A reader sees the
// old or the new content, never a mixture. False when any step failed
// (errno tells why); the old file then stays as it was.
bool replaceFileAsUser(const UserId& user, const std::string& path, std::string_view bytes, bool flush);

// The whole content of a regular file read as the user; none when it is
// missing, unreadable, not a regular file or longer than `limit` bytes.
std::optional<std::string> readFileAsUser(const UserId& user, const std::string& path, std::size_t limit);

// Opens the node behind `node` (an O_PATH descriptor) anew for reading
// (O_NONBLOCK, so it never hangs), with this process's own rights: the
// very inode that was looked at, whatever its path names since.
UniqueFd reopenForReading(int node);

// Reads the rest of an open descriptor; none on a read error or beyond `limit`.
std::optional<std::string> readAll(int fd, std::size_t limit);

}  // namespace halvora::platform
