// The disk facts the drive report reads from lsblk and sysfs, on fake sysfs
// trees laid out like the kernel's and on a real loop device.
#include "platform/LoopDevice.h"
#include "platform/SysfsDrive.h"
#include "support/FakeSysfs.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

namespace halvora::test {
namespace {

using nlohmann::json;

// The lsblk answer is passed empty, so each value has to come from the fake tree. The whole
// objects are compared, which makes a surplus key fail just like a missing one.
TEST(SysfsDrive, DiskInfoFromSysfsAlone)
{
    struct Row {
        const char* name;
        // Builds one disk in the given tree and returns its name. The row keeps the builder and
        // not a finished disk, because each row gets a tree of its own in the loop.
        std::function<std::string(FakeSysfs&)> make;
        json expected;
    };
    // A fact the tree does not hold is left out, not reported as empty: the virtio row has no
    // "MediaName". Sizes in sysfs count units of 512 bytes, so 1000204886016 bytes stand there as
    // 1953525168. "DeviceTreePath" begins with /sys although the tree lies at the fake root.
    const Row rows[] = {
        {"nvme", [](FakeSysfs& s) { return s.nvmeDisk(); }, json::parse(R"({
            "MediaName": "Example NVMe SSD 1TB", "BusProtocol": "NVMe", "SolidState": true, "Internal": true,
            "Ejectable": false, "WritableMedia": true, "TotalSize": 1000204886016, "DeviceBlockSize": 512,
            "IORegistryEntryName": "nvme",
            "DeviceTreePath": "/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme97/nvme97n1",
            "DeviceNode": "/dev/nvme97n1"})")},
        {"usb behind uas", [](FakeSysfs& s) { return s.usbDisk(); }, json::parse(R"({
            "MediaName": "PCIe SSD", "BusProtocol": "USB", "SolidState": true, "Internal": false,
            "Ejectable": false, "WritableMedia": true, "TotalSize": 500107862016, "DeviceBlockSize": 512,
            "IORegistryEntryName": "sd",
            "DeviceTreePath": "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0/block/sdzy",
            "DeviceNode": "/dev/sdzy"})")},
        {"virtio", [](FakeSysfs& s) { return s.virtioDisk(); }, json::parse(R"({
            "BusProtocol": "VirtIO", "SolidState": false, "Internal": true, "Ejectable": false,
            "WritableMedia": true, "TotalSize": 274877906944, "DeviceBlockSize": 512,
            "IORegistryEntryName": "virtio_blk",
            "DeviceTreePath": "/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vdzy",
            "DeviceNode": "/dev/vdzy"})")},
    };
    for (const Row& row : rows) {
        FakeSysfs sys;
        std::string disk = row.make(sys);
        EXPECT_EQ(platform::driveInfoTree(disk, "", sys.root()), row.expected) << row.name;
    }
}

// The answer contradicts the tree on purpose. The tree says 500107862016 bytes, 512-byte blocks
// and not ejectable, the answer 1000204886016, 4096 and removable, so each value shows which
// source won.
TEST(SysfsDrive, LsblkValuesComeFirstAndSysfsAddsTheRest)
{
    FakeSysfs sys;
    std::string disk = sys.usbDisk();
    // lsblk knows the partition table and reads the model from udev; the
    // flags of an older lsblk arrive as strings.
    const std::string answer = R"({"blockdevices": [
        {"name": "sdzy", "model": "Samsung SSD 980 PRO 1TB", "tran": "usb", "rota": "0", "rm": "1", "hotplug": "1",
         "ro": "0", "size": 1000204886016, "log-sec": 4096, "pttype": "gpt"}]})";
    json info = platform::driveInfoTree(disk, answer, sys.root());
    EXPECT_EQ(info["MediaName"], "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(info["BusProtocol"], "USB");
    EXPECT_EQ(info["Ejectable"], true);
    EXPECT_EQ(info["Internal"], false);
    EXPECT_EQ(info["TotalSize"], 1000204886016u);
    EXPECT_EQ(info["DeviceBlockSize"], 4096);
    EXPECT_EQ(info["Content"], "gpt");
    // lsblk's answer has no driver name, so this one must have been added from sysfs.
    EXPECT_EQ(info["IORegistryEntryName"], "sd");
    EXPECT_EQ(info["DeviceNode"], "/dev/sdzy");
}

TEST(SysfsDrive, UnknownDiskGivesNoTree)
{
    FakeSysfs sys;
    sys.virtioDisk();
    // The names that are no plain entry matter most: "../block/vdzy" and "." would lead to
    // existing folders if they were simply joined to the block folder. An unknown name gives a
    // null tree, not an empty object.
    const char* names[] = {"vdzz", "vdzy1", ".", "..", "", "../block/vdzy", "/dev/vdzy"};
    for (const char* name : names) {
        EXPECT_TRUE(platform::driveInfoTree(name, "", sys.root()).is_null()) << name;
        EXPECT_FALSE(platform::isWholeDiskName(name, sys.root())) << name;
    }
    // The same tree accepts the plain name, so the refusals above are not due to a missing disk.
    EXPECT_TRUE(platform::isWholeDiskName("vdzy", sys.root()));
}

