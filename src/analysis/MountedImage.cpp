/*
 * Attaches a disk image to a block device, mounts the file systems found on it and keeps a record
 * of what has to be undone later. Root works with loop devices and mounts directly; other users go
 * through udisks. During a root attach, guard objects own each device and mount, so an early
 * return undoes them; on success they are disowned into the plain strings of the MountedImage.
 * detach takes such a record apart again, mounts before devices, and forDevice rebuilds one from a
 * device that is already attached.
 */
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

// The names must match those of detectFileSystem and findPartitions letter for letter. A name not
// listed here gives none, and its file system is then left out without a note.
std::optional<MountKind> mountKindOfName(const std::string& n)
{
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

std::optional<MountKind> mountKindOf(const std::string& device)
{
    // A node that cannot be opened counts the same as one without a known file system: none, with
    // no error passed on.
    auto f = RawFile::open(device);
    auto detected = f ? detectFileSystem(f->readUncached(0, 4096)) : std::nullopt;
    return detected ? mountKindOfName(detected->name) : std::nullopt;
}

// Stands in where a failed step left no error text of its own.
std::string notMounted(bool german)
{
    return pickText(german, "The image could not be mounted.", "Das Abbild ließ sich nicht einhängen.");
}

// A file system to mount: a node the kernel made, or a stretch of the image
// that gets a loop device of its own only when its turn comes.
struct MountTarget {
    std::string device;  // empty: a loop device over `range` first
    // Read only when `device` is empty; targets for existing nodes leave it at its defaults.
    platform::LoopOptions range;
    MountKind kind = MountKind::ext;
    std::string name;  // how the note names it when it is left out
};

// Nodes without a mountable file system drop out here, before the mount limit is applied, so they
// neither use up a place nor appear in the note about left-out ones.
std::vector<MountTarget> nodeTargets(const std::vector<std::string>& nodes)
{
    std::vector<MountTarget> targets;
    for (const auto& node : nodes)
        if (auto kind = mountKindOf(node))
            targets.push_back({node, {}, *kind, node});
    return targets;
}

// The kernel reads GPT and MBR itself; where it made no partition nodes (a
// backup-only GPT, a 4 KiB-sector table on a 512-byte device) the partitions
// our own finder sees stand in, each with a file system to mount: one without
// takes no loop device at all.
std::vector<MountTarget> finderTargets(const std::string& absolutePath, bool german)
{
    std::vector<MountTarget> targets;
    // Start offsets already taken. Entries at offset 0 are passed over as well: a file system that
    // fills the image from its first byte is reached through the whole device in attachAsRoot.
    std::set<std::int64_t> offsets;
    auto found = findPartitions(absolutePath, 0, JobControl(), {});
    for (const auto& p : found.partitions) {
        // A hybrid MBR lists a GPT partition a second time: one device each.
        if (!p.size || *p.size <= 0 || p.offset <= 0 || !offsets.insert(p.offset).second)
            continue;
        auto kind = mountKindOfName(p.fs);
        if (!kind)
            continue;
        std::string name = pickText(german, "partition at byte ", "Partition ab Byte ") + std::to_string(p.offset);
        // The empty device tells mountTargets to attach a loop device over this offset and size
        // first.
        targets.push_back({"", {std::uint64_t(p.offset), std::uint64_t(*p.size), false}, *kind, name});
    }
    return targets;
}

std::string leftOutNote(const std::vector<std::string>& names, bool german)
{
    std::string list;
    // The limit on mounts serves here as the limit on names too, so a disk with very many
    // partitions still gives a short note: three names beyond it become "and 3 more".
    for (std::size_t i = 0; i < names.size() && i < kMaxMountedFileSystems; ++i)
        list += (i ? ", " : "") + names[i];
    if (names.size() > kMaxMountedFileSystems)
        list += pickText(german, " and ", " und ") + std::to_string(names.size() - kMaxMountedFileSystems) +
                pickText(german, " more", " weitere");
    const std::string most = std::to_string(kMaxMountedFileSystems);
    return pickText(german, "At most ", "Höchstens ") + most +
           pickText(german, " file systems are mounted at a time; not mounted: ",
                    " Dateisysteme werden auf einmal eingehängt; nicht eingehängt: ") +
           list + ".";
}

// Loops come first so that the mounts on them go before them.
struct MountedTargets {
    std::vector<LoopDevice> loops;
    std::vector<MountGuard> mounts;
    // Kept even when later targets succeed, but attachAsRoot reports it only if nothing was
    // mounted.
    std::string firstFailure;
    std::vector<std::string> leftOut;
};

// Mounts the first kMaxMountedFileSystems targets. A loop device made for a
// target whose mount fails is let go at once.
MountedTargets mountTargets(const std::string& absolutePath, const std::vector<MountTarget>& targets)
{
    MountedTargets m;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const MountTarget& t = targets[i];
        // Counts targets tried, not mounts made: a target that fails has used its place, and none
        // further down moves up.
        if (i >= kMaxMountedFileSystems) {
            m.leftOut.push_back(t.name);
            continue;
        }
        // Lives for one round only. Unless it is moved into the result below, leaving the round
        // lets the device go.
        std::optional<LoopDevice> loop;
        std::string device = t.device, failure;
        if (device.empty()) {
            loop = LoopDevice::attach(absolutePath, t.range, failure);
            device = loop ? loop->device() : std::string();
        }
        // When attaching failed, the device is empty and the mount is skipped, so `failure` still
        // holds the reason from the attach.
        auto mount = device.empty() ? std::nullopt : MountGuard::mount(device, t.kind, failure);
        if (!mount) {
            if (m.firstFailure.empty())
                m.firstFailure = failure;
            continue;
        }
        m.mounts.push_back(std::move(*mount));
        // Only targets without a node add a loop, so positions in `loops` and `mounts` do not
        // correspond.
        if (loop)
            m.loops.push_back(std::move(*loop));
    }
    return m;
}

