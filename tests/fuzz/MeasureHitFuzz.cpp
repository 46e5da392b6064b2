// Fuzzes the length finders: the first byte picks the signature, the rest is
// the image with the candidate at its start.
#include "FuzzImage.h"
#include "analysis/LengthFinders.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static halvora::fuzz::FuzzImage image;
    if (size < 1)
        return 0;
    const auto& sigs = halvora::analysis::FileSig::all();
    const auto& sig = sigs[data[0] % sigs.size()];
    auto file = halvora::analysis::RawFile::open(image.write(data + 1, size - 1, size - 1));
    if (!file)
        std::abort();
    auto measured = halvora::analysis::measureHit(sig, *file, 0);
    // A found file lies in the image: its bytes are copied from there.
    if (measured && (measured->length <= 0 || measured->length > file->size() || measured->ext.empty()))
        std::abort();
    return 0;
}
