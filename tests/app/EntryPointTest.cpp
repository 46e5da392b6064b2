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
        EntryChoice expected;
    };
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

}  // namespace
}  // namespace halvora::app
