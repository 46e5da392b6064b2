#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::faultdisk {

// One line of the fault configuration. Ranges are in bytes of the presented
// file; a request is affected when it overlaps [offset, offset + length).
//
//   eio OFFSET LENGTH              every overlapping read fails with EIO
//   flaky OFFSET LENGTH COUNT      the first COUNT overlapping reads fail with EIO, later ones read
//   slow OFFSET LENGTH MS          overlapping reads are delayed by MS milliseconds
//   hang OFFSET LENGTH [COUNT]     overlapping reads (only the first COUNT, if given) block until
//                                  the line goes away or a "release" line appears
//   vanish OFFSET LENGTH           the first overlapping read makes the drive gone while the line stays
//   gone                           the drive is gone: reads fail with ENXIO, the file is not listed
//   release                        no read hangs; hung reads go on
//
// Blank lines and lines starting with '#' are skipped; so are lines that do
// not parse, so a half-edited configuration never takes the drive down.
struct FaultRule {
    enum class Kind { Eio, Flaky, Slow, Hang, Vanish };
    Kind kind = Kind::Eio;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // Flaky and hang: how many reads it affects (-1: no limit). Slow: delay in ms.
    std::int64_t amount = -1;
    // The line as written: the key for the rule's counters, which survive
    // re-reading the configuration as long as the line stays.
    std::string key;

    bool overlaps(std::uint64_t off, std::uint64_t len) const;
};

struct FaultConfig {
    std::vector<FaultRule> rules;
    bool gone = false;
    bool release = false;

    bool hasKey(std::string_view key) const;
};

FaultConfig parseFaultConfig(std::string_view text);

}  // namespace halvora::faultdisk
