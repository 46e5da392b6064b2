/*
 * Tests the FAT lister on volumes made byte by byte and on script-built images compared with The
 * Sleuth Kit. Small helpers turn a geometry, directory entries and table values into an image
 * file; a test then opens it with RawFile, lists it with listFiles and compares names, paths, runs
 * and notes with values worked out by hand. The two volume builders collect changes in memory
 * until they write the image into a folder of their own, so it can be used only while the builder
 * lives or after keep() has moved it. Tests about memory, time or bytes read work in a bounded
 * child, whose one text answer the parent parses back into counts.
 */
#include "LittleEndian.h"
#include "SleuthKitOracle.h"

#include "analysis/EntrySink.h"
#include "analysis/FATLister.h"
#include "analysis/FileListing.h"
#include "analysis/JobControl.h"
#include "analysis/ListingPieces.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"
#include "support/BoundedChild.h"
#include "support/ProcessIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace halvora::analysis {
namespace {

using test::TempDir;

using test::put16;
using test::put32;

// The boot sector values a test can vary. The defaults put the data at sector 65 (1 reserved, 32
// of table, 512 root entries * 32 bytes = 32 sectors) and leave 8192 - 65 = 8127 clusters,
// numbered 2 to 8128. SmallFat's fixed offsets rely on these defaults, so a change here needs the
// same change in kRoot, kData and fat().
struct Geometry {
    std::uint16_t bps = 512;
    std::uint8_t spc = 1;
    std::uint16_t reserved = 1;
    std::uint8_t fats = 1;
    std::uint16_t rootEntries = 512;
    std::uint32_t total = 8192;
    // 32 sectors hold 32 * 512 / 2 = 8192 table values, enough for the highest default cluster
    // number, 8128.
    std::uint16_t fatSectors = 32;
};

// Writes each field at its fixed offset into a sector of zeros, so a field that is not written
// reads as 0. No value is checked, because tests also need geometries that the lister has to
// refuse.
std::string bootSector(const Geometry& g)
{
    std::string b(512, '\0');
    put16(b, 11, g.bps);
    b[13] = char(g.spc);
    put16(b, 14, g.reserved);
    b[16] = char(g.fats);
    put16(b, 17, g.rootEntries);
    // The 16-bit total holds at most 65,535 sectors. A larger one goes into the 32-bit field and
    // leaves the 16-bit one 0: 65 + 4084 = 4149 sectors are stored at offset 19, 65 + 65524 =
    // 65,589 at offset 32.
    if (g.total < 65536)
        put16(b, 19, std::uint16_t(g.total));
    else
        put32(b, 32, g.total);
    put16(b, 22, g.fatSectors);
    // The type text says FAT16 whatever the geometry. The width test expects 12 and 32 from
    // sectors carrying this same text, so the text must not decide the width.
    std::memcpy(&b[54], "FAT16   ", 8);
    b[510] = char(0x55);
    b[511] = char(0xAA);
    return b;
}

// An accepted row sets the total to 65 plus the wanted cluster count, which works because a
// cluster is one sector here. The rows sit on both sides of the two limits, 4085 and 65,525. The
// table stays at 32 sectors, too small for the larger counts, and opening must succeed all the
// same. A refused row changes a single field of the default geometry.
TEST(FATListerTest, WidthFollowsTheClusterCountAndBadBootSectorsAreRefused)
{
    // dataStart = reserved 1 + fat 32 + root 32 sectors = 65.
    struct Row {
        const char* name;
        Geometry g;
        int expected;  // 0: refused
    } rows[] = {
        {"4084 clusters is FAT12", {.total = 65 + 4084}, 12},
        {"4085 clusters is FAT16", {.total = 65 + 4085}, 16},
        {"65524 clusters is FAT16", {.total = 65 + 65524}, 16},
        {"65525 clusters is FAT32", {.total = 65 + 65525}, 32},
        {"bytes per sector 513", {.bps = 513}, 0},
        {"sectors per cluster 3", {.spc = 3}, 0},
        {"no reserved sectors", {.reserved = 0}, 0},
        {"five FATs", {.fats = 5}, 0},
        {"no FAT sectors", {.fatSectors = 0}, 0},
        {"no sectors at all", {.total = 0}, 0},
        {"data would start past the end", {.total = 65}, 0},
    };
    TempDir dir;
    for (const auto& row : rows) {
        // The image is just this one sector, so width and refusal have to come from its fields:
        // there is no table or root folder behind it to read.
        test::writeFile(dir / "boot.img", bootSector(row.g));
        auto image = RawFile::open((dir / "boot.img").string());
        ASSERT_TRUE(image);
        EntrySink sink;
        JobControl control;
        auto lister = FATLister::open(*image, 0, sink, control, true, false);
        if (row.expected == 0) {
            EXPECT_FALSE(lister) << row.name;
        } else {
            ASSERT_TRUE(lister) << row.name;
            EXPECT_EQ(lister->fatType(), row.expected) << row.name;
        }
    }
}

// Date 0x5A21 is year 45 after 1980, month 1, day 1; time 0x7C00 is 15 * 2048 + 32 * 32, so 15:32.
// A zero date gives an empty text even if a time is set. Month 13 comes out as it stands, since a
// damaged value is shown and not corrected.
TEST(FATListerTest, TimestampsAreShownAsStoredWithoutChecks)
{
    EXPECT_EQ(fatTimestamp(0x5A21, 0x7C00), "2025-01-01 15:32");
    EXPECT_EQ(fatTimestamp(0, 0x7C00), "");
    EXPECT_EQ(fatTimestamp((45 << 9) | (13 << 5) | 1, 0), "2025-13-01 00:00");
}

// A small FAT16 volume built in memory: root region at sector 33, cluster 2
// at sector 65, one sector per cluster.
class SmallFat {
public:
    static constexpr std::size_t kRoot = 33 * 512;
    static constexpr std::size_t kData = 65 * 512;

    // The resize adds zeros up to 8192 sectors, 4 MiB, to match the default total. A zero means a
    // free cluster in the table and the end of the entries in a folder, so a test sets only what
    // differs from an empty volume.
    SmallFat() : m_bytes(bootSector({})) { m_bytes.resize(8192 * 512, '\0'); }

    // Replaces 32 bytes in place, so the entry must be exactly 32 bytes long: any other length
    // would shift everything behind it. The root region has room for indexes 0 to 511.
    void rootEntry(std::size_t index, const std::string& entry) { m_bytes.replace(kRoot + 32 * index, 32, entry); }
    // Cluster numbers start at 2, so cluster 10 lies at kData + 8 * 512. A cluster holds 512 / 32
    // = 16 entries, indexes 0 to 15.
    void clusterEntry(std::uint32_t cluster, std::size_t index, const std::string& entry)
    {
        m_bytes.replace(kData + (cluster - 2) * 512 + 32 * index, 32, entry);
    }
    // The table starts at sector 1 with 2 bytes a cluster, so the value for cluster 10 is at 512 +
    // 20. 0xFFFF ends a chain and 0 leaves the cluster free. The value is stored as given, which
    // lets a chain point back into itself.
    void fat(std::uint32_t cluster, std::uint16_t value) { put16(m_bytes, 512 + 2 * cluster, value); }

