#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace halvora::manual {

// One typed block of a chapter, in the language it was built in. Only the
// fields of its kind are filled.
struct HelpBlock {
    enum class Kind { Text, Heading, Bullets, Figure, Code, Note, Address, Table };

    Kind kind = Kind::Text;
    QString text;                   // text, heading, note, address; a figure's caption
    QStringList items;              // bullets, code lines
    QString figureId;               // figure: names the images help_<id>_en / _de
    std::vector<double> widths;     // table: each column's share of the width
    QStringList head;               // table header cells
    std::vector<QStringList> rows;  // table cells, row by row

    // The strings the search looks through, in block order: never a figure
    // id or a width.
    QStringList searchStrings() const;
};

// One chapter of the manual; its id ("c1" …) is its identity and the key of
// its figure numbers.
struct HelpChapter {
    QString id;
    QString icon;  // symbol name for the list row and the header
    QString title;
    QString subtitle;
    std::vector<HelpBlock> blocks;

    // Title, subtitle and every block's search strings joined by line feeds,
    // with the Markdown markers "**" and "`" removed, so a query can run
    // across a bold word and the word after it.
    QString searchText() const;
};

}  // namespace halvora::manual
