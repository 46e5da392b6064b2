#include "app/HalvoraApp.h"

#include <cstdio>

namespace halvora::app {

int runApplication(int, char**)
{
    // The window application is not built yet; say how the helper is used.
    std::fputs("Usage: halvora --helper <job.json>\n", stdout);
    return 0;
}

}  // namespace halvora::app
