/*
 * Names the file system at the start of a block of bytes and works out its size where the header
 * allows. Boot-sector names are tried first, then FAT labels, then the superblocks 1024 bytes in,
 * and the first match wins. A match with unusable size fields is still reported, only without a
 * size.
 */
#include "analysis/FileSystemDetection.h"

#include "analysis/Texts.h"
#include "platform/CheckedMath.h"

#include <limits>

namespace halvora::analysis {

namespace {

using platform::checkedMul;

// Gives nothing when the result does not fit a signed 64-bit size. 2^32 times 2^31 is 2^63, which
// fits the unsigned type but is one too large here.
std::optional<std::int64_t> product(std::uint64_t a, std::uint64_t b)
{
    auto r = checkedMul(a, b);
    if (!r || *r > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(*r);
}

bool isPowerOfTwo(std::uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Sector size times sector count, with the 32-bit count used when the 16-bit one is 0: 512 times
// 2880 gives 1474560 bytes.
std::optional<std::int64_t> fatSize(ByteView b)
{
    std::uint64_t bytesPerSector = readLE16(b, 11);
    std::uint64_t sectors = readLE16(b, 19);
    if (sectors == 0)
        sectors = readLE32(b, 32);
    if (sectors < 1)
        return std::nullopt;
    return product(bytesPerSector, sectors);
}

std::optional<DetectedFileSystem> detectFat(ByteView b)
{
    // The length test comes first so that bytes 510 and 511 can be read.
    if (b.size() < 512 || b[510] != 0x55 || b[511] != 0xAA)
        return std::nullopt;
    // FAT32 has a longer parameter block, so its label stands at 82 and not at 54.
    if (matchesText(b, 82, "FAT32   "))
        return DetectedFileSystem{"FAT32", fatSize(b)};
    if (matchesText(b, 54, "FAT12   "))
        return DetectedFileSystem{"FAT12", fatSize(b)};
    // The plain "FAT" label does not tell the width and is reported as FAT16.
    if (matchesText(b, 54, "FAT16   ") || matchesText(b, 54, "FAT     "))
        return DetectedFileSystem{"FAT16", fatSize(b)};
    return std::nullopt;
}

std::optional<DetectedFileSystem> detectBootSectorKinds(ByteView b, bool german)
{
    if (matchesText(b, 32, "NXSB")) {
        std::uint64_t blockSize = readLE32(b, 36), blockCount = readLE64(b, 40);
        bool sound = blockSize >= 4096 && blockSize <= 65536 && isPowerOfTwo(blockSize) && blockCount > 0;
        return DetectedFileSystem{"APFS", sound ? product(blockSize, blockCount) : std::nullopt};
    }
    if (matchesText(b, 3, "NTFS    ")) {
        std::uint64_t bytesPerSector = readLE16(b, 11), totalSectors = readLE64(b, 40);
        // Stays empty for implausible fields. The largest 64-bit count is ruled out because adding
        // 1 would wrap it to 0.
        std::optional<std::int64_t> size;
        // The backup boot sector after the volume belongs to it.
        if (bytesPerSector >= 512 && totalSectors >= 1 && totalSectors < std::numeric_limits<std::uint64_t>::max())
            size = product(totalSectors + 1, bytesPerSector);
        return DetectedFileSystem{"NTFS", size};
    }
    if (matchesText(b, 3, "EXFAT   ")) {
        std::uint64_t volumeLength = readLE64(b, 72);
        std::optional<std::int64_t> size;
        // Byte 108 is the sector size as a power of two, so 9 to 12 mean 512 to 4096 bytes. The
        // length test has to precede reading it, and the range keeps the shift small.
        if (b.size() >= 109 && b[108] >= 9 && b[108] <= 12 && volumeLength > 0)
            size = product(volumeLength, std::uint64_t{1} << b[108]);
        return DetectedFileSystem{"exFAT", size};
    }
    if (matchesText(b, 3, "-FVE-FS-"))
        return DetectedFileSystem{pickText(german, "BitLocker (encrypted)", "BitLocker (verschlüsselt)"), std::nullopt};
    static const std::uint8_t kLuks[] = {0x4C, 0x55, 0x4B, 0x53, 0xBA, 0xBE};
    if (matchesBytes(b, 0, kLuks))
        return DetectedFileSystem{pickText(german, "LUKS (encrypted)", "LUKS (verschlüsselt)"), std::nullopt};
    return std::nullopt;
}

std::optional<DetectedFileSystem> detectSuperblockKinds(ByteView b)
{
    if (b.size() >= 1026) {
        // HFS+ and HFSX store their numbers big-endian, unlike the other kinds here; the two
        // signatures read "H+" and "HX".
        std::uint16_t sig = readBE16(b, 1024);
        if (sig == 0x482B || sig == 0x4858) {
            std::uint64_t blockSize = readBE32(b, 1064), totalBlocks = readBE32(b, 1068);
            std::optional<std::int64_t> size;
            if (blockSize >= 512 && totalBlocks >= 1)
                size = product(blockSize, totalBlocks);
            return DetectedFileSystem{sig == 0x482B ? "HFS+" : "HFSX", size};
        }
    }
    // The ext superblock starts at 1024 and has its magic number 56 bytes in.
    if (b.size() >= 1082 && readLE16(b, 1080) == 0xEF53) {
        std::uint64_t blockCount = readLE32(b, 1028), logBlockSize = readLE32(b, 1048);
        std::optional<std::int64_t> size;
        // The block size is 1024 shifted left by this value: 2 gives 4096, and the limit of 6
        // gives 65536.
        if (logBlockSize <= 6 && blockCount >= 1)
            size = product(blockCount, std::uint64_t{1024} << logBlockSize);
        return DetectedFileSystem{"ext2/3/4", size};
    }
    return std::nullopt;
}

}  // namespace

std::optional<DetectedFileSystem> detectFileSystem(ByteView b, bool german)
{
    // What the first sector says about itself goes before the bytes at 1024, which are looked at
    // only when no boot sector was recognised.
    if (auto found = detectBootSectorKinds(b, german))
        return found;
    if (auto found = detectFat(b))
        return found;
    return detectSuperblockKinds(b);
}

}  // namespace halvora::analysis
