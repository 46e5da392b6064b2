#include "app/EntryPoint.h"
#include "app/HalvoraApp.h"
#include "diagnostics/BenchMain.h"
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
        halvora::diagnostics::benchMain(choice.jobPath);
    case EntryChoice::Role::Window:
        break;
    }
    return halvora::app::runApplication(argc, argv);
}
