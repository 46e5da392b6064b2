/*
 * Builds a small sysfs look-alike under root(): folders of attribute files, joined by relative
 * links. Each preset lays out one device chain from the bus down to the disk, attaches drivers on
 * the way, and returns the disk's name for lookup under block/. A preset works once per root,
 * since creating a link that already exists throws.
 */
#include "support/FakeSysfs.h"

#include <gtest/gtest.h>

namespace halvora::test {

namespace fs = std::filesystem;

void FakeSysfs::attributes(const std::string& folder, const std::map<std::string, std::string>& values)
{
    fs::create_directories(root() / folder);
    // A name may hold a slash, as "queue/rotational" does, so its parent folder is made first. The
    // value gets the newline that sysfs attributes end with.
    for (const auto& [name, value] : values) {
        fs::create_directories((root() / folder / name).parent_path());
        writeFile(root() / folder / name, value + "\n");
    }
}

void FakeSysfs::link(const std::string& link, const std::string& target)
{
    const fs::path at = root() / link;
    fs::create_directories(at.parent_path());
    // The target is written relative to the link's own folder, so block/vdzy starts with
    // "../devices/" and stays inside the fake tree. The path is computed from the text alone, so
    // the target need not exist yet.
    fs::create_directory_symlink(fs::path(root() / target).lexically_relative(at.parent_path()), at);
}

void FakeSysfs::driver(const std::string& folder, const std::string& bus, const std::string& driver)
{
    fs::create_directories(root() / "bus" / bus / "drivers" / driver);
    link(folder + "/driver", "bus/" + bus + "/drivers/" + driver);
}

void FakeSysfs::disk(const std::string& parent, const std::string& name, const Disk& facts)
{
    // With the flag set, sdzy lands in parent/block/sdzy; without it, nvme97n1 sits directly in
    // its controller's folder.
    const std::string folder = parent + (facts.inBlockFolder ? "/block/" : "/") + name;
    // Sysfs counts size in 512-byte units whatever the logical block size: 1953525168 sectors are
    // 1000204886016 bytes.
    attributes(folder, {{"size", std::to_string(facts.sectors)},
                        {"ro", facts.readOnly ? "1" : "0"},
                        {"removable", facts.removable ? "1" : "0"},
                        {"queue/rotational", facts.rotational ? "1" : "0"},
                        {"queue/logical_block_size", "512"}});
    link(folder + "/device", parent);
    link("block/" + name, folder);
}

std::string FakeSysfs::nvmeDisk()
{
    const std::string pci = "devices/pci0000:00/0000:00:1d.0/0000:3d:00.0";
    attributes(pci, {{"current_link_speed", "8.0 GT/s PCIe"}, {"current_link_width", "4"}});
    driver(pci, "pci", "nvme");
    const std::string controller = pci + "/nvme/nvme97";
    // Model and serial are padded with spaces to NVMe's fixed 40 and 20 characters, so a reader
    // has to trim them.
    attributes(controller, {{"model", "Example NVMe SSD 1TB                    "},
                            {"serial", "EX0000000001        "},
                            {"firmware_rev", "1B2QEXM7"},
                            {"transport", "pcie"},
                            {"state", "live"},
                            {"address", "0000:3d:00.0"},
                            {"subsysnqn", "nqn.2014.08.org.nvmexpress:example"}});
    // From the disk, one "device" link leads to the controller and a second to the PCI folder with
    // the link speed and width.
    link(controller + "/device", pci);
    link("class/nvme/nvme97", controller);
    // The kernel names the disk after the subsystem, not the controller.
    disk(controller, "nvme97n1", {.sectors = 1953525168, .inBlockFolder = false});
    return "nvme97n1";
}

std::string FakeSysfs::usbDisk(const std::string& interfaceDriver)
{
    const std::string hub = "devices/pci0000:00/0000:00:14.0/usb2";
    attributes(hub, {{"idVendor", "1d6b"},
                     {"idProduct", "0003"},
                     {"product", "xHCI Host Controller"},
                     {"speed", "10000"},
                     {"version", " 3.10"}});
    const std::string bridge = hub + "/2-1";
    attributes(bridge, {{"idVendor", "152d"},
                        {"idProduct", "0583"},
                        {"manufacturer", "JMicron"},
                        {"product", "USB to PCIE Bridge"},
                        {"serial", "0123456789ABCDEF"},
                        {"speed", "5000"},
                        {"version", " 3.20"}});
    const std::string interface = bridge + "/2-1:1.0";
    attributes(interface, {{"bInterfaceClass", "08"}});
    // The caller picks the driver bound to the USB interface, while the SCSI device below always
    // gets sd. Walking up from the disk meets sd first.
    driver(interface, "usb", interfaceDriver);
    const std::string scsi = interface + "/host4/target4:0:0/4:0:0:0";
    attributes(scsi, {{"model", "PCIe SSD        "}, {"vendor", "JMicron "}});
    driver(scsi, "scsi", "sd");
    disk(scsi, "sdzy", {.sectors = 976773168});
    return "sdzy";
}

std::string FakeSysfs::virtioDisk()
{
    const std::string device = "devices/pci0000:00/0000:00:02.0/virtio1";
    attributes(device, {{"vendor", "0x1af4"}});
    driver(device, "virtio", "virtio_blk");
    // Rotational is set although the disk is virtual, so queue/rotational reads 1 here.
    disk(device, "vdzy", {.sectors = 536870912, .rotational = true});
    return "vdzy";
}

}  // namespace halvora::test
