/*
 * Runs udisksctl to attach an image as a read-only loop device, mount a device, and undo both
 * steps. Each call starts one child process and judges it by its exit code; setup and mount also
 * read the resulting device or folder out of the printed sentence. Nothing is remembered between
 * calls, so the caller keeps the device name and unmounts before deleting the loop device.
 */
#include "platform/Udisks.h"

#include "platform/ChildProcess.h"
#include "platform/ToolError.h"
#include "platform/Trim.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace halvora::platform {

namespace {

ChildResult udisksctl(std::vector<std::string> args)
{
    args.insert(args.begin(), "udisksctl");
    args.push_back("--no-user-interaction");
    ChildOptions options;
    options.limit = std::chrono::seconds(60);
    return runChild(args, options);
}

}  // namespace

std::optional<std::string> parseUdisksLoopSetup(std::string_view answer)
{
    std::string text = trimmedText(answer);
    // The last match counts, since the image's own path may hold the same words: "Mapped file /x
    // as /dev/y.img as /dev/loop0." must give /dev/loop0. Adding 4 then skips " as " and keeps the
    // slash.
    auto at = text.rfind(" as /dev/");
    if (text.rfind("Mapped file ", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    std::string device = text.substr(at + 4);
    if (!device.empty() && device.back() == '.')
        device.pop_back();
    return device;
}

std::optional<std::string> parseUdisksMount(std::string_view answer)
{
    std::string text = trimmedText(answer);
    // The first match ends the device name; a later " at /" stays part of the folder.
    auto at = text.find(" at /");
    if (text.rfind("Mounted ", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    std::string folder = text.substr(at + 4);
    // Older udisks end the sentence with a full stop; a folder may end in one too.
    std::error_code ec;
    // "/media/u/Vol." is kept when that folder exists; otherwise the dot is taken as punctuation
    // and "/media/u/Vol" is returned.
    if (!folder.empty() && folder.back() == '.' && !std::filesystem::is_directory(folder, ec))
        folder.pop_back();
    return folder;
}

std::optional<std::string> udisksLoopSetup(const std::string& absolutePath, std::string& error)
{
    ChildResult r = udisksctl({"loop-setup", "--read-only", "--file", absolutePath});
    // An exit code of 0 with a sentence that cannot be read also counts as failure, perhaps with
    // an empty `error`. On success `error` is left untouched.
    auto device = r.started && r.exitCode == 0 ? parseUdisksLoopSetup(r.out) : std::nullopt;
    if (!device)
        error = toolErrorText(r);
    return device;
}

std::optional<std::string> udisksMount(const std::string& device, std::string& error)
{
    ChildResult r = udisksctl({"mount", "--block-device", device, "--options", "ro,nosuid,nodev,noexec"});
    auto folder = r.started && r.exitCode == 0 ? parseUdisksMount(r.out) : std::nullopt;
    if (!folder)
        error = toolErrorText(r);
    return folder;
}

std::optional<std::string> udisksUnmount(const std::string& device)
{
    ChildResult r = udisksctl({"unmount", "--block-device", device});
    // A failure may carry an empty text, so callers must test whether there is a value, not
    // whether the text is empty.
    if (r.started && r.exitCode == 0)
        return std::nullopt;
    return toolErrorText(r);
}

std::optional<std::string> udisksLoopDelete(const std::string& device)
{
    ChildResult r = udisksctl({"loop-delete", "--block-device", device});
    if (r.started && r.exitCode == 0)
        return std::nullopt;
    return toolErrorText(r);
}

}  // namespace halvora::platform
