#include "app/EntryPoint.h"
#include "app/HalvoraApp.h"
#include "helper/HelperFrame.h"
#include "imaging/RescueHelper.h"

int main(int argc, char** argv)
{
    using halvora::app::EntryChoice;
    std::vector<std::string_view> args(argv, argv + argc);
    EntryChoice choice = halvora::app::chooseRole(args);
    switch (choice.role) {
    case EntryChoice::Role::ImagingHelper:
        halvora::helper::runHelper(choice.jobPath, halvora::imaging::rescueHelperMode());
    case EntryChoice::Role::BenchHelper:
        // The benchmark helper comes with the drive diagnostics; until then
        // this role starts the window application like any other call.
    case EntryChoice::Role::Window:
        break;
    }
    return halvora::app::runApplication(argc, argv);
}
