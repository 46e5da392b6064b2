#pragma once

namespace halvora::app {

// Registers the logo and symbol artwork of this library with Qt's resource
// system; a static library's resources need this once before first use.
void registerAppResources();

}  // namespace halvora::app
