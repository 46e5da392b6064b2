// The engine over a fake source that fails, hangs and vanishes on chosen
// sectors, writing real image, mapfile, status and control files.
#include "FakeBlockDevice.h"
#include "HelperJob.h"

#include "helper/StopFlag.h"
#include "imaging/Mapfile.h"
#include "imaging/RescueEngine.h"
#include "support/PatternBytes.h"
#include "support/SmallVolume.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>

namespace halvora::test {
namespace {

using imaging::RescueEngine;
using imaging::RescueState;
using namespace std::chrono_literals;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;

struct Range {
    std::uint64_t pos, size;
    std::uint64_t end() const { return pos + size; }
    bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Range& r)
{
    return os << "[" << r.pos << ", +" << r.size << ")";
}

// One engine run in a temporary folder over a fake disk at kSource.
class EngineRun {
public:
    static constexpr const char* kSource = "/dev/fakedisk0";

    explicit EngineRun(std::uint64_t size, bool device = true) : data(patternBytes(size))
    {
        fake.addDisk(kSource, data, device);
        job = helperJob(dir.path(), kSource);
        job.readTimeoutSec = 1;
    }

    int run()
    {
        engine = std::make_unique<RescueEngine>(job, fake, platform::UserId{::getuid(), ::getgid()},
                                                [this](const std::string& line) {
                                                    std::lock_guard lock(linesMutex);
                                                    lines.push_back(line);
                                                });
        return engine->runJob();
    }

    std::vector<Range> withStatus(char status) const
    {
        std::vector<Range> out;
        for (const auto& b : engine->map().blocks())
            if (b.status == status)
                out.push_back({b.pos, b.size});
        return out;
    }

    // The image equals the source everywhere but in `holes`, which hold zeros.
    void expectImage(const std::vector<Range>& holes = {}) const
    {
        std::string expected = data;
        for (const Range& h : holes)
            std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(h.pos), h.size, '\0');
        std::string image = readFile(job.imagePath);
        ASSERT_EQ(image.size(), expected.size());
        EXPECT_TRUE(image == expected) << "image differs from the source";
    }

    // Safe while the engine runs on another thread.
    int linesWith(const std::string& text) const
    {
        std::lock_guard lock(linesMutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

    TempDir dir;
    std::string data;
    FakeBlockDevice fake;
    imaging::RescueJob job;
    std::unique_ptr<RescueEngine> engine;
    mutable std::mutex linesMutex;
    std::vector<std::string> lines;
};

class RescueEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Device sources need root, as on a real machine.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the engine refuses /dev/ sources without root";
        helper::clearStopFlag();
    }
};

TEST_F(RescueEngineTest, BadSectorsEndUpBadAndNothingElse)
{
    struct Row {
        const char* name;
        bool reverse;
        std::int64_t skipMiB;
        std::int64_t chunk;
        std::vector<Range> bad;
    };
    const Row rows[] = {
        {"one sector, forward", false, 0, 64 * kKiB, {{1 * kMiB + 3 * 512, 512}}},
        {"one sector, backwards", true, 0, 64 * kKiB, {{1 * kMiB + 3 * 512, 512}}},
        {"several spots, skip 1 MiB", false, 1, 128 * kKiB, {{4096, 1024}, {700 * kKiB, 512}, {3 * kMiB, 16 * kKiB}}},
        {"a long bad area, backwards", true, 0, 64 * kKiB, {{512 * kKiB, 600 * kKiB}}},
        {"the first and the last sector", false, 0, 64 * kKiB, {{0, 512}, {4 * kMiB - 512, 512}}},
    };
    for (const Row& row : rows) {
        EngineRun r(4 * kMiB);
        r.job.reverse = row.reverse;
        r.job.skipMiB = row.skipMiB;
        r.job.chunkBytes = row.chunk;
        r.job.retries = 1;
        std::uint64_t badBytes = 0;
        for (const Range& b : row.bad) {
            r.fake.failRange(EngineRun::kSource, b.pos, b.size);
            badBytes += b.size;
        }
        ASSERT_EQ(r.run(), 0) << row.name;
        EXPECT_EQ(r.engine->state(), RescueState::Finished) << row.name;
        EXPECT_EQ(r.withStatus('-'), row.bad) << row.name;
        EXPECT_EQ(r.engine->map().bytesWithStatus('+'), 4 * kMiB - badBytes) << row.name;
        EXPECT_EQ(r.engine->message(),
                  "Done, but " + std::to_string(badBytes) + " bytes were unreadable (zeros in the image).")
            << row.name;
        r.expectImage(row.bad);
        auto saved = imaging::parseMapfile(readFile(r.job.mapPath), 4 * kMiB);
        ASSERT_TRUE(saved) << row.name;
        EXPECT_EQ(saved->map.blocks(), r.engine->map().blocks()) << row.name;
    }
}

TEST_F(RescueEngineTest, OneBadSectorGoesThroughEveryPass)
{
    EngineRun r(32 * kMiB);
    r.job.chunkBytes = 2 * kMiB;
    r.job.retries = 1;
    const std::uint64_t bad = 5 * kMiB + 4096 + 512;
    r.fake.failRange(EngineRun::kSource, bad, 512);
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.withStatus('-'), (std::vector<Range>{{bad, 512}}));

