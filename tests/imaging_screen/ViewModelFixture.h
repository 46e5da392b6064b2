#pragma once

#include "imaging_screen/RescueViewModel.h"
#include "support/TempDir.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"

#include <QDateTime>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace halvora::imaging_screen::test {

// One alert the model showed.
struct ShownAlert {
    QString message;
    QString informative;
    QStringList buttons;
};

// The outside world of the view model, scripted: alert answers in order,
// panel answers, a fixed clock, a recorded lsblk answer and a process list.
struct FakeWorld {
    std::deque<int> alertAnswers;  // an alert without a scripted answer fails the test
    std::vector<ShownAlert> alerts;
    std::optional<QString> panelAnswer;
    std::vector<PanelRequest> panels;
    QString clipboard;
    QDateTime now = QDateTime(QDate(2026, 12, 21), QTime(9, 30), Qt::UTC);
    std::string lsblkAnswer;
    std::string processList;
    QString executable = QStringLiteral(HALVORA_EXE);
    std::mutex mutex;  // guards the two below: they are read on worker threads
    std::vector<std::string> unmounted;
    std::atomic<int> stateChecks{0};
    ui::JobRegistry registry;           // the model's own, not the process-wide one
    std::function<void()> duringAlert;  // runs inside each alert, before its answer
};

inline RescueServices fakeServices(const std::shared_ptr<FakeWorld>& world)
{
    RescueServices s;
    s.runAlert = [world](const QString& m, const QString& i, const QStringList& b) {
        world->alerts.push_back({m, i, b});
        if (world->duringAlert)
            world->duringAlert();
        if (world->alertAnswers.empty()) {
            ADD_FAILURE() << "unexpected alert: " << m.toStdString();
            return -1;
        }
        int answer = world->alertAnswers.front();
        world->alertAnswers.pop_front();
        return answer;
    };
    auto panel = [world](const PanelRequest& r) {
        world->panels.push_back(r);
        return world->panelAnswer;
    };
    s.savePanel = panel;
    s.openPanel = panel;
    s.setClipboard = [world](const QString& t) { world->clipboard = t; };
    s.now = [world] { return world->now; };
    s.jobRegistry = &world->registry;
    s.listDisks = [world]() -> std::optional<std::string> { return world->lsblkAnswer; };
    s.unmountDisk = [world](const std::string& id, bool) {
        std::lock_guard lock(world->mutex);
        world->unmounted.push_back(id);
        return std::string("  Unmounted /dev/sdb1.\n");
    };
    s.processState = [world](std::int32_t) {
        ++world->stateChecks;
        return std::string("S");
    };
    s.processList = [world]() -> std::optional<std::string> { return world->processList; };
    s.executablePath = [world] { return world->executable; };
    return s;
}

// A view model on a fake world, English, with its work folders in a
// temporary folder of its own.
class ViewModelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ui::LangStore::shared().setCode(QStringLiteral("en"));
        QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).clear();
        m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        std::filesystem::create_directory(m_dir / "tmp");
        ::setenv("TMPDIR", (m_dir.path() / "tmp").c_str(), 1);
        m_world->lsblkAnswer =
            halvora::test::readFile(std::string(HALVORA_SOURCE_DIR) + "/tests/platform/lsblk/laptop.json");
        m_model = std::make_unique<RescueViewModel>(fakeServices(m_world));
    }
    void TearDown() override
    {
        m_model.reset();
        // A launcher the model stopped watching is left to end on its own;
        // let it, so its process object is freed before the program ends.
        EXPECT_TRUE(QTest::qWaitFor([] { return ui::HelperSession::runningOrphans() == 0; }, 20000));
        if (m_oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    }

    void loadSources()
    {
        m_model->loadSources();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_model->loadingSources(); }, 5000));
    }
    QString path(const std::string& name) const { return QString::fromStdString((m_dir / name).string()); }
    // A plain file of `size` bytes (sparse) to image from.
    QString sourceFile(std::uint64_t size, const std::string& name = "source.bin")
    {
        halvora::test::writeFile(m_dir / name, "");
        std::filesystem::resize_file(m_dir / name, size);
        return path(name);
    }
    QString workFile(const char* name) const { return *m_model->workDir() + QLatin1Char('/') + name; }
    std::string control() const { return halvora::test::readFile(workFile("control").toStdString()); }

    halvora::test::TempDir m_dir;
    std::shared_ptr<FakeWorld> m_world = std::make_shared<FakeWorld>();
    std::unique_ptr<RescueViewModel> m_model;
    std::string m_oldTmp;
};

// A mapfile text of a `total`-byte source with the first `finished` bytes read.
inline std::string mapfileText(std::uint64_t total, std::uint64_t finished, const std::string& source = "/dev/sdb")
{
    auto hex = [](std::uint64_t v) {
        return QString::asprintf("0x%08llX", static_cast<unsigned long long>(v)).toStdString();
    };
    std::string text = "# Mapfile. Created by Halvora 1.1.0 (ddrescue-compatible)\n# Source: " + source +
                       "\n# Size: " + std::to_string(total) +
                       " bytes, sector size 512\n# Fingerprint: \n# Time: 2026-12-20 10:00:00 +0000\n"
                       "# current_pos  current_status  current_pass\n0x00000000     ?               1\n"
                       "#      pos        size  status\n";
    if (finished > 0)
        text += hex(0) + "  " + hex(finished) + "  +\n";
    if (finished < total)
        text += hex(finished) + "  " + hex(total - finished) + "  ?\n";
    return text;
}

}  // namespace halvora::imaging_screen::test
