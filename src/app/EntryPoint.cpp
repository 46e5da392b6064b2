/*
 * Maps the command line to the role the process takes, with one lenient and one strict reading.
 * chooseRole() searches the whole list and falls back to the window, while chooseElevatedRole()
 * accepts a single fixed shape and otherwise returns none, the case for which elevatedRefusal()
 * has the text.
 */
#include "app/EntryPoint.h"

#include <algorithm>
#include <utility>

namespace halvora::app {

namespace {

// The argument after the first exact `flag`, if the flag is not the last one.
const std::string_view* argumentAfter(const std::vector<std::string_view>& args, std::string_view flag)
{
    auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end() || std::next(it) == args.end())
        return nullptr;
    // Points into args, so it is valid only as long as that vector; the callers copy the text at
    // once.
    return &*std::next(it);
}

}  // namespace

EntryChoice chooseRole(const std::vector<std::string_view>& args)
{
    // A flag without a value falls through to the next test: [exe, "--bench", "a", "--helper"]
    // gives BenchHelper with "a".
    if (auto* path = argumentAfter(args, "--helper"))
        return {EntryChoice::Role::ImagingHelper, std::string(*path)};
    if (auto* path = argumentAfter(args, "--bench"))
        return {EntryChoice::Role::BenchHelper, std::string(*path)};
    if (auto* disk = argumentAfter(args, "--smart"))
        return {EntryChoice::Role::SmartReader, std::string(*disk)};
    return {};
}

std::optional<EntryChoice> chooseElevatedRole(const std::vector<std::string_view>& args)
{
    // This makes reading args[1] and args[2] valid and rejects additions: [exe, "--smart", "x",
    // "--helper", "y"] has five entries and gives none, though chooseRole() would answer
    // ImagingHelper.
    if (args.size() != 3)
        return std::nullopt;
    using Role = EntryChoice::Role;
    const std::pair<std::string_view, Role> modes[] = {
        {"--helper", Role::ImagingHelper}, {"--bench", Role::BenchHelper}, {"--smart", Role::SmartReader}};
    for (const auto& [flag, role] : modes)
        if (args[1] == flag)
            return EntryChoice{role, std::string(args[2])};
    return std::nullopt;
}

std::string elevatedRefusal(bool german)
{
    if (german)
        return "halvora: Mit Administratorrechten läuft nur „--helper <Auftrag>“, „--bench <Auftrag>“ oder "
               "„--smart <Laufwerk>“ ohne weitere Argumente; nichts wurde gestartet.";
    return "halvora: with administrator rights only “--helper <job>”, “--bench <job>” or “--smart <disk>” run, "
           "with no other argument; nothing was started.";
}

}  // namespace halvora::app
