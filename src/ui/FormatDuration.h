#pragma once

#include <QString>

namespace halvora::ui {

// "m:ss min" below an hour, else "h:mm:ss h" (hours unbounded). Negative and
// NaN count as 0; callers pass finite values below 2^63.
QString formatDuration(double seconds);

}  // namespace halvora::ui
