#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <string>

namespace halvora::test {

// A small stand-in for /sys in a temporary folder, laid out like the kernel's
// own: devices under "devices/…", and "block/<disk>" and "class/nvme/<ctrl>"
// as relative links to them. Disk names are chosen so that lsblk never finds
// them on the real machine.
class FakeSysfs {
public:
    const std::filesystem::path& root() const { return m_dir.path(); }

    // Writes each attribute file (name → value, a line feed added) into the
    // folder `folder` below the root, making the folder.
    void attributes(const std::string& folder, const std::map<std::string, std::string>& values);
    // <root>/<link> becomes a relative link to <root>/<target>.
    void link(const std::string& link, const std::string& target);
    // A driver link "<folder>/driver" to "bus/<bus>/drivers/<driver>".
    void driver(const std::string& folder, const std::string& bus, const std::string& driver);
    // A whole disk of `parent` (sizes in 512-byte sectors), linked from
    // "block/<name>". SCSI and VirtIO disks sit in "<parent>/block/<name>",
    // NVMe disks directly in "<parent>/<name>".
    struct Disk {
        std::uint64_t sectors = 0;
        bool rotational = false;
        bool removable = false;
        bool readOnly = false;
        bool inBlockFolder = true;
    };
    void disk(const std::string& parent, const std::string& name, const Disk& facts);

    // Three typical disks. Each returns the disk's kernel name.
    // NVMe: controller "nvme97" on PCI 0000:3d:00.0 (8.0 GT/s, x4), disk "nvme97n1".
    std::string nvmeDisk();
    // USB: a JMicron bridge (152d:0583, 5000 Mb/s, USB 3.20) bound to uas, disk "sdzy".
    std::string usbDisk(const std::string& interfaceDriver = "uas");
    // VirtIO: "vdzy" on virtio1, driver virtio_blk, rotational.
    std::string virtioDisk();

private:
    TempDir m_dir;
};

}  // namespace halvora::test
