/*
 * Turns the arguments of one command into a configured carving engine, runs it and reports in JSON
 * lines. The engine hands each hit to a callback that prints it, and a closing line with "done"
 * follows, carrying the error if there was one. The exit status is 2 for unusable arguments, 1
 * when the run reports an error and 0 otherwise.
 */
#include "Command.h"

#include "analysis/CarveEngine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace halvora::tools {

namespace {

// Without --kinds the whole table is used. "png,jpg" and "jpg,png" give the same result, and a
// repeated id adds nothing, because the filter walks the table and not the list.
std::optional<std::vector<analysis::FileSig>> chosenSigs(const Arguments& args)
{
    auto kinds = args.option("kinds");
    if (!kinds)
        return analysis::FileSig::all();
    std::vector<std::string> ids;
    std::stringstream list(*kinds);
    for (std::string id; std::getline(list, id, ',');)
        ids.push_back(id);
    std::vector<analysis::FileSig> sigs;
    // Table order is the order in which signatures are tried.
    for (const auto& sig : analysis::FileSig::all())
        if (std::find(ids.begin(), ids.end(), sig.id) != ids.end())
            sigs.push_back(sig);
    // The filter above silently passes over an id that matches nothing, so this second pass is
    // what turns a mistyped kind into an error.
    for (const auto& id : ids)
        if (!analysis::FileSig::byId(id)) {
            std::cerr << "unknown kind: " << id << "\n";
            return std::nullopt;
        }
    return sigs;
}

}  // namespace

int runCarve(const Arguments& args)
{
    auto grid = args.integer("grid", 512);
    auto min = args.integer("min", 4096);
    auto sigs = chosenSigs(args);
    // An absent option has its default here, so an empty `grid` or `min` means malformed text.
    if (args.positional.size() != 2 || !grid || *grid < 1 || !min || *min < 0 || !sigs) {
        std::cerr
            << "usage: halvora-analyze carve IMAGE DEST [--grid 512] [--min 4096] [--kinds jpg,png,...] [--cost]\n";
        return 2;
    }
    analysis::CarveEngine engine;
    engine.path = args.positional[0];
    engine.dest = args.positional[1];
    engine.sigs = *sigs;
    engine.align = *grid;
    engine.minSize = *min;
    engine.control = std::make_shared<analysis::JobControl>();
    engine.german = args.option("german").has_value();
    engine.onHit = [](const analysis::CarveHit& hit) {
        nlohmann::json line = {{"id", hit.id},   {"offset", hit.offset}, {"size", hit.size},
                               {"ext", hit.ext}, {"kind", hit.kind},     {"path", hit.url.string()}};
        std::cout << line.dump() << "\n";
    };
    auto error = engine.run();
    nlohmann::json done = {{"done", true}};
    if (error)
        done["error"] = *error;
    // What the run cost, for the benchmark's hostile images.
    if (args.option("cost")) {
        done["bytesRead"] = engine.bytesRead();
        done["bytesExamined"] = engine.bytesExamined();
    }
    // std::endl also flushes the hit lines, which end in a plain "\n".
    std::cout << done.dump() << std::endl;
    return error ? 1 : 0;
}

}  // namespace halvora::tools
