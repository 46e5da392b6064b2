/*
 * Collects rate samples from polled statuses, skipping repeats and dropping the oldest samples
 * beyond the limit.
 */
#include "imaging_screen/RateHistory.h"

namespace halvora::imaging_screen {

bool RateHistory::add(const imaging::RescueStatus& status, const QDateTime& now)
{
    // The stored time starts at 0, so an `updated` of 0 counts as already seen.
    if (status.updated == m_lastUpdated)
        return false;
    m_lastUpdated = status.updated;
    ++m_counter;
    m_samples.push_back(RateSample{m_counter, now, status.rateMBps});
    if (m_samples.size() > kMaxSamples)
        m_samples.erase(m_samples.begin(), m_samples.end() - static_cast<std::ptrdiff_t>(kMaxSamples));
    return true;
}

void RateHistory::clear()
{
    m_samples.clear();
    m_counter = 0;
    m_lastUpdated = 0;
}

}  // namespace halvora::imaging_screen
