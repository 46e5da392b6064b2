/*
 * Finds out which file system starts at an offset, runs the matching lister to its end and moves
 * the collected entries and notes into the result. All listers fill the same kind of sink, so only
 * opening and running differ between the branches.
 */
#include "analysis/FileListing.h"

#include "analysis/EntrySink.h"
#include "analysis/ExFATLister.h"
#include "analysis/FATLister.h"
#include "analysis/FileSystemDetection.h"
#include "analysis/ListingPieces.h"
#include "analysis/NTFSLister.h"
#include "analysis/RawFile.h"
#include "analysis/Texts.h"

#include <utility>

namespace halvora::analysis {

std::optional<std::string> supportedFileSystem(RawFile& image, std::int64_t offset)
{
    auto detected = detectFileSystem(image.readUncached(offset, 4096));
    if (!detected)
        return std::nullopt;
    // The detector also knows kinds that have no lister, such as APFS or HFS+; this list filters
    // them out.
    for (const char* name : {"FAT12", "FAT16", "FAT32", "exFAT", "NTFS"})
        if (detected->name == name)
            return detected->name;
    return std::nullopt;
}

std::optional<FileListing> listFiles(RawFile& image, std::int64_t offset, bool includeExisting,
                                     const JobControl& control, const std::function<void(std::int64_t)>& progress,
                                     bool german)
{
    auto name = supportedFileSystem(image, offset);
    if (!name)
        return std::nullopt;
    // Declared outside the branches because the listers write to it and it is emptied only after
    // they are gone.
    EntrySink sink;
    if (*name == "NTFS") {
        auto lister = NTFSLister::open(image, offset, sink, control, includeExisting, german);
        if (!lister)
            return std::nullopt;
        lister->run(progress);
    } else if (*name == "exFAT") {
        auto lister = ExFATLister::open(image, offset, sink, control, includeExisting, german);
        if (!lister)
            return std::nullopt;
        lister->run();
    } else {
        // Covers all three FAT names. The lister works out the type again from the cluster count,
        // while the result keeps the detector's name.
        auto lister = FATLister::open(image, offset, sink, control, includeExisting, german);
        if (!lister)
            return std::nullopt;
        lister->run();
    }
    if (sink.full()) {
        // The count where the list stopped: the cap, or fewer when the
        // entries' bytes filled the sink first.
        sink.notes.push_back(listCutOffNote(sink.entries.size(), german));
    }
    return FileListing{std::move(sink.entries), std::move(sink.notes), *name};
}

}  // namespace halvora::analysis