// Covers how a controller finds its disks when they do not lie directly below it, and what an
// entry looks like when attributes are missing.
TEST(SysfsDrive, NvmeControllerTree)
{
    FakeSysfs sys;
    sys.nvmeDisk();
    // A second controller whose paths are multipath ("nvme98c98n1" stands for
    // disk "nvme98n1"), and a third without any disk.
    const std::string pci = "devices/pci0000:00/0000:00:1c.0/0000:3e:00.0";
    sys.attributes(pci + "/nvme/nvme98", {{"model", "Second"}, {"state", "live"}});
    // Below the controller lies only the path entry. Leaving out its "c98" part turns nvme98c98n1
    // into nvme98n1, the name under which the disk appears in the block folder.
    sys.attributes(pci + "/nvme/nvme98/nvme98c98n1", {{"size", "8"}});
    // With multipath the disk itself belongs to the subsystem and not to one controller, so its
    // folder is a virtual one outside the PCI branch.
    sys.attributes("devices/virtual/nvme-subsystem/nvme-subsys98/nvme98n1", {{"size", "8"}});
    sys.link("block/nvme98n1", "devices/virtual/nvme-subsystem/nvme-subsys98/nvme98n1");
    sys.link("class/nvme/nvme98", pci + "/nvme/nvme98");
    sys.attributes(pci + "/nvme/nvme99", {{"state", "dead"}});
    sys.link("class/nvme/nvme99", pci + "/nvme/nvme99");

    // Missing attributes are left out of an entry, as with the model of nvme99. "_items" is
    // present even so, as an empty list for a controller without disks.
    EXPECT_EQ(platform::nvmeTree(sys.root()), json::parse(R"({"nvme_controllers": [
        {"_name": "nvme97", "model": "Example NVMe SSD 1TB", "serial_number": "EX0000000001",
         "firmware_revision": "1B2QEXM7", "transport": "pcie", "state": "live", "address": "0000:3d:00.0",
         "subsystem_nqn": "nqn.2014.08.org.nvmexpress:example", "pcie_link_speed": "8.0 GT/s PCIe",
         "pcie_link_width": "4", "_items": [{"bsd_name": "nvme97n1"}]},
        {"_name": "nvme98", "model": "Second", "state": "live", "_items": [{"bsd_name": "nvme98n1"}]},
        {"_name": "nvme99", "state": "dead", "_items": []}]})"));
}

TEST(SysfsDrive, UsbTreeNamesTheBridgeAndItsDriver)
{
    // Both drivers lead to the same entry apart from the driver's name, so one expected object
    // serves for both and only that key is set per round.
    for (const char* driver : {"uas", "usb-storage"}) {
        FakeSysfs sys;
        sys.virtioDisk();  // not on USB: no entry
        std::string disk = sys.usbDisk(driver);
        json expected = json::parse(R"({"usb_devices": [
            {"_name": "USB to PCIE Bridge", "manufacturer": "JMicron", "product": "USB to PCIE Bridge",
             "vendor_id": "0x152d", "product_id": "0x0583", "serial_number": "0123456789ABCDEF",
             "speed": "5000 Mb/s", "usb_version": "3.20", "_items": [{"bsd_name": "sdzy"}]}]})");
        expected["usb_devices"][0]["driver"] = driver;
        EXPECT_EQ(platform::usbTree(sys.root()), expected) << driver;
    }
}

// Disks are grouped by the USB device above them. A bridge with two disks must not be listed
// twice.
TEST(SysfsDrive, TwoDisksBehindOneBridgeShareItsEntry)
{
    FakeSysfs sys;
    sys.usbDisk();
    // This is logical unit 1 of the target whose unit 0 is the disk made above. Both paths run
    // through the USB device 2-1, which makes them share one entry.
    const std::string lun = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:1";
    sys.disk(lun, "sdzz", {.sectors = 8});
    json tree = platform::usbTree(sys.root());
    ASSERT_EQ(tree["usb_devices"].size(), 1u);
    EXPECT_EQ(tree["usb_devices"][0]["_items"], json::parse(R"([{"bsd_name": "sdzy"}, {"bsd_name": "sdzz"}])"));
}

TEST(SysfsDrive, RealLoopDevice)
{
    if (::geteuid() != 0 || !haveProgram("losetup"))
        GTEST_SKIP() << "loop devices need root and losetup";
    TempDir dir;
    writeFile(dir / "disk.img", std::string(3 << 20, 'z'));
    std::string error;
    // The device is attached with default options. The "WritableMedia" check further down relies
    // on their giving a read-only device.
    auto loop = platform::LoopDevice::attach((dir / "disk.img").string(), {}, error);
    if (!loop)
        GTEST_SKIP() << "losetup failed: " << error;
    // Keeps what follows the last slash: "/dev/loop7" becomes "loop7", the form the sysfs
    // functions take.
    const std::string name = loop->device().substr(loop->device().rfind('/') + 1);
    EXPECT_TRUE(platform::isWholeDiskName(name));
    EXPECT_FALSE(platform::isWholeDiskName(name + "p1"));
    // Here lsblk's real answer and the real /sys are read together, without a fake root.
    json info = platform::driveInfoTree(name, platform::runLsblkInfo(name));
    // The image has 3 * 1048576 = 3145728 bytes, which is 6144 sectors of 512.
    EXPECT_EQ(info["TotalSize"], 3u << 20) << info.dump();
    EXPECT_EQ(info["WritableMedia"], false) << info.dump();
    EXPECT_EQ(info["DeviceBlockSize"], 512) << info.dump();
    EXPECT_EQ(info["DeviceNode"], "/dev/" + name);
    EXPECT_EQ(info["DeviceTreePath"], "/sys/devices/virtual/block/" + name);
    // A loop device hangs on no bus and no driver.
    EXPECT_FALSE(info.contains("IORegistryEntryName")) << info.dump();
    // Which USB disks hang on this machine is unknown, so only the form is checked: the list is
    // there even when it is empty.
    EXPECT_TRUE(platform::usbTree()["usb_devices"].is_array());
}

}  // namespace
}  // namespace halvora::test
