#include "analysis/CarveEngine.h"
#include "analysis/LengthFinders.h"

#include "HostileImages.h"
#include "TestImage.h"
#include "support/ProcessIo.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

using namespace halvora::analysis;
using namespace halvora::analysis::test;
using halvora::test::TempDir;
namespace fs = std::filesystem;

namespace {

struct CarveRun {
    std::optional<std::string> error;
    std::vector<CarveHit> hits;
    std::vector<std::tuple<std::int64_t, std::int64_t, int>> progress;
    std::int64_t read = 0;      // bytes read from the image
    std::int64_t examined = 0;  // bytes handed to the scan and the finders
};

CarveRun carve(const std::string& image, const fs::path& dest, std::int64_t align = 512, std::int64_t minSize = 0,
               std::shared_ptr<JobControl> control = std::make_shared<JobControl>())
{
    CarveRun run;
    CarveEngine engine;
    engine.path = image;
    engine.dest = dest;
    engine.sigs = FileSig::all();
    engine.align = align;
    engine.minSize = minSize;
    engine.control = std::move(control);
    engine.onHit = [&](const CarveHit& hit) { run.hits.push_back(hit); };
    engine.onProgress = [&](std::int64_t s, std::int64_t t, int h) { run.progress.emplace_back(s, t, h); };
    run.error = engine.run();
    run.read = engine.bytesRead();
    run.examined = engine.bytesExamined();
    return run;
}

Bytes jpegOf(int scanBytes)
{
    Bytes j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xDA, 0x00, 0x02};
    for (int i = 0; i < scanBytes; ++i)
        j.push_back(static_cast<std::uint8_t>(i % 200));
    return j + Bytes{0xFF, 0xD9};
}

TEST(CarveEngine, FindsEveryGeneratedSampleWithItsExactLength)
{
    if (!halvora::test::haveProgram("python3") || !halvora::test::haveProgram("cjpeg") ||
        !halvora::test::haveProgram("cwebp") || !halvora::test::haveProgram("7zz"))
        GTEST_SKIP() << "needs python3, cjpeg, cwebp and 7zz to make the samples";
    TempDir dir;
    auto made = halvora::test::runProcess(
        {"python3", std::string(HALVORA_SOURCE_DIR) + "/tests/analysis/make_carve_samples.py", dir.path().string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::ifstream truthFile(dir / "truth.json");
    auto truth = nlohmann::json::parse(truthFile);

    auto run = carve((dir / "carve.img").string(), dir / "out");
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_EQ(run.hits.size(), truth.size());
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const auto& want = truth[i];
        const auto& hit = run.hits[i];
        std::string name = want["name"];
        EXPECT_EQ(hit.offset, want["offset"].get<std::int64_t>()) << name;
        EXPECT_EQ(hit.size, want["length"].get<std::int64_t>()) << name;
        EXPECT_EQ(hit.ext, want["ext"].get<std::string>()) << name;
        EXPECT_EQ(halvora::test::readFile(hit.url), halvora::test::readFile(dir / "samples" / name)) << name;
        EXPECT_EQ(hit.id, static_cast<int>(i + 1));
    }
}

TEST(CarveEngine, GridNamesAndBackToBackFiles)
{
    Bytes first = jpegOf(1000);  // 1014 bytes: the next grid position is 1024
    Bytes image(512, 0);
    image.resize(256);
    image = image + jpegOf(100);  // off the 512 grid: never found
    image.resize(512);
    image = image + first;
    image.resize(1536);
    image = image + jpegOf(300);
    image.resize(4096);
    TestImage img(image);
    auto run = carve(img.path(), img.dir() / "out");
    ASSERT_FALSE(run.error);
    ASSERT_EQ(run.hits.size(), 2u);
    EXPECT_EQ(run.hits[0].offset, 512);
    EXPECT_EQ(run.hits[0].url, img.dir() / "out" / "jpg" / "00001_200.jpg");
    EXPECT_EQ(run.hits[1].offset, 1536);
    EXPECT_EQ(run.hits[1].url.filename(), "00002_600.jpg");
    EXPECT_EQ(run.hits[0].kind, "JPEG");

    auto grid256 = carve(img.path(), img.dir() / "out256", 256);
    ASSERT_EQ(grid256.hits.size(), 3u) << "on a 256-byte grid the header at 256 is found";
    EXPECT_EQ(grid256.hits[0].offset, 256);
}

TEST(CarveEngine, TheFirstMatchingSignatureDecidesAPosition)
{
    // "RIFF" at 0 and "ftyp" at 4: the media signature comes first in the
    // table and rejects the data, so the WAV rule is never asked.
    Bytes both = bytesOf("RIFFftypWAVE");
    both.resize(8192, 0x20);
    // The RIFF size reads "ftyp": the image must hold that much (a sparse tail).
    TestImage img(both, 0x70797466 + 8);
    EXPECT_TRUE(carve(img.path(), img.dir() / "out").hits.empty());

    auto wav = measureHit(*FileSig::byId("riff"), img.file(), 0);
    ASSERT_TRUE(wav) << "the WAV rule alone would take the same data";
    EXPECT_EQ(wav->ext, "wav");
}

TEST(CarveEngine, TooShortFilesAreSkippedByOneGridStep)
{
    // A 3 KiB JPEG holding, one grid step in, a 5 KiB one: with a 4 KiB minimum
    // the outer file is rejected and the inner one is found.
    Bytes inner = jpegOf(5000);
    Bytes outer(512, 0x20);
    const std::uint8_t comment[] = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 0, 0};
    std::copy(std::begin(comment), std::end(comment), outer.begin());
    outer = outer + inner;
    TestImage img(outer, 64 * 1024);
    auto run = carve(img.path(), img.dir() / "out", 512, 4096);
    ASSERT_EQ(run.hits.size(), 1u);
    EXPECT_EQ(run.hits[0].offset, 512);
    EXPECT_EQ(run.hits[0].size, static_cast<std::int64_t>(inner.size()));
}