    auto reads = r.fake.reads();
    auto readAt = [&](std::uint64_t off, std::uint64_t len) {
        return std::find_if(reads.begin(), reads.end(), [&](const FakeBlockDevice::Read& x) {
                   return x.offset == off && x.length == len;
               }) != reads.end();
    };
    // Pass 1 fails the 2 MiB piece and jumps 8 MiB beyond it. The two
    // pieces behind it were already being read ahead (after two good
    // pieces); nothing else is read before the jump.
    // Reader threads log their reads in any order, all before the jump.
    auto jump = std::find_if(reads.begin(), reads.end(), [](auto& x) { return x.offset > 4 * kMiB + 4 * kMiB; });
    ASSERT_NE(jump, reads.end());
    EXPECT_EQ(jump->offset, 14 * kMiB);
    std::vector<std::uint64_t> between;
    for (auto it = reads.begin(); it != jump; ++it)
        if (it->offset > 4 * kMiB)
            between.push_back(it->offset);
    std::sort(between.begin(), between.end());
    EXPECT_EQ(between, (std::vector<std::uint64_t>{6 * kMiB, 8 * kMiB}));
    // Pass 2 reads the jumped-over 8 MiB from its end downwards.
    auto gap = std::find_if(reads.begin(), reads.end(), [](auto& x) { return x.offset == 12 * kMiB; });
    ASSERT_NE(gap, reads.end());
    EXPECT_EQ((gap + 1)->offset, 10 * kMiB);
    // Pass 3 trims from both ends to the bad unit, pass 4 reads it by sector.
    EXPECT_TRUE(readAt(4 * kMiB, 4096));
    EXPECT_TRUE(readAt(6 * kMiB - 4096, 4096));
    EXPECT_TRUE(readAt(5 * kMiB + 4096, 512));
    EXPECT_EQ(r.linesWith("Pass 3: trimming edges"), 1);
    EXPECT_EQ(r.linesWith("Pass 4: reading sector by sector"), 1);
    EXPECT_EQ(r.linesWith("Pass 5: retry 1 of 1"), 1);
    // Two tries of the unit in pass 3, one for the unit and one for the
    // sector in pass 1 and 4: the unit read in pass 4 is no error event.
    EXPECT_EQ(r.engine->errorEvents(), 4);
    r.expectImage({{bad, 512}});
}

