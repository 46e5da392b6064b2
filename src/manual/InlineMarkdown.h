#pragma once

#include <QString>

namespace halvora::manual {

// The manual's inline markup as Qt rich text: **bold** and `code`, nothing
// else. The text is escaped first, so "&", "<" and a "1." or "#" at the start
// of a paragraph show as written (Qt's own Markdown would make a list or a
// heading of them). A marker without its partner stays as typed; inside code
// nothing is markup.
QString inlineMarkdownToHtml(const QString& text);

}  // namespace halvora::manual
