/*
 * Builds JSON trees about disks, NVMe controllers and USB devices out of small sysfs files. For
 * one disk, driveInfoTree lets the parsed lsblk answer fill the tree first and then has sysfs add
 * the keys still missing; the caller fetches that answer with runLsblkInfo and passes it in.
 * nvmeTree goes down from each controller to its disks, while usbTree climbs from each disk to the
 * USB device above it. An attribute that cannot be read leaves its key out instead of failing the
 * call. No results are kept between calls, so each one reads sysfs afresh.
 */
#include "platform/SysfsDrive.h"

#include "platform/CheckedMath.h"
#include "platform/ChildProcess.h"
#include "platform/DiskTree.h"
#include "platform/Trim.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <vector>

namespace halvora::platform {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A sysfs attribute is one short line; anything longer is not one.
std::optional<std::string> attribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the stream's fail bit, so the count of bytes read, not
    // the stream's state, tells what arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string value = trimmedText(text);
    // A blank attribute counts as absent, so callers leave its key out rather than store an empty
    // string.
    if (value.empty())
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> numberAttribute(const fs::path& file)
{
    auto text = attribute(file);
    if (!text)
        return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return n;
}

// None stays distinct from false, so fromSysfs can leave a key out instead of claiming "no".
std::optional<bool> flagAttribute(const fs::path& file)
{
    auto n = numberAttribute(file);
    if (!n)
        return std::nullopt;
    return *n != 0;
}

// Without a value the key stays absent, not null; the contains() checks in fromSysfs rely on that.
void putText(json& tree, const char* key, const std::optional<std::string>& value)
{
    if (value)
        tree[key] = *value;
}

// Directory order is unspecified, so the names are sorted to keep the trees stable. The order is
// by bytes: "nvme10" comes before "nvme2". A folder that cannot be opened gives an empty list, and
// an error midway keeps the names read so far.
std::vector<std::string> sortedEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The real folder behind a sysfs link; none when it does not resolve.
std::optional<fs::path> resolved(const fs::path& path)
{
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec)
        return std::nullopt;
    return real;
}

// Reads the link's own text without following it: "../../bus/usb/drivers/uas" gives "uas". None
// when the path is no link or its target ends in a slash.
std::optional<std::string> linkTargetName(const fs::path& link)
{
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec || target.filename().empty())
        return std::nullopt;
    return target.filename().string();
}

// `path` and each of its parents up to (not including) `root`.
std::vector<fs::path> upTo(const fs::path& path, const fs::path& root)
{
    std::vector<fs::path> chain;
    // Nearest folder first: for /sys/devices/a/b under /sys this gives /sys/devices/a/b,
    // /sys/devices/a and /sys/devices. Paths are compared as written, so callers pass both with
    // their links already resolved.
    for (fs::path p = path; p != root && p.has_relative_path() && p != p.parent_path(); p = p.parent_path()) {
        // The comparison goes by whole path components, so /sys2/x does not count as lying under
        // /sys.
        auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
        if (rootEnd != root.end())
            break;  // left the tree
        chain.push_back(p);
    }
    return chain;
}

// The result points into `answer`, which must outlive it. An answer that failed to parse is no
// object and so gives null.
const json* lsblkEntry(const json& answer, const std::string& name)
{
    if (!answer.is_object() || !answer.contains("blockdevices") || !answer["blockdevices"].is_array())
        return nullptr;
    // The is_string() check comes before device["name"], because operator[] on a const object must
    // not be used with a missing key.
    for (const json& device : answer["blockdevices"])
        if (device.is_object() && device.value("name", json()).is_string() && device["name"] == name)
            return &device;
    return nullptr;
}

