#pragma once

#include "analysis/FileListing.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvora::test {

// One regular file as The Sleuth Kit's fls lists it.
struct OracleEntry {
    std::string path;  // folders and name joined by "/", no leading "/"
    std::int64_t size = 0;
    bool deleted = false;
    std::string inode;  // what icat takes
};

// Regular files of the file system at `offsetSectors` (512-byte units), from
// `fls -r -p -m`; none when fls failed. System files ("$" names), the volume
// label and empty files are left out: the listers never list them.
std::optional<std::vector<OracleEntry>> flsFiles(const std::string& image, std::int64_t offsetSectors = 0);

// The bytes icat gives for an inode; none when it failed.
std::optional<std::string> icatBytes(const std::string& image, const std::string& inode,
                                     std::int64_t offsetSectors = 0);

// Compares our listing with fls's files by (path, size, deleted). fls lists a
// file once per hard link, the listers once per file: each fls inode must be
// matched by exactly one of our entries under one of its names. Paths in
// `ignored` are known differences and left out on both sides. Gives an empty
// text when both agree, else every difference, one a line.
std::string listingDifferences(const analysis::FileListing& ours, const std::vector<OracleEntry>& oracle, bool foldCase,
                               const std::set<std::string>& ignored = {});

// The full path of a listed file.
std::string fullPath(const analysis::RecoverableFile& file);

// A fixture image made by a script in tests/analysis/fixtures, built once per
// test program into a folder that lives as long as the program. Empty when
// the script failed (the test then says why: see fixtureError).
std::string fixtureImage(const std::string& script, const std::vector<std::string>& args, const std::string& name);
std::string fixtureError(const std::string& name);

}  // namespace halvora::test
