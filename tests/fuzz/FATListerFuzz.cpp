// Fuzzes the FAT lister on whole volumes (see SparseImage.h for the input).
#include "ListingChecks.h"
#include "analysis/FATLister.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halvora::analysis;
    return halvora::fuzz::fuzzLister(data, size, [](RawFile& file, EntrySink& sink, const JobControl& control) {
        auto lister = FATLister::open(file, 0, sink, control, true, false);
        if (!lister)
            return false;
        lister->run();
        halvora::fuzz::checkShortFilesNoted(sink, file);
        return true;
    });
}
