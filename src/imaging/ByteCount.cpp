#include "imaging/ByteCount.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace halvora::imaging {

std::string formatByteCount(std::uint64_t bytes, bool german)
{
    if (bytes < 1000) {
        if (german)
            return std::to_string(bytes) + " Byte";
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    constexpr std::array<const char*, 6> kUnits{"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && std::round(value * 100.0) / 100.0 >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text = buf;
    if (decimals > 0) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (german)
        for (char& c : text)
            if (c == '.')
                c = ',';
    return text + " " + kUnits[unit];
}

}  // namespace halvora::imaging
