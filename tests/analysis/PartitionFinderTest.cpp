/*
 * Checks the GPT reader and the partition finder in two ways: on disk images made by a shell
 * script, with mmls and sgdisk as independent witnesses, and on small images assembled byte by
 * byte. The PartitionImages tests share one directory that is filled once for the suite, and they
 * are skipped when a tool is missing or the script fails. For the hand-made cases GptBuilder,
 * mbrWith and fatBoot write the bytes, a TestImage or a sparse file makes them readable, and
 * offsets, sizes and whole note texts are compared. Order matters with GptBuilder: write the
 * entries, seal, then damage, because sealing again makes the checksums match once more.
 */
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

// Runs mmls with the given sector size and turns its rows into byte extents. With sector 512, a
// row starting at 2048 with length 100 becomes {1048576, 51200}. A failing mmls is recorded as a
// test failure, but the function still returns whatever it could parse.
MmlsView mmls(const std::string& image, std::int64_t sector)
{
    auto r = halvora::test::runProcess({"timeout", "60", "mmls", "-b", std::to_string(sector), image});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    MmlsView view;
    // The groups are slot, start, end, length and description. The end is matched but not used,
    // since the length gives the size directly. Heading lines do not fit the pattern and are
    // passed over.
    static const std::regex row(R"(^\d+:\s+(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(.*)$)");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        Extent e{std::stoll(m[2]) * sector, std::stoll(m[4]) * sector};
        // A table entry has a numeric slot such as 000 or 000:001. Rows for metadata and
        // unallocated space have other text there, so they are either taken as containers below or
        // dropped.
        if (std::regex_match(m[1].str(), std::regex(R"(\d+(:\d+)?)")))
            view.partitions.insert(e);
        else if (m[5].str().find("Extended (0x") != std::string::npos)
            view.containers.insert(e);
    }
    return view;
}

// Brings the finder's result into the form mmls() returns, so the two can be compared as sets,
// without regard to order. The flag picks either the extended containers or everything else,
// matching the two sets of MmlsView.
std::set<Extent> extents(const std::vector<FoundPartition>& parts, bool containers)
{
    std::set<Extent> out;
    for (const auto& p : parts) {
        // Containers are recognised by the text in fs, so this depends on the wording
        // findPartitions() uses. The prefix comparison still holds if more text follows the type
        // number.
        bool container =
            p.fs.starts_with("MBR-Typ 0x05") || p.fs.starts_with("MBR-Typ 0x0F") || p.fs.starts_with("MBR-Typ 0x85");
        // An entry of unknown size cannot form an extent and is left out of both halves.
        if (p.size && container == containers)
            out.insert({p.offset, *p.size});
    }
    return out;
}

// Fixture for the script-made images. The suite set-up either fills s_dir or leaves a reason in
// s_missing, and SetUp() turns that reason into a skip for each test.
class PartitionImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : {"sgdisk", "sfdisk", "mkfs.vfat", "mkntfs", "mkfs.exfat", "mke2fs", "mmls"})
            if (!halvora::test::haveProgram(tool)) {
                // The first missing tool ends the set-up before a directory exists, so s_dir stays
                // null; deleting it in the tear-down then has no effect.
                s_missing = tool;
                return;
            }
        s_dir = new TempDir;
        auto made = halvora::test::runProcess(
            {std::string(HALVORA_SOURCE_DIR) + "/tests/analysis/make_partition_images.sh", s_dir->path().string()});
        // The script's error output becomes part of the skip message. A failing script therefore
        // skips the tests rather than failing them.
        if (made.exitCode != 0)
            s_missing = "a working image script: " + made.err;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // Skipping here keeps the test body from running, which is what protects image() from a null
    // s_dir.
    void SetUp() override
    {
        if (!s_missing.empty())
            GTEST_SKIP() << "needs " << s_missing;
    }
    // Dereferences s_dir, so it may be called only once SetUp() has let the test go on.
    static std::string image(const std::string& name) { return (s_dir->path() / name).string(); }

    // Held by pointer so that the directory lives from suite set-up to suite tear-down, not until
    // the process ends.
    static inline TempDir* s_dir = nullptr;
    static inline std::string s_missing;
};

