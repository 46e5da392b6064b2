// The engine's side of the exchange with the window: status file, log,
// mapfile checkpoints and control words.
#include "imaging/RescueEngine.h"

#include "helper/StopFlag.h"
#include "imaging/ByteCount.h"
#include "imaging/RescueStatus.h"
#include "platform/UserFiles.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

namespace halvora::imaging {

namespace {

// The passes call tick after their pieces, and tick does the periodic work at these intervals: it
// takes in finished writes, refreshes the status, saves the mapfile and obeys control words. A
// stop leaves the pass as a StopRequest, while a pause is waited out inside tick, so the pass
// continues where it was. Saving comes in two forms: the store methods report a failure to their
// caller, and writeStatus and saveProgress turn it into an EngineFailure. What the user reads is
// derived from m_state, m_message, m_busyNote and the current pass, which must be set before the
// status is written.
constexpr auto kStatusInterval = std::chrono::seconds(1);
constexpr auto kMapSaveInterval = std::chrono::seconds(30);
constexpr auto kControlInterval = std::chrono::milliseconds(250);
constexpr auto kPauseSlice = std::chrono::milliseconds(300);
constexpr double kRateWindowSeconds = 4.0;
constexpr std::size_t kStatusLogLines = 40;
constexpr int kCells = 2048;

// Taken from the steady clock, so setting the system time does not distort the rate. Only
// differences between two values mean anything.
double uptimeSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Holds larger values at the top of the signed 64-bit range.
std::uint64_t cappedForDisplay(std::uint64_t v)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return v > kMax ? kMax : v;
}

}  // namespace

void RescueEngine::appendLog(const std::string& text, bool isError)
{
    m_log.append(text, isError);
}

// True before the first write too, so a new run shows a status at once.
bool RescueEngine::statusDue() const
{
    return !m_lastStatusWrite || Clock::now() - *m_lastStatusWrite >= kStatusInterval;
}

std::string RescueEngine::saveFailure(const std::string& path, int err) const
{
    return tr("Cannot save ", "Kann nicht speichern: ") + path + ": " + std::strerror(err);
}

void RescueEngine::writeStatus()
{
    int err = 0;
    if (!storeStatus(err))
        throw EngineFailure{saveFailure(m_job.statusPath, err)};
}

// Returns false with the reason in err and never throws for a failed save, so storeProgress can
// still go on to the mapfile.
bool RescueEngine::storeStatus(int& err)
{
    auto now = std::chrono::system_clock::now();
    double up = uptimeSeconds();
    m_rateSamples.emplace_back(up, m_bytesCopied);
    // Samples older than four seconds go, so the rate follows the recent speed. With 100 MB at
    // second 11 and 170 MB at 14.5, it is 70 MB over 3.5 s, or 20 MB/s.
    while (!m_rateSamples.empty() && up - m_rateSamples.front().first > kRateWindowSeconds)
        m_rateSamples.pop_front();
    m_rate = 0;
    // Needs two samples at different times; otherwise the rate stays 0 and nothing is divided by
    // zero.
    if (m_rateSamples.size() >= 2 && m_rateSamples.back().first > m_rateSamples.front().first)
        m_rate = static_cast<double>(m_rateSamples.back().second - m_rateSamples.front().second) /
                 (m_rateSamples.back().first - m_rateSamples.front().first) / 1e6;

    RescueStatus s;
    s.state = m_state;
    s.phase = m_phase;
    s.message = m_message;
    s.total = m_total;
    // These sums cover the whole map; the range values further down count just the part this job
    // works on.
    s.finished = m_map.bytesWithStatus(kFinished);
    s.bad = m_map.bytesWithStatus(kBad);
    s.nonTried = m_map.bytesWithStatus(kNonTried);
    s.nonTrimmed = m_map.bytesWithStatus(kNonTrimmed);
    s.nonScraped = m_map.bytesWithStatus(kNonScraped);
    s.currentPos = m_currentPos;
    s.rateMBps = m_rate;
    s.elapsed = std::chrono::duration<double>(now - m_started).count();
    s.errorEvents = m_errorEvents;
    s.cells = m_map.cells(kCells);
    s.log = m_log.last(kStatusLogLines);
    s.updated = std::chrono::duration<double>(now.time_since_epoch()).count();
    s.rangeStart = m_rangeLo;
    s.rangeEnd = m_rangeHi;
    s.rangeFinished = m_map.bytesWithStatus(kFinished, m_rangeLo, m_rangeHi);
    s.rangeNonTried = m_map.bytesWithStatus(kNonTried, m_rangeLo, m_rangeHi);
    s.activity = activityText();
    s.pid = static_cast<std::int32_t>(::getpid());
    auto bytes = encode(s);
    if (!bytes) {
        // A failed encoding is given an error code here, so that the caller has a reason to show.
        err = EINVAL;
        return false;
    }
    // Not flushed, unlike the mapfile: the status is soon replaced again, and losing it in a crash
    // costs no progress.
    if (!platform::replaceFileAsUser(m_user, m_job.statusPath, *bytes, false)) {
        err = errno;
        return false;
    }
    // Set on success only, so a status that could not be saved remains due.
    m_lastStatusWrite = Clock::now();
    return true;
}

