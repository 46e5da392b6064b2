#pragma once

namespace halvora::diagnostics {

// The text of the report's language, chosen when the text is made.
inline const char* bilingual(bool german, const char* english, const char* germanText)
{
    return german ? germanText : english;
}

}  // namespace halvora::diagnostics