    // The path lies inside m_dir, so the SmallFat has to outlive every use of it. A second call
    // overwrites the file with the bytes as they are by then.
    std::string write()
    {
        test::writeFile(m_dir / "fat.img", m_bytes);
        return (m_dir / "fat.img").string();
    }

    // Writes the image anew on each call, so changes made since the last one are seen. A failed
    // listing is recorded with EXPECT and returned as an empty one, because ASSERT cannot be used
    // in a function that returns a value.
    FileListing list(bool includeExisting)
    {
        test::writeFile(m_dir / "fat.img", m_bytes);
        auto image = RawFile::open((m_dir / "fat.img").string());
        EXPECT_TRUE(image);
        JobControl control;
        auto listing = listFiles(*image, 0, includeExisting, control, {}, false);
        EXPECT_TRUE(listing);
        return listing ? std::move(*listing) : FileListing{};
    }

private:
    TempDir m_dir;
    std::string m_bytes;
};

// The array parameter takes only a literal of 11 characters plus its terminator, so a wrongly
// padded name does not compile. A leading byte escape must be split from a following hex digit: in
// "\x05BC" the B and C would become part of the escape. Only the low 16 bits of the cluster are
// stored; fat32Entry adds the others.
std::string shortEntry(const char (&name11)[12], std::uint8_t attr, std::uint32_t cluster, std::uint32_t size)
{
    std::string e(32, '\0');
    std::memcpy(e.data(), name11, 11);
    e[11] = char(attr);
    put16(e, 26, std::uint16_t(cluster));
    put32(e, 28, size);
    put16(e, 24, 0x5A21);
    return e;
}

// The checksum that ties long name pieces to their short entry: rotate the sum right by one bit,
// then add the next of the 11 name bytes, keeping 8 bits. For "README" it starts with R = 0x52;
// that rotates to 0x29, and adding E = 0x45 gives 0x6E.
std::uint8_t checksumOf(const std::string& e)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = std::uint8_t(((sum & 1) << 7) + (sum >> 1) + std::uint8_t(e[i]));
    return sum;
}

// Builds one long name entry of 13 UTF-16 units. The order byte holds the piece's number, plus
// 0x40 on the last piece: 0x41 is a name in a single piece, 0x42 the second and last of two. The
// units are scattered over the offsets below, around the attribute, checksum and cluster fields.
// Units after the thirteenth are dropped, so a longer name needs more pieces.
std::string longPiece(std::uint8_t order, const std::u16string& units13, std::uint8_t checksum)
{
    std::string e(32, '\0');
    e[0] = char(order);
    e[11] = 0x0F;
    e[13] = char(checksum);
    static constexpr int kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int i = 0; i < 13; ++i) {
        // A name shorter than 13 units gets one 0 and then 0xFFFF as filler. "My file.txt" has 11
        // units, so unit 11 is 0 and unit 12 is 0xFFFF; "A rather long" fills all 13 and has no
        // terminator.
        char16_t u = i < int(units13.size()) ? units13[i] : (i == int(units13.size()) ? 0 : 0xFFFF);
        put16(e, kOffsets[i], u);
    }
    return e;
}

// Every row must list exactly one file, so name pieces, the volume label and the dot entry may not
// appear as entries of their own. A long name counts only if its pieces come directly before the
// short entry and, for a present file, carry its checksum; otherwise the short name is used.
TEST(FATListerTest, NamesFromLongAndShortEntries)
{
    struct Row {
        const char* name;
        std::vector<std::string> entries;  // root entries in order
        std::string expected;
    };
    std::string readme = shortEntry("README  TXT", 0x20, 2, 10);
    // Deletion replaces the first name byte with 0xE5, so the checksum of the original name can no
    // longer be worked out from the entry. The long name is therefore expected even with checksum
    // 0x00 in its piece. Without a long name, an underscore stands in for the lost character.
    std::string deletedLong = shortEntry("\xE5ONGNA~1TXT", 0x20, 2, 10);
    std::uint8_t good = checksumOf(readme);
    std::string label = shortEntry("VOLUME     ", 0x08, 0, 0);
    std::string dot = shortEntry(".          ", 0x10, 0, 0);
    // Pieces are stored with the end of the name first, which is why 0x42 comes before 0x01. A
    // real first byte 0xE5 is stored as 0x05, since 0xE5 itself marks deletion; the name then has
    // to begin with the UTF-8 bytes C3 A5.
    std::vector<Row> rows = {
        {"base and extension", {readme}, "README.TXT"},
        {"no extension", {shortEntry("README     ", 0x20, 2, 10)}, "README"},
        {"0x05 stands for 0xE5",
         {shortEntry("\x05"
                     "BC     TXT",
                     0x20, 2, 10)},
         "\xC3\xA5"
         "BC.TXT"},
        {"matching long name", {longPiece(0x41, u"My file.txt", good), readme}, "My file.txt"},
        {"long name in two pieces",
         {longPiece(0x42, u" name.txt", good), longPiece(0x01, u"A rather long", good), readme},
         "A rather long name.txt"},
        {"checksum mismatch falls back", {longPiece(0x41, u"Other.txt", std::uint8_t(good + 1)), readme}, "README.TXT"},
        {"volume label ends the pieces", {longPiece(0x41, u"Other.txt", good), label, readme}, "README.TXT"},
        {"dot entry ends the pieces", {longPiece(0x41, u"Other.txt", good), dot, readme}, "README.TXT"},
        {"deleted keeps its long name", {longPiece(0xE5, u"Long name.txt", 0x00), deletedLong}, "Long name.txt"},
        {"deleted without long name", {deletedLong}, "_ONGNA~1.TXT"},
    };
    for (const auto& row : rows) {
        SmallFat fat;
        for (std::size_t i = 0; i < row.entries.size(); ++i)
            fat.rootEntry(i, row.entries[i]);
        auto listing = fat.list(true);
        ASSERT_EQ(listing.entries.size(), 1u) << row.name;
        EXPECT_EQ(listing.entries[0].name, row.expected) << row.name;
    }
}

