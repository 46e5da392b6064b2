/*
 * Turns a byte count into short text by trying decimal units from small to large and taking the
 * first in which the rounded value stays below 1000. The value is carried as an integer scaled by
 * the unit's decimals, so no floating point is involved, and the text is then cut from that
 * integer.
 */
#include "imaging/ByteCount.h"

#include <array>

namespace halvora::imaging {

namespace {

using Wide = unsigned __int128;

struct Unit {
    const char* name;
    Wide divisor;
    int decimals;
};

constexpr Wide kKilo = 1000;

constexpr std::array<Unit, 6> kUnits = {{
    {"KB", kKilo, 0},
    {"MB", kKilo* kKilo, 1},
    {"GB", kKilo* kKilo* kKilo, 2},
    {"TB", kKilo* kKilo* kKilo* kKilo, 2},
    {"PB", kKilo* kKilo* kKilo* kKilo* kKilo, 2},
    {"EB", kKilo* kKilo* kKilo* kKilo* kKilo* kKilo, 2},
}};

constexpr Wide powerOfTen(int n)
{
    Wide value = 1;
    for (int i = 0; i < n; ++i)
        value *= 10;
    return value;
}

// numerator / divisor rounded half to even; 128 bits hold every 64-bit count
// times 100.
Wide roundedQuotient(Wide numerator, Wide divisor)
{
    Wide quotient = numerator / divisor;
    // An exact half goes to the even neighbour: 2500 bytes give 2 KB, 3500 give 4 KB.
    const Wide twiceRest = 2 * (numerator % divisor);
    if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 == 1))
        ++quotient;
    return quotient;
}

std::string withDecimals(Wide scaled, int decimals, bool german)
{
    const Wide scale = powerOfTen(decimals);
    std::string text = std::to_string(static_cast<std::uint64_t>(scaled / scale));
    if (decimals == 0)
        return text;
    std::string fraction = std::to_string(static_cast<std::uint64_t>(scaled % scale));
    // Puts back leading zeros the number has lost: scaled 105 with two decimals leaves 5, padded
    // to "05" for "1.05".
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += (german ? ',' : '.') + fraction;
    return text;
}

}  // namespace

std::string formatByteCount(std::uint64_t bytes, bool german)
{
    if (bytes == 0)
        return german ? "Null KB" : "Zero KB";
    if (bytes < kKilo) {
        const char* word = german ? "Byte" : (bytes == 1 ? "byte" : "bytes");
        return std::to_string(bytes) + ' ' + word;
    }
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        const Unit& unit = kUnits[i];
        const Wide scale = powerOfTen(unit.decimals);
        const Wide scaled = roundedQuotient(bytes * scale, unit.divisor);
        // Tests the rounded value: 999600 bytes round to 1000 KB, fail here and come out as "1
        // MB". The last unit takes whatever is left.
        if (scaled < kKilo * scale || i + 1 == kUnits.size())
            return withDecimals(scaled, unit.decimals, german) + ' ' + unit.name;
    }
    return {};
}

}  // namespace halvora::imaging