TEST_F(RescueEngineTest, SkipsAfterFailuresInARowDoubleAndStayOnTheReadUnit)
{
    EngineRun r(64 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.retries = 0;
    r.fake.failRange(EngineRun::kSource, 1 * kMiB, 40 * kMiB);
    // Stop once pass 1 is past the bad area: only its reads matter here.
    // The pause lets the engine's next look at the control file see it.
    std::atomic<bool> stopped{false};
    r.fake.onRead([&](const FakeBlockDevice::Read& x) {
        if (x.offset >= 41 * kMiB && !stopped.exchange(true)) {
            writeFile(r.job.controlPath, "stop");
            std::this_thread::sleep_for(300ms);
        }
    });
    r.run();
    // The seven pieces right behind the first bad one were under way as
    // reads ahead when it failed (the start of the source read well: as many
    // as the eight readers allow); their threads log them in any order, but
    // all before the pass reads on. After a bad piece nothing is read ahead,
    // so every later read is one the pass asked for.
    std::vector<std::uint64_t> offsets;
    for (const auto& x : r.fake.reads())
        if (x.offset >= 1 * kMiB && x.offset < 41 * kMiB && x.length == 64 * kKiB)
            offsets.push_back(x.offset);
    for (std::uint64_t i = 1; i <= 7; ++i) {
        auto ahead = std::find(offsets.begin(), offsets.end(), 1 * kMiB + i * 64 * kKiB);
        ASSERT_NE(ahead, offsets.end()) << "piece " << i << " behind the bad one was not read ahead";
        offsets.erase(ahead);
    }
    // Base 256 KiB (four pieces); the cap is 1 % of the source rounded down
    // to the read unit (671088 -> 667648), not 671088 itself.
    const std::uint64_t piece = 64 * kKiB, cap = 667648;
    std::vector<std::uint64_t> expected{1 * kMiB};
    std::uint64_t skip = 256 * kKiB;
    while (expected.back() + piece + std::min(skip, cap) < 41 * kMiB) {
        expected.push_back(expected.back() + piece + std::min(skip, cap));
        skip *= 2;
    }
    ASSERT_GE(offsets.size(), 4u);
    EXPECT_EQ(std::vector<std::uint64_t>(offsets.begin(), offsets.begin() + 4),
              std::vector<std::uint64_t>(expected.begin(), expected.begin() + 4));
    for (std::uint64_t off : offsets)
        EXPECT_EQ(off % 4096, 0u) << off;
}

TEST_F(RescueEngineTest, PiecesReadAheadThatThePassSkipsAreNeverWritten)
{
    // One bad sector after a good first MiB: the pieces behind it were read
    // ahead (and read well), but pass 1 skips past them. Stopped in pass 1,
    // the image holds nothing the mapfile does not call finished.
    EngineRun r(8 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.sparse = false;
    r.fake.failRange(EngineRun::kSource, 1 * kMiB + 512, 512);
    std::atomic<bool> stopped{false};
    r.fake.onRead([&](const FakeBlockDevice::Read& x) {
        if (x.offset >= 4 * kMiB && !stopped.exchange(true)) {
            writeFile(r.job.controlPath, "stop");
            std::this_thread::sleep_for(300ms);
        }
    });
    ASSERT_EQ(r.run(), 0);
    ASSERT_EQ(r.engine->state(), RescueState::Stopped);
    std::vector<Range> untried = r.withStatus('?');
    ASSERT_FALSE(untried.empty());
    EXPECT_EQ(untried.front().pos, 1 * kMiB + 64 * kKiB) << "the skip after the bad piece";
    std::string image = readFile(r.job.imagePath);
    for (const Range& u : untried) {
        if (u.pos >= image.size())
            continue;
        std::string_view part(image.data() + u.pos, std::min<std::uint64_t>(u.size, image.size() - u.pos));
        EXPECT_EQ(part.find_first_not_of('\0'), std::string_view::npos)
            << "data written into the untried piece at " << u.pos;
    }
    for (const Range& f : r.withStatus('+'))
        EXPECT_EQ(image.compare(f.pos, f.size, r.data, f.pos, f.size), 0) << "finished piece at " << f.pos;
}

// The image's volume fills up in the middle of pass 1, while pieces read
// after the one that fails already wait for the writer: the run ends failed
// with the write error, and the saved mapfile claims exactly the pieces that
// are in the image.
TEST_F(RescueEngineTest, AFullTargetEndsTheRunWithAMapfileOfWhatWasWritten)
{
    struct Row {
        const char* name;
        bool reverse;
    };
    const Row rows[] = {{"forward", false}, {"backwards", true}};
    constexpr std::uint64_t kTotal = 4 * kMiB, kChunk = 64 * kKiB;
    for (const Row& row : rows) {
        SmallVolume volume("1m");
        if (!volume.mounted())
            GTEST_SKIP() << "needs a small tmpfs for the image (mount as root)";
        EngineRun r(kTotal);
        r.job.chunkBytes = kChunk;
        r.job.reverse = row.reverse;
        r.job.imagePath = (volume.path() / "img").string();
        EXPECT_EQ(r.run(), 1) << row.name;
        EXPECT_EQ(r.engine->state(), RescueState::Failed) << row.name;
        EXPECT_EQ(r.engine->message(), std::string("Writing to the image failed: ") + std::strerror(ENOSPC))
            << row.name;

        auto saved = imaging::parseMapfile(readFile(r.job.mapPath), kTotal);
        ASSERT_TRUE(saved) << row.name;
        EXPECT_EQ(saved->map.blocks(), r.engine->map().blocks()) << row.name;
        std::vector<Range> finished;
        for (const auto& b : saved->map.blocks())
            if (b.status == '+')
                finished.push_back({b.pos, b.size});
        ASSERT_EQ(finished.size(), 1u) << row.name;
        const Range got = finished.front();
        // Whole pieces from where the pass began, the failure well inside.
        EXPECT_EQ(got.pos, row.reverse ? kTotal - got.size : 0) << row.name;
        EXPECT_EQ(got.size % kChunk, 0u) << row.name;
        EXPECT_GE(got.size, 512 * kKiB) << row.name;
        EXPECT_LE(got.size, 1 * kMiB) << row.name;
        EXPECT_EQ(saved->map.bytesWithStatus('?'), kTotal - got.size) << row.name;
        // The pass read on beyond the failing piece: the writer was behind.
        auto reads = r.fake.reads();
        EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [&](const FakeBlockDevice::Read& x) {
            return row.reverse ? x.offset + x.length + kChunk < got.pos : x.offset > got.end() + kChunk;
        })) << row.name;
        std::string image = readFile(r.job.imagePath);
        ASSERT_GE(image.size(), got.end()) << row.name;
        EXPECT_TRUE(image.compare(got.pos, got.size, r.data, got.pos, got.size) == 0)
            << row.name << ": the finished pieces differ from the source";
    }
}

