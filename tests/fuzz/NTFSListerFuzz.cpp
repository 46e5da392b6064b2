// Fuzzes the NTFS lister on whole volumes (see SparseImage.h for the input).
#include "ListingChecks.h"
#include "SparseImage.h"
#include "analysis/JobControl.h"
#include "analysis/NTFSLister.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halvora::analysis;
    // Static so that all inputs share one descriptor; a FuzzImage per input would open another
    // each time.
    static halvora::fuzz::FuzzImage image;
    auto file = RawFile::open(halvora::fuzz::writeSparse(image, data, size));
    if (!file)
        std::abort();
    EntrySink sink;
    JobControl control;
    auto lister = NTFSLister::open(*file, 0, sink, control, true, false);
    // A refused volume is a normal outcome for arbitrary bytes, so it ends the input without an
    // abort.
    if (!lister)
        return 0;
    lister->run({});
    halvora::fuzz::checkListing(sink, *file);
    return 0;
}
