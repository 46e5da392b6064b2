/*
 * Lists the files of a file system inside an image as JSON lines. listForCommand checks the
 * arguments, opens the image and builds the listing, and the recover command goes through it too,
 * so both share the same checks and error lines. runList then prints the entries, the notes and a
 * closing line with the file system and the entry count.
 */
#include "Command.h"

#include "analysis/FileListing.h"
#include "analysis/JobControl.h"
#include "analysis/RawFile.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace halvora::tools {

namespace {

// An indent of -1 keeps the object on one line. The `replace` handler puts U+FFFD in place of
// invalid UTF-8, where the default handler would throw.
std::string jsonLine(const nlohmann::json& j)
{
    // Names from an image may hold anything; never let one break the line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json entryJson(const analysis::RecoverableFile& f)
{
    nlohmann::json runs = nlohmann::json::array();
    for (const auto& r : f.runs)
        runs.push_back({{"off", r.off}, {"len", r.len}, {"sparse", r.sparse}});
    nlohmann::json line = {{"id", f.id},           {"name", f.name},         {"path", f.path}, {"size", f.size},
                           {"deleted", f.deleted}, {"modified", f.modified}, {"note", f.note}, {"runs", runs}};
    // Only the length of resident content is printed, never the bytes; the key is absent for other
    // files.
    if (f.resident)
        line["resident"] = f.resident->size();
    return line;
}

}  // namespace

// `status` is written only on failure, so the caller sets its own starting value and reads it only
// when no listing comes back.
std::optional<analysis::FileListing> listForCommand(const Arguments& args, const char* usage, int& status)
{
    auto offset = args.integer("offset", 0);
    if (args.positional.empty() || !offset || *offset < 0) {
        std::cerr << "usage: halvora-analyze " << usage << "\n";
        status = 2;
        return std::nullopt;
    }
    const std::string& path = args.positional[0];
    auto image = analysis::RawFile::open(path);
    if (!image) {
        std::cout << jsonLine({{"error", "The image could not be opened."}}) << "\n";
        status = 1;
        return std::nullopt;
    }
    analysis::JobControl control;
    auto listing = analysis::listFiles(*image, *offset, !args.option("deleted-only"), control, {},
                                       args.option("german").has_value());
    if (!listing) {
        std::cout << jsonLine({{"error", "No supported file system (FAT12/16/32, exFAT, NTFS) at offset " +
                                             std::to_string(*offset) + "."}})
                  << "\n";
        status = 1;
    }
    return listing;
}

int runList(const Arguments& args)
{
    int status = 0;
    auto listing = listForCommand(args, "list IMAGE [--offset BYTES] [--deleted-only] [--summary] [--german]", status);
    if (!listing)
        return status;
    // --summary leaves the entries out: what the listing itself costs.
    if (!args.option("summary"))
        for (const auto& f : listing->entries)
            std::cout << jsonLine(entryJson(f)) << "\n";
    for (const auto& note : listing->notes)
        std::cout << jsonLine({{"note", note}}) << "\n";
    // The count covers the whole listing, so it is the same with --summary.
    std::cout << jsonLine({{"fileSystem", listing->fileSystem}, {"entries", listing->entries.size()}}) << "\n";
    std::cout.flush();
    return 0;
}

}  // namespace halvora::tools
