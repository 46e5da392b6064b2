/*
 * Pins down the small functions that turn drive report rows and benchmark values into the texts,
 * levels and numbers of the health display. Most tests walk a table of inputs and expected
 * results, and print the case's name or input on a mismatch, so one bad case does not hide the
 * next. The functions for ratings, row lookup and tiles are tried with English and German wording,
 * since rows can carry labels in either language.
 */
#include "diagnostics/DriveReport.h"
#include "test_screen/BenchPage.h"
#include "test_screen/HealthFigures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvora::test_screen {
namespace {

using diagnostics::Level;

std::vector<InfoRow> rowsWith(std::initializer_list<int> levels)
{
    std::vector<InfoRow> rows;
    // The cast lets a case pass numbers that stand for no known level, such as 5 or -1.
    for (int level : levels)
        rows.push_back(InfoRow::make("k", "v", static_cast<Level>(level)));
    return rows;
}

// The numbers are not in order of rank: 3 (good) is outranked by 1 (attention), and 1 by 2
// (critical). Taking the plain maximum would turn {3, 1, 3} into 3 instead of 1.
TEST(WorstLevel, CriticalOutranksAttentionOutranksGood)
{
    const struct {
        const char* name;
        std::initializer_list<int> levels;
        int expected;
    } cases[] = {
        {"empty", {}, 0},
        {"all neutral", {0, 0, 0}, 0},
        {"one good", {0, 3, 0}, 3},
        {"attention over good", {3, 1, 3}, 1},
        {"critical over attention and good", {3, 1, 2, 3}, 2},
        {"critical first", {2, 0}, 2},
        {"unknown levels count as neutral", {5, -1}, 0},
        {"unknown beside good", {7, 3}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(worstLevel(rowsWith(c.levels)), c.expected) << c.name;
}

// A rating outside the known range, here 9, has to read the same as 0.
TEST(RatingText, BothLanguages)
{
    const struct {
        int rating;
        const char* english;
        const char* german;
    } cases[] = {
        {0, "No rating possible", "Keine Bewertung möglich"},
        {1, "Attention", "Auffällig"},
        {2, "Critical", "Kritisch"},
        {3, "Healthy", "In Ordnung"},
        {9, "No rating possible", "Keine Bewertung möglich"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ratingText(c.rating, false), QString::fromUtf8(c.english)) << c.rating;
        EXPECT_EQ(ratingText(c.rating, true), QString::fromUtf8(c.german)) << c.rating;
    }
}

TEST(FindRow, FirstRowWhoseLowerCasedKeyHoldsANeedle)
{
    // The order of the rows matters. "Model" and "Modell" both contain "model", and the earlier
    // row has to win, while "modell" fits only the last one. The upper-case "KAPAZITÄT" checks
    // that lowering also covers letters outside ASCII.
    const std::vector<InfoRow> rows{
        InfoRow::make("Model", "Example SSD"),    InfoRow::make("Verschleiß (verbrauchte Lebensdauer)", "4 %"),
        InfoRow::make("Wear (life used)", "3 %"), InfoRow::make("KAPAZITÄT", "1 TB"),
        InfoRow::make("Modell", "Beispiel"),
    };
    const struct {
        const char* name;
        QStringList needles;
        const char* expectedValue;  // nullptr: none
    } cases[] = {
        {"English key, English needle", {"model"}, "Example SSD"},
        {"German key before English by order", {"verschlei", "wear"}, "4 %"},
        {"second needle alone", {"nothing", "wear"}, "3 %"},
        {"upper-case umlaut lowered", {"kapazität"}, "1 TB"},
        {"German needle finds the German row", {"modell"}, "Beispiel"},
        {"no match", {"temperatur", "temperature"}, nullptr},
        {"no needles", {}, nullptr},
    };
    for (const auto& c : cases) {
        const InfoRow* row = findRow(rows, c.needles);
        if (!c.expectedValue)
            EXPECT_EQ(row, nullptr) << c.name;
        else
            ASSERT_NE(row, nullptr) << c.name;
        // EXPECT_EQ above does not stop the test, so the row is read only when one was both found
        // and expected.
        if (row && c.expectedValue)
            EXPECT_EQ(row->value, c.expectedValue) << c.name;
    }
    EXPECT_EQ(findRow({}, {"model"}), nullptr);
}

// Text before the number is skipped, and the run ends at the first other character: "-5 %" loses
// its sign and gives 5, and "1,234" stops at the comma and gives 1. The run has to be a number as
// a whole, so "1.2.3" gives nothing instead of 1.2.
TEST(LeadingNumber, FirstRunOfDigitsAndFullStops)
{
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"3 %", 3},
        {"-5 %", 5},
        {"1,234", 1},
        {"2e3", 2},
        {".5", 0.5},
        {"5.", 5},
        {"12", 12},
        {"0.5 of it", 0.5},
        {"about 42.25 %", 42.25},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"none", std::nullopt},
        {"\u0663\u0664 %", std::nullopt},  // Arabic-Indic digits: numeric, but no C-locale number
        {"7\u00BD", std::nullopt},         // a vulgar fraction joins the run and spoils it
    };
    for (const auto& c : cases) {
        const auto got = leadingNumber(QString::fromUtf8(c.text));
        // Presence is compared first; the values are compared only when both sides have one.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got && c.expected)
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
    }
}

