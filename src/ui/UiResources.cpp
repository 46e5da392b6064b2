#include "ui/UiResources.h"

#include <QtGlobal>

// The resource macro declares a function of the global namespace, so it must
// be expanded outside every namespace.
static void initUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace halvora::ui {

void registerUiResources()
{
    static const bool done = [] {
        initUiResources();
        return true;
    }();
    (void)done;
}

}  // namespace halvora::ui
