/*
 * Ties an image file to a kernel loop device through losetup, and unties it when the owning object
 * goes away. The only state is the device's node path: an empty path means nothing is owned, and
 * moving from an object, disown() and release() all leave it empty. Attaching and detaching run
 * the tool under a time limit, while the two lookups only read sysfs and the /dev nodes.
 */
#include "platform/LoopDevice.h"

#include "platform/ChildProcess.h"
#include "platform/ToolError.h"
#include "platform/Trim.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace halvora::platform {

namespace {

constexpr std::chrono::seconds kLosetupLimit{30};

// Gives the first line, trimmed. A file that is missing or cannot be read gives the same empty
// string as an empty one, which the callers use as "no such attribute".
std::string readSysfs(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return trimmedText(s);
}

// "/dev/loop3" -> "loop3"
std::string kernelName(const std::string& device)
{
    auto slash = device.rfind('/');
    return slash == std::string::npos ? device : device.substr(slash + 1);
}

}  // namespace

std::optional<LoopDevice> LoopDevice::attach(const std::string& absolutePath, const LoopOptions& options,
                                             std::string& error)
{
    std::vector<std::string> argv{"losetup", "--read-only", "--find", "--show"};
    if (options.partScan)
        argv.push_back("--partscan");
    if (options.offset)
        argv.insert(argv.end(), {"--offset", std::to_string(*options.offset)});
    if (options.sizeLimit)
        argv.insert(argv.end(), {"--sizelimit", std::to_string(*options.sizeLimit)});
    // The "--" ends the options, so the path can never be read as one.
    argv.insert(argv.end(), {"--", absolutePath});
    ChildOptions limit;
    limit.limit = kLosetupLimit;
    ChildResult r = runChild(argv, limit);
    std::string device = trimmedText(r.out);
    // With --show, losetup prints the node it chose. Output that does not begin with "/dev/"
    // counts as failure even when the exit code is 0, so a LoopDevice made here always holds a
    // node path.
    if (!r.started || r.exitCode != 0 || device.rfind("/dev/", 0) != 0) {
        error = toolErrorText(r);
        return std::nullopt;
    }
    return LoopDevice(device);
}

LoopDevice::~LoopDevice()
{
    release();
}

LoopDevice& LoopDevice::operator=(LoopDevice&& other) noexcept
{
    // Without this check a self-assignment would detach the very device it is meant to keep.
    if (this != &other) {
        release();
        m_device = std::move(other.m_device);
        other.m_device.clear();
    }
    return *this;
}

std::vector<std::string> LoopDevice::partitionNodes() const
{
    std::vector<std::pair<int, std::string>> parts;
    std::filesystem::path sys = std::filesystem::path("/sys/block") / kernelName(m_device);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sys, ec)) {
        std::string number = readSysfs(entry.path() / "partition");
        // Only a partition's directory has a "partition" file, so other entries such as "queue"
        // read as empty and drop out here.
        if (!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit))
            parts.emplace_back(std::stoi(number), "/dev/" + entry.path().filename().string());
    }
    // Sorts by the number, not the name: loop3p2 comes before loop3p10, which a text sort would
    // reverse.
    std::sort(parts.begin(), parts.end());
    std::vector<std::string> nodes;
    for (const auto& [number, node] : parts)
        nodes.push_back(node);
    // devtmpfs or udev makes the nodes a moment after the partition scan.
    for (int i = 0; i < 20; ++i) {
        // With no partitions this is true at once, so nothing is waited for. Otherwise there are
        // up to 20 rounds of 50 ms, after which the names are returned even if a node is still
        // absent.
        bool all = std::all_of(nodes.begin(), nodes.end(), [](const std::string& n) {
            struct stat st {};
            return ::stat(n.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
        });
        if (all)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nodes;
}

std::vector<std::string> LoopDevice::partitionSiblings() const
{
    std::vector<std::string> out;
    const std::filesystem::path mine = std::filesystem::path("/sys/block") / kernelName(m_device) / "loop";
    std::string backing = readSysfs(mine / "backing_file");
    if (backing.empty())
        return out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("loop", 0) != 0 || name == kernelName(m_device))
            continue;
        auto loop = entry.path() / "loop";
        // A device over the whole file has "0" in both files, so it is not taken for a partition's
        // device.
        bool cut = readSysfs(loop / "offset") != "0" || readSysfs(loop / "sizelimit") != "0";
        if (readSysfs(loop / "backing_file") == backing && readSysfs(entry.path() / "ro") == "1" && cut)
            out.push_back("/dev/" + name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> LoopDevice::release()
{
    if (m_device.empty())
        return std::nullopt;
    // Ownership ends before the tool runs, so after a failed detach the destructor does not try
    // again; the caller has only the returned text.
    std::string device = disown();
    ChildOptions limit;
    limit.limit = kLosetupLimit;
    ChildResult r = runChild({"losetup", "--detach", device}, limit);
    if (!r.started || r.exitCode != 0)
        return toolErrorText(r);  // may be empty: the caller words it then
    // While something still holds the device (a FUSE daemon that is still
    // on its way out after the unmount) the kernel only marks it to be
    // cleared: wait until it has really let the image go.
    const auto backing = std::filesystem::path("/sys/block") / kernelName(device) / "loop" / "backing_file";
    // Waits at most about five seconds (100 times 50 ms).
    for (int i = 0; i < 100 && std::filesystem::exists(backing); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::nullopt;
}

std::string LoopDevice::disown()
{
    std::string device = std::move(m_device);
    m_device.clear();
    return device;
}

}  // namespace halvora::platform
