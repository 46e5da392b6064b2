#pragma once

#include "imaging/BlockMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::imaging {

struct ParsedMapfile {
    BlockMap map;
    std::uint64_t currentPos = 0;  // capped at total
};

// Why a mapfile was refused, with the line it stands on (1-based, counted as
// splitLines counts: empty lines do not count), 0 when no line is to blame.
struct MapfileError {
    std::size_t line = 0;
    std::string message;
};

// Reads a mapfile for a source of `total` bytes. Never repairs: any malformed
// line, gap, overlap or other end refuses the whole file.
std::optional<ParsedMapfile> parseMapfile(std::string_view text, std::uint64_t total, MapfileError* error = nullptr);
// The same, a line at a time: memory grows with the blocks, never with
// comments or the file's length. Feed every line as splitLines would cut
// it (non-empty, without its line end); then finish().
class MapfileReader {
public:
    explicit MapfileReader(std::uint64_t total) : m_total(total) {}
    // False once the mapfile is refused (error() tells why); later lines
    // are ignored then.
    bool line(std::string_view raw);
    std::optional<ParsedMapfile> finish();
    const MapfileError& error() const { return m_error; }
    // As mapfileFingerprint tells it for the lines fed so far.
    const std::string& fingerprint() const { return m_fingerprint; }

private:
    bool refuse(std::size_t line, std::string message);

    std::uint64_t m_total;
    std::vector<MapBlock> m_blocks;
    std::optional<std::uint64_t> m_currentPos;
    std::size_t m_lineNo = 0;
    bool m_refused = false;
    MapfileError m_error;
    std::string m_fingerprint;
};

// Reads the mapfile in the open descriptor `fd` line by line with
// MapfileReader. Refused as well when it is no valid UTF-8 or a line is
// longer than any mapfile line can be (4 KiB). `fingerprint` receives the
// fingerprint line's value.
std::optional<ParsedMapfile> readMapfile(int fd, std::uint64_t total, std::string* fingerprint,
                                         MapfileError* error = nullptr);

// A hexadecimal mapfile number, with or without 0x; none when it is not one.
std::optional<std::uint64_t> parseMapNumber(std::string_view text);
// Every LF and every CR ends a line; empty lines are dropped.
std::vector<std::string_view> splitLines(std::string_view text);
// Fields separated by blanks and tabs, empty ones dropped.
std::vector<std::string_view> splitFields(std::string_view line);
// The value of the "# Fingerprint: " line among the first 12 lines, or "".
std::string mapfileFingerprint(std::string_view text);

}  // namespace halvora::imaging
