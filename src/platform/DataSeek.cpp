/*
 * Translates the result of lseek with SEEK_DATA into three answers; a successful call also moves
 * the descriptor's file position.
 */
#include "platform/DataSeek.h"

#include <unistd.h>

#include <cerrno>

namespace halvora::platform {

DataSeek nextDataOffset(int fd, std::int64_t offset)
{
    off_t r = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (r >= 0)
        return {DataSeek::Kind::Data, static_cast<std::int64_t>(r)};
    // ENXIO also comes back for an offset beyond the end.
    if (errno == ENXIO)
        return {DataSeek::Kind::NoData, offset};
    return {DataSeek::Kind::Unknown, offset};
}

}  // namespace halvora::platform
