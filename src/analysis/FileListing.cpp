#include "analysis/FileListing.h"

#include "analysis/ByteReaders.h"
#include "analysis/EntrySink.h"
#include "analysis/ExFATLister.h"
#include "analysis/FATLister.h"
#include "analysis/NTFSLister.h"
#include "analysis/RawFile.h"
#include "analysis/Texts.h"

#include <utility>

namespace halvora::analysis {

namespace {

// Stand-in for the detector's answer on the five names the listers accept.
std::optional<std::string> detectedName(ByteView b)
{
    if (matchesText(b, 32, "NXSB"))
        return std::nullopt;
    if (matchesText(b, 3, "NTFS    "))
        return "NTFS";
    if (matchesText(b, 3, "EXFAT   "))
        return "exFAT";
    bool bootSignature = b.size() >= 512 && b[510] == 0x55 && b[511] == 0xAA;
    if (!bootSignature)
        return std::nullopt;
    if (matchesText(b, 82, "FAT32   "))
        return "FAT32";
    if (matchesText(b, 54, "FAT12   "))
        return "FAT12";
    if (matchesText(b, 54, "FAT16   ") || matchesText(b, 54, "FAT     "))
        return "FAT16";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> supportedFileSystem(RawFile& image, std::int64_t offset)
{
    return detectedName(image.readUncached(offset, 4096));
}

std::optional<FileListing> listFiles(RawFile& image, std::int64_t offset, bool includeExisting,
                                     const JobControl& control, const std::function<void(std::int64_t)>& progress,
                                     bool german)
{
    auto name = supportedFileSystem(image, offset);
    if (!name)
        return std::nullopt;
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
        lister->markVisited(lister->rootCluster());
        Bytes root = lister->readData(lister->rootCluster(), 0, false);
        lister->walk(root, "", false, 0);
    } else {
        auto lister = FATLister::open(image, offset, sink, control, includeExisting, german);
        if (!lister)
            return std::nullopt;
        lister->run();
    }
    if (sink.full()) {
        std::string cap = std::to_string(EntrySink::kCap);
        sink.notes.push_back(pickText(german, "The list was cut off at ", "Die Liste wurde bei ") + cap
                             + pickText(german, " entries.", " Einträgen abgeschnitten."));
    }
    return FileListing{std::move(sink.entries), std::move(sink.notes), *name};
}

}  // namespace halvora::analysis
