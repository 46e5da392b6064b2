/*
 * Copies chosen files out of an image into a new, time-stamped folder below the destination. The
 * listing comes from listForCommand, the ids and flags select entries from it, and the writer
 * recovers them one by one. Each selected file gets a JSON line, and a last line counts the failed
 * and incomplete ones.
 */
#include "Command.h"

#include "analysis/FileListing.h"
#include "analysis/JobControl.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <iostream>
#include <set>
#include <sstream>

namespace halvora::tools {

namespace {

constexpr const char* kUsage =
    "recover IMAGE DEST [--offset BYTES] (--ids 3,17,... | --all | --deleted) [--deleted-only]";

// Accepts only whole, non-negative decimal numbers. "3,17,3" gives {3, 17}, while "3,,17" has an
// empty piece and "3x" leaves `end` on the x, so both give none. An empty text gives an empty set,
// not an error.
std::optional<std::set<long long>> parseIds(const std::string& text)
{
    std::set<long long> ids;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, ',')) {
        char* end = nullptr;
        long long v = std::strtoll(piece.c_str(), &end, 10);
        if (piece.empty() || *end != '\0' || v < 0)
            return std::nullopt;
        ids.insert(v);
    }
    return ids;
}

// The run folder the recovery screen makes: "Wiederhergestellt-<yyyyMMdd-HHmmss>".
std::string runFolderName()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("Wiederhergestellt-") + stamp;
}

}  // namespace

int runRecover(const Arguments& args)
{
    // An absent --ids becomes an empty set, so that an empty optional can only mean a malformed
    // list.
    auto ids = args.option("ids") ? parseIds(*args.option("ids")) : std::set<long long>{};
    bool all = args.option("all").has_value(), deleted = args.option("deleted").has_value();
    if (args.positional.size() != 2 || !ids || (ids->empty() && !all && !deleted)) {
        std::cerr << "usage: halvora-analyze " << kUsage << "\n";
        return 2;
    }
    int status = 0;
    auto listing = listForCommand(args, kUsage, status);
    if (!listing)
        return status;
    // The listing's image was local to listForCommand, so reading the contents needs one opened
    // here.
    auto image = analysis::RawFile::open(args.positional[0]);
    if (!image)
        return 1;
    // Taken once before the loop, so the whole run shares one folder even if the clock moves on.
    const std::filesystem::path folder = std::filesystem::path(args.positional[1]) / runFolderName();
    analysis::JobControl control;
    // One run's names: same-named files get their numbers without probing
    // every taken one again.
    analysis::RecoveredNames names;
    int failed = 0, incomplete = 0;
    for (const auto& f : listing->entries) {
        // The selections add up: "--ids 3 --deleted" takes file 3 and also every deleted file in
        // the listing.
        if (!all && !(deleted && f.deleted) && !ids->count(f.id))
            continue;
        auto where = analysis::RecoveredFileWriter::recover(*image, f, folder, control, names).location;
        nlohmann::json line = {{"id", f.id}};
        if (!where) {
            line["failed"] = true, ++failed;
        } else {
            line["to"] = where->string();
            // Written, but shorter than its size: the listing's note says why.
            if (analysis::RecoveredFileWriter::writtenLength(f, image->size()) < f.size)
                line["incomplete"] = true, ++incomplete;
        }
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    std::cout << nlohmann::json{{"failed", failed}, {"incomplete", incomplete}}.dump() << "\n";
    std::cout.flush();
    // A single failed or shortened file is enough for status 1, although the others have been
    // written.
    return failed == 0 && incomplete == 0 ? 0 : 1;
}

}  // namespace halvora::tools
