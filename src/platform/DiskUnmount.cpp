/*
 * Unmounts the file systems lsblk reports on one drive and returns what the tools said.
 * unmountDisk checks the name, lists the drive's tree, lets mountedVolumes flatten it deepest
 * first, and runs one tool per entry in that order. A volume that fails does not stop the loop;
 * its message joins the others. The time limit holds for each tool on its own, so the total wait
 * can grow with the number of volumes.
 */
#include "platform/DiskUnmount.h"

#include "platform/ChildProcess.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>

namespace halvora::platform {

namespace {

using nlohmann::json;

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n";
    auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

void collect(const json& device, int depth, std::vector<std::pair<int, MountedVolume>>& out)
{
    if (!device.is_object() || depth > 8)
        return;
    // Stays empty when lsblk gives neither column; the device's own mounts are then left out, but
    // its children are still visited.
    std::string path;
    if (auto p = device.find("path"); p != device.end() && p->is_string())
        path = p->get<std::string>();
    else if (auto n = device.find("name"); n != device.end() && n->is_string())
        path = "/dev/" + n->get<std::string>();
    // One entry per mount point, so a device mounted in two places gets two unmount calls.
    if (auto points = device.find("mountpoints"); points != device.end() && points->is_array())
        for (const auto& m : *points)
            if (m.is_string() && !m.get_ref<const std::string&>().empty() && !path.empty())
                out.push_back({depth, MountedVolume{path, m.get<std::string>()}});
    if (auto children = device.find("children"); children != device.end() && children->is_array())
        for (const auto& child : *children)
            collect(child, depth + 1, out);
}

// "<tool> not executable" or "<tool> did not answer within 60 s", when the
// tool gave no answer of its own.
std::string ownWords(const std::string& tool, const ChildResult& r, bool german)
{
    // Callers come here only when the tool did not start or ran out of time, so a started tool
    // means a timeout.
    if (!r.started)
        return tool + (german ? " nicht ausführbar" : " not executable");
    const std::string seconds = std::to_string(kUnmountLimit.count());
    return german ? tool + " hat nach " + seconds + " s nicht geantwortet"
                  : tool + " did not answer within " + seconds + " s";
}

ChildResult runLimited(const std::vector<std::string>& argv)
{
    ChildOptions options;
    options.limit = kUnmountLimit;
    return runChild(argv, options);
}

std::string unmountOne(const MountedVolume& volume, bool asRoot, bool german)
{
    std::vector<std::string> argv = asRoot ? std::vector<std::string>{"umount", volume.mountPoint}
                                           : std::vector<std::string>{"udisksctl", "unmount", "-b", volume.device};
    ChildResult r = runLimited(argv);
    if (!r.started || r.timedOut)
        return ownWords(argv[0], r, german);
    // The outer trim removes the joining newline when one stream is empty: no output and "target
    // is busy" on the error stream give just "target is busy".
    std::string said = trimmed(trimmed(r.out) + "\n" + trimmed(r.err));
    if (!said.empty())
        return said;
    // Reached only when the tool said nothing, as umount does on success; the exit code then
    // decides the wording.
    if (r.exitCode == 0)
        return "Unmounted " + volume.device + " from " + volume.mountPoint + ".";
    return argv[0] + " failed for " + volume.device + " (exit status " + std::to_string(r.exitCode) + ").";
}

}  // namespace

std::vector<MountedVolume> mountedVolumes(std::string_view lsblkJson)
{
    json answer = json::parse(lsblkJson, nullptr, false);
    std::vector<std::pair<int, MountedVolume>> found;
    if (answer.is_object())
        if (auto devices = answer.find("blockdevices"); devices != answer.end() && devices->is_array())
            for (const auto& device : *devices)
                collect(device, 0, found);
    // A mapper volume at depth 2 comes before a partition at depth 1. Being stable, the sort keeps
    // lsblk's order among devices of equal depth.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<MountedVolume> volumes;
    for (auto& [depth, volume] : found)
        volumes.push_back(std::move(volume));
    return volumes;
}

bool isPlainDeviceName(std::string_view id)
{
    // The ASCII ranges are compared directly, so the locale has no say; "../sda" fails on its
    // first dot.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string unmountDisk(const std::string& diskId, bool german)
{
    if (!isPlainDeviceName(diskId))
        return "Not a drive name: " + diskId;
    ChildResult listing = runLimited({"lsblk", "-J", "-o", "NAME,PATH,MOUNTPOINTS", "/dev/" + diskId});
    if (!listing.started || listing.timedOut)
        return ownWords("lsblk", listing, german);
    if (listing.exitCode != 0)
        return trimmed(listing.err);
    auto volumes = mountedVolumes(listing.out);
    if (volumes.empty())
        return "No volume of " + diskId + " is mounted.";
    const bool asRoot = ::geteuid() == 0;
    std::string answer;
    for (const auto& volume : volumes) {
        if (!answer.empty())
            answer += "\n";
        answer += unmountOne(volume, asRoot, german);
    }
    return answer;
}

}  // namespace halvora::platform
