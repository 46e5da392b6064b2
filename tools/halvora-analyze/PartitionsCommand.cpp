/*
 * Runs the partition finder on an image and prints one JSON line per partition, then one per note.
 * The exit status is 2 for unusable arguments and 0 otherwise.
 */
#include "Command.h"

#include "analysis/PartitionFinder.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace halvora::tools {

int runPartitions(const Arguments& args)
{
    // Without --search the finder gets a step of 0; a malformed number leaves `step` empty and
    // ends in the usage text.
    auto step = args.integer("search", 0);
    if (args.positional.size() != 1 || !step || *step < 0) {
        std::cerr << "usage: halvora-analyze partitions IMAGE [--search 4096|1048576]\n";
        return 2;
    }
    analysis::JobControl control;
    auto result = analysis::findPartitions(args.positional[0], *step, control, {}, args.option("german").has_value());
    for (const auto& p : result.partitions) {
        nlohmann::json line = {{"offset", p.offset}, {"name", p.fs},     {"fs", p.fs},
                               {"source", p.source}, {"label", p.label}, {"id", p.id}};
        // A partition without a known size has no "size" key, so readers must not count on it.
        if (p.size)
            line["size"] = *p.size;
        std::cout << line.dump() << "\n";
    }
    for (const auto& note : result.notes)
        std::cout << nlohmann::json{{"note", note}}.dump() << "\n";
    std::cout.flush();
    return 0;
}

}  // namespace halvora::tools
