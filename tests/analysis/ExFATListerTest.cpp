/*
 * Checks exFAT listing and recovery against volumes whose right answer is known beforehand: one
 * made by a script and also read by The Sleuth Kit, and others written here byte by byte. The
 * small volumes are edited as a byte string, saved to a temporary file and opened as a raw image.
 * Tests of looping, very deep or very long structures run the listing in a child process with
 * limits on memory and time, and get its result back as text. Most expected offsets follow from
 * one rule: cluster numbers start at 2, so cluster c begins c - 2 clusters into the heap.
 */
#include "LittleEndian.h"
#include "SleuthKitOracle.h"

#include "analysis/EntrySink.h"
#include "analysis/ExFATLister.h"
#include "analysis/FileListing.h"
#include "analysis/JobControl.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"
#include "support/BoundedChild.h"
#include "support/ProcessIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace halvora::analysis {
namespace {

using test::TempDir;

// Asks for the image once before the suite's tests and drops the result. The test asks again with
// the same arguments and reports a failure there, where it can stop.
class ExFATOracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::fixtureImage("make-exfat.sh", {}, "exfat.img"); }
};

TEST_F(ExFATOracleTest, ListingAndRecoveredBytesMatchTheSleuthKit)
{
    std::string path = test::fixtureImage("make-exfat.sh", {}, "exfat.img");
    ASSERT_FALSE(path.empty()) << test::fixtureError("exfat.img");
    auto oracle = test::flsFiles(path);
    ASSERT_TRUE(oracle);
    auto image = RawFile::open(path);
    ASSERT_TRUE(image);
    JobControl control;
    auto listing = listFiles(*image, 0, true, control, {}, false);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->fileSystem, "exFAT");
    EXPECT_EQ(test::listingDifferences(*listing, *oracle, false), "");

    TempDir out;
    int chained = 0;
    for (const auto& f : listing->entries) {
        auto where = recoverFile(*image, f, out.path(), control);
        ASSERT_TRUE(where) << test::fullPath(f);
        for (const auto& o : *oracle) {
            if (o.path != test::fullPath(f))
                continue;
            std::string ours = test::readFile(*where);
            // A missing icat result becomes "?", so it shows up as a mismatch instead of passing
            // as an empty file.
            std::string theirs = test::icatBytes(path, o.inode).value_or("?");
            EXPECT_TRUE(ours == theirs) << test::fullPath(f) << ": " << ours.size() << " bytes, icat " << theirs.size();
        }
        if (f.deleted)
            EXPECT_EQ(f.note, "Deleted: the content is assumed to be contiguous and may be overwritten.")
                << test::fullPath(f);
        if (f.name.rfind("chained", 0) == 0) {
            ++chained;
            EXPECT_GT(f.runs.size(), 1u) << f.name;
        }
    }
    // The count keeps the check on multiple runs from passing unnoticed if no listed name starts
    // with "chained".
    EXPECT_EQ(chained, 2);
}

using test::put16;
using test::put32;
using test::put64;

