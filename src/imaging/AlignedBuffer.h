#pragma once

#include <cstddef>
#include <memory>

namespace halvora::imaging {

// A block of memory aligned to 4096 bytes, as direct reads need. Shared:
// a reader that hangs keeps its buffer alive after the engine let go of it.
class AlignedBuffer {
public:
    static constexpr std::size_t kAlignment = 4096;

    // None when the memory cannot be had. `zeroed` clears it.
    static std::shared_ptr<AlignedBuffer> make(std::size_t bytes, bool zeroed = false);
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    AlignedBuffer(unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    unsigned char* m_data;
    std::size_t m_size;
};

// True when the first `length` bytes hold only zeros, compared in 64-bit
// words (a tail of fewer than 8 bytes is not looked at).
bool allZeroWords(const unsigned char* data, std::size_t length);

}  // namespace halvora::imaging
