#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace halvora::analysis {

// An output file (a carved file, a recovered file, an exported partition)
// whose folders are made on demand. Move-only; the descriptor is closed when
// the owner ends unless the writer closed it before.
class OutFile {
public:
    // Makes the parent folders (a failure there is ignored: they may exist),
    // then opens the file write-only, created or truncated, mode 0644. None
    // when that open fails.
    static std::optional<OutFile> create(const std::filesystem::path& location);

    // Creates `name` inside the open folder `folderFd`, never replacing
    // anything that stands there and never following a link: a name that is
    // taken gives none with `error` EEXIST, so the caller can try another.
    static std::optional<OutFile> createNew(int folderFd, const std::string& name, int& error);

    int fd() const { return m_fd.get(); }
    bool isOpen() const { return m_fd.valid(); }

    // Writes the whole buffer, call after call. False as soon as a call writes
    // nothing or fails (destination full, medium gone); what was written stays.
    bool writeAll(std::span<const std::uint8_t> bytes);

    // Moves on by `count` bytes without writing them, so that they read as
    // zeros and take no room (a hole); settleLength makes a hole at the end
    // part of the file. False when the file system refuses.
    bool skip(std::int64_t count);
    bool settleLength();

    // Closes now; 0 on success, else the error number.
    int close() { return m_fd.release(); }

private:
    explicit OutFile(platform::UniqueFd fd) : m_fd(std::move(fd)) {}

    platform::UniqueFd m_fd;
};

}  // namespace halvora::analysis
