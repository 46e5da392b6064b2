/*
 * Copies a byte range of an image into a new file. The range is checked and cut to the image's
 * size, then a temporary file in the destination folder is filled piece by piece, synced, closed
 * and renamed. The folder stays open as a descriptor throughout, so creating, renaming and
 * removing act on the same directory even if its path changes meanwhile.
 */
#include "recovery_screen/PartitionExport.h"

#include "analysis/OutFile.h"
#include "analysis/RawFile.h"
#include "platform/CheckedMath.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

namespace halvora::recovery_screen {

namespace {

constexpr std::int64_t kPiece = 0x400000;

// The bytes of [offset, offset + size) that the image holds; none when the
// range itself cannot be right.
std::optional<std::int64_t> bytesInImage(std::int64_t imageSize, std::int64_t offset, std::int64_t size)
{
    if (offset < 0 || size < 1 || !platform::checkedAdd(offset, size))
        return std::nullopt;
    // A range wholly past the end still counts as valid: it yields an empty file with its full
    // size reported as missing.
    if (offset >= imageSize)
        return 0;
    // For an image of 1000 bytes, offset 800 and size 500 give 200 here and 300 missing.
    return std::min(size, imageSize - offset);
}

// A fresh hidden file beside the final name; never one that stands there.
std::optional<analysis::OutFile> createTemporary(int folderFd, const std::string& finalName, std::string& name)
{
    for (int n = 1; n < 1000; ++n) {
        name = "." + finalName + ".partial-" + std::to_string(n);
        int error = 0;
        if (auto out = analysis::OutFile::createNew(folderFd, name, error))
            return out;
        // A taken name moves on to the next number; another error would likely repeat, so it ends
        // the attempts.
        if (error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool copyPieces(const analysis::RawFile& image, analysis::OutFile& out, std::int64_t offset, std::int64_t count,
                const std::function<void(std::int64_t, std::int64_t)>& progress)
{
    analysis::Bytes piece;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(count - done, kPiece);
        image.readUncachedInto(offset + done, n, piece);
        if (static_cast<std::int64_t>(piece.size()) != n || !out.writeAll(piece))
            return false;
        done += n;
        if (progress)
            progress(done, count);
    }
    return true;
}

}  // namespace

ExportOutcome exportPartitionFile(const std::string& imagePath, const std::filesystem::path& output,
                                  std::int64_t offset, std::int64_t size,
                                  const std::function<void(std::int64_t, std::int64_t)>& progress)
{
    ExportOutcome outcome;
    auto image = analysis::RawFile::open(imagePath);
    if (!image)
        return outcome;
    auto inImage = bytesInImage(image->size(), offset, size);
    if (!inImage)
        return outcome;
    std::error_code ignored;
    // The error can be ignored because the open below fails if the folder is not there.
    std::filesystem::create_directories(output.parent_path(), ignored);
    platform::UniqueFd folder(::open(output.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return outcome;
    const std::string finalName = output.filename().string();
    std::string tempName;
    auto out = createTemporary(folder.get(), finalName, tempName);
    if (!out)
        return outcome;
    // The data is synced before the rename, or a crash could leave the final name on an incomplete
    // file.
    bool ok = copyPieces(*image, *out, offset, *inImage, progress) && ::fsync(out->fd()) == 0;
    // close() stands first so that it runs even after a failed copy; its own error counts as a
    // failure too.
    ok = out->close() == 0 && ok;
    if (ok)
        ok = ::renameat(folder.get(), tempName.c_str(), folder.get(), finalName.c_str()) == 0;
    if (!ok) {
        ::unlinkat(folder.get(), tempName.c_str(), 0);
        return outcome;
    }
    outcome.saved = true;
    outcome.missing = size - *inImage;
    return outcome;
}

}  // namespace halvora::recovery_screen
