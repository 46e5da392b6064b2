#include "SleuthKitOracle.h"

#include "analysis/EntrySink.h"
#include "analysis/FileListing.h"
#include "analysis/JobControl.h"
#include "analysis/NTFSLister.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace halvora::analysis {
namespace {

using test::TempDir;

class NTFSOracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::fixtureImage("make-ntfs.sh", {}, "ntfs.img"); }
};

TEST_F(NTFSOracleTest, ListingAndRecoveredBytesMatchTheSleuthKit)
{
    std::string path = test::fixtureImage("make-ntfs.sh", {}, "ntfs.img");
    ASSERT_FALSE(path.empty()) << test::fixtureError("ntfs.img");
    auto oracle = test::flsFiles(path);
    ASSERT_TRUE(oracle);
    auto image = RawFile::open(path);
    ASSERT_TRUE(image);
    JobControl control;
    std::int64_t lastProgress = 0;
    auto listing = listFiles(*image, 0, true, control, [&](std::int64_t n) { lastProgress = n; }, false);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->fileSystem, "NTFS");
    // The compressed file is skipped and counted, as the lister does not
    // decompress.
    EXPECT_EQ(test::listingDifferences(*listing, *oracle, false, {"packed/comp.txt"}), "");
    ASSERT_FALSE(listing->notes.empty());
    EXPECT_EQ(listing->notes.front(), "1 compressed or encrypted file(s) were skipped (not supported).");
    EXPECT_EQ(listing->notes.back(), std::to_string(lastProgress) + " MFT records read.");
    EXPECT_GT(lastProgress, 24);

    TempDir out;
    bool sawResident = false, sawSparse = false, sawLinked = false;
    for (const auto& f : listing->entries) {
        auto where = recoverFile(*image, f, out.path(), control);
        ASSERT_TRUE(where) << test::fullPath(f);
        std::string ours = test::readFile(*where);
        for (const auto& o : *oracle) {
            if (o.path != test::fullPath(f))
                continue;
            std::string theirs = test::icatBytes(path, o.inode).value_or("?");
            EXPECT_TRUE(ours == theirs) << test::fullPath(f) << ": " << ours.size() << " bytes, icat "
                                        << theirs.size();
        }
        sawResident = sawResident || (f.resident && f.deleted);
        sawSparse = sawSparse || (f.name == "sparse.bin" && std::any_of(f.runs.begin(), f.runs.end(), [](const analysis::Run& r) { return r.sparse; }));
        sawLinked = sawLinked || f.size == 50000;
        EXPECT_EQ(f.note, "") << test::fullPath(f);
    }
    EXPECT_TRUE(sawResident);
    EXPECT_TRUE(sawSparse);
    EXPECT_TRUE(sawLinked);
}

TEST_F(NTFSOracleTest, DeletedOnlyListingMatchesAndACancelledListingEndsWithoutNotes)
{
    std::string path = test::fixtureImage("make-ntfs.sh", {}, "ntfs.img");
    ASSERT_FALSE(path.empty()) << test::fixtureError("ntfs.img");
    auto oracle = test::flsFiles(path);
    ASSERT_TRUE(oracle);
    std::vector<test::OracleEntry> deleted;
    std::copy_if(oracle->begin(), oracle->end(), std::back_inserter(deleted), [](const auto& e) { return e.deleted; });
    auto image = RawFile::open(path);
    JobControl control;
    auto listing = listFiles(*image, 0, false, control, {}, false);
    ASSERT_TRUE(listing);
    EXPECT_EQ(test::listingDifferences(*listing, deleted, false, {"packed/comp.txt"}), "");

    JobControl stopped;
    stopped.cancel();
    auto none = listFiles(*image, 0, true, stopped, {}, false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->entries.empty());
    EXPECT_TRUE(none->notes.empty());
}

}  // namespace
}  // namespace halvora::analysis