// Three folders, each with its own rule: a deleted one that still has its dot entries is walked, a
// deleted one whose cluster holds something else is not, and a present one that contains itself is
// walked once. The deleted-only list therefore has two paths, and the full list adds only
// HERE.BIN.
TEST(FATListerTest, DeletedFoldersAreWalkedOnlyWithTheirDotEntriesAndLoopsOnce)
{
    SmallFat fat;
    fat.rootEntry(0, shortEntry("\xE5"
                                "KEPT      ",
                                0x10, 10, 0));  // deleted, dots intact
    // Cluster 10 has no table value, so the folder can be recognised only by its content: "."
    // leads back to cluster 10 itself, and ".." has 0, which stands for the root folder.
    fat.clusterEntry(10, 0, shortEntry(".          ", 0x10, 10, 0));
    fat.clusterEntry(10, 1, shortEntry("..         ", 0x10, 0, 0));
    fat.clusterEntry(10, 2, shortEntry("INNER   BIN", 0x20, 30, 700));  // not itself marked deleted
    fat.rootEntry(1, shortEntry("\xE5"
                                "LOST      ",
                                0x10, 20, 0));  // deleted, cluster reused
    // Cluster 20 starts with a file where the dot entries should be, so it is taken for someone
    // else's data and OTHER.BIN must not appear in either list.
    fat.clusterEntry(20, 0, shortEntry("OTHER   BIN", 0x20, 31, 700));
    fat.rootEntry(2, shortEntry("LOOP       ", 0x10, 40, 0));  // present folder pointing back at itself
    fat.fat(40, 0xFFFF);
    // AGAIN leads back to the cluster it is stored in. _ONE.BIN is expected as LOOP/_ONE.BIN and
    // must not turn up a second time as LOOP/AGAIN/_ONE.BIN.
    fat.clusterEntry(40, 0, shortEntry("AGAIN      ", 0x10, 40, 0));
    fat.clusterEntry(40, 1,
                     shortEntry("\xE5"
                                "ONE    BIN",
                                0x20, 50, 100));
    // A present file of 0 bytes has no data to recover. It is left out of the full list, which is
    // why that has three entries and not four.
    fat.rootEntry(3, shortEntry("EMPTY   BIN", 0x20, 60, 0));
    fat.rootEntry(4, shortEntry("HERE    BIN", 0x20, 61, 100));
    fat.fat(61, 0xFFFF);

    auto deletedOnly = fat.list(false);
    std::vector<std::string> paths;
    for (const auto& e : deletedOnly.entries) {
        paths.push_back(test::fullPath(e));
        // This holds for INNER.BIN too: its own entry is not marked, but everything in a deleted
        // folder counts as deleted.
        EXPECT_TRUE(e.deleted) << test::fullPath(e);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"_KEPT/INNER.BIN", "LOOP/_ONE.BIN"}));

    auto all = fat.list(true);
    ASSERT_EQ(all.entries.size(), 3u);
    EXPECT_EQ(test::fullPath(all.entries[2]), "HERE.BIN");
    EXPECT_FALSE(all.entries[2].deleted);
}

TEST(FATListerTest, DeletedFileNotesAndFragmentedRuns)
{
    SmallFat fat;
    // Deleted, its first cluster in use again.
    fat.rootEntry(0, shortEntry("\xE5"
                                "SED    BIN",
                                0x20, 5, 1000));
    // A deleted file's clusters are free in the table. A value other than 0 on its first cluster
    // means that another chain has taken it since, which is what the note reports.
    fat.fat(5, 0xFFFF);
    // Deleted, reaching past the image end (cluster 8000 of 8127).
    fat.rootEntry(1, shortEntry("\xE5"
                                "AST    BIN",
                                0x20, 8000, 200 * 512));
    // Present and fragmented: 6, 7, then 9; its size ends inside cluster 9.
    fat.rootEntry(2, shortEntry("FRAG    BIN", 0x20, 6, 2 * 512 + 100));
    fat.fat(6, 7);
    fat.fat(7, 9);
    fat.fat(9, 0xFFFF);
    auto listing = fat.list(true);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].note, "The first cluster is in use again; the file is probably overwritten.");
    // Cluster 8000 starts at sector 65 + 7998 = 8063, so 129 of the 200 clusters fit before the
    // image ends at sector 8192. The run is shortened to that end and kept, and the note tells the
    // user about the missing rest.
    const auto& cut = listing.entries[1];
    EXPECT_EQ(cut.note, "The image ends before the end of the file.");
    ASSERT_EQ(cut.runs.size(), 1u);
    EXPECT_EQ(cut.runs[0].off + cut.runs[0].len, 8192 * 512);
    const std::int64_t data = SmallFat::kData;
    // Clusters 6 and 7 are neighbours and merge into one run of 1024 bytes at data + 4 * 512.
    // Cluster 9 begins a second run at data + 7 * 512, which gets only the 100 bytes still missing
    // from the size.
    EXPECT_EQ(listing.entries[2].runs,
              (std::vector<analysis::Run>{{data + 4 * 512, 1024, false}, {data + 7 * 512, 100, false}}));
}

// Lists the image and recovers every file in a child capped at 512 MiB of
// address space and 20 s; gives "entries runs bytes-written bytes-read".
test::BoundedResult listAndRecoverBounded(const std::string& image)
{
    // The work happens in another process, so the counts have to come back as text. The read
    // counter is noted before the image is opened, so opening, listing and recovery all count. A
    // file that cannot be recovered still adds its runs but no written bytes.
    return test::runBounded(
        [&] {
            TempDir out;
            std::int64_t before = test::bytesReadSoFar();
            auto raw = RawFile::open(image);
            JobControl control;
            auto listing = listFiles(*raw, 0, true, control, {}, false);
            if (!listing)
                return std::string("no listing");
            std::int64_t runs = 0, written = 0;
            for (const auto& f : listing->entries) {
                runs += static_cast<std::int64_t>(f.runs.size());
                if (auto where = recoverFile(*raw, f, out.path(), control))
                    written += static_cast<std::int64_t>(std::filesystem::file_size(*where));
            }
            return std::to_string(listing->entries.size()) + " " + std::to_string(runs) + " " +
                   std::to_string(written) + " " + std::to_string(test::bytesReadSoFar() - before);
        },
        std::int64_t{512} << 20, std::chrono::seconds(20));
}

struct Counts {
    std::int64_t entries = -1, runs = -1, written = -1, read = -1;
};

Counts countsOf(const std::string& text)
{
    Counts c;
    // A failed extraction stores 0 in the field being read and leaves the later ones at -1. "no
    // listing" thus gives entries 0 and runs -1, which matches no row, not even the one that
    // expects zeros.
    std::istringstream(text) >> c.entries >> c.runs >> c.written >> c.read;
    return c;
}

