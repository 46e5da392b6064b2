#include "app/AppResources.h"
#include <QtGlobal>


// The resource macro declares a function of the global namespace, so it must
// be expanded outside every namespace.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace halvora::app {

void registerAppResources()
{
    static const bool done = [] {
        initAppResources();
        return true;
    }();
    (void)done;
}

}  // namespace halvora::app
