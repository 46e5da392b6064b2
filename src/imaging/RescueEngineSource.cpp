// How the engine meets the source: geometry, identity, timed reads, and the
// wait for a drive that dropped off.
#include "imaging/RescueEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace halvora::imaging {

namespace {

constexpr std::size_t kFingerprintBytes = 24576;
constexpr auto kFingerprintTimeout = std::chrono::seconds(20);
constexpr auto kReadSlice = std::chrono::milliseconds(250);
constexpr auto kDriveRetryInterval = std::chrono::seconds(4);
constexpr auto kWaitSlice = std::chrono::milliseconds(300);
// Each abandoned read keeps a blocked thread; beyond this many, only the
// user's Resume makes the engine try the drive again.
constexpr std::int64_t kMaxStuckForAutoRetry = 8;

std::string hex(std::uint64_t v)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

std::chrono::seconds RescueEngine::readTimeout() const
{
    std::int64_t s = m_job.readTimeoutSec.value_or(60);
    return std::chrono::seconds(s < 1 ? 1 : s > 360 ? 360 : s);
}

bool RescueEngine::driveLost(int err) const
{
    return m_device.driveGone(m_srcPath, err);
}

RescueEngine::Geometry RescueEngine::probeGeometry(platform::SourceHandle& source) const
{
    using platform::SourceGeometry;
    using platform::SourceKind;
    SourceGeometry g = m_device.geometry(source);
    const std::string invalid = tr("Invalid drive geometry.", "Ungültige Laufwerksgeometrie.");
    if (g.outcome == SourceGeometry::Outcome::StatFailed)
        throw EngineFailure{tr("Source not readable (fstat).", "Quelle nicht lesbar (fstat).")};
    if (g.kind == SourceKind::RegularFile) {
        std::uint64_t total = g.bytes - g.bytes % 512;
        if (total == 0)
            throw EngineFailure{invalid};
        return {512, 4096, total};
    }
    if (g.kind != SourceKind::Device)
        throw EngineFailure{
            tr("The source is neither a drive nor a file.", "Die Quelle ist weder Laufwerk noch Datei.")};
    if (g.outcome == SourceGeometry::Outcome::SizeUnknown)
        throw EngineFailure{tr("Cannot determine the drive size.", "Größe des Laufwerks nicht ermittelbar.")};
    std::int64_t logical = g.logicalBlock;
    std::int64_t physical = g.physicalBlock ? g.physicalBlock : logical;
    if (logical == 0)
        throw EngineFailure{invalid};
    std::uint64_t total = g.bytes - g.bytes % static_cast<std::uint64_t>(logical);
    std::int64_t unit = std::max<std::int64_t>({4096, logical, physical});
    if (total == 0 || unit % logical != 0)
        throw EngineFailure{invalid};
    return {logical, unit, total};
}

std::optional<std::string> RescueEngine::computeFingerprint(const std::shared_ptr<platform::SourceHandle>& source)
{
    if (!source || m_unit <= 0)
        return std::nullopt;
    auto unit = static_cast<std::size_t>(m_unit);
    std::size_t length = (kFingerprintBytes + unit - 1) / unit * unit;
    auto memory = AlignedBuffer::make(length);
    if (!memory)
        return std::nullopt;
    TimedRead r = readFully(source, memory, length, 0, kFingerprintTimeout);
    if (r.outcome != ReadOutcome::Done || r.n < static_cast<std::int64_t>(kFingerprintBytes))
        return std::nullopt;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < kFingerprintBytes; ++i) {
        hash ^= memory->data()[i];
        hash *= 0x100000001b3ull;
    }
    return hex(hash) + "-" + hex(m_total);
}

RescueEngine::TimedRead RescueEngine::timedPread(const std::shared_ptr<platform::SourceHandle>& source,
                                                 const std::shared_ptr<AlignedBuffer>& buffer, std::size_t at,
                                                 std::size_t length, std::uint64_t offset, std::chrono::seconds timeout)
{
    m_reader.start(source, buffer, at, length, offset);
    return waitRead(m_reader, Clock::now(), timeout);
}