MountAttach attachAsRoot(const std::string& imagePath, const std::string& absolutePath, bool german)
{
    std::string error;
    // Held by this function until disown() below; each return before that gives the device back.
    auto whole = LoopDevice::attach(absolutePath, {std::nullopt, std::nullopt, true}, error);
    if (!whole)
        return {std::nullopt, error.empty() ? notMounted(german) : error, {}};
    std::vector<std::string> nodes = whole->partitionNodes();
    // Three sources in order: the kernel's partition nodes, then our own finder, then the whole
    // device as a single file system. If the kernel made nodes but none can be mounted, the later
    // sources are not tried.
    std::vector<MountTarget> targets = nodes.empty() ? finderTargets(absolutePath, german) : nodeTargets(nodes);
    if (nodes.empty() && targets.empty())
        targets = nodeTargets({whole->device()});

    // With no targets at all the attach still succeeds: the image stays on its device with no
    // mount points. Only targets that were tried and all failed make it an error.
    MountedTargets m = mountTargets(absolutePath, targets);
    // Every file system failed: undo it all (the owners do on return).
    if (!targets.empty() && m.mounts.empty())
        return {std::nullopt, m.firstFailure.empty() ? notMounted(german) : m.firstFailure, {}};

    // Past the last failure exit, so ownership may now leave the guards. From here on the record
    // alone knows the device, the mounts and the partition loops, and detach must be given it to
    // release them.
    MountAttach result{MountedImage{platform::newUuid(), imagePath, whole->disown(), {}, {}}, std::nullopt, {}};
    for (auto& mount : m.mounts)
        result.image->mountPoints.push_back(mount.disown());
    for (auto& loop : m.loops)
        result.image->partitionDevices.push_back(loop.disown());
    if (!m.leftOut.empty())
        result.notes.push_back(leftOutNote(m.leftOut, german));
    return result;
}

