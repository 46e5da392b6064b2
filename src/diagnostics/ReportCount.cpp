/*
 * Turns the JSON numbers of a tool's answer into counters that keep a comparable value beside the
 * text to show. The lookup by key relies on the plain reading and only swaps in better text when
 * that one saturated.
 */
#include "diagnostics/ReportCount.h"

#include "diagnostics/DisplayValue.h"

#include <cmath>
#include <limits>

namespace halvora::diagnostics {

using nlohmann::json;

std::optional<ReportCount> readCount(const json& value)
{
    if (value.is_boolean())
        return ReportCount{value.get<bool>() ? 1u : 0u, value.get<bool>() ? "1" : "0", false};
    // The unsigned test has to come first: the library's is_number_integer is also true for
    // unsigned numbers, and reading one above 2^63 - 1 as signed would make it look negative and
    // drop it.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return ReportCount{n, std::to_string(n), false};
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < 0)
            return std::nullopt;
        return ReportCount{static_cast<std::uint64_t>(n), std::to_string(n), false};
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d < 0)
            return std::nullopt;
        // 2^64 is exact as a double; anything from there on does not fit.
        if (d >= 18446744073709551616.0)
            return ReportCount{std::numeric_limits<std::uint64_t>::max(), numberText(value), true};
        // The cast is defined only because negative, non-finite and too large values have left
        // above; 12.9 becomes 12.
        const auto n = static_cast<std::uint64_t>(d);
        return ReportCount{n, std::to_string(n), false};
    }
    return std::nullopt;
}

std::optional<ReportCount> readCount(const json& parent, const std::string& key)
{
    if (!parent.is_object())
        return std::nullopt;
    auto it = parent.find(key);
    if (it == parent.end())
        return std::nullopt;
    auto count = readCount(*it);
    // The "_s" text replaces only `text`, and only when it is all digits; `value` stays at the
    // maximum, so level rules still judge a saturated counter.
    if (count && count->saturated) {
        auto exact = parent.find(key + "_s");
        if (exact != parent.end() && exact->is_string()) {
            const auto& digits = exact->get_ref<const std::string&>();
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
                count->text = digits;
        }
    }
    return count;
}

std::uint64_t formatterBytes(unsigned __int128 bytes)
{
    constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::uint64_t>(bytes < kMax ? bytes : kMax);
}

}  // namespace halvora::diagnostics