TEST(CarveEngine, SizeFieldsRunningOffTheImageGiveNoFileAndHideNothingBehind)
{
    // Each header claims more than the 64 KiB image holds from its offset; a
    // JPEG follows. Taken on trust, the header's file would swallow the JPEG.
    Bytes png = Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13} + bytesOf("IHDR") + Bytes(17, 0) +
                Bytes{0x00, 0x10, 0x00, 0x00} + bytesOf("IEND");
    Bytes sqlite = bytesOf("SQLite format 3") + Bytes{0, 0x10, 0x00, 1, 1} + Bytes(8, 0) + Bytes{0, 0, 0, 0x20};
    struct Row {
        const char* name;
        Bytes header;
    } rows[] = {
        {"riff of 4 GiB", bytesOf("RIFF") + Bytes{0xF8, 0xFF, 0xFF, 0xFF} + bytesOf("WAVE")},
        {"bmp of 4000 bytes at the image end",
         bytesOf("BM") + Bytes{0xA0, 0x0F, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}},
        {"sqlite of 32 pages of 4 KiB", sqlite},
        {"png whose last chunk runs off the image", png},
    };
    for (const auto& row : rows) {
        const std::int64_t at = std::string(row.name).find("image end") != std::string::npos ? 64 * 1024 - 1024 : 0;
        Bytes image(64 * 1024, 0x11);
        std::copy(row.header.begin(), row.header.end(), image.begin() + at);
        Bytes jpeg = jpegOf(300);
        std::copy(jpeg.begin(), jpeg.end(), image.begin() + (at == 0 ? 8192 : 4096));
        TestImage img(image);
        const FileSig* sig = FileSig::byId(row.name[0] == 'r'   ? "riff"
                                           : row.name[0] == 'b' ? "bmp"
                                           : row.name[0] == 's' ? "sqlite"
                                                                : "png");
        EXPECT_FALSE(measureHit(*sig, img.file(), at)) << row.name;
        auto run = carve(img.path(), img.dir() / "out");
        ASSERT_EQ(run.hits.size(), 1u) << row.name;
        EXPECT_EQ(run.hits[0].ext, "jpg") << row.name;
    }
}

TEST(CarveEngine, EndSearchesOfUnendedPdfAndZipHeadersStayLinear)
{
    // 400 headers on the grid of a 64 MiB image, none with an end marker:
    // each end search on its own reads on to the image end, 12 GiB in all.
    constexpr std::int64_t kSize = 64LL << 20;
    constexpr std::int64_t kStep = (kSize / 400) / 512 * 512;
    TempDir dir;
    auto path = (dir / "image").string();
    for (std::int64_t at = 0; at < kSize; at += 1 << 20) {
        Bytes block(1 << 20, 0x20);
        for (std::int64_t h = (at + kStep - 1) / kStep * kStep; h < at + (1 << 20); h += kStep) {
            bool pdf = (h / kStep) % 2 == 0;
            Bytes head = pdf ? bytesOf("%PDF-1.4\n") : Bytes{0x50, 0x4B, 0x03, 0x04, 0x14, 0};
            std::copy(head.begin(), head.end(), block.begin() + (h - at));
        }
        writeAt(path, at, block);
    }
    std::int64_t before = halvora::test::bytesReadSoFar();
    ASSERT_GE(before, 0) << "needs /proc/self/io";
    auto run = carve(path, dir / "out");
    std::int64_t read = halvora::test::bytesReadSoFar() - before;
    EXPECT_TRUE(run.hits.empty());
    // The grid scan reads the image once, each of the two end searches once more.
    EXPECT_LT(read, 4 * kSize) << read << " bytes read";
}

