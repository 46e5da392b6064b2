/*
 * Asks isGerman() on each call, so nothing here remembers the language.
 */
#include "ui/Wording.h"

#include "ui/LangStore.h"

namespace halvora::ui {

QString wording(const char* english, const char* deutsch)
{
    return wording(ui::isGerman(), english, deutsch);
}

}  // namespace halvora::ui
