/*
 * Builds one report section, giving it a new random id and taking over title and rows.
 */
#include "diagnostics/InfoSection.h"

#include "platform/Uuid.h"

namespace halvora::diagnostics {

InfoSection InfoSection::make(std::string title, std::vector<InfoRow> rows)
{
    return InfoSection{platform::newUuid(), std::move(title), std::move(rows)};
}

}  // namespace halvora::diagnostics
