/*
 * Scans the kernel's name and number pairs until "rchar:"; an unopened file ends the loop at once.
 */
#include "support/ProcessIo.h"

#include <fstream>
#include <string>

namespace halvora::test {

std::int64_t bytesReadSoFar()
{
    std::ifstream f("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (f >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

}  // namespace halvora::test
