#pragma once

namespace halvora::analysis {

// Chooses the German or the English text of a pair; the caller passes the
// language in effect when the text is made.
inline const char* pickText(bool german, const char* english, const char* germanText)
{
    return german ? germanText : english;
}

}  // namespace halvora::analysis
