#pragma once

#include "diagnostics/InfoSection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace halvora::diagnostics {

// The section "Drive (Linux)" from the disk information tree of
// platform::driveInfoTree: Model, Connection / protocol, Type, Installation,
// Ejectable, Writable, Capacity, Block size, Partition scheme, the driver's
// name, Device path and Device node, each when the tree has a text for it.
// None when the tree is not a dictionary; an empty section when it has none
// of the keys.
std::vector<InfoSection> diskutilSections(const nlohmann::json& info, bool german);

// A section of the scalar entries of each dictionary on the way from the
// tree's root down to the one whose "bsd_name" is `diskName`, outer ones
// first. None when no dictionary names the disk or no row results.
std::optional<InfoSection> profilerSection(const nlohmann::json& tree, const std::string& title,
                                           const std::string& diskName, bool german);

// The chain of dictionaries from `node` down to the first one (depth first;
// a dictionary's own "bsd_name" is tested before its values, which are
// searched in key order) whose "bsd_name" text equals `diskName`. Lists add
// no link. Empty when none is found.
std::vector<const nlohmann::json*> findBSDNamePath(const nlohmann::json& node, const std::string& diskName);

// False for a dictionary and for a non-empty list that begins with one; true
// for everything else.
bool isScalarEntry(const nlohmann::json& value);

// Formatters of the drive section; none for a value of another kind.
std::optional<std::string> solidStateText(const nlohmann::json& value);
std::optional<std::string> internalText(const nlohmann::json& value, bool german);
std::optional<std::string> capacityText(const nlohmann::json& value, bool german);
std::optional<std::string> blockSizeText(const nlohmann::json& value);

}  // namespace halvora::diagnostics
