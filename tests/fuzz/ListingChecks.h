#pragma once

// What every listing must keep to, whatever the image: runs inside the image
// and never more than the file's size, folder paths without empty pieces.
#include "analysis/EntrySink.h"
#include "analysis/RawFile.h"

#include <cstdlib>

namespace halvora::fuzz {

inline void checkListing(const analysis::EntrySink& sink, const analysis::RawFile& image)
{
    if (sink.entries.size() > analysis::EntrySink::kCap)
        std::abort();
    for (const auto& f : sink.entries) {
        std::int64_t total = 0;
        for (const auto& r : f.runs) {
            if (r.len < 0 || (!r.sparse && (r.off < 0 || r.off > image.size() || r.len > image.size() - r.off)))
                std::abort();
            total += r.len;
            if (total > f.size)
                std::abort();
        }
        const std::string& p = f.path;
        if (!p.empty() && (p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos))
            std::abort();
    }
}

}  // namespace halvora::fuzz