// What lsblk would call the transport, read from where the disk sits.
std::optional<std::string> busFromPath(const std::string& path)
{
    // The first match wins. Each pattern matches the start of a path component, so "/usb" also
    // finds "/usb2/2-1/"; a path with none of them, or an empty one, gives none.
    if (path.find("/nvme") != std::string::npos)
        return "NVMe";
    if (path.find("/usb") != std::string::npos)
        return "USB";
    if (path.find("/virtio") != std::string::npos)
        return "VirtIO";
    if (path.find("/ata") != std::string::npos)
        return "SATA";
    return std::nullopt;
}

void fromLsblk(json& info, const json& device)
{
    // This replaces the whole tree, so it has to run before anything else adds keys.
    info = lsblkDiskInfo(device);
    if (auto rm = lsblkFlag(device, "rm"))
        info["Ejectable"] = *rm;
    if (auto ro = lsblkFlag(device, "ro"))
        info["WritableMedia"] = !*ro;
    if (auto size = lsblkNumber(device, "size"))
        info["TotalSize"] = *size;
    if (auto block = lsblkNumber(device, "log-sec"))
        info["DeviceBlockSize"] = *block;
    if (device.contains("pttype") && device["pttype"].is_string())
        info["Content"] = device["pttype"];
}

// Each key is written only where lsblk left it out, so lsblk's values win. BusProtocol has to be
// settled before Internal, which reads it.
void fromSysfs(json& info, const fs::path& block, const std::string& devicePath)
{
    if (!info.contains("MediaName"))
        putText(info, "MediaName", attribute(block / "device" / "model"));
    if (!info.contains("BusProtocol"))
        putText(info, "BusProtocol", busFromPath(devicePath));
    if (!info.contains("SolidState"))
        if (auto rotational = flagAttribute(block / "queue" / "rotational"))
            info["SolidState"] = !*rotational;
    auto removable = flagAttribute(block / "removable");
    // The removable flag alone is not enough: a USB hard disk can report 0 there. With 0 and bus
    // "USB" the result is false, with 0 and "SATA" true; an unknown bus counts as not USB.
    if (!info.contains("Internal") && removable)
        info["Internal"] = !*removable && info.value("BusProtocol", "") != "USB";
    if (!info.contains("Ejectable") && removable)
        info["Ejectable"] = *removable;
    if (!info.contains("WritableMedia"))
        if (auto ro = flagAttribute(block / "ro"))
            info["WritableMedia"] = !*ro;
    // The kernel counts this size in 512-byte units whatever the disk's logical block size:
    // 1953525168 becomes 1000204886016 bytes. Without a product from checkedMul the key is left
    // out.
    if (!info.contains("TotalSize"))
        if (auto sectors = numberAttribute(block / "size"))
            if (auto bytes = checkedMul<std::uint64_t>(*sectors, 512))
                info["TotalSize"] = *bytes;
    if (!info.contains("DeviceBlockSize"))
        if (auto size = numberAttribute(block / "queue" / "logical_block_size"))
            info["DeviceBlockSize"] = *size;
}

// The name of the driver bound nearest to the disk, walking up its sysfs path.
std::optional<std::string> nearestDriver(const fs::path& real, const fs::path& root)
{
    for (const fs::path& p : upTo(real, root))
        if (auto name = linkTargetName(p / "driver"))
            return name;
    return std::nullopt;
}

json namespaceItems(const fs::path& controller, const fs::path& sysfsRoot)
{
    // Plain namespaces show as "nvme0n1"; with native multipath the
    // controller holds its paths "nvme<subsystem>c<controller>n<ns>" and the
    // disk is "nvme<subsystem>n<ns>".
    static const std::regex kPlain("nvme[0-9]+n[0-9]+");
    // Entry "nvme0c1n2" gives the disk "nvme0n2": the controller number is dropped, so several
    // controllers leading to one namespace each list the same disk. The whole entry must match,
    // which keeps out a partition such as "nvme0n1p1".
    static const std::regex kPath("nvme([0-9]+)c[0-9]+n([0-9]+)");
    json items = json::array();
    for (const std::string& entry : sortedEntries(controller)) {
        std::smatch m;
        std::string disk;
        if (std::regex_match(entry, kPlain))
            disk = entry;
        else if (std::regex_match(entry, m, kPath))
            disk = "nvme" + m[1].str() + "n" + m[2].str();
        // A name put together from a path entry is only a guess until the block folder lists it.
        if (!disk.empty() && isWholeDiskName(disk, sysfsRoot))
            items.push_back(json{{"bsd_name", disk}});
    }
    return items;
}

