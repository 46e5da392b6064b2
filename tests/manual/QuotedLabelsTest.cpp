#include "manual/HelpCatalogue.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace halvora::manual {
namespace {

// The texts of every screen and engine, read from the sources this test was
// built from. The manual itself stays out: each quote would find itself.
const QString& sourceTexts()
{
    static const QString texts = [] {
        QString all;
        const QString root = QStringLiteral(HALVORA_SOURCE_DIR "/src");
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(root + QStringLiteral("/manual/")))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
        }
        // Adjacent literals are one text to the compiler: "… (FAT, exFAT, NTFS) "
        // on one line and "erkannt." on the next.
        static const QRegularExpression joined(QStringLiteral("\"\\s*\n\\s*\""));
        return all.remove(joined);
    }();
    return texts;
}

// "…" in a quoted label stands for what the screen fills in (“No response for
// … seconds”), and so do the digits of an example value (“… at 223 GB”).
QStringList fragmentsOf(const QString& label)
{
    static const QRegularExpression filled(QStringLiteral("\u2026|\\d+(?:[.,]\\d+)?"));
    QStringList out;
    for (const QString& part : label.split(filled)) {
        if (part.trimmed().size() >= 2)
            out << part.trimmed();
    }
    return out;
}

// Whole words only, so a label cut short (“Runnin”) does not pass on a longer
// text of the screen.
bool inSources(const QString& fragment)
{
    static const QRegularExpression word(QStringLiteral("\\w"), QRegularExpression::UseUnicodePropertiesOption);
    QString pattern = QRegularExpression::escape(fragment);
    if (word.match(fragment.left(1)).hasMatch())
        pattern.prepend(QStringLiteral("(?<!\\w)"));
    if (word.match(fragment.right(1)).hasMatch())
        pattern.append(QStringLiteral("(?!\\w)"));
    return sourceTexts().contains(QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption));
}

QStringList proseOf(const HelpChapter& chapter)
{
    QStringList out;
    static const QRegularExpression code(QStringLiteral("`[^`]*`"));
    for (const HelpBlock& block : chapter.blocks) {
        if (block.kind == HelpBlock::Kind::Code)
            continue;
        QStringList strings = block.items + block.head;
        strings << block.text;
        for (const QStringList& row : block.rows)
            strings += row;
        for (const QString& s : strings)
            out << QString(s).remove(code);
    }
    return out;
}

// Quoted words that no screen shows: a mapfile status named in words and the
// kernel's own error text for a busy device.
const std::set<QString> kNotLabels = {
    QStringLiteral("to trim"),
    QStringLiteral("zu trimmen"),
    QStringLiteral("Device or resource busy"),
};

TEST(QuotedLabels, ChaptersNineToEighteenQuoteTheScreensTexts)
{
    struct Language {
        bool german;
        const char* pattern;
    };
    const Language languages[] = {
        {false, "\u201C([^\u201D]+)\u201D"},
        {true, "\u201E([^\u201C]+)\u201C"},
    };
    int checked = 0;
    for (const Language& language : languages) {
        const auto& chapters = helpChapters(language.german);
        std::set<QString> titles;
        for (const HelpChapter& chapter : chapters)
            titles.insert(chapter.title);
        const QRegularExpression quoted(QString::fromUtf8(language.pattern));
        for (const HelpChapter& chapter : chapters) {
            const int number = chapter.id.mid(1).toInt();
            if (number < 9 || number > 18)
                continue;
            for (const QString& prose : proseOf(chapter)) {
                for (auto it = quoted.globalMatch(prose); it.hasNext();) {
                    const QString label = it.next().captured(1);
                    // A chapter named by its title is checked against the catalogue.
                    if (kNotLabels.count(label) || titles.count(label))
                        continue;
                    ++checked;
                    for (const QString& fragment : fragmentsOf(label))
                        EXPECT_TRUE(inSources(fragment))
                            << chapter.id.toStdString() << " quotes “" << label.toStdString() << "”";
                }
            }
        }
    }
    EXPECT_GE(checked, 120);
}

// The example mapfile in the mapfile chapter begins with the header line the
// engine writes, so a new version in that line shows up here.
TEST(QuotedLabels, MapfileExampleStartsWithTheEnginesHeader)
{
    for (bool de : {false, true}) {
        for (const HelpChapter& chapter : helpChapters(de)) {
            if (chapter.id != QLatin1String("c13"))
                continue;
            for (const HelpBlock& block : chapter.blocks) {
                if (block.kind != HelpBlock::Kind::Code)
                    continue;
                ASSERT_FALSE(block.items.isEmpty());
                QString header = block.items.first();
                ASSERT_TRUE(header.startsWith(QStringLiteral("# "))) << header.toStdString();
                header.remove(0, 2);
                EXPECT_TRUE(sourceTexts().contains(QLatin1Char('"') + header + QLatin1Char('"')))
                    << header.toStdString();
            }
        }
    }
}

// The four-profile test has one short name: the benchmark page's profile
// toggle and card title, and the test chapter, which prints it in bold.
TEST(QuotedLabels, FourProfileTestHasOneShortName)
{
    const struct {
        bool german;
        const char* name;
    } rows[] = {{false, "Four-profile test"}, {true, "Vier-Profile-Test"}};
    for (const auto& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        int chapters = 0;
        for (const HelpChapter& chapter : helpChapters(row.german)) {
            if (chapter.searchText().contains(name, Qt::CaseInsensitive)) {
                ++chapters;
                EXPECT_EQ(chapter.id, QStringLiteral("c17"));
                bool bold = false;
                for (const QString& prose : proseOf(chapter))
                    bold = bold || prose.contains(QStringLiteral("**") + name + QStringLiteral("**"));
                EXPECT_TRUE(bold) << row.name;
            }
        }
        EXPECT_EQ(chapters, 1) << row.name;
        EXPECT_TRUE(inSources(name)) << "the benchmark page names it otherwise than “" << row.name << "”";
    }
}

TEST(QuotedLabels, FragmentsAndWholeWords)
{
    EXPECT_EQ(fragmentsOf(QStringLiteral("No response for \u2026 seconds")),
              QStringList({QStringLiteral("No response for"), QStringLiteral("seconds")}));
    EXPECT_EQ(fragmentsOf(QStringLiteral("Choose \u2026")), QStringList({QStringLiteral("Choose")}));
    EXPECT_TRUE(inSources(QStringLiteral("Stop and quit")));
    EXPECT_FALSE(inSources(QStringLiteral("Stop and qui")));
    EXPECT_FALSE(inSources(QStringLiteral("The job is runnin")));
}

}  // namespace
}  // namespace halvora::manual
