/*
 * Builds one report row, giving it a new random id and taking over both texts.
 */
#include "diagnostics/InfoRow.h"

#include "platform/Uuid.h"

namespace halvora::diagnostics {

InfoRow InfoRow::make(std::string key, std::string value, Level level)
{
    return InfoRow{platform::newUuid(), std::move(key), std::move(value), level};
}

}  // namespace halvora::diagnostics
