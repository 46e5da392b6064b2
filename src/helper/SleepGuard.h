#pragma once

#include "platform/InhibitLock.h"

#include <string>

namespace halvora::helper {

// Keeps the machine from idle sleep and suspend while work runs, through a
// logind inhibitor lock. Where the system offers none, begin does nothing
// and the guard stays inactive; nothing is reported.
class SleepGuard {
public:
    SleepGuard() = default;
    SleepGuard(const SleepGuard&) = delete;
    SleepGuard& operator=(const SleepGuard&) = delete;

    // Takes the lock with `reason` unless one is held (the reason then stays).
    void begin(const std::string& reason);
    void end();
    bool active() const { return m_lock.held(); }

private:
    platform::InhibitLock m_lock;
};

}  // namespace halvora::helper
