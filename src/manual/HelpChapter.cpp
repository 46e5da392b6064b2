/*
 * Collects a chapter's searchable strings, choosing for each block the fields that its kind fills.
 */
#include "manual/HelpChapter.h"

namespace halvora::manual {

QStringList HelpBlock::searchStrings() const
{
    switch (kind) {
    case Kind::Text:
    case Kind::Heading:
    case Kind::Note:
    case Kind::Address:
    case Kind::Figure:
        return {text};
    case Kind::Bullets:
    case Kind::Code:
        return items;
    case Kind::Table: {
        QStringList cells = head;
        for (const QStringList& row : rows)
            cells += row;
        return cells;
    }
    }
    // Reached only when kind holds no named value; without a default label, compilers can warn
    // about a kind left out above.
    return {};
}

QString HelpChapter::searchText() const
{
    QStringList parts{title, subtitle};
    for (const HelpBlock& block : blocks)
        parts += block.searchStrings();
    QString joined = parts.join(QLatin1Char('\n'));
    joined.remove(QStringLiteral("**"));
    joined.remove(QLatin1Char('`'));
    return joined;
}

}  // namespace halvora::manual
