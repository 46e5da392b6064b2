#pragma once

#include "recovery_screen/RecoveryViewModel.h"
#include "ui/LangStore.h"

#include "support/SmallVolume.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <ostream>

// Lets failing checks show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace halvora::recovery_screen::test {

namespace fs = std::filesystem;
using halvora::test::readFile;
using halvora::test::SmallVolume;
using halvora::test::TempDir;
using halvora::test::writeFile;

// The awake hold as a test sees it: how often a hold was taken, and whether
// one is held now.
class FakeAwake : public AwakeHold {
public:
    void begin(const std::string& reason) override
    {
        if (held)
            return;
        held = true;
        ++taken;
        lastReason = reason;
    }
    void end() override { held = false; }

    bool held = false;
    int taken = 0;
    std::string lastReason;
};

// Services with a fixed clock, a fake awake hold and a chooser that answers
// with `chosen` (none: cancelled). The image tool is the real one unless a
// test replaces it.
struct Harness {
    std::shared_ptr<FakeAwake> awake = std::make_shared<FakeAwake>();
    std::optional<QString> chosen;
    std::vector<ChooseRequest> asked;
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));

    RecoveryServices services()
    {
        RecoveryServices s = systemServices();
        s.awake = awake;
        s.now = [this] { return clock; };
        s.choose = [this](const ChooseRequest& r) {
            asked.push_back(r);
            return chosen;
        };
        return s;
    }
};

// A test in English whatever the machine says; the language goes back after.
class EnglishTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldCode = ui::LangStore::shared().code();
        ui::LangStore::shared().setCode(QStringLiteral("en"));
    }
    void TearDown() override { ui::LangStore::shared().setCode(m_oldCode); }

private:
    QString m_oldCode;
};

// Lets the main thread run queued steps until `condition` holds.
inline bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

// Waits for every thread of a model to end, without letting queued steps
// run, so a test can act between a worker's end and its result.
inline bool waitForThreads(const std::shared_ptr<const std::atomic<int>>& live, int ms = 20000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (live->load() > 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A JPEG the carving engine measures exactly: header, scan data without
// 0xFF bytes, end marker; `total` bytes long.
inline std::string jpegOf(std::size_t total)
{
    static const char head[] = "\xFF\xD8\xFF\xE0\x00\x04JF\xFF\xDA\x00\x02";
    std::string j(head, sizeof head - 1);
    while (j.size() + 2 < total)
        j.push_back(static_cast<char>(j.size() % 200));
    return j + "\xFF\xD9";
}

inline void writeAt(const fs::path& path, std::int64_t offset, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A JPEG at 0 and a WAV header that claims 4 GiB at 8192 over a sparse
// image of 5 GiB: the WAV's copy runs long enough to pause and stop it.
inline void makeLongCopy(const fs::path& path)
{
    writeAt(path, 0, jpegOf(5000));
    std::string wav = std::string("RIFF") + "\xF0\xFF\xFF\xFF" + "WAVEfmt ";
    wav.resize(4096, 0x42);
    writeAt(path, 8192, wav);
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{5} << 30), 0);
}

}  // namespace halvora::recovery_screen::test
