#pragma once

// What every listing must keep to, whatever the image: runs with data inside
// the image and never more than the file's size, resident data or runs but
// not both, folder paths without empty pieces.
#include "SparseImage.h"
#include "analysis/EntrySink.h"
#include "analysis/JobControl.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"

#include <cstdlib>

namespace halvora::fuzz {

inline void checkListing(const analysis::EntrySink& sink, const analysis::RawFile& image)
{
    if (sink.entries.size() > analysis::EntrySink::kCap)
        std::abort();
    for (const auto& f : sink.entries) {
        // A file's data is either in its record or in runs, never both.
        if (f.resident && !f.runs.empty())
            std::abort();
        std::int64_t total = 0;
        for (const auto& r : f.runs) {
            // An empty run may stand anywhere: a deleted file that starts past
            // the image end keeps its place with nothing in it.
            bool outside = r.off < 0 || r.off > image.size() || r.len > image.size() - r.off;
            if (r.len < 0 || (r.len > 0 && !r.sparse && outside))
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

// A file that would be written shorter than its size must say why in its
// note: a recovery that writes it short is otherwise taken for a sound one.
inline void checkShortFilesNoted(const analysis::EntrySink& sink, const analysis::RawFile& image)
{
    for (const auto& f : sink.entries)
        if (f.note.empty() && analysis::RecoveredFileWriter::writtenLength(f, image.size()) < f.size)
            std::abort();
}

// One input for a lister: `list` opens the lister on the image (none when
// its boot sector is refused) and runs it into the sink.
template <typename List> int fuzzLister(const std::uint8_t* data, std::size_t size, List list)
{
    static FuzzImage image;
    auto file = analysis::RawFile::open(writeSparse(image, data, size));
    if (!file)
        std::abort();
    analysis::EntrySink sink;
    analysis::JobControl control;
    if (list(*file, sink, control))
        checkListing(sink, *file);
    return 0;
}

}  // namespace halvora::fuzz
