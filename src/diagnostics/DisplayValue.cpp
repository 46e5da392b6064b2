/*
 * Turns parsed JSON into labelled text rows in the report's language. flattenRows walks the
 * objects, building each label from the raw key and the labels above it, and asks displayValue for
 * the text. Lists go through displayValues, which calls displayValue again for each plain element.
 * A missing text means "nothing to show" all the way up, so such a value leaves no row and no gap
 * in a joined list.
 */
#include "diagnostics/DisplayValue.h"

#include <algorithm>
#include <charconv>

namespace halvora::diagnostics {

using nlohmann::json;

// Unsigned comes first because is_number_integer is true for unsigned values too, and one above
// the signed 64-bit range would come out negative. to_chars ignores the locale, so the decimal
// sign stays a point.
std::string numberText(const json& number)
{
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return std::to_string(number.get<std::int64_t>());
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number.get<double>());
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::optional<std::string> displayValue(const json& value, bool german)
{
    if (value.is_boolean())
        return value.get<bool>() ? (german ? "Ja" : "Yes") : (german ? "Nein" : "No");
    if (value.is_number())
        return numberText(value);
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty())
            return std::nullopt;
        return text;
    }
    // displayValues skips nested lists, so this goes one level deep: [1, null, "", true] gives "1,
    // Yes".
    if (value.is_array()) {
        std::vector<std::string> parts = displayValues(value, german);
        if (parts.empty())
            return std::nullopt;
        std::string joined = parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i)
            joined += ", " + parts[i];
        return joined;
    }
    if (value.is_binary())
        return std::to_string(value.get_binary().size()) + " Bytes";
    return std::nullopt;
}

std::vector<std::string> displayValues(const json& list, bool german)
{
    std::vector<std::string> out;
    if (!list.is_array())
        return out;
    for (const json& element : list) {
        // A list shows its plain values only; nested structure is no text.
        if (element.is_object() || element.is_array())
            continue;
        if (auto text = displayValue(element, german))
            out.push_back(std::move(*text));
    }
    return out;
}

std::string rowLabel(const std::string& key, const std::string& prefix)
{
    std::string text = key;
    // Each prefix is tried once, in this order, on what the one before left: "sp_spusb_speed"
    // becomes "speed", but "spusb_sp_speed" becomes "sp speed". With "spnvme__model_name" the
    // second underscore goes in the next step, giving "model name".
    for (const char* p : {"spnvme_", "sp_", "spusb_"}) {
        if (text.starts_with(p))
            text.erase(0, std::char_traits<char>::length(p));
    }
    if (text.starts_with('_'))
        text.erase(0, 1);
    std::replace(text.begin(), text.end(), '_', ' ');
    if (prefix.empty())
        return text;
    return prefix + " \u203A " + text;
}

std::vector<InfoRow> flattenRows(const json& dictionary, const std::string& prefix, const std::set<std::string>& skip,
                                 bool german)
{
    std::vector<InfoRow> rows;
    if (!dictionary.is_object())
        return rows;
    // The object map orders its keys by bytes, and the byte order of UTF-8 is
    // code-point order: upper case before lower case, as the labels need.
    for (const auto& [key, value] : dictionary.get_ref<const json::object_t&>()) {
        // Compared with the raw key, before the label loses its prefix and underscores.
        if (skip.contains(key))
            continue;
        std::string label = rowLabel(key, prefix);
        // The finished label becomes the prefix one level down: {"usb_port": {"_speed": 5}} gives
        // the single row "usb port › speed" with "5". The object itself gets no row, so an empty
        // one leaves no trace.
        if (value.is_object()) {
            auto nested = flattenRows(value, label, skip, german);
            rows.insert(rows.end(), std::make_move_iterator(nested.begin()), std::make_move_iterator(nested.end()));
        } else if (auto text = displayValue(value, german)) {
            rows.push_back(InfoRow::make(std::move(label), std::move(*text)));
        }
    }
    return rows;
}

}  // namespace halvora::diagnostics
