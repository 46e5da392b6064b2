#pragma once

#include "manual/HelpChapter.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace halvora::manual {

// The chapters of a content file in one language, or the first fault that
// kept it from loading ("chapter c3, block 4: table row 2 has 3 cells for 2
// widths"). The content is our own, so a fault is a mistake to catch in the
// tests, never something to paper over.
struct CatalogueLoad {
    std::vector<HelpChapter> chapters;
    QString error;  // empty on success
};

// Reads the content format: {"chapters": [chapter, …]}, each text an
// {"en", "de"} pair, each block an object with exactly one kind key.
CatalogueLoad parseCatalogue(const QByteArray& json, bool german);

// The embedded catalogue in one language, read once per language. Empty when
// the embedded file does not load (the catalogue test fails on that).
const std::vector<HelpChapter>& helpChapters(bool german);

// The embedded catalogue in the language in force now.
const std::vector<HelpChapter>& helpChapters();

// The embedded content file as it is stored.
QByteArray embeddedCatalogueJson();

}  // namespace halvora::manual