TEST_F(RescueEngineTest, FlakySectorsAreWonBackByTheRetries)
{
    struct Row {
        const char* name;
        int failures;  // reads of the sector that fail before it reads
        std::int64_t retries;
        bool recovered;
    };
    // The sector is read by pass 1, twice by pass 3, twice by pass 4 and
    // once in every retry round.
    const Row rows[] = {
        {"reads in pass 4", 3, 0, true},
        {"needs the first retry", 5, 1, true},
        {"needs the second retry", 6, 2, true},
        {"more failures than retries", 6, 1, false},
    };
    for (const Row& row : rows) {
        EngineRun r(2 * kMiB);
        r.job.chunkBytes = 64 * kKiB;
        r.job.retries = row.retries;
        r.fake.flakyRange(EngineRun::kSource, 300 * kKiB, 512, row.failures);
        ASSERT_EQ(r.run(), 0) << row.name;
        EXPECT_EQ(r.withStatus('-').empty(), row.recovered) << row.name;
        if (row.recovered)
            r.expectImage();
    }
}

TEST_F(RescueEngineTest, RetryRoundsAlternateAndLogNoErrors)
{
    EngineRun r(2 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.retries = 3;
    r.fake.failRange(EngineRun::kSource, 100 * kKiB, 512);
    r.fake.failRange(EngineRun::kSource, 900 * kKiB, 512);
    ASSERT_EQ(r.run(), 0);
    for (const char* line : {"Pass 5: retry 1 of 3", "Pass 5: retry 2 of 3", "Pass 5: retry 3 of 3"})
        EXPECT_EQ(r.linesWith(line), 1) << line;
    // Pass 1, twice pass 3 and the sector in pass 4, for each spot.
    EXPECT_EQ(r.engine->errorEvents(), 8);
    std::vector<std::uint64_t> retried;
    auto reads = r.fake.reads();
    for (auto it = reads.end() - 6; it != reads.end(); ++it)
        retried.push_back(it->offset);
    EXPECT_EQ(retried,
              (std::vector<std::uint64_t>{100 * kKiB, 900 * kKiB, 900 * kKiB, 100 * kKiB, 100 * kKiB, 900 * kKiB}));
}

TEST_F(RescueEngineTest, TheLogKeepsItsCapAndTheStatusTheLastForty)
{
    EngineRun r(2 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.retries = 0;
    r.fake.failRange(EngineRun::kSource, 256 * kKiB, 256 * kKiB);  // 512 bad sectors
    ASSERT_EQ(r.run(), 0);
    const auto& entries = r.engine->log().entries();
    EXPECT_LE(entries.size(), 300u);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().id, static_cast<std::int64_t>(r.lines.size()));
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].id, entries[i - 1].id + 1);
    auto s = readStatus(r.job);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->log.size(), 40u);
    EXPECT_EQ(s->log.back().id, entries.back().id);
    EXPECT_EQ(s->log.front().id, entries.back().id - 39);
    // The first 200 read errors are logged, then only every hundredth.
    std::int64_t events = r.engine->errorEvents();
    ASSERT_GT(events, 300);
    EXPECT_EQ(r.linesWith("Read error at byte"), 200 + static_cast<int>(events / 100 - 2));
}