// What a carve of an image costs as multiples of its size.
struct Cost {
    double read;
    double examined;
};

Cost costOf(const CarveRun& run, std::int64_t size)
{
    return Cost{static_cast<double>(run.read) / static_cast<double>(size),
                static_cast<double>(run.examined) / static_cast<double>(size)};
}

TEST(CarveEngine, HostileHeaderPatternsCostAFewReadsOfTheImage)
{
    // Every pattern puts a header on each grid step whose walk or end search
    // runs through all later ones: walked alone, each costs the square of the
    // size (the 0xFF fill hands the finders some 2,000 times the 8 MiB image).
    // A clean carve reads the image once; the chunk scan, the walks' read
    // windows and an end search each read it about once more.
    for (const auto& pattern : hostilePatterns()) {
        for (std::int64_t size : {std::int64_t{1} << 20, std::int64_t{8} << 20}) {
            const std::string name = std::string(pattern.name) + " over " + std::to_string(size >> 20) + " MiB";
            TempDir dir;
            const std::string path = (dir / "image").string();
            writeAt(path, 0, repeated(pattern.period, size));
            auto run = carve(path, dir / "out");
            ASSERT_FALSE(run.error) << name;
            EXPECT_TRUE(run.hits.empty()) << name << ": " << run.hits.size() << " files";
            Cost cost = costOf(run, size);
            EXPECT_LE(cost.read, 4.0) << name << ": read " << cost.read << " times";
            EXPECT_LE(cost.examined, 4.0) << name << ": examined " << cost.examined << " times";
        }
    }
}

TEST(CarveEngine, WalksThatJumpOverEachOthersStretchesCostAFewReadsOfTheImage)
{
    // Box walks that jump over the stretch later walks step through, land
    // between the boxes there and meet far on: every walk through a stretch
    // another jumped over walked it again, some 14 times the image at 16 KiB
    // and growing with its size.
    for (std::int64_t size : {std::int64_t{1} << 20, std::int64_t{8} << 20}) {
        for (int jumps : {1, 4, 64}) {
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                const std::string name = std::to_string(jumps) + " jumps over " + std::to_string(size >> 20) +
                                         " MiB, seed " + std::to_string(seed);
                TempDir dir;
                const std::string path = (dir / "image").string();
                writeAt(path, 0, isoBoxesWithJumps(size, jumps, seed));
                auto run = carve(path, dir / "out");
                ASSERT_FALSE(run.error) << name;
                Cost cost = costOf(run, size);
                EXPECT_LE(cost.read, 4.0) << name << ": read " << cost.read << " times";
                EXPECT_LE(cost.examined, 4.0) << name << ": examined " << cost.examined << " times";
            }
        }
    }
}

TEST(CarveEngine, BackToBackSmallPhotosAreNotReadAgainForEachFind)
{
    // JPEGs of 7 KiB one after the other (585 in 4 MiB). The scan goes on in
    // the chunk it holds after each find and copies from it; reading 8 MiB
    // again after each find read the image some 300 times over.
    constexpr std::int64_t kPhoto = 7 * 1024;
    Bytes photo = jpegOf(static_cast<int>(kPhoto - 14));
    ASSERT_EQ(static_cast<std::int64_t>(photo.size()), kPhoto);
    for (std::int64_t size : {std::int64_t{1} << 20, std::int64_t{4} << 20, std::int64_t{8} << 20}) {
        const std::string name = std::to_string(size >> 20) + " MiB";
        TempDir dir;
        const std::string path = (dir / "image").string();
        Bytes image = repeated(photo, size / kPhoto * kPhoto);
        image.resize(static_cast<std::size_t>(size), 0);
        writeAt(path, 0, image);
        auto run = carve(path, dir / "out");
        ASSERT_FALSE(run.error) << name;
        ASSERT_EQ(run.hits.size(), static_cast<std::size_t>(size / kPhoto)) << name;
        for (std::size_t i = 0; i < run.hits.size(); ++i) {
            ASSERT_EQ(run.hits[i].offset, static_cast<std::int64_t>(i) * kPhoto) << name << " file " << i;
            ASSERT_EQ(run.hits[i].size, kPhoto) << name << " file " << i;
        }
        EXPECT_EQ(halvora::test::readFile(run.hits.back().url), std::string(photo.begin(), photo.end())) << name;
        Cost cost = costOf(run, size);
        EXPECT_LE(cost.read, 2.5) << name << ": read " << cost.read << " times";
        EXPECT_LE(cost.examined, 2.5) << name << ": examined " << cost.examined << " times";
    }
}

