#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvora::platform {

struct LoopOptions {
    std::optional<std::uint64_t> offset;     // bytes into the file
    std::optional<std::uint64_t> sizeLimit;  // bytes from the offset
    bool partScan = false;                   // let the kernel make partition nodes
};

// A read-only loop device over an image file (root only; losetup). Move-only;
// the destructor detaches it. A caller that must know whether the detach
// worked calls release().
class LoopDevice {
public:
    // Attaches `absolutePath` read-only. None when that fails, with `error`
    // holding losetup's own words (empty when it gave none).
    static std::optional<LoopDevice> attach(const std::string& absolutePath, const LoopOptions& options,
                                            std::string& error);
    // Takes over a device attached before, by its node ("/dev/loop3").
    static LoopDevice adopt(const std::string& device) { return LoopDevice(device); }

    LoopDevice() = default;
    ~LoopDevice();
    LoopDevice(LoopDevice&& other) noexcept : m_device(std::move(other.m_device)) { other.m_device.clear(); }
    LoopDevice& operator=(LoopDevice&& other) noexcept;
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& device() const { return m_device; }
    bool valid() const { return !m_device.empty(); }

    // The partition nodes the kernel made for this device, in partition
    // order, once their /dev nodes exist (waits up to about a second).
    std::vector<std::string> partitionNodes() const;
    // Other read-only loop devices over the same file with an offset or a size
    // limit: the per-partition devices an attach made beside this one.
    std::vector<std::string> partitionSiblings() const;

    // Detaches now; none on success, else losetup's error text (which may be
    // empty).
    std::optional<std::string> release();
    // Gives up ownership; the device stays attached.
    std::string disown();

private:
    explicit LoopDevice(std::string device) : m_device(std::move(device)) {}

    std::string m_device;
};

}  // namespace halvora::platform