TEST_F(RescueEngineTest, AProbeAtTheLastGoodPieceStaysInsideTheSource)
{
    // The last good piece is the source's short tail; 40 failures in a row
    // follow in pass 4. A probe of a whole read unit there would read past
    // the end, come back short and take a healthy drive for lost.
    EngineRun r(10 * 4096 + 512, false);
    r.job.chunkBytes = 4096;
    r.job.retries = 0;
    r.fake.failRange(EngineRun::kSource, 2 * 4096, 5 * 4096);
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.engine->state(), RescueState::Finished);
    EXPECT_EQ(r.linesWith("The drive no longer responds."), 0);
    EXPECT_EQ(r.engine->map().bytesWithStatus('-'), 5 * 4096u);
}

TEST_F(RescueEngineTest, ThirtyTwoFailuresInARowOnADriveThatNoLongerAnswersPauseTheRun)
{
    // After its first piece the drive fails every read, its last good spot
    // included, without going away: the 32nd failure in a row checks that
    // spot and waits for the drive.
    EngineRun r(4 * kMiB);
    r.job.chunkBytes = 4096;
    r.job.retries = 0;
    // Everything behind the first piece fails from the start, as pieces
    // are read ahead side by side; the first piece fails from the first
    // read behind it on.
    r.fake.failRange(EngineRun::kSource, 4096, 4 * kMiB - 4096);
    std::atomic<bool> broken{false};
    r.fake.onRead([&](const FakeBlockDevice::Read& x) {
        if (x.offset >= 4096 && !broken.exchange(true))
            r.fake.failRange(EngineRun::kSource, 0, 4096);
    });
    std::optional<imaging::RescueStatus> paused;
    std::thread window([&] {
        auto until = std::chrono::steady_clock::now() + 15s;
        while (!paused && std::chrono::steady_clock::now() < until) {
            if (auto s = readStatus(r.job); s && s->state == RescueState::PausedAuto)
                paused = s;
            std::this_thread::sleep_for(10ms);
        }
        writeFile(r.job.controlPath, "stop");
    });
    ASSERT_EQ(r.run(), 0);
    window.join();
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->errorEvents, 32);
    EXPECT_EQ(paused->finished, 4096u);
    EXPECT_EQ(r.linesWith("The drive no longer responds."), 1);
    EXPECT_EQ(r.engine->state(), RescueState::Stopped);
}

