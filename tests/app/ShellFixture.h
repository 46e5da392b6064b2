#pragma once

#include "app/AppDelegate.h"
#include "app/HalvoraApp.h"
#include "support/qt/TestApp.h"
#include "ui/FakeJob.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace halvora::test {

// The window application with its own job registry, a clock the test moves,
// a recorded question in place of the modal box, and a flag in place of
// ending the process.
class ShellFixture : public ::testing::Test {
protected:
    using Clock = app::AppDelegate::Clock;

    void SetUp() override
    {
        testApp();
        ui::LangStore::shared().setCode(QStringLiteral("en"));
        shell = std::make_unique<app::HalvoraApp>(registry);
        shell->setTerminate([this] { ++terminations; });
        shell->delegate().setClock([this] { return now; });
        shell->delegate().setAsk([this](const QString& message, const QString& informative) {
            ++questions;
            lastMessage = message;
            lastInformative = informative;
            return answerStopAndQuit;
        });
        shell->start();
    }

    void TearDown() override { shell.reset(); }

    ui::JobRegistry registry;
    std::unique_ptr<app::HalvoraApp> shell;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    bool answerStopAndQuit = false;
    int questions = 0;
    int terminations = 0;
    QString lastMessage;
    QString lastInformative;
};

}  // namespace halvora::test
