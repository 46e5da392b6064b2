#include "app/EntryPoint.h"
#include "app/HalvoraApp.h"
#include "diagnostics/BenchHelper.h"
#include "diagnostics/SmartHelper.h"
#include "helper/HelperFrame.h"
#include "imaging/RescueHelper.h"

#include <cstdio>

namespace {

// `--smart <disk>`: smartctl's answer on standard output and 0, or nothing
// and 1. The window reads the pipe; nothing is written anywhere else.
int runSmartReader(const std::string& diskName)
{
    auto answer = halvora::diagnostics::smartHelperAnswer(diskName);
    if (!answer)
        return 1;
    if (std::fwrite(answer->data(), 1, answer->size(), stdout) != answer->size() || std::fflush(stdout) != 0)
        return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    using halvora::app::EntryChoice;
    std::vector<std::string_view> args(argv, argv + argc);
    EntryChoice choice = halvora::app::chooseRole(args);
    switch (choice.role) {
    case EntryChoice::Role::ImagingHelper:
        halvora::helper::runHelper(choice.jobPath, halvora::imaging::rescueHelperMode());
    case EntryChoice::Role::SmartReader:
        // No job file: the frame's job decoding does not apply.
        return runSmartReader(choice.jobPath);
    case EntryChoice::Role::BenchHelper:
        halvora::helper::runHelper(choice.jobPath, halvora::diagnostics::benchHelperMode(choice.jobPath));
    case EntryChoice::Role::Window:
        break;
    }
    return halvora::app::runApplication(argc, argv);
}
