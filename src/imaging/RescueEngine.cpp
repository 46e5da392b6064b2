#include "imaging/RescueEngine.h"

#include "helper/LaunchingUser.h"
#include "imaging/Mapfile.h"
#include "platform/CheckedMath.h"
#include "platform/FileSystemType.h"
#include "platform/LinuxBlockDevice.h"
#include "platform/UserFiles.h"
#include "platform/VolumeInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

namespace halvora::imaging {

namespace {

std::string errnoText(int err)
{
    return std::strerror(err);
}

std::uint64_t roundDown(std::uint64_t v, std::uint64_t unit)
{
    return v - v % unit;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The source path as one mapfile header line: a line break in it would end
// the header line and turn the rest into a block line the reader refuses.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

}  // namespace

RescueEngine::RescueEngine(RescueJob job, platform::BlockDevice& device, platform::UserId user, EngineLog::Sink logSink)
    : m_job(std::move(job)),
      m_device(device),
      m_user(user),
      m_control(m_job.controlPath, user),
      m_srcPath(platform::linuxDevicePath(m_job.sourcePath)),
      m_log(std::move(logSink)),
      m_started(std::chrono::system_clock::now()),
      m_lastMapSave(Clock::now())
{}

RescueEngine::~RescueEngine()
{
    closeAll();
}

int RescueEngine::runJob()
{
    try {
        prepare();
        m_state = RescueState::Running;
        writeStatus();
        // Each pass starts from a map that holds every write of the one
        // before it.
        for (auto pass : {&RescueEngine::passCopy, &RescueEngine::passFillGaps, &RescueEngine::passTrim,
                          &RescueEngine::passScrape, &RescueEngine::passRetry}) {
            (this->*pass)();
            settleWrites();
        }
        finish();
        return m_state == RescueState::Failed ? 1 : 0;
    } catch (const StopRequest&) {
        endRun(RescueState::Stopped,
               tr("Stopped. Progress is saved in the mapfile; you can resume later.",
                  "Angehalten. Der Stand ist im Mapfile gesichert, du kannst später fortsetzen."),
               false);
        return m_state == RescueState::Failed ? 1 : 0;
    } catch (const EngineFailure& failure) {
        endRun(RescueState::Failed, failure.message, true);
    } catch (const std::bad_alloc&) {
        endRun(RescueState::Failed, errnoText(ENOMEM), true);
    } catch (const std::exception& e) {
        endRun(RescueState::Failed, e.what(), true);
    }
    return 1;
}

void RescueEngine::finish()
{
    m_state = RescueState::Finished;
    m_phase = "done";
    m_currentStatusChar = kFinished;
    std::uint64_t unread = 0;
    for (char s : {kBad, kNonTrimmed, kNonScraped, kNonTried})
        unread += m_map.bytesWithStatus(s);
    std::string text;
    if (m_rangeLo != 0 || m_rangeHi < m_total) {
        text = rangeOutcome();
    } else if (unread > 0) {
        auto n = std::to_string(unread);
        text = tr("Done, but " + n + " bytes were unreadable (zeros in the image).",
                  "Fertig, aber " + n + " Bytes waren nicht lesbar (im Abbild als Nullen).");
    } else {
        text = tr("Done: the image is complete.", "Fertig: Das Abbild ist vollständig.");
    }
    endRun(RescueState::Finished, text, false);
}

std::string RescueEngine::rangeOutcome() const
{
    std::uint64_t inRange = 0;
    for (char s : {kBad, kNonTrimmed, kNonScraped, kNonTried})
        inRange += m_map.bytesWithStatus(s, m_rangeLo, m_rangeHi);
    if (inRange > 0) {
        auto n = std::to_string(inRange);
        return tr("Range read; " + n + " bytes in it were unreadable (zeros in the image).",
                  "Bereich gelesen, darin waren " + n + " Bytes nicht lesbar (Nullen im Abbild).");
    }
    return tr("Range read completely. The image as a whole is not complete yet.",
              "Bereich vollständig gelesen. Das Abbild ist als Ganzes noch nicht komplett.");
}

// Saves mapfile and status before the closing line is logged: when either
// cannot be saved the run ends failed with that reason, never "complete".
void RescueEngine::endRun(RescueState state, const std::string& message, bool isError)
{
    m_busyNote.clear();
    giveImageItsLength();
    int err = 0;
    std::string failure = storeProgress().value_or("");
    // A write that failed while the run waited (paused, a hung read, a lost
    // drive) was only collected by the save: a stop must not hide it.
    if (failure.empty() && state != RescueState::Failed && m_writer && m_writer->error() != 0)
        failure = writeFailure(m_writer->error());
    if (failure.empty() && !storeStatus(err))
        failure = saveFailure(m_job.statusPath, err);
    if (!failure.empty() && state != RescueState::Failed) {
        m_state = RescueState::Failed;
        m_message = failure;
        appendLog(failure, true);
    } else {
        m_state = state;
        m_message = message;
        appendLog(message, isError);
        if (!failure.empty())
            appendLog(failure, true);
    }
    if (!storeStatus(err) && failure.empty()) {
        m_state = RescueState::Failed;
        appendLog(saveFailure(m_job.statusPath, err), true);
    }
    closeAll();
}

void RescueEngine::closeAll()
{
    abandonAhead();
    m_writer.reset();
    m_src.reset();
    m_dst.release();
    m_buffer.reset();
    m_zeroBuf.reset();
}

std::vector<std::string> RescueEngine::mapfileHeader() const
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char when[40];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return {
        "Mapfile. Created by Halvora 1.1.0 (ddrescue-compatible)",
        "Source: " + oneLine(m_srcPath),
        "Size: " + std::to_string(m_total) + " bytes, sector size " + std::to_string(m_sectorSize),
        "Fingerprint: " + m_fingerprint,
        std::string("Time: ") + when,
    };
}

void RescueEngine::prepare()
{
    checkUser();
    if (!m_device.opensDrives() && m_job.sourcePath.starts_with("/dev/"))
        throw EngineFailure{
            tr("Administrator rights required: only root can read the raw device (start with sudo in "
               "a terminal).",
               "Administratorrechte nötig: Das Rohgerät kann nur root lesen (im Terminal mit sudo "
               "starten).")};
    openSource();
    Geometry g = probeGeometry(*m_src);
    m_sectorSize = g.sectorSize;
    m_unit = g.unit;
    m_total = g.total;
    m_fingerprint = computeFingerprint(m_src).value_or("");
    // A stop during the identity read ends the run before image and mapfile
    // are touched; going on would save a mapfile without the identity.
    if (m_fingerprint.empty() && readControl() == "stop")
        throw StopRequest{};
    setUpBuffers();
    setUpRange();
    bool resumed = loadMapfile();
    openImage(resumed);
    checkTargetFileSystem(resumed);
    startWriter();
    deferImageLength(resumed);
    logStart(resumed);
    saveProgress();
}

void RescueEngine::checkUser() const
{
    if (auto refusal = helper::otherUserRefusal({m_job.uid, m_job.gid}, m_user, m_job.german))
        throw EngineFailure{*refusal};
}

void RescueEngine::openSource()
{
    platform::OpenedSource opened = m_device.open(m_srcPath);
    if (opened.handle) {
        m_src = std::move(opened.handle);
        return;
    }
    int e = opened.error;
    std::string hint;
    if (e == EPERM || e == EACCES)
        hint = tr(" – A drive can only be read with root rights, a file only with your read permission.",
                  " – Ein Laufwerk lässt sich nur mit root-Rechten lesen, eine Datei nur mit deiner "
                  "Leseberechtigung.");
    else if (e == EBUSY)
        hint =
            tr(" – The device is busy (volume still mounted?).", " – Das Gerät ist belegt (Volume noch eingehängt?).");
    throw EngineFailure{tr("Cannot open source: ", "Quelle lässt sich nicht öffnen: ") + m_srcPath + ": " +
                        errnoText(e) + hint};
}

void RescueEngine::setUpBuffers()
{
    auto unit = static_cast<std::uint64_t>(m_unit);
    std::uint64_t wanted = m_job.chunkBytes > m_unit ? static_cast<std::uint64_t>(m_job.chunkBytes) : unit;
    m_chunk = static_cast<std::int64_t>(roundDown(wanted, unit));
    m_buffer = AlignedBuffer::make(static_cast<std::size_t>(m_chunk));
    if (!m_buffer)
        throw EngineFailure{tr("Not enough memory for the buffer.", "Nicht genug Speicher für den Puffer.")};
}

void RescueEngine::setUpRange()
{
    auto unit = static_cast<std::uint64_t>(m_unit);
    std::uint64_t lo = roundDown(m_job.rangeStart, unit);
    std::uint64_t hi = m_total;
    if (m_job.rangeEnd != 0) {
        // Rounding up near 2^64 would wrap: anything at or beyond the end
        // of the source is simply the end.
        std::uint64_t up = m_job.rangeEnd >= m_total ? m_total : roundDown(m_job.rangeEnd + unit - 1, unit);
        hi = up < m_total ? up : m_total;
    }
    if (lo >= hi)
        throw EngineFailure{tr("The chosen read range is empty or lies beyond the end of the drive.",
                               "Der gewählte Lesebereich ist leer oder liegt hinter dem Ende des Laufwerks.")};
    m_rangeLo = lo;
    m_rangeHi = hi;
}

bool RescueEngine::loadMapfile()
{
    if (!m_job.resume || !exists(m_job.mapPath) || !exists(m_job.imagePath)) {
        m_map = BlockMap(m_total);
        return false;
    }
    // Read line by line: a mapfile padded with comments costs time, never
    // memory beyond its blocks.
    std::optional<ParsedMapfile> parsed;
    std::string theirs;
    platform::OpenedFile file = platform::openForReadingAsUser(m_user, m_job.mapPath, true);
    struct stat st {};
    if (file.fd && ::fstat(file.fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        parsed = readMapfile(file.fd.get(), m_total, &theirs);
    if (!parsed)
        throw EngineFailure{tr("The mapfile does not match this drive (size or format). Please start over.",
                               "Das Mapfile passt nicht zu diesem Laufwerk (Größe oder Format). Bitte neu beginnen.")};
    if (theirs.empty()) {
        appendLog(
            tr("Note: the mapfile is from an older version and has no drive fingerprint. Only the size was "
               "compared.",
               "Hinweis: Das Mapfile stammt von einer älteren Version und enthält kein Laufwerks-Kennzeichen. "
               "Es wurde nur die Größe verglichen."));
    } else if (m_fingerprint.empty()) {
        // The drive's start cannot be read now: the mapfile's identity is
        // taken unchecked and kept, so the saved mapfile does not lose it and
        // a drive found under a new name is still checked against it.
        m_fingerprint = theirs;
    } else if (theirs != m_fingerprint) {
        throw EngineFailure{
            tr("This is not the same drive as in the first run: the start of the drive (partition "
               "table) differs. Resuming would mix foreign data into the image. Please choose the "
               "correct source or start over.",
               "Das ist nicht dasselbe Laufwerk wie beim ersten Lauf: Der Anfang des Laufwerks "
               "(Partitionstabelle) unterscheidet sich. Fortsetzen würde das Abbild mit fremden "
               "Daten mischen. Bitte die richtige Quelle wählen oder neu beginnen.")};
    }
    m_map = std::move(parsed->map);
    m_currentPos = parsed->currentPos;
    return true;
}

void RescueEngine::openImage(bool resumed)
{
    // The image of a drive holds everything on it, other people's files
    // too: only its owner may read it.
    bool drive = m_src && m_device.geometry(*m_src).kind == platform::SourceKind::Device;
    platform::OpenedFile image = platform::openForWritingAsUser(m_user, m_job.imagePath, !resumed, drive ? 0600 : 0644);
    if (!image.fd)
        throw EngineFailure{tr("Cannot create image: ", "Abbild lässt sich nicht anlegen: ") + m_job.imagePath + ": " +
                            errnoText(image.error)};
    if (drive)
        keepImageToItsOwner(image.fd.get());
    m_dst = std::move(image.fd);
    struct stat st {};
    if (::fstat(m_dst.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) != m_total) {
        auto length = platform::checkedCast<off_t>(m_total);
        if (!length || ::ftruncate(m_dst.get(), *length) != 0)
            throw EngineFailure{tr("Cannot size the image: ", "Abbild lässt sich nicht auf die Quellgröße bringen: ") +
                                errnoText(length ? errno : EFBIG)};
    }
}

// An image file that was there before keeps its mode through the open: a
// drive's is made the owner's alone before the first byte lands. Where the
// mount decides every file's mode (FAT, exFAT, NTFS), that cannot be done,
// and the image is as readable as everything else there: the log says so.
void RescueEngine::keepImageToItsOwner(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) == 0)
        return;
    if (::fchmod(fd, 0600) == 0)
        return;
    const int err = errno;
    const std::string fsName = platform::fileSystemNameOf(fd).value_or("");
    if (platform::keepsFileModes(fsName))
        throw EngineFailure{tr("Cannot create image: ", "Abbild lässt sich nicht anlegen: ") + m_job.imagePath + ": " +
                            errnoText(err)};
    appendLog(tr("Note: the target (" + fsName +
                     ") keeps no file permissions of its own, so the image cannot be made readable by you "
                     "alone; it is as readable as every other file there.",
                 "Hinweis: Das Ziel (" + fsName +
                     ") kennt keine eigenen Dateirechte, daher lässt sich das Abbild nicht auf dich allein "
                     "beschränken; es ist so lesbar wie jede andere Datei dort."));
}

// ext4 and its peers write into a hole inside the file's length at half
// the speed of writes that extend the file. A new image on such a volume
// therefore grows with its writes and gets the source's length (checked
// above to be accepted) when the run ends; its holes read as zeros either way.
void RescueEngine::deferImageLength(bool resumed)
{
    if (resumed || !m_fsSparse || ::ftruncate(m_dst.get(), 0) != 0)
        return;
    m_lengthDeferred = true;
}

void RescueEngine::giveImageItsLength()
{
    if (!m_lengthDeferred || !m_dst)
        return;
    m_lengthDeferred = false;
    if (::ftruncate(m_dst.get(), static_cast<off_t>(m_total)) != 0)
        appendLog(
            tr("Cannot size the image: ", "Abbild lässt sich nicht auf die Quellgröße bringen: ") + errnoText(errno),
            true);
}

void RescueEngine::logStart(bool resumed)
{
    appendLog(tr("Source: ", "Quelle: ") + m_srcPath);
    auto total = std::to_string(m_total), sector = std::to_string(m_sectorSize), unit = std::to_string(m_unit),
         chunk = std::to_string(m_chunk);
    appendLog(tr("Size: " + total + " Bytes, sector " + sector + ", read unit " + unit + ", chunk " + chunk,
                 "Größe: " + total + " Bytes, Sektor " + sector + ", Leseeinheit " + unit + ", Blockgröße " + chunk));
    if (m_rangeLo != 0 || m_rangeHi < m_total) {
        auto lo = std::to_string(m_rangeLo), hi = std::to_string(m_rangeHi);
        appendLog(tr("Read range: byte " + lo + " to " + hi, "Lesebereich: Byte " + lo + " bis " + hi));
    }
    if (m_job.reverse)
        appendLog(tr("Read direction: backwards", "Leserichtung: rückwärts"));
    appendLog(resumed ? tr("Resuming from the mapfile.", "Fortsetzen aus dem Mapfile.")
                      : tr("New image.", "Neues Abbild."));
}

}  // namespace halvora::imaging
