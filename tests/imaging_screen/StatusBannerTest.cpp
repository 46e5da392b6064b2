/*
 * Turns hand-made job facts into banners and compares the texts, tones and symbols that come back.
 * The banner tests fill a Facts value, pass it to StatusBanner::compose and look at the returned
 * fields. The current time is one of the facts, so ages and limits are set to the fraction of a
 * second and no test has to wait. The last test calls the text functions directly, for wordings
 * and fallbacks that the banner rows do not reach.
 */
#include "imaging_screen/StatusBanner.h"
#include "imaging_screen/StatusTexts.h"

#include <gtest/gtest.h>

namespace halvora::imaging_screen {
namespace {

using imaging::RescueState;
using imaging::RescueStatus;
using Tone = StatusBanner::Tone;

// A whole number of seconds, so subtracting ages such as 6.0, 6.5 or 30.5 is exact in a double and
// the rows at a limit do not drift over it. An age such as 12.7 comes back with a tiny error,
// which is harmless because the shown seconds are cut off, not rounded.
constexpr double kNow = 1'800'000'000.0;

// A status whose last report lies `age` seconds before kNow. A negative age puts the report in the
// future, and std::nullopt as pid stands for a job without a known process.
RescueStatus statusAged(RescueState state, double age, std::optional<std::int32_t> pid = 4242)
{
    RescueStatus s;
    s.state = state;
    s.phase = "copy";
    s.updated = kNow - age;
    // The second decimal is there to test the rounding: the status line has to show 123.5 MB/s.
    s.rateMBps = 123.45;
    s.pid = pid;
    return s;
}

TEST(StatusBanner, PicksTheFirstCaseThatApplies)
{
    struct Row {
        const char* name;
        std::optional<RescueStatus> status;
        // Seconds since the stop request; empty means that no stop was requested.
        std::optional<double> stopAgo;
        QString procStat;
        Tone tone;
        std::string symbol;
        QString title;
        // Only the beginning of the detail text is compared. An empty value is stricter: the
        // banner must then have no detail at all.
        QString detailStart;
        bool spinner;
    };
    const QString stuck = QStringLiteral("The process is stuck");
    const QString gone = QStringLiteral("The process can no longer be found");
    // The rows pin both sides of each limit. An age of 6.0 is still green and 6.5 is orange,
    // though its title says 6 s; 30.0 is still orange and 30.5 is red with "30 seconds". So the
    // limit is tested on the exact age and the text on the cut one. The process state matters for
    // the detail of a red banner: U and D+ give the stuck text, an empty state the gone text, S
    // none. A pending stop comes before a run that is 40 s silent, but not before a final state.
    const Row rows[] = {
        {"fresh running",
         statusAged(RescueState::Running, 1),
         {},
         "S",
         Tone::Green,
         "",
         "The job is running",
         "",
         true},
        {"exactly 6 s is green",
         statusAged(RescueState::Running, 6.0),
         {},
         "S",
         Tone::Green,
         "",
         "The job is running",
         "",
         true},
        {"6.5 s is slow",
         statusAged(RescueState::Running, 6.5),
         {},
         "S",
         Tone::Orange,
         "hourglass",
         "Responding slowly right now (last report 6 s ago)",
         "",
         false},
        {"exactly 30 s still orange",
         statusAged(RescueState::Running, 30.0),
         {},
         "S",
         Tone::Orange,
         "hourglass",
         "Responding slowly right now (last report 30 s ago)",
         "",
         false},
        {"30.5 s red, stuck in a drive access",
         statusAged(RescueState::Running, 30.5),
         {},
         "U",
         Tone::Red,
         "exclamationmark.triangle.fill",
         "No response for 30 seconds",
         stuck,
         false},
        {"Linux uninterruptible wait D",
         statusAged(RescueState::Starting, 45),
         {},
         "D+",
         Tone::Red,
         "exclamationmark.triangle.fill",
         "No response for 45 seconds",
         stuck,
         false},
        {"red, process gone",
         statusAged(RescueState::Running, 31),
         {},
         "",
         Tone::Red,
         "exclamationmark.triangle.fill",
         "No response for 31 seconds",
         gone,
         false},
        {"red, sleeping process: no detail",
         statusAged(RescueState::Running, 31),
         {},
         "S",
         Tone::Red,
         "exclamationmark.triangle.fill",
         "No response for 31 seconds",
         "",
         false},
        {"paused whatever its age",
         statusAged(RescueState::Paused, 500),
         {},
         "S",
         Tone::Orange,
         "pause.circle.fill",
         "The job is waiting",
         "",
         false},
        {"waiting for the drive",
         statusAged(RescueState::PausedAuto, 2),
         {},
         "S",
         Tone::Orange,
         "pause.circle.fill",
         "The job is waiting",
         "",
         false},
        {"finished",
         statusAged(RescueState::Finished, 90),
         {},
         "",
         Tone::Secondary,
         "checkmark.circle.fill",
         "Finished",
         "",
         false},
        {"stopped",
         statusAged(RescueState::Stopped, 1),
         {},
         "",
         Tone::Secondary,
         "checkmark.circle.fill",
         "Stopped (resumable)",
         "",
         false},
        {"failed", statusAged(RescueState::Failed, 1), {}, "", Tone::Red, "xmark.octagon.fill", "Error", "", false},
        {"future stamp counts as age 0",
         statusAged(RescueState::Running, -50),
         {},
         "R",
         Tone::Green,
         "",
         "The job is running",
         "",
         true},
        {"pending stop overrides a stuck run", statusAged(RescueState::Running, 40), 12.7, "U", Tone::Orange,
         "stop.circle.fill", "Stop requested, in progress (for 12 s)", "", true},
        {"pending stop without status", std::nullopt, 3, "", Tone::Orange, "stop.circle.fill",
         "Stop requested, in progress (for 3 s)", "", true},
        {"a final state ends the stop banner", statusAged(RescueState::Stopped, 1), 5, "", Tone::Secondary,
         "checkmark.circle.fill", "Stopped (resumable)", "", true},
    };
    for (const Row& row : rows) {
        StatusBanner::Facts facts;
        // Facts holds a plain pointer, so the status must outlive the call; here it lives in
        // `rows` until the test ends. Null means that no status has been read yet.
        facts.status = row.status ? &*row.status : nullptr;
        facts.now = kNow;
        // Differs from every stopAgo on purpose: the row with a stop request and no status must
        // count 3 s from the request, not 100 s from the start.
        facts.startedAt = kNow - 100;
        if (row.stopAgo)
            facts.stopRequestedAt = kNow - *row.stopAgo;
        facts.procStat = row.procStat;
        const StatusBanner b = StatusBanner::compose(facts);
        EXPECT_EQ(b.tone, row.tone) << row.name;
        EXPECT_EQ(b.symbol, row.symbol) << row.name;
        EXPECT_EQ(b.title, row.title) << row.name;
        EXPECT_TRUE(row.detailStart.isEmpty() || b.detail.startsWith(row.detailStart))
            << row.name << ": " << b.detail.toStdString();
        // Closes the gap left by the check above, which passes for any detail when the row expects
        // none.
        EXPECT_EQ(b.detail.isEmpty(), row.detailStart.isEmpty()) << row.name;
        EXPECT_EQ(b.spinner, row.spinner) << row.name;
    }
}

// Without a status and without a stop request the banner counts from startedAt. 12.9 s give "12
// seconds", cut off like the ages.
TEST(StatusBanner, WaitingForTheHelperCountsFromTheStart)
{
    StatusBanner::Facts facts;
    facts.now = kNow;
    facts.startedAt = kNow - 12.9;
    StatusBanner b = StatusBanner::compose(facts);
    EXPECT_EQ(b.tone, Tone::Orange);
    EXPECT_EQ(b.symbol, "hourglass");
    EXPECT_EQ(b.title, "Waiting for the helper to start");
    EXPECT_TRUE(b.subtitle.startsWith("For 12 seconds.")) << b.subtitle.toStdString();
    EXPECT_TRUE(b.statusLine.isEmpty());
    EXPECT_FALSE(b.spinner);

    facts.german = true;
    facts.startedAt = kNow + 5;  // a clock step backwards never shows a negative count
    b = StatusBanner::compose(facts);
    EXPECT_EQ(b.title, "Wartet auf den Start des Hilfsprozesses");
    EXPECT_TRUE(b.subtitle.startsWith("Seit 0 Sekunden.")) << b.subtitle.toStdString();

    // One second is singular; the rest of the text stays.
    struct Row {
        bool german;
        double elapsed;
        const char* begins;
    } rows[] = {{false, 1.5, "For 1 second. Was the administrator prompt confirmed?"},
                {true, 1.0, "Seit 1 Sekunde. Wurde die Administrator-Abfrage bestätigt?"},
                {false, 2.0, "For 2 seconds. Was"},
                {true, 2.2, "Seit 2 Sekunden. Wurde"}};
    // `facts` is reused, so each row must set both the language and the start again. Elapsed times
    // of 1.5 and 1.0 both give the singular, 2.2 gives the plural.
    for (const Row& row : rows) {
        facts.german = row.german;
        facts.startedAt = kNow - row.elapsed;
        EXPECT_TRUE(StatusBanner::compose(facts).subtitle.startsWith(QString::fromUtf8(row.begins)))
            << StatusBanner::compose(facts).subtitle.toStdString();
    }
}

// The status line joins up to three parts: process, age of the last report and data rate. The
// process part needs a pid, a paused job shows no rate, and a finished one shows the age alone.
TEST(StatusBanner, StatusLineAndSubtitleFollowTheStatus)
{
    struct Row {
        const char* name;
        RescueStatus status;
        QString procStat;
        bool german;
        QString line;
        QString subtitle;
    };
    RescueStatus withActivity = statusAged(RescueState::Running, 2.9);
    withActivity.activity = "Reading at 1.2 GB";
    RescueStatus emptyActivity = statusAged(RescueState::Running, 2);
    // Set but empty is not the same as unset: without an activity the subtitle falls back to the
    // state's title, with an empty one it stays empty.
    emptyActivity.activity = "";
    // Ages are cut to whole seconds and not turned into minutes: 2.9 gives "2 s", 61 gives "61 s".
    // An empty process state next to a pid reads "checking …".
    const Row rows[] = {
        {"running, not yet checked", statusAged(RescueState::Running, 2.9), "", false,
         "Process 4242: checking …  ·  Last report 2 s ago  ·  123.5 MB/s", "Running"},
        {"running, sleeping", withActivity, "S", false,
         "Process 4242: briefly waiting for data or the next event (normal)  ·  Last report 2 s ago  ·  123.5 MB/s",
         "Reading at 1.2 GB"},
        {"an empty activity hides the subtitle", emptyActivity, "R", false,
         "Process 4242: computing right now  ·  Last report 2 s ago  ·  123.5 MB/s", ""},
        {"paused: no rate", statusAged(RescueState::Paused, 4), "T", true,
         "Prozess 4242: ist angehalten  ·  Letzte Rückmeldung vor 4 s", "Pausiert"},
        {"final: only the age", statusAged(RescueState::Finished, 61), "", false, "Last report 61 s ago", "Finished"},
        {"no pid: no process part", statusAged(RescueState::Running, 1, std::nullopt), "", true,
         "Letzte Rückmeldung vor 1 s  ·  123.5 MB/s", "Läuft"},
        {"unknown letters are shown as they are", statusAged(RescueState::Running, 1), "W<", false,
         "Process 4242: W<  ·  Last report 1 s ago  ·  123.5 MB/s", "Running"},
    };
    for (const Row& row : rows) {
        StatusBanner::Facts facts;
        facts.status = &row.status;
        facts.now = kNow;
        facts.procStat = row.procStat;
        facts.german = row.german;
        const StatusBanner b = StatusBanner::compose(facts);
        EXPECT_EQ(b.statusLine, row.line) << row.name;
        EXPECT_EQ(b.subtitle, row.subtitle) << row.name;
    }
}

// The first letter of a process state picks the text and the flags behind it do not matter, so
// "Is" and "Ss" read the same. A phase that is not known gets the same title as "done".
TEST(StatusTexts, PhaseAndProcessTextsCoverEveryCase)
{
    EXPECT_EQ(phaseTitle("scrape", false), "Pass 4 · Sector by sector");
    EXPECT_EQ(phaseTitle("gaps", true), "Durchgang 2 · Lücken füllen");
    EXPECT_EQ(phaseTitle("done", false), "Completed");
    EXPECT_EQ(phaseTitle("Copy", true), "Abgeschlossen");  // exact comparison
    // The direct call names an empty state as unknown; the "checking …" wording belongs to the
    // banner's status line alone.
    EXPECT_EQ(processStateText("", true), "Zustand unbekannt");
    EXPECT_EQ(processStateText("Is", false), "briefly waiting for data or the next event (normal)");
    EXPECT_EQ(processStateText("Ss", false), "briefly waiting for data or the next event (normal)");
    EXPECT_EQ(processStateText("Us", false), "is inside a drive access (system call)");
    EXPECT_EQ(processStateText("D", true), "steckt in einem Zugriff auf ein Laufwerk (Systemaufruf)");
    EXPECT_EQ(processStateText("Z+", false), "has ended");
    EXPECT_EQ(stateTitle(RescueState::PausedAuto, true), "Angehalten: Laufwerk prüfen");
}

}  // namespace
}  // namespace halvora::imaging_screen
