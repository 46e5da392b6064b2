/*
 * Runs the real helper under the view model, without the screen, and compares the finished image
 * with its source byte for byte. One test goes straight through on a sparse file; the other pauses
 * and stops a run on a slowed FUSE disk, then resumes it from the mapfile. Progress reaches the
 * model while waitUntil keeps the event loop turning, so a state may be read only after waiting
 * for it.
 */
#include "ViewModelFixture.h"

#include "imaging/ImageState.h"
#include "support/FaultDisk.h"
#include "support/PatternBytes.h"
#include "support/RunProcess.h"

#include <unistd.h>

#include <fstream>
#include <random>

namespace halvora::imaging_screen {
namespace {

using halvora::test::writeFile;
using imaging::RescueState;

// The real helper (this build's halvora) started by the view model on a
// plain file, as root needs no password prompt.
class EndToEnd : public test::ViewModelTest {
public:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running. It comes before the base SetUp, so
        // the fixture members set there do not exist for a skipped test.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper runs without a prompt only as root";
        ViewModelTest::SetUp();
        m_world->executable = QStringLiteral(HALVORA_EXE);
    }
    // `size` bytes, random in the first and the last MiB, a hole between.
    QString makeSource(std::uint64_t size)
    {
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        std::mt19937_64 random(42);
        std::string piece(1 << 20, '\0');
        for (auto& c : piece)
            c = static_cast<char>(random());
        const auto file = m_dir / "source.bin";
        {
            // The inner block closes the stream, and so flushes it, before the path is handed to
            // the helper.
            std::ofstream out(file, std::ios::binary);
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            // Needs a size of at least 1 MiB, as the subtraction is unsigned. For 64 MiB the
            // second piece starts at 63 MiB, which leaves 62 MiB of hole that must read back as
            // zeros.
            out.seekp(static_cast<std::streamoff>(size - piece.size()));
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
        return QString::fromStdString(file.string());
    }
    bool sameFiles(const std::string& a, const std::string& b)
    {
        // cmp exits with 0 only for equal files; a difference and a file it cannot open both count
        // as not the same.
        auto r = halvora::test::runProcess({"cmp", a, b});
        return r.exitCode == 0;
    }
    void waitUntil(const std::function<bool()>& condition, int ms = 60000)
    {
        // qWaitFor handles events while it waits, which a plain sleep would not. On a timeout the
        // assertion leaves just this function, and the calling test goes on to its next line.
        ASSERT_TRUE(QTest::qWaitFor(condition, ms));
    }
};

TEST_F(EndToEnd, TheHelperImagesAFileAndTheRunEndsFinished)
{
    m_model->setManualPath(makeSource(64ull << 20));
    m_model->setTargetURL(path("copy.img"));
    m_model->startRescue(false);
    ASSERT_FALSE(m_model->errorText().has_value()) << m_model->errorText()->toStdString();
    ASSERT_TRUE(m_model->running());
    waitUntil([this] { return !m_model->running(); });
    ASSERT_TRUE(m_model->status().has_value()) << m_model->errorText().value_or("").toStdString();
    EXPECT_EQ(m_model->status()->state, RescueState::Finished) << m_model->status()->message;
    EXPECT_FALSE(m_model->errorText().has_value());
    EXPECT_GE(m_model->samples().size(), 1u);
    EXPECT_TRUE(sameFiles((m_dir / "source.bin").string(), (m_dir / "copy.img").string()));
    ASSERT_TRUE(m_model->existingState().has_value()) << "the end of the run reads the mapfile";
    // The mapfile counts bytes, and the hole counts as read like the rest: all 67108864 are
    // finished.
    EXPECT_EQ(m_model->existingState()->finished, 64ull << 20);
}

TEST_F(EndToEnd, AStoppedRunResumesFromItsMapfile)
{
    std::string why = halvora::test::FaultDisk::unavailableReason();
    if (!why.empty())
        GTEST_SKIP() << "FUSE fault injection unavailable: " << why;
    // A slow drive, so the helper is surely still copying when it is paused.
    const std::string data = halvora::test::patternBytes(16u << 20);
    writeFile(m_dir / "backing.img", data);
    halvora::test::FaultDisk disk(m_dir / "backing.img");
    ASSERT_TRUE(disk.mounted()) << disk.error();
    // The slow range covers the whole source, 16 * 1048576 = 16777216 bytes, and is set before the
    // run so the first read already meets it.
    disk.setFaults({"slow 0 16777216 400"});
    m_model->setManualPath(QString::fromStdString(disk.sourcePath()));
    m_model->setTargetURL(path("copy.img"));
    // Small chunks split the source into 16 reads, which leaves room to pause between them.
    m_model->setChunkMiB(1);
    m_model->startRescue(false);
    ASSERT_TRUE(m_model->running());
    // The status is empty until the first report arrives, so it is tested before it is read. The
    // later waits can do without that test.
    waitUntil([this] { return m_model->status() && m_model->status()->state == RescueState::Running; });
    m_model->pauseJob();
    waitUntil([this] { return m_model->status()->state == RescueState::Paused; });
    m_model->stopJob();
    waitUntil([this] { return !m_model->running(); });
    ASSERT_EQ(m_model->status()->state, RescueState::Stopped) << m_model->status()->message;
    ASSERT_TRUE(m_model->existingState().has_value());
    const std::uint64_t firstPart = m_model->existingState()->finished;
    // Had the first run copied everything, the resume below would have nothing left to prove.
    EXPECT_LT(firstPart, data.size());

    disk.setFaults({});
    // The alert is answered inside startRescue, so the answer has to be in place before the call.
    m_world->alertAnswers = {0};  // "Resume"
    m_model->startRescue(false);
    ASSERT_EQ(m_world->alerts.size(), 1u);
    EXPECT_EQ(m_world->alerts[0].message, QStringLiteral("There is a previous run for this image."));
    ASSERT_TRUE(m_model->running());
    waitUntil([this] { return !m_model->running(); });
    ASSERT_TRUE(m_model->status().has_value());
    EXPECT_EQ(m_model->status()->state, RescueState::Finished) << m_model->status()->message;
    EXPECT_EQ(m_model->existingState()->finished, data.size());
    // Compared with the bytes in memory, the whole image shows that the second run kept the first
    // part and filled in the rest at the right offsets.
    EXPECT_EQ(halvora::test::readFile(m_dir / "copy.img"), data);
}

}  // namespace
}  // namespace halvora::imaging_screen