// Builds volumes whose chains or folders would never end, or would be read over and over, if
// followed blindly. Sizes of 0xFFFFFFFF claim almost 4 GiB on a 4 MiB image, so a chain has to
// stop at the first cluster it meets again. The time limit catches endless walks, the byte counts
// catch repeated ones.
TEST(FATListerTest, LoopingChainsAndFoldersStayWithinWhatTheImageHolds)
{
    const std::int64_t image = 8192 * 512;
    struct Row {
        const char* name;
        std::function<void(SmallFat&)> build;
        std::int64_t entries, runs, written;
    };
    std::vector<Row> rows = {
        {"30 files of 4 GiB whose first cluster chains to itself",
         [](SmallFat& fat) {
             for (std::uint32_t i = 0; i < 30; ++i) {
                 // Each file's cluster names itself as the next one, so the chain gives a single
                 // cluster: 30 files, 30 runs and 30 * 512 bytes.
                 fat.rootEntry(i, shortEntry("SELF    BIN", 0x20, 100 + i, 0xFFFFFFFF));
                 fat.fat(100 + i, std::uint16_t(100 + i));
             }
         },
         30, 30, 30 * 512},
        {"a stretch that loops back into itself",
         [](SmallFat& fat) {
             fat.rootEntry(0, shortEntry("BACK    BIN", 0x20, 100, 0xFFFFFFFF));
             // The chain goes 100, 101, 102 and back to 101. The three clusters count once each
             // and are neighbours, so they form one run of 1536 bytes.
             fat.fat(100, 101);
             fat.fat(101, 102);
             fat.fat(102, 101);
         },
         1, 1, 3 * 512},
        {"folders 42 deep, each chained to itself (40 levels are walked)",
         [](SmallFat& fat) {
             fat.rootEntry(0, shortEntry("D          ", 0x10, 200, 0));
             // Folder k lies in cluster 200 + k and holds the next folder and one deleted file of
             // 100 bytes. Clusters 200 to 239 are the 40 levels walked, so 40 files come out; the
             // files in clusters 240 and 241 lie too deep.
             for (std::uint32_t k = 0; k <= 41; ++k) {
                 fat.fat(200 + k, std::uint16_t(200 + k));
                 fat.clusterEntry(200 + k, 0, shortEntry("D          ", 0x10, 201 + k, 0));
                 fat.clusterEntry(200 + k, 1,
                                  shortEntry("\xE5"
                                             "ILE    BIN",
                                             0x20, 1000 + k, 100));
             }
         },
         40, 40, 40 * 100},
        {"400 folders whose chains all run into one long stretch",
         [](SmallFat& fat) {
             // One chain runs from cluster 2000 to 6000, and 400 folders enter it 10 clusters
             // apart. Followed separately they would read 802,400 clusters, about 410 MB; the
             // limit below is 12 MiB, so a cluster already read for one folder must not be read
             // again for the next. The clusters hold only zeros, hence no entries.
             for (std::uint32_t c = 2000; c < 6000; ++c)
                 fat.fat(c, std::uint16_t(c + 1));
             fat.fat(6000, 0xFFFF);
             for (std::uint32_t i = 0; i < 400; ++i)
                 fat.rootEntry(i, shortEntry("F          ", 0x10, 2000 + 10 * i, 0));
         },
         0, 0, 0},
    };
    for (const auto& row : rows) {
        SmallFat fat;
        row.build(fat);
        auto result = listAndRecoverBounded(fat.write());
        ASSERT_TRUE(result.finished) << row.name << ": " << result.text;
        Counts c = countsOf(result.text);
        EXPECT_EQ(c.entries, row.entries) << row.name;
        EXPECT_EQ(c.runs, row.runs) << row.name;
        EXPECT_EQ(c.written, row.written) << row.name;
        // The whole volume at most twice: every folder cluster once, the
        // FAT through the window, each recovered file once.
        EXPECT_LT(c.read, 3 * image) << row.name << ": bytes read";
    }
}

// A sparse FAT32 volume with 512-byte sectors: 32 reserved sectors, one FAT
// of `fatSectors`, `clusters` data clusters of `clusterSectors` and the root
// folder at `root`. Only the bytes set are written; the rest stays a hole.
class SparseFat32 {
public:
    // The 16-bit fields for root entries, total and table size stay 0, and the 32-bit ones carry
    // the total and the table size, as FAT32 lays down. The caller must pass at least 65,525
    // clusters, or the volume counts as FAT16, and a table that is large enough: 1024 sectors hold
    // 131,072 values, more than the 70,002 that 70,000 clusters need.
    SparseFat32(std::uint32_t fatSectors, std::uint32_t clusters, std::uint32_t root = 2,
                std::uint8_t clusterSectors = 1)
        : m_fatSectors(fatSectors),
          m_clusters(clusters),
          m_clusterBytes(512 * clusterSectors),
          m_boot(512, '\0')
    {
        put16(m_boot, 11, 512);
        m_boot[13] = char(clusterSectors);
        put16(m_boot, 14, 32);
        m_boot[16] = 1;
        put32(m_boot, 32, 32 + fatSectors + clusters * clusterSectors);
        put32(m_boot, 36, fatSectors);
        put32(m_boot, 44, root);
        std::memcpy(&m_boot[82], "FAT32   ", 8);
        m_boot[510] = char(0x55);
        m_boot[511] = char(0xAA);
        // A root number outside the volume is kept in the boot sector but gets no table value.
        // With 70,000 clusters the last valid number is 70,001, so 70,002 already falls outside.
        if (root >= 2 && root < clusters + 2)
            fat(root, 0x0FFFFFFF);
    }
    // The table grows only as far as the highest cluster set. What lies beyond stays a hole in the
    // image and reads as 0, a free cluster.
    void fat(std::uint32_t cluster, std::uint32_t value)
    {
        if (m_table.size() < 4 * (std::size_t(cluster) + 1))
            m_table.resize(4 * (std::size_t(cluster) + 1), '\0');
        put32(m_table, 4 * std::size_t(cluster), value);
    }
    // Links the clusters in order and ends the chain after the last.
    void chain(const std::vector<std::uint32_t>& clusters)
    {
        // Each cluster may appear only once in the list: a second appearance would overwrite the
        // link written for the first.
        for (std::size_t i = 0; i < clusters.size(); ++i)
            fat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0x0FFFFFFF);
    }
    // The offset is counted from the start of the cluster, so an index past the cluster's last
    // entry lands in the cluster behind it. Entries are held until write() and written in the
    // order they were added.
    void entry(std::uint32_t cluster, std::size_t index, const std::string& e)
    {
        m_entries.emplace_back(clusterOffset(cluster) + 32 * std::int64_t(index), e);
    }
    // Worked out in 64 bits, because 8,900,000 clusters of 512 bytes reach past 4 GiB, more than a
    // 32-bit offset can hold.
    std::int64_t clusterOffset(std::uint32_t cluster) const
    {
        return dataOffset() + (std::int64_t(cluster) - 2) * m_clusterBytes;
    }
    std::int64_t tableBytes() const { return std::int64_t(m_fatSectors) * 512; }
    std::int64_t dataOffset() const { return (32 + std::int64_t(m_fatSectors)) * 512; }

    std::string write()
    {
        std::string path = (m_dir / "fat32.img").string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path;
        auto put = [fd](std::int64_t at, const std::string& bytes) {
            EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
        };
        put(0, m_boot);
        // The table may be empty, for example with root cluster 0 and no chains. The write then
        // covers 0 bytes and returns 0, which the check accepts.
        put(32 * 512, m_table);
        for (const auto& [at, bytes] : m_entries)
            put(at, bytes);
        // Cluster m_clusters + 2 would be the first one behind the volume, so its offset is the
        // image size. Setting it last extends the file with a hole, and a volume of several GB
        // takes up little disk space.
        EXPECT_EQ(::ftruncate(fd, clusterOffset(m_clusters + 2)), 0);
        ::close(fd);
        return path;
    }

