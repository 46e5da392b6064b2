// The widgets under test need one QApplication for the whole test program;
// gtest_main owns main(), so it comes as a global test environment.
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Keep the user's own settings out of reach of the tests.
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "imaging_screen_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
