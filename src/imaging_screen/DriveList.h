#pragma once

#include "ui/DriveList.h"

namespace halvora::imaging_screen {

using ui::listSources;
using ui::listSourcesFrom;
using ui::sourcesFromTree;

}  // namespace halvora::imaging_screen
