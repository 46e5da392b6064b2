// The imaging helper against a failing drive: the real binary reads a
// faultdisk file (or a loop device on top of one) whose reads fail, hang or
// vanish as each test says, and the finished mapfile is checked with GNU
// ddrescuelog as an independent reader.
#include "RescueRun.h"

#include "support/FaultDiskFixture.h"
#include "support/ThrowAwayUser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace halvora::test {
namespace {

using namespace std::chrono_literals;
using imaging::RescueState;
using imaging::RescueStatus;

constexpr std::size_t kSize = 4 << 20;
constexpr std::uint64_t kSector = 512;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool notPausedAuto(const RescueStatus& s)
{
    return s.state != RescueState::PausedAuto;
}

std::string eioLine(std::uint64_t offset, std::uint64_t length)
{
    return "eio " + std::to_string(offset) + " " + std::to_string(length);
}

class FaultRescueTest : public FaultDiskFixture {
protected:
    void SetUp() override { mountFaultDisk(kSize); }

    // The image equals the source everywhere except in the given blocks,
    // which hold zeros. Reports the first block that is wrong.
    void expectImage(const std::string& imagePath, const std::set<std::uint64_t>& badBlocks,
                     std::uint64_t blockSize = kSector) const
    {
        std::string image = readFile(imagePath);
        ASSERT_EQ(image.size(), m_data.size());
        const std::string zeros(blockSize, '\0');
        for (std::uint64_t b = 0; b < kSize / blockSize; ++b) {
            std::string_view got(image.data() + b * blockSize, blockSize);
            bool bad = badBlocks.contains(b);
            std::string_view want =
                bad ? std::string_view(zeros) : std::string_view(m_data).substr(b * blockSize, blockSize);
            ASSERT_TRUE(got == want) << "block " << b
                                     << (bad ? " (unreadable, must be zeros)" : " differs from the source");
        }
    }

    // A run that ended by itself in "finished" with exit status 0.
    void expectFinished(RescueRun& run, const platform::ChildResult& r) const
    {
        ASSERT_TRUE(r.started) << r.startError;
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        auto last = run.status();
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->state, RescueState::Finished) << last->message;
        EXPECT_EQ(last->total, kSize);
        std::string why;
        EXPECT_TRUE(mapfileAccepted(run.job.mapPath, &why)) << why;
    }
};

TEST_F(FaultRescueTest, BadSectorsEndUpExactlyAsBadInTheMapfile)
{
    struct Row {
        const char* name;
        bool reverse;
        std::int64_t chunkBytes;
    };
    const Row rows[] = {
        {"forward, 64 KiB chunks", false, 65536},
        {"backwards, 64 KiB chunks", true, 65536},
        {"forward, 1 MiB chunks", false, 1 << 20},
    };
    // Single sectors, a run of three, and one at the very end of the source.
    const std::set<std::uint64_t> bad = {1000, 3000, 3001, 3002, 7000, kSize / kSector - 1};
    std::vector<std::string> faults;
    for (auto s : bad)
        faults.push_back(eioLine(s * kSector, kSector));
    m_disk->setFaults(faults);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RescueRun run(m_disk->sourcePath());
        run.job.reverse = row.reverse;
        run.job.chunkBytes = row.chunkBytes;
        run.start();
        auto r = run.finish();
        expectFinished(run, r);
        auto last = run.status();
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->bad, bad.size() * kSector);
        EXPECT_EQ(last->finished, kSize - bad.size() * kSector);
        auto listed = mapfileBlocks(run.job.mapPath, '-');
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(std::set<std::uint64_t>(listed->begin(), listed->end()), bad);
        expectImage(run.job.imagePath, bad);
    }
}

