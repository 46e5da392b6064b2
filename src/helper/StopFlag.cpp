/*
 * Keeps the stop request in one atomic; repeated signals leave it at 1.
 */
#include "helper/StopFlag.h"

namespace halvora::helper {

std::atomic<std::int32_t> stopFlag{0};

void setStopFlag()
{
    stopFlag.store(1);
}

void clearStopFlag()
{
    stopFlag.store(0);
}

void onHelperSignal(int)
{
    setStopFlag();
}

}  // namespace halvora::helper
