/*
 * Reads mapfile text into a block map, either from memory or piece by piece from a descriptor.
 * Both ways feed non-empty lines to the same reader, which takes the first data line as the status
 * line and the later ones as blocks, and stops at the first line it refuses. Only at the end are
 * the blocks sorted and checked for gaps and overlaps, so their order in the file does not matter.
 */
#include "imaging/Mapfile.h"

#include "platform/Utf8.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// An unknown character counts as non-tried, so that stretch is never taken for finished.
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
    // A map without blocks is refused even when the total is 0.
    if (blocks.empty()) {
        fail(error, 0, "no block lines");
        return false;
    }
    std::uint64_t expected = 0;
    for (const MapBlock& b : blocks) {
        if (b.pos != expected) {
            fail(error, 0,
                 b.pos > expected ? "gap before block at " + std::to_string(b.pos)
                                  : "overlap at block " + std::to_string(b.pos));
            return false;
        }
        // The position equals the end of the block before, which is at most the total, so this
        // subtraction cannot wrap, while position plus size could. With a total of 100, a block at
        // 60 of size 50 is refused because 50 > 40.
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

// Either line-end character closes a line and empty lines are dropped, so "a\r\n\r\nb" gives just
// "a" and "b". The views point into the text, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Runs one step past the last character to close a final line that has no line end.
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

// Digits are hexadecimal with or without "0x", so "10" is 16. A sign is accepted, but a negative
// number only if it is zero.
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
        // The shift needs the top four bits free, or digits would be lost silently. Leading zeros
        // do no harm, whatever their number.
        if (value > (UINT64_MAX >> 4))
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

// Once refused, the reader takes no further lines and finish() yields nothing. Returning false
// lets line() pass the result straight on.
bool MapfileReader::refuse(std::size_t line, std::string message)
{
    m_refused = true;
    m_error = {line, std::move(message)};
    return false;
}

bool MapfileReader::line(std::string_view raw)
{
    if (m_refused)
        return false;
    ++m_lineNo;
    constexpr std::string_view kPrefix = "# Fingerprint: ";
    // Has to come before the comment check below, which skips this line like any other comment.
    if (m_lineNo <= 12 && m_fingerprint.empty() && raw.starts_with(kPrefix))
        m_fingerprint = std::string(trimmed(raw.substr(kPrefix.size())));
    std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#')
        return true;
    auto fields = splitFields(line);
    if (fields.size() < 3)
        return refuse(m_lineNo, "fewer than 3 fields");
    // The first data line is the status line. An unreadable position there becomes 0 instead of
    // refusing the file, whereas a bad number in a block line is fatal.
    if (!m_currentPos) {
        m_currentPos = parseMapNumber(fields[0]).value_or(0);
        return true;
    }
    auto pos = parseMapNumber(fields[0]);
    auto size = parseMapNumber(fields[1]);
    if (!pos || !size)
        return refuse(m_lineNo, !pos ? "position is not a number" : "size is not a number");
    if (fields[2].size() != 1)
        return refuse(m_lineNo, "status is not one character");
    // Empty blocks cover nothing and the map may not hold any, so they are left out.
    if (*size > 0)
        m_blocks.push_back({*pos, *size, statusFromField(fields[2][0])});
    return true;
}

std::optional<ParsedMapfile> MapfileReader::finish()
{
    if (m_refused)
        return std::nullopt;
    if (!m_currentPos) {
        refuse(0, "no status line");
        return std::nullopt;
    }
    // Once sorted, comparing each block with the end of the one before is enough to find every gap
    // and overlap.
    std::stable_sort(m_blocks.begin(), m_blocks.end(),
                     [](const MapBlock& a, const MapBlock& b) { return a.pos < b.pos; });
    if (!tiles(m_blocks, m_total, &m_error)) {
        m_refused = true;
        return std::nullopt;
    }
    ParsedMapfile parsed;
    // init() does not check its input, so it must come after tiles(). The blocks are moved out, so
    // finish() is meant to be called once.
    parsed.map.init(std::move(m_blocks), m_total);
    // A position beyond the end is pulled back to the total.
    parsed.currentPos = std::min(*m_currentPos, m_total);
    return parsed;
}

std::optional<ParsedMapfile> parseMapfile(std::string_view text, std::uint64_t total, MapfileError* error)
{
    MapfileReader reader(total);
    for (std::string_view raw : splitLines(text))
        if (!reader.line(raw))
            break;
    auto parsed = reader.finish();
    if (!parsed && error)
        *error = reader.error();
    return parsed;
}

// Holds one line at a time instead of the whole text, so memory for unparsed text stays bounded.
// Reading starts at the descriptor's current offset, and the descriptor stays open. Failures found
// here, not by the reader, carry line number 0.
std::optional<ParsedMapfile> readMapfile(int fd, std::uint64_t total, std::string* fingerprint, MapfileError* error)
{
    constexpr std::size_t kMaxLine = 4096;
    MapfileReader reader(total);
    std::string pending;
    char buf[65536];
    bool ok = true;
    auto refuse = [&](std::string message) {
        if (error)
            *error = {0, std::move(message)};
        return std::nullopt;
    };
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(std::strerror(errno));
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n && ok; ++i) {
            char c = buf[i];
            if (c != '\n' && c != '\r') {
                // Exactly 4096 bytes still pass; one more is refused, so input without line ends
                // cannot grow the buffer without limit.
                if (pending.size() == kMaxLine)
                    return refuse("a line longer than " + std::to_string(kMaxLine) + " bytes");
                pending += c;
                continue;
            }
            // Skips empty lines, including the one between "\r" and "\n", as splitLines() does, so
            // line numbers agree on both paths.
            if (pending.empty())
                continue;
            // Checked on whole lines, since a character may be split between two reads; the
            // unfinished line is carried over in between.
            if (!platform::isValidUtf8(pending))
                return refuse("not UTF-8");
            ok = reader.line(pending);
            pending.clear();
        }
        // The rest need not be read after a refusal: finish() below returns nothing and the reader
        // still holds the reason.
        if (!ok)
            break;
    }
    // The last line may lack a line end. A refusal here needs no check of its own, as finish()
    // reports it.
    if (ok && !pending.empty()) {
        if (!platform::isValidUtf8(pending))
            return refuse("not UTF-8");
        reader.line(pending);
    }
    auto parsed = reader.finish();
    if (!parsed && error)
        *error = reader.error();
    if (parsed && fingerprint)
        *fingerprint = reader.fingerprint();
    return parsed;
}

// Looks only at the first 12 non-empty lines and leaves the blocks unparsed, so it needs no total
// and also answers for a map that would be refused.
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
