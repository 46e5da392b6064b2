#pragma once

#include <chrono>

namespace halvora::recovery_screen {

// Lets a worker's progress through at most every 50 ms (and always its last
// value), so a search that examines millions of positions does not flood the
// main thread with millions of steps.
class ProgressGate {
public:
    bool due(bool last = false)
    {
        auto now = std::chrono::steady_clock::now();
        if (!last && m_any && now - m_last < std::chrono::milliseconds(50))
            return false;
        m_any = true;
        m_last = now;
        return true;
    }

private:
    bool m_any = false;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace halvora::recovery_screen