json controllerEntry(const fs::path& controller, const fs::path& sysfsRoot)
{
    json entry = json::object();
    entry["_name"] = controller.filename().string();
    putText(entry, "model", attribute(controller / "model"));
    putText(entry, "serial_number", attribute(controller / "serial"));
    putText(entry, "firmware_revision", attribute(controller / "firmware_rev"));
    putText(entry, "transport", attribute(controller / "transport"));
    putText(entry, "state", attribute(controller / "state"));
    putText(entry, "address", attribute(controller / "address"));
    putText(entry, "subsystem_nqn", attribute(controller / "subsysnqn"));
    // Speed and width belong to the parent device, reached through the "device" link; a controller
    // whose parent lacks these files simply gets no such keys.
    putText(entry, "pcie_link_speed", attribute(controller / "device" / "current_link_speed"));
    putText(entry, "pcie_link_width", attribute(controller / "device" / "current_link_width"));
    entry["_items"] = namespaceItems(controller, sysfsRoot);
    return entry;
}

// `interface` is the folder passed just before `device` on the climb in usbTree. It is none when
// the climb met the device at its first step, and then "driver" is left out.
json usbDeviceEntry(const fs::path& device, const std::optional<fs::path>& interface)
{
    json entry = json::object();
    auto product = attribute(device / "product");
    auto vendorId = attribute(device / "idVendor");
    auto productId = attribute(device / "idProduct");
    // Without a product string the ids serve as the name, such as "1234:abcd"; if one of them is
    // missing too, there is no "_name".
    if (product)
        entry["_name"] = *product;
    else if (vendorId && productId)
        entry["_name"] = *vendorId + ":" + *productId;
    putText(entry, "manufacturer", attribute(device / "manufacturer"));
    putText(entry, "product", product);
    // sysfs gives the ids as bare hex digits, so "1234" becomes "0x1234".
    if (vendorId)
        entry["vendor_id"] = "0x" + *vendorId;
    if (productId)
        entry["product_id"] = "0x" + *productId;
    putText(entry, "serial_number", attribute(device / "serial"));
    // The speed stays text because it need not be a whole number: "1.5" becomes "1.5 Mb/s".
    if (auto speed = attribute(device / "speed"))
        entry["speed"] = *speed + " Mb/s";
    putText(entry, "usb_version", attribute(device / "version"));
    if (interface)
        putText(entry, "driver", linkTargetName(*interface / "driver"));
    // Starts as an empty array so that usbTree can append disks to it.
    entry["_items"] = json::array();
    return entry;
}

}  // namespace

bool isWholeDiskName(const std::string& name, const fs::path& sysfsRoot)
{
    // A slash would reach deeper folders, such as the partition in "sda/sda1", and "." or ".."
    // would name folders that exist but are no disks. A zero byte would end the path early at the
    // system call, so "sda" plus hidden text would pass as "sda".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::error_code ec;
    return fs::is_directory(sysfsRoot / "block" / name, ec);
}