void RescueEngine::saveProgress()
{
    if (std::optional<std::string> failure = storeProgress())
        throw EngineFailure{*failure};
}

// Returns the message of a failure, or nothing when all went well or there is no target or size to
// save for.
std::optional<std::string> RescueEngine::storeProgress()
{
    if (!m_dst || m_total == 0)
        return std::nullopt;
    int err = 0;
    // Only a running job announces the save. In the other states the status must keep saying why
    // the run waits or ended.
    if (m_state == RescueState::Running) {
        m_busyNote = tr("Saving progress: writing image and mapfile to disk. This can take a moment on a slow target …",
                        "Sichert den Stand: schreibt Abbild und Mapfile fest auf den Datenträger. Das kann bei "
                        "einem langsamen Ziel etwas dauern …");
        // Never thrown from here: the end of a run saves its progress too,
        // and a status that cannot be saved must not cost the mapfile.
        if (!storeStatus(err)) {
            m_busyNote.clear();
            std::string failure = saveFailure(m_job.statusPath, err);
            // The mapfile is saved even though the status failed. If both fail, the mapfile's
            // message wins, as it concerns the rescued data.
            return storeMapfile().value_or(failure);
        }
    }
    return storeMapfile();
}

std::optional<std::string> RescueEngine::storeMapfile()
{
    // The image reaches the medium before the mapfile claims its pieces:
    // the writer's pieces first, then all of them to the medium.
    if (m_writer)
        m_writer->drain();
    collectWrites();
    // An error stays in m_syncError and this method never clears it. After a failed fsync a later
    // one can succeed although data was lost, so it is not asked again.
    if (m_syncError == 0 && ::fsync(m_dst.get()) != 0 && errno != EINVAL)
        m_syncError = errno;  // EINVAL: a target that keeps nothing to sync
    m_busyNote.clear();
    // Leaves the previous mapfile in place, which claims no piece whose arrival on the medium is
    // in doubt.
    if (m_syncError != 0)
        return writeFailure(m_syncError);
    std::string text = m_map.serialize(m_currentPos, m_currentStatusChar, m_passNumber, mapfileHeader());
    // The new mapfile is flushed before it replaces the old one: after a
    // crash the rename must not point at a file whose data never arrived.
    if (!platform::replaceFileAsUser(m_user, m_job.mapPath, text, true))
        return saveFailure(m_job.mapPath, errno);
    // Only a successful save restarts the 30 seconds.
    m_lastMapSave = Clock::now();
    return std::nullopt;
}

// A stop flag or a vanished owner outranks the word in the control channel, so a leftover "pause"
// cannot hold a helper nobody can reach any more.
std::string RescueEngine::readControl()
{
    if (helper::stopFlag.load() != 0)
        return "stop";
    // Signal 0 sends nothing and just tests for the process. Only ESRCH means it is gone; EPERM
    // would mean it lives under another user. IDs of 0 or below are excluded because kill takes
    // them as process groups.
    if (m_job.ownerPID && *m_job.ownerPID > 0 && ::kill(*m_job.ownerPID, 0) != 0 && errno == ESRCH) {
        // Callers poll this several times a second, so the message is logged once.
        if (!m_ownerGoneLogged) {
            m_ownerGoneLogged = true;
            appendLog(tr("The app window was closed. The job is being stopped and its progress saved.",
                         "Die Oberfläche wurde beendet. Der Vorgang wird angehalten und der Stand gesichert."));
        }
        return "stop";
    }
    return m_control.read();
}

void RescueEngine::writeControl(const std::string& word)
{
    m_control.write(word);
}

