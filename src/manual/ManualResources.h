#pragma once

namespace halvora::manual {

// Registers the manual's content file and figures with Qt's resource
// system; a static library's resources need this once before first use.
void registerManualResources();

}  // namespace halvora::manual
