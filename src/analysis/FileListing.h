#pragma once

#include "analysis/RecoverableFile.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvora::analysis {

class JobControl;
class RawFile;

// What a listing gives: the files in the order found, the notes for the
// page and the file-system name the detector gave ("FAT16", "NTFS", ...).
struct FileListing {
    std::deque<RecoverableFile> entries;
    std::vector<std::string> notes;
    std::string fileSystem;
};

// "FAT12", "FAT16", "FAT32", "exFAT" or "NTFS" for the file system that
// starts at `offset`; none for anything else.
std::optional<std::string> supportedFileSystem(RawFile& image, std::int64_t offset);

// Lists the file system at `offset`, deleted files always, present ones when
// asked. None when no supported file system stands there or its lister turns
// the boot sector down. A cancelled listing gives what it found so far.
// `progress` (the NTFS lister's count of records read) is called on the
// calling thread. Texts are worded in German when `german` is set.
std::optional<FileListing> listFiles(RawFile& image, std::int64_t offset, bool includeExisting,
                                     const JobControl& control, const std::function<void(std::int64_t)>& progress,
                                     bool german);

}  // namespace halvora::analysis