// Differs from the root way in two points: partitions the kernel made no nodes for are not
// searched, and a failed mount does not fail the attach.
MountAttach attachAsUser(const std::string& imagePath, const std::string& absolutePath, bool german)
{
    std::string error;
    auto device = platform::udisksLoopSetup(absolutePath, error);
    if (!device)
        return {std::nullopt, error.empty() ? notMounted(german) : error, {}};
    std::vector<std::string> nodes = LoopDevice::adopt(*device).partitionNodes();
    // adopt() took ownership only to ask; udisks owns the device.
    if (nodes.empty())
        nodes.push_back(*device);
    // The last list, partitionDevices, stays empty because no loop device is made per partition.
    MountAttach result{MountedImage{platform::newUuid(), imagePath, *device, {}, {}}, std::nullopt, {}};
    std::vector<std::string> leftOut;
    std::vector<MountTarget> targets = nodeTargets(nodes);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i >= kMaxMountedFileSystems) {
            leftOut.push_back(targets[i].name);
            continue;
        }
        // A mount error is dropped: the image stays attached and simply has one mount point fewer.
        std::string ignored;
        if (auto folder = platform::udisksMount(targets[i].device, ignored))
            result.image->mountPoints.push_back(*folder);
    }
    if (!leftOut.empty())
        result.notes.push_back(leftOutNote(leftOut, german));
    return result;
}

}  // namespace

MountAttach MountedImage::attach(const std::string& imagePath, bool german)
{
    std::error_code ec;
    // The devices get the absolute path, while the record keeps imagePath as the caller gave it.
    std::string absolutePath = std::filesystem::absolute(imagePath, ec).string();
    if (ec)
        return {std::nullopt, notMounted(german), {}};
    return ::geteuid() == 0 ? attachAsRoot(imagePath, absolutePath, german)
                            : attachAsUser(imagePath, absolutePath, german);
}

std::optional<std::string> MountedImage::detach(const MountedImage& image, bool german)
{
    std::optional<std::string> firstFailure;
    // Notes only the first failure and lets the later steps run, so one busy mount does not keep
    // the others from being released.
    auto keep = [&](std::optional<std::string> failure) {
        if (!firstFailure && failure)
            firstFailure = std::move(failure);
    };
    // The way back is chosen by the current user, not by anything in the record, so detach should
    // run with the same rights as the attach.
    bool root = ::geteuid() == 0;
    if (root) {
        // Mounts go first, then the partition devices, then the whole device, since a device
        // cannot be freed while something on it is in use.
        for (const auto& mp : image.mountPoints)
            keep(MountGuard::unmount(mp));
        for (const auto& d : image.partitionDevices)
            keep(LoopDevice::adopt(d).release());
        keep(LoopDevice::adopt(image.device).release());
    } else {
        // udisks is asked by device, so the recorded folders are looked up in the mount table. The
        // set asks once for a device mounted in several places, and a folder no longer mounted is
        // passed over without a failure.
        std::set<std::string> sources;
        for (const auto& m : platform::currentMounts())
            if (std::find(image.mountPoints.begin(), image.mountPoints.end(), m.mountPoint) != image.mountPoints.end())
                sources.insert(m.source);
        for (const auto& source : sources)
            keep(platform::udisksUnmount(source));
        keep(platform::udisksLoopDelete(image.device));
    }
    // A step may fail without a text; the caller still gets a readable message, as none would mean
    // success.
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
    // Siblings are recorded as partition devices, so a root detach releases them along with the
    // main device.
    image.partitionDevices = probe.partitionSiblings();
    // The probe was adopted only to ask questions; without this its end would release a device
    // that must stay attached.
    probe.disown();
    nodes.push_back(device);
    nodes.insert(nodes.end(), image.partitionDevices.begin(), image.partitionDevices.end());
    // Collects mounts whose source is the device, one of its partition nodes or a sibling. The
    // names are compared as text, so the mount table has to use the same spelling.
    for (const auto& m : platform::currentMounts())
        if (std::find(nodes.begin(), nodes.end(), m.source) != nodes.end())
            image.mountPoints.push_back(m.mountPoint);
    return image;
}

}  // namespace halvora::analysis