private:
    TempDir m_dir;
    std::uint32_t m_fatSectors, m_clusters;
    std::int64_t m_clusterBytes;
    std::string m_boot, m_table;
    std::vector<std::pair<std::int64_t, std::string>> m_entries;
};

// FAT32 keeps the upper half of the first cluster in a field of its own at offset 20. Cluster
// 65539 is stored as 1 there and 3 in the low field; without the upper half the entry would point
// to cluster 3.
std::string fat32Entry(const char (&name11)[12], std::uint8_t attr, std::uint32_t cluster, std::uint32_t size)
{
    std::string e = shortEntry(name11, attr, cluster, size);
    put16(e, 20, std::uint16_t(cluster >> 16));
    return e;
}

// Lists in a child capped at 512 MiB of address space; gives "entries runs
// bytes-read" and then the listing's notes, one a line.
test::BoundedResult listCounted(const std::string& image, bool includeExisting = true)
{
    // Nothing is recovered here, so the bytes read come from opening and listing alone. The
    // numbers stand on the first line and every note on a line of its own, which is the form
    // listedOf takes apart.
    return test::runBounded(
        [&] {
            std::int64_t before = test::bytesReadSoFar();
            auto raw = RawFile::open(image);
            JobControl control;
            auto listing = listFiles(*raw, 0, includeExisting, control, {}, false);
            if (!listing)
                return std::string("no listing");
            std::int64_t runs = 0;
            for (const auto& f : listing->entries)
                runs += static_cast<std::int64_t>(f.runs.size());
            std::string text = std::to_string(listing->entries.size()) + " " + std::to_string(runs) + " " +
                               std::to_string(test::bytesReadSoFar() - before);
            for (const auto& n : listing->notes)
                text += "\n" + n;
            return text;
        },
        std::int64_t{512} << 20, std::chrono::seconds(120));
}

struct Listed {
    std::int64_t entries = -1, runs = -1, read = -1;
    std::vector<std::string> notes;
};

Listed listedOf(const std::string& text)
{
    Listed l;
    std::istringstream in(text);
    in >> l.entries >> l.runs >> l.read;
    std::string line;
    // The numbers leave the end of their line unread. This call takes it, as the loop would
    // otherwise store it as an empty first note.
    std::getline(in, line);
    while (std::getline(in, line))
        l.notes.push_back(line);
    return l;
}

// Compares the bytes read with the number of chain steps, so that a lookup which loads a large
// part of the table for a single value shows up. No two successive clusters in these chains are
// neighbours, which makes every step a lookup elsewhere and a run of its own.
TEST(FATListerTest, ChainLookupsReadASmallPageEachNeverAWholeWindow)
{
    struct Row {
        const char* name;
        std::uint32_t fatSectors, clusters;
        std::function<std::vector<std::uint32_t>()> chain;
        // The bytes the listing may read: the table once while it fits the
        // page cache, else one page per lookup at most.
        std::function<std::int64_t(std::int64_t table, std::int64_t lookups)> bound;
    };
    std::vector<Row> rows = {
        {"a chain jumping 4 MiB of table back and forth, 200,000 times", 10240, 1300000,
         [] {
             // 3 + k and 1100003 + k lie 1,100,000 values apart, 4.4 MB at 4 bytes each, so every
             // step crosses most of the table. The table has 10240 * 512 = 5,242,880 bytes; the
             // limit lets it be read once, plus 1 MiB for the rest.
             std::vector<std::uint32_t> c;
             for (std::uint32_t k = 0; k < 100000; ++k) {
                 c.push_back(3 + k);
                 c.push_back(1100003 + k);
             }
             return c;
         },
         [](std::int64_t table, std::int64_t) { return table + (1 << 20); }},
        {"a table larger than the page cache, walked one page a step in passes", 70000, 8900000,
         [] {
             // 1024 values of 4 bytes fill one 4096-byte page, so each step goes to the next page
             // and each pass comes back to the same 8600 pages one value further on. That makes 3
             // * 8600 = 25,800 lookups, and the limit allows every one of them to load its page
             // again.
             std::vector<std::uint32_t> c;
             for (std::uint32_t pass = 0; pass < 3; ++pass)
                 for (std::uint32_t page = 0; page < 8600; ++page)
                     c.push_back(3 + 1024 * page + pass);
             return c;
         },
         [](std::int64_t, std::int64_t lookups) { return lookups * 4096 + (1 << 20); }},
    };
    for (const auto& row : rows) {
        SparseFat32 fat(row.fatSectors, row.clusters);
        auto chain = row.chain();
        fat.chain(chain);
        // The size asks for exactly as many clusters as the chain has, so the lister must follow
        // it to its last step.
        fat.entry(2, 0, fat32Entry("JUMP    BIN", 0x20, chain[0], std::uint32_t(chain.size() * 512)));
        auto result = listCounted(fat.write());
        ASSERT_TRUE(result.finished) << row.name << ": " << result.text;
        Listed l = listedOf(result.text);
        EXPECT_EQ(l.entries, 1) << row.name;
        EXPECT_EQ(l.runs, std::int64_t(chain.size())) << row.name << ": every step of the chain is its own run";
        EXPECT_LT(l.read, row.bound(fat.tableBytes(), std::int64_t(chain.size()))) << row.name << ": bytes read";
    }
}

TEST(FATListerTest, AFolderOfMillionsOfDeletedEntriesStaysBelow512MiB)
{
    // 1.6 million deleted files in the root folder (51 MB of entries in
    // 4 KiB clusters): the entries' fixed size alone would pass 512 MiB, so
    // the list is cut off by the entries' memory, with its note.
    const std::uint32_t entries = 1600000, folderClusters = entries / 128;
    // With 8 sectors a cluster, 4096 / 32 = 128 entries fit into each, so the root folder takes
    // 12,500 clusters, 2 to 12501. The files' first clusters, 20000 to 49999, stay clear of it and
    // are free in the table.
    SparseFat32 fat(1024, 70000, 2, 8);
    std::vector<std::uint32_t> root;
    for (std::uint32_t c = 2; c < 2 + folderClusters; ++c)
        root.push_back(c);
    fat.chain(root);
    std::string path = fat.write();
    {
        // The root's clusters are neighbours, so a single write at cluster 2 fills the whole
        // folder. The file is opened without truncation to keep the boot sector and table already
        // in it. The block ends before the child starts, so that the child does not inherit this
        // 51 MB string.
        std::string folder;
        folder.reserve(std::size_t(entries) * 32);
        for (std::uint32_t i = 0; i < entries; ++i)
            folder += fat32Entry("\xE5ILE    BIN", 0x20, 20000 + i % 30000, 1000);
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, folder.data(), folder.size(), fat.clusterOffset(2)), ssize_t(folder.size()));
        ::close(fd);
    }
    auto result = listCounted(path, false);
    ASSERT_TRUE(result.finished) << result.text;
    Listed l = listedOf(result.text);
    EXPECT_GT(l.entries, 500000) << "the budget should hold at least a third of the entries";
    EXPECT_LT(l.entries, std::int64_t(entries));
    EXPECT_EQ(l.notes,
              (std::vector<std::string>{"The list was cut off at " + std::to_string(l.entries) + " entries."}));
    // This skip has to come after the other checks, because GTEST_SKIP leaves the test at once.
    if (test::sanitizedBuild())
        GTEST_SKIP() << "resident size means nothing under the sanitizers (shadow memory, quarantine); the rest held";
    EXPECT_LT(result.peakRss, std::int64_t{512} << 20) << "peak resident bytes";
}

