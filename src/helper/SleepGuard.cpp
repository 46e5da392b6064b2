/*
 * Holds at most one sleep lock, taken by begin and dropped by end.
 */
#include "helper/SleepGuard.h"

namespace halvora::helper {

void SleepGuard::begin(const std::string& reason)
{
    // After a drop from root, runHelper calls begin again; the earlier lock must stay.
    if (active())
        return;
    m_lock = platform::InhibitLock::take("idle:sleep", "Halvora", reason);
}

void SleepGuard::end()
{
    m_lock.release();
}

}  // namespace halvora::helper
