#include "platform/Writeback.h"

#include <fcntl.h>

namespace halvora::platform {

void startWriteback(int fd, std::uint64_t offset, std::uint64_t length)
{
    // Only a hint: an error leaves the pages to the kernel's own write-back
    // and the next fsync, which reports what really failed.
    (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

}  // namespace halvora::platform