// Lists an image that is already on disk, present files included. Like SmallFat::list it records a
// failure and returns an empty listing, so that a table of rows can go on to the next one.
FileListing listAt(const std::string& path)
{
    auto image = RawFile::open(path);
    EXPECT_TRUE(image) << path;
    JobControl control;
    auto listing = image ? listFiles(*image, 0, true, control, {}, false) : std::nullopt;
    EXPECT_TRUE(listing) << path;
    return listing ? std::move(*listing) : FileListing{};
}

// The image a builder wrote, moved out of the builder's own folder so that it
// outlives the builder.
std::string keep(const std::string& built, const TempDir& dir)
{
    // A rename moves the file without copying it, so the holes of a sparse image stay holes. It
    // needs both folders on the same file system. The name is fixed: a second image kept in the
    // same folder would replace the first.
    auto kept = dir / "kept.img";
    std::filesystem::rename(built, kept);
    return kept.string();
}

// 65,536 clusters is the longest folder the listing reads whole, as the damage test shows with one
// cluster more. So this is the largest walk that may end without a note, and the memory limit is
// checked against it.
TEST(FATListerTest, FoldersOverMillionsOfClustersHoldABitForEach)
{
    // 32 folders of 65,536 clusters each in a 1.1 GB volume: the walk marks
    // 2.1 million clusters as read. Held as hash nodes they alone would take
    // about 100 MiB; as bits, 256 KiB.
    const std::uint32_t folders = 32, length = 65536;
    TempDir dir;
    std::string path;
    {
        SparseFat32 fat(16500, 2100000);
        for (std::uint32_t k = 0; k < folders; ++k) {
            // Folder k owns the clusters from 3 + k * 65536 on and shares none with another
            // folder. The last one used is 2,097,154, within the volume's highest number,
            // 2,100,001.
            std::vector<std::uint32_t> chain(length);
            for (std::uint32_t i = 0; i < length; ++i)
                chain[i] = 3 + k * length + i;
            fat.chain(chain);
            fat.entry(2, k, fat32Entry("DIR        ", 0x10, 3 + k * length, 0));
        }
        // Built and let go before the child starts: it inherits what the
        // test holds.
        path = keep(fat.write(), dir);
    }
    auto result = listCounted(path);
    ASSERT_TRUE(result.finished) << result.text;
    Listed l = listedOf(result.text);
    EXPECT_EQ(l.entries, 0);
    EXPECT_EQ(l.notes, std::vector<std::string>{}) << "every folder is read whole";
    // 32 * 65,536 * 512 bytes are 1 GiB. A walk that gave up early would stay small as well, so
    // the memory limit below means something only once this much has been read.
    EXPECT_GT(l.read, std::int64_t(folders) * length * 512) << "each folder's clusters are read";
    // The table's pages (8 MiB), one folder's data (32 MiB) at a time and
    // the test program itself.
    if (test::sanitizedBuild())
        GTEST_SKIP() << "resident size means nothing under the sanitizers (shadow memory, quarantine); the rest held";
    EXPECT_LT(result.peakRss, std::int64_t{112} << 20) << "peak resident bytes";
}

// Each row damages a volume in one way, or goes right up to a limit without crossing it, and names
// every note expected. An empty list matters as much as a filled one: a volume that was read
// completely must not be reported as damaged.
TEST(FATListerTest, DamageTheWalkPassesOverIsNoted)
{
    // 2000 bytes need four clusters. A chain that ends after cluster 10, or runs from 10 to the
    // free cluster 11, holds fewer and gives this note. 1024 bytes fit exactly into the two
    // clusters 10 and 11 and give none.
    const std::string chainEnds = "The cluster chain ends before the file does; the rest is missing.";
    struct Row {
        const char* name;
        std::function<std::string(const TempDir&)> build;  // gives the image path
        std::vector<std::string> notes;                    // the listing's notes
        std::string entryNote;                             // every listed file's note
    };
    auto rootAt = [](std::uint32_t root) {
        // Captures by value, because the builder returned here runs after rootAt has ended. The
        // entry goes into cluster 2, which is not the root folder in any of the four rows.
        return [root](const TempDir& dir) {
            SparseFat32 fat(1024, 70000, root);
            fat.entry(2, 0, fat32Entry("FILE    BIN", 0x20, 10, 100));
            return keep(fat.write(), dir);
        };
    };
    auto rootOfClusters = [](std::uint32_t clusters) {
        // The file's entry lies in the first cluster, ahead of any cut, so it does not depend on
        // how much of the folder is read. Its data cluster, 69000, is outside the longer chain
        // too, which ends at 65538.
        return [clusters](const TempDir& dir) {
            SparseFat32 fat(1024, 70000);
            std::vector<std::uint32_t> chain;
            for (std::uint32_t c = 2; c < 2 + clusters; ++c)
                chain.push_back(c);
            fat.chain(chain);
            fat.entry(2, 0, fat32Entry("FILE    BIN", 0x20, 69000, 100));
            return keep(fat.write(), dir);
        };
    };
    // A present file from cluster 10 on a small FAT16 volume, with the
    // table's values given.
    auto presentFile = [](std::uint32_t size, std::vector<std::pair<std::uint32_t, std::uint16_t>> table) {
        return [size, table](const TempDir& dir) {
            SmallFat fat;
            fat.rootEntry(0, shortEntry("FILE    BIN", 0x20, 10, size));
            for (auto [cluster, value] : table)
                fat.fat(cluster, value);
            return keep(fat.write(), dir);
        };
    };
    auto outside = [](std::uint32_t c) {
        return "The root folder's first cluster (" + std::to_string(c) +
               ") lies outside the volume or past the image end: its entries cannot be listed.";
    };
    const std::string cut = "1 folder(s) are longer than the listing reads; their later entries are not listed.";
    std::vector<Row> rows = {
        {"root cluster 0", rootAt(0), {outside(0)}, ""},
        {"root cluster 1", rootAt(1), {outside(1)}, ""},
        {"root cluster one past the last", rootAt(70002), {outside(70002)}, ""},
        {"root cluster at the last", rootAt(70001), {}, ""},
        {"a root folder of 65,536 clusters", rootOfClusters(65536), {}, ""},
        {"a root folder of 65,537 clusters", rootOfClusters(65537), {cut}, ""},
        {"folders 45 deep",
         [](const TempDir& dir) {
             // Folders in clusters 200 to 239 are the 40 levels read. The one in cluster 240 is
             // counted as too deep; those inside it are never seen, so the note says 1 and not 5.
             SmallFat fat;
             fat.rootEntry(0, shortEntry("D          ", 0x10, 200, 0));
             for (std::uint32_t k = 0; k < 45; ++k) {
                 fat.fat(200 + k, 0xFFFF);
                 fat.clusterEntry(200 + k, 0, shortEntry("D          ", 0x10, 201 + k, 0));
             }
             return keep(fat.write(), dir);
         },
         {"1 folder(s) more than 40 levels deep were not read, nor anything inside them."},
         ""},
        {"a present file whose chain ends after one of its four clusters",
         presentFile(2000, {{10, 0xFFFF}}),
         {},
         chainEnds},
        {"a present file whose chain ends at a free cluster", presentFile(2000, {{10, 11}}), {}, chainEnds},
        {"a present file whose chain holds all of it", presentFile(1024, {{10, 11}, {11, 0xFFFF}}), {}, ""},
    };
    for (const auto& row : rows) {
        TempDir dir;
        auto listing = listAt(row.build(dir));
        EXPECT_EQ(listing.notes, row.notes) << row.name;
        for (const auto& f : listing.entries)
            EXPECT_EQ(f.note, row.entryNote) << row.name << ": " << test::fullPath(f);
    }
}

