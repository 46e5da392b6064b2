/*
 * Derives a reading speed from the first and last samples of a sliding window.
 */
#include "imaging_screen/RemainingTime.h"

namespace halvora::imaging_screen {

void RemainingTime::clear()
{
    m_samples.clear();
    m_rate = 0;
}

void RemainingTime::add(const imaging::RescueStatus& status)
{
    const QString phase = QString::fromStdString(status.phase);
    const bool active = status.state == imaging::RescueState::Running &&
                        (phase == QStringLiteral("copy") || phase == QStringLiteral("gaps"));
    if (!active) {
        clear();
        return;
    }
    // A growing count must restart the window, or the difference below would mix two passes.
    if (!m_samples.empty() && (m_samples.back().phase != phase || m_samples.back().left < status.rangeNonTried))
        m_samples.clear();
    m_samples.push_back(Sample{status.updated, status.rangeNonTried, phase});
    // The sample just added has age 0 and survives, so front and back exist.
    std::erase_if(m_samples, [&](const Sample& e) { return status.updated - e.t > 300; });
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const double span = last.t - first.t;
    // Falling from 9,000,000,000 to 6,000,000,000 bytes in 60 seconds gives 50,000,000.
    m_rate = span >= 15 && first.left >= last.left ? static_cast<double>(first.left - last.left) / span : 0;
}

}  // namespace halvora::imaging_screen
