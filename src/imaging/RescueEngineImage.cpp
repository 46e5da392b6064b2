// Writing the image: sparse pieces where holes read as zeros, and zero-
// filling on file systems without sparse files.
#include "imaging/RescueEngine.h"

#include "imaging/ByteCount.h"
#include "platform/FileSystemType.h"
#include "platform/VolumeInfo.h"
#include "platform/Writeback.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace halvora::imaging {

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kLargeFill = 64 * kMiB;
constexpr std::uint64_t kScanLimit = 4294967296;  // 4 GiB
// Pieces waiting for the writer: enough to ride out a slow write or two, few
// enough that a run's memory stays small whatever the chunk.
constexpr std::uint64_t kQueuedPieces = 4;
constexpr std::uint64_t kQueuedBytes = 16 * kMiB;

std::uint64_t cappedForDisplay(std::uint64_t v)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return v > kMax ? kMax : v;
}

// Writes all of `data` at `pos`: 0, or the error number (ENOSPC for a write
// that wrote nothing).
int writeFully(int fd, const unsigned char* data, std::uint64_t length, std::uint64_t pos)
{
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<std::uint64_t>(n);
    }
    return 0;
}

}  // namespace

void RescueEngine::checkTargetFileSystem(bool resumed)
{
    if (auto name = platform::fileSystemNameOf(m_dst.get()))
        m_fsName = *name;
    if (platform::keepsSparseFiles(m_fsName)) {
        m_fsSparse = true;
        m_effectiveSparse = m_job.sparse;
        return;
    }
    m_fsSparse = false;
    m_effectiveSparse = false;
    m_zeroBuf = AlignedBuffer::make(kMiB, true);
    appendLog(tr("The target (" + m_fsName +
                     ") has no sparse files: the image uses its full size and empty areas "
                     "are written as zeros. ext4, XFS or Btrfs would be a better target.",
                 "Das Ziel (" + m_fsName +
                     ") kennt keine Sparse-Dateien: Das Abbild belegt die volle Größe, und "
                     "leere Bereiche werden mit Nullen geschrieben. ext4, XFS oder Btrfs wäre als Ziel besser."));
    if (!resumed) {
        m_fillEnd = 0;
        return;
    }
    std::uint64_t end = 0;
    for (const MapBlock& b : m_map.blocks())
        if (b.status == kFinished)
            end = b.end();
    m_message = m_busyNote =
        tr("Checking the end of the existing image file …", "Prüfe das Ende der vorhandenen Abbilddatei …");
    writeStatus();
    m_fillEnd = end > 0 ? scanImageEnd(end) : 0;
    m_message.clear();
    m_busyNote.clear();
}

// Where the data of a resumed image really ends: the last 1 MiB piece,
// counted back from `end`, that holds a non-zero word, looking back at most
// 4 GiB.
std::uint64_t RescueEngine::scanImageEnd(std::uint64_t end)
{
    auto work = AlignedBuffer::make(kMiB);
    if (!work)
        return end;
    std::uint64_t limit = std::min(end, kScanLimit);
    std::uint64_t scanned = 0, h = end;
    while (scanned < limit && h > 0) {
        std::uint64_t piece = std::min(h, kMiB);
        ssize_t n = ::pread(m_dst.get(), work->data(), piece, static_cast<off_t>(h - piece));
        if (n < 0)
            return h - piece;
        if (!allZeroWords(work->data(), static_cast<std::size_t>(n)))
            return h;
        scanned += piece;
        h -= piece;
    }
    return h;
}

void RescueEngine::writeAll(const unsigned char* data, std::uint64_t length, std::uint64_t pos)
{
    if (int err = writeFully(m_dst.get(), data, length, pos))
        writeFailed(err);
}

void RescueEngine::writeFailed(int err)
{
    m_busyNote.clear();
    throw EngineFailure{writeFailure(err)};
}

std::string RescueEngine::writeFailure(int err) const
{
    return tr("Writing to the image failed: ", "Schreiben ins Abbild fehlgeschlagen: ") + std::strerror(err);
}

