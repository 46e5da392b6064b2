/*
 * Fills a buffer from getrandom(), calling it again after a signal or a short read until all bytes
 * are there. A length of zero succeeds without a call.
 */
#include "platform/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>

namespace halvora::platform {

bool randomBytes(void* data, std::size_t length)
{
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::getrandom(out + done, length - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace halvora::platform