// Checks the wording of every note without a volume, by filling in one kind of damage at a time.
// The argument of notes() chooses German when true and English when false.
TEST(FATListerTest, DamageNotesInBothLanguages)
{
    struct Row {
        const char* name;
        WalkDamage damage;
        std::string english, german;
    };
    std::vector<Row> rows = {
        {"root outside",
         {.rootOutside = 7},
         "The root folder's first cluster (7) lies outside the volume or past the image end: its entries cannot be "
         "listed.",
         "Der erste Cluster des Stammordners (7) liegt außerhalb des Datenträgers oder hinter dem Ende des Abbilds: "
         "Seine Einträge können nicht aufgeführt werden."},
        {"cut folders",
         {.cutFolders = 2},
         "2 folder(s) are longer than the listing reads; their later entries are not listed.",
         "2 Ordner sind länger, als die Liste liest; ihre späteren Einträge sind nicht aufgeführt."},
        {"too deep",
         {.tooDeep = 3},
         "3 folder(s) more than 40 levels deep were not read, nor anything inside them.",
         "3 Ordner in mehr als 40 Ebenen Tiefe wurden nicht gelesen, auch nichts darin."},
        {"chains cut",
         {.chainCutFiles = 4},
         "4 file(s) are listed with only the start of their data: the listing's limit for following cluster chains "
         "was reached.",
         "4 Datei(en) sind nur mit dem Anfang ihrer Daten aufgeführt: Die Grenze der Liste für das Verfolgen von "
         "Cluster-Ketten ist erreicht."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.damage.notes(false), std::vector<std::string>{row.english}) << row.name;
        EXPECT_EQ(row.damage.notes(true), std::vector<std::string>{row.german}) << row.name;
    }
    EXPECT_EQ(WalkDamage{}.notes(false), std::vector<std::string>{}) << "no damage, no note";

    // Shows which cause wins for a file of 100 bytes. Runs that cover the size give no note even
    // with the limit reached. Runs of 50 bytes blame the limit if the third argument is true,
    // otherwise the chain. A cut at the image end comes before both, as the last case shows with
    // the third argument also true.
    ChainRuns whole{{{0, 100, false}}, false};
    ChainRuns early{{{0, 50, false}}, false};
    ChainRuns cut{{{0, 50, false}}, true};
    EXPECT_EQ(shortChainNote(whole, 100, true, true), "");
    EXPECT_EQ(shortChainNote(early, 100, false, true), "Die Cluster-Kette endet vor dem Dateiende; der Rest fehlt.");
    EXPECT_EQ(shortChainNote(early, 100, true, true),
              "Die Grenze der Liste für das Verfolgen von Cluster-Ketten ist erreicht: Nur der Anfang der Datei ist "
              "aufgeführt.");
    EXPECT_EQ(shortChainNote(cut, 100, true, false), "The image ends before the end of the file.");
}

TEST(FATListerTest, FilesCutByTheChainBudgetAreNotedEachAndCounted)
{
    // 400 present files of 4 MB whose chains all run into one stretch of 8,000
    // clusters: together they would walk 3.2 million clusters, more than the
    // listing follows, so the later ones are listed with only their start.
    SmallFat fat;
    // The stretch has 8,001 clusters, 100 to 8100. File i starts at 100 + i, so it finds 8,001 - i
    // of them for the 8,000 its size asks for.
    for (std::uint32_t c = 100; c < 8100; ++c)
        fat.fat(c, std::uint16_t(c + 1));
    fat.fat(8100, 0xFFFF);
    for (std::uint32_t i = 0; i < 400; ++i)
        fat.rootEntry(i, shortEntry("CROSS   BIN", 0x20, 100 + i, 8000 * 512));
    auto listing = fat.list(true);
    ASSERT_EQ(listing.entries.size(), 400u);
    const std::string budget =
        "The listing's limit for following cluster chains was reached: only the start of the file is listed.";
    const std::string chainEnds = "The cluster chain ends before the file does; the rest is missing.";
    std::int64_t cutByBudget = 0;
    for (const auto& f : listing.entries) {
        std::int64_t total = 0;
        for (const auto& r : f.runs)
            total += r.len;
        // Runs that add up to the full size must come without a note, so a file is never called
        // cut when all of it is listed.
        if (total == f.size) {
            EXPECT_EQ(f.note, "") << f.id;
            continue;
        }
        // Files from cluster 101 on run out of chain before their size:
        // those that still had budget say so, the rest name the budget.
        EXPECT_TRUE(f.note == budget || f.note == chainEnds) << f.id << ": " << f.note;
        cutByBudget += f.note == budget;
    }
    EXPECT_GT(cutByBudget, 200) << "most files find the budget spent";
    // The listing's own count has to equal the files that carry the budget note. Files whose chain
    // simply ended are not part of it.
    EXPECT_EQ(listing.notes, (std::vector<std::string>{std::to_string(cutByBudget) +
                                                       " file(s) are listed with only the start of their data: the "
                                                       "listing's limit for following cluster chains was reached."}));
}

