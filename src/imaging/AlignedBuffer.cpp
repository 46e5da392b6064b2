/*
 * Allocates aligned memory under shared ownership and tests memory for zeros word by word; the
 * last owner to let go frees the block.
 */
#include "imaging/AlignedBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace halvora::imaging {

std::shared_ptr<AlignedBuffer> AlignedBuffer::make(std::size_t bytes, bool zeroed)
{
    void* p = nullptr;
    if (bytes == 0 || ::posix_memalign(&p, kAlignment, bytes) != 0 || !p)
        return nullptr;
    if (zeroed)
        std::memset(p, 0, bytes);
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<AlignedBuffer>(new AlignedBuffer(static_cast<unsigned char*>(p), bytes));
}

AlignedBuffer::~AlignedBuffer()
{
    std::free(m_data);
}

bool allZeroWords(const unsigned char* data, std::size_t length)
{
    for (std::size_t i = 0; i + 8 <= length; i += 8) {
        std::uint64_t word;
        // Copying through memcpy lets data start at an unaligned address.
        std::memcpy(&word, data + i, 8);
        if (word != 0)
            return false;
    }
    return true;
}

}  // namespace halvora::imaging
