// One QApplication for the whole test program; gtest_main owns main(), so it
// comes as a global test environment. Destroying it at the end lets Qt
// release its font caches before the leak check runs.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Keep the user's own settings out of reach of the tests, and each
        // test process's out of reach of the others ctest runs beside it.
        m_settings = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings->path());
        static int argc = 1;
        static char name[] = "halvora_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        m_app.reset();
        m_settings.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<QApplication> m_app;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
