#pragma once

#include "manual/HelpChapter.h"

#include <QString>

#include <map>
#include <vector>

namespace halvora::manual {

// Case and diacritics folded away by Unicode rules alone, never by a locale,
// so "Oberflache" meets "Oberfläche" on every machine alike.
QString foldForSearch(const QString& text);

// The indexes of the chapters whose search text holds the query, in
// catalogue order. The query loses spaces and tabs at both ends (line breaks
// stay); an empty query matches every chapter.
std::vector<std::size_t> matchingChapters(const std::vector<HelpChapter>& chapters, const QString& query);

// The index of the chapter with this id in the whole catalogue, else 0: a
// chapter the search hides stays on screen. The catalogue must not be empty.
std::size_t shownChapter(const std::vector<HelpChapter>& chapters, const QString& selected);

// Chapter id → (block index → figure number), counted over the whole
// catalogue from 1, so a figure keeps its number whatever the search shows.
using FigureNumbers = std::map<QString, std::map<int, int>>;
FigureNumbers figureNumbers(const std::vector<HelpChapter>& chapters);

}  // namespace halvora::manual
