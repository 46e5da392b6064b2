/*
 * Turns inline markup into rich text in one pass from left to right. The text is escaped before
 * the pass, so the tags added here are the only markup in the result. A bold marker opens only if
 * a look ahead finds its partner.
 */
#include "manual/InlineMarkdown.h"

namespace halvora::manual {

namespace {

const QString kBold = QStringLiteral("**");

// Where the "**" that closes a bold run starts, looking past code spans,
// whose content is never markup; -1 when none closes it.
qsizetype closingBold(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('`')) {
            // A backtick without a partner is ordinary text, so the search goes on behind it.
            const qsizetype end = text.indexOf(QLatin1Char('`'), i + 1);
            if (end >= 0) {
                i = end;
                continue;
            }
        }
        if (text.mid(i, 2) == kBold)
            return i;
    }
    return -1;
}

}  // namespace

QString inlineMarkdownToHtml(const QString& text)
{
    const QString escaped = text.toHtmlEscaped();
    QString out;
    out.reserve(escaped.size() + 32);
    bool bold = false;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == QLatin1Char('`')) {
            const qsizetype end = escaped.indexOf(QLatin1Char('`'), i + 1);
            if (end >= 0) {
                out += QStringLiteral("<code>") + escaped.mid(i + 1, end - i - 1) + QStringLiteral("</code>");
                i = end;
                continue;
            }
        }
        // In "a **b" nothing closes the run, so both stars are copied as typed.
        if (escaped.mid(i, 2) == kBold && (bold || closingBold(escaped, i + 2) >= 0)) {
            out += bold ? QStringLiteral("</b>") : QStringLiteral("<b>");
            bold = !bold;
            // Steps over the first star; the loop's own step passes the second.
            ++i;
            continue;
        }
        out += escaped[i];
    }
    return out;
}

}  // namespace halvora::manual
