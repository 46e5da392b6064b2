/*
 * Checks the HTML that inlineMarkdownToHtml() makes of short texts, one table row for each case.
 * Paired markers turn into bold or code, and markers without a partner stay as they were typed.
 */
#include "manual/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace halvora::manual {
namespace {

// Escaping has to come before the tags are put in; done afterwards, it would escape those tags
// too. Code spans also win over bold: markers between backquotes neither open nor close anything.
TEST(InlineMarkdown, BoldAndCodeOnlyAfterEscaping)
{
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } rows[] = {
        {"plain", "Plain text", "Plain text"},
        {"bold", "a **b** c", "a <b>b</b> c"},
        {"code", "run `du -h`", "run <code>du -h</code>"},
        {"unmatched bold stays", "a ** b", "a ** b"},
        {"third marker unmatched", "**a** and ** b", "<b>a</b> and ** b"},
        {"unmatched backquote stays", "it`s", "it`s"},
        {"code inside bold", "**the `x.img` file**", "<b>the <code>x.img</code> file</b>"},
        {"bold markers inside code are text", "`a**b` **c**", "<code>a**b</code> <b>c</b>"},
        {"a closing marker hidden in code does not count", "**a `**`", "**a <code>**</code>"},
        {"ampersand and angle brackets", "Fotos & Co. <b>x</b>", "Fotos &amp; Co. &lt;b&gt;x&lt;/b&gt;"},
        {"escaped inside code", "`a<b & c`", "<code>a&lt;b &amp; c</code>"},
        {"markdown of others untouched", "1. # - _x_ [a](b)", "1. # - _x_ [a](b)"},
        {"empty", "", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(inlineMarkdownToHtml(QString::fromUtf8(row.in)), QString::fromUtf8(row.out)) << row.name;
}

}  // namespace
}  // namespace halvora::manual
