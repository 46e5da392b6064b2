/*
 * Turns typed text into a signed 64-bit offset: blanks are trimmed, letters lowered, the base
 * chosen from the prefix, and the digits gathered with overflow checks.
 */
#include "recovery_screen/OffsetText.h"

#include "platform/CheckedMath.h"

#include <string>

namespace halvora::recovery_screen {

namespace {

int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    // 'b' is 11, refused in base 10 and accepted in base 16. Capitals are refused in both, so the
    // text must be lowered first.
    return v < base ? v : -1;
}

// An optional sign and one or more digits of `base`, nothing else. The value
// is built negatively so that INT64_MIN fits as well as INT64_MAX.
std::optional<std::int64_t> signedNumber(std::string_view s, int base)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        int d = digitValue(c, base);
        if (d < 0)
            return std::nullopt;
        // "12" runs through 0, -1 and -12, and is negated at the end.
        auto shifted = platform::checkedMul<std::int64_t>(value, base);
        auto next = shifted ? platform::checkedSub<std::int64_t>(*shifted, d) : std::nullopt;
        if (!next)
            return std::nullopt;
        value = *next;
    }
    if (negative)
        return value;
    // 9223372036854775808 without a minus reaches INT64_MIN, whose negation does not fit, so the
    // result is none.
    return platform::checkedSub<std::int64_t>(0, value);
}

}  // namespace

std::optional<std::int64_t> parseOffset(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::string_view s = lower;
    // The sign belongs after the prefix: "0x-10" is -16, while "-0x10" is read in base 10 and
    // fails at the 'x'.
    if (s.starts_with("0x"))
        return signedNumber(s.substr(2), 16);
    return signedNumber(s, 10);
}

}  // namespace halvora::recovery_screen
