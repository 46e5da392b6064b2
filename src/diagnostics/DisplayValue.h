#pragma once

#include "diagnostics/InfoRow.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvora::diagnostics {

// The display text of one value read from a tool's answer: "Yes"/"No"
// ("Ja"/"Nein") for a boolean, a number in its plain form (512, 0.5), a text
// unless empty, a list of such values joined with ", ", raw bytes as
// "<count> Bytes". Dictionaries, nulls, empty texts and lists that leave
// nothing give none.
std::optional<std::string> displayValue(const nlohmann::json& value, bool german);

// displayValue of each element, those without a text left out.
std::vector<std::string> displayValues(const nlohmann::json& list, bool german);

// The plain text of a JSON number: integers in decimal, fractions in their
// shortest exact form ("0.5", "1e+30").
std::string numberText(const nlohmann::json& number);

// One row per shown value of `dictionary`, keys in code-point order on every
// level; nested dictionaries stand at their key's place with labels
// "<outer> › <inner>". Labels drop a leading "spnvme_", "sp_", "spusb_" (in
// this order), then one leading "_", and show every other "_" as a blank.
// Keys in `skip` are left out at every depth, with all they hold. All rows
// have level Neutral.
std::vector<InfoRow> flattenRows(const nlohmann::json& dictionary, const std::string& prefix,
                                 const std::set<std::string>& skip, bool german);

// The label of one raw key under `prefix`, by the rule above.
std::string rowLabel(const std::string& key, const std::string& prefix);

}  // namespace halvora::diagnostics
