#pragma once

#include "imaging/RescueStatus.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace halvora::imaging_screen {

// The remaining-time estimate: how fast the untried bytes shrink over the
// last five minutes of the copying or gap-filling pass. Another phase, a
// pause or a count that grows (a new pass) starts the window afresh.
class RemainingTime {
public:
    // One point of the window.
    struct Sample {
        double t = 0;            // the status's `updated`, on the helper's clock
        std::uint64_t left = 0;  // the status's `rangeNonTried`
        QString phase;
    };

    // Takes a status that is newer than the last one.
    void add(const imaging::RescueStatus& status);
    void clear();

    // Bytes per second; 0 until the window spans at least 15 seconds.
    double rate() const { return m_rate; }
    const std::vector<Sample>& samples() const { return m_samples; }

private:
    std::vector<Sample> m_samples;
    double m_rate = 0;
};

}  // namespace halvora::imaging_screen
