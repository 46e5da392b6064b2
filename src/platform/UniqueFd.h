#pragma once

#include <string>

namespace halvora::platform {

// Owns one file descriptor. Move-only; a moved-from owner is empty. The
// destructor closes and never throws; call release() to learn whether the
// close worked.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives up ownership without closing.
    int detach();
    // Closes now; the error number of a failed close, 0 on success. Never
    // retried after EINTR: the descriptor is gone either way.
    int release();

private:
    int m_fd = -1;
};

}  // namespace halvora::platform
