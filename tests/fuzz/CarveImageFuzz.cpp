// Fuzzes a whole carving run over a small image: the first byte picks the
// grid (1, 16 or 512 bytes), the rest is the image. Every find lies in the
// image, and the run reads and examines at most a few times the image however
// its headers are laid out.
#include "FuzzImage.h"
#include "analysis/CarveEngine.h"
#include "analysis/JobControl.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The chunk scan, the two read windows, the two end searches and the copies
// each read the image about once; every grid step may look at a header and
// the first view of a walk.
constexpr std::int64_t kReadsOfTheImage = 8;
constexpr std::int64_t kBytesPerGridStep = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static halvora::fuzz::FuzzImage image;
    if (size < 1)
        return 0;
    static constexpr std::int64_t kGrids[] = {1, 16, 512};
    const std::int64_t grid = kGrids[data[0] % 3];
    const auto imageSize = static_cast<std::int64_t>(size - 1);

    halvora::analysis::CarveEngine engine;
    engine.path = image.write(data + 1, size - 1, size - 1);
    engine.dest = halvora::fuzz::scratchFolder("carve-fuzz") / "out";
    engine.sigs = halvora::analysis::FileSig::all();
    engine.align = grid;
    engine.control = std::make_shared<halvora::analysis::JobControl>();
    std::int64_t written = 0;
    engine.onHit = [&](const halvora::analysis::CarveHit& hit) {
        if (hit.offset < 0 || hit.size <= 0 || hit.size > imageSize - hit.offset || hit.offset % grid != 0)
            std::abort();
        written += hit.size;
    };
    if (engine.run())
        std::abort();
    const std::int64_t steps = imageSize / grid + 1;
    if (engine.bytesRead() > kReadsOfTheImage * imageSize + 64 ||
        engine.bytesExamined() > kReadsOfTheImage * imageSize + written + kBytesPerGridStep * steps)
        std::abort();
    fs::remove_all(engine.dest);
    return 0;
}