// Waits for the read under way on `reader`, which began at `started`,
// writing the status and obeying stop meanwhile.
RescueEngine::TimedRead RescueEngine::waitRead(TimedReader& reader, Clock::time_point started,
                                               std::chrono::seconds timeout)
{
    for (;;) {
        if (auto box = reader.wait(kReadSlice)) {
            m_readWaitSeconds = 0;
            return {box->n, box->err, ReadOutcome::Done};
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started);
        if (elapsed.count() >= 3)
            m_readWaitSeconds = elapsed.count();
        if (statusDue())
            writeStatus();
        ReadOutcome outcome = ReadOutcome::Done;
        if (readControl() == "stop")
            outcome = ReadOutcome::Stopped;
        else if (elapsed >= timeout) {
            outcome = ReadOutcome::TimedOut;
            ++m_stuckThreads;
        }
        if (outcome != ReadOutcome::Done) {
            // The read is not cancelled: its thread stays blocked with its
            // own references to source and buffer.
            m_readWaitSeconds = 0;
            reader.abandon();
            return {-1, ENXIO, outcome};
        }
    }
}

RescueEngine::TimedRead RescueEngine::readFully(const std::shared_ptr<platform::SourceHandle>& source,
                                                const std::shared_ptr<AlignedBuffer>& buffer, std::size_t length,
                                                std::uint64_t offset, std::chrono::seconds timeout)
{
    std::size_t done = 0;
    while (done < length) {
        TimedRead r = timedPread(source, buffer, done, length - done, offset + done, timeout);
        if (r.outcome != ReadOutcome::Done)
            return r;
        if (r.n < 0 && r.err == EINTR)
            continue;
        if (r.n < 0)
            return r;
        if (r.n == 0)
            break;
        done += static_cast<std::size_t>(r.n);
    }
    return {static_cast<std::int64_t>(done), 0, ReadOutcome::Done};
}

bool RescueEngine::readPiece(std::uint64_t pos, std::uint64_t length)
{
    std::uint64_t done = 0;
    std::optional<TimedRead> ahead = takeAhead(pos, length);
    for (;;) {
        while (done < length) {
            if (!ahead && !m_src) {
                m_lastErrno = EBADF;
                break;
            }
            TimedRead r = ahead ? *ahead : timedPread(m_src, m_buffer, done, length - done, pos + done, readTimeout());
            ahead.reset();
            if (r.outcome == ReadOutcome::TimedOut) {
                m_stalledRead = true;
                abandonStuckRead(true);
                m_lastErrno = ENXIO;
                break;
            }
            if (r.outcome == ReadOutcome::Stopped) {
                abandonStuckRead(false);
                throw StopRequest{};
            }
            if (r.n < 0 && r.err == EINTR)
                continue;
            if (r.n <= 0) {
                m_lastErrno = r.n < 0 ? r.err : 0;
                if (r.n < 0 && driveLost(r.err))
                    break;
                return false;
            }
            done += static_cast<std::uint64_t>(r.n);
        }
        if (done >= length)
            return true;
        bool stalled = m_stalledRead;
        waitForDrive();
        if (stalled) {
            // A piece the drive hung on is not tried again in this pass.
            m_stalledRead = false;
            m_lastErrno = EIO;
            return false;
        }
        done = 0;
    }
}

// Starts reads of the pieces the pass will ask for next, `upcoming[0]`
// being the one it reads now, as deep as aheadDepth() allows. Reads ahead
// of pieces the pass no longer wants are dropped first.
void RescueEngine::readAhead(const std::vector<Piece>& upcoming)
{
    std::size_t keep = 0;
    while (keep < m_ahead.size() && keep < upcoming.size() && m_ahead[keep].pos == upcoming[keep].pos &&
           m_ahead[keep].length == upcoming[keep].length && m_ahead[keep].source == m_src)
        ++keep;
    if (keep < m_ahead.size())
        dropAhead(keep);
    std::size_t depth = aheadDepth();
    if (!m_src || depth == 0)
        return;
    for (std::size_t i = m_ahead.size(); i < upcoming.size() && i <= depth; ++i) {
        std::size_t slot = 0;
        while (slot < kAheadSlots &&
               std::any_of(m_ahead.begin(), m_ahead.end(), [&](const AheadRead& a) { return a.slot == slot; }))
            ++slot;
        if (slot == kAheadSlots || upcoming[i].length > static_cast<std::uint64_t>(m_chunk))
            return;
        std::shared_ptr<AlignedBuffer> buffer;
        if (!m_spareBuffers.empty()) {
            buffer = std::move(m_spareBuffers.back());
            m_spareBuffers.pop_back();
        } else if (!(buffer = AlignedBuffer::make(static_cast<std::size_t>(m_chunk)))) {
            return;  // without memory for it the piece is simply read when its turn comes
        }
        m_aheadReaders[slot].start(m_src, buffer, 0, static_cast<std::size_t>(upcoming[i].length), upcoming[i].pos);
        m_ahead.push_back({upcoming[i].pos, upcoming[i].length, m_src, std::move(buffer), slot, Clock::now()});
    }
}

