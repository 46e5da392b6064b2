#include "app/EntryPoint.h"
#include "app/HalvoraApp.h"
#include "diagnostics/BenchHelper.h"
#include "diagnostics/SmartHelper.h"
#include "helper/HelperFrame.h"
#include "imaging/RescueHelper.h"
#include "platform/RootEnvironment.h"
#include "platform/UserId.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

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

// The language of the launching session, as far as its locale variables
// tell; the job that would say it is not read yet.
bool sessionIsGerman()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v)
            return std::string_view(v).starts_with("de");
    return false;
}

// Which role, decided before any Qt code runs or reads an argument. Ends the
// process with 2 when a launcher raised it and the arguments are any other.
halvora::app::EntryChoice chooseEntry(const std::vector<std::string_view>& args)
{
    if (!halvora::platform::elevatedRoot())
        return halvora::app::chooseRole(args);
    auto choice = halvora::app::chooseElevatedRole(args);
    if (!choice) {
        std::fprintf(stderr, "%s\n", halvora::app::elevatedRefusal(sessionIsGerman()).c_str());
        std::exit(2);
    }
    return *choice;
}

}  // namespace

int main(int argc, char** argv)
{
    using halvora::app::EntryChoice;
    std::vector<std::string_view> args(argv, argv + argc);
    const EntryChoice choice = chooseEntry(args);
    if (choice.role != EntryChoice::Role::Window && halvora::platform::runningAsRoot())
        halvora::platform::confineEnvironment();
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
