#include "analysis/Gpt.h"
#include "analysis/PartitionFinder.h"

#include "TestImage.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace halvora::analysis;
using namespace halvora::analysis::test;
using halvora::test::TempDir;

namespace {

using Extent = std::pair<std::int64_t, std::int64_t>;  // offset, size in bytes

// The partitions The Sleuth Kit's mmls lists (numbered slots), and separately
// the extended-partition containers it shows as meta rows.
struct MmlsView {
    std::set<Extent> partitions;
    std::set<Extent> containers;
};

MmlsView mmls(const std::string& image, std::int64_t sector)
{
    auto r = halvora::test::runProcess({"timeout", "60", "mmls", "-b", std::to_string(sector), image});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    MmlsView view;
    static const std::regex row(R"(^\d+:\s+(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(.*)$)");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        Extent e{std::stoll(m[2]) * sector, std::stoll(m[4]) * sector};
        if (std::regex_match(m[1].str(), std::regex(R"(\d+(:\d+)?)")))
            view.partitions.insert(e);
        else if (m[5].str().find("Extended (0x") != std::string::npos)
            view.containers.insert(e);
    }
    return view;
}

std::set<Extent> extents(const std::vector<FoundPartition>& parts, bool containers)
{
    std::set<Extent> out;
    for (const auto& p : parts) {
        bool container =
            p.fs.starts_with("MBR-Typ 0x05") || p.fs.starts_with("MBR-Typ 0x0F") || p.fs.starts_with("MBR-Typ 0x85");
        if (p.size && container == containers)
            out.insert({p.offset, *p.size});
    }
    return out;
}

class PartitionImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : {"sgdisk", "sfdisk", "mkfs.vfat", "mkntfs", "mkfs.exfat", "mke2fs", "mmls"})
            if (!halvora::test::haveProgram(tool)) {
                s_missing = tool;
                return;
            }
        s_dir = new TempDir;
        auto made = halvora::test::runProcess(
            {std::string(HALVORA_SOURCE_DIR) + "/tests/analysis/make_partition_images.sh", s_dir->path().string()});
        if (made.exitCode != 0)
            s_missing = "a working image script: " + made.err;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_missing.empty())
            GTEST_SKIP() << "needs " << s_missing;
    }
    static std::string image(const std::string& name) { return (s_dir->path() / name).string(); }

    static inline TempDir* s_dir = nullptr;
    static inline std::string s_missing;
};

TEST_F(PartitionImages, TablesMatchMmls)
{
    struct Row {
        const char* image;
        std::int64_t sector;
        std::int64_t step;
        std::string source;
    };
    const Row rows[] = {
        {"gpt.img", 512, 0, "GPT"},    {"gpt.img", 512, 1048576, "GPT"}, {"backup.img", 512, 0, "GPT (Sicherung)"},
        {"mbr.img", 512, 1048576, ""}, {"4kn.img", 4096, 0, "GPT"},
    };
    for (const auto& row : rows) {
        if (!std::filesystem::exists(image(row.image)))
            continue;  // 4kn.img needs root and a loop device
        auto found = findPartitions(image(row.image), row.step, JobControl(), {});
        auto peer = mmls(image(row.image), row.sector);
        EXPECT_FALSE(peer.partitions.empty()) << row.image;
        EXPECT_EQ(extents(found.partitions, false), peer.partitions) << row.image << " step " << row.step;
        EXPECT_EQ(extents(found.partitions, true), peer.containers) << row.image;
        for (const auto& p : found.partitions) {
            if (!row.source.empty()) {
                EXPECT_EQ(p.source, row.source) << row.image;
            }
        }
    }
}

TEST_F(PartitionImages, GptEntriesAreNamedByTheirFileSystems)
{
    auto found = findPartitions(image("gpt.img"), 1048576, JobControl(), {});
    ASSERT_EQ(found.partitions.size(), 4u) << "nothing inside a table entry is reported again";
    const char* fs[] = {"FAT16", "NTFS", "exFAT", "ext2/3/4"};
    const char* labels[] = {"EFI System", "Data part", "exFAT part", "Linux"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(found.partitions[i].fs, fs[i]);
        EXPECT_EQ(found.partitions[i].label, labels[i]);
    }
    EXPECT_EQ(found.notes, (std::vector<std::string>{"Primary GPT found (sector size 512), 4 partition(s).",
                                                     "Backup header at the end is present."}));
    std::set<std::string> ids;
    for (const auto& p : found.partitions)
        ids.insert(p.id);
    EXPECT_EQ(ids.size(), 4u);

    auto backup = findPartitions(image("backup.img"), 0, JobControl(), {}, true);
    EXPECT_EQ(backup.notes, (std::vector<std::string>{
                                "Der primäre GPT-Kopf fehlt oder ist zerstört. Der Sicherungs-Kopf am Ende wurde "
                                "gefunden und gelesen (4 Partition(en))."}));
}

