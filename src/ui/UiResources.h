#pragma once

namespace halvora::ui {

// Registers the symbol artwork of this library with Qt's resource system; a
// static library's resources need this once before first use.
void registerUiResources();

}  // namespace halvora::ui