// A tiny exFAT volume by hand: 512-byte sectors and clusters, FAT at sector
// 1, cluster heap at sector 8, root directory in cluster 2.
class SmallExFat {
public:
    // The heap's 190 clusters are numbered 2 to 191 and end at sector 198, inside the 200-sector
    // image. The root's chain is closed after one cluster, which gives the root 16 slots of 32
    // bytes.
    SmallExFat() : m_bytes(512 * 200, '\0')
    {
        std::memcpy(&m_bytes[3], "EXFAT   ", 8);
        put32(m_bytes, 80, 1);    // FAT offset
        put32(m_bytes, 88, 8);    // heap offset
        put32(m_bytes, 92, 190);  // clusters
        put32(m_bytes, 96, 2);    // root
        m_bytes[108] = 9;
        m_bytes[109] = 0;
        fat(2, 0xFFFFFFFF);
    }
    // Sets the table entry of cluster c, four bytes each from sector 1. The value is the next
    // cluster of the chain, or 0xFFFFFFFF at its end.
    void fat(std::uint32_t c, std::uint32_t v) { put32(m_bytes, 512 + 4 * c, v); }
    void root(std::uint32_t c) { put32(m_bytes, 96, c); }
    // A file entry set at the given slot of the root; gives the next slot.
    std::size_t entrySet(std::size_t slot, bool deleted, bool dir, const std::u16string& name, std::uint32_t first,
                         std::uint64_t length, bool contiguous, std::uint32_t created = 0x5A217C00)
    {
        // A name entry holds 15 UTF-16 units, so the count rounds up: 20 characters take 2
        // entries, and the whole set then takes 4 slots.
        std::size_t names = (name.size() + 14) / 15;
        // Slots are counted from the start of cluster 2 and are not limited to the root. With
        // 512-byte clusters, slot 16 * n is the first slot of cluster 2 + n, which is how tests
        // fill other folders.
        std::size_t at = 8 * 512 + 32 * slot;
        // Deleting an exFAT entry clears the top bit of its type, so 0x85 becomes 0x05. The stream
        // and name entries below follow the same rule.
        m_bytes[at] = char(deleted ? 0x05 : 0x85);
        // The count covers the entries after this one: the stream entry and the name entries.
        m_bytes[at + 1] = char(1 + names);
        put16(m_bytes, at + 4, dir ? 0x10 : 0x20);
        put32(m_bytes, at + 8, created);
        // The upper half packs years since 1980, month and day, the lower half hours, minutes and
        // two-second units. 0x7C00 is therefore 15:32, the time the tests expect.
        put32(m_bytes, at + 12, 0x5A217C00);
        std::size_t s = at + 32;
        m_bytes[s] = char(deleted ? 0x40 : 0xC0);
        // Bit 0 says that clusters may be allocated. Bit 1 says that they are contiguous and the
        // FAT is not to be consulted, so 1 makes the lister follow the chain.
        m_bytes[s + 1] = char(contiguous ? 3 : 1);
        m_bytes[s + 3] = char(name.size());
        put32(m_bytes, s + 20, first);
        put32(m_bytes, s + 24, std::uint32_t(length));
        put32(m_bytes, s + 28, std::uint32_t(length >> 32));
        for (std::size_t j = 0; j < names; ++j) {
            std::size_t e = s + 32 * (j + 1);
            m_bytes[e] = char(deleted ? 0x41 : 0xC1);
            // The second condition stops at the end of the name in the last entry; the units left
            // over stay zero.
            for (std::size_t u = 0; u < 15 && 15 * j + u < name.size(); ++u)
                put16(m_bytes, e + 2 + 2 * u, name[15 * j + u]);
        }
        return slot + 2 + names;
    }
    void raw(std::size_t slot, std::uint8_t type, std::uint8_t count)
    {
        m_bytes[8 * 512 + 32 * slot] = char(type);
        m_bytes[8 * 512 + 32 * slot + 1] = char(count);
    }
    // Both values are powers of two: the sector size in bytes and the sectors per cluster. Only
    // the boot sector changes, so data already placed at 512-byte positions does not move.
    void geometry(std::uint8_t sectorShift, std::uint8_t clusterShift)
    {
        m_bytes[108] = char(sectorShift);
        m_bytes[109] = char(clusterShift);
    }
    // Writes the image, `size` bytes long when given (a sparse tail).
    std::string write(std::int64_t size = -1)
    {
        test::writeFile(m_dir / "exfat.img", m_bytes);
        if (size >= 0)
            EXPECT_EQ(::truncate((m_dir / "exfat.img").c_str(), size), 0);
        return (m_dir / "exfat.img").string();
    }
    // Saves the current bytes and lists them. If the listing fails, the failure is recorded and an
    // empty listing is given, so callers that index entries must assert their number first.
    FileListing list()
    {
        test::writeFile(m_dir / "exfat.img", m_bytes);
        auto image = RawFile::open((m_dir / "exfat.img").string());
        JobControl control;
        auto listing = listFiles(*image, 0, true, control, {}, false);
        EXPECT_TRUE(listing);
        return listing ? std::move(*listing) : FileListing{};
    }

private:
    TempDir m_dir;
    std::string m_bytes;
};

