#include "analysis/MountedImage.h"

#include "analysis/FileSystemDetection.h"
#include "analysis/PartitionFinder.h"
#include "analysis/RawFile.h"
#include "analysis/Texts.h"
#include "platform/LoopDevice.h"
#include "platform/MountGuard.h"
#include "platform/MountTable.h"
#include "platform/Udisks.h"
#include "platform/Uuid.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace halvora::analysis {

namespace {

using platform::LoopDevice;
using platform::MountGuard;
using platform::MountKind;

std::optional<MountKind> mountKindOf(const std::string& device)
{
    auto f = RawFile::open(device);
    auto detected = f ? detectFileSystem(f->readUncached(0, 4096)) : std::nullopt;
    if (!detected)
        return std::nullopt;
    const std::string& n = detected->name;
    if (n == "NTFS")
        return MountKind::ntfs;
    if (n == "exFAT")
        return MountKind::exfat;
    if (n == "FAT12" || n == "FAT16" || n == "FAT32")
        return MountKind::fat;
    if (n == "ext2/3/4")
        return MountKind::ext;
    return std::nullopt;
}

std::string notMounted(bool german)
{
    return pickText(german, "The image could not be mounted.", "Das Abbild ließ sich nicht einhängen.");
}

// The kernel reads GPT and MBR itself; where it made no partition nodes (a
// backup-only GPT, a 4 KiB-sector table on a 512-byte device) one loop device
// per partition that our own finder sees stands in for them.
std::vector<LoopDevice> partitionLoops(const std::string& absolutePath)
{
    std::vector<LoopDevice> loops;
    std::set<std::int64_t> offsets;
    auto found = findPartitions(absolutePath, 0, JobControl(), {});
    for (const auto& p : found.partitions) {
        // A hybrid MBR lists a GPT partition a second time: one device each.
        if (!p.size || *p.size <= 0 || p.offset <= 0 || !offsets.insert(p.offset).second)
            continue;
        std::string ignored;
        auto loop = LoopDevice::attach(absolutePath, {std::uint64_t(p.offset), std::uint64_t(*p.size), false}, ignored);
        if (loop)
            loops.push_back(std::move(*loop));
    }
    return loops;
}

MountAttach attachAsRoot(const std::string& imagePath, const std::string& absolutePath, bool german)
{
    std::string error;
    auto whole = LoopDevice::attach(absolutePath, {std::nullopt, std::nullopt, true}, error);
    if (!whole)
        return {std::nullopt, error.empty() ? notMounted(german) : error};
    std::vector<std::string> devices = whole->partitionNodes();
    std::vector<LoopDevice> extra;
    if (devices.empty()) {
        extra = partitionLoops(absolutePath);
        for (const auto& loop : extra)
            devices.push_back(loop.device());
    }
    if (devices.empty())
        devices.push_back(whole->device());

    std::vector<MountGuard> mounts;
    std::string firstFailure;
    bool recognised = false;
    for (const auto& device : devices) {
        auto kind = mountKindOf(device);
        if (!kind)
            continue;
        recognised = true;
        std::string failure;
        auto mount = MountGuard::mount(device, *kind, failure);
        if (mount)
            mounts.push_back(std::move(*mount));
        else if (firstFailure.empty())
            firstFailure = failure;
    }
    // Every file system failed: undo it all (the owners do on return).
    if (recognised && mounts.empty())
        return {std::nullopt, firstFailure.empty() ? notMounted(german) : firstFailure};

    MountedImage image{platform::newUuid(), imagePath, whole->disown(), {}, {}};
    for (auto& m : mounts)
        image.mountPoints.push_back(m.disown());
    for (auto& loop : extra)
        image.partitionDevices.push_back(loop.disown());
    return {image, std::nullopt};
}

MountAttach attachAsUser(const std::string& imagePath, const std::string& absolutePath, bool german)
{
    std::string error;
    auto device = platform::udisksLoopSetup(absolutePath, error);
    if (!device)
        return {std::nullopt, error.empty() ? notMounted(german) : error};
    std::vector<std::string> nodes = LoopDevice::adopt(*device).partitionNodes();
    // adopt() took ownership only to ask; udisks owns the device.
    if (nodes.empty())
        nodes.push_back(*device);
    MountedImage image{platform::newUuid(), imagePath, *device, {}, {}};
    for (const auto& node : nodes) {
        if (!mountKindOf(node))
            continue;
        std::string ignored;
        if (auto folder = platform::udisksMount(node, ignored))
            image.mountPoints.push_back(*folder);
    }
    return {image, std::nullopt};
}

}  // namespace

MountAttach MountedImage::attach(const std::string& imagePath, bool german)
{
    std::error_code ec;
    std::string absolutePath = std::filesystem::absolute(imagePath, ec).string();
    if (ec)
        return {std::nullopt, notMounted(german)};
    return ::geteuid() == 0 ? attachAsRoot(imagePath, absolutePath, german)
                            : attachAsUser(imagePath, absolutePath, german);
}

std::optional<std::string> MountedImage::detach(const MountedImage& image, bool german)
{
    std::optional<std::string> firstFailure;
    auto keep = [&](std::optional<std::string> failure) {
        if (!firstFailure && failure)
            firstFailure = std::move(failure);
    };
    bool root = ::geteuid() == 0;
    if (root) {
        for (const auto& mp : image.mountPoints)
            keep(MountGuard::unmount(mp));
        for (const auto& d : image.partitionDevices)
            keep(LoopDevice::adopt(d).release());
        keep(LoopDevice::adopt(image.device).release());
    } else {
        std::set<std::string> sources;
        for (const auto& m : platform::currentMounts())
            if (std::find(image.mountPoints.begin(), image.mountPoints.end(), m.mountPoint) != image.mountPoints.end())
                sources.insert(m.source);
        for (const auto& source : sources)
            keep(platform::udisksUnmount(source));
        keep(platform::udisksLoopDelete(image.device));
    }
    if (firstFailure && firstFailure->empty())
        return pickText(german, "Unmounting failed.", "Aushängen fehlgeschlagen.");
    return firstFailure;
}

MountedImage MountedImage::forDevice(const std::string& device)
{
    MountedImage image;
    image.device = device;
    LoopDevice probe = LoopDevice::adopt(device);
    std::vector<std::string> nodes = probe.partitionNodes();
    image.partitionDevices = probe.partitionSiblings();
    probe.disown();
    nodes.push_back(device);
    nodes.insert(nodes.end(), image.partitionDevices.begin(), image.partitionDevices.end());
    for (const auto& m : platform::currentMounts())
        if (std::find(nodes.begin(), nodes.end(), m.source) != nodes.end())
            image.mountPoints.push_back(m.mountPoint);
    return image;
}

}  // namespace halvora::analysis