TEST_F(PartitionImages, LogicalPartitionInsideAnExtendedOneIsFoundBySearch)
{
    auto tablesOnly = findPartitions(image("mbr.img"), 0, JobControl(), {});
    ASSERT_EQ(tablesOnly.partitions.size(), 2u);
    EXPECT_EQ(tablesOnly.partitions[0].fs, "NTFS");
    EXPECT_EQ(tablesOnly.partitions[1].fs, "MBR-Typ 0x05");

    auto searched = findPartitions(image("mbr.img"), 1048576, JobControl(), {});
    ASSERT_EQ(searched.partitions.size(), 3u);
    const auto& logical = searched.partitions[2];
    EXPECT_EQ(logical.offset, 22528 * 512);
    EXPECT_EQ(logical.size, 32768 * 512);
    EXPECT_EQ(logical.fs, "FAT16");
    EXPECT_EQ(logical.source, "Search");
    EXPECT_EQ(searched.notes.back(), "The search found 1 file system(s) without an entry in a partition table.");
}

TEST_F(PartitionImages, VolumeWithoutTable)
{
    auto none = findPartitions(image("fat.img"), 0, JobControl(), {});
    EXPECT_TRUE(none.partitions.empty());
    EXPECT_EQ(none.notes, (std::vector<std::string>{
                              "No partition found. For a single file system without a partition table you can read it "
                              "under \u201CDeleted files\u201D with start 0."}));
    std::vector<double> progress;
    auto found = findPartitions(
        image("fat.img"), 1048576, JobControl(), [&](double f) { progress.push_back(f); }, true);
    ASSERT_EQ(found.partitions.size(), 1u);
    EXPECT_EQ(found.partitions[0].offset, 0);
    EXPECT_EQ(found.partitions[0].size, 16 * 1024 * 1024);
    EXPECT_EQ(found.partitions[0].source, "Suche");
    ASSERT_GE(progress.size(), 2u);
    EXPECT_DOUBLE_EQ(progress.front(), 1.0 / 16) << "one step of 1 MiB in 16 MiB";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(PartitionImages, LoopDeviceWithFourKSectors)
{
    if (!std::filesystem::exists(image("4kn.img")))
        GTEST_SKIP() << "needs root and a loop device";
    auto attach =
        halvora::test::runProcess({"losetup", "-b", "4096", "--find", "--show", "--read-only", image("4kn.img")});
    if (attach.exitCode != 0)
        GTEST_SKIP() << "no loop device: " << attach.err;
    std::string dev = attach.out.substr(0, attach.out.find('\n'));
    auto fromDevice = findPartitions(dev, 0, JobControl(), {});
    halvora::test::runProcess({"losetup", "-d", dev});
    auto fromFile = findPartitions(image("4kn.img"), 0, JobControl(), {});
    EXPECT_EQ(extents(fromDevice.partitions, false), extents(fromFile.partitions, false));
    EXPECT_EQ(fromDevice.notes, fromFile.notes);
    ASSERT_EQ(fromDevice.partitions.size(), 2u);
    EXPECT_EQ(fromDevice.partitions[0].offset, 256 * 4096);
}

// A hand-made GPT: header at LBA 1 (512-byte sectors), entry array at LBA 2.
struct GptBuilder {
    Bytes image = Bytes(64 * 1024, 0);
    GptBuilder(std::uint64_t entriesLBA = 2, std::uint32_t count = 4, std::uint32_t entrySize = 128)
    {
        put(512, bytesOf("EFI PART"));
        le(512 + 72, entriesLBA, 8);
        le(512 + 80, count, 4);
        le(512 + 84, entrySize, 4);
    }
    void put(std::size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), image.begin() + static_cast<long>(at)); }
    void le(std::size_t at, std::uint64_t v, int width)
    {
        for (int k = 0; k < width; ++k)
            image[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    void entry(int i, std::uint64_t first, std::uint64_t last, bool typed = true, int nameUnits = 4)
    {
        std::size_t p = 1024 + static_cast<std::size_t>(i) * 128;
        if (typed)  // Linux data type, mixed-endian
            put(p, {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47, 0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4});
        le(p + 32, first, 8);
        le(p + 40, last, 8);
        for (int u = 0; u < nameUnits; ++u)
            le(p + 56 + 2 * static_cast<std::size_t>(u), 'A' + static_cast<unsigned>(u % 26), 2);
    }
};

TEST(ReadGpt, HostileAndOddEntries)
{
    GptBuilder g;
    g.entry(0, 34, 99);
    g.entry(1, 0, 99);                          // first LBA 0: skipped
    g.entry(2, 40, 50, false);                  // no type: skipped
    g.entry(3, 1ULL << 60, (1ULL << 60) + 10);  // offset passes 2^63: skipped
    TestImage img(g.image);
    auto list = readGPT(img.file(), 512, 512, "GPT");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].offset, 34 * 512);
    EXPECT_EQ((*list)[0].size, 66 * 512);
    EXPECT_EQ((*list)[0].fs, "Linux");
    EXPECT_EQ((*list)[0].label, "ABCD");

    GptBuilder full;
    full.entry(0, 34, 34, true, 36);
    TestImage named(full.image);
    EXPECT_EQ((*readGPT(named.file(), 512, 512, "GPT"))[0].label, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ")
        << "a name of 36 units without a terminator is used whole";

    TestImage none(Bytes(4096, 0));
    EXPECT_FALSE(readGPT(none.file(), 512, 512, "GPT"));

    struct Row {
        const char* name;
        GptBuilder header;
    };
    const Row unusable[] = {
        {"array position overflowing", GptBuilder(1ULL << 62)},
        {"array LBA negative", GptBuilder(~0ULL)},
        {"count 0", GptBuilder(2, 0)},
        {"count 1025", GptBuilder(2, 1025)},
        {"entry size 127", GptBuilder(2, 4, 127)},
    };
    for (const auto& row : unusable) {
        TestImage bad(row.header.image);
        auto got = readGPT(bad.file(), 512, 512, "GPT");
        ASSERT_TRUE(got) << row.name;
        EXPECT_TRUE(got->empty()) << row.name;
    }

    GptBuilder cut(120, 8);  // the array starts 3 entries before the image end
    TestImage shortImage(cut.image, 120 * 512 + 3 * 128 + 100);
    EXPECT_TRUE(readGPT(shortImage.file(), 512, 512, "GPT")->empty());
}

