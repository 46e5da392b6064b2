#include "analysis/RecoveredFileWriter.h"

#include "analysis/ByteReaders.h"
#include "analysis/JobControl.h"
#include "analysis/OutFile.h"
#include "analysis/RawFile.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace halvora::analysis {

namespace {

constexpr std::int64_t kDataPiece = 4 * 1024 * 1024;
// A longer "extension" is no extension: keep the front of the name instead.
constexpr std::size_t kMaxKeptExtension = 64;

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& s, std::size_t limit)
{
    if (s.size() <= limit)
        return s;
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// The C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F) are control
// characters too; the sanitiser lets them through.
std::string withoutC1Controls(std::string s)
{
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        auto lead = static_cast<unsigned char>(s[i]);
        auto next = static_cast<unsigned char>(s[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F)
            s.replace(i, 2, "_");
    }
    return s;
}

struct NameParts {
    std::string stem;
    std::string extension;  // with its dot; empty when there is none
};

NameParts splitName(const std::string& base)
{
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {base, {}};
    return {base.substr(0, dot), base.substr(dot)};
}

// stem + suffix + extension within the byte limit; the stem gives way first.
std::string fitted(const NameParts& parts, const std::string& suffix)
{
    const std::size_t max = RecoveredFileWriter::kMaxNameBytes;
    NameParts p = parts;
    if (p.extension.size() > kMaxKeptExtension) {
        p.stem += p.extension;
        p.extension.clear();
    }
    std::size_t room = max - suffix.size() - p.extension.size();
    return cutUtf8(p.stem, room) + suffix + p.extension;
}

bool copyRun(RawFile& image, OutFile& out, std::int64_t off, std::int64_t count, const JobControl& control)
{
    for (std::int64_t done = 0; done < count;) {
        if (control.pausePoint())
            return false;
        std::int64_t n = std::min(kDataPiece, count - done);
        Bytes piece = image.readUncached(off + done, n);
        piece.resize(std::size_t(n));  // what the image lacks reads as zeros
        if (!out.writeAll(piece))
            return false;
        done += n;
    }
    return true;
}

// The pieces a file is written from, in order: each run cut to what the
// size leaves and, unless sparse, to the image end. A piece cut by the image
// end is the last: bytes past it are not in the image, and zeros written for
// them could fill the destination (a damaged run can claim terabytes).
// `piece(run, bytes)` gives false to stop; then so does forEachPiece.
template <typename Piece> bool forEachPiece(const RecoverableFile& file, std::int64_t imageSize, Piece piece)
{
    std::int64_t remaining = std::max<std::int64_t>(file.size, 0);
    for (const Run& run : file.runs) {
        std::int64_t take = std::min(run.len, remaining);
        if (take <= 0)
            continue;
        std::int64_t bytes = take;
        if (!run.sparse)
            bytes = run.off >= 0 && run.off < imageSize ? std::min(take, imageSize - run.off) : 0;
        if (!piece(run, bytes))
            return false;
        if (bytes < take)
            break;
        remaining -= take;
    }
    return true;
}

// Writes at most file.size bytes: runs or resident data longer than the
// stated size are cut there. Holes stay holes, and the file ends where the
// image does.
bool writeData(RawFile& image, OutFile& out, const RecoverableFile& file, const JobControl& control)
{
    if (file.resident) {
        if (control.pausePoint())
            return false;
        auto n = RecoveredFileWriter::writtenLength(file, image.size());
        return out.writeAll(ByteView(file.resident->data(), std::size_t(n)));
    }
    bool written = forEachPiece(file, image.size(), [&](const Run& run, std::int64_t bytes) {
        if (control.pausePoint())
            return false;
        return run.sparse ? out.skip(bytes) : copyRun(image, out, run.off, bytes, control);
    });
    return written && out.settleLength();
}

}  // namespace

std::int64_t RecoveredFileWriter::writtenLength(const RecoverableFile& file, std::int64_t imageSize)
{
    std::int64_t size = std::max<std::int64_t>(file.size, 0);
    if (file.resident)
        return std::min<std::int64_t>(size, std::int64_t(file.resident->size()));
    std::int64_t total = 0;
    forEachPiece(file, imageSize, [&total](const Run&, std::int64_t bytes) {
        total += bytes;
        return true;
    });
    return total;
}

std::string RecoveredFileWriter::componentName(std::string_view name)
{
    std::string safe = withoutC1Controls(sanitizedFileName(name));
    return fitted(splitName(safe), "");
}

std::string RecoveredFileWriter::candidateName(const std::string& base, int n)
{
    return fitted(splitName(base), " (" + std::to_string(n) + ")");
}

RecoveredFileWriter::Result RecoveredFileWriter::recover(RawFile& image, const RecoverableFile& file,
                                                         const std::filesystem::path& destination,
                                                         const JobControl& control, RecoveredNames& names)
{
    using Kind = RecoveryFailure::Kind;
    std::error_code ignored;
    std::filesystem::create_directories(destination, ignored);
    platform::UniqueFd top(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top)
        return {std::nullopt, {Kind::DestinationUnusable, {}, errno}};
    RecoveredNames::Folder folder = names.enterFolders(top.get(), file.path);
    if (folder.failure)
        return {std::nullopt, folder.failure};
    RecoveredNames::File created = names.createFile(folder, componentName(file.name));
    if (!created.out)
        return {std::nullopt, created.failure};

    bool ok = writeData(image, *created.out, file, control);
    ok = created.out->close() == 0 && ok;
    if (!ok) {
        ::unlinkat(folder.fd.get(), created.name.c_str(), 0);
        if (control.isCancelled())
            return {};
        return {std::nullopt, {Kind::WriteFailed, (std::filesystem::path(folder.relative) / created.name).string(), 0}};
    }
    return {destination / folder.relative / created.name, {}};
}

std::optional<std::filesystem::path> RecoveredFileWriter::recoverFile(RawFile& image, const RecoverableFile& file,
                                                                      const std::filesystem::path& destination,
                                                                      const JobControl& control)
{
    RecoveredNames names;
    return recover(image, file, destination, control, names).location;
}

}  // namespace halvora::analysis
