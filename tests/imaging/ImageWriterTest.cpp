// The image writer over a sink that records what it is given and fails
// where a row says, while later pieces are already waiting behind it.
#include "imaging/ImageWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <vector>

namespace halvora::test {
namespace {

using imaging::AlignedBuffer;
using imaging::ImageWriter;

constexpr std::uint64_t kPieceBytes = 8192;

struct Sunk {
    std::uint64_t pos;
    std::uint64_t length;
    unsigned char first;  // the piece number its buffer was filled with
    bool operator==(const Sunk&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sunk& s)
{
    return os << "{" << s.pos << ", " << s.length << ", " << int(s.first) << "}";
}

TEST(ImageWriter, AFailedWriteEndsTheWritingAndGivesUpThePiecesBehindIt)
{
    struct Row {
        const char* name;
        int pieces;
        int failAt;  // the piece whose write fails; -1: none
        int err;
        std::vector<int> written;
    };
    const Row rows[] = {
        {"every piece is written, in order", 6, -1, 0, {0, 1, 2, 3, 4, 5}},
        {"the first write fails", 6, 0, EIO, {}},
        {"a write in the middle fails", 6, 2, ENOSPC, {0, 1}},
        {"the last write fails", 6, 5, EIO, {0, 1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        std::mutex mutex;
        std::vector<Sunk> sunk;
        std::promise<void> allHandedOver;
        std::shared_future<void> gate = allHandedOver.get_future().share();
        // The piece that fails (or the last one) waits until every piece is
        // handed over, so the ones behind it are waiting when it fails.
        const int held = row.failAt >= 0 ? row.failAt : row.pieces - 1;
        ImageWriter writer(
            [&](const unsigned char* data, std::size_t length, std::uint64_t pos) {
                int number = static_cast<int>(pos / kPieceBytes);
                if (number == held)
                    gate.wait();
                std::lock_guard lock(mutex);
                sunk.push_back({pos, length, data[0]});
                return number == row.failAt ? row.err : 0;
            },
            static_cast<std::size_t>(row.pieces));
        for (int i = 0; i < row.pieces; ++i) {
            auto buffer = AlignedBuffer::make(kPieceBytes);
            ASSERT_TRUE(buffer) << row.name;
            buffer->data()[0] = static_cast<unsigned char>(i);
            ASSERT_TRUE(writer.push(std::move(buffer), kPieceBytes - 512, static_cast<std::uint64_t>(i) * kPieceBytes))
                << row.name << ": piece " << i;
        }
        allHandedOver.set_value();
        writer.drain();

        std::vector<Sunk> expectedSunk;
        for (int i = 0; i <= held; ++i)
            expectedSunk.push_back(
                {static_cast<std::uint64_t>(i) * kPieceBytes, kPieceBytes - 512, static_cast<unsigned char>(i)});
        EXPECT_EQ(sunk, expectedSunk) << row.name;
        EXPECT_EQ(writer.error(), row.err) << row.name;
        // Every piece comes back once, in order, with its buffer.
        std::vector<ImageWriter::Piece> done = writer.takeDone();
        ASSERT_EQ(done.size(), static_cast<std::size_t>(row.pieces)) << row.name;
        std::vector<int> written;
        for (int i = 0; i < row.pieces; ++i) {
            EXPECT_EQ(done[i].pos, static_cast<std::uint64_t>(i) * kPieceBytes) << row.name;
            ASSERT_TRUE(done[i].buffer) << row.name << ": piece " << i;
            EXPECT_EQ(done[i].buffer->data()[0], i) << row.name;
            if (done[i].written)
                written.push_back(i);
        }
        EXPECT_EQ(written, row.written) << row.name;
        EXPECT_TRUE(writer.takeDone().empty()) << row.name;
        // Once a write failed, nothing more is taken.
        EXPECT_EQ(writer.push(AlignedBuffer::make(kPieceBytes), kPieceBytes, 0), row.failAt < 0) << row.name;
    }
}

}  // namespace
}  // namespace halvora::test
