/*
 * Checks that escapeControls spells out control characters and passes printable UTF-8 and broken
 * sequences through unchanged.
 */
#include "helper/HelperFrame.h"

#include <gtest/gtest.h>

namespace halvora::helper {
namespace {

TEST(EscapeControls, ControlCharactersAreWrittenOutAndTextStays)
{
    // The explicit length 5 keeps the bytes after the NUL. The C1 literal is split because
    // "\x9b31" would be read as one hex escape.
    const std::pair<std::string, std::string> rows[] = {
        {"plain text", "plain text"},
        {"Überlänge äöü – “quoted” 日本", "Überlänge äöü – “quoted” 日本"},
        {"a\nb", "a\\x0ab"},
        {"a\rb\tc", "a\\x0db\\x09c"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"del\x7f", "del\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\u009b31m"},
        {"not c1: \xc2\xa0", "not c1: \xc2\xa0"},
        {"lone \xc2", "lone \xc2"},
    };
    for (const auto& [line, shown] : rows)
        EXPECT_EQ(escapeControls(line), shown) << line;
}

}  // namespace
}  // namespace halvora::helper
