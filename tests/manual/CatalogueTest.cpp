/*
 * Compares the manual's embedded catalogue with the expected tables, the German text with the
 * English one, and some statements of the manual with the program's behaviour. The chapters come
 * from helpChapters, once per language; small helpers reduce a chapter to a line of letters or
 * pick out its blocks of one kind. Tests that index two lists side by side first assert equal
 * sizes, since a failed ASSERT leaves the test before an index can run past the end. Several tests
 * also demand a minimum count, so that an empty catalogue cannot pass by giving the loops nothing
 * to do.
 */
#include "CatalogueTables.h"

#include "manual/ChapterView.h"
#include "manual/HelpCatalogue.h"
#include "manual/HelpSearch.h"
#include "platform/VolumeInfo.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace halvora::manual {
namespace {

using test::kChapters;
using test::kFigures;
using Kind = HelpBlock::Kind;

// Handed on by reference. The tests keep pointers to chapters and blocks of this list, so it must
// stay in place while they run.
const std::vector<HelpChapter>& english()
{
    return helpChapters(false);
}
const std::vector<HelpChapter>& german()
{
    return helpChapters(true);
}

// The inverse of the letters in the expected outlines. The switch has no default, so a compiler
// that warns about unhandled enum values points here when a kind is added.
char kindLetter(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return 'T';
    case Kind::Heading:
        return 'H';
    case Kind::Bullets:
        return 'B';
    case Kind::Figure:
        return 'F';
    case Kind::Code:
        return 'C';
    case Kind::Note:
        return 'N';
    case Kind::Address:
        return 'A';
    case Kind::Table:
        return 'G';
    }
    // Reached only by a value outside the enum. No outline uses this sign, so such a block makes
    // the comparison fail.
    return '?';
}

// Builds the text that is compared with the expected outline. Only bullets and tables carry a
// number; a table's head is not counted, so a head with five rows gives "G5". The lines of a
// listing are not counted either: it is a plain "C".
QString outlineOf(const HelpChapter& chapter)
{
    QStringList tokens;
    for (const HelpBlock& block : chapter.blocks) {
        QString token(kindLetter(block.kind));
        if (block.kind == Kind::Bullets)
            token += QString::number(block.items.size());
        if (block.kind == Kind::Table)
            token += QString::number(block.rows.size());
        tokens << token;
    }
    return tokens.join(QLatin1Char(' '));
}

// Calls the parser itself instead of helpChapters, so that its error text appears in the failure
// message.
TEST(Catalogue, EmbeddedFileLoadsInBothLanguages)
{
    for (bool de : {false, true}) {
        const CatalogueLoad load = parseCatalogue(embeddedCatalogueJson(), de);
        EXPECT_TRUE(load.error.isEmpty()) << load.error.toStdString();
        // At least, not exactly: the catalogue may hold chapters that have no row in the table
        // yet.
        EXPECT_GE(load.chapters.size(), kChapters.size());
    }
}

