/*
 * Picks helper processes out of a text process list and checks whether a job file has the expected
 * folder layout. helperCandidates() cuts the list into lines and candidateOf() either turns a line
 * into a pid and job path or drops it. isOwnJobLayout() is a separate test on a path and its
 * parsed job; it compares paths as text and does not touch the disk.
 */
#include "imaging_screen/HelperScan.h"

#include <charconv>
#include <filesystem>

namespace halvora::imaging_screen {

namespace {

std::string_view trimBlanks(std::string_view s, std::string_view blanks = " \t")
{
    auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::optional<HelperCandidate> candidateOf(std::string_view line, std::int32_t ownPid)
{
    line = trimBlanks(line);
    // The blanks on both sides are part of the match, so a longer option that merely begins the
    // same way does not count.
    constexpr std::string_view kFlag = " --helper ";
    auto flag = line.find(kFlag);
    if (flag == std::string_view::npos || line.find("/bin/sh -c") != std::string_view::npos)
        return std::nullopt;
    auto blank = line.find_first_of(" \t");
    std::string_view pidText = line.substr(0, blank);
    std::string_view command = blank == std::string_view::npos ? std::string_view{} : trimBlanks(line.substr(blank));
    if (command.starts_with("sudo") || command.starts_with("pkexec"))
        return std::nullopt;
    std::int32_t pid = 0;
    auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    // The whole first word must be a number that fits: "412" passes, while "412a" stops early and
    // is dropped.
    if (ec != std::errc() || end != pidText.data() + pidText.size() || pid == ownPid)
        return std::nullopt;
    // Everything after the flag is the path, so blanks inside it survive; only outer blanks and
    // then outer quotes come off.
    std::string_view jobPath = trimBlanks(trimBlanks(line.substr(flag + kFlag.size())), "'\"");
    if (!jobPath.ends_with("job.json"))
        return std::nullopt;
    return HelperCandidate{pid, std::string(jobPath)};
}

}  // namespace

std::vector<HelperCandidate> helperCandidates(std::string_view processList, std::int32_t ownPid)
{
    std::vector<HelperCandidate> found;
    while (!processList.empty()) {
        auto end = processList.find('\n');
        std::string_view line = processList.substr(0, end);
        // A last line without a newline is still handled; the empty remainder then ends the loop.
        processList = end == std::string_view::npos ? std::string_view{} : processList.substr(end + 1);
        if (auto c = candidateOf(line, ownPid))
            found.push_back(std::move(*c));
    }
    return found;
}

bool isOwnJobLayout(const std::string& jobPath, const imaging::RescueJob& job)
{
    namespace fs = std::filesystem;
    fs::path path(jobPath);
    if (!path.is_absolute() || path.filename() != "job.json")
        return false;
    fs::path folder = path.parent_path();
    if (!folder.filename().string().starts_with("hlvr-"))
        return false;
    return fs::path(job.controlPath) == folder / "control";
}

}  // namespace halvora::imaging_screen
