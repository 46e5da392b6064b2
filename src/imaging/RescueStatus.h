#pragma once

#include "imaging/RescueLogEntry.h"
#include "imaging/RescueState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::imaging {

// The helper's report ("status.json"), rewritten about once a second.
struct RescueStatus {
    RescueState state = RescueState::Starting;
    std::string phase;
    std::string message;
    std::uint64_t total = 0;
    std::uint64_t finished = 0;
    std::uint64_t bad = 0;
    std::uint64_t nonTried = 0;
    std::uint64_t nonTrimmed = 0;
    std::uint64_t nonScraped = 0;
    std::uint64_t currentPos = 0;
    double rateMBps = 0;
    double elapsed = 0;
    std::int64_t errorEvents = 0;
    std::string cells;
    std::vector<RescueLogEntry> log;
    double updated = 0;
    std::uint64_t rangeStart = 0;
    std::uint64_t rangeEnd = 0;
    std::uint64_t rangeFinished = 0;
    std::uint64_t rangeNonTried = 0;
    std::optional<std::string> activity;
    std::optional<std::int32_t> pid;

    bool operator==(const RescueStatus&) const = default;
};

// Compact JSON; none when `rateMBps`, `elapsed` or `updated` is not finite
// or a text is not UTF-8.
std::optional<std::string> encode(const RescueStatus& status);
// A complete status or none; `why` (if given) receives the first violation.
std::optional<RescueStatus> decodeRescueStatus(std::string_view bytes, std::string* why = nullptr);

}  // namespace halvora::imaging
