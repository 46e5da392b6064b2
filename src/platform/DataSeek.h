#pragma once

#include <cstdint>

namespace halvora::platform {

// Answer of the file system to "where is the next byte holding data at or
// after this offset" (lseek with SEEK_DATA), used to jump over the holes of
// sparse images.
struct DataSeek {
    enum class Kind {
        Data,     // `offset` is the next data offset (at or after the asked one)
        NoData,   // only a hole follows up to the end of the file
        Unknown,  // the file system cannot tell; treat the asked offset as data
    };
    Kind kind = Kind::Unknown;
    std::int64_t offset = 0;
};

DataSeek nextDataOffset(int fd, std::int64_t offset);

}  // namespace halvora::platform
