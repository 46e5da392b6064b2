/*
 * Builds report sections from system data in JSON form. diskutilSections picks known keys of a
 * flat drive description in a fixed order, while profilerSection searches a device tree for a disk
 * and shows the plain values of each object on the way to it. The small text functions each format
 * one kind of value and give none for a type they don't expect.
 */
#include "diagnostics/SystemSections.h"

#include "diagnostics/DisplayValue.h"
#include "diagnostics/ReportCount.h"
#include "imaging/ByteCount.h"

#include <functional>

namespace halvora::diagnostics {

using nlohmann::json;

namespace {

using Formatter = std::function<std::optional<std::string>(const json&, bool)>;

struct DriveRow {
    const char* key;
    const char* english;
    const char* german;
    // May also return none for a value it can't handle; diskutilSections then falls back to
    // displayValue.
    Formatter format;  // none: displayValue alone
};

// The order here is the order of the rows on the card; keys of the input that are not listed are
// not shown.
const std::vector<DriveRow>& driveRows()
{
    static const std::vector<DriveRow> kRows = {
        {"MediaName", "Model", "Modell", nullptr},
        {"BusProtocol", "Connection / protocol", "Anschluss / Protokoll", nullptr},
        {"SolidState", "Type", "Typ", [](const json& v, bool) { return solidStateText(v); }},
        {"Internal", "Installation", "Einbau", internalText},
        {"Ejectable", "Ejectable", "Auswerfbar", nullptr},
        {"WritableMedia", "Writable", "Beschreibbar", nullptr},
        {"TotalSize", "Capacity", "Kapazität", capacityText},
        {"DeviceBlockSize", "Block size", "Blockgröße", [](const json& v, bool) { return blockSizeText(v); }},
        {"Content", "Partition scheme", "Partitionsschema", nullptr},
        {"IORegistryEntryName", "Driver", "Treiber", nullptr},
        {"DeviceTreePath", "Device path", "Gerätepfad", nullptr},
        {"DeviceNode", "Device node", "Gerätedatei", nullptr},
    };
    return kRows;
}

}  // namespace

std::optional<std::string> solidStateText(const json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>() ? "SSD" : "HDD";
}

std::optional<std::string> internalText(const json& value, bool german)
{
    if (!value.is_boolean())
        return std::nullopt;
    if (value.get<bool>())
        return german ? "intern" : "internal";
    return german ? "extern" : "external";
}

// Shows the formatted size followed by the byte count. The formatter gets a limited value, while
// the count in brackets is the counter's full text.
std::optional<std::string> capacityText(const json& value, bool german)
{
    if (!value.is_number() || value.is_boolean())
        return std::nullopt;
    auto n = readCount(value);
    if (!n)
        return std::nullopt;
    return imaging::formatByteCount(formatterBytes(n->value), german) + " (" + n->text + " Bytes)";
}

std::optional<std::string> blockSizeText(const json& value)
{
    if (!value.is_number() || value.is_boolean())
        return std::nullopt;
    return numberText(value) + " Bytes";
}

// An object always gives exactly one section, even when none of the keys is present and it has no
// rows; other input gives an empty list.
std::vector<InfoSection> diskutilSections(const json& info, bool german)
{
    if (!info.is_object())
        return {};
    InfoSection section = InfoSection::make(german ? "Laufwerk (Linux)" : "Drive (Linux)");
    for (const DriveRow& row : driveRows()) {
        auto it = info.find(row.key);
        if (it == info.end())
            continue;
        std::optional<std::string> text;
        if (row.format)
            text = row.format(*it, german);
        // Reached without a formatter or after one declined, so a SolidState value that is not a
        // boolean can still be shown as it is.
        if (!text)
            text = displayValue(*it, german);
        if (text)
            section.rows.push_back(InfoRow::make(german ? row.german : row.english, std::move(*text)));
    }
    std::vector<InfoSection> sections;
    sections.push_back(std::move(section));
    return sections;
}

// Tells a node's own values from its child nodes. An array is judged by its first element alone,
// and an empty one counts as plain.
bool isScalarEntry(const json& value)
{
    if (value.is_object())
        return false;
    return !(value.is_array() && !value.empty() && value.front().is_object());
}

// Searches depth first and returns the objects from the outermost down to the one whose bsd_name
// is the disk; empty when there is no match. The first match wins. Arrays are searched but not
// part of the chain, so every pointer leads to an object. The pointers aim into the tree, which
// has to outlive them.
std::vector<const json*> findBSDNamePath(const json& node, const std::string& diskName)
{
    if (node.is_object()) {
        auto own = node.find("bsd_name");
        if (own != node.end() && own->is_string() && own->get_ref<const std::string&>() == diskName)
            return {&node};
        for (const auto& [key, value] : node.get_ref<const json::object_t&>()) {
            auto chain = findBSDNamePath(value, diskName);
            if (!chain.empty()) {
                // Each level puts itself in front as the recursion returns, which leaves the
                // outermost object first.
                chain.insert(chain.begin(), &node);
                return chain;
            }
        }
        return {};
    }
    if (node.is_array()) {
        for (const json& element : node) {
            auto chain = findBSDNamePath(element, diskName);
            if (!chain.empty())
                return chain;
        }
    }
    return {};
}

// Rows run from the outermost object to the disk itself, so facts about what the disk is attached
// to come before its own.
std::optional<InfoSection> profilerSection(const json& tree, const std::string& title, const std::string& diskName,
                                           bool german)
{
    std::vector<InfoRow> rows;
    for (const json* dictionary : findBSDNamePath(tree, diskName)) {
        // Child nodes are filtered out before flattening; otherwise each ancestor would bring in
        // its whole subtree, with the disk's siblings and the disk's own rows again.
        json kept = json::object();
        for (const auto& [key, value] : dictionary->get_ref<const json::object_t&>())
            if (isScalarEntry(value))
                kept[key] = value;
        auto more = flattenRows(kept, "", {}, german);
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    // No match, or a match without anything to show, gives no section instead of an empty card.
    if (rows.empty())
        return std::nullopt;
    return InfoSection::make(title, std::move(rows));
}

}  // namespace halvora::diagnostics
