#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace halvora::analysis {

// One carved file that has been written completely.
struct CarveHit {
    int id = 0;               // running number in the run, from 1; starts the file name
    std::string ext;          // extension chosen by the length finder
    std::string kind;         // FileSig::name of the matching signature
    std::int64_t offset = 0;  // image offset of the file's first byte
    std::int64_t size = 0;    // bytes written
    std::filesystem::path url;
};

}  // namespace halvora::analysis
