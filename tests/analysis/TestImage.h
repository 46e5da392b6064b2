#pragma once

#include "analysis/RawFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvora::analysis::test {

// Bytes from text, for hand-made fixtures.
inline Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes `bytes` at `offset` of the file at `path` (made if missing, never
// truncated), so tests can build sparse images with data at chosen places.
inline void writeAt(const std::string& path, std::int64_t offset, const Bytes& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A small image file in its own folder, opened as a RawFile.
class TestImage {
public:
    explicit TestImage(const Bytes& bytes, std::int64_t size = -1)
    {
        writeAt(path(), 0, bytes);
        if (size >= 0) {
            EXPECT_EQ(::truncate(path().c_str(), size), 0);
        }
        m_file = RawFile::open(path());
    }
    std::string path() const { return (m_dir / "image").string(); }
    RawFile& file() { return *m_file; }
    const halvora::test::TempDir& dir() const { return m_dir; }

private:
    halvora::test::TempDir m_dir;
    std::optional<RawFile> m_file;
};

}  // namespace halvora::analysis::test