TEST_F(RescueEngineTest, AHungReadIsAbandonedAndThePieceCountedBad)
{
    EngineRun r(1 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.retries = 0;
    r.fake.hangRange(EngineRun::kSource, 512 * kKiB, 512, 1);
    std::atomic<bool> sawAuto{false};
    std::thread watcher([&] {
        auto until = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < until && !sawAuto) {
            if (auto s = readStatus(r.job); s && s->state == RescueState::PausedAuto)
                sawAuto = true;
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_EQ(r.run(), 0);
    watcher.join();
    EXPECT_TRUE(sawAuto);
    EXPECT_EQ(r.engine->stuckThreads(), 1);
    EXPECT_EQ(r.linesWith("The source drive has not responded for 1 seconds."), 1);
    EXPECT_EQ(r.linesWith("Drive reachable again, continuing."), 1);
    // The hung piece was a read error; the later passes read it.
    EXPECT_EQ(r.engine->state(), RescueState::Finished);
    EXPECT_TRUE(r.withStatus('-').empty());
    r.expectImage();
}

TEST_F(RescueEngineTest, AReadAheadThatHangsIsGivenUpLikeAnyOther)
{
    // The piece behind a bad one hangs; it was only read ahead, and pass 1
    // skips it. Letting that read end takes the read timeout: the engine
    // then gives it up like any stuck read, waits for the drive, and the
    // skipped pieces are read later all the same.
    EngineRun r(2 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.retries = 0;
    r.fake.failRange(EngineRun::kSource, 1 * kMiB, 512);
    r.fake.hangRange(EngineRun::kSource, 1 * kMiB + 64 * kKiB, 512, 1);
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.engine->state(), RescueState::Finished);
    EXPECT_EQ(r.engine->stuckThreads(), 1);
    EXPECT_EQ(r.linesWith("The source drive has not responded for 1 seconds."), 1);
    EXPECT_EQ(r.linesWith("Drive reachable again, continuing."), 1);
    EXPECT_EQ(r.withStatus('-'), (std::vector<Range>{{1 * kMiB, 512}}));
    // Given up in pass 1, where only the read ahead touched the piece.
    auto at = [&](const std::string& text) {
        return std::find_if(r.lines.begin(), r.lines.end(),
                            [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    ASSERT_NE(at("Pass 2: filling gaps"), r.lines.end());
    EXPECT_LT(at("has not responded"), at("Pass 2: filling gaps"));
    r.expectImage({{1 * kMiB, 512}});
}

TEST_F(RescueEngineTest, StopDuringAHangEndsAtOnce)
{
    EngineRun r(1 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.readTimeoutSec = 60;
    r.fake.hangRange(EngineRun::kSource, 512 * kKiB, 512, -1);
    std::chrono::steady_clock::time_point stopAt;
    std::optional<std::string> activity;
    std::thread stopper([&] {
        while (r.fake.hungReads() == 0)
            std::this_thread::sleep_for(5ms);
        // From the third second on the status tells why nothing moves.
        auto until = std::chrono::steady_clock::now() + 6s;
        while (!activity && std::chrono::steady_clock::now() < until) {
            if (auto s = readStatus(r.job); s && s->activity && s->activity->starts_with("Waiting for the source"))
                activity = s->activity;
            std::this_thread::sleep_for(20ms);
        }
        stopAt = std::chrono::steady_clock::now();
        writeFile(r.job.controlPath, "stop");
    });
    ASSERT_EQ(r.run(), 0);
    auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_LT(ended - stopAt, 500ms);
    ASSERT_TRUE(activity);
    EXPECT_TRUE(std::regex_match(*activity, std::regex("Waiting for the source drive: the read has been taking [34] s "
                                                       "\\(limit 60 s\\)\\. This is normal at damaged spots\\.")))
        << *activity;
    EXPECT_EQ(r.engine->state(), RescueState::Stopped);
    EXPECT_EQ(r.linesWith("The drive no longer responds."), 0);
    auto s = readStatus(r.job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Stopped);
}

TEST_F(RescueEngineTest, ALostDriveIsWaitedForAndOneResumeIsOneTry)
{
    EngineRun r(1 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    std::atomic<bool> dropped{false};
    r.fake.onRead([&](const FakeBlockDevice::Read& x) {
        if (x.offset == 512 * kKiB && !dropped.exchange(true))
            r.fake.setGone(EngineRun::kSource, true);
    });
    std::string controlWhileLost, controlAfterResume;
    std::thread window([&] {
        auto until = std::chrono::steady_clock::now() + 20s;
        auto state = [&] {
            auto s = readStatus(r.job);
            return s ? s->state : RescueState::Starting;
        };
        while (state() != RescueState::PausedAuto && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        controlWhileLost = readFile(r.job.controlPath);
        writeFile(r.job.controlPath, "resume");
        while (r.linesWith("Drive still not reachable.") == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms);
        controlAfterResume = readFile(r.job.controlPath);
        r.fake.setGone(EngineRun::kSource, false);
    });
    ASSERT_EQ(r.run(), 0);
    window.join();
    EXPECT_EQ(controlWhileLost, "autopause");
    EXPECT_EQ(controlAfterResume, "autopause");
    EXPECT_EQ(r.linesWith("Drive still not reachable."), 1);
    EXPECT_EQ(r.linesWith("Drive reachable again, continuing."), 1);
    EXPECT_EQ(readFile(r.job.controlPath), "run");
    EXPECT_EQ(r.engine->state(), RescueState::Finished);
    r.expectImage();
}

TEST_F(RescueEngineTest, TheDriveIsFoundUnderANewNameOnlyByItsFingerprint)
{
    EngineRun r(1 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    std::string foreign = r.data;
    foreign[100] ^= 1;  // same size, another partition table
    r.fake.addDisk("/dev/fakedisk1", foreign, true);
    r.fake.addDisk("/dev/fakedisk2", r.data, true);
    r.fake.failRange("/dev/fakedisk2", 0, 4096);  // its start cannot be read
    r.fake.addDisk("/dev/fakedisk3", r.data, true);
    r.fake.setCandidates({"/dev/fakedisk0", "/dev/fakedisk1", "/dev/fakedisk2", "/dev/fakedisk3"});
    std::atomic<bool> dropped{false};
    r.fake.onRead([&](const FakeBlockDevice::Read& x) {
        if (x.path == EngineRun::kSource && x.offset == 512 * kKiB && !dropped.exchange(true))
            r.fake.setGone(EngineRun::kSource, true);
    });
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.linesWith("The drive was found under a new name: /dev/fakedisk3"), 1);
    EXPECT_EQ(r.linesWith("new name: /dev/fakedisk1"), 0);
    EXPECT_EQ(r.linesWith("new name: /dev/fakedisk2"), 0);
    EXPECT_EQ(r.engine->sourcePath(), "/dev/fakedisk3");
    EXPECT_NE(readFile(r.job.mapPath).find("# Source: /dev/fakedisk3\n"), std::string::npos);
    r.expectImage();
}

TEST_F(RescueEngineTest, AResumedRunReadsNothingAlreadyFinished)
{
    EngineRun r(4 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.fake.failRange(EngineRun::kSource, 1 * kMiB, 4096);
    r.fake.onRead([&](const FakeBlockDevice::Read& x) {
        if (x.offset < 2 * kMiB)
            return;
        // Slow from here: a read that takes longer than the engine's wait
        // slice makes it look at the control file while pass 1 is still
        // under way, also with reads ahead under way side by side.
        writeFile(r.job.controlPath, "stop");
        std::this_thread::sleep_for(300ms);
    });
    ASSERT_EQ(r.run(), 0);
    ASSERT_EQ(r.engine->state(), RescueState::Stopped);
    ASSERT_GT(r.engine->map().bytesWithStatus('?'), 0u);
    auto first = imaging::parseMapfile(readFile(r.job.mapPath), 4 * kMiB);
    ASSERT_TRUE(first);
    std::size_t readsBefore = r.fake.reads().size();

    r.fake.onRead({});
    writeFile(r.job.controlPath, "run");
    r.job.resume = true;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.linesWith("Resuming from the mapfile."), 1);
    auto reads = r.fake.reads();
    // The fingerprint read comes first; after it no read touches a piece
    // that was finished before.
    for (std::size_t i = readsBefore + 1; i < reads.size(); ++i)
        for (const auto& b : first->map.blocks())
            if (b.status == '+')
                EXPECT_FALSE(reads[i].offset < b.end() && b.pos < reads[i].offset + reads[i].length)
                    << "read at " << reads[i].offset << " inside finished " << b.pos;
    EXPECT_EQ(r.engine->state(), RescueState::Finished);
    r.expectImage({{1 * kMiB, 4096}});
}

TEST_F(RescueEngineTest, ResumeIsRefusedForAnotherDriveOrSize)
{
    struct Row {
        const char* name;
        std::uint64_t size;
        bool flipFirstByte;
        std::string message;
    };
    const Row rows[] = {
        {"same size, other start", 1 * kMiB, true,
         "This is not the same drive as in the first run: the start of the drive (partition table) differs. Resuming "
         "would mix foreign data into the image. Please choose the correct source or start over."},
        {"other size", 2 * kMiB, false, "The mapfile does not match this drive (size or format). Please start over."},
    };
    for (const Row& row : rows) {
        EngineRun r(1 * kMiB);
        r.job.chunkBytes = 64 * kKiB;
        ASSERT_EQ(r.run(), 0);
        std::string mapBefore = readFile(r.job.mapPath);
        std::string other = patternBytes(row.size);
        if (row.flipFirstByte)
            other[0] ^= 1;
        r.fake.addDisk(EngineRun::kSource, other, true);
        r.job.resume = true;
        EXPECT_EQ(r.run(), 1) << row.name;
        EXPECT_EQ(r.engine->message(), row.message) << row.name;
        EXPECT_EQ(readFile(r.job.mapPath), mapBefore) << row.name;
    }
}

TEST_F(RescueEngineTest, AResumeKeepsTheIdentityWhenTheDriveStartCannotBeRead)
{
    EngineRun r(1 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.fake.failRange(EngineRun::kSource, 512 * kKiB, 4096);
    ASSERT_EQ(r.run(), 0);
    const std::string identity = imaging::mapfileFingerprint(readFile(r.job.mapPath));
    ASSERT_FALSE(identity.empty());
    r.fake.failRange(EngineRun::kSource, 0, 512);  // the start now fails
    r.job.resume = true;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(imaging::mapfileFingerprint(readFile(r.job.mapPath)), identity);
}

TEST_F(RescueEngineTest, AReadRangeIsAlignedAndKeptTo)
{
    EngineRun r(1 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    r.job.rangeStart = 1000;
    r.job.rangeEnd = 5000;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.linesWith("Read range: byte 0 to 8192"), 1);
    EXPECT_EQ(r.withStatus('+'), (std::vector<Range>{{0, 8192}}));
    EXPECT_EQ(r.engine->message(), "Range read completely. The image as a whole is not complete yet.");
    for (const auto& x : r.fake.reads())
        EXPECT_TRUE(x.offset == 0 || x.offset + x.length <= 8192) << x.offset;
}

TEST_F(RescueEngineTest, SparseTargetsKeepHolesWhereTheSourceIsZero)
{
    struct Row {
        const char* name;
        bool sparse;
        bool holes;
    };
    for (const Row& row : {Row{"sparse", true, true}, Row{"not sparse", false, false}}) {
        EngineRun r(4 * kMiB);
        std::fill_n(r.data.begin() + static_cast<std::ptrdiff_t>(1 * kMiB), 2 * kMiB, '\0');
        r.fake.addDisk(EngineRun::kSource, r.data, true);
        r.job.chunkBytes = 256 * kKiB;
        r.job.sparse = row.sparse;
        ASSERT_EQ(r.run(), 0) << row.name;
        r.expectImage();
        struct stat st {};
        ASSERT_EQ(::stat(r.job.imagePath.c_str(), &st), 0);
        auto allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
        if (row.holes)
            EXPECT_LE(allocated, 2 * kMiB + 64 * kKiB) << row.name;
        else
            EXPECT_GE(allocated, 4 * kMiB) << row.name;
    }
}

TEST_F(RescueEngineTest, TrimmingObeysStopAlsoWhenEveryUnitFails)
{
    // Every other 64 KiB piece has a bad first and last sector: each
    // trimmed stretch fails at both edges at once.
    EngineRun r(4 * kMiB);
    r.job.chunkBytes = 64 * kKiB;
    for (std::uint64_t pos = 0; pos < 4 * kMiB; pos += 128 * kKiB) {
        r.fake.failRange(EngineRun::kSource, pos, 512);
        r.fake.failRange(EngineRun::kSource, pos + 64 * kKiB - 512, 512);
    }
    std::atomic<bool> stopped{false};
    r.fake.onRead([&](const FakeBlockDevice::Read& x) {
        if (x.length != 4096)
            return;
        if (!stopped.exchange(true))
            writeFile(r.job.controlPath, "stop");
        std::this_thread::sleep_for(10ms);
    });
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.engine->state(), RescueState::Stopped);
    EXPECT_EQ(r.engine->passNumber(), 3);
    EXPECT_EQ(r.linesWith("Pass 4:"), 0);
}

TEST_F(RescueEngineTest, ALineBreakInTheSourcePathKeepsTheMapfileReadable)
{
    EngineRun r(64 * kKiB);
    const std::string odd = "/dev/fake\ndisk\r";
    r.fake.addDisk(odd, r.data, true);
    r.job.sourcePath = odd;
    ASSERT_EQ(r.run(), 0);
    std::string text = readFile(r.job.mapPath);
    EXPECT_NE(text.find("# Source: /dev/fake\\ndisk\\r\n"), std::string::npos) << text;
    auto parsed = imaging::parseMapfile(text, 64 * kKiB);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->map.bytesWithStatus('+'), 64 * kKiB);
}

}  // namespace
}  // namespace halvora::test