// A folder's name becomes one part of the path below the output folder, so it may neither contain
// a slash nor be empty. Slashes turn into underscores, and a name of blanks becomes a single
// underscore. The deleted file inside the folder is what makes the path appear in the listing.
TEST(FATListerTest, SlashesAndEmptyNamesInFolderNamesNeverSplitOrDropAFolder)
{
    std::string inner = shortEntry("INNER      ", 0x10, 10, 0);
    std::uint8_t sum = checksumOf(inner);
    struct Row {
        const char* name;
        std::vector<std::string> entries;  // root entries; the folder is at cluster 10
        std::string path;
    } rows[] = {
        {"a slash in a long name", {longPiece(0x41, u"/abs/path/In", sum), inner}, "_abs_path_In"},
        {"a short name of blanks only", {shortEntry("           ", 0x10, 10, 0)}, "_"},
    };
    for (const auto& row : rows) {
        SmallFat fat;
        for (std::size_t i = 0; i < row.entries.size(); ++i)
            fat.rootEntry(i, row.entries[i]);
        fat.fat(10, 0xFFFF);
        fat.clusterEntry(10, 0,
                         shortEntry("\xE5"
                                    "OST    TXT",
                                    0x20, 20, 5));
        auto listing = fat.list(false);
        ASSERT_EQ(listing.entries.size(), 1u) << row.name;
        EXPECT_EQ(listing.entries[0].path, row.path) << row.name;
        TempDir out;
        // list() hands back only the listing, so the same image is written once more to get a path
        // for the recovery.
        auto image = RawFile::open(fat.write());
        JobControl control;
        auto where = recoverFile(*image, listing.entries[0], out.path(), control);
        ASSERT_TRUE(where) << row.name;
        // Joining a path with one that starts with a slash drops the left side, so an unchanged
        // "/abs/path/In" would lead out of the output folder. The file must end up directly in the
        // one folder named by the row.
        EXPECT_EQ(where->parent_path(), out.path() / row.path) << row.name;
    }
}

// Asks for the three images before any test of the suite runs and ignores the results here. The
// test asks for each one again by the same name and reports the fixture's error if its path is
// empty.
class FATOracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* w : {"12", "16", "32"})
            test::fixtureImage("make-fat.sh", {w}, std::string("fat") + w + ".img");
    }
};

// Takes the output of The Sleuth Kit as the expected result for each FAT width, once for all files
// and once for deleted ones alone, and then compares the recovered bytes with what icat gives.
TEST_F(FATOracleTest, ListingAndRecoveredBytesMatchTheSleuthKit)
{
    for (const char* w : {"12", "16", "32"}) {
        std::string name = std::string("fat") + w + ".img";
        std::string path = test::fixtureImage("make-fat.sh", {w}, name);
        ASSERT_FALSE(path.empty()) << test::fixtureError(name);
        auto oracle = test::flsFiles(path);
        ASSERT_TRUE(oracle) << name;
        auto image = RawFile::open(path);
        ASSERT_TRUE(image);
        JobControl control;
        auto listing = listFiles(*image, 0, true, control, {}, false);
        ASSERT_TRUE(listing) << name;
        EXPECT_EQ(listing->fileSystem, "FAT" + std::string(w));
        EXPECT_EQ(test::listingDifferences(*listing, *oracle, true), "") << name;

        std::vector<test::OracleEntry> deletedOracle;
        for (const auto& e : *oracle)
            if (e.deleted)
                deletedOracle.push_back(e);
        auto deleted = listFiles(*image, 0, false, control, {}, false);
        ASSERT_TRUE(deleted);
        EXPECT_EQ(test::listingDifferences(*deleted, deletedOracle, true), "") << name << " deleted only";

        const std::string reused = "The first cluster is in use again; the file is probably overwritten.";
        TempDir out;
        for (const auto& f : listing->entries) {
            auto where = recoverFile(*image, f, out.path(), control);
            ASSERT_TRUE(where) << name << " " << test::fullPath(f);
            // Known difference: for a deleted file whose clusters were taken
            // again, icat stops at the first allocated cluster; the lister
            // takes the whole stretch and says it is probably overwritten.
            if (f.note == reused)
                continue;
            for (const auto& o : *oracle) {
                // A listed file finds its counterpart by comparing a listing of just this file
                // with a single oracle entry: no differences means the two describe the same file.
                // The matching entry supplies the inode that icat needs.
                if (test::listingDifferences(FileListing{{f}, {}, ""}, {o}, true).empty()) {
                    std::string ours = test::readFile(*where);
                    // If icat gives nothing, "?" takes its place, so a missing answer shows up as
                    // different bytes and is not passed over.
                    std::string theirs = test::icatBytes(path, o.inode).value_or("?");
                    EXPECT_TRUE(ours == theirs) << name << " " << test::fullPath(f) << ": " << ours.size()
                                                << " bytes recovered, icat gives " << theirs.size();
                }
            }
        }
        // These flags make sure the images really contain a fragmented file and a reused cluster.
        // Without them the comparison could pass on images that no longer cover either case.
        bool sawFragment = false, sawReuseNote = false;
        for (const auto& f : listing->entries) {
            sawFragment = sawFragment || (f.name == "fragmented.bin" && f.runs.size() > 1);
            sawReuseNote = sawReuseNote || (f.name == "_EUSED.BIN" && f.note == reused);
        }
        // mtools on FAT32 allocates past freed clusters (the next-free hint),
        // so only the narrower widths reuse the gap.
        if (std::string(w) != "32") {
            EXPECT_TRUE(sawFragment) << name;
            EXPECT_TRUE(sawReuseNote) << name;
        }
    }
}

TEST(FATListerTest, AShiftedTableReadsTheVolumeAtMostAFewTimes)
{
    // One changed byte in a real floppy's boot sector: 186 reserved sectors
    // instead of 1 put the FAT and the root folder over the random bytes of
    // a large file, which then read as entries, folders and chains.
    std::string path = test::fixtureImage("make-floppy.sh", {}, "floppy.img");
    ASSERT_FALSE(path.empty()) << test::fixtureError("floppy.img");
    TempDir dir;
    // The changed bytes go into a new file in dir, so the floppy fixture itself stays as it was
    // built.
    std::string bytes = test::readFile(path);
    put16(bytes, 14, 186);
    test::writeFile(dir / "shifted.img", bytes);
    auto result = listAndRecoverBounded((dir / "shifted.img").string());
    ASSERT_TRUE(result.finished) << result.text;
    Counts c = countsOf(result.text);
    auto size = static_cast<std::int64_t>(bytes.size());
    // Without any entries the limits below would hold trivially, so the random bytes have to
    // produce at least one.
    EXPECT_GT(c.entries, 0) << "the shifted root folder should read as some entries";
    // Each folder cluster once, and the recovered files: a deleted one is
    // one stretch, so two entries may take the same bytes.
    EXPECT_LT(c.read, 3 * size + c.written) << "bytes read";
    EXPECT_LE(c.runs, c.entries * 2849) << "runs: never more than clusters per file";
}

}  // namespace
}  // namespace halvora::analysis