// Compares the finder with mmls in byte extents, separately for partitions and for extended
// containers. A step of 0 reads the tables alone; a positive step also searches the image at that
// stride in bytes.
TEST_F(PartitionImages, TablesMatchMmls)
{
    struct Row {
        const char* image;
        std::int64_t sector;
        std::int64_t step;
        // The source expected of each partition. Empty switches the check off, as for mbr.img,
        // where table entries and a search result come back together.
        std::string source;
    };
    // mbr.img needs the search because mmls lists the logical partition inside the extended one,
    // while the finder reports it only when searching. gpt.img runs both ways to show that the
    // search adds nothing to a complete table.
    const Row rows[] = {
        {"gpt.img", 512, 0, "GPT"},    {"gpt.img", 512, 1048576, "GPT"}, {"backup.img", 512, 0, "GPT (Sicherung)"},
        {"mbr.img", 512, 1048576, ""}, {"4kn.img", 4096, 0, "GPT"},
    };
    for (const auto& row : rows) {
        if (!std::filesystem::exists(image(row.image)))
            continue;  // 4kn.img needs root and a loop device
        auto found = findPartitions(image(row.image), row.step, JobControl(), {});
        auto peer = mmls(image(row.image), row.sector);
        // Without this, two empty sets would compare equal and the row would pass while testing
        // nothing.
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
    // The 1 MiB step makes the search pass over the file systems inside the entries too. A count
    // of four shows they are not listed a second time. It is an ASSERT because the loop below
    // indexes up to 3.
    ASSERT_EQ(found.partitions.size(), 4u) << "nothing inside a table entry is reported again";
    // These names come from the contents of each partition. Where no file system is recognised, as
    // in the hand-made images further down, fs holds the name of the entry's type instead, for
    // example Linux.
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
    // The set drops repeated ids, so it reaches four only if all four differ.
    EXPECT_EQ(ids.size(), 4u);

    // The last argument asks for German texts. With the primary header gone altogether the finder
    // gives this single note, unlike a primary that is present but damaged, which gets a note
    // naming the cause.
    auto backup = findPartitions(image("backup.img"), 0, JobControl(), {}, true);
    EXPECT_EQ(backup.notes, (std::vector<std::string>{
                                "Der primäre GPT-Kopf fehlt oder ist zerstört. Der Sicherungs-Kopf am Ende wurde "
                                "gefunden und gelesen (4 Partition(en))."}));
}

// The partitions sgdisk loads (it falls back to the backup table itself), and
// what its verify pass says of the primary header and entry array.
struct SgdiskView {
    std::set<Extent> partitions;
    bool mainHeaderBad = false;
    bool mainTableBad = false;
};

// Runs sgdisk twice: -p lists the partitions, -v reports on the checksums. Exit codes are not
// checked, so callers must test that the partition set has the expected size before relying on it.
SgdiskView sgdisk(const std::string& image)
{
    SgdiskView view;
    auto printed = halvora::test::runProcess({"timeout", "60", "sgdisk", "-p", image});
    static const std::regex row(R"(^\s+\d+\s+(\d+)\s+(\d+)\s+.*$)");
    std::istringstream lines(printed.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // The second column is the last sector itself, hence the + 1: sectors 34 to 99 are 66
        // sectors, or 33792 bytes. The sector size is fixed at 512 here.
        if (std::regex_match(line, m, row))
            view.partitions.insert({std::stoll(m[1]) * 512, (std::stoll(m[2]) - std::stoll(m[1]) + 1) * 512});
    }
    // It tells the checksums on standard error.
    auto verified = halvora::test::runProcess({"timeout", "60", "sgdisk", "-v", image});
    const std::string said = verified.out + verified.err;
    view.mainHeaderBad = said.find("Main header: ERROR") != std::string::npos;
    view.mainTableBad = said.find("Main partition table: ERROR") != std::string::npos;
    return view;
}

// Each image has a primary table damaged in a different way. The finder must read the same
// partitions as sgdisk, mark them as coming from the backup, and name the same damage.
TEST_F(PartitionImages, ADamagedPrimaryGptReadsTheBackupAsSgdiskDoes)
{
    for (const char* name : {"primary-array-zeroed.img", "primary-count.img", "primary-header-crc.img"}) {
        auto peer = sgdisk(image(name));
        EXPECT_EQ(peer.partitions.size(), 4u) << name;
        // Makes sure an independent tool sees the damage; otherwise a badly made image could not
        // be told from a finder that overlooks it.
        EXPECT_TRUE(peer.mainHeaderBad || peer.mainTableBad) << name << ": sgdisk sees no damage";
        auto found = findPartitions(image(name), 0, JobControl(), {});
        EXPECT_EQ(extents(found.partitions, false), peer.partitions) << name;
        for (const auto& p : found.partitions)
            EXPECT_EQ(p.source, "GPT (Sicherung)") << name;
        ASSERT_EQ(found.notes.size(), 2u) << name;
        const std::string& damage = found.notes[0];
        EXPECT_TRUE(damage.starts_with("The primary GPT is damaged: ")) << damage;
        // Comparing the two truth values checks both directions: naming a cause that sgdisk does
        // not report fails just as leaving one out does. The next check does the same for the
        // entry array.
        EXPECT_EQ(damage.find("header checksum") != std::string::npos, peer.mainHeaderBad) << name << ": " << damage;
        EXPECT_EQ(damage.find("entry array does not match") != std::string::npos, peer.mainTableBad)
            << name << ": " << damage;
        EXPECT_EQ(found.notes[1], "The backup GPT at the end was read instead (4 partition(s)).") << name;
    }
}

// The tables give two entries, the second being the extended container. The logical partition
// within it appears only once a search step is given.
TEST_F(PartitionImages, LogicalPartitionInsideAnExtendedOneIsFoundBySearch)
{
    auto tablesOnly = findPartitions(image("mbr.img"), 0, JobControl(), {});
    ASSERT_EQ(tablesOnly.partitions.size(), 2u);
    EXPECT_EQ(tablesOnly.partitions[0].fs, "NTFS");
    EXPECT_EQ(tablesOnly.partitions[1].fs, "MBR-Typ 0x05");

    auto searched = findPartitions(image("mbr.img"), 1048576, JobControl(), {});
    ASSERT_EQ(searched.partitions.size(), 3u);
    const auto& logical = searched.partitions[2];
    // 22528 sectors are 11 MiB, a multiple of the 1 MiB step, so the search lands exactly on the
    // boot sector. The size, 32768 sectors, is 16 MiB.
    EXPECT_EQ(logical.offset, 22528 * 512);
    EXPECT_EQ(logical.size, 32768 * 512);
    EXPECT_EQ(logical.fs, "FAT16");
    EXPECT_EQ(logical.source, "Search");
    EXPECT_EQ(searched.notes.back(), "The search found 1 file system(s) without an entry in a partition table.");
}

// An image that is one bare file system gives no partitions without a search, just a note on how
// to read it. With a search it is found at offset 0.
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
    // Progress may repeat a value but must not fall, and it has to end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

// Reads the same image through a loop device with 4096-byte sectors and as a plain file, and
// expects equal extents and notes.
TEST_F(PartitionImages, LoopDeviceWithFourKSectors)
{
    if (!std::filesystem::exists(image("4kn.img")))
        GTEST_SKIP() << "needs root and a loop device";
    auto attach =
        halvora::test::runProcess({"losetup", "-b", "4096", "--find", "--show", "--read-only", image("4kn.img")});
    if (attach.exitCode != 0)
        GTEST_SKIP() << "no loop device: " << attach.err;
    // losetup prints the device name followed by a newline, which must not become part of the
    // path.
    std::string dev = attach.out.substr(0, attach.out.find('\n'));
    auto fromDevice = findPartitions(dev, 0, JobControl(), {});
    // Detached before the expectations, so a failing ASSERT cannot leave the device attached.
    halvora::test::runProcess({"losetup", "-d", dev});
    auto fromFile = findPartitions(image("4kn.img"), 0, JobControl(), {});
    EXPECT_EQ(extents(fromDevice.partitions, false), extents(fromFile.partitions, false));
    EXPECT_EQ(fromDevice.notes, fromFile.notes);
    ASSERT_EQ(fromDevice.partitions.size(), 2u);
    // Sector 256 of 4096 bytes is 1 MiB. Counted in sectors of 512 bytes the same entry would land
    // at 131072.
    EXPECT_EQ(fromDevice.partitions[0].offset, 256 * 4096);
}

// A hand-made GPT: header at LBA 1 (512-byte sectors), entry array at LBA 2,
// in an image of 128 sectors. seal() sets both checksums as a real table has
// them; withBackup() adds the backup header in the last sector, its array just
// before it.
struct GptBuilder {
    Bytes image = Bytes(64 * 1024, 0);
    // Writes the signature, a header size of 92 and the three fields that describe the entry
    // array. Both checksums stay zero until seal(), and no value is checked, so tests can pass
    // ones a reader must refuse.
    GptBuilder(std::uint64_t entriesLBA = 2, std::uint32_t count = 4, std::uint32_t entrySize = 128)
    {
        put(512, bytesOf("EFI PART"));
        le(512 + 12, 92, 4);
        le(512 + 72, entriesLBA, 8);
        le(512 + 80, count, 4);
        le(512 + 84, entrySize, 4);
    }
    // Copies without a bounds check; the caller must keep at + b.size() inside the image.
    void put(std::size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), image.begin() + static_cast<long>(at)); }
    // Stores the low width bytes of v in little-endian order: 0x0102 with width 2 becomes 02 01.
    void le(std::size_t at, std::uint64_t v, int width)
    {
        for (int k = 0; k < width; ++k)
            image[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    // Fills entry i of the array at byte 1024, with last being inclusive. The place is fixed at
    // LBA 2 and 128 bytes an entry, whatever the constructor was told. Entries 0 to 3 share one
    // sector, the part that withBackup() copies.
    void entry(int i, std::uint64_t first, std::uint64_t last, bool typed = true, int nameUnits = 4)
    {
        std::size_t p = 1024 + static_cast<std::size_t>(i) * 128;
        if (typed)  // Linux data type, mixed-endian
            put(p, {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47, 0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4});
        le(p + 32, first, 8);
        le(p + 40, last, 8);
        // The name is UTF-16LE starting at byte 56 of the entry. 36 units take 72 bytes and end
        // exactly at byte 128, leaving no room for a terminator.
        for (int u = 0; u < nameUnits; ++u)
            le(p + 56 + 2 * static_cast<std::size_t>(u), 'A' + static_cast<unsigned>(u % 26), 2);
    }
    // Sets the two checksums of the header at byte offset header for the array at byte offset
    // array. The array's sum has to be stored first, because it lies within the 92 bytes that the
    // header's own sum covers.
    static void sealAt(Bytes& img, std::size_t header, std::size_t array)
    {
        auto count = readLE32(img, static_cast<std::int64_t>(header) + 80);
        auto entrySize = readLE32(img, static_cast<std::int64_t>(header) + 84);
        // The product is formed in size_t so that a count of 0xFFFFFFFF does not wrap in 32 bits.
        // It is then cut to what the image holds, so such a header can still be sealed.
        std::size_t arrayBytes = std::min<std::size_t>(std::size_t{count} * entrySize, img.size() - array);
        std::uint32_t arrayCrc = gptCrc32(ByteView(img).subspan(array, arrayBytes));
        for (int k = 0; k < 4; ++k) {
            img[header + 88 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(arrayCrc >> (8 * k));
            // The header's checksum field at byte 16 counts as zero while its sum is taken, so it
            // is cleared before the call below.
            img[header + 16 + static_cast<std::size_t>(k)] = 0;
        }
        std::uint32_t headerCrc = gptCrc32(ByteView(img).subspan(header, 92));
        for (int k = 0; k < 4; ++k)
            img[header + 16 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(headerCrc >> (8 * k));
    }
    // Seals the primary table in place. Call it after the last intended change to header or
    // entries.
    GptBuilder& seal()
    {
        sealAt(image, 512, 1024);
        return *this;
    }
    // Copies header and array as they stand now to the end and seals the copy.
    GptBuilder& withBackup()
    {
        // In the 64 KiB image these are sectors 127 and 126. One sector of the array is copied,
        // enough for four entries of 128 bytes.
        const std::size_t header = image.size() - 512, array = image.size() - 1024;
        std::copy(image.begin() + 512, image.begin() + 1024, image.begin() + static_cast<long>(header));
        std::copy(image.begin() + 1024, image.begin() + 1536, image.begin() + static_cast<long>(array));
        // The copied header still points at the primary array, so its array LBA is redirected to
        // the copy before sealing.
        for (int k = 0; k < 8; ++k)
            image[header + 72 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((array / 512) >> (8 * k));
        sealAt(image, header, array);
        return *this;
    }
};

TEST(ReadGpt, HostileAndOddEntries)
{
    // This image is never sealed, so the test also shows that entries are read although the
    // checksums do not match.
    GptBuilder g;
    g.entry(0, 34, 99);
    g.entry(1, 0, 99);                          // first LBA 0: skipped
    g.entry(2, 40, 50, false);                  // no type: skipped
    g.entry(3, 1ULL << 60, (1ULL << 60) + 10);  // offset passes 2^63: skipped
    TestImage img(g.image);
    auto gpt = readGPT(img.file(), 512, 512, "GPT");
    ASSERT_TRUE(gpt);
    const auto& list = gpt->partitions;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].offset, 34 * 512);
    EXPECT_EQ(list[0].size, 66 * 512);
    EXPECT_EQ(list[0].fs, "Linux");
    EXPECT_EQ(list[0].label, "ABCD");
    // The two counters keep the reasons apart: the entry at 2^60 counts as unreachable, while
    // those with first LBA 0 or no type are skipped without being counted here.
    EXPECT_EQ(gpt->reversedEntries, 0);
    EXPECT_EQ(gpt->unreachableEntries, 1);

    GptBuilder full;
    full.entry(0, 34, 34, true, 36);
    TestImage named(full.image);
    EXPECT_EQ(readGPT(named.file(), 512, 512, "GPT")->partitions.at(0).label, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ")
        << "a name of 36 units without a terminator is used whole";

    TestImage none(Bytes(4096, 0));
    EXPECT_FALSE(readGPT(none.file(), 512, 512, "GPT"));

    struct Row {
        const char* name;
        GptBuilder header;
    };
    // Each header has the signature but describes an array that cannot be used. readGPT() must
    // still return a result, with no partitions and the range flag set, so that the caller can
    // tell a broken table from an absent one. 1025 and 127 lie just outside the accepted limits.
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
        EXPECT_TRUE(got->partitions.empty()) << row.name;
        EXPECT_TRUE(got->entriesOutOfRange) << row.name;
    }

    GptBuilder cut(120, 8);  // the array starts 3 entries before the image end
    // The array needs 8 * 128 = 1024 bytes, but only 484 remain after its start. That counts as a
    // checksum failure, not as a range error, because the header's values are themselves
    // acceptable.
    TestImage shortImage(cut.image, 120 * 512 + 3 * 128 + 100);
    auto cutGpt = readGPT(shortImage.file(), 512, 512, "GPT");
    EXPECT_TRUE(cutGpt->partitions.empty());
    EXPECT_TRUE(cutGpt->arrayChecksumWrong) << "an array cut by the image end cannot match its checksum";
    EXPECT_FALSE(cutGpt->entriesOutOfRange);
}

// Each row spoils one thing in a sealed table, so exactly the matching flag may be set.
TEST(ReadGpt, ChecksumsAreCheckedAndTheirFailuresNamed)
{
    EXPECT_EQ(gptCrc32(bytesOf("123456789")), 0xCBF43926u) << "the CRC-32 check value";
    struct Row {
        const char* name;
        Bytes image;
        bool headerWrong, arrayWrong, outOfRange;
    };
    auto sealed = [] {
        GptBuilder g;
        g.entry(0, 34, 60);
        return g.seal();
    };
    // Takes the builder by value and flips a single bit after sealing, so the stored checksums no
    // longer match the bytes.
    auto changed = [](GptBuilder g, std::size_t at) {
        g.image[at] ^= 0x01;
        return g.image;
    };
    // Sealing again always sums 92 bytes, whatever the size field says. The size itself is thus
    // the one thing wrong with these headers.
    auto headerSize = [&](std::uint32_t size) {
        GptBuilder g = sealed();
        g.le(512 + 12, size, 4);
        return g.seal().image;
    };
    // Sealed after the count is set, so a count that is too large shows as out of range without a
    // checksum failure beside it.
    auto count = [](std::uint32_t n) {
        GptBuilder g(2, n);
        // 1024 entries need 1024 + 131072 bytes, more than the usual 64 KiB, so the image grows to
        // keep the array from being cut off.
        if (n <= 1024)  // room for the whole array
            g.image.resize(std::max<std::size_t>(g.image.size(), 1024 + std::size_t{n} * 128));
        g.entry(0, 34, 60);
        return g.seal().image;
    };
    const Row rows[] = {
        {"sealed", sealed().image, false, false, false},
        {"disk GUID changed after sealing", changed(sealed(), 512 + 56), true, false, false},
        {"entry name changed after sealing", changed(sealed(), 1024 + 56), false, true, false},
        {"unused entry changed after sealing", changed(sealed(), 1024 + 3 * 128 + 100), false, true, false},
        {"header size 91", headerSize(91), true, false, false},
        {"header size 513, past its sector", headerSize(513), true, false, false},
        {"entry count 0xFFFFFFFF", count(0xFFFFFFFF), false, false, true},
        {"entry count 1025", count(1025), false, false, true},
        {"entry count 1024", count(1024), false, false, false},
    };
    for (const auto& row : rows) {
        TestImage img(row.image);
        auto gpt = readGPT(img.file(), 512, 512, "GPT");
        ASSERT_TRUE(gpt) << row.name;
        EXPECT_EQ(gpt->headerChecksumWrong, row.headerWrong) << row.name;
        EXPECT_EQ(gpt->arrayChecksumWrong, row.arrayWrong) << row.name;
        EXPECT_EQ(gpt->entriesOutOfRange, row.outOfRange) << row.name;
        EXPECT_EQ(gpt->intact(), !row.headerWrong && !row.arrayWrong && !row.outOfRange) << row.name;
        // A wrong checksum does not stop the reading; an array that is out of range does.
        EXPECT_EQ(gpt->partitions.size(), row.outOfRange ? 0u : 1u)
            << row.name << ": entries are read whatever the checksums say";
    }
}

TEST(ReadGpt, GuidAndTypeTexts)
{
    // The first three GUID fields are stored in little-endian order and the rest in plain order:
    // 28 73 2A C1 reads C12A7328, while BA 4B stays BA4B.
    const Bytes efi = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
    EXPECT_EQ(gptGuidText(efi, 0), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
    EXPECT_EQ(gptTypeName("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"), "EFI");
    EXPECT_EQ(gptTypeName("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", true), "Windows-Wiederherstellung");
    EXPECT_EQ(gptTypeName("01234567-89AB-CDEF-0123-456789ABCDEF"), "GPT type 01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(gptTypeName("01234567-89AB-CDEF-0123-456789ABCDEF", true),
              "GPT-Typ 01234567-89AB-CDEF-0123-456789ABCDEF");
    // The width is a minimum: short values are padded with zeros, longer ones are not cut.
    EXPECT_EQ(hexText(0x7, 2), "07");
    EXPECT_EQ(hexText(0xABCDE, 2), "ABCDE");
}

// Builds a 64 KiB image whose first sector is an MBR with the given type, first sector and sector
// count. Four entries of 16 bytes from byte 446 end at 510, where the signature begins, so pass no
// more than four.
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
    // A first entry of type 0xEE hides the whole MBR, but in second place it is left out alone and
    // its neighbours stay. A zero count or a zero type drops the entry. One that lies beyond the
    // image is still listed.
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
    // A path that cannot be opened gives a note, not an exception.
    EXPECT_EQ(findPartitions("/nonexistent/image", 4096, JobControl(), {}).notes,
              (std::vector<std::string>{"The image could not be opened."}));
}

// Joins source and first sector into one text such as "GPT @40", so a single comparison shows both
// which table was read and in what order.
std::vector<std::string> sourcesOf(const PartitionSearchResult& found)
{
    std::vector<std::string> sources;
    for (const auto& p : found.partitions)
        sources.push_back(p.source + " @" + std::to_string(p.offset / 512));
    return sources;
}

// The rows together state the choice: a damaged primary is replaced by an intact backup, or by a
// damaged one when the primary's array is out of range. If both are damaged but readable, the
// primary stays and both get a note.
TEST(FindPartitions, ADamagedPrimaryGptGivesWayToAnIntactBackup)
{
    // The primary's entry starts at sector 40, the backup's at 34, so the
    // offset tells which table was read.
    auto both = [] {
        GptBuilder g;
        g.entry(0, 34, 60);
        g.seal().withBackup();
        // Must come after withBackup(), which copies the entry as it stands; done earlier, the
        // backup would start at 40 as well. The seal below makes the changed primary valid again.
        g.le(1024 + 32, 40, 8);
        return g.seal();
    };
    auto primaryArrayHit = [&] {
        GptBuilder g = both();
        // Hits a byte of the entry's name, so the array checksum fails while the offset stays
        // readable and still identifies the table.
        g.image[1024 + 56] ^= 1;
        return g;
    };
    auto backupArrayHit = [](GptBuilder g) {
        // The backup array begins 1024 bytes before the image end, and 56 is again the name within
        // its first entry.
        g.image[g.image.size() - 1024 + 56] ^= 1;
        return g;
    };
    auto primaryCount = [&](std::uint32_t n, bool reseal) {
        GptBuilder g = both();
        g.le(512 + 80, n, 4);
        // Resealing leaves the bad count as the sole fault. Without it the header checksum fails
        // too, and the note must give both causes.
        if (reseal)
            g.seal();
        return g;
    };
    auto primaryOnly = [] {
        GptBuilder g;
        g.entry(0, 40, 60);
        g.seal();
        g.image[1024 + 56] ^= 1;
        return g;
    };
    const std::string arrayWrong = "the checksum of the entry array does not match";
    struct Row {
        const char* name;
        Bytes image;
        bool german;
        std::vector<std::string> sources;
        std::vector<std::string> notes;
    };
    const Row rows[] = {
        {"both intact",
         both().image,
         false,
         {"GPT @40"},
         {"Primary GPT found (sector size 512), 1 partition(s).", "Backup header at the end is present."}},
        {"primary entry array damaged",
         primaryArrayHit().image,
         false,
         {"GPT (Sicherung) @34"},
         {"The primary GPT is damaged: " + arrayWrong + ".",
          "The backup GPT at the end was read instead (1 partition(s))."}},
        {"primary entry count 0xFFFFFFFF",
         primaryCount(0xFFFFFFFF, false).image,
         false,
         {"GPT (Sicherung) @34"},
         {"The primary GPT is damaged: the header checksum does not match; the entry array's location, entry count "
          "or entry size is out of range.",
          "The backup GPT at the end was read instead (1 partition(s))."}},
        {"primary out of range, backup damaged but readable",
         backupArrayHit(primaryCount(0, true)).image,
         false,
         {"GPT (Sicherung) @34"},
         {"The primary GPT is damaged: the entry array's location, entry count or entry size is out of range.",
          "The backup GPT at the end was read instead (1 partition(s)).",
          "The backup GPT at the end is damaged: " + arrayWrong + "."}},
        {"both damaged: the primary stays",
         backupArrayHit(primaryArrayHit()).image,
         false,
         {"GPT @40"},
         {"Primary GPT found (sector size 512), 1 partition(s).", "The primary GPT is damaged: " + arrayWrong + ".",
          "Backup header at the end is present.", "The backup GPT at the end is damaged: " + arrayWrong + "."}},
        {"primary damaged, no backup",
         primaryOnly().image,
         false,
         {"GPT @40"},
         {"Primary GPT found (sector size 512), 1 partition(s).", "The primary GPT is damaged: " + arrayWrong + "."}},
        {"primary damaged, in German",
         primaryArrayHit().image,
         true,
         {"GPT (Sicherung) @34"},
         {"Die primäre GPT ist beschädigt: die Prüfsumme der Eintragstabelle stimmt nicht.",
          "Stattdessen wurde die Sicherungs-GPT am Ende gelesen (1 Partition(en))."}},
        {"header count wrong, in German",
         primaryCount(0xFFFFFFFF, false).image,
         true,
         {"GPT (Sicherung) @34"},
         {"Die primäre GPT ist beschädigt: die Prüfsumme des Kopfes stimmt nicht; Lage der Eintragstabelle, Zahl "
          "oder Größe der Einträge sind ungültig.",
          "Stattdessen wurde die Sicherungs-GPT am Ende gelesen (1 Partition(en))."}},
    };
    for (const auto& row : rows) {
        TestImage img(row.image);
        auto found = findPartitions(img.path(), 0, JobControl(), {}, row.german);
        EXPECT_EQ(sourcesOf(found), row.sources) << row.name;
        EXPECT_EQ(found.notes, row.notes) << row.name;
    }
}

TEST(FindPartitions, TableDamageIsNoted)
{
    // Makes an intact table with a matching backup, so the notes concern the entries alone. Use at
    // most four pairs of first and last sector, as the array is a single sector.
    auto gpt = [](std::vector<std::pair<std::uint64_t, std::uint64_t>> entries) {
        GptBuilder g;
        for (std::size_t i = 0; i < entries.size(); ++i)
            g.entry(static_cast<int>(i), entries[i].first, entries[i].second);
        return g.seal().withBackup().image;
    };
    const std::string gptFound = "Primary GPT found (sector size 512), ";
    const std::string backup = "Backup header at the end is present.";
    struct Row {
        const char* name;
        Bytes image;
        bool german;
        std::size_t partitions;
        std::vector<std::string> notes;
    };
    // The image has 128 sectors, so 127 is the last one inside and 128 is one too many. Sector
    // 2^40 is byte 2^49, which fits in 64 bits, so that entry is kept and noted; 2^60 would be
    // byte 2^69 and is dropped. The entry of 2^54 + 1 sectors has a small offset but a size above
    // 2^63 bytes, so it is dropped as well.
    const Row rows[] = {
        {"GPT entries inside the image", gpt({{34, 60}, {61, 94}}), false, 2, {gptFound + "2 partition(s).", backup}},
        {"GPT entry with first above last",
         gpt({{34, 60}, {70, 50}, {80, 79}}),
         false,
         1,
         {gptFound + "1 partition(s).", backup,
          "2 GPT entry(ies) whose first sector lies after their last were left out."}},
        {"GPT entry of one sector (first equals last)",
         gpt({{34, 34}}),
         false,
         1,
         {gptFound + "1 partition(s).", backup}},
        {"GPT partition ending at the last sector", gpt({{34, 127}}), false, 1, {gptFound + "1 partition(s).", backup}},
        {"GPT partition one sector past the end",
         gpt({{34, 128}}),
         false,
         1,
         {gptFound + "1 partition(s).", backup,
          "1 GPT partition(s) reach past the end of the image; their data beyond the end is missing."}},
        {"GPT partitions starting past the end",
         gpt({{34, 60}, {4096, 8191}, {1ULL << 40, (1ULL << 40) + 1}}),
         false,
         3,
         {gptFound + "3 partition(s).", backup,
          "2 GPT partition(s) reach past the end of the image; their data beyond the end is missing."}},
        {"GPT entry past any possible disk end",
         gpt({{34, 60}, {1ULL << 60, (1ULL << 60) + 10}}),
         false,
         1,
         {gptFound + "1 partition(s).", backup,
          "1 GPT entry(ies) lie beyond any possible disk end and were left out."}},
        {"GPT entry of 2^54 sectors, a size that passes 2^63 bytes",
         gpt({{34, 34 + (1ULL << 54)}}),
         false,
         0,
         {gptFound + "0 partition(s).", backup, "1 GPT entry(ies) lie beyond any possible disk end and were left out.",
          "No partition found. For a single file system without a partition table you can read it under "
          "\u201CDeleted files\u201D with start 0."}},
        {"MBR partition ending at the image end", mbrWith({{0x07, 64, 64}}), false, 1, {}},
        {"MBR partition one sector past the end",
         mbrWith({{0x07, 64, 65}}),
         false,
         1,
         {"1 MBR partition(s) reach past the end of the image; their data beyond the end is missing."}},
        {"MBR partition far beyond the image",
         mbrWith({{0x83, 0xFFFFFFFF, 0xFFFFFFFF}, {0x07, 64, 64}}),
         false,
         2,
         {"1 MBR partition(s) reach past the end of the image; their data beyond the end is missing."}},
        {"in German",
         gpt({{34, 200}, {70, 50}}),
         true,
         1,
         {"Primäre GPT gefunden (Sektorgröße 512), 1 Partition(en).", "Sicherungs-Kopf am Ende vorhanden.",
          "1 GPT-Eintrag/Einträge, deren erster Sektor hinter dem letzten liegt, wurden ausgelassen.",
          "1 GPT-Partition(en) reichen über das Ende des Abbilds hinaus; ihre Daten hinter dem Ende fehlen."}},
    };
    for (const auto& row : rows) {
        TestImage img(row.image);
        auto found = findPartitions(img.path(), 0, JobControl(), {}, row.german);
        EXPECT_EQ(found.partitions.size(), row.partitions) << row.name;
        EXPECT_EQ(found.notes, row.notes) << row.name;
    }
}

// Entries with equal offsets must keep their incoming order: b before d at 100, a before c at 500.
// A sort that is not stable could swap them.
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
    // Bytes 11 and 12 hold the sector size in little-endian order: 0x0200 is 512.
    b[11] = 0x00;
    b[12] = 0x02;
    // The sector count goes into a 16-bit field, so sectors must not exceed 65535. 2048 is 0x0800
    // and is stored as 00 08.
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
    // 8 GiB at a step of 4096 bytes are about two million positions. The one file system sits 64
    // MiB before the end, behind a long hole.
    const std::int64_t size = std::int64_t{8} << 30;
    const std::int64_t at = size - 64 * 1024 * 1024;
    writeAt(path, at, fatBoot(2048));
    // Growing the file after the write leaves the unwritten parts as holes, so it takes up little
    // disk space.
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
    // A search that went on behind the claimed end of each find would leave the image at once and
    // miss the FAT16 volume at 4 MiB. Both must be reported.
    auto found = findPartitions(path, 1 << 20, JobControl(), {});
    ASSERT_EQ(found.partitions.size(), 2u);
    EXPECT_EQ(found.partitions[0].fs, "HFSX");
    EXPECT_EQ(found.partitions[1].offset, 4 << 20);
}

TEST(FindPartitions, PauseHoldsTheSearchAndCancelEndsIt)
{
    TempDir dir;
    const std::string path = (dir / "img").string();
    // With a file system at offset 0, the first step of the search would already find something.
    // The empty result at the end therefore proves that no step was taken.
    writeAt(path, 0, fatBoot(100));
    ASSERT_EQ(::truncate(path.c_str(), 64 * 1024 * 1024), 0);
    writeAt(path, 32 * 1024 * 1024, Bytes(4096, 1));  // some data besides the holes
    JobControl control;
    // Paused before the search starts, so there is no race over whether a first step slips
    // through.
    control.setPaused(true);
    // Atomic because the callback counts on the search's thread while this one reads.
    std::atomic<int> calls{0};
    // The future is declared after control and calls, so it is destroyed first and waits for the
    // search to finish. Even a failing ASSERT below cannot leave the thread using dead variables.
    auto running =
        std::async(std::launch::async, [&] { return findPartitions(path, 4096, control, [&](double) { ++calls; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(calls.load(), 0) << "no step while paused";
    auto cancelled = std::chrono::steady_clock::now();
    // Cancels without lifting the pause, so the waiting search has to notice the cancellation by
    // itself, and within 600 ms.
    control.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(600));
    auto result = running.get();
    // The final call comes even when the search is cancelled, so the caller always hears of the
    // end here.
    EXPECT_EQ(calls.load(), 1) << "only the final progress call";
    EXPECT_TRUE(result.partitions.empty()) << "stopped before the first step";
}

}  // namespace
