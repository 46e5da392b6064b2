/*
 * Formats a duration as clock text, dropping fractions: 59.9 gives "0:59 min", 3599.9 "59:59 min"
 * and 3661 "1:01:01 h".
 */
#include "ui/FormatDuration.h"

#include <cmath>
#include <cstdint>

namespace halvora::ui {

QString formatDuration(double seconds)
{
    // Must come before the cast, which is undefined for NaN.
    if (std::isnan(seconds) || seconds < 0)
        seconds = 0;
    const auto s = static_cast<std::int64_t>(seconds);
    if (s < 3600)
        return QString::asprintf("%d:%02d min", static_cast<int>((s % 3600) / 60), static_cast<int>(s % 60));
    return QString::asprintf("%lld:%02d:%02d h", static_cast<long long>(s / 3600), static_cast<int>((s % 3600) / 60),
                             static_cast<int>(s % 60));
}

}  // namespace halvora::ui
