// Fuzzes the GPT reader at both sector sizes, and the whole partition finder
// (tables, MBR, naming and a search) on the same image.
#include "FuzzImage.h"
#include "analysis/Gpt.h"
#include "analysis/PartitionFinder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static halvora::fuzz::FuzzImage image;
    const std::string& path = image.write(data, size, size);
    auto file = halvora::analysis::RawFile::open(path);
    if (!file)
        std::abort();
    for (std::int64_t sector : {512, 4096}) {
        auto gpt = halvora::analysis::readGPT(*file, sector, sector, "GPT");
        if (gpt && gpt->entriesOutOfRange && !gpt->partitions.empty())
            std::abort();
        if (gpt)
            for (const auto& p : gpt->partitions)
                if (p.offset <= 0 || !p.size || *p.size <= 0)
                    std::abort();
    }
    auto found = halvora::analysis::findPartitions(path, 512, halvora::analysis::JobControl(), {});
    if (found.notes.empty() && found.partitions.empty())
        std::abort();
    return 0;
}