json driveInfoTree(const std::string& name, std::string_view lsblkAnswer, const fs::path& sysfsRoot)
{
    // With exceptions off, empty or broken text gives a discarded value, which lsblkEntry treats
    // as an answer without the disk.
    json answer = json::parse(lsblkAnswer, nullptr, false);
    const json* device = lsblkEntry(answer, name);
    const bool inSysfs = isWholeDiskName(name, sysfsRoot);
    if (!device && !inSysfs)
        return nullptr;
    json info = json::object();
    if (device)
        fromLsblk(info, *device);
    if (inSysfs) {
        const fs::path block = sysfsRoot / "block" / name;
        // Entries in the block folder are links into the device tree. Both ends are resolved so
        // that the relative path below, and the climb in nearestDriver, compare like with like.
        auto root = resolved(sysfsRoot);
        auto real = resolved(block);
        std::string devicePath;
        // The prefix is fixed even for another root: with root /tmp/t, /tmp/t/devices/x/block/sda
        // becomes /sys/devices/x/block/sda.
        if (root && real)
            devicePath = "/sys/" + real->lexically_relative(*root).string();
        fromSysfs(info, block, devicePath);
        if (root && real)
            putText(info, "IORegistryEntryName", nearestDriver(*real, *root));
        if (!devicePath.empty())
            info["DeviceTreePath"] = devicePath;
    }
    info["DeviceNode"] = "/dev/" + name;
    return info;
}

std::string runLsblkInfo(const std::string& name)
{
    ChildOptions options;
    options.limit = std::chrono::seconds(45);
    // -b gives sizes in bytes, which TotalSize needs, and -d leaves out the partitions. On failure
    // the empty text makes driveInfoTree fall back on sysfs alone.
    auto result = runChild(
        {"lsblk", "-J", "-b", "-d", "-o", "NAME,MODEL,TRAN,ROTA,RM,HOTPLUG,RO,SIZE,LOG-SEC,PTTYPE", "/dev/" + name},
        options);
    if (!result.started || result.timedOut || result.exitCode != 0)
        return {};
    return result.out;
}

json nvmeTree(const fs::path& sysfsRoot)
{
    json controllers = json::array();
    const fs::path folder = sysfsRoot / "class" / "nvme";
    // Without the class folder the loop does not run, and the result still holds an empty array.
    for (const std::string& name : sortedEntries(folder))
        controllers.push_back(controllerEntry(folder / name, sysfsRoot));
    return json{{"nvme_controllers", std::move(controllers)}};
}

json usbTree(const fs::path& sysfsRoot)
{
    auto root = resolved(sysfsRoot);
    // The map finds a device already met, keyed by its resolved path; `order` keeps the sequence
    // in which devices first turned up, which the map's own sorting would lose.
    std::vector<std::string> order;
    std::map<std::string, json> devices;
    for (const std::string& disk : sortedEntries(sysfsRoot / "block")) {
        auto real = root ? resolved(sysfsRoot / "block" / disk) : std::nullopt;
        if (!real)
            continue;
        // The nearest USB device above the disk; the folder just below it on
        // the way is the interface that the storage driver binds to.
        std::optional<fs::path> interface;
        for (const fs::path& p : upTo(real->parent_path(), *root)) {
            std::error_code ec;
            if (fs::exists(p / "idVendor", ec)) {
                // Two disks of one card reader reach the same folder: the first creates the entry,
                // the second only adds itself to "_items". The driver therefore comes from the
                // first disk's interface.
                auto [it, fresh] = devices.try_emplace(p.string());
                if (fresh) {
                    it->second = usbDeviceEntry(p, interface);
                    order.push_back(p.string());
                }
                it->second["_items"].push_back(json{{"bsd_name", disk}});
                // Hubs further up have an idVendor as well, so the climb must stop at the nearest
                // match.
                break;
            }
            // On the way up from .../1-2/1-2:1.0/host6, this holds 1-2:1.0 when the loop reaches
            // 1-2.
            interface = p;
        }
    }
    json list = json::array();
    // Moving out is fine because a key enters `order` only once, when its entry is created.
    for (const std::string& key : order)
        list.push_back(std::move(devices[key]));
    return json{{"usb_devices", std::move(list)}};
}

}  // namespace halvora::platform