TEST(ExFATListerTest, EntrySetsNamesRunsAndTheEndOfTheDirectory)
{
    SmallExFat fs;
    std::size_t slot = 0;
    fs.raw(slot++, 0x85, 1);  // a set with one secondary entry: passed over
    slot = fs.entrySet(slot, false, false, u"twenty characters!!!", 10, 1000, true);
    // The length of 1546 bytes needs four clusters: 20, 21, 40 and 41. Neighbours merge, so the
    // runs are 1024 bytes from cluster 20 and the last 522 from cluster 40. The creation stamp is
    // zero here while the modification stamp stays set, and the listed time is expected to be
    // empty.
    slot = fs.entrySet(slot, false, false, u"chain.bin", 20, 3 * 512 + 10, false, 0);
    fs.fat(20, 21);
    fs.fat(21, 40);
    fs.fat(40, 41);
    fs.fat(41, 0xFFFFFFFF);
    // The FAT holds no chain for this deleted file, so its clusters are taken as contiguous.
    // Cluster 180 is sector 186; 20 clusters would reach sector 206, and the run is cut at the
    // image end, sector 200.
    slot = fs.entrySet(slot, true, false, u"late.bin", 180, 20 * 512, false);
    // A file of zero length is left out of the listing even though it names a first cluster.
    slot = fs.entrySet(slot, false, false, u"empty.bin", 50, 0, true);
    // Type 0x00 marks the end of the directory, so the deleted set written after it must not
    // appear.
    fs.raw(slot++, 0x00, 0);
    fs.entrySet(slot, true, false, u"after-end.bin", 60, 100, true);

    auto listing = fs.list();
    ASSERT_EQ(listing.entries.size(), 3u);
    const auto& named = listing.entries[0];
    EXPECT_EQ(named.name, "twenty characters!!!");
    EXPECT_EQ(named.modified, "2025-01-01 15:32");
    // Cluster 10 lies 8 clusters into the heap. The run is as long as the file, 1000 bytes, not
    // the 1024 its two clusters hold.
    EXPECT_EQ(named.runs, (std::vector<analysis::Run>{{8 * 512 + 8 * 512, 1000, false}}));
    const auto& chain = listing.entries[1];
    EXPECT_EQ(chain.modified, "");
    EXPECT_EQ(chain.runs,
              (std::vector<analysis::Run>{{8 * 512 + 18 * 512, 1024, false}, {8 * 512 + 38 * 512, 522, false}}));
    const auto& late = listing.entries[2];
    EXPECT_TRUE(late.deleted);
    EXPECT_EQ(late.note, "The image ends before the end of the file.");
    EXPECT_EQ(late.runs[0].off + late.runs[0].len, 200 * 512);
}

TEST(ExFATListerTest, HugeLengthsAreCutToTheImageWithoutOverflow)
{
    SmallExFat fs;
    // A length this close to the signed 64-bit maximum would overflow if a start offset were added
    // to it before it is cut to the image.
    fs.entrySet(0, true, false, u"huge.bin", 10, 0x7FFFFFFFFFFFFFFFull, true);
    fs.entrySet(3, false, false, u"hugechain.bin", 10, 0x7FFFFFFFFFFFFFFFull, false);
    fs.fat(10, 0xFFFFFFFF);
    auto listing = fs.list();
    ASSERT_EQ(listing.entries.size(), 2u);
    // Cluster 10 starts at sector 16, so the contiguous file keeps the 184 sectors up to the image
    // end. The chained one below keeps only the single cluster its chain has.
    EXPECT_EQ(listing.entries[0].runs[0].len, 200 * 512 - 16 * 512);
    EXPECT_EQ(listing.entries[1].runs, (std::vector<analysis::Run>{{16 * 512, 512, false}}));
}

