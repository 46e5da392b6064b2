#pragma once

#include "support/TempDir.h"
#include "test_screen/TestViewModel.h"
#include "ui/BackgroundTasks.h"
#include "ui/LangStore.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace halvora::test_screen {

inline ui::SourceItem drive(const char* id, const char* title = "Drive")
{
    ui::SourceItem item;
    item.id = item.wholeID = QString::fromUtf8(id);
    item.title = QString::fromUtf8(title);
    item.detail = QStringLiteral("detail");
    item.isWhole = true;
    return item;
}

inline ui::SourceItem partition(const char* id, const char* whole)
{
    ui::SourceItem item;
    item.id = QString::fromUtf8(id);
    item.wholeID = QString::fromUtf8(whole);
    item.title = item.id;
    item.isWhole = false;
    return item;
}

// Sets the interface language for one scope.
class LanguageScope {
public:
    explicit LanguageScope(const char* code) : m_old(ui::LangStore::shared().code())
    {
        ui::LangStore::shared().setCode(QString::fromUtf8(code));
    }
    ~LanguageScope() { ui::LangStore::shared().setCode(m_old); }

private:
    QString m_old;
};

// What the fake services saw and what they answer; shared with work that
// may outlive the test's model.
struct FakeSystem {
    // The list the next listing answers. Once a listing may be running on
    // its worker, change it through here: the worker reads it under `lock`.
    void setDrives(std::vector<ui::SourceItem> list)
    {
        std::lock_guard guard(lock);
        drives = std::move(list);
    }

    std::mutex lock;
    std::vector<ui::SourceItem> drives;
    std::vector<diagnostics::DriveReportRequest> requests;
    std::function<diagnostics::DriveReport(const diagnostics::DriveReportRequest&)> build;
    std::optional<QString> chosenFolder;
    QStringList choosers;  // "button|message" per call
    QString clipboard;
    QString executable;
};

inline TestServices fakeServices(const std::shared_ptr<FakeSystem>& fake)
{
    TestServices services;
    services.listSources = [fake] {
        std::lock_guard guard(fake->lock);
        return fake->drives;
    };
    services.buildReport = [fake](const diagnostics::DriveReportRequest& request) {
        std::function<diagnostics::DriveReport(const diagnostics::DriveReportRequest&)> build;
        {
            std::lock_guard guard(fake->lock);
            fake->requests.push_back(request);
            build = fake->build;
        }
        return build ? build(request) : diagnostics::DriveReport{};
    };
    services.adminReader = [] {
        return diagnostics::AdminSmartReader([](const std::string&) { return std::optional<std::string>(); });
    };
    services.chooseFolder = [fake](const QString& button, const QString& message) {
        fake->choosers << button + QLatin1Char('|') + message;
        return fake->chosenFolder;
    };
    services.setClipboard = [fake](const QString& text) { fake->clipboard = text; };
    services.executablePath = [fake] { return fake->executable; };
    return services;
}

// Keeps the benchmark work folders of a test in a folder of its own.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        m_oldTmp = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", m_tmp.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldTmp)
            ::setenv("TMPDIR", m_oldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::unique_ptr<TestViewModel> makeModel() { return std::make_unique<TestViewModel>(fakeServices(fake)); }

    // Lists the fake drives and waits for the answer.
    void listDrives(TestViewModel& vm)
    {
        vm.loadSources();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.loadingSources(); }, 5000));
    }

    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();
    test::TempDir m_tmp;
    std::optional<std::string> m_oldTmp;
};

}  // namespace halvora::test_screen