TEST(ReadGpt, GuidAndTypeTexts)
{
    const Bytes efi = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
    EXPECT_EQ(gptGuidText(efi, 0), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
    EXPECT_EQ(gptTypeName("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"), "EFI");
    EXPECT_EQ(gptTypeName("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", true), "Windows-Wiederherstellung");
    EXPECT_EQ(gptTypeName("01234567-89AB-CDEF-0123-456789ABCDEF"), "GPT type 01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(gptTypeName("01234567-89AB-CDEF-0123-456789ABCDEF", true),
              "GPT-Typ 01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(hexText(0x7, 2), "07");
    EXPECT_EQ(hexText(0xABCDE, 2), "ABCDE");
}

Bytes mbrWith(std::initializer_list<std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>> entries)
{
    Bytes m(64 * 1024, 0);
    std::size_t at = 446;
    for (auto [type, first, count] : entries) {
        m[at + 4] = type;
        for (int k = 0; k < 4; ++k) {
            m[at + 8 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(first >> (8 * k));
            m[at + 12 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(count >> (8 * k));
        }
        at += 16;
    }
    m[510] = 0x55;
    m[511] = 0xAA;
    return m;
}

TEST(FindPartitions, MbrEntries)
{
    struct Row {
        const char* name;
        Bytes mbr;
        std::vector<std::string> fs;
    };
    const Row rows[] = {
        {"type 7 at LBA 2048", mbrWith({{0x07, 2048, 100}}), {"MBR-Typ 0x07"}},
        {"protective MBR", mbrWith({{0xEE, 1, 100}, {0x07, 2048, 100}}), {}},
        {"hybrid with 0xEE second",
         mbrWith({{0x07, 2048, 100}, {0xEE, 1, 100}, {0x0C, 4096, 10}}),
         {"MBR-Typ 0x07", "MBR-Typ 0x0C"}},
        {"empty and typeless entries", mbrWith({{0x07, 2048, 0}, {0x00, 2048, 100}}), {}},
        {"far beyond the image", mbrWith({{0x83, 0xFFFFFFFF, 0xFFFFFFFF}}), {"MBR-Typ 0x83"}},
    };
    for (const auto& row : rows) {
        TestImage img(row.mbr);
        auto found = findPartitions(img.path(), 0, JobControl(), {});
        std::vector<std::string> fs;
        for (const auto& p : found.partitions)
            fs.push_back(p.fs);
        EXPECT_EQ(fs, row.fs) << row.name;
        if (!found.partitions.empty() && std::string(row.name) == "type 7 at LBA 2048") {
            EXPECT_EQ(found.partitions[0].offset, 1048576);
            EXPECT_EQ(found.partitions[0].size, 51200);
            EXPECT_EQ(found.partitions[0].source, "MBR");
        }
    }
    EXPECT_EQ(findPartitions("/nonexistent/image", 4096, JobControl(), {}).notes,
              (std::vector<std::string>{"The image could not be opened."}));
}

TEST(FindPartitions, SortKeepsTheOrderOfEqualOffsets)
{
    std::vector<FoundPartition> parts = {
        {"a", 500, std::nullopt, "x", "MBR", ""},
        {"b", 100, std::nullopt, "x", "GPT", ""},
        {"c", 500, std::nullopt, "x", "GPT", ""},
        {"d", 100, std::nullopt, "x", "Search", ""},
    };
    sortByOffset(parts);
    std::string order;
    for (const auto& p : parts)
        order += p.id;
    EXPECT_EQ(order, "bdac");
}

// A FAT16 boot sector of `sectors` 512-byte sectors.
Bytes fatBoot(std::uint32_t sectors)
{
    Bytes b(512, 0);
    b[11] = 0x00;
    b[12] = 0x02;
    b[19] = static_cast<std::uint8_t>(sectors);
    b[20] = static_cast<std::uint8_t>(sectors >> 8);
    std::string t = "FAT16   ";
    std::copy(t.begin(), t.end(), b.begin() + 54);
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

TEST(FindPartitions, SparseImageSearchJumpsOverHoles)
{
    TempDir dir;
    const std::string path = (dir / "sparse.img").string();
    const std::int64_t size = std::int64_t{8} << 30;
    const std::int64_t at = size - 64 * 1024 * 1024;
    writeAt(path, at, fatBoot(2048));
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    auto found = findPartitions(path, 4096, JobControl(), {});
    ASSERT_EQ(found.partitions.size(), 1u);
    EXPECT_EQ(found.partitions[0].offset, at);
    EXPECT_EQ(found.partitions[0].size, 2048 * 512);
}

TEST(FindPartitions, AFindLargerThanTheImageHidesNothingAfterIt)
{
    TempDir dir;
    const std::string path = (dir / "chance.img").string();
    // "HX" with a block size of 4096 and 2^32-1 blocks: about 17 TB claimed
    // inside an image of 8 MiB.
    std::vector<std::uint8_t> hfsx(1072, 0);
    hfsx[1024] = 'H';
    hfsx[1025] = 'X';
    hfsx[1066] = 0x10;
    hfsx[1068] = hfsx[1069] = hfsx[1070] = hfsx[1071] = 0xFF;
    writeAt(path, 0, hfsx);
    writeAt(path, 4 << 20, fatBoot(2048));
    ASSERT_EQ(::truncate(path.c_str(), 8 << 20), 0);
    auto found = findPartitions(path, 1 << 20, JobControl(), {});
    ASSERT_EQ(found.partitions.size(), 2u);
    EXPECT_EQ(found.partitions[0].fs, "HFSX");
    EXPECT_EQ(found.partitions[1].offset, 4 << 20);
}

TEST(FindPartitions, PauseHoldsTheSearchAndCancelEndsIt)
{
    TempDir dir;
    const std::string path = (dir / "img").string();
    writeAt(path, 0, fatBoot(100));
    ASSERT_EQ(::truncate(path.c_str(), 64 * 1024 * 1024), 0);
    writeAt(path, 32 * 1024 * 1024, Bytes(4096, 1));  // some data besides the holes
    JobControl control;
    control.setPaused(true);
    std::atomic<int> calls{0};
    auto running =
        std::async(std::launch::async, [&] { return findPartitions(path, 4096, control, [&](double) { ++calls; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(calls.load(), 0) << "no step while paused";
    auto cancelled = std::chrono::steady_clock::now();
    control.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(600));
    auto result = running.get();
    EXPECT_EQ(calls.load(), 1) << "only the final progress call";
    EXPECT_TRUE(result.partitions.empty()) << "stopped before the first step";
}

}  // namespace
