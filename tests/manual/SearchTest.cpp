/*
 * Checks the manual's search piece by piece: how text is folded, what a chapter offers to the
 * search, which chapters a query finds and which one is shown. Matches and the shown chapter are
 * indexes into the catalogue, which the query test turns into ids before comparing. Most tests run
 * on the real English and German chapters, so rewording the manual can change the expected
 * results.
 */
#include "CatalogueTables.h"

#include "manual/HelpCatalogue.h"
#include "manual/HelpSearch.h"

#include <gtest/gtest.h>

#include <set>

namespace halvora::manual {
namespace {

// “Größe” shows both sides of the rule: ö loses its dots, ß stays, so “grosse” does not fold to
// the same text.
TEST(Search, FoldsCaseAndDiacriticsWithoutALocale)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"Größe", "große"},  // ß is a letter of its own, not an accented s
        {"ÄÖÜ äöü", "aou aou"},
        {"Café Résumé", "cafe resume"},
        {"I", "i"},  // no Turkish dotless i, whatever the machine's locale
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(foldForSearch(QString::fromUtf8(row.in)), QString::fromUtf8(row.out)) << row.in;
}

// The queries give the chapters they find in the whole manual; a chapter not
// in the catalogue yet drops out of the expectation.
struct QueryRow {
    const char* name;
    bool german;
    const char* query;
    std::set<QString> finds;
    // When set, every chapter in the catalogue is expected and finds is ignored. An empty finds
    // without it means that no chapter may match.
    bool all = false;
};

std::set<QString> presentIds(const std::vector<HelpChapter>& chapters)
{
    std::set<QString> ids;
    for (const HelpChapter& c : chapters)
        ids.insert(c.id);
    return ids;
}

TEST(Search, QueriesFindTheirChapters)
{
    // Spaces and tabs around a query are dropped but line breaks are not, so trimming with
    // QString::trimmed(), which strips both, would make the “sudo\n\n” row fail.
    const QueryRow rows[] = {
        {"sudo in text and code", false, "sudo", {"c3", "c19"}},
        {"sudo in German", true, "sudo", {"c3", "c19"}},
        {"access refused", false, "Operation not permitted", {"c3", "c16"}},
        {"access refused, German", true, "Operation not permitted", {"c3", "c16"}},
        {"block map cells", false, "2048", {"c10"}},
        {"block map cells, German", true, "2048", {"c10"}},
        {"busy target, a table cell", false, "iostat", {"c16"}},
        {"busy target, German", true, "iostat", {"c16"}},
        {"locked drive", false, "PSID", {"c19"}},
        {"locked drive, German", true, "psid", {"c19"}},
        {"carving run folder", false, "Gefunden-", {"c18"}},
        {"carving run folder, German", true, "Gefunden-", {"c18"}},
        {"four-profile test", false, "Four-profile test", {"c17"}},
        {"four-profile test, German", true, "Vier-Profile-Test", {"c17"}},
        {"spaces only", false, "   ", {}, true},
        {"empty", true, "", {}, true},
        {"bold markers", false, "**", {}},
        {"code marker", true, "`", {}},
        {"trimmed spaces and tabs", false, " \tsudo\t ", {"c3", "c19"}},
        {"a line break is kept", false, "sudo\n\n", {}},
        {"lower case without umlauts", true, "geratename von hand", {"c6"}},
        {"capitals", false, "DEVICE NAME BY HAND", {"c6", "c16"}},
        {"across a bold word", false, "block-by-block image of a drive", {"c1"}},
        {"across a bold word, German", true, "Block-für-Block-Abbild eines Laufwerks", {"c1"}},
        {"caption only", false, "redrawn", {"c5", "c6", "c17", "c18"}},
        {"caption only, German", true, "nachgezeichnet", {"c5", "c6", "c17", "c18"}},
        {"table cell only", false, "progress bar", {"c5"}},
        {"table cell only, German", true, "Fortschrittsbalken", {"c5"}},
        {"not a figure id", false, "blockmap", {}},
        {"not a table width", false, "0.073", {}},
    };
    for (const QueryRow& row : rows) {
        const auto& chapters = helpChapters(row.german);
        std::set<QString> expected;
        for (const QString& id : row.all ? presentIds(chapters) : row.finds)
            if (presentIds(chapters).count(id))
                expected.insert(id);
        // A set leaves the order out of the comparison; the next test covers that.
        std::set<QString> found;
        for (std::size_t i : matchingChapters(chapters, QString::fromUtf8(row.query)))
            found.insert(chapters[i].id);
        EXPECT_EQ(found, expected) << row.name;
    }
}

TEST(Search, MatchesKeepCatalogueOrder)
{
    const auto& chapters = helpChapters(false);
    const auto matches = matchingChapters(chapters, QStringLiteral("the"));
    // With fewer than two matches the loop below would compare nothing.
    ASSERT_GE(matches.size(), 2u);
    for (std::size_t i = 1; i < matches.size(); ++i)
        EXPECT_LT(matches[i - 1], matches[i]);
}

TEST(Search, ShownChapterComesFromTheWholeCatalogue)
{
    const auto& chapters = helpChapters(false);
    // Ids count from 1 and indexes from 0, so c5 is at 4. An unknown or empty id falls back to the
    // first chapter.
    EXPECT_EQ(shownChapter(chapters, QStringLiteral("c5")), 4u);
    EXPECT_EQ(shownChapter(chapters, QStringLiteral("c99")), 0u);
    EXPECT_EQ(shownChapter(chapters, QString()), 0u);
}

TEST(Search, SearchTextLeavesOutIdsWidthsAndMarkers)
{
    HelpChapter chapter;
    chapter.title = QStringLiteral("Title");
    chapter.subtitle = QStringLiteral("Sub");
    HelpBlock figure;
    figure.kind = HelpBlock::Kind::Figure;
    figure.figureId = QStringLiteral("secretid");
    figure.text = QStringLiteral("Caption **bold** `code`");
    HelpBlock table;
    table.kind = HelpBlock::Kind::Table;
    table.widths = {0.25, 0.75};
    table.head = {QStringLiteral("H1"), QStringLiteral("H2")};
    table.rows = {{QStringLiteral("a"), QStringLiteral("b")}};
    chapter.blocks = {figure, table};
    // Title and subtitle come first, then each block's text, head and cells row by row. Empty
    // parts add no line: the table has no text, yet H1 directly follows the caption.
    EXPECT_EQ(chapter.searchText(), QStringLiteral("Title\nSub\nCaption bold code\nH1\nH2\na\nb"));
}

}  // namespace
}  // namespace halvora::manual
