/*
 * Stamps a message with the local time and a running number, keeps it in a bounded list and passes
 * the text on to the sink if one is set.
 */
#include "imaging/EngineLog.h"

#include <ctime>

namespace halvora::imaging {

namespace {

std::string localTimeOfDay()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

}  // namespace

void EngineLog::append(const std::string& message, bool isError)
{
    ++m_seq;
    RescueLogEntry entry{m_seq, localTimeOfDay() + "  " + message, isError};
    // Dropping a block at a time moves the remaining entries only once per 150 appends.
    if (m_entries.size() >= kCap)
        m_entries.erase(m_entries.begin(), m_entries.begin() + kDrop);
    m_entries.push_back(entry);
    if (m_sink)
        m_sink(entry.text);
}

std::vector<RescueLogEntry> EngineLog::last(std::size_t count) const
{
    std::size_t from = m_entries.size() > count ? m_entries.size() - count : 0;
    return {m_entries.begin() + static_cast<std::ptrdiff_t>(from), m_entries.end()};
}

}  // namespace halvora::imaging