// 3 % wear leaves 100 - 3 = 97, and 120 % would leave -20, which is raised to 0. Wear without a
// number gives no figure at all, so that an unknown state does not pass for 100.
TEST(LifeFigure, HundredMinusWearNeverBelowZero)
{
    const struct {
        const char* name;
        std::vector<InfoRow> summary;
        std::optional<double> expected;
    } cases[] = {
        {"3 % worn", {InfoRow::make("Wear (life used)", "3 %")}, 97},
        {"German label", {InfoRow::make("Verschleiß (verbrauchte Lebensdauer)", "10 %")}, 90},
        {"120 % worn", {InfoRow::make("Wear (life used)", "120 %")}, 0},
        {"no digit", {InfoRow::make("Wear (life used)", "unknown")}, std::nullopt},
        {"no wear row", {InfoRow::make("Model", "X")}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = lifeFigure(c.summary);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got && c.expected)
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.name;
    }
}

TEST(KeyTiles, FixedOrderFromEitherLanguageAndOneRowMayGiveTwo)
{
    // The rows stand in a different order from the expected tiles: the media error row comes first
    // here and last there. The wear row also names the data written, so it has to fill two tiles.
    const std::vector<InfoRow> rows{
        InfoRow::make("Medien- und Datenintegritätsfehler", "0", Level::Good),
        InfoRow::make("Temperature", "41 °C", Level::Good),
        InfoRow::make("Power-on hours", "1200 h"),
        InfoRow::make("Unsafe shutdowns", "150", Level::Attention),
        InfoRow::make("Wear (life used) / data written", "3 %"),
    };
    const std::vector<Tile> tiles = keyTiles(rows);
    // Each title is the row's own key, in its own language. The last number is the row's level: 3
    // for Good, 1 for Attention and 0 where none was given.
    const std::vector<Tile> expected{
        {"thermometer.medium", "Temperature", "41 °C", 3},
        {"gauge.with.dots.needle.67percent", "Wear (life used) / data written", "3 %", 0},
        {"arrow.down.doc", "Wear (life used) / data written", "3 %", 0},
        {"clock", "Power-on hours", "1200 h", 0},
        {"bolt.slash", "Unsafe shutdowns", "150", 1},
        {"exclamationmark.triangle.fill", "Medien- und Datenintegritätsfehler", "0", 3},
    };
    EXPECT_EQ(tiles, expected);
    EXPECT_TRUE(keyTiles({}).empty());
}

// Whole GiB are cut, not rounded: 1536 / 1024 = 1.5 gives "1 GiB". 1023 and 1024 sit on either
// side of the change of unit.
TEST(SizeLabel, MiBBelow1024AndWholeGiBAbove)
{
    const struct {
        int mebibytes;
        const char* expected;
    } cases[] = {
        {64, "64 MiB"},  {512, "512 MiB"}, {1023, "1023 MiB"}, {1024, "1 GiB"},
        {1536, "1 GiB"}, {2048, "2 GiB"},  {32768, "32 GiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeLabel(c.mebibytes), QString::fromUtf8(c.expected)) << c.mebibytes;
}

// 999.96 is below 1000, so it keeps its decimal and rounds to "1000.0", while 1000 itself has
// none. Above the limit the value is rounded, not cut: 1523.6 gives "1524".
TEST(RateText, OneDecimalBelow1000DecidedOnTheUnroundedValue)
{
    const struct {
        double mbps;
        const char* expected;
    } cases[] = {
        {0, "0.0"},     {987.64, "987.6"}, {999.94, "999.9"}, {999.96, "1000.0"},
        {1000, "1000"}, {1523.4, "1523"},  {1523.6, "1524"},  {12.05, "12.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rateText(c.mbps), QString::fromUtf8(c.expected)) << c.mbps;
}

// The divisor is the highest point's rate but at least 1. 200 against a best of 400 gives 0.5.
// With a best of only 0.2, the rate 0.5 is divided by 1 and stays 0.5 instead of becoming 2.5. The
// floor also avoids a division by zero when there are no points. Results above 1 are passed on:
// 150 / 100 = 1.5.
TEST(GaugeFraction, CurrentRateOverTheHighestPointAtLeastOne)
{
    using diagnostics::BenchPoint;
    const struct {
        const char* name;
        std::vector<BenchPoint> points;
        double current;
        double expected;
    } cases[] = {
        {"no points: reference 1", {}, 5, 5},
        {"no points, below 1", {}, 0.5, 0.5},
        {"half the best point", {{1, "read", 0, 200}, {2, "write", 1, 400}}, 200, 0.5},
        {"profile stage reports 0", {{1, "read", 0, 200}}, 0, 0},
        {"points below 1 MB/s", {{1, "read", 0, 0.2}}, 0.5, 0.5},
        {"above the curve (clamped by the gauge)", {{1, "read", 0, 100}}, 150, 1.5},
    };
    for (const auto& c : cases) {
        diagnostics::BenchStatus status;
        status.points = c.points;
        status.currentMBps = c.current;
        EXPECT_DOUBLE_EQ(gaugeFraction(status), c.expected) << c.name;
    }
}

// The flag selects German when true, as it does for ratingText.
TEST(FourProfileTestName, OneShortNamePerLanguage)
{
    EXPECT_EQ(fourProfileTestName(false), QStringLiteral("Four-profile test"));
    EXPECT_EQ(fourProfileTestName(true), QStringLiteral("Vier-Profile-Test"));
}

}  // namespace
}  // namespace halvora::test_screen