// Finished writes are taken in first, so that the status and mapfile written below can count them.
// Words other than "stop" and "pause" have no effect here.
void RescueEngine::tick()
{
    auto now = Clock::now();
    takeWrites();
    if (statusDue())
        writeStatus();
    if (now - m_lastMapSave >= kMapSaveInterval)
        saveProgress();
    if (!m_lastControlCheck || now - *m_lastControlCheck >= kControlInterval) {
        m_lastControlCheck = now;
        std::string word = readControl();
        if (word == "stop")
            throw StopRequest{};
        if (word == "pause")
            pauseLoop();
    }
}

// Holds the pass inside tick until the word changes. A pause takes effect between pieces, because
// a read under way listens only for "stop".
void RescueEngine::pauseLoop()
{
    m_state = RescueState::Paused;
    m_message = tr("Paused.", "Pausiert.");
    // Saved on entry, so the helper can be ended or the target unplugged from the job's view
    // without losing more than the pause itself.
    saveProgress();
    writeStatus();
    for (;;) {
        std::this_thread::sleep_for(kPauseSlice);
        std::string word = readControl();
        if (word == "stop")
            throw StopRequest{};
        // Any other word resumes, not just one particular command.
        if (word != "pause") {
            m_state = RescueState::Running;
            m_message.clear();
            writeStatus();
            return;
        }
        // Keeps the time stamp in the status fresh while nothing is read.
        if (statusDue())
            writeStatus();
    }
}

// The most immediate reason wins: a busy note, then a read that has taken three seconds or more,
// then the state, and for a running job the pass with its position.
std::string RescueEngine::activityText() const
{
    if (!m_busyNote.empty())
        return m_busyNote;
    if (m_readWaitSeconds >= 3) {
        auto n = std::to_string(m_readWaitSeconds), limit = std::to_string(readTimeout().count());
        return tr("Waiting for the source drive: the read has been taking " + n + " s (limit " + limit +
                      " s). This is normal at damaged spots.",
                  "Wartet auf das Quelllaufwerk: Der Lesezugriff dauert schon " + n + " s (Grenze " + limit +
                      " s). Das ist bei defekten Stellen normal.");
    }
    switch (m_state) {
    case RescueState::Starting:
        return tr("Starting: opening source and target, checking drive and mapfile …",
                  "Startet: öffnet Quelle und Ziel, prüft Laufwerk und Mapfile …");
    case RescueState::Running:
        break;
    case RescueState::Paused:
        return tr("Paused. Waiting for you to press “Resume”.",
                  "Pausiert. Wartet darauf, dass du „Fortsetzen“ drückst.");
    case RescueState::PausedAuto:
        return tr("Waiting: the drive does not respond. After reconnecting, press “Resume”.",
                  "Wartet: Das Laufwerk antwortet nicht. Nach dem Wiederanstecken „Fortsetzen“ drücken.");
    case RescueState::Finished:
        return tr("Finished. The helper is exiting.", "Fertig. Der Helfer beendet sich.");
    case RescueState::Stopped:
        return tr("Stopped. Progress is saved.", "Angehalten. Der Stand ist gesichert.");
    case RescueState::Failed:
        return tr("Aborted because of an error.", "Abgebrochen wegen eines Fehlers.");
    }
    struct Prefix {
        const char* phase;
        const char* english;
        const char* german;
    };
    // The phase names must match those given to startPass. A pass missing here falls through to
    // the general "Working" text.
    static constexpr Prefix kPrefixes[] = {
        {"copy", "Pass 1: reading the source and writing the image, currently at ",
         "Durchgang 1: liest die Quelle und schreibt ins Abbild, gerade bei "},
        {"gaps", "Pass 2: filling gaps, currently at ", "Durchgang 2: füllt Lücken, gerade bei "},
        {"trim", "Pass 3: trimming the edges around bad spots, currently at ",
         "Durchgang 3: trimmt die Ränder um defekte Stellen, gerade bei "},
        {"scrape", "Pass 4: reading bad areas sector by sector, currently at ",
         "Durchgang 4: liest defekte Bereiche sektorweise, gerade bei "},
        {"retry", "Pass 5: retrying bad sectors, currently at ",
         "Durchgang 5: wiederholt das Lesen defekter Sektoren, gerade bei "},
    };
    for (const auto& p : kPrefixes)
        if (m_phase == p.phase)
            return tr(p.english, p.german) + formatByteCount(cappedForDisplay(m_currentPos), m_job.german) + " / " +
                   formatByteCount(cappedForDisplay(m_total), m_job.german) + ".";
    return tr("Working …", "Arbeitet …");
}

}  // namespace halvora::imaging