// The outcome of the read ahead of exactly this piece, its data in
// m_buffer; none (and no read ahead left) when there is no such read.
std::optional<RescueEngine::TimedRead> RescueEngine::takeAhead(std::uint64_t pos, std::uint64_t length)
{
    if (m_ahead.empty())
        return std::nullopt;
    AheadRead& front = m_ahead.front();
    if (front.pos != pos || front.length != length || front.source != m_src || !m_src) {
        dropAhead();
        return std::nullopt;
    }
    AheadRead taken = std::move(front);
    m_ahead.pop_front();
    TimedRead r = waitRead(m_aheadReaders[taken.slot], taken.started, readTimeout());
    if (r.outcome == ReadOutcome::Done) {
        if (m_buffer)
            m_spareBuffers.push_back(std::move(m_buffer));
        m_buffer = std::move(taken.buffer);
    }
    return r;
}

// Lets the reads ahead from `from` on end and forgets what they read. A
// read that hangs is given up like any other: the drive counts as lost.
void RescueEngine::dropAhead(std::size_t from)
{
    bool stuck = false;
    while (m_ahead.size() > from) {
        AheadRead a = std::move(m_ahead.back());
        m_ahead.pop_back();
        if (stuck) {
            m_aheadReaders[a.slot].abandon();
            continue;
        }
        TimedRead r = waitRead(m_aheadReaders[a.slot], a.started, readTimeout());
        if (r.outcome == ReadOutcome::Stopped) {
            abandonAhead();
            throw StopRequest{};
        }
        if (r.outcome == ReadOutcome::TimedOut)
            stuck = true;
        else
            m_spareBuffers.push_back(std::move(a.buffer));
    }
    if (stuck) {
        abandonStuckRead(true);
        waitForDrive();
    }
}

// Gives up every read ahead at once, for a drive that is gone or stuck, or
// a run that ends.
void RescueEngine::abandonAhead()
{
    for (AheadRead& a : m_ahead)
        if (m_aheadReaders[a.slot].abandon())
            ++m_stuckThreads;
    m_ahead.clear();
}

// How many pieces may be read ahead of the current one: none right after
// a bad piece, so a damaged area is not read more than the pass asks for,
// then one more with each good piece, up to about 8 MiB under way.
std::size_t RescueEngine::aheadDepth() const
{
    constexpr std::uint64_t kAheadBytes = 16 * 1048576;
    auto chunk = static_cast<std::uint64_t>(m_chunk);
    std::size_t byBytes = chunk >= kAheadBytes ? 1 : static_cast<std::size_t>(kAheadBytes / chunk);
    return std::min({m_goodInRow, byBytes, kAheadSlots - 1});
}

void RescueEngine::aheadResult(bool good)
{
    m_goodInRow = good ? m_goodInRow + 1 : 0;
}

void RescueEngine::abandonStuckRead(bool timedOut)
{
    if (timedOut) {
        auto s = std::to_string(readTimeout().count());
        appendLog(tr("The source drive has not responded for " + s +
                         " seconds. The stuck access is abandoned and progress is saved.",
                     "Das Quelllaufwerk antwortet seit " + s +
                         " Sekunden nicht. Der hängende Zugriff wird aufgegeben, der Stand wird gesichert."),
                  true);
    }
    // The blocked reader keeps its own references to the source and the old
    // buffer; the engine never touches either again.
    abandonAhead();
    m_goodInRow = 0;
    m_src.reset();
    m_buffer = AlignedBuffer::make(static_cast<std::size_t>(m_chunk));
    if (!m_buffer)
        throw EngineFailure{tr("Not enough memory for the buffer.", "Nicht genug Speicher für den Puffer.")};
}