TEST(CarveEngine, EmptyMissingAndTinyImages)
{
    TempDir dir;
    halvora::test::writeFile(dir / "empty", "");
    auto empty = carve((dir / "empty").string(), dir / "out");
    EXPECT_FALSE(empty.error);
    ASSERT_EQ(empty.progress.size(), 1u);
    EXPECT_EQ(empty.progress[0], std::make_tuple(std::int64_t{0}, std::int64_t{0}, 0));
    EXPECT_FALSE(fs::exists(dir / "out")) << "a run without hits makes no folder";

    auto missing = carve((dir / "missing").string(), dir / "out");
    EXPECT_EQ(missing.error, "The image could not be opened.");
    EXPECT_TRUE(missing.progress.empty());

    halvora::test::writeFile(dir / "tiny", std::string("\xFF\xD8\xFF\xD9", 4));
    auto tiny = carve((dir / "tiny").string(), dir / "out");
    EXPECT_FALSE(tiny.error);
    EXPECT_TRUE(tiny.hits.empty());
    ASSERT_FALSE(tiny.progress.empty());
    EXPECT_EQ(std::get<0>(tiny.progress.back()), 4);
}

TEST(CarveEngine, SparseImageIsSearchedOnlyWhereDataIs)
{
    TempDir dir;
    const std::string path = (dir / "sparse.img").string();
    const std::int64_t size = std::int64_t{8} << 30;
    const std::int64_t at = size - 3 * 1024 * 1024 - 4096;
    writeAt(path, at, jpegOf(20000));
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    auto started = std::chrono::steady_clock::now();
    auto run = carve(path, dir / "out");
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(run.error);
    ASSERT_EQ(run.hits.size(), 1u);
    EXPECT_EQ(run.hits[0].offset, at);
    EXPECT_GE(std::get<0>(run.progress.back()), at);
    // Reading 8 GiB of holes would take far longer; this only shows the jump.
    EXPECT_LT(took, std::chrono::seconds(30));
}

// Images made with empty areas skipped are sparse, often up to their end: a
// carve that searched to the end says so, whatever holes it jumped over.
TEST(CarveEngine, AFinishedCarveOfASparseImageReportsTheWholeImageRead)
{
    constexpr std::int64_t kMiB = 1024 * 1024;
    struct Row {
        const char* name;
        std::vector<std::int64_t> dataAt;  // one small JPEG at each offset
        std::int64_t size;
        bool holeAtEnd;
    };
    const Row rows[] = {
        {"hole at the end", {0}, 64 * kMiB, true},
        {"holes in the middle and at the end", {0, 20 * kMiB, 40 * kMiB}, 64 * kMiB, true},
        {"hole at the start and the end", {32 * kMiB}, 64 * kMiB, true},
        {"hole in the middle, data at the end", {0, 64 * kMiB - 64 * 1024}, 64 * kMiB, false},
        {"nothing but a hole", {}, 64 * kMiB, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = (dir / "sparse.img").string();
        for (std::int64_t at : row.dataAt)
            writeAt(path, at, jpegOf(20000));
        if (row.dataAt.empty())
            writeAt(path, 0, Bytes{});  // only makes the file
        ASSERT_EQ(::truncate(path.c_str(), row.size), 0);
        if (row.holeAtEnd) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const off_t lastData = row.dataAt.empty() ? 0 : row.dataAt.back() + 64 * 1024;
            const off_t next = ::lseek(fd, lastData, SEEK_DATA);
            ::close(fd);
            if (next >= 0)
                GTEST_SKIP() << "this file system keeps no holes (SEEK_DATA found data in the tail)";
        }
        auto run = carve(path, dir / "out");
        ASSERT_FALSE(run.error);
        EXPECT_EQ(run.hits.size(), row.dataAt.size());
        ASSERT_FALSE(run.progress.empty());
        EXPECT_EQ(run.progress.back(), std::make_tuple(row.size, row.size, static_cast<int>(row.dataAt.size())));
        for (std::size_t i = 1; i < run.progress.size(); ++i)
            EXPECT_LE(std::get<0>(run.progress[i - 1]), std::get<0>(run.progress[i])) << "step " << i;
    }
}

