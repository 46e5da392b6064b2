/*
 * Picks the English or German text by the app's current language.
 */
#include "imaging_screen/Wording.h"

#include "app/LangStore.h"

namespace halvora::imaging_screen {

QString wording(const char* english, const char* deutsch)
{
    return wording(app::isGerman(), english, deutsch);
}

}  // namespace halvora::imaging_screen
