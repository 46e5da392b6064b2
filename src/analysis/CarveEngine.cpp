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
constexpr std::int64_t kCopyStep = 4 * 1024 * 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// Index of the first signature whose magic stands at `rel`, or -1.
int matchingSig(const std::vector<FileSig>& sigs, const Bytes& chunk, std::int64_t rel)
{
    for (std::size_t k = 0; k < sigs.size(); ++k) {
        const FileSig& sig = sigs[k];
        std::int64_t q = rel + sig.magicOffset;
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
    std::snprintf(buf, sizeof buf, "%05d_%" PRIx64 ".", number, static_cast<std::uint64_t>(offset));
    return buf + ext;
}

std::int64_t CarveEngine::alignUp(std::int64_t value) const
{
    if (align < 2)
        return value;
    auto rem = value % align;
    if (rem == 0)
        return value;
    return platform::checkedAdd(value, align - rem).value_or(std::numeric_limits<std::int64_t>::max());
}

CarveEngine::CopyResult CarveEngine::copyHit(RawFile& image, OutFile& out, std::int64_t offset, std::int64_t length)
{
    Bytes bytes;
    for (std::int64_t done = 0; done < length;) {
        if (control && control->pausePoint())
            return CopyResult::Stopped;
        std::int64_t step = std::min(length - done, kCopyStep);
        // Missing bytes (read errors, a file reaching past the image end) are
        // written as zeros, so the file keeps its length.
        image.readUncachedInto(offset + done, step, bytes);
        bytes.resize(static_cast<std::size_t>(step), 0);
        if (!out.writeAll(bytes))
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
    auto lastProgress = Clock::now() - std::chrono::hours(1);
    auto progress = [&] {
        if (onProgress)
            onProgress(std::min(size, pos), size, hits);
    };
    image->adviseSequential();
    EndMarkers markers;
    Bytes chunk;
    while (pos < size) {
        if (control && control->pausePoint())
            break;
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
        if (chunk.size() <= 15) {
            pos = platform::checkedAdd(start, align).value_or(size);
            continue;
        }
        const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), kChunkScan);
        std::optional<MeasuredFile> found;
        std::int64_t foundRel = 0;
        const FileSig* foundSig = nullptr;
        for (std::int64_t rel = 0; rel < limit && !found; rel += align) {
            int k = matchingSig(sigs, chunk, rel);
            if (k < 0)
                continue;
            auto measured = measureHit(sigs[static_cast<std::size_t>(k)], *image, start + rel, &markers);
            if (measured && measured->length >= minSize) {
                found = measured;
                foundRel = rel;
                foundSig = &sigs[static_cast<std::size_t>(k)];
            }
        }
        if (!found) {
            if (control && control->cancelCheck())
                break;
            pos = platform::checkedAdd(start, alignUp(limit)).value_or(size);
        } else {
            const std::int64_t x = start + foundRel;
            const int number = ++hits;
            auto location = dest / found->ext / hitFileName(number, x, found->ext);
            auto out = OutFile::create(location);
            if (!out)
                return pickText(german, "The file could not be created in the destination folder.",
                                "Die Datei konnte nicht im Zielordner angelegt werden.");
            CopyResult copied = copyHit(*image, *out, x, found->length);
            out->close();
            if (copied == CopyResult::Complete) {
                if (onHit)
                    onHit(CarveHit{number, found->ext, foundSig->name, x, found->length, location});
                pos = alignUp(platform::checkedAdd(x, found->length).value_or(size));
            } else if (copied == CopyResult::Stopped || (control && control->isCancelled())) {
                std::error_code ignored;
                std::filesystem::remove(location, ignored);
            } else {
                return pickText(german, "Writing failed (destination full?).",
                                "Schreiben fehlgeschlagen (Ziel voll?).");
            }
            if (control && control->cancelCheck())
                break;
        }
        if (Clock::now() - lastProgress > kProgressEvery) {
            lastProgress = Clock::now();
            progress();
        }
    }
    progress();
    return std::nullopt;
}

}  // namespace halvora::analysis
