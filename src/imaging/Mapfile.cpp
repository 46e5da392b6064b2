#include "imaging/Mapfile.h"

#include <algorithm>

namespace halvora::imaging {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char statusFromField(char c)
{
    switch (c) {
    case kNonTrimmed:
    case kFinished:
    case kBad:
    case kNonScraped:
        return c;
    default:
        return kNonTried;
    }
}

void fail(MapfileError* error, std::size_t line, std::string message)
{
    if (error)
        *error = {line, std::move(message)};
}

// Blocks sorted and tiling [0, total)? Sets the error otherwise.
bool tiles(const std::vector<MapBlock>& blocks, std::uint64_t total, MapfileError* error)
{
    if (blocks.empty()) {
        fail(error, 0, "no block lines");
        return false;
    }
    std::uint64_t expected = 0;
    for (const MapBlock& b : blocks) {
        if (b.pos != expected) {
            fail(error, 0, b.pos > expected ? "gap before block at " + std::to_string(b.pos)
                                            : "overlap at block " + std::to_string(b.pos));
            return false;
        }
        if (b.size > total - b.pos) {
            fail(error, 0, "block at " + std::to_string(b.pos) + " ends beyond the size " + std::to_string(total));
            return false;
        }
        expected = b.pos + b.size;
    }
    if (expected != total) {
        fail(error, 0, "blocks end at " + std::to_string(expected) + ", not at the size " + std::to_string(total));
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            if (i > start)
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::optional<std::uint64_t> parseMapNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        if (value > (UINT64_MAX >> 4))
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

std::optional<ParsedMapfile> parseMapfile(std::string_view text, std::uint64_t total, MapfileError* error)
{
    std::vector<MapBlock> blocks;
    std::optional<std::uint64_t> currentPos;
    std::size_t lineNo = 0;
    for (std::string_view raw : splitLines(text)) {
        ++lineNo;
        std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '#')
            continue;
        auto fields = splitFields(line);
        if (fields.size() < 3) {
            fail(error, lineNo, "fewer than 3 fields");
            return std::nullopt;
        }
        if (!currentPos) {
            currentPos = parseMapNumber(fields[0]).value_or(0);
            continue;
        }
        auto pos = parseMapNumber(fields[0]);
        auto size = parseMapNumber(fields[1]);
        if (!pos || !size) {
            fail(error, lineNo, !pos ? "position is not a number" : "size is not a number");
            return std::nullopt;
        }
        if (fields[2].size() != 1) {
            fail(error, lineNo, "status is not one character");
            return std::nullopt;
        }
        if (*size > 0)
            blocks.push_back({*pos, *size, statusFromField(fields[2][0])});
    }
    if (!currentPos) {
        fail(error, 0, "no status line");
        return std::nullopt;
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const MapBlock& a, const MapBlock& b) { return a.pos < b.pos; });
    if (!tiles(blocks, total, error))
        return std::nullopt;
    ParsedMapfile parsed;
    parsed.map.init(std::move(blocks), total);
    parsed.currentPos = std::min(*currentPos, total);
    return parsed;
}

std::string mapfileFingerprint(std::string_view text)
{
    constexpr std::string_view kPrefix = "# Fingerprint: ";
    auto lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i)
        if (lines[i].starts_with(kPrefix))
            return std::string(trimmed(lines[i].substr(kPrefix.size())));
    return {};
}

}  // namespace halvora::imaging