TEST(ExFATListerTest, ClustersAboveTheFormatsLargestAreRefused)
{
    struct Row {
        std::uint8_t sectorShift, clusterShift;
        bool accepted;
    } rows[] = {{9, 16, true}, {10, 16, false}, {12, 13, true}, {12, 14, false}, {12, 16, false}};
    // exFAT allows clusters of at most 32 MiB, or 2^25 bytes, so the two shifts may add up to 25:
    // 9 + 16 and 12 + 13 pass, 10 + 16 does not.
    for (const auto& row : rows) {
        SmallExFat fs;
        fs.geometry(row.sectorShift, row.clusterShift);
        auto image = RawFile::open(fs.write());
        EntrySink sink;
        JobControl control;
        EXPECT_EQ(ExFATLister::open(*image, 0, sink, control, true, false).has_value(), row.accepted)
            << int(row.sectorShift) << "+" << int(row.clusterShift);
    }
}

TEST(ExFATListerTest, DamageTheWalkPassesOverIsNoted)
{
    const std::string chainEnds = "The cluster chain ends before the file does; the rest is missing.";
    struct Row {
        const char* name;
        std::function<void(SmallExFat&)> build;
        std::vector<std::string> notes;  // the listing's notes
        std::string entryNote;           // every listed file's note
    };
    // With clusters numbered 2 to 191, 192 is the first one outside the volume. The other root
    // number, 0xFFFFFFF0, is the 4294967280 shown in its note.
    std::vector<Row> rows = {
        {"root cluster 0xFFFFFFF0",
         [](SmallExFat& fs) {
             fs.root(0xFFFFFFF0);
             fs.entrySet(0, false, false, u"file.bin", 10, 100, true);
         },
         {"The root folder's first cluster (4294967280) lies outside the volume or past the image end: its entries "
          "cannot be listed."},
         ""},
        {"root cluster one past the last",
         [](SmallExFat& fs) { fs.root(192); },
         {"The root folder's first cluster (192) lies outside the volume or past the image end: its entries cannot "
          "be listed."},
         ""},
        {"a chained file of 1 TiB with one cluster",
         [](SmallExFat& fs) {
             fs.entrySet(0, false, false, u"huge.bin", 10, std::uint64_t{1} << 40, false);
             fs.fat(10, 0xFFFFFFFF);
         },
         {},
         chainEnds},
        {"a chained file whose chain holds all of it",
         [](SmallExFat& fs) {
             // The 1000 bytes need two clusters and the chain has exactly two, so no note may
             // appear. This is the counterpart of the short chain above.
             fs.entrySet(0, false, false, u"whole.bin", 10, 1000, false);
             fs.fat(10, 11);
             fs.fat(11, 0xFFFFFFFF);
         },
         {},
         ""},
        {"folders 45 deep",
         [](SmallExFat& fs) {
             // Folder k's one cluster is 10 + k; its slot 0 is slot 16 * (8 + k)
             // counted from the root's cluster 2.
             fs.entrySet(0, false, true, u"d", 10, 512, true);
             // Each folder holds just the entry of the next. The walk stops at the first folder
             // beyond the depth limit and never sees those inside it, which is why the note counts
             // 1 and not every deeper folder.
             for (std::uint32_t k = 0; k < 45; ++k)
                 fs.entrySet(16 * (8 + k), false, true, u"d", 11 + k, 512, true);
         },
         {"1 folder(s) more than 40 levels deep were not read, nor anything inside them."},
         ""},
    };
    for (const auto& row : rows) {
        SmallExFat fs;
        row.build(fs);
        auto listing = fs.list();
        // The whole list is compared, so an extra note fails as surely as a missing one.
        EXPECT_EQ(listing.notes, row.notes) << row.name;
        for (const auto& f : listing.entries)
            EXPECT_EQ(f.note, row.entryNote) << row.name << ": " << test::fullPath(f);
    }
}

// Lists in a child capped at 512 MiB of address space and 20 s; gives the
// number of entries.
test::BoundedResult listBounded(const std::string& path)
{
    return test::runBounded(
        [&] {
            auto image = RawFile::open(path);
            JobControl control;
            auto listing = listFiles(*image, 0, true, control, {}, false);
            // A failed listing comes back as words that match no expected count, so it cannot be
            // taken for an empty one.
            return listing ? std::to_string(listing->entries.size()) : std::string("no listing");
        },
        std::int64_t{512} << 20, std::chrono::seconds(20));
}

