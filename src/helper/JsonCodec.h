#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halvora::helper {

// Thrown inside the decoders only; the public decode functions turn it into
// "no record".
struct JsonRecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Strict reading of one JSON object: a missing key, a null, a wrong type or
// an out-of-range integer throws JsonRecordError naming the key. Integers
// accept any whole-valued JSON number inside the field's range, so a writer
// that emits 5.0 is still understood. Unknown keys are ignored.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const nlohmann::json& object);

    std::string text(const char* key) const;
    bool boolean(const char* key) const;
    double number(const char* key) const;
    template <typename Int> Int integer(const char* key) const;
    const nlohmann::json& array(const char* key) const;

    // Absent or null gives none; a present value must still be of its type.
    template <typename Int> std::optional<Int> optionalInteger(const char* key) const;
    std::optional<std::string> optionalText(const char* key) const;
    std::optional<double> optionalNumber(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;

private:
    const nlohmann::json& required(const char* key) const;
    const nlohmann::json* present(const char* key) const;

    const nlohmann::json& m_object;
};

constexpr double twoToThe(int exponent)
{
    double r = 1.0;
    for (int i = 0; i < exponent; ++i)
        r *= 2.0;
    return r;
}

// A whole-valued JSON number converted to Int, or none when it is not whole,
// not a number or outside Int's range.
template <typename Int> std::optional<Int> wholeNumber(const nlohmann::json& value);

// Parses bytes into a JSON object; throws JsonRecordError otherwise.
nlohmann::json parseObject(std::string_view bytes);
// Compact text; the object's members keep their insertion order.
std::string dumpCompact(const nlohmann::ordered_json& object);

// ---- templates ----

template <typename Int> std::optional<Int> wholeNumber(const nlohmann::json& value)
{
    static_assert(std::numeric_limits<Int>::is_integer);
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if constexpr (std::numeric_limits<Int>::is_signed) {
            if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
                v > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
                return std::nullopt;
        } else {
            if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<Int>::max())
                return std::nullopt;
        }
        return static_cast<Int>(v);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d))
            return std::nullopt;
        // The range as exact powers of two: [-2^digits, 2^digits) for signed
        // types, [0, 2^digits) for unsigned ones.
        constexpr double kLimit = twoToThe(std::numeric_limits<Int>::digits);
        constexpr double kLow = std::numeric_limits<Int>::is_signed ? -kLimit : 0.0;
        if (d < kLow || d >= kLimit)
            return std::nullopt;
        if constexpr (std::numeric_limits<Int>::is_signed)
            return static_cast<Int>(static_cast<std::int64_t>(d));
        else
            return static_cast<Int>(static_cast<std::uint64_t>(d));
    }
    return std::nullopt;
}

template <typename Int> Int JsonObjectReader::integer(const char* key) const
{
    auto v = wholeNumber<Int>(required(key));
    if (!v)
        throw JsonRecordError(std::string("\"") + key + "\" is not a whole number in range");
    return *v;
}

template <typename Int> std::optional<Int> JsonObjectReader::optionalInteger(const char* key) const
{
    const nlohmann::json* value = present(key);
    if (!value)
        return std::nullopt;
    auto v = wholeNumber<Int>(*value);
    if (!v)
        throw JsonRecordError(std::string("\"") + key + "\" is not a whole number in range");
    return v;
}

}  // namespace halvora::helper
