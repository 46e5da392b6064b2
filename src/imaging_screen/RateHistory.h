#pragma once

#include "imaging/RescueStatus.h"
#include "imaging_screen/RateSample.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvora::imaging_screen {

// The rate chart's samples of one run: one per new status (a status whose
// `updated` differs from the last one's), the newest kMaxSamples kept.
class RateHistory {
public:
    static constexpr std::size_t kMaxSamples = 900;

    // True when `status` was new and gave a sample taken at `now`.
    bool add(const imaging::RescueStatus& status, const QDateTime& now);
    void clear();

    const std::vector<RateSample>& samples() const { return m_samples; }

private:
    std::vector<RateSample> m_samples;
    std::int64_t m_counter = 0;
    double m_lastUpdated = 0;
};

}  // namespace halvora::imaging_screen