TEST(ExFATListerTest, LoopedFolderChainsAndHugeFoldersStayBounded)
{
    struct Row {
        const char* name;
        std::function<std::string(SmallExFat&)> build;  // gives the image path
        std::string entries;
    };
    std::vector<Row> rows = {
        {"a folder of 2^62 bytes whose chain loops on itself",
         [](SmallExFat& fs) {
             // The chain leads from cluster 10 back to cluster 10 while the length promises 2^62
             // bytes. The file inside must be listed once, however often the chain would return to
             // its cluster.
             fs.entrySet(0, false, true, u"loop", 10, std::uint64_t{1} << 62, false);
             fs.fat(10, 10);
             fs.entrySet(16 * 8, true, false, u"inside.bin", 20, 100, true);  // slot 0 of cluster 10
             return fs.write();
         },
         "1"},
        {"deleted folders of 16 clusters of 32 MiB, 40 deep, in a sparse image",
         [](SmallExFat& fs) {
             // Clusters of 32 MiB: cluster 2 (the root) at 4 KiB, each
             // deleted folder's first cluster holds the next one.
             fs.geometry(9, 16);
             fs.entrySet(0, true, true, u"d", 3, 0, true);
             std::string path = fs.write(std::int64_t{45} << 25);
             for (int k = 0; k < 40; ++k) {
                 // A scratch volume serves only to encode one entry set. Its 96 bytes, a file, a
                 // stream and a name entry, are cut from the start of its heap and written into
                 // the large image.
                 SmallExFat entry;
                 entry.entrySet(0, true, true, u"d", std::uint32_t(4 + k), 0, true);
                 std::string bytes = test::readFile(entry.write()).substr(8 * 512, 96);
                 // This is the start of cluster 3 + k, which is 1 + k clusters of 32 MiB into the
                 // heap, and its entry names cluster 4 + k as the next folder. Folders are not
                 // counted as entries, hence the expected 0.
                 off_t at = 8 * 512 + (off_t{1 + k} << 25);
                 int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                 EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
                 ::close(fd);
             }
             return path;
         },
         "0"},
    };
    for (const auto& row : rows) {
        SmallExFat fs;
        auto result = listBounded(row.build(fs));
        ASSERT_TRUE(result.finished) << row.name << ": " << result.text;
        EXPECT_EQ(result.text, row.entries) << row.name;
    }
}

// A sparse exFAT volume with 512-byte sectors and clusters: the FAT from
// sector 24, the cluster heap after it, the root folder in cluster 2 holding
// one chained file "jump.bin" whose chain the caller gives.
std::string sparseExFat(const std::string& path, std::uint32_t fatSectors, std::uint32_t clusters,
                        const std::vector<std::uint32_t>& chain)
{
    // The chain must not be empty, must not contain the root's cluster 2, and must name each
    // cluster once, since a repeated number would overwrite its earlier link. The FAT sectors
    // given must have room for clusters + 2 entries.
    std::string boot(512, '\0');
    std::memcpy(&boot[3], "EXFAT   ", 8);
    const std::uint32_t heap = 24 + fatSectors;
    put32(boot, 80, 24);
    put32(boot, 84, fatSectors);
    put32(boot, 88, heap);
    put32(boot, 92, clusters);
    put32(boot, 96, 2);
    boot[108] = 9;
    boot[109] = 0;
    // The table is built only up to the highest cluster in the chain; the rest of the FAT stays a
    // hole in the file and reads as zeros.
    std::string table(4 * (std::size_t(*std::max_element(chain.begin(), chain.end())) + 1), '\0');
    put32(table, 8, 0xFFFFFFFF);
    for (std::size_t i = 0; i < chain.size(); ++i)
        put32(table, 4 * std::size_t(chain[i]), i + 1 < chain.size() ? chain[i + 1] : 0xFFFFFFFF);
    std::string root(96, '\0');
    root[0] = char(0x85);
    root[1] = 2;
    put16(root, 4, 0x20);
    root[32] = char(0xC0);
    root[33] = 1;  // a FAT chain, not contiguous
    root[35] = 8;
    put32(root, 32 + 20, chain[0]);
    // The length fills every cluster of the chain, so the listing has to follow it to the last
    // link.
    put64(root, 32 + 24, std::uint64_t(chain.size()) * 512);
    root[64] = char(0xC1);
    const std::u16string name = u"jump.bin";
    for (std::size_t u = 0; u < name.size(); ++u)
        put16(root, 66 + 2 * u, name[u]);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    for (const auto& [at, bytes] :
         {std::pair<off_t, const std::string*>{0, &boot}, {24 * 512, &table}, {off_t(heap) * 512, &root}})
        EXPECT_EQ(::pwrite(fd, bytes->data(), bytes->size(), at), ssize_t(bytes->size()));
    // Growing the file to its full size puts every cluster inside the image without writing any
    // file data.
    EXPECT_EQ(::ftruncate(fd, (off_t(heap) + clusters) * 512), 0);
    ::close(fd);
    return path;
}

