/*
 * Checks the filter that builds a root process's environment from the caller's. It works as a list
 * of kept names: what is not on it is dropped, and a fixed PATH is added at the end. The variables
 * go in as "NAME=value" strings, so the real environment is not touched.
 */
#include "platform/RootEnvironment.h"

#include <gtest/gtest.h>

namespace halvora::platform {
namespace {

TEST(RootEnvironment, KeepsTheLocaleAndTheLaunchersIdsAndAFixedPath)
{
    const std::string path = std::string("PATH=") + kRootModePath;
    struct Row {
        const char* name;
        std::vector<std::string> current;
        std::vector<std::string> expected;
    };
    // The vectors are compared in order: kept variables stay in their incoming order and PATH
    // comes last. A name has to match up to its "=", which is why "LANGX=1" goes although it
    // begins with "LANG".
    const Row rows[] = {
        {"empty", {}, {path}},
        {"the caller's PATH is replaced", {"PATH=/home/u/bin:/usr/bin"}, {path}},
        {"locale variables stay",
         {"LANG=de_DE.UTF-8", "LC_ALL=C", "LANGUAGE=de:en", "LC_MESSAGES=de_DE.UTF-8"},
         {"LANG=de_DE.UTF-8", "LC_ALL=C", "LANGUAGE=de:en", "LC_MESSAGES=de_DE.UTF-8", path}},
        {"the launchers' ids stay",
         {"PKEXEC_UID=1000", "SUDO_UID=1000", "SUDO_GID=1000"},
         {"PKEXEC_UID=1000", "SUDO_UID=1000", "SUDO_GID=1000", path}},
        {"what steers a root process goes",
         {"DBUS_SYSTEM_BUS_ADDRESS=unixexec:path=/tmp/x", "LD_PRELOAD=/tmp/x.so", "QT_PLUGIN_PATH=/tmp/p",
          "QT_QPA_PLATFORM_PLUGIN_PATH=/tmp/p", "DISPLAY=:0", "HOME=/home/u", "TMPDIR=/tmp/u", "IFS=x"},
         {path}},
        {"a name that only begins like a kept one goes", {"LANGX=1", "SUDO_UIDX=1", "XLC_ALL=1"}, {path}},
        {"no name or no value sign", {"=x", "LANG"}, {path}},
        {"an empty value stays empty", {"LANG="}, {"LANG=", path}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(confinedEnvironment(row.current), row.expected) << row.name;
}

}  // namespace
}  // namespace halvora::platform
