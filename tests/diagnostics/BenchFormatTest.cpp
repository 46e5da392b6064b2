/*
 * Checks that benchmark values are written with a full stop as decimal sign while the C library
 * itself formats with a comma. The first test calls the formatting functions directly, once under
 * the default locale and once under a German one. The second drives a whole test-file run through
 * the engine on a fake disk and compares the engine's result texts with those decoded from its
 * last status write. Both depend on a German locale being installed and skip without one.
 */
#include "FakeBenchIo.h"

#include "diagnostics/BenchEngine.h"
#include "diagnostics/BenchFormat.h"
#include "support/NumericLocale.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace halvora::test {
namespace {

using namespace diagnostics;

TEST(BenchFormat, ValuesKeepTheFullStopUnderAGermanNumericLocale)
{
    struct Row {
        const char* name;
        std::function<std::string()> format;
        std::string expected;
    };
    // 99.96 has to carry over to 100.0, and 1234.5001 lies just above the half, so it gives 1235
    // where an exact 1234.5 could round to the even 1234.
    const std::vector<Row> rows = {
        {"rate", [] { return formatMBps(1234.5); }, "1234.5 MB/s"},
        {"rate rounded up", [] { return formatMBps(99.96); }, "100.0 MB/s"},
        {"rate below one", [] { return formatMBps(0.04); }, "0.0 MB/s"},
        {"rate of a fast drive", [] { return formatMBps(6543.21); }, "6543.2 MB/s"},
        {"rate and IOPS", [] { return formatMBpsAndIops(45.67, 11149.6); }, "45.7 MB/s · 11150 IOPS"},
        {"latency", [] { return formatLatency(89.4, 1234.5001); }, "89 / 1235 µs"},
    };
    for (bool german : {false, true}) {
        // Empty in the first pass; in the second it holds the locale until the loop body ends.
        std::optional<GermanNumbers> scope;
        if (german) {
            scope.emplace();
            if (!scope->active())
                GTEST_SKIP() << "no German numeric locale: " << scope->why();
            // Without this proof that the locale is in force, the German pass could succeed merely
            // because nothing had changed.
            ASSERT_EQ(cFixed(1234.5), "1234,5") << "the C library writes a comma here";
        }
        for (const Row& row : rows)
            EXPECT_EQ(row.format(), row.expected) << row.name << (german ? " (German)" : "");
    }
}

// The in-process run of the window, which lives under the desktop's numeric
// locale: every value of its results has a full stop, never a comma.
TEST(BenchFormat, AFileRunUnderAGermanNumericLocaleWritesItsResultsWithAFullStop)
{
    GermanNumbers scope;
    if (!scope.active())
        GTEST_SKIP() << "no German numeric locale: " << scope.why();
    TempDir dir;
    FakeBenchWorld world;
    world.testFile = std::make_shared<FakeBenchIo>(64 * kMiB, 0, true);
    // One microsecond for each 4 KiB, so a block of 4 MiB takes 1024 µs.
    world.testFile->delay = [](std::size_t length) { return std::chrono::microseconds(length / 4096); };
    BenchJob job = fileJob(dir.path().string());
    job.german = true;
    BenchEngine engine(job, world.services());
    ASSERT_FALSE(engine.run()) << engine.status().message;
    // Used with regex_match, so the entire text must be one rate with exactly one decimal.
    const std::regex rate("[0-9]+\\.[0-9] MB/s");
    int rates = 0;
    for (const BenchResult& r : engine.status().results) {
        EXPECT_EQ(r.value.find(','), std::string::npos) << r.id << ": " << r.value;
        if (r.value.find("MB/s") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(r.value, rate)) << r.id << ": " << r.value;
            ++rates;
        }
    }
    EXPECT_GE(rates, 2) << "the write and the read average at least";
    // The status file the screen reads carries the same texts.
    ASSERT_FALSE(world.writes.empty());
    auto last = decodeBenchStatus(world.writes.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->results, engine.status().results);
}

}  // namespace
}  // namespace halvora::test
