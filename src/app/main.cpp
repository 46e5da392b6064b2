#include "app/EntryPoint.h"
#include "app/HalvoraApp.h"
#include "imaging/HelperMain.h"

int main(int argc, char** argv)
{
    using halvora::app::EntryChoice;
    std::vector<std::string_view> args(argv, argv + argc);
    EntryChoice choice = halvora::app::chooseRole(args);
    switch (choice.role) {
    case EntryChoice::Role::ImagingHelper:
        halvora::imaging::helperMain(choice.jobPath);
    case EntryChoice::Role::BenchHelper:
        // The benchmark helper comes with the drive diagnostics; until then
        // this role starts the window application like any other call.
    case EntryChoice::Role::Window:
        break;
    }
    return halvora::app::runApplication(argc, argv);
}
