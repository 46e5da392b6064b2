#pragma once

#include "analysis/Bytes.h"
#include "analysis/CarveHit.h"
#include "analysis/FileSig.h"
#include "analysis/JobControl.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvora::analysis {

class RawFile;
class OutFile;
struct CarveMemo;

// Carves files out of an image by their signatures on a fixed grid and copies
// each accepted one to `dest`/<ext>/<NNNNN>_<hex offset>.<ext>. One engine per
// run; the caller fills every field, then calls run() once on a worker thread.
// Callbacks come on that thread.
struct CarveEngine {
    std::string path;            // the image, only ever read
    std::filesystem::path dest;  // run folder
    std::vector<FileSig> sigs;   // in table order
    std::int64_t align = 512;    // search grid in bytes, at least 1
    std::int64_t minSize = 0;    // smallest accepted length
    std::shared_ptr<JobControl> control;
    bool german = false;  // language of the error texts
    std::function<void(const CarveHit&)> onHit;
    std::function<void(std::int64_t scanned, std::int64_t total, int hits)> onProgress;

    // None when the run finished or was stopped, else the error text. Files
    // written before a stop or an error stay in `dest`.
    std::optional<std::string> run();

    // File name of hit `number` at `offset` with extension `ext`.
    static std::string hitFileName(int number, std::int64_t offset, const std::string& ext);

    // What the last run() cost, so that what an image may cost can be
    // checked: bytes read from the image, and bytes handed to the scan and
    // the length finders (read again from memory included).
    std::int64_t bytesRead() const { return m_bytesRead; }
    std::int64_t bytesExamined() const { return m_bytesExamined; }

private:
    struct Candidate {
        std::int64_t offset = 0;
        std::int64_t length = 0;
        std::string ext;
        const FileSig* sig = nullptr;
    };
    struct Kept {
        bool kept = false;                 // written whole and reported
        std::optional<std::string> error;  // ends the run
    };
    enum class CopyResult { Complete, Stopped, Failed };
    // The first accepted candidate on the grid from `rel` to `limit` of the
    // chunk read at `start`.
    std::optional<Candidate> nextHit(RawFile& image, const Bytes& chunk, std::int64_t start, std::int64_t rel,
                                     std::int64_t limit, CarveMemo& memo) const;
    Kept keepHit(RawFile& image, const Candidate& hit, int number, const Bytes& chunk, std::int64_t chunkStart);
    CopyResult copyHit(RawFile& image, OutFile& out, std::int64_t offset, std::int64_t length, const Bytes& chunk,
                       std::int64_t chunkStart);
    std::int64_t alignUp(std::int64_t value) const;

    std::int64_t m_bytesRead = 0;
    std::int64_t m_bytesExamined = 0;
};

}  // namespace halvora::analysis
