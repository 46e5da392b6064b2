#include "app/EntryPoint.h"

#include <algorithm>

namespace halvora::app {

namespace {

// The argument after the first exact `flag`, if the flag is not the last one.
const std::string_view* argumentAfter(const std::vector<std::string_view>& args, std::string_view flag)
{
    auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end() || std::next(it) == args.end())
        return nullptr;
    return &*std::next(it);
}

}  // namespace

EntryChoice chooseRole(const std::vector<std::string_view>& args)
{
    if (auto* path = argumentAfter(args, "--helper"))
        return {EntryChoice::Role::ImagingHelper, std::string(*path)};
    if (auto* path = argumentAfter(args, "--bench"))
        return {EntryChoice::Role::BenchHelper, std::string(*path)};
    if (auto* disk = argumentAfter(args, "--smart"))
        return {EntryChoice::Role::SmartReader, std::string(*disk)};
    return {};
}

}  // namespace halvora::app