// A stop is no end: a carve stopped before the last data reports where it was.
TEST(CarveEngine, AStoppedCarveOfASparseImageReportsWhereItStopped)
{
    TempDir dir;
    const std::string path = (dir / "sparse.img").string();
    writeAt(path, 0, jpegOf(20000));
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{64} << 20), 0);
    auto control = std::make_shared<JobControl>();
    control->cancel();
    auto run = carve(path, dir / "out", 512, 0, control);
    ASSERT_FALSE(run.error);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_LT(std::get<0>(run.progress.back()), std::int64_t{64} << 20);
}

// A WAV header claiming 4 GiB over a sparse image: its copy runs long enough
// to pause and cancel it for real.
struct LongCopy {
    TempDir dir;
    std::string path = (dir / "long.img").string();
    fs::path dest = dir / "out";
    std::shared_ptr<JobControl> control = std::make_shared<JobControl>();
    LongCopy()
    {
        writeAt(path, 0, jpegOf(1000));
        Bytes wav = bytesOf("RIFF") + Bytes{0xF0, 0xFF, 0xFF, 0xFF} + bytesOf("WAVEfmt ");
        wav.resize(4096, 0x42);
        writeAt(path, 4096, wav);
        EXPECT_EQ(::truncate(path.c_str(), std::int64_t{5} << 30), 0);
    }
    fs::path earlier() const { return dest / "jpg" / "00001_0.jpg"; }
    fs::path partial() const { return dest / "wav" / "00002_1000.wav"; }
};

std::int64_t sizeOf(const fs::path& p)
{
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(CarveEngine, PauseHoldsTheCopyAndCancelDeletesThePartialFile)
{
    LongCopy job;
    auto running = std::async(std::launch::async, [&] { return carve(job.path, job.dest, 512, 0, job.control); });
    ASSERT_TRUE(waitFor([&] { return sizeOf(job.partial()) > 0; }, std::chrono::seconds(20)));
    job.control->setPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the step under way ends
    std::int64_t held = sizeOf(job.partial());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(sizeOf(job.partial()), held) << "no copying while paused";
    EXPECT_LT(held, std::int64_t{4} << 30);

    auto cancelled = std::chrono::steady_clock::now();
    job.control->cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(600));
    CarveRun run = running.get();
    EXPECT_FALSE(run.error);
    ASSERT_EQ(run.hits.size(), 1u);
    EXPECT_EQ(run.hits[0].url, job.earlier());
    EXPECT_TRUE(fs::exists(job.earlier())) << "files written before the stop stay";
    EXPECT_FALSE(fs::exists(job.partial())) << "a file cut short by cancel is deleted";
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(std::get<2>(run.progress.back()), 2) << "the stopped candidate still counts";
}

TEST(CarveEngine, CancelDuringACopyReturnsQuickly)
{
    LongCopy job;
    auto running = std::async(std::launch::async, [&] { return carve(job.path, job.dest, 512, 0, job.control); });
    ASSERT_TRUE(waitFor([&] { return sizeOf(job.partial()) > 0; }, std::chrono::seconds(20)));
    auto cancelled = std::chrono::steady_clock::now();
    job.control->cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(600));
    EXPECT_EQ(running.get().hits.size(), 1u);
    EXPECT_FALSE(fs::exists(job.partial()));
}

TEST(CarveEngine, FullDestinationEndsTheRunAndKeepsThePartialFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs as a full destination";
    TempDir dir;
    fs::create_directories(dir / "small");
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs mount refused";
    Bytes image = jpegOf(200 * 1024);
    image.resize(image.size() + 512);
    halvora::test::writeFile(dir / "img", std::string(image.begin(), image.end()));
    auto run = carve((dir / "img").string(), dir / "small" / "out");
    bool partialKept = fs::exists(dir / "small" / "out" / "jpg" / "00001_0.jpg");
    ::umount((dir / "small").c_str());
    EXPECT_EQ(run.error, "Writing failed (destination full?).");
    EXPECT_TRUE(run.hits.empty());
    EXPECT_TRUE(partialKept);
}

TEST(CarveEngine, UncreatableDestinationIsAnError)
{
    TestImage img(jpegOf(100), 4096);
    halvora::test::writeFile(img.dir() / "file", "x");
    CarveEngine engine;
    engine.path = img.path();
    engine.dest = img.dir() / "file";  // a file, so no folder can be made below it
    engine.sigs = FileSig::all();
    engine.control = std::make_shared<JobControl>();
    engine.german = true;
    EXPECT_EQ(engine.run(), "Die Datei konnte nicht im Zielordner angelegt werden.");
}

}  // namespace