TEST(Catalogue, ChaptersInOrderWithSymbolsTitlesAndOutline)
{
    ASSERT_EQ(english().size(), german().size());
    ASSERT_GE(english().size(), kChapters.size());
    // Covers every chapter, even those without an expected row: position i must have the id
    // c(i+1), the first being c1.
    for (std::size_t i = 0; i < english().size(); ++i) {
        EXPECT_EQ(english()[i].id, QStringLiteral("c%1").arg(i + 1)) << "position " << i + 1;
        EXPECT_EQ(german()[i].id, english()[i].id);
    }
    for (std::size_t i = 0; i < kChapters.size(); ++i) {
        const test::ChapterRow& row = kChapters[i];
        const HelpChapter& en = english()[i];
        const HelpChapter& de = german()[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(en.id, QLatin1String(row.id));
        EXPECT_EQ(en.icon, QLatin1String(row.icon));
        EXPECT_EQ(de.icon, QLatin1String(row.icon));
        EXPECT_EQ(en.title, QString::fromUtf8(row.titleEn));
        EXPECT_EQ(de.title, QString::fromUtf8(row.titleDe));
        EXPECT_EQ(en.subtitle, QString::fromUtf8(row.subtitleEn));
        EXPECT_EQ(de.subtitle, QString::fromUtf8(row.subtitleDe));
        // Checked for English only. The German chapter follows from the structure test, which
        // demands the same kinds, item counts and row counts in both languages.
        EXPECT_EQ(outlineOf(en).toStdString(), row.outline);
    }
}

// Needs the whole manual, so it is skipped, not failed, while fewer than twenty chapters are
// present.
TEST(Catalogue, WholeManualHoldsItsBlockTotals)
{
    if (english().size() < static_cast<std::size_t>(test::kAllChapters))
        GTEST_SKIP() << "the catalogue holds " << english().size() << " of " << test::kAllChapters << " chapters";
    std::map<char, int> counts;
    int blocks = 0;
    for (const HelpChapter& chapter : english()) {
        for (const HelpBlock& block : chapter.blocks) {
            ++counts[kindLetter(block.kind)];
            ++blocks;
        }
    }
    // Also catches a block of unknown kind, which no row of the totals below would ask for.
    EXPECT_EQ(blocks, test::kAllBlocks);
    // Indexing the map creates a zero for a kind that never occurred, so a missing kind is
    // reported as 0 against its total.
    for (const auto& total : test::kKindTotals)
        EXPECT_EQ(counts[total.kind], total.count) << total.kind;
}

// Walks both languages in step and compares all that does not depend on wording. This lets other
// tests check the structure in one language only.
TEST(Catalogue, BothLanguagesShareTheStructure)
{
    ASSERT_EQ(english().size(), german().size());
    for (std::size_t c = 0; c < english().size(); ++c) {
        const HelpChapter& en = english()[c];
        const HelpChapter& de = german()[c];
        SCOPED_TRACE(en.id.toStdString());
        ASSERT_EQ(en.blocks.size(), de.blocks.size());
        for (std::size_t b = 0; b < en.blocks.size(); ++b) {
            const HelpBlock& e = en.blocks[b];
            const HelpBlock& d = de.blocks[b];
            SCOPED_TRACE(b + 1);
            EXPECT_EQ(e.kind, d.kind);
            EXPECT_EQ(e.figureId, d.figureId);
            EXPECT_EQ(e.widths, d.widths);
            EXPECT_EQ(e.head.size(), d.head.size());
            // Asserted because the next loop uses the English row index on the German rows.
            ASSERT_EQ(e.rows.size(), d.rows.size());
            for (std::size_t r = 0; r < e.rows.size(); ++r)
                EXPECT_EQ(e.rows[r].size(), d.rows[r].size());
            // Listings must be identical, line by line, as commands and file contents are not
            // translated. For other kinds only the number of items has to match.
            if (e.kind == Kind::Code)
                EXPECT_EQ(e.items, d.items);
            else
                EXPECT_EQ(e.items.size(), d.items.size());
            // A listing is lines only; every other block carries some text.
            if (e.kind == Kind::Code)
                EXPECT_TRUE(e.text.isEmpty() && !e.items.isEmpty());
            else
                EXPECT_TRUE(!e.text.isEmpty() || !e.items.isEmpty() || !e.head.isEmpty());
        }
    }
}

TEST(Catalogue, TablesHaveOneWidthPerColumnSummingToOne)
{
    int tables = 0;
    // Loops over the addresses of both lists, which avoids copying the chapters.
    for (const auto* chapters : {&english(), &german()}) {
        for (const HelpChapter& chapter : *chapters) {
            for (const HelpBlock& block : chapter.blocks) {
                if (block.kind != Kind::Table)
                    continue;
                ++tables;
                SCOPED_TRACE(chapter.id.toStdString());
                EXPECT_EQ(block.widths.size(), static_cast<std::size_t>(block.head.size()));
                for (const QStringList& row : block.rows)
                    EXPECT_EQ(row.size(), block.head.size());
                double sum = 0;
                for (double w : block.widths)
                    sum += w;
                // Widths such as 0.1 have no exact double value, so their sum may miss 1 by a tiny
                // amount.
                EXPECT_NEAR(sum, 1.0, 1e-9);
            }
        }
    }
    EXPECT_GE(tables, 4);  // chapters 5 and 8, in both languages
}

// Where inline markup may appear, it must be balanced; elsewhere there is none.
TEST(Catalogue, MarkdownOnlyWhereItRenders)
{
    // Counts the markers and asks for an even number: "**a** and `b`" passes, a single "**" does
    // not. The order or nesting of markers is not looked at.
    const auto balanced = [](const QString& s) {
        return s.count(QStringLiteral("**")) % 2 == 0 && s.count(QLatin1Char('`')) % 2 == 0;
    };
    const auto plain = [](const QString& s) {
        return !s.contains(QStringLiteral("**")) && !s.contains(QLatin1Char('`'));
    };
    for (const auto* chapters : {&english(), &german()}) {
        for (const HelpChapter& chapter : *chapters) {
            SCOPED_TRACE(chapter.id.toStdString());
            EXPECT_TRUE(plain(chapter.title) && plain(chapter.subtitle));
            for (const HelpBlock& block : chapter.blocks) {
                // Handles every kind without a default, so a new kind needs a decision here on
                // whether it may carry markup.
                switch (block.kind) {
                case Kind::Heading:
                case Kind::Figure:
                case Kind::Address:
                    EXPECT_TRUE(plain(block.text)) << block.text.toStdString();
                    break;
                // Backticks are accepted in a listing, where they can be part of a command; only
                // the bold marker is refused.
                case Kind::Code:
                    for (const QString& line : block.items)
                        EXPECT_FALSE(line.contains(QStringLiteral("**"))) << line.toStdString();
                    break;
                // The head has to be plain, while the cells below it may use markup.
                case Kind::Table:
                    for (const QString& cell : block.head)
                        EXPECT_TRUE(plain(cell)) << cell.toStdString();
                    for (const QStringList& row : block.rows)
                        for (const QString& cell : row)
                            EXPECT_TRUE(balanced(cell)) << cell.toStdString();
                    break;
                case Kind::Text:
                case Kind::Note:
                    EXPECT_TRUE(balanced(block.text)) << block.text.toStdString();
                    break;
                case Kind::Bullets:
                    for (const QString& item : block.items)
                        EXPECT_TRUE(balanced(item)) << item.toStdString();
                    break;
                }
            }
        }
    }
}

// figureNumbers maps a chapter id to pairs of block index and figure number. For c10, with the
// outline "H T H T F T H T F B4 H T", these are index 4 with number 6 and index 8 with number 7.
TEST(Catalogue, FigureNumbersRunOverTheWholeManual)
{
    for (const auto* chapters : {&english(), &german()}) {
        const FigureNumbers numbers = figureNumbers(*chapters);
        // Holds pointers into the catalogue's list, so finding a chapter by id copies nothing.
        std::map<QString, const HelpChapter*> byId;
        for (const HelpChapter& chapter : *chapters)
            byId[chapter.id] = &chapter;
        int expectedCount = 0;
        for (const test::FigureRow& row : kFigures) {
            const auto chapter = byId.find(QLatin1String(row.chapter));
            if (chapter == byId.end())
                continue;  // a chapter not in the catalogue yet
            ++expectedCount;
            bool found = false;
            for (const auto& [index, number] : numbers.at(chapter->first)) {
                // The index counts all blocks of the chapter from 0, not just its figures.
                if (chapter->second->blocks[static_cast<std::size_t>(index)].figureId == QLatin1String(row.id)) {
                    EXPECT_EQ(number, row.number) << row.id;
                    found = true;
                }
            }
            EXPECT_TRUE(found) << row.id << " missing in " << row.chapter;
        }
        // The loop above finds expected figures only. Comparing the full count also reveals a
        // numbered figure that has no row in the table.
        int counted = 0;
        for (const auto& [id, perChapter] : numbers)
            counted += static_cast<int>(perChapter.size());
        EXPECT_EQ(counted, expectedCount);
        EXPECT_GE(expectedCount, 4);
    }
}

TEST(Catalogue, EveryFigureHasItsImagesInBothLanguages)
{
    for (const test::FigureRow& row : kFigures) {
        for (bool de : {false, true}) {
            const QImage image(ChapterView::figurePath(QLatin1String(row.id), de));
            EXPECT_FALSE(image.isNull()) << row.id << (de ? " de" : " en");
            // A file that cannot be loaded gives a null image of width 0, so it fails here too.
            EXPECT_GE(image.width(), 600) << row.id;  // shown at half size
        }
    }
}

// Looks a chapter up by id. For an unknown id it records a failure and returns an empty chapter,
// so the caller still gets a valid reference and finds no blocks in it.
const HelpChapter& chapterOf(const std::vector<HelpChapter>& chapters, const char* id)
{
    for (const HelpChapter& chapter : chapters)
        if (chapter.id == QLatin1String(id))
            return chapter;
    ADD_FAILURE() << "no chapter " << id;
    // Static, because a reference to a local object would be invalid after the return.
    static const HelpChapter none;
    return none;
}

// The chapter's blocks of one kind, in their order. Positions in the result count that kind only:
// table 1 of c11 is its second table, not its second block. The pointers lead into `chapter`,
// which must outlive them.
std::vector<const HelpBlock*> blocksOf(const HelpChapter& chapter, Kind kind)
{
    std::vector<const HelpBlock*> out;
    for (const HelpBlock& block : chapter.blocks)
        if (block.kind == kind)
            out.push_back(&block);
    return out;
}

// A listing shows exactly what the program writes or what a shell takes,
// comments included, in both languages.
TEST(Catalogue, CodeBlocksShowTheirExactLines)
{
    const struct {
        const char* chapter;
        std::size_t index;  // among the chapter's code blocks
        // Compared character by character, including the runs of blanks that align the columns.
        QStringList lines;
    } rows[] = {
        {"c13",
         0,
         {QStringLiteral("# Mapfile. Created by Halvora 1.1.0 (ddrescue-compatible)"),
          QStringLiteral("# current_pos  current_status  current_pass"),
          QStringLiteral("0x1B8F00000     ?               1"), QStringLiteral("#      pos        size  status"),
          QStringLiteral("0x00000000  0x1B8E00000  +"), QStringLiteral("0x1B8E00000  0x00200000  *"),
          QStringLiteral("0x1B9000000  0x35A400000  ?")}},
        {"c14", 0, {QStringLiteral("udisksctl loop-setup --read-only -f Abbild.img"), QStringLiteral("lsblk")}},
        {"c19",
         0,
         {QStringLiteral("sudo nvme list"),
          QStringLiteral("sudo nvme format /dev/nvme0n1 --ses=1      # Nutzerdaten löschen"),
          QStringLiteral("sudo nvme format /dev/nvme0n1 --ses=2      # Kryptolöschung (wenn unterstützt)"),
          QStringLiteral("sudo nvme sanitize /dev/nvme0 -a 2         # Blocklöschung (wenn unterstützt)")}},
    };
    // One expectation serves both languages, which is why the English manual must also show
    // "Abbild.img" and the German shell comments.
    for (const auto& row : rows) {
        for (const auto* chapters : {&english(), &german()}) {
            const auto code = blocksOf(chapterOf(*chapters, row.chapter), Kind::Code);
            // Guards the index below: a chapter with too few listings ends the test with its id in
            // the message.
            ASSERT_GT(code.size(), row.index) << row.chapter;
            EXPECT_EQ(code[row.index]->items, row.lines) << row.chapter;
        }
    }
    EXPECT_EQ(blocksOf(chapterOf(english(), "c20"), Kind::Code).size(), 2u);
    EXPECT_EQ(blocksOf(chapterOf(english(), "c20"), Kind::Address).size(), 2u);
}

// Cells that state the application's behaviour, by chapter, table, row and
// column, in each language.
TEST(Catalogue, TablesStateTheBehaviour)
{
    // The cells are the raw catalogue text, so markup such as the backticks around a mapfile sign
    // belongs to the expected value.
    const struct {
        const char* chapter;
        // Counts the chapter's tables from 0; c11 and c19 have two each.
        std::size_t table;
        int row;  // -1 is the head
        std::size_t column;
        const char* en;
        const char* de;
    } rows[] = {
        {"c9", 0, 0, 0, "1 · Copying", "1 · Kopieren"},
        {"c9", 0, 1, 0, "2 · Filling gaps", "2 · Lücken füllen"},
        {"c9", 0, 2, 0, "3 · Trimming", "3 · Trimmen"},
        {"c9", 0, 3, 0, "4 · Sector by sector", "4 · Sektorweise"},
        {"c9", 0, 4, 0, "5 · Retrying", "5 · Wiederholen"},
        {"c11", 1, 0, 0, "Paused", "Pausiert"},
        {"c11", 1, 1, 0, "Stopped (resumable)", "Gestoppt (fortsetzbar)"},
        {"c11", 1, 2, 0, "Halted: check the drive", "Angehalten: Laufwerk prüfen"},
        {"c11", 1, 3, 0, "Finished", "Fertig"},
        {"c11", 1, 4, 0, "Error", "Fehler"},
        {"c13", 0, 0, 0, "`+`", "`+`"},
        {"c13", 0, 1, 0, "`?`", "`?`"},
        {"c13", 0, 2, 0, "`*`", "`*`"},
        {"c13", 0, 3, 0, "`/`", "`/`"},
        {"c13", 0, 4, 0, "`-`", "`-`"},
        {"c19", 0, -1, 0, "Manufacturer", "Hersteller"},
        {"c19", 0, -1, 1, "Tool", "Werkzeug"},
        {"c19", 0, -1, 2, "Systems", "Systeme"},
        {"c19", 0, -1, 3, "What it does", "Was es kann"},
        {"c19", 1, -1, 3, "What it does", "Was es kann"},
        {"c19", 0, 1, 1, "Magician (firmware ISO as boot stick)", "Magician (Firmware-ISO als Startstick)"},
        {"c19", 1, 3, 1, "no dedicated erase tool found", "kein eigenes Löschwerkzeug gefunden"},
    };
    for (const auto& row : rows) {
        for (bool de : {false, true}) {
            const auto tables = blocksOf(chapterOf(helpChapters(de), row.chapter), Kind::Table);
            ASSERT_GT(tables.size(), row.table) << row.chapter;
            const HelpBlock& table = *tables[row.table];
            const QStringList& cells = row.row < 0 ? table.head : table.rows.at(static_cast<std::size_t>(row.row));
            ASSERT_GT(static_cast<std::size_t>(cells.size()), row.column) << row.chapter;
            // The message counts from 1, so a mismatch in the head, row -1, is reported as row 0.
            EXPECT_EQ(cells[static_cast<qsizetype>(row.column)], QString::fromUtf8(de ? row.de : row.en))
                << row.chapter << " table " << row.table + 1 << " row " << row.row + 1;
        }
    }
}

// The imaging target chapter names the file systems that get a sparse
// image as the imaging engine decides it, and puts NTFS, which keeps sparse
// files under Linux too, with those that are written in full.
TEST(Catalogue, TheTargetChapterNamesWhereTheImageBecomesSparse)
{
    // Ties the manual to platform::keepsSparseFiles: each row is checked against the function and
    // against the text. Several mount names may share one name in the text, as ntfs3 and fuseblk
    // both stand for NTFS.
    const struct {
        const char* fsName;  // as the mount table names it
        const char* inText;
        bool sparse;
    } rows[] = {
        {"ext2", "ext2/3/4", true}, {"ext4", "ext2/3/4", true}, {"xfs", "XFS", true},     {"btrfs", "Btrfs", true},
        {"f2fs", "F2FS", true},     {"tmpfs", "tmpfs", true},   {"ntfs3", "NTFS", false}, {"fuseblk", "NTFS", false},
        {"exfat", "exFAT", false},  {"hfsplus", "HFS+", false},
    };
    for (bool de : {false, true}) {
        QString text;
        // Finds the paragraph by the word ntfs-3g, so it may move within the chapter but must keep
        // that word. If several texts contain it, the last one is used.
        for (const HelpBlock* block : blocksOf(chapterOf(helpChapters(de), "c7"), Kind::Text))
            if (block->text.contains(QStringLiteral("ntfs-3g")))
                text = block->text;
        ASSERT_FALSE(text.isEmpty()) << (de ? "de" : "en") << ": no text names ntfs-3g";
        // Up to the first "NTFS" the text lists where holes are kept.
        const qsizetype split = text.indexOf(QStringLiteral("NTFS"));
        // The search respects case, so the lower-case "ntfs-3g" does not end this part early.
        const QString sparsePart = text.left(split);
        const QString fullPart = text.mid(text.indexOf(de ? QStringLiteral("Auf NTFS") : QStringLiteral("On NTFS")));
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(de ? "de " : "en ") + row.fsName);
            EXPECT_EQ(platform::keepsSparseFiles(row.fsName), row.sparse);
            const QString name = QString::fromUtf8(row.inText);
            EXPECT_EQ(sparsePart.contains(name), row.sparse);
            // Only the first 40 characters from "On NTFS" or "Auf NTFS" count as the list of file
            // systems written in full. NTFS, exFAT and HFS+ must all fit in there, and no name
            // from the sparse list may.
            EXPECT_EQ(fullPart.left(40).contains(name), !row.sparse);
        }
    }
}

// The activity banner's thresholds as the chapter's cells name them.
TEST(Catalogue, BannerThresholdsInSeconds)
{
    // Reads the manual's text only and does not call the banner. If the limits of 6 and 30 seconds
    // change in the code, the chapter and these strings have to change with them.
    for (bool de : {false, true}) {
        const auto tables = blocksOf(chapterOf(helpChapters(de), "c11"), Kind::Table);
        ASSERT_EQ(tables.size(), 2u);
        QString cells;
        // The line break between cells keeps a number at the end of one cell from joining the word
        // that starts the next.
        for (const QStringList& row : tables[0]->rows)
            cells += row.join(QLatin1Char('\n'));
        EXPECT_TRUE(cells.contains(de ? QStringLiteral("6 Sekunden") : QStringLiteral("6 seconds")));
        EXPECT_TRUE(cells.contains(de ? QStringLiteral("30 Sekunden") : QStringLiteral("30 seconds")));
    }
}

}  // namespace
}  // namespace halvora::manual
