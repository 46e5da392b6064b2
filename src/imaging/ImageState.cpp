/*
 * Sums up a mapfile on disk and searches a folder for a run worth resuming. The size comes from
 * the header comments first, because the block list can only be checked against a known total; the
 * byte counts then come from the parsed map. The folder search puts each candidate through that
 * same reading, so a damaged mapfile is passed over.
 */
#include "imaging/ImageState.h"

#include "imaging/Mapfile.h"
#include "platform/Utf8.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace halvora::imaging {

namespace {

// An empty file gives an empty string, not nullopt. The input stream is the one asked for errors,
// as inserting an empty buffer sets the fail bit on the output stream.
std::optional<std::string> readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return ss.str();
}

std::optional<std::chrono::system_clock::time_point> modificationTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// The word must be digits throughout: "4096 bytes" gives 4096, while "4096B" or a value beyond 64
// bits gives nothing.
std::optional<std::uint64_t> firstDecimalWord(std::string_view rest)
{
    auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    rest = rest.substr(start);
    rest = rest.substr(0, rest.find(' '));
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() || ptr != rest.data() + rest.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<ImageState> readImageState(const std::string& mapPath)
{
    auto text = readText(mapPath);
    if (!text || !platform::isValidUtf8(*text))
        return std::nullopt;
    ImageState state;
    std::optional<std::uint64_t> total;
    auto lines = splitLines(*text);
    // Only the first 12 non-empty lines count as header. A repeated entry replaces the earlier
    // one, but a size that cannot be read leaves it standing.
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i) {
        std::string_view line = lines[i];
        if (line.starts_with("# Size: ")) {
            if (auto v = firstDecimalWord(line.substr(8)))
                total = v;
        } else if (line.starts_with("# Source: ")) {
            state.source = std::string(line.substr(10));
        }
    }
    if (!total || *total == 0)
        return std::nullopt;
    auto parsed = parseMapfile(*text, *total);
    if (!parsed)
        return std::nullopt;
    state.total = *total;
    state.finished = parsed->map.bytesWithStatus(kFinished);
    state.bad = parsed->map.bytesWithStatus(kBad);
    state.saved = modificationTime(mapPath);
    return state;
}

std::optional<ResumableImage> findResumableImage(const std::string& folder, std::optional<std::uint64_t> size)
{
    // With an error code, a folder that is absent or unreadable means no result instead of an
    // exception.
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::optional<ResumableImage> best;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".img.mapfile") || name.starts_with("._"))
            continue;
        const std::string mapPath = it->path().string();
        // "disk.img.mapfile" belongs to "disk.img" in the same folder.
        const std::string imagePath = mapPath.substr(0, mapPath.size() - std::string_view(".mapfile").size());
        if (!std::filesystem::exists(imagePath, ec))
            continue;
        auto state = readImageState(mapPath);
        if (!state || state->finished >= state->total || (size && state->total != *size))
            continue;
        // A map without a known time ranks as the oldest, so it is taken only while nothing else
        // has been found. On equal times the first one met stays.
        auto saved = state->saved.value_or(std::chrono::system_clock::time_point::min());
        if (!best || saved > best->state.saved.value_or(std::chrono::system_clock::time_point::min()))
            best = ResumableImage{imagePath, *state};
    }
    return best;
}

}  // namespace halvora::imaging
