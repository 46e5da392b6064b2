#include "manual/HelpCatalogue.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace halvora::manual {
namespace {

using Kind = HelpBlock::Kind;

// Every prose string of a chapter, with where it stands; code lines are
// commands and stay out.
void forEachProse(const HelpChapter& chapter, const std::function<void(const QString&, const QString&)>& visit)
{
    visit(chapter.title, chapter.id + QStringLiteral(" title"));
    visit(chapter.subtitle, chapter.id + QStringLiteral(" subtitle"));
    for (std::size_t b = 0; b < chapter.blocks.size(); ++b) {
        const HelpBlock& block = chapter.blocks[b];
        const QString where = chapter.id + QStringLiteral(" block %1").arg(b + 1);
        if (block.kind == Kind::Code)
            continue;
        if (!block.text.isEmpty())
            visit(block.text, where);
        for (const QString& item : block.items)
            visit(item, where);
        for (const QString& cell : block.head)
            visit(cell, where);
        for (const QStringList& row : block.rows)
            for (const QString& cell : row)
                visit(cell, where);
    }
}

// Inline code is a command or a file name, written as the shell wants it.
QString withoutCode(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("`[^`]*`"));
    return QString(text).remove(code);
}

struct QuoteRule {
    const char* language;
    bool german;
    const char* open;
    const char* close;
    const char* foreign;  // quotation marks of the other language
};

TEST(Typography, QuotesDashesAndEllipsisPerLanguage)
{
    const QuoteRule rules[] = {
        {"English", false, "\u201C", "\u201D", "\u201E"},
        {"German", true, "\u201E", "\u201C", "\u201D"},
    };
    for (const QuoteRule& rule : rules) {
        for (const HelpChapter& chapter : helpChapters(rule.german)) {
            forEachProse(chapter, [&](const QString& raw, const QString& where) {
                const QString text = withoutCode(raw);
                const std::string at =
                    std::string(rule.language) + " " + where.toStdString() + ": " + raw.toStdString();
                EXPECT_FALSE(text.contains(QLatin1Char('"'))) << at;
                EXPECT_FALSE(text.contains(QLatin1Char('\''))) << at;
                EXPECT_FALSE(text.contains(QStringLiteral("..."))) << at;
                EXPECT_FALSE(text.contains(QStringLiteral(" - "))) << at;
                EXPECT_FALSE(text.contains(QString::fromUtf8(rule.foreign))) << at;
                // Each quotation opens before it closes and every one closes.
                int depth = 0;
                for (const QChar c : text) {
                    if (QString(c) == QString::fromUtf8(rule.open))
                        ++depth;
                    else if (QString(c) == QString::fromUtf8(rule.close) && --depth < 0)
                        break;
                }
                EXPECT_EQ(depth, 0) << at;
            });
        }
    }
}

// A quit shortcut and the other platform's words would tell a Linux user
// something false.
TEST(Typography, NoWordsOfAnotherPlatform)
{
    const char* foreign[] = {"\u2318",   "macOS",           "Finder",
                             "diskutil", "hdiutil",         "rdisk",
                             "APFS",     "System Settings", "Systemeinstellungen",
                             "Mac ",     "Spotlight",       "Xcode",
                             "Touch ID"};
    // Where the other platform is a fact: the file systems the recovery
    // recognises in an image or cannot read, and the systems the
    // manufacturers' tools run on.
    const struct {
        const char* chapter;
        const char* word;
    } facts[] = {{"c18", "APFS"}, {"c18", "macOS"}, {"c19", "macOS"}};
    const auto isFact = [&](const QString& chapter, const char* word) {
        for (const auto& fact : facts)
            if (chapter == QLatin1String(fact.chapter) && std::string_view(word) == fact.word)
                return true;
        return false;
    };
    for (bool de : {false, true}) {
        for (const HelpChapter& chapter : helpChapters(de)) {
            forEachProse(chapter, [&](const QString& text, const QString& where) {
                for (const char* word : foreign) {
                    if (!isFact(chapter.id, word))
                        EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << where.toStdString() << ": " << word;
                }
            });
        }
    }
}

// The German of the manual says du; only the legal notices of the last
// chapter say Sie. A quoted label keeps the wording of its screen.
TEST(Typography, GermanSaysDuOutsideTheLegalNotices)
{
    static const QRegularExpression quoted(QStringLiteral("\u201E[^\u201C]*\u201C"));
    static const QRegularExpression formal(QStringLiteral("\\b(Sie|Ihnen|Ihr|Ihre|Ihren|Ihrem|Ihrer|Ihres)\\b"));
    int duTexts = 0;
    for (const HelpChapter& chapter : helpChapters(true)) {
        if (chapter.id == QLatin1String("c20"))
            continue;
        forEachProse(chapter, [&](const QString& raw, const QString& where) {
            const QString text = withoutCode(raw).remove(quoted);
            static const QRegularExpression du(QStringLiteral("\\b(du|dich|dir|dein|deine|deinen|deinem|deiner)\\b"));
            if (du.match(text).hasMatch())
                ++duTexts;
            for (auto it = formal.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                // At the start of a sentence "Sie" is "it" or "they", not the polite form.
                const QString before = text.left(match.capturedStart()).trimmed();
                const bool sentenceStart = before.isEmpty() || QStringLiteral(".:!?–(").contains(before.back());
                EXPECT_TRUE(sentenceStart && match.captured(1) == QLatin1String("Sie"))
                    << where.toStdString() << ": " << raw.toStdString();
            }
        });
    }
    EXPECT_GE(duTexts, 10);
}

QString germanProse(const HelpChapter& chapter)
{
    static const QRegularExpression quoted(QStringLiteral("\u201E[^\u201C]*\u201C"));
    QString all;
    forEachProse(chapter, [&](const QString& raw, const QString&) {
        all += withoutCode(raw).remove(quoted) + QLatin1Char('\n');
    });
    return all;
}

// Each chapter that guides the user through the app says du to them.
TEST(Typography, EveryGuidingChapterSaysDu)
{
    static const QRegularExpression du(QStringLiteral("\\b(du|dich|dir|dein|deine|deinen|deinem|deiner)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    for (const HelpChapter& chapter : helpChapters(true)) {
        const int number = chapter.id.mid(1).toInt();
        if (number >= 9 && number <= 19) {
            EXPECT_TRUE(du.match(germanProse(chapter)).hasMatch()) << chapter.id.toStdString();
        }
    }
}

// The legal notices address the reader formally and never with du.
TEST(Typography, LegalNoticesSaySie)
{
    static const QRegularExpression du(QStringLiteral("\\b(du|dich|dir|dein|deine|deinen|deinem|deiner|deines)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Inside a sentence a capital "Sie" or "Ihr…" can only be the polite form.
    static const QRegularExpression polite(
        QStringLiteral("[a-zäöüß,] (Sie|Ihnen|Ihr|Ihre|Ihren|Ihrem|Ihrer|Ihres)\\b"));
    bool found = false;
    for (const HelpChapter& chapter : helpChapters(true)) {
        if (chapter.id != QLatin1String("c20"))
            continue;
        found = true;
        const QString prose = germanProse(chapter);
        const auto informal = du.match(prose);
        EXPECT_FALSE(informal.hasMatch()) << informal.captured(0).toStdString();
        int politeCount = 0;
        for (auto it = polite.globalMatch(prose); it.hasNext(); it.next())
            ++politeCount;
        EXPECT_GE(politeCount, 10);
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace halvora::manual
