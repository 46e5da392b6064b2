/*
 * Reads JSON records strictly and writes them back as compact text. Bytes go through parseObject
 * first, and a JsonObjectReader then wraps the resulting document; its getters fetch a key through
 * required or present, check the type and only then convert. A getter that fails throws
 * JsonRecordError with the key in its message, so a decoder can read field after field without
 * testing each one. The reader holds a reference, not a copy, so the document has to outlive it
 * and any array reference it gave out.
 */
#include "helper/JsonCodec.h"

namespace halvora::helper {

JsonObjectReader::JsonObjectReader(const nlohmann::json& object) : m_object(object)
{
    // On a list or a text, find just returns end, so without this check optional fields would
    // silently read as absent.
    if (!m_object.is_object())
        throw JsonRecordError("not a JSON object");
}

// Folds a missing key and a JSON null into one null pointer; otherwise the pointer aims into the
// document itself.
const nlohmann::json* JsonObjectReader::present(const char* key) const
{
    auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const nlohmann::json& JsonObjectReader::required(const char* key) const
{
    auto it = m_object.find(key);
    if (it == m_object.end())
        throw JsonRecordError(std::string("\"") + key + "\" is missing");
    if (it->is_null())
        throw JsonRecordError(std::string("\"") + key + "\" is null");
    return *it;
}

namespace {

// A NUL would cut a path short where the system takes it, and make two
// different texts one ("a\u0000.tmp" and "a"): no text of a record holds one.
std::string checkedText(const nlohmann::json& v, const char* key)
{
    std::string s = v.get<std::string>();
    if (s.find('\0') != std::string::npos)
        throw JsonRecordError(std::string("\"") + key + "\" holds a NUL character");
    return s;
}

}  // namespace

std::string JsonObjectReader::text(const char* key) const
{
    const auto& v = required(key);
    // The type is tested before get, which would otherwise throw the library's own type error
    // instead of JsonRecordError.
    if (!v.is_string())
        throw JsonRecordError(std::string("\"") + key + "\" is not a text");
    return checkedText(v, key);
}

bool JsonObjectReader::boolean(const char* key) const
{
    const auto& v = required(key);
    if (!v.is_boolean())
        throw JsonRecordError(std::string("\"") + key + "\" is not true or false");
    return v.get<bool>();
}

double JsonObjectReader::number(const char* key) const
{
    const auto& v = required(key);
    // Integers pass too, so 5 reads as 5.0; whole numbers beyond 2^53 may be rounded by the
    // conversion.
    if (!v.is_number())
        throw JsonRecordError(std::string("\"") + key + "\" is not a number");
    return v.get<double>();
}

const nlohmann::json& JsonObjectReader::array(const char* key) const
{
    const auto& v = required(key);
    if (!v.is_array())
        throw JsonRecordError(std::string("\"") + key + "\" is not an array");
    return v;
}

std::optional<std::string> JsonObjectReader::optionalText(const char* key) const
{
    const nlohmann::json* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw JsonRecordError(std::string("\"") + key + "\" is not a text");
    return checkedText(*v, key);
}

std::optional<double> JsonObjectReader::optionalNumber(const char* key) const
{
    const nlohmann::json* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw JsonRecordError(std::string("\"") + key + "\" is not a number");
    return v->get<double>();
}

std::optional<bool> JsonObjectReader::optionalBoolean(const char* key) const
{
    const nlohmann::json* v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw JsonRecordError(std::string("\"") + key + "\" is not true or false");
    return v->get<bool>();
}

nlohmann::json parseObject(std::string_view bytes)
{
    // The last argument turns parse exceptions off: broken input comes back as a discarded value
    // and is reported as JsonRecordError below.
    nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded())
        throw JsonRecordError("not valid JSON");
    if (!doc.is_object())
        throw JsonRecordError("not a JSON object");
    return doc;
}

std::string dumpCompact(const nlohmann::ordered_json& object)
{
    // Texts that are not UTF-8 (a Linux path may be any bytes) cannot be JSON
    // strings; the caller has checked that before, so a throw here is a bug.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

}  // namespace halvora::helper
