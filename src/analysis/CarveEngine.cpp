/*
 * Searches an image chunk by chunk for signatures on the alignment grid and copies out what it
 * finds. run() drives the search: nextHit gives the next candidate with an accepted length,
 * keepHit creates its file, fills it through copyHit and reports it, and the search resumes at the
 * first grid position after that file's end. So a signature inside a kept file is not carved
 * again. Chunks start on the grid, and positions within them are counted from that start. The job
 * control is asked between chunks, between hits and between copy steps.
 */
#include "analysis/CarveEngine.h"

#include "analysis/LengthFinders.h"
#include "analysis/OutFile.h"
#include "analysis/RawFile.h"
#include "analysis/Texts.h"
#include "platform/CheckedMath.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace halvora::analysis {

namespace {

using Clock = std::chrono::steady_clock;

// 8 MiB plus 64 bytes, so that a header that begins shortly before the 8 MiB
// mark can still be compared whole.
constexpr std::int64_t kChunkRead = 8 * 1024 * 1024 + 64;
constexpr std::int64_t kChunkScan = 8 * 1024 * 1024;
// Bounds both the memory for one copy step and the work done between two stop checks.
constexpr std::int64_t kCopyStep = 4 * 1024 * 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// Index of the first signature whose magic stands at `rel`, or -1.
int matchingSig(const std::vector<FileSig>& sigs, const Bytes& chunk, std::int64_t rel)
{
    for (std::size_t k = 0; k < sigs.size(); ++k) {
        const FileSig& sig = sigs[k];
        // rel is where the file would begin, not where its magic stands: with magicOffset 4, rel
        // 512 compares from 516.
        std::int64_t q = rel + sig.magicOffset;
        // Near the end of the chunk a long magic may not fit while a shorter one further down the
        // table still does.
        if (q + static_cast<std::int64_t>(sig.magic.size()) > static_cast<std::int64_t>(chunk.size()))
            continue;
        if (std::memcmp(chunk.data() + q, sig.magic.data(), sig.magic.size()) == 0)
            return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

std::string CarveEngine::hitFileName(int number, std::int64_t offset, const std::string& ext)
{
    char buf[64];
    // The extension is appended outside the buffer, so its length cannot cut the name short. Hit 7
    // at offset 0x1200 with "jpg" gives 00007_1200.jpg.
    std::snprintf(buf, sizeof buf, "%05d_%" PRIx64 ".", number, static_cast<std::uint64_t>(offset));
    return buf + ext;
}

// Rounds up to the grid: at align 512, 1000 leaves 488, and adding 24 gives 1024. A sum that
// overflows becomes the largest value, which run() takes as the end of the image.
std::int64_t CarveEngine::alignUp(std::int64_t value) const
{
    if (align < 2)
        return value;
    auto rem = value % align;
    if (rem == 0)
        return value;
    return platform::checkedAdd(value, align - rem).value_or(std::numeric_limits<std::int64_t>::max());
}

CarveEngine::CopyResult CarveEngine::copyHit(RawFile& image, OutFile& out, std::int64_t offset, std::int64_t length,
                                             const Bytes& chunk, std::int64_t chunkStart)
{
    const std::int64_t chunkEnd = chunkStart + static_cast<std::int64_t>(chunk.size());
    Bytes bytes;
    for (std::int64_t done = 0; done < length;) {
        if (control && control->pausePoint())
            return CopyResult::Stopped;
        const std::int64_t at = offset + done;
        std::int64_t step = std::min(length - done, kCopyStep);
        bool written = false;
        // A long hit starts in memory and goes on from the image. For 10 MiB beginning at the
        // start of a full chunk, two 4 MiB steps and one of 64 bytes come from the chunk, and the
        // rest is read.
        if (at >= chunkStart && at < chunkEnd) {
            // Bytes the scan holds already are not read again.
            step = std::min(step, chunkEnd - at);
            written = out.writeAll(
                std::span(chunk).subspan(static_cast<std::size_t>(at - chunkStart), static_cast<std::size_t>(step)));
        } else {
            // Missing bytes (read errors, a file reaching past the image end)
            // are written as zeros, so the file keeps its length.
            image.readUncachedInto(at, step, bytes);
            bytes.resize(static_cast<std::size_t>(step), 0);
            written = out.writeAll(bytes);
        }
        if (!written)
            return CopyResult::Failed;
        done += step;
    }
    return CopyResult::Complete;
}

std::optional<std::string> CarveEngine::run()
{
    auto image = RawFile::open(path);
    if (!image)
        return pickText(german, "The image could not be opened.", "Das Abbild konnte nicht geöffnet werden.");
    const std::int64_t size = image->size();
    std::int64_t pos = 0;
    int hits = 0;
    // Set an hour back so that the first progressNow reports at once.
    auto lastProgress = Clock::now() - std::chrono::hours(1);
    auto progress = [&] {
        // pos may lie past the end after rounding up to the grid.
        if (onProgress)
            onProgress(std::min(size, pos), size, hits);
    };
    auto progressNow = [&] {
        if (Clock::now() - lastProgress > kProgressEvery) {
            lastProgress = Clock::now();
            progress();
        }
    };
    image->adviseSequential();
    CarveMemo memo(align);
    Bytes chunk;
    // Called on every way out once the image is open, so the cost figures also hold for stopped
    // and failed runs.
    auto tally = [&] {
        m_bytesRead = image->bytesRead();
        m_bytesExamined = image->bytesServed();
    };
    while (pos < size) {
        if (control && control->pausePoint())
            break;
        // Holes are skipped instead of read. Data may begin off the grid, so the start is rounded
        // up to it.
        auto data = image->nextData(pos);
        std::int64_t start = data.kind == platform::DataSeek::Kind::NoData ? size : alignUp(std::max(pos, data.offset));
        // A hole up to the end was searched as surely as data is: the run
        // reached the end, so its progress says the whole image was read.
        if (start >= size) {
            pos = size;
            break;
        }
        image->readUncachedInto(start, std::min(size - start, kChunkRead), chunk);
        // The next chunk comes in while this one is scanned.
        image->prefetch(start + kChunkScan, kChunkRead);
        // Too few bytes to scan, be it a failed read or the tail of the image. One grid step
        // onward keeps the loop moving.
        if (chunk.size() <= 15) {
            pos = platform::checkedAdd(start, align).value_or(size);
            continue;
        }
        const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), kChunkScan);
        // After a find the scan goes on in the same chunk when the file ends
        // inside it: reading the chunk again from there would read most of
        // the image once per file on a card of small photos.
        std::int64_t rel = 0;
        bool found = false;
        while (rel < limit) {
            auto hit = nextHit(*image, chunk, start, rel, limit, memo);
            if (!hit) {
                rel = limit;
                break;
            }
            found = true;
            auto outcome = keepHit(*image, *hit, ++hits, chunk, start);
            if (outcome.error) {
                tally();
                return outcome.error;
            }
            // A hit that was not kept leaves pos where it was.
            if (outcome.kept)
                pos = alignUp(platform::checkedAdd(hit->offset, hit->length).value_or(size));
            // Not kept without an error means the job was stopped during the copy, which ends the
            // run like any other stop.
            if (!outcome.kept || (control && control->cancelCheck())) {
                tally();
                progress();
                return std::nullopt;
            }
            progressNow();
            // The file ends beyond the scanned part, so the next chunk is read from pos. A 10 MiB
            // file found 1 MiB into a chunk puts pos 11 MiB after start, past the 8 MiB limit.
            if (pos - start >= limit)
                break;
            rel = pos - start;
        }
        if (!found && control && control->cancelCheck())
            break;
        // rel reaches limit only when no candidate was left. After a file that runs past the
        // limit, pos is already further on and must not be pulled back.
        if (rel >= limit)
            pos = platform::checkedAdd(start, alignUp(limit)).value_or(size);
        progressNow();
    }
    tally();
    progress();
    return std::nullopt;
}

// Needs rel on the grid. Only the first matching signature is measured; if its length is refused,
// the search takes the next grid step without trying later signatures, so the order of the table
// matters.
std::optional<CarveEngine::Candidate> CarveEngine::nextHit(RawFile& image, const Bytes& chunk, std::int64_t start,
                                                           std::int64_t rel, std::int64_t limit, CarveMemo& memo) const
{
    for (; rel < limit; rel += align) {
        int k = matchingSig(sigs, chunk, rel);
        if (k < 0)
            continue;
        const FileSig& sig = sigs[static_cast<std::size_t>(k)];
        auto measured = measureHit(sig, image, start + rel, &memo);
        if (measured && measured->length >= minSize)
            return Candidate{start + rel, measured->length, measured->ext, &sig};
    }
    return std::nullopt;
}

CarveEngine::Kept CarveEngine::keepHit(RawFile& image, const Candidate& hit, int number, const Bytes& chunk,
                                       std::int64_t chunkStart)
{
    auto location = dest / hit.ext / hitFileName(number, hit.offset, hit.ext);
    auto out = OutFile::create(location);
    if (!out)
        return Kept{false, pickText(german, "The file could not be created in the destination folder.",
                                    "Die Datei konnte nicht im Zielordner angelegt werden.")};
    CopyResult copied = copyHit(image, *out, hit.offset, hit.length, chunk, chunkStart);
    // Closed before the hit is reported or the file removed, so neither happens on an open file.
    out->close();
    if (copied == CopyResult::Complete) {
        if (onHit)
            onHit(CarveHit{number, hit.ext, hit.sig->name, hit.offset, hit.length, location});
        return Kept{true, std::nullopt};
    }
    // A write that fails while the job is being cancelled counts as a stop: the partial file goes
    // and no error is shown.
    if (copied == CopyResult::Stopped || (control && control->isCancelled())) {
        std::error_code ignored;
        std::filesystem::remove(location, ignored);
        return Kept{false, std::nullopt};
    }
    return Kept{false,
                pickText(german, "Writing failed (destination full?).", "Schreiben fehlgeschlagen (Ziel voll?).")};
}

}  // namespace halvora::analysis
