/*
 * Checks the texts, fractions and tones that ProgressSummary::compose() derives from one status, a
 * smoothed rate and the choice between English and German. The tests start from base(), change the
 * fields that matter to them and compare the composed result. Nothing is kept between calls, so
 * rows and tests can run in any order.
 */
#include "imaging_screen/ProgressSummary.h"

#include <gtest/gtest.h>

namespace halvora::imaging_screen {
namespace {

using imaging::RescueState;
using imaging::RescueStatus;
using Tone = ProgressSummary::Tone;

// A run through a 4 GB source with 1 GB done. The range fields describe the same whole source, so
// a test that changes only one side also changes whether a range is shown.
RescueStatus base()
{
    RescueStatus s;
    s.state = RescueState::Running;
    s.phase = "copy";
    s.total = 4'000'000'000;
    s.finished = 1'000'000'000;
    s.rangeEnd = 4'000'000'000;
    s.rangeFinished = 1'000'000'000;
    s.rangeNonTried = 3'000'000'000;
    s.rateMBps = 87.25;
    s.elapsed = 125;
    return s;
}

TEST(ProgressSummary, AmountLineShowsTheRangeOnlyWhenItIsOne)
{
    // A range counts only if its end lies above its start and it does not cover the whole source;
    // otherwise total and finished are used. That is why the 7 in the second row has no effect: 2
    // GB / 4 GB = 0.5. In the third row it is 500 MB of the 1 GB between start and end. The
    // fraction is not capped, so 1500 of 1000 bytes gives 1.5, with 1500 bytes rounded to 2 KB.
    struct Row {
        const char* name;
        std::uint64_t total, finished, rangeStart, rangeEnd, rangeFinished;
        double fraction;
        QString line;
    };
    const Row rows[] = {
        {"whole source", 4'000'000'000, 1'000'000'000, 0, 4'000'000'000, 1'000'000'000, 0.25,
         "25.00 %  ·  1 GB / 4 GB"},
        {"range from 0 past the end is the whole source", 4'000'000'000, 2'000'000'000, 0, 5'000'000'000, 7, 0.5,
         "50.00 %  ·  2 GB / 4 GB"},
        {"a range", 4'000'000'000, 2'000'000'000, 1'000'000'000, 2'000'000'000, 500'000'000, 0.5,
         "50.00 %  ·  500 MB / 1 GB  ·  range 1 GB – 2 GB"},
        {"end not above start: whole source", 4'000'000'000, 1'000'000'000, 9, 9, 0, 0.25, "25.00 %  ·  1 GB / 4 GB"},
        {"total 0: denominator 1", 0, 0, 0, 0, 0, 0, "0.00 %  ·  Zero KB / 1 byte"},
        {"more read than the total", 1000, 1500, 0, 1000, 1500, 1.5, "150.00 %  ·  2 KB / 1 KB"},
    };
    for (const Row& row : rows) {
        RescueStatus s = base();
        s.total = row.total;
        s.finished = row.finished;
        s.rangeStart = row.rangeStart;
        s.rangeEnd = row.rangeEnd;
        s.rangeFinished = row.rangeFinished;
        const ProgressSummary p = ProgressSummary::compose(s, 0, false);
        EXPECT_DOUBLE_EQ(p.fraction, row.fraction) << row.name;
        EXPECT_EQ(p.amountLine, row.line) << row.name;
    }
}

TEST(ProgressSummary, RemainingTimeOnlyWhilePassOneOrTwoRuns)
{
    // This rate is in bytes per second, unlike rateMBps in the status. base() leaves 3,000,000,000
    // bytes to try: at 10,000,000 per second that is 300 s, or 5:00 min, and at 2,000,000 it is
    // 1500 s, or 25:00 min. The rate must be above 1,000,000, so the exact value still shows the
    // waiting text.
    struct Row {
        const char* name;
        RescueState state;
        const char* phase;
        double rate;
        bool german;
        QString remaining;
    };
    const Row rows[] = {
        {"copy with a rate", RescueState::Running, "copy", 10'000'000, false, "≈ 5:00 min"},
        {"gaps with a rate", RescueState::Running, "gaps", 2'000'000, false, "≈ 25:00 min"},
        {"exactly 1 MB/s is not enough", RescueState::Running, "copy", 1'000'000, false, "calculating …"},
        {"no rate yet, German", RescueState::Running, "copy", 0, true, "wird berechnet …"},
        {"trim has no estimate", RescueState::Running, "trim", 50'000'000, false, "–"},
        {"paused has no estimate", RescueState::Paused, "copy", 50'000'000, false, "–"},
    };
    for (const Row& row : rows) {
        RescueStatus s = base();
        s.state = row.state;
        s.phase = row.phase;
        const ProgressSummary p = ProgressSummary::compose(s, row.rate, row.german);
        EXPECT_EQ(p.remaining.value, row.remaining) << row.name;
    }
}

TEST(ProgressSummary, FiguresWarnOnlyAboutWhatIsThere)
{
    // The examined figure is nonTrimmed plus nonScraped, 1,000,000 + 500,000 bytes = 1.5 MB, and
    // turns orange because it is not zero. bad stays 0 and keeps the primary tone. The 87.25 from
    // base() is an exact tie and must round up to 87.3.
    RescueStatus s = base();
    s.nonTried = 3'000'000'000;
    s.nonTrimmed = 1'000'000;
    s.nonScraped = 500'000;
    s.bad = 0;
    s.errorEvents = 12;
    s.message = "Drive lost";
    ProgressSummary p = ProgressSummary::compose(s, 0, false);
    EXPECT_EQ(p.title, "Running · Pass 1 · Copying");
    EXPECT_EQ(p.rate.value, "87.3 MB/s");
    EXPECT_EQ(p.elapsed.value, "2:05 min");
    EXPECT_EQ(p.notRead.value, "3 GB");
    EXPECT_EQ(p.examined.value, "1.5 MB");
    EXPECT_EQ(p.examined.tone, Tone::Orange);
    EXPECT_EQ(p.unreadable.tone, Tone::Primary);
    EXPECT_EQ(p.readErrors.value, "12");
    EXPECT_EQ(p.message, "Drive lost");
    EXPECT_EQ(p.messageTone, Tone::Orange);

    s.nonTrimmed = UINT64_MAX;  // hostile counts must not wrap to a small figure
    // Plain 64-bit addition would wrap UINT64_MAX + 2 to 1. The sum is held at the largest signed
    // 64-bit value instead, about 9.22 EB.
    s.nonScraped = 2;
    s.bad = 4096;
    // The message is still the one set above; only the failed state moves its tone from orange to
    // red.
    s.state = RescueState::Failed;
    s.phase = "done";
    p = ProgressSummary::compose(s, 0, true);
    EXPECT_EQ(p.title, "Fehler · Abgeschlossen");
    EXPECT_EQ(p.examined.tone, Tone::Orange);
    EXPECT_EQ(p.examined.value, "9,22 EB") << p.examined.value.toStdString();
    EXPECT_EQ(p.unreadable.tone, Tone::Red);
    EXPECT_EQ(p.messageTone, Tone::Red);
    EXPECT_EQ(p.remaining.label, "Restzeit (Mittel der letzten 5 Min.)");
}

}  // namespace
}  // namespace halvora::imaging_screen
