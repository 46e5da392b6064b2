/*
 * Each way of closing runs through release(), which empties the owner with detach() before it
 * calls close(), so one descriptor is never closed twice by its owner.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace halvora::platform {

UniqueFd::~UniqueFd()
{
    release();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int UniqueFd::detach()
{
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

int UniqueFd::release()
{
    if (m_fd < 0)
        return 0;
    int fd = detach();
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace halvora::platform