TEST(ExFATListerTest, ChainLookupsReadASmallPageEachNeverAWholeWindow)
{
    struct Row {
        const char* name;
        std::uint32_t fatSectors, clusters;
        std::vector<std::uint32_t> chain;
        // The bytes the listing may read: the table once while it fits the
        // page cache, else one page per lookup at most.
        std::function<std::int64_t(std::int64_t table, std::int64_t lookups)> bound;
    };
    std::vector<Row> rows(2);
    // A 4 MiB window per jump would read 800 GB here.
    rows[0] = {"a chain jumping 4 MiB of table back and forth, 200,000 times",
               10240,
               1300000,
               {},
               [](std::int64_t table, std::int64_t) { return table + (1 << 20); }};
    // The two halves are 1,100,000 entries apart, or 4.4 million bytes of table, so each step
    // leaves a 4 MiB window. No two successive clusters are neighbours, so no runs merge.
    for (std::uint32_t k = 0; k < 100000; ++k) {
        rows[0].chain.push_back(3 + k);
        rows[0].chain.push_back(1100003 + k);
    }
    rows[1] = {"a table larger than the page cache, walked one page a step in passes",
               70000,
               8900000,
               {},
               [](std::int64_t, std::int64_t lookups) { return lookups * 4096 + (1 << 20); }};
    // Entries 1024 apart are 4096 bytes apart, so each step lands on another page. A pass touches
    // 8600 pages, about 35 MB, and the next pass returns to the same pages one entry further on.
    for (std::uint32_t pass = 0; pass < 3; ++pass)
        for (std::uint32_t page = 0; page < 8600; ++page)
            rows[1].chain.push_back(3 + 1024 * page + pass);
    for (const auto& row : rows) {
        TempDir dir;
        std::string path = sparseExFat((dir / "exfat.img").string(), row.fatSectors, row.clusters, row.chain);
        auto result = test::runBounded(
            [&] {
                // The counter is read inside the child, before the image is opened, so that only
                // the difference caused by opening and listing is reported.
                std::int64_t before = test::bytesReadSoFar();
                auto image = RawFile::open(path);
                JobControl control;
                auto listing = listFiles(*image, 0, true, control, {}, false);
                if (!listing || listing->entries.size() != 1)
                    return std::string("no single entry");
                return std::to_string(listing->entries[0].runs.size()) + " " +
                       std::to_string(test::bytesReadSoFar() - before);
            },
            std::int64_t{512} << 20, std::chrono::seconds(120));
        ASSERT_TRUE(result.finished) << row.name << ": " << result.text;
        std::int64_t runs = -1, read = -1;
        // Text without numbers, such as the "no single entry" reply, leaves no valid run count, so
        // the comparison below fails.
        std::istringstream(result.text) >> runs >> read;
        EXPECT_EQ(runs, std::int64_t(row.chain.size())) << row.name << ": every step of the chain is its own run";
        EXPECT_LT(read, row.bound(std::int64_t(row.fatSectors) * 512, std::int64_t(row.chain.size())))
            << row.name << ": bytes read";
    }
}

}  // namespace
}  // namespace halvora::analysis
