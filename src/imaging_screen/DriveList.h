#pragma once

#include "imaging_screen/SourceItem.h"
#include "ui/DriveList.h"

namespace halvora::imaging_screen {

using ui::listSources;
using ui::listSourcesFrom;
using ui::sourcesFromTree;

}  // namespace halvora::imaging_screen
