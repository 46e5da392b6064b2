/*
 * Finds chapters by folded text and numbers the figures across the catalogue. Query and chapter
 * text go through the same foldForSearch, so a plain substring test decides a match. Results are
 * indexes into the vector passed in, so they hold only for that vector.
 */
#include "manual/HelpSearch.h"

namespace halvora::manual {

QString foldForSearch(const QString& text)
{
    // Decomposition splits "ä" into "a" and a combining mark, which the loop drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

namespace {

QString trimSpacesAndTabs(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

}  // namespace

std::vector<std::size_t> matchingChapters(const std::vector<HelpChapter>& chapters, const QString& query)
{
    // A query of blanks alone becomes empty here and so matches every chapter.
    const QString folded = foldForSearch(trimSpacesAndTabs(query));
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        if (folded.isEmpty() || foldForSearch(chapters[i].searchText()).contains(folded))
            out.push_back(i);
    }
    return out;
}

std::size_t shownChapter(const std::vector<HelpChapter>& chapters, const QString& selected)
{
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        if (chapters[i].id == selected)
            return i;
    }
    return 0;
}

FigureNumbers figureNumbers(const std::vector<HelpChapter>& chapters)
{
    FigureNumbers numbers;
    int counter = 0;
    for (const HelpChapter& chapter : chapters) {
        for (std::size_t b = 0; b < chapter.blocks.size(); ++b) {
            // The counter runs on across chapters: figures at blocks 1 and 2 of the first chapter
            // and block 0 of the next get 1, 2 and 3.
            if (chapter.blocks[b].kind == HelpBlock::Kind::Figure)
                numbers[chapter.id][static_cast<int>(b)] = ++counter;
        }
    }
    return numbers;
}

}  // namespace halvora::manual
