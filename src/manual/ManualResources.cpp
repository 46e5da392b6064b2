#include "manual/ManualResources.h"

#include <QtGlobal>

// The resource macro declares a function of the global namespace, so it must
// be expanded outside every namespace.
static void initManualResources()
{
    Q_INIT_RESOURCE(manual);
}

namespace halvora::manual {

void registerManualResources()
{
    static const bool done = [] {
        initManualResources();
        return true;
    }();
    (void)done;
}

}  // namespace halvora::manual
