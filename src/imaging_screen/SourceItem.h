#pragma once

#include "ui/SourceItem.h"

namespace halvora::imaging_screen {

using ui::SourceItem;

}  // namespace halvora::imaging_screen