TEST_F(FaultRescueTest, ALongBadAreaIsReadAtFullSpeedAndOnlyALostDrivePauses)
{
    // 512 bad sectors in a row whose first good neighbour is a single sector
    // (the area starts one sector into a read unit), plus a few scattered
    // ones: the sector-by-sector pass fails hundreds of reads in a row while
    // the drive keeps answering.
    constexpr std::uint64_t kAreaStart = (1 << 20) + kSector;
    constexpr std::uint64_t kAreaSectors = 512;
    std::set<std::uint64_t> bad = {100, 5000, 7777};
    for (std::uint64_t s = 0; s < kAreaSectors; ++s)
        bad.insert(kAreaStart / kSector + s);
    std::vector<std::string> faults{eioLine(kAreaStart, kAreaSectors * kSector)};
    for (auto s : {100, 5000, 7777})
        faults.push_back(eioLine(s * kSector, kSector));

    struct Row {
        const char* name;
        bool driveDiesInTheArea;
    };
    for (const Row& row : {Row{"the drive keeps answering", false}, Row{"the drive dies in the bad area", true}}) {
        SCOPED_TRACE(row.name);
        // Failing reads in the area take a little while, so the test can
        // catch the run inside the sector-by-sector pass.
        std::vector<std::string> lines = faults;
        if (row.driveDiesInTheArea)
            lines.push_back("slow " + std::to_string(kAreaStart) + " " + std::to_string(kAreaSectors * kSector) + " 5");
        m_disk->setFaults(lines);
        RescueRun run(m_disk->sourcePath());
        run.job.chunkBytes = 1 << 20;
        run.job.retries = 1;
        run.start();
        if (row.driveDiesInTheArea) {
            auto scraping = [](const RescueStatus& s) { return s.phase == "scrape"; };
            ASSERT_TRUE(run.waitFor(scraping, 20s).has_value()) << "the run never reached the sector-by-sector pass";
            // Now every read fails, also at the last good spot: the drive is gone.
            std::vector<std::string> dead = lines;
            dead.push_back(eioLine(0, kSize));
            m_disk->setFaults(dead);
            ASSERT_TRUE(run.waitForState(RescueState::PausedAuto, 20s).has_value())
                << "a drive that no longer reads its last good spot did not pause the run";
            m_disk->setFaults(lines);
        }
        auto r = run.finish(60s);
        expectFinished(run, r);
        auto listed = mapfileBlocks(run.job.mapPath, '-');
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(std::set<std::uint64_t>(listed->begin(), listed->end()), bad);
        expectImage(run.job.imagePath, bad);
        if (row.driveDiesInTheArea) {
            EXPECT_NE(r.out.find("The drive no longer responds"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Drive reachable again, continuing."), std::string::npos) << r.out;
        } else {
            EXPECT_FALSE(run.sawState(RescueState::PausedAuto));
            EXPECT_EQ(r.out.find("The drive no longer responds"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Drive reachable again"), std::string::npos) << r.out;
        }
    }
}

TEST_F(FaultRescueTest, HungReadIsAbandonedAfterTheTimeoutAndCountedBad)
{
    // The first read of the 64 KiB piece at 2 MiB hangs for good; once the
    // helper has given it up, one sector in that piece reads as an error.
    constexpr std::uint64_t kHang = 2 << 20;
    const std::uint64_t badSector = (kHang + 4096) / kSector;
    m_disk->setFaults({"hang " + std::to_string(kHang) + " 65536 1", eioLine(badSector * kSector, kSector)});

    RescueRun run(m_disk->sourcePath());
    run.job.readTimeoutSec = 2;
    run.start();
    ASSERT_TRUE(run.waitWhileRunning([&] { return m_disk->hungReads() >= 1; }, 20s))
        << "the helper never reached the hanging piece";
    const double hungSince = wallSeconds();

    auto paused = run.waitForState(RescueState::PausedAuto, 15s);
    ASSERT_TRUE(paused.has_value()) << "no automatic pause after the read timeout";
    bool writtenDuringHang = std::any_of(run.seen().begin(), run.seen().end(), [&](const RescueStatus& s) {
        return s.state == RescueState::Running && s.updated > hungSince + 0.5;
    });
    EXPECT_TRUE(writtenDuringHang) << "the status was not rewritten while the read hung";
    EXPECT_TRUE(run.waitFor([&](const RescueStatus& s) { return s.updated > paused->updated; }, 5s).has_value())
        << "the status is not rewritten during the automatic pause";

    // The abandoned read still blocks, but the drive answers again: Resume
    // spares the wait for the next automatic attempt. The rest of the run may
    // be over before the next poll, so "running" again is checked in the log.
    run.writeControl("resume");
    ASSERT_TRUE(run.waitFor(notPausedAuto, 15s).has_value()) << "the run did not go on after the hung read";
    auto r = run.finish();
    expectFinished(run, r);
    EXPECT_NE(r.out.find("Drive reachable again, continuing."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("has not responded for 2 seconds"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Read error at byte " + std::to_string(kHang) + " (65536 Bytes)"), std::string::npos)
        << "the hung piece was not counted as a read error:\n"
        << r.out;
    EXPECT_GE(run.status()->errorEvents, 1);
    auto listed = mapfileBlocks(run.job.mapPath, '-');
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, std::vector<std::uint64_t>{badSector});
    expectImage(run.job.imagePath, {badSector});
}

TEST_F(FaultRescueTest, StopDuringAHungReadEndsTheRunPromptly)
{
    constexpr std::uint64_t kHang = 1 << 20;
    m_disk->setFaults({"hang " + std::to_string(kHang) + " 65536"});
    RescueRun run(m_disk->sourcePath());
    run.job.readTimeoutSec = 60;
    run.start();
    ASSERT_TRUE(run.waitWhileRunning([&] { return m_disk->hungReads() >= 1; }, 20s))
        << "the helper never reached the hanging piece";

    run.writeControl("stop");
    auto asked = std::chrono::steady_clock::now();
    auto r = run.finish(20s);
    auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, 3s) << "stop during a hung read took "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    auto last = run.status();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->state, RescueState::Stopped);
    EXPECT_FALSE(run.sawState(RescueState::PausedAuto));
    EXPECT_EQ(r.out.find("The drive no longer responds"), std::string::npos) << r.out;
    std::string why;
    EXPECT_TRUE(mapfileAccepted(run.job.mapPath, &why)) << why;
    auto rescued = mapfileBlocks(run.job.mapPath, '+');
    ASSERT_TRUE(rescued.has_value());
    EXPECT_GE(rescued->size(), kHang / kSector) << "the progress before the hang was not saved";
}

TEST_F(FaultRescueTest, LostDriveIsFoundAgainAndTheImageIsComplete)
{
    // The drive drops off when the helper first reads at 1 MiB.
    m_disk->setFaults({"vanish 1048576 4096"});
    RescueRun run(m_disk->sourcePath());
    run.start();
    ASSERT_TRUE(run.waitForState(RescueState::PausedAuto, 20s).has_value()) << "the lost drive was not noticed";
    auto autopause = [&](const RescueStatus&) { return run.control() == "autopause"; };
    EXPECT_TRUE(run.waitFor(autopause, 3s).has_value()) << "control holds \"" << run.control() << "\"";

    // Resume while the drive is still gone: exactly one attempt, and the
    // helper marks the automatic pause again.
    run.writeControl("resume");
    auto stillGone = [&](const RescueStatus& s) {
        return RescueRun::logHas(s, "Drive still not reachable.") && run.control() == "autopause";
    };
    auto s = run.waitFor(stillGone, 10s);
    ASSERT_TRUE(s.has_value()) << "no failed attempt after Resume; control holds \"" << run.control() << "\"";
    EXPECT_EQ(s->state, RescueState::PausedAuto);
    std::this_thread::sleep_for(1s);
    auto later = run.status();
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(
        std::count_if(later->log.begin(), later->log.end(),
                      [](const auto& e) { return e.text.find("Drive still not reachable.") != std::string::npos; }),
        1)
        << "one Resume must give one attempt";

    // The drive returns: the helper finds it by itself and finishes the copy.
    m_disk->setFaults({});
    ASSERT_TRUE(run.waitFor(notPausedAuto, 15s).has_value()) << "the returned drive was not found";
    auto r = run.finish();
    expectFinished(run, r);
    EXPECT_NE(r.out.find("Drive reachable again, continuing."), std::string::npos) << r.out;
    EXPECT_EQ(run.control(), "run");
    EXPECT_EQ(run.status()->finished, kSize);
    expectImage(run.job.imagePath, {});
}

TEST_F(FaultRescueTest, AStuckDriveIsOpenedAgainThroughTheRootOpener)
{
    // Started as root for an ordinary user, the helper is that user when
    // the drive hangs: opening the drive again after the stuck read is the
    // root opener's work.
    std::string why = FaultDisk::loopUnavailableReason();
    if (!why.empty())
        GTEST_SKIP() << why;
    ThrowAwayUser user;
    if (!user.unavailableReason().empty())
        GTEST_SKIP() << user.unavailableReason();
    ASSERT_TRUE(m_disk->attachLoop(512)) << m_disk->error();
    constexpr std::uint64_t kHang = 2 << 20;
    m_disk->setFaults({"hang " + std::to_string(kHang) + " 65536 1"});

    RescueRun run(m_disk->sourcePath());
    ASSERT_EQ(::chown(run.dir().c_str(), user.uid(), user.gid()), 0);
    ASSERT_EQ(::chmod(run.dir().c_str(), 0755), 0);
    run.job.uid = user.uid();
    run.job.gid = user.gid();
    run.job.readTimeoutSec = 2;
    run.env = user.sudoRoute();
    run.start();
    ASSERT_TRUE(run.waitWhileRunning([&] { return m_disk->hungReads() >= 1; }, 20s))
        << "the helper never reached the hanging piece";
    ASSERT_TRUE(run.waitForState(RescueState::PausedAuto, 15s).has_value())
        << "no automatic pause after the read timeout";
    // A loop device serves its requests in turn: the drive answers again
    // only once the stuck request is let go.
    m_disk->setFaults({"release"});
    run.writeControl("resume");
    auto r = run.finish();
    expectFinished(run, r);
    EXPECT_NE(r.out.find("Drive reachable again, continuing."), std::string::npos) << r.out;
    struct stat st {};
    ASSERT_EQ(::stat(run.job.imagePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.uid());
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the image of a drive";
    // The hung piece counts as a read error once; its sectors read later.
    auto listed = mapfileBlocks(run.job.mapPath, '-');
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->empty());
    expectImage(run.job.imagePath, {});
}

TEST_F(FaultRescueTest, FlakySectorIsReadOnTheSecondRetryRound)
{
    // Reads that meet the sector before the retries: pass 1 (its piece), pass 3
    // (its unit from the front and from the back), pass 4 (the unit, then the
    // sector itself). Pass 5 round 1 fails once more; round 2 reads it.
    // Pieces of one page: the kernel may split a larger direct read into
    // several requests, and a short read then meets the sector twice.
    const std::uint64_t sector = 3000;
    m_disk->setFaults({"flaky " + std::to_string(sector * kSector) + " 512 6"});
    RescueRun run(m_disk->sourcePath());
    run.job.chunkBytes = 4096;
    run.job.retries = 3;
    run.start();
    auto r = run.finish();
    expectFinished(run, r);
    EXPECT_NE(r.out.find("Pass 5: retry 2 of 3"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Pass 5: retry 3 of 3"), std::string::npos) << "a third round though all sectors read:\n"
                                                                     << r.out;
    auto listed = mapfileBlocks(run.job.mapPath, '-');
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->empty()) << "sector " << (*listed)[0] << " still bad";
    EXPECT_EQ(run.status()->finished, kSize);
    expectImage(run.job.imagePath, {});
}

TEST_F(FaultRescueTest, BlockDeviceWith4096ByteSectors)
{
    std::string why = FaultDisk::loopUnavailableReason();
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(m_disk->attachLoop(4096)) << m_disk->error();
    constexpr std::uint64_t kBlock = 4096;
    // A whole bad block, and a single bad byte that spoils its whole block.
    m_disk->setFaults({eioLine(300 * kBlock, kBlock), eioLine(500 * kBlock + 100, 1)});
    RescueRun run(m_disk->sourcePath());
    run.start();
    auto r = run.finish();
    expectFinished(run, r);
    EXPECT_NE(r.out.find("sector 4096"), std::string::npos) << r.out;
    auto listed = mapfileBlocks(run.job.mapPath, '-', kBlock);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (std::vector<std::uint64_t>{300, 500}));
    expectImage(run.job.imagePath, {300, 500}, kBlock);
}

}  // namespace
}  // namespace halvora::test
