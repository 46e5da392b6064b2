/*
 * Checks how the argument list decides what the process runs as. chooseRole is lenient: it looks
 * for a mode flag followed by a value anywhere in the list and falls back to the window.
 * chooseElevatedRole wants the program name, one exact flag and one value, and gives nullopt for
 * the other lists tried here. elevatedRefusal gives a one-line text that names the three modes.
 */
#include "app/EntryPoint.h"

#include <gtest/gtest.h>

namespace halvora::app {
namespace {

using Role = EntryChoice::Role;

TEST(EntryPoint, ChoosesRoleFromArguments)
{
    struct Row {
        const char* name;
        std::vector<std::string_view> args;
        // The text is the argument right after the flag, taken as it stands even if it looks like
        // a flag itself; for the window it is empty.
        EntryChoice expected;
    };
    // Rank decides, not position: helper, then bench, then smart. So "--smart sda --bench J" gives
    // BenchHelper with "J". A flag in last place has no value and does not count, so "--bench J
    // --helper" stays a bench run.
    const Row rows[] = {
        {"no arguments", {"halvora"}, {Role::Window, ""}},
        {"helper as last argument", {"halvora", "--helper"}, {Role::Window, ""}},
        {"bench path before helper path", {"halvora", "--bench", "A", "--helper", "B"}, {Role::ImagingHelper, "B"}},
        {"helper takes bench as path", {"halvora", "--helper", "--bench"}, {Role::ImagingHelper, "--bench"}},
        {"first helper wins", {"halvora", "--helper", "A", "--helper", "B"}, {Role::ImagingHelper, "A"}},
        {"bench as last argument", {"halvora", "--bench"}, {Role::Window, ""}},
        {"bench with path", {"halvora", "-x", "--bench", "J"}, {Role::BenchHelper, "J"}},
        {"trailing helper after bench path", {"halvora", "--bench", "J", "--helper"}, {Role::BenchHelper, "J"}},
        {"smart with disk", {"halvora", "--smart", "sda"}, {Role::SmartReader, "sda"}},
        {"smart as last argument", {"halvora", "--smart"}, {Role::Window, ""}},
        {"bench wins over smart", {"halvora", "--smart", "sda", "--bench", "J"}, {Role::BenchHelper, "J"}},
        {"helper wins over smart", {"halvora", "--smart", "sda", "--helper", "J"}, {Role::ImagingHelper, "J"}},
        {"glued path is not the flag", {"halvora", "--helper=job.json"}, {Role::Window, ""}},
        {"case differs", {"halvora", "--HELPER", "job.json"}, {Role::Window, ""}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(chooseRole(row.args), row.expected) << row.name;
}

TEST(EntryPoint, ElevatedProcessTakesOnlyTheExactModeVectors)
{
    struct Row {
        const char* name;
        std::vector<std::string_view> args;
        // nullopt means that no role was accepted; there is no window to fall back to.
        std::optional<EntryChoice> expected;
    };
    // The right length is not enough: "--helper=job.json x" also makes three arguments, but its
    // flag is not exact. "--smart vda --helper job.json", a helper run by the ranking of
    // chooseRole, is turned down here because it makes five.
    const Row rows[] = {
        {"helper", {"halvora", "--helper", "job.json"}, EntryChoice{Role::ImagingHelper, "job.json"}},
        {"bench", {"halvora", "--bench", "job.json"}, EntryChoice{Role::BenchHelper, "job.json"}},
        {"smart", {"halvora", "--smart", "sda"}, EntryChoice{Role::SmartReader, "sda"}},
        {"no arguments: no window", {"halvora"}, std::nullopt},
        {"bare helper", {"halvora", "--helper"}, std::nullopt},
        {"a blank inside the flag",
         {"halvora", "--smart x", "-platformpluginpath", "/tmp/p", "-platform", "evil"},
         std::nullopt},
        {"helper behind smart", {"halvora", "--smart", "vda", "--helper", "job.json"}, std::nullopt},
        {"one argument too many", {"halvora", "--bench", "job.json", "-platform"}, std::nullopt},
        {"a Qt argument first", {"halvora", "-platform", "--helper", "job.json"}, std::nullopt},
        {"glued path", {"halvora", "--helper=job.json", "x"}, std::nullopt},
        {"case differs", {"halvora", "--Smart", "sda"}, std::nullopt},
        {"empty list", {}, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(chooseElevatedRole(row.args), row.expected) << row.name;
}

TEST(EntryPoint, ElevatedRefusalIsOneLineInEitherLanguage)
{
    for (bool german : {false, true}) {
        const std::string text = elevatedRefusal(german);
        EXPECT_EQ(text.find('\n'), std::string::npos) << german;
        for (const char* mode : {"--helper", "--bench", "--smart"})
            EXPECT_NE(text.find(mode), std::string::npos) << mode << " " << german;
    }
    // Catches one text being given for both languages, which the loop above would accept.
    EXPECT_NE(elevatedRefusal(false), elevatedRefusal(true));
}

}  // namespace
}  // namespace halvora::app
