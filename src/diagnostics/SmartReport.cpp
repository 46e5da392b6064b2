/*
 * Turns smartctl's parsed answer into the sections and the summary of a drive report.
 * applySmartctl drives the work: general device facts are flattened first, then come the health
 * values, the SATA attributes and the NVMe error log. Lookups go through helpers that give null
 * for a missing key or a wrong type, so an incomplete answer costs rows instead of throwing.
 * Counters are read as ReportCount, whose text is shown while its value picks the level. The
 * summary takes copies of chosen health rows, so it must be filled before those rows are moved
 * into their section.
 */
#include "diagnostics/SmartReport.h"

#include "diagnostics/Bilingual.h"
#include "diagnostics/DisplayValue.h"
#include "imaging/ByteCount.h"

#include <algorithm>
#include <functional>
#include <map>

namespace halvora::diagnostics {

using nlohmann::json;

namespace {

// One NVMe data unit: 1000 blocks of 512 bytes.
constexpr unsigned __int128 kDataUnitBytes = 512000;

using Rule = std::function<Level(const ReportCount&)>;
using Format = std::function<std::string(const ReportCount&, bool)>;

// The pointer aims into `object` and is good only while that JSON lives unchanged. Asking a value
// that is not an object gives null, which lets lookups be chained without a type check first.
const json* member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json* dictionaryAt(const json& object, const char* key)
{
    const json* v = member(object, key);
    return v && v->is_object() ? v : nullptr;
}

const std::string* textAt(const json& object, const char* key)
{
    const json* v = member(object, key);
    return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// Accepts null and answers false, so callers may pass a failed lookup straight in. One element of
// another type rejects the whole list, while an empty list passes; whoever needs entries has to
// test for that as well.
bool isListOfDictionaries(const json* v)
{
    if (!v || !v->is_array())
        return false;
    for (const json& element : *v)
        if (!element.is_object())
            return false;
    return true;
}

// The rows of the NVMe health log, each keyed by the raw key it came from so
// the summary can take copies of chosen ones.
struct HealthRows {
    std::vector<InfoRow> rows;
    // Holds positions in `rows` rather than pointers, because a growing vector moves its elements.
    // Rows must therefore not be removed or reordered while this map is in use.
    std::map<std::string, std::size_t> byKey;

    void add(const std::string& key, InfoRow row)
    {
        // The size before the push is the index the new row will get.
        byKey[key] = rows.size();
        rows.push_back(std::move(row));
    }
};

// How one counter of the health log becomes a row. `format` is called for every counter found and
// must be set; only `rule` may be empty.
struct HealthField {
    const char* key;
    const char* english;
    const char* german;
    Format format;
    Rule rule;  // none: neutral
};

// Only the pointer is captured, so the suffix has to outlive the returned function, as a string
// literal does. The language flag is ignored because these units read the same in both.
Format suffixed(const char* suffix)
{
    return [suffix](const ReportCount& n, bool) { return numberWithSuffix(n, suffix); };
}

std::string countText(const ReportCount& n, bool)
{
    return n.text;
}

// The table order is the order of the rows on screen. A new counter needs only an entry here, plus
// one in kSummaryHealthKeys if the summary should show it too.
const std::vector<HealthField>& healthFields()
{
    static const std::vector<HealthField> kFields = {
        {"critical_warning", "Critical warning (bit field)", "Kritische Warnung (Bitfeld)", countText, redUnlessZero},
        {"temperature", "Temperature", "Temperatur", suffixed(" °C"), temperatureLevel},
        {"available_spare", "Available spare", "Ersatzspeicher verfügbar", suffixed(" %"), spareLevel},
        {"available_spare_threshold", "Available spare threshold", "Schwelle für Ersatzspeicher", suffixed(" %"),
         nullptr},
        {"percentage_used", "Wear (life used)", "Verschleiß (verbrauchte Lebensdauer)", suffixed(" %"), wearLevel},
        {"data_units_read", "Data read", "Gelesene Datenmenge", dataUnitsText, nullptr},
        {"data_units_written", "Data written", "Geschriebene Datenmenge", dataUnitsText, nullptr},
        {"host_reads", "Host read commands", "Lesebefehle des Hosts", countText, nullptr},
        {"host_writes", "Host write commands", "Schreibbefehle des Hosts", countText, nullptr},
        {"controller_busy_time", "Controller busy time", "Controller-Aktivzeit", suffixed(" min"), nullptr},
        {"power_cycles", "Power cycles", "Einschaltvorgänge", countText, nullptr},
        {"power_on_hours", "Power-on hours", "Betriebsstunden", hoursText, nullptr},
        {"unsafe_shutdowns", "Unsafe shutdowns", "Unsichere Abschaltungen", countText, orangeAbove100},
        {"media_errors", "Media and data integrity errors", "Medien- und Datenintegritätsfehler", countText,
         redUnlessZero},
        {"num_err_log_entries", "Error log entries", "Einträge im Fehlerprotokoll", countText, orangeUnlessZero},
        {"warning_temp_time", "Time above warning temperature", "Zeit über Warntemperatur", suffixed(" min"),
         orangeUnlessZero},
        {"critical_comp_time", "Time above critical temperature", "Zeit über kritischer Temperatur", suffixed(" min"),
         redUnlessZero},
    };
    return kFields;
}

// Health rows copied into the summary, in this order.
constexpr const char* kSummaryHealthKeys[] = {"percentage_used", "available_spare", "data_units_written",
                                              "unsafe_shutdowns", "media_errors"};

// Walks the field table rather than the log, so keys of the log without an entry give no row here.
// A counter that is missing, negative or not a number is passed over. For example, percentage_used
// 85 becomes "85 %" with level Attention, since wearLevel turns at 80.
HealthRows nvmeHealthRows(const json& log, bool german)
{
    HealthRows health;
    for (const HealthField& field : healthFields()) {
        auto n = readCount(log, field.key);
        if (!n)
            continue;
        // Calling an empty std::function throws, so a field without a rule has to be caught here.
        Level level = field.rule ? field.rule(*n) : Level::Neutral;
        health.add(field.key,
                   InfoRow::make(bilingual(german, field.english, field.german), field.format(*n, german), level));
    }
    // The sensors come as an array, which readCount does not read, so they are handled apart from
    // the table. All readings share one neutral row: texts "41" and "45" give "41 / 45 °C".
    if (const json* sensors = member(log, "temperature_sensors"); sensors && sensors->is_array()) {
        auto parts = displayValues(*sensors, german);
        if (!parts.empty()) {
            std::string joined = parts.front();
            for (std::size_t i = 1; i < parts.size(); ++i)
                joined += " / " + parts[i];
            health.add("temperature_sensors",
                       InfoRow::make(bilingual(german, "Temperature sensors", "Temperatursensoren"), joined + " °C"));
        }
    }
    return health;
}

// Stands in for the NVMe log when the answer has none. Both rows stay neutral, and the hours are
// shown without the day count that the summary adds.
std::vector<InfoRow> otherDriveHealthRows(const json& answer, bool german)
{
    std::vector<InfoRow> rows;
    if (auto n = readCount(answer, "power_cycle_count"))
        rows.push_back(InfoRow::make(bilingual(german, "Power cycles", "Einschaltvorgänge"), n->text));
    if (const json* time = dictionaryAt(answer, "power_on_time"))
        if (auto hours = readCount(*time, "hours"))
            rows.push_back(InfoRow::make(bilingual(german, "Power-on hours", "Betriebsstunden"), hours->text + " h"));
    return rows;
}

// Each fact is looked up on its own and leaves no gap when absent. The order of the pushes is the
// order the user sees, and applySmartctl appends the NVMe rows after these.
std::vector<InfoRow> topLevelSummary(const json& answer, bool german)
{
    // The health verdict is the first fact the evaluation settles, yet the
    // model's row stands first in the list the user reads.
    std::optional<InfoRow> health;
    // Only a real boolean gives a verdict. A missing or oddly typed `passed` leaves the row out
    // instead of passing for a failure.
    if (const json* status = dictionaryAt(answer, "smart_status"))
        if (const json* passed = member(*status, "passed"); passed && passed->is_boolean())
            health = passed->get<bool>()
                         ? InfoRow::make(bilingual(german, "Overall SMART health", "SMART-Gesamtzustand"),
                                         bilingual(german, "OK (PASSED)", "In Ordnung (PASSED)"), Level::Good)
                         : InfoRow::make(bilingual(german, "Overall SMART health", "SMART-Gesamtzustand"),
                                         bilingual(german, "FAILING (FAILED)", "FEHLERHAFT (FAILED)"), Level::Critical);
    std::vector<InfoRow> rows;
    if (const std::string* model = textAt(answer, "model_name"))
        rows.push_back(InfoRow::make(bilingual(german, "Model", "Modell"), *model));
    if (health)
        rows.push_back(std::move(*health));
    if (const std::string* firmware = textAt(answer, "firmware_version"))
        rows.push_back(InfoRow::make("Firmware", *firmware));
    if (const json* capacity = dictionaryAt(answer, "user_capacity"))
        if (auto bytes = readCount(*capacity, "bytes"))
            rows.push_back(InfoRow::make(bilingual(german, "Capacity", "Kapazität"),
                                         imaging::formatByteCount(formatterBytes(bytes->value), german)));
    if (const json* temperature = dictionaryAt(answer, "temperature"))
        if (auto current = readCount(*temperature, "current"))
            rows.push_back(InfoRow::make(bilingual(german, "Temperature", "Temperatur"),
                                         numberWithSuffix(*current, " °C"), temperatureLevel(*current)));
    if (const json* time = dictionaryAt(answer, "power_on_time"))
        if (auto hours = readCount(*time, "hours"))
            rows.push_back(
                InfoRow::make(bilingual(german, "Power-on hours", "Betriebsstunden"), hoursText(*hours, german)));
    return rows;
}

// Builds a row such as "5 Reallocated Sector Ct" from id 5 and the name "Reallocated_Sector_Ct"; a
// missing id or name shows as "?". With value 100, worst 100, threshold 10 and raw "0" the English
// text reads "value 100 · worst 100 · threshold 10 · raw 0", and the level is Neutral because 100
// is above 10.
InfoRow ataAttributeRow(const json& attribute, bool german)
{
    std::string key;
    auto id = readCount(attribute, "id");
    key = id ? id->text : "?";
    key += ' ';
    if (const std::string* name = textAt(attribute, "name")) {
        std::string shown = *name;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        key += shown;
    } else {
        key += '?';
    }
    // Stands in for numbers the attribute lacks. A missing threshold thus counts as not set, and
    // the row can't turn critical.
    const ReportCount zero{0, "0", false};
    const ReportCount value = readCount(attribute, "value").value_or(zero);
    const ReportCount worst = readCount(attribute, "worst").value_or(zero);
    const ReportCount thresh = readCount(attribute, "thresh").value_or(zero);
    // The raw value is shown in the answer's own text form and plays no part in the level; without
    // that text the label stands alone.
    std::string raw;
    if (const json* rawValue = dictionaryAt(attribute, "raw"))
        if (const std::string* text = textAt(*rawValue, "string"))
            raw = *text;
    const std::string dot = " \u00B7 ";
    std::string shown = std::string(bilingual(german, "value", "Wert")) + " " + value.text + dot +
                        bilingual(german, "worst", "schlechtester") + " " + worst.text + dot +
                        bilingual(german, "threshold", "Schwelle") + " " + thresh.text + dot +
                        bilingual(german, "raw", "Rohwert") + " " + raw;
    return InfoRow::make(std::move(key), std::move(shown), ataAttributeLevel(value.value, thresh.value));
}

// A SATA table that is missing or malformed gives no rows, and appendSection then leaves the card
// out altogether.
std::vector<InfoRow> ataAttributeRows(const json& answer, bool german)
{
    std::vector<InfoRow> rows;
    const json* attributes = dictionaryAt(answer, "ata_smart_attributes");
    const json* table = attributes ? member(*attributes, "table") : nullptr;
    if (!isListOfDictionaries(table))
        return rows;
    for (const json& attribute : *table)
        rows.push_back(ataAttributeRow(attribute, german));
    return rows;
}

std::vector<InfoRow> nvmeErrorLogRows(const json& answer, bool german)
{
    const json* log = dictionaryAt(answer, "nvme_error_information_log");
    if (!log)
        return {};
    // The entries themselves are left out of the flattened rows; the row added below gives only
    // their number.
    std::vector<InfoRow> rows = flattenRows(*log, "", {"table"}, german);
    const json* table = member(*log, "table");
    // An empty table adds no row, so the Attention level appears only when errors were logged.
    if (isListOfDictionaries(table) && !table->empty())
        rows.push_back(InfoRow::make(bilingual(german, "Entries in the table", "Einträge in der Tabelle"),
                                     std::to_string(table->size()), Level::Attention));
    return rows;
}

void appendSection(DriveReport& report, const char* title, std::vector<InfoRow> rows)
{
    if (!rows.empty())
        report.sections.push_back(InfoSection::make(title, std::move(rows)));
}

}  // namespace

const std::set<std::string>& deviceSectionSkipKeys()
{
    // The attribute table and the two NVMe logs get cards of their own from applySmartctl, and
    // temperature and power-on time reach the summary. Others, such as ata_smart_data and
    // nvme_namespaces, have no other place in this evaluation, so taking them off the list is what
    // would show them.
    static const std::set<std::string> kSkip = {
        "smartctl",
        "json_format_version",
        "local_time",
        "nvme_smart_health_information_log",
        "temperature",
        "power_cycle_count",
        "power_on_time",
        "ata_smart_attributes",
        "nvme_error_information_log",
        "ata_smart_error_log",
        "ata_smart_self_test_log",
        "ata_smart_data",
        "ata_smart_selective_self_test_log",
        "ata_sct_capabilities",
        "nvme_namespaces",
    };
    return kSkip;
}

// The stricter limit is tested first, here and in the two rules below; swapped, 85 would stop at
// Attention. A saturated reading holds the largest value and so rates Critical.
Level temperatureLevel(const ReportCount& c)
{
    if (c.value >= 80)
        return Level::Critical;
    return c.value >= 70 ? Level::Attention : Level::Good;
}

// Runs the other way round from temperature and wear: the lower the figure, the worse the level.
Level spareLevel(const ReportCount& p)
{
    if (p.value <= 10)
        return Level::Critical;
    return p.value <= 30 ? Level::Attention : Level::Good;
}

Level wearLevel(const ReportCount& p)
{
    if (p.value >= 100)
        return Level::Critical;
    return p.value >= 80 ? Level::Attention : Level::Good;
}

Level redUnlessZero(const ReportCount& n)
{
    return n.value == 0 ? Level::Good : Level::Critical;
}

Level orangeUnlessZero(const ReportCount& n)
{
    return n.value == 0 ? Level::Good : Level::Attention;
}

// A low count stays Neutral rather than Good: 100 is still Neutral, 101 is Attention.
Level orangeAbove100(const ReportCount& n)
{
    return n.value > 100 ? Level::Attention : Level::Neutral;
}

// A threshold of 0 means none is set, so even value 0 stays Neutral then. With threshold 36, value
// 36 is already Critical and 37 is not.
Level ataAttributeLevel(std::uint64_t value, std::uint64_t threshold)
{
    return threshold > 0 && value <= threshold ? Level::Critical : Level::Neutral;
}

// Appends to the text, not to `value`, so a counter beyond 64 bits keeps its own digits. The
// suffix brings its own leading space.
std::string numberWithSuffix(const ReportCount& n, const std::string& suffix)
{
    return n.text + suffix;
}

std::string hoursText(const ReportCount& hours, bool german)
{
    // Beyond 64 bits there is no honest day count to give.
    if (hours.saturated)
        return hours.text + " h";
    // Integer division drops the started day: 100 hours give 4 days.
    return hours.text + " h (" + std::to_string(hours.value / 24) + " " + bilingual(german, "days", "Tage") + ")";
}

std::string dataUnitsText(const ReportCount& units, bool german)
{
    // Widening before the multiplication matters: from about 3.6e13 units on, the product no
    // longer fits 64 bits. 2,000,000 units make 1,024,000,000,000 bytes.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(units.value) * kDataUnitBytes;
    return imaging::formatByteCount(formatterBytes(bytes), german) + " (" + units.text + " " +
           bilingual(german, "units", "Einheiten") + ")";
}

// Compares whole labels, so the wording here has to match the one topLevelSummary uses. If they
// drift apart, applySmartctl adds a second hours row to the summary.
bool hasPowerOnHoursRow(const std::vector<InfoRow>& rows, bool german)
{
    const std::string label = bilingual(german, "Power-on hours", "Betriebsstunden");
    for (const InfoRow& row : rows)
        if (row.key == label)
            return true;
    return false;
}

// Appends sections to those already in the report but replaces its summary. The order of the
// appendSection calls is the order of the cards.
void applySmartctl(const json& answer, DriveReport& report, bool german)
{
    // Set on every call, even when the answer yields no rows.
    report.smartValuesRead = true;
    appendSection(report, bilingual(german, "Device (smartctl)", "Gerät (smartctl)"),
                  flattenRows(answer, "", deviceSectionSkipKeys(), german));
    std::vector<InfoRow> summary = topLevelSummary(answer, german);
    std::vector<InfoRow> health;
    // The presence of the NVMe log as an object decides which kind of health rows is built; the
    // two are never mixed.
    if (const json* log = dictionaryAt(answer, "nvme_smart_health_information_log")) {
        HealthRows nvme = nvmeHealthRows(*log, german);
        // Copies rather than moves, since the same rows also fill the health card. A copy keeps
        // the id of its original, and keys the log did not have are skipped.
        for (const char* key : kSummaryHealthKeys)
            if (auto it = nvme.byKey.find(key); it != nvme.byKey.end())
                summary.push_back(nvme.rows[it->second]);
        // Fallback for answers that carry the hours only inside the NVMe log. If the top level had
        // them, topLevelSummary has added the row and a second one would repeat it.
        if (auto hours = readCount(*log, "power_on_hours"); hours && !hasPowerOnHoursRow(summary, german))
            summary.push_back(
                InfoRow::make(bilingual(german, "Power-on hours", "Betriebsstunden"), hours->text + " h"));
        // Has to come after the copies above, which read nvme.rows.
        health = std::move(nvme.rows);
    } else {
        health = otherDriveHealthRows(answer, german);
    }
    appendSection(report, bilingual(german, "Health and wear", "Gesundheit und Verschleiß"), std::move(health));
    appendSection(report, bilingual(german, "SMART attributes (SATA)", "SMART-Attribute (SATA)"),
                  ataAttributeRows(answer, german));
    appendSection(report, bilingual(german, "NVMe error log", "NVMe-Fehlerprotokoll"),
                  nvmeErrorLogRows(answer, german));
    report.summary = std::move(summary);
}

}  // namespace halvora::diagnostics
