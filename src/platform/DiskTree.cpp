/*
 * Turns the answer of lsblk into the drive dictionaries and per-disk facts of a DiskTree. runLsblk
 * fetches the text; parseLsblk walks its top-level devices and builds, for each disk it keeps, a
 * list entry with its partitions and an info entry under the same name. Columns are read through
 * member, so a missing or null one becomes an empty optional and its key is left out of the
 * result. Nothing is kept between calls.
 */
#include "platform/DiskTree.h"

#include "platform/ChildProcess.h"

#include <array>
#include <charconv>

namespace halvora::platform {

namespace {

using nlohmann::json;

// The pointer leads into `object` itself, so it must not outlive that value or a change to it.
const json* member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> textOf(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

std::string trimmed(std::string s)
{
    const char* blanks = " \t\r\n";
    auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The first mount point of the device or of anything stacked on it, depth first.
std::optional<std::string> firstMountPoint(const json& device, int depth = 0)
{
    if (const json* points = member(device, "mountpoints"); points && points->is_array()) {
        for (const auto& p : *points)
            if (p.is_string() && !p.get_ref<const std::string&>().empty())
                return p.get<std::string>();
    }
    // Checked after the device's own mount points: a device at depth 9 is still read itself, but
    // its children are not.
    if (depth > 8)
        return std::nullopt;
    if (const json* children = member(device, "children"); children && children->is_array())
        for (const auto& child : *children)
            if (auto p = firstMountPoint(child, depth + 1))
                return p;
    return std::nullopt;
}

bool isMemoryDisk(const std::string& name)
{
    return name.starts_with("zram") || name.starts_with("ram") || name.starts_with("loop");
}

std::optional<std::string> busName(const std::string& transport)
{
    static const std::array<std::pair<const char*, const char*>, 9> kNames{{
        {"nvme", "NVMe"},
        {"usb", "USB"},
        {"sata", "SATA"},
        {"ata", "ATA"},
        {"scsi", "SCSI"},
        {"sas", "SAS"},
        {"virtio", "VirtIO"},
        {"mmc", "MMC"},
        {"iscsi", "iSCSI"},
    }};
    if (transport.empty())
        return std::nullopt;
    // Whole-string match, so "ata" does not hit "sata". A transport outside the table is returned
    // as lsblk wrote it.
    for (const auto& [raw, shown] : kNames)
        if (transport == raw)
            return std::string(shown);
    return transport;
}

json partitionEntry(const json& part, const std::string& name)
{
    json entry = json::object();
    entry["DeviceIdentifier"] = name;
    if (auto size = lsblkNumber(part, "size"))
        entry["Size"] = *size;
    auto fsType = textOf(part, "fstype");
    auto partType = textOf(part, "parttypename");
    // A known file system wins. Without one the partition type is shown, so a null fstype with
    // parttypename "Linux swap" gives "Linux swap".
    if (fsType && !fsType->empty())
        entry["Content"] = *fsType;
    else if (partType)
        entry["Content"] = *partType;
    if (auto label = textOf(part, "label"))
        entry["VolumeName"] = *label;
    if (auto mount = firstMountPoint(part))
        entry["MountPoint"] = *mount;
    return entry;
}

}  // namespace

std::optional<bool> lsblkFlag(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number_integer())
        return v->get<long long>() != 0;
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        if (s == "1")
            return true;
        if (s == "0")
            return false;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> lsblkNumber(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v)
        return std::nullopt;
    // Tested first because is_number_integer is true for unsigned values as well, and one above
    // the signed range would turn negative in the comparison below.
    if (v->is_number_unsigned())
        return v->get<std::uint64_t>();
    if (v->is_number_integer())
        return v->get<std::int64_t>() < 0 ? 0 : v->get<std::uint64_t>();
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // The whole string must be digits and fit 64 bits: "512" gives 512, while "512B", an empty
        // string and an overflowing number give none.
        if (ec == std::errc() && end == s.data() + s.size())
            return n;
    }
    return std::nullopt;
}

json lsblkDiskInfo(const json& disk)
{
    json info = json::object();
    if (auto model = textOf(disk, "model"); model && !trimmed(*model).empty())
        info["MediaName"] = trimmed(*model);
    auto transport = textOf(disk, "tran").value_or("");
    if (auto bus = busName(transport))
        info["BusProtocol"] = *bus;
    if (auto rotational = lsblkFlag(disk, "rota"))
        info["SolidState"] = !*rotational;
    auto removable = lsblkFlag(disk, "rm");
    auto hotplug = lsblkFlag(disk, "hotplug");
    // Both flags must be known, otherwise the key is left out. A missing transport does not
    // prevent an answer: rm 0 and hotplug 0 without a tran give true, the same flags with tran
    // "usb" give false.
    if (removable && hotplug)
        info["Internal"] = !*removable && !*hotplug && transport != "usb";
    return info;
}

DiskTree parseLsblk(std::string_view text)
{
    DiskTree tree;
    // With exceptions off, broken JSON yields a discarded value, which is not an object; member
    // then returns null and the tree goes back with a null list. An empty device array instead
    // gives a list with no disks in it.
    json answer = json::parse(text, nullptr, false);
    const json* devices = member(answer, "blockdevices");
    if (!devices || !devices->is_array())
        return tree;
    json disks = json::array();
    for (const auto& device : *devices) {
        auto name = textOf(device, "name");
        // A missing type compares unequal to "disk", so such a device is skipped too.
        if (!name || textOf(device, "type") != "disk" || isMemoryDisk(*name))
            continue;
        json disk = json::object();
        disk["DeviceIdentifier"] = *name;
        if (auto size = lsblkNumber(device, "size"))
            disk["Size"] = *size;
        if (auto own = member(device, "mountpoints"); own && own->is_array())
            for (const auto& p : *own)
                if (p.is_string()) {
                    disk["MountPoint"] = p;
                    break;
                }
        // A file system on LUKS or LVM straight on the disk, without a
        // partition table, is the disk's own mount too.
        if (const json* children = member(device, "children");
            children && children->is_array() && !disk.contains("MountPoint"))
            for (const auto& child : *children)
                if (textOf(child, "type") != "part")
                    if (auto mount = firstMountPoint(child)) {
                        // Partitions are passed over in this loop because their mounts go into
                        // their own entries: a disk with only a partition mounted gets no
                        // MountPoint.
                        disk["MountPoint"] = *mount;
                        break;
                    }
        json partitions = json::array();
        if (const json* children = member(device, "children"); children && children->is_array())
            for (const auto& child : *children)
                if (auto partName = textOf(child, "name"); partName && textOf(child, "type") == "part")
                    partitions.push_back(partitionEntry(child, *partName));
        disk["Partitions"] = std::move(partitions);
        tree.info[*name] = lsblkDiskInfo(device);
        disks.push_back(std::move(disk));
    }
    tree.list = json{{"AllDisksAndPartitions", std::move(disks)}};
    return tree;
}

std::optional<std::string> runLsblk()
{
    // lsblk only reads sysfs and udev's database, but a dying drive can
    // still hold it up: the list then stays as it was.
    ChildOptions options;
    options.limit = std::chrono::seconds(30);
    // The -b matters: without it sizes come as text such as "1.8T", which lsblkNumber rejects.
    auto result = runChild(
        {"lsblk", "-J", "-b", "-o", "NAME,SIZE,TYPE,MODEL,TRAN,ROTA,RM,HOTPLUG,FSTYPE,LABEL,PARTTYPENAME,MOUNTPOINTS"},
        options);
    // The exit code is not judged here. Whatever was printed goes back, and text that is not the
    // expected JSON ends as a null list in parseLsblk.
    if (!result.started || result.timedOut)
        return std::nullopt;
    return result.out;
}

}  // namespace halvora::platform
