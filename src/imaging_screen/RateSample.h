#pragma once

#include <QDateTime>

#include <cstdint>

namespace halvora::imaging_screen {

// One point of the rate chart, taken by the status poll.
struct RateSample {
    std::int64_t id = 0;  // counts from 1 within a run
    QDateTime time;       // the window's clock when the sample was taken
    double mbps = 0;      // the helper's read rate, 10^6 bytes per second

    bool operator==(const RateSample&) const = default;
};

}  // namespace halvora::imaging_screen
