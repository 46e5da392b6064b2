#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvora::platform {

// An open source to image. Reads may run on any thread, may block for ever
// (a hung drive) and then outlive every other owner: whoever reads holds a
// shared reference, so the handle stays valid while a read is under way.
class SourceHandle {
public:
    virtual ~SourceHandle() = default;
    // One read: the bytes read (0 at the end), or -1 with the error number
    // in `err`. A short read is not an error.
    virtual std::int64_t read(void* dst, std::size_t length, std::uint64_t offset, int& err) = 0;
};

enum class SourceKind { RegularFile, Device, Other };

struct SourceGeometry {
    enum class Outcome { Ok, StatFailed, SizeUnknown };
    Outcome outcome = Outcome::Ok;
    SourceKind kind = SourceKind::Other;
    std::uint64_t bytes = 0;          // file length, or device size in bytes
    std::uint32_t logicalBlock = 0;   // devices only
    std::uint32_t physicalBlock = 0;  // devices only; 0 when the device does not say
};

struct OpenedSource {
    std::shared_ptr<SourceHandle> handle;  // empty when the open failed
    int error = 0;
};

// What the imaging engine needs of the machine's drives. The Linux one is
// LinuxBlockDevice; tests hand the engine a fake that fails chosen sectors.
class BlockDevice {
public:
    virtual ~BlockDevice() = default;
    // Opens a source read-only with the system's caching turned off.
    virtual OpenedSource open(const std::string& path) = 0;
    virtual SourceGeometry geometry(SourceHandle& source) = 0;
    // True when a read of `path` that failed with `err` means the drive has
    // gone away, rather than a bad spot on a medium that is still there.
    virtual bool driveGone(const std::string& path, int err) = 0;
    // Whole-disk device paths where a lost drive may have come back under a
    // new name, in a fixed order.
    virtual std::vector<std::string> wholeDiskCandidates() = 0;
    // True when drives (device nodes) can be opened at all: with root rights
    // of the process's own or through a root opener.
    virtual bool opensDrives() const;
};

}  // namespace halvora::platform
