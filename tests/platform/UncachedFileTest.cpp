/*
 * Checks file access that bypasses the page cache as long as the file system allows it. The first
 * test walks one file object from direct access into the cached fallback and then writes through
 * it, so the order of its steps matters. A refused direct transfer must still succeed, and
 * direct() tells afterwards which way is in use. The second test checks the size and kind reported
 * for a plain file.
 */
#include "platform/UncachedFile.h"
#include "support/PatternBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace halvora::test {
namespace {

using platform::UncachedFile;
using platform::UniqueFd;

TEST(UncachedFile, FallsBackFromDirectAccessWithoutFailingATransfer)
{
    TempDir dir;
    const std::string data = patternBytes(1 << 20);
    writeFile(dir / "f", data);
    UncachedFile file(UniqueFd(::open((dir / "f").c_str(), O_RDWR | O_CLOEXEC)));
    if (!file.direct())
        GTEST_SKIP() << "this file system refuses direct access outright";
    // Direct access needs an aligned buffer. aligned_alloc memory has to go back through free,
    // hence the deleter.
    std::unique_ptr<unsigned char, decltype(&std::free)> memory(
        static_cast<unsigned char*>(std::aligned_alloc(4096, 2 * 65536)), &std::free);
    ASSERT_TRUE(memory);
    struct {
        unsigned char* p;
        unsigned char* data() { return p; }
    } view{memory.get()}, *buffer = &view;
    int err = 0;
    // Buffer, length and offset are all multiples of 4096, so this read gives no reason to leave
    // direct access.
    ASSERT_EQ(file.read(buffer->data(), 65536, 65536, err), 65536);
    EXPECT_EQ(std::memcmp(buffer->data(), data.data() + 65536, 65536), 0);
    EXPECT_TRUE(file.direct());

    // A buffer off the alignment is refused for direct access: the read
    // still succeeds, cached with the cache dropped, and says so.
    ASSERT_EQ(file.read(buffer->data() + 1, 4096, 8192, err), 4096) << std::strerror(err);
    EXPECT_EQ(std::memcmp(buffer->data() + 1, data.data() + 8192, 4096), 0);
    EXPECT_FALSE(file.direct());

    // Writes without direct access wait for the medium and land in the file.
    std::memset(buffer->data(), 0xA5, 4096);
    ASSERT_EQ(file.write(buffer->data(), 4096, 0, err), 4096) << std::strerror(err);
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(readFile(dir / "f").substr(0, 4096), std::string(4096, '\xA5'));
}

TEST(UncachedFile, ShapeOfAFile)
{
    TempDir dir;
    writeFile(dir / "f", std::string(12345, 'x'));
    UncachedFile file(UniqueFd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC)));
    auto shape = file.shape();
    // 12345 is no multiple of 512, so a size rounded to whole sectors would be noticed.
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->regularFile);
    EXPECT_EQ(shape->bytes, 12345u);
}

}  // namespace
}  // namespace halvora::test
