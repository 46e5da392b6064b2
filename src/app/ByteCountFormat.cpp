/*
 * Turns a byte count into a short text with decimal units, in English or German, using integers
 * throughout so that no floating-point error can tip a rounding. formatByteCount() answers zero
 * and counts below 1000 itself, then tries the units from small to large: roundedQuotient() scales
 * to the unit's decimals and withDecimals() writes the digits.
 */
#include "app/ByteCountFormat.h"

#include <array>

namespace halvora::app {

namespace {

struct Unit {
    const char* name;
    unsigned __int128 divisor;
    int decimals;
};

constexpr unsigned __int128 kKilo = 1000;

constexpr std::array<Unit, 6> kUnits = {{
    {"KB", kKilo, 0},
    {"MB", kKilo * kKilo, 1},
    {"GB", kKilo * kKilo * kKilo, 2},
    {"TB", kKilo * kKilo * kKilo * kKilo, 2},
    {"PB", kKilo * kKilo * kKilo * kKilo * kKilo, 2},
    {"EB", kKilo * kKilo * kKilo * kKilo * kKilo * kKilo, 2},
}};

constexpr unsigned __int128 powerOfTen(int n)
{
    unsigned __int128 value = 1;
    for (int i = 0; i < n; ++i)
        value *= 10;
    return value;
}

// numerator / divisor rounded half to even; 128 bits hold every 64-bit count
// times 100.
unsigned __int128 roundedQuotient(unsigned __int128 numerator, unsigned __int128 divisor)
{
    unsigned __int128 quotient = numerator / divisor;
    const unsigned __int128 twiceRest = 2 * (numerator % divisor);
    // Comparing twice the rest avoids a fraction: 5 / 2 is a tie at the even 2 and stays 2, 7 / 2
    // is a tie at the odd 3 and becomes 4.
    if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 == 1))
        ++quotient;
    return quotient;
}

QString withDecimals(unsigned __int128 scaled, int decimals, bool german)
{
    const unsigned __int128 scale = powerOfTen(decimals);
    QString text = QString::number(static_cast<std::uint64_t>(scaled / scale));
    // Padding restores zeros the number loses: 1005 at scale 100 leaves the rest 5, padded to
    // "05", for 10.05. With no decimals the rest is "0", which the loop removes, so no separator
    // follows.
    QString fraction = QString::number(static_cast<std::uint64_t>(scaled % scale)).rightJustified(decimals, u'0');
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += (german ? u',' : u'.') + fraction;
    return text;
}

}  // namespace

QString formatByteCount(std::uint64_t bytes, bool german)
{
    if (bytes == 0)
        return german ? QStringLiteral("Null KB") : QStringLiteral("Zero KB");
    if (bytes < kKilo) {
        const char* word = german ? "Byte" : (bytes == 1 ? "byte" : "bytes");
        return QString::number(bytes) + u' ' + QLatin1String(word);
    }
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        const Unit& unit = kUnits[i];
        const unsigned __int128 scale = powerOfTen(unit.decimals);
        const unsigned __int128 scaled = roundedQuotient(bytes * scale, unit.divisor);
        // The test uses the rounded value: 999,999 bytes would round to 1000 KB, so the loop moves
        // on and gives 1 MB. The last unit takes whatever is left; the largest 64-bit count gives
        // 18.45 EB.
        if (scaled < kKilo * scale || i + 1 == kUnits.size())
            return withDecimals(scaled, unit.decimals, german) + u' ' + QLatin1String(unit.name);
    }
    return {};
}

}  // namespace halvora::app
