#pragma once

#include "platform/DiskTree.h"
#include "ui/SourceItem.h"

#include <optional>
#include <string>
#include <vector>

namespace halvora::ui {

// The drive list: each whole drive directly followed by its partitions, in
// the system's order. Empty when lsblk cannot run or answers nonsense.
// Blocks for one lsblk run; call it off the main thread. Words are chosen
// by the language setting at the moment of the call.
std::vector<SourceItem> listSources();

// The same from an lsblk answer (none: lsblk could not be started).
std::vector<SourceItem> listSourcesFrom(const std::optional<std::string>& lsblkAnswer, bool german);

// The rows of a disk tree.
std::vector<SourceItem> sourcesFromTree(const platform::DiskTree& tree, bool german);

// The label of the drive list's Refresh button, on every screen that lists
// drives.
struct RefreshButtonLabel {
    QString text;
    const char* symbol;
};
RefreshButtonLabel refreshButtonLabel();

}  // namespace halvora::ui