// The write-back of each piece starts as soon as it is written, so a target
// disk writes while the source is read, and the fsync of the next checkpoint
// finds little left to do.
void RescueEngine::startWriter()
{
    int fd = m_dst.get();
    auto chunk = static_cast<std::uint64_t>(m_chunk);
    auto depth = static_cast<std::size_t>(std::clamp<std::uint64_t>(kQueuedBytes / chunk, 1, kQueuedPieces));
    m_writer = std::make_unique<ImageWriter>(
        [fd](const unsigned char* data, std::size_t length, std::uint64_t pos) {
            int err = writeFully(fd, data, length, pos);
            if (err == 0)
                platform::startWriteback(fd, pos, length);
            return err;
        },
        depth);
}

// True when the piece went to the writer, which has it marked once written;
// false when it needs no write and may be marked now.
bool RescueEngine::writeImage(std::uint64_t pos, std::uint64_t length)
{
    if (!m_buffer)
        return false;
    if (m_effectiveSparse && allZeroWords(m_buffer->data(), static_cast<std::size_t>(length)))
        return false;  // the hole reads back as zeros; the map still marks it finished
    if (!m_fsSparse) {
        // The zeros go in from this thread, the pieces before them from the
        // writer's: those are all written first, so the two never cross.
        if (m_fillEnd < pos)
            settleWrites();
        zeroFill(pos);
    }
    handToWriter(pos, length);
    if (!m_fsSparse)
        m_fillEnd = std::max(m_fillEnd, pos + length);
    return true;
}

// The piece's buffer goes with it; the next read gets a spare one.
void RescueEngine::handToWriter(std::uint64_t pos, std::uint64_t length)
{
    takeWrites();
    if (!m_writer->push(std::move(m_buffer), length, pos))
        writeFailed(m_writer->error());
    if (!m_spareBuffers.empty()) {
        m_buffer = std::move(m_spareBuffers.back());
        m_spareBuffers.pop_back();
    } else if (!(m_buffer = AlignedBuffer::make(static_cast<std::size_t>(m_chunk)))) {
        throw EngineFailure{tr("Not enough memory for the buffer.", "Nicht genug Speicher für den Puffer.")};
    }
}

void RescueEngine::collectWrites()
{
    if (!m_writer)
        return;
    for (ImageWriter::Piece& piece : m_writer->takeDone()) {
        if (piece.written)
            m_map.setStatus(piece.pos, piece.length, kFinished);
        m_spareBuffers.push_back(std::move(piece.buffer));
    }
}

void RescueEngine::takeWrites()
{
    collectWrites();
    if (m_writer && m_writer->error() != 0)
        writeFailed(m_writer->error());
}

void RescueEngine::settleWrites()
{
    if (m_writer)
        m_writer->drain();
    takeWrites();
}

void RescueEngine::zeroFill(std::uint64_t target)
{
    const std::uint64_t start = m_fillEnd;
    if (start >= target || !m_zeroBuf)
        return;
    const std::uint64_t gap = target - start;
    const bool large = gap >= kLargeFill;
    const std::string gapText = formatByteCount(cappedForDisplay(gap), m_job.german);
    std::string kept;
    if (large) {
        auto t = std::to_string(target);
        appendLog(tr("The image is being filled with zeros up to byte " + t + " (" + gapText +
                         "). This is required on this file system and can be stopped at any time.",
                     "Das Abbild wird bis Byte " + t + " mit Nullen aufgefüllt (" + gapText +
                         "). Das ist bei diesem Dateisystem nötig und lässt sich jederzeit stoppen."));
        kept = m_message;
    }
    while (m_fillEnd < target) {
        std::uint64_t step = std::min(target - m_fillEnd, kMiB);
        writeAll(m_zeroBuf->data(), step, m_fillEnd);
        m_fillEnd += step;
        if (large) {
            auto percent = std::to_string(
                static_cast<std::int64_t>(static_cast<double>(m_fillEnd - start) * 100.0 / static_cast<double>(gap)));
            m_message = m_busyNote =
                tr("Target without sparse files: preparing the image (" + percent + " % of " + gapText + ") …",
                   "Ziel ohne Sparse-Dateien: Das Abbild wird vorbereitet (" + percent + " % von " + gapText + ") …");
            tick();
        }
    }
    if (large)
        m_message = kept;
    m_busyNote.clear();
}

}  // namespace halvora::imaging
