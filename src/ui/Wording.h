#pragma once

#include <QString>

namespace halvora::ui {

// The English or the German text of a pair (both UTF-8 literals).
inline QString wording(bool german, const char* english, const char* deutsch)
{
    return QString::fromUtf8(german ? deutsch : english);
}

// The same, in the interface language of this moment.
QString wording(const char* english, const char* deutsch);

}  // namespace halvora::ui
