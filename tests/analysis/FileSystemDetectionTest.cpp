/*
 * Feeds hand-built 4096-byte sectors to detectFileSystem and checks the name and byte size it
 * reports. Table rows chain Sector calls that write a signature and number fields at their
 * offsets, then copy the buffer out; one loop runs the detector over the rows. A row with a name
 * but no size states that the signature still counts when the size fields are unusable.
 */
#include "analysis/FileSystemDetection.h"

#include "TestImage.h"

#include <gtest/gtest.h>

using namespace halvora::analysis;
using namespace halvora::analysis::test;

namespace {

// The writers return the object itself so that calls chain. They do no bounds check: offset plus
// length must stay within b.
struct Sector {
    Bytes b = Bytes(4096, 0);
    Sector& text(std::size_t at, const std::string& s)
    {
        std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(at));
        return *this;
    }
    Sector& le(std::size_t at, std::uint64_t v, int width)
    {
        // Lowest byte first: le(510, 0xAA55, 2) puts 0x55 at 510 and 0xAA at 511.
        for (int k = 0; k < width; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
        return *this;
    }
    Sector& be(std::size_t at, std::uint64_t v, int width)
    {
        // Highest byte first: be(1024, 0x482B, 2) puts 0x48 at 1024 and 0x2B at 1025.
        for (int k = 0; k < width; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - k)));
        return *this;
    }
    Sector& bootSignature() { return le(510, 0xAA55, 2); }
    // Belongs last in a chain, since a write after it could pass the shortened end. cut(511) keeps
    // the 0x55 at 510 but drops the 0xAA at 511.
    Sector& cut(std::size_t n)
    {
        b.resize(n);
        return *this;
    }
};

TEST(FileSystemDetection, Table)
{
    struct Row {
        const char* name;
        Bytes bytes;
        std::optional<std::string> fs;
        std::optional<std::int64_t> size;
    };
    // The NTFS size counts one sector more than the field holds, (2000 + 1) * 512 = 1024512, so an
    // all-ones count would wrap to 0. The overflow rows exceed 64 bits, as 4096 * 2^62 = 2^74. For
    // ext the block size is 1024 shifted by the log, 1024 << 2 = 4096.
    const Row rows[] = {
        {"ntfs 2000 sectors", Sector().text(3, "NTFS    ").le(11, 512, 2).le(40, 2000, 8).b, "NTFS", 1024512},
        {"ntfs sector size 256", Sector().text(3, "NTFS    ").le(11, 256, 2).le(40, 2000, 8).b, "NTFS", std::nullopt},
        {"ntfs size overflowing", Sector().text(3, "NTFS    ").le(11, 4096, 2).le(40, 1ULL << 62, 8).b, "NTFS",
         std::nullopt},
        {"ntfs all-ones sector count", Sector().text(3, "NTFS    ").le(11, 512, 2).le(40, ~0ULL, 8).b, "NTFS",
         std::nullopt},
        {"exfat", Sector().text(3, "EXFAT   ").le(72, 65536, 8).le(108, 9, 1).b, "exFAT", 65536 * 512},
        {"exfat shift 13", Sector().text(3, "EXFAT   ").le(72, 65536, 8).le(108, 13, 1).b, "exFAT", std::nullopt},
        {"exfat overflowing", Sector().text(3, "EXFAT   ").le(72, 1ULL << 60, 8).le(108, 12, 1).b, "exFAT",
         std::nullopt},
        {"exfat cut before the shift byte", Sector().text(3, "EXFAT   ").le(72, 100, 8).cut(108).b, "exFAT",
         std::nullopt},
        {"apfs", Sector().text(32, "NXSB").le(36, 4096, 4).le(40, 1000, 8).b, "APFS", 4096000},
        {"apfs block size not a power of two", Sector().text(32, "NXSB").le(36, 5000, 4).le(40, 10, 8).b, "APFS",
         std::nullopt},
        {"apfs overflowing", Sector().text(32, "NXSB").le(36, 65536, 4).le(40, 1ULL << 50, 8).b, "APFS", std::nullopt},
        {"bitlocker", Sector().text(3, "-FVE-FS-").b, "BitLocker (encrypted)", std::nullopt},
        {"luks", Sector().text(0, "LUKS\xBA\xBE").b, "LUKS (encrypted)", std::nullopt},
        {"fat32", Sector().text(82, "FAT32   ").le(11, 512, 2).le(32, 1000000, 4).bootSignature().b, "FAT32",
         512000000},
        {"fat12", Sector().text(54, "FAT12   ").le(11, 512, 2).le(19, 2880, 2).bootSignature().b, "FAT12", 1474560},
        {"fat with blank type text", Sector().text(54, "FAT     ").le(11, 512, 2).le(19, 100, 2).bootSignature().b,
         "FAT16", 51200},
        {"fat without sectors", Sector().text(54, "FAT16   ").le(11, 512, 2).bootSignature().b, "FAT16", std::nullopt},
        {"fat without boot signature", Sector().text(54, "FAT16   ").le(11, 512, 2).le(19, 100, 2).b, std::nullopt,
         std::nullopt},
        {"fat cut to 511 bytes", Sector().text(54, "FAT16   ").bootSignature().cut(511).b, std::nullopt, std::nullopt},
        {"hfs+", Sector().be(1024, 0x482B, 2).be(1064, 4096, 4).be(1068, 100, 4).b, "HFS+", 409600},
        {"hfsx", Sector().be(1024, 0x4858, 2).b, "HFSX", std::nullopt},
        {"ext4", Sector().le(1080, 0xEF53, 2).le(1028, 4096, 4).le(1048, 2, 4).b, "ext2/3/4", 4096 * 4096},
        {"ext with block size log 7", Sector().le(1080, 0xEF53, 2).le(1028, 4096, 4).le(1048, 7, 4).b, "ext2/3/4",
         std::nullopt},
        {"ext cut before its magic", Sector().le(1080, 0xEF53, 2).cut(1081).b, std::nullopt, std::nullopt},
        {"zeros", Sector().b, std::nullopt, std::nullopt},
        {"empty", Bytes{}, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        auto got = detectFileSystem(row.bytes);
        // A mismatch here ends the whole test, so later rows do not run; it also guards the reads
        // of both optionals below.
        ASSERT_EQ(got.has_value(), row.fs.has_value()) << row.name;
        if (got) {
            EXPECT_EQ(got->name, *row.fs) << row.name;
            EXPECT_EQ(got->size, row.size) << row.name;
        }
    }
    // The second argument switches the name to its German text; the table relies on the default.
    EXPECT_EQ(detectFileSystem(Sector().text(3, "-FVE-FS-").b, true)->name, "BitLocker (verschlüsselt)");
}

}  // namespace