void RescueEngine::waitForDrive()
{
    abandonAhead();
    m_goodInRow = 0;
    appendLog(tr("The drive no longer responds. The app looks for it automatically and continues by itself as soon "
                 "as it is back.",
                 "Das Laufwerk antwortet nicht mehr. Die App sucht es automatisch und macht von selbst weiter, "
                 "sobald es wieder da ist."),
              true);
    m_state = RescueState::PausedAuto;
    m_message =
        tr("The drive is not responding (cable, enclosure, crash?). The app looks for it every few seconds, "
           "also under a new name. After reconnecting it continues by itself, “Resume” is not needed.",
           "Laufwerk antwortet nicht (Kabel, Gehäuse, Absturz?). Die App sucht es alle paar Sekunden "
           "selbst, auch unter neuem Namen. Nach dem Wiederanstecken geht es von allein weiter, "
           "„Fortsetzen“ ist nicht nötig.");
    if (readControl() != "stop")
        writeControl("autopause");
    saveProgress();
    writeStatus();
    auto nextTry = Clock::now() + kDriveRetryInterval;
    std::this_thread::sleep_for(kWaitSlice);
    for (std::string word = readControl(); word != "stop"; word = readControl()) {
        bool resumeAsked = word == "resume";
        bool due = Clock::now() >= nextTry && m_stuckThreads < kMaxStuckForAutoRetry;
        if (statusDue())
            writeStatus();
        if (due || resumeAsked) {
            nextTry = Clock::now() + kDriveRetryInterval;
            if (driveIsBack(resumeAsked))
                return;
        }
        std::this_thread::sleep_for(kWaitSlice);
    }
    throw StopRequest{};
}

// One attempt to open the lost drive again; on success the run goes on.
bool RescueEngine::driveIsBack(bool resumeAsked)
{
    m_busyNote = tr("Looking for the drive (also under a new name) …", "Sucht das Laufwerk (auch unter neuem Namen) …");
    writeStatus();
    bool found = reacquireSource();
    m_busyNote.clear();
    if (found) {
        m_state = RescueState::Running;
        m_message.clear();
        m_consecutiveFails = 0;
        writeControl("run");
        appendLog(tr("Drive reachable again, continuing.", "Laufwerk wieder erreichbar, es geht weiter."));
        writeStatus();
        return true;
    }
    if (resumeAsked) {
        appendLog(tr("Drive still not reachable.", "Laufwerk weiterhin nicht erreichbar."), true);
        // One Resume click, one attempt.
        if (readControl() != "stop")
            writeControl("autopause");
    }
    writeStatus();
    return false;
}

bool RescueEngine::reacquireSource()
{
    m_src.reset();
    if (tryOpenSource(m_srcPath, false))
        return true;
    // Without a fingerprint another device cannot be recognised safely, and
    // a plain file is only looked for at its own path.
    if (m_fingerprint.empty() || !m_srcPath.starts_with("/dev/"))
        return false;
    for (const std::string& candidate : m_device.wholeDiskCandidates()) {
        if (candidate == m_srcPath || !tryOpenSource(candidate, true))
            continue;
        appendLog(tr("The drive was found under a new name: ", "Das Laufwerk wurde unter neuem Namen gefunden: ") +
                  candidate);
        m_srcPath = candidate;
        return true;
    }
    return false;
}

bool RescueEngine::tryOpenSource(const std::string& path, bool fingerprintRequired)
{
    platform::OpenedSource opened = m_device.open(path);
    if (!opened.handle)
        return false;
    const Geometry old{m_sectorSize, m_unit, m_total};
    auto restore = [&] {
        m_sectorSize = old.sectorSize;
        m_unit = old.unit;
        m_total = old.total;
        return false;
    };
    Geometry g{};
    try {
        g = probeGeometry(*opened.handle);
    } catch (const EngineFailure&) {
        return restore();
    }
    if (g.total != old.total)
        return restore();
    m_sectorSize = g.sectorSize;
    m_unit = g.unit;
    if (!m_fingerprint.empty()) {
        // Another device than the source's own path is only taken when it
        // proves to be the same drive.
        auto theirs = computeFingerprint(opened.handle);
        if ((theirs && *theirs != m_fingerprint) || (!theirs && fingerprintRequired))
            return restore();
    }
    m_src = std::move(opened.handle);
    return true;
}

}  // namespace halvora::imaging
