#pragma once

#include "platform/UniqueFd.h"

#include <string>

namespace halvora::platform {

// A systemd-logind inhibitor lock. The lock is the descriptor logind hands
// out: it holds while the descriptor is open and ends when it is closed.
// Move-only; a moved-from or failed lock is empty.
class InhibitLock {
public:
    InhibitLock() = default;
    InhibitLock(InhibitLock&&) noexcept = default;
    InhibitLock& operator=(InhibitLock&&) noexcept = default;

    // Asks logind over the system bus for a lock of mode "block" on `what`
    // ("idle:sleep"). Where no bus or no logind answers (containers, CI) the
    // result is empty and nothing is reported: the caller runs without it.
    static InhibitLock take(const std::string& what, const std::string& who, const std::string& why);

    bool held() const { return m_fd.valid(); }
    // Ends the lock now; the error number of the close, 0 on success.
    int release() { return m_fd.release(); }

private:
    explicit InhibitLock(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

}  // namespace halvora::platform
