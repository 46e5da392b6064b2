#pragma once

#include "helper/ControlFile.h"
#include "imaging/AlignedBuffer.h"
#include "imaging/BlockMap.h"
#include "imaging/EngineLog.h"
#include "imaging/ImageWriter.h"
#include "imaging/RescueJob.h"
#include "imaging/RescueState.h"
#include "imaging/TimedReader.h"
#include "platform/BlockDevice.h"
#include "platform/UniqueFd.h"
#include "platform/UserId.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvora::imaging {

// A fatal engine error; `message` is shown to the user as it stands, already
// in the job's language.
struct EngineFailure {
    std::string message;
};

// The run is to end in "stopped".
struct StopRequest {};

// Images one source into an image file and its mapfile in five passes,
// reporting through the status file and obeying the control file. Runs on
// one thread; only its reads (TimedReader) and the image writes of good
// pieces (ImageWriter) run elsewhere. Its operations
// throw only EngineFailure and StopRequest.
class RescueEngine {
public:
    // `device` opens and describes sources; `user` is whom every file the
    // engine writes belongs to, and the job must name that same user.
    // `logSink` receives every log line as it is logged.
    RescueEngine(RescueJob job, platform::BlockDevice& device, platform::UserId user, EngineLog::Sink logSink = {});
    ~RescueEngine();
    RescueEngine(const RescueEngine&) = delete;
    RescueEngine& operator=(const RescueEngine&) = delete;

    // Runs the whole job: 0 when it finished or was stopped, 1 when it failed.
    int runJob();

    // The five header lines of the mapfile, without their "# ".
    std::vector<std::string> mapfileHeader() const;

    RescueState state() const { return m_state; }
    const std::string& message() const { return m_message; }
    const BlockMap& map() const { return m_map; }
    const EngineLog& log() const { return m_log; }
    std::int64_t errorEvents() const { return m_errorEvents; }
    std::int64_t stuckThreads() const { return m_stuckThreads; }
    const std::string& sourcePath() const { return m_srcPath; }
    const std::string& fingerprint() const { return m_fingerprint; }
    std::int64_t chunk() const { return m_chunk; }
    int passNumber() const { return m_passNumber; }

private:
    using Clock = std::chrono::steady_clock;
    enum class ReadOutcome { Done, TimedOut, Stopped };
    struct TimedRead {
        std::int64_t n = -1;
        int err = 0;
        ReadOutcome outcome = ReadOutcome::Done;
    };
    // A read started before the pass asks for its piece, so the drive reads
    // on while the engine writes the piece before it.
    struct AheadRead {
        std::uint64_t pos;
        std::uint64_t length;
        std::shared_ptr<platform::SourceHandle> source;
        std::shared_ptr<AlignedBuffer> buffer;
        std::size_t slot;
        Clock::time_point started;
    };
    struct Piece {
        std::uint64_t pos;
        std::uint64_t length;
    };
    static constexpr std::size_t kAheadSlots = 8;
    struct Geometry {
        std::int64_t sectorSize;
        std::int64_t unit;
        std::uint64_t total;
    };

    // Set-up, run and end.
    void prepare();
    void checkUser() const;
    void openSource();
    void setUpBuffers();
    void setUpRange();
    bool loadMapfile();
    void openImage(bool resumed);
    void keepImageToItsOwner(int fd);
    void deferImageLength(bool resumed);
    void giveImageItsLength();
    void logStart(bool resumed);
    void finish();
    void endRun(RescueState state, const std::string& message, bool isError);
    void closeAll();

    // Status file, log and control words.
    void appendLog(const std::string& text, bool isError = false);
    // Both throw EngineFailure when their file cannot be saved: a run whose
    // mapfile or status is lost cannot be resumed or watched.
    void writeStatus();
    void saveProgress();
    bool storeStatus(int& err);
    // The "Cannot save <path>: <error>" text of what could not be saved,
    // none when all was; never throws, so the end of a run can call it.
    std::optional<std::string> storeProgress();
    std::optional<std::string> storeMapfile();
    std::string saveFailure(const std::string& path, int err) const;
    std::string readControl();
    void writeControl(const std::string& word);
    void tick();
    void pauseLoop();
    std::string activityText() const;
    bool statusDue() const;

    // Source access, timed reads and drive loss.
    Geometry probeGeometry(platform::SourceHandle& source) const;
    std::optional<std::string> computeFingerprint(const std::shared_ptr<platform::SourceHandle>& source);
    TimedRead timedPread(const std::shared_ptr<platform::SourceHandle>& source,
                         const std::shared_ptr<AlignedBuffer>& buffer, std::size_t at, std::size_t length,
                         std::uint64_t offset, std::chrono::seconds timeout);
    TimedRead waitRead(TimedReader& reader, Clock::time_point started, std::chrono::seconds timeout);
    TimedRead readFully(const std::shared_ptr<platform::SourceHandle>& source,
                        const std::shared_ptr<AlignedBuffer>& buffer, std::size_t length, std::uint64_t offset,
                        std::chrono::seconds timeout);
    bool readPiece(std::uint64_t pos, std::uint64_t length);
    void readAhead(const std::vector<Piece>& upcoming);
    std::optional<TimedRead> takeAhead(std::uint64_t pos, std::uint64_t length);
    void dropAhead(std::size_t from = 0);
    void abandonAhead();
    std::size_t aheadDepth() const;
    void aheadResult(bool good);
    void abandonStuckRead(bool timedOut);
    void waitForDrive();
    bool driveIsBack(bool resumeAsked);
    bool reacquireSource();
    bool tryOpenSource(const std::string& path, bool fingerprintRequired);
    std::chrono::seconds readTimeout() const;
    bool driveLost(int err) const;

    // Rescue passes.
    void startPass(const char* phase, char statusChar, int number, const std::string& line);
    void goodPiece(std::uint64_t pos, std::uint64_t length);
    void recordReadError(std::uint64_t pos, std::uint64_t length, char status);
    void probeLastGood();
    std::uint64_t skipBase() const;
    std::uint64_t skipCap(std::uint64_t base) const;
    std::uint64_t skipAfter(std::int64_t failsInRow, std::uint64_t base, std::uint64_t cap) const;
    void passCopy();
    void passCopyForward(std::uint64_t base, std::uint64_t cap);
    void passCopyBackward(std::uint64_t base, std::uint64_t cap);
    void passFillGaps();
    void passTrim();
    void trimStretch(std::uint64_t start, std::uint64_t end);
    void passScrape();
    void scrapeUnit(std::uint64_t pos, std::uint64_t length);
    void passRetry();
    std::vector<MapBlock> blocksInRange(char status) const;

    // Image writes, sparse pieces and zero-filling.
    void checkTargetFileSystem(bool resumed);
    std::uint64_t scanImageEnd(std::uint64_t end);
    void startWriter();
    bool writeImage(std::uint64_t pos, std::uint64_t length);
    void handToWriter(std::uint64_t pos, std::uint64_t length);
    // Marks the pieces the writer has written as finished and takes their
    // buffers back. takeWrites throws EngineFailure once a write failed;
    // settleWrites first waits for every piece handed over.
    void collectWrites();
    void takeWrites();
    void settleWrites();
    [[noreturn]] void writeFailed(int err);
    std::string writeFailure(int err) const;
    void zeroFill(std::uint64_t target);
    void writeAll(const unsigned char* data, std::uint64_t length, std::uint64_t pos);

    // The job's language: the English text, or the German one.
    std::string tr(const std::string& english, const std::string& german) const
    {
        return m_job.german ? german : english;
    }
    std::string rangeOutcome() const;

    const RescueJob m_job;
    platform::BlockDevice& m_device;
    const platform::UserId m_user;
    helper::ControlFile m_control;
    TimedReader m_reader;
    std::array<TimedReader, kAheadSlots> m_aheadReaders;
    std::deque<AheadRead> m_ahead;
    std::vector<std::shared_ptr<AlignedBuffer>> m_spareBuffers;
    std::size_t m_goodInRow = 0;  // reads ahead grow with each good piece and stop at the first bad one

    BlockMap m_map;
    std::shared_ptr<platform::SourceHandle> m_src;  // empty while none is open or the drive is lost
    platform::UniqueFd m_dst;
    // Writes what goodPiece hands over; a piece is marked finished once it
    // is written. Ends before m_dst closes.
    std::unique_ptr<ImageWriter> m_writer;
    // The first failed fsync of the image. Linux reports a failed write-back
    // once, so a later fsync succeeds over data that never arrived: from here
    // on no mapfile may claim anything more.
    int m_syncError = 0;
    std::uint64_t m_total = 0;
    std::int64_t m_sectorSize = 512;
    std::int64_t m_unit = 4096;
    std::int64_t m_chunk = 2097152;
    std::shared_ptr<AlignedBuffer> m_buffer;
    int m_lastErrno = 0;
    std::uint64_t m_rangeLo = 0;
    std::uint64_t m_rangeHi = 0;
    std::optional<std::uint64_t> m_lastGoodPos;
    std::uint64_t m_lastGoodLength = 0;
    std::uint64_t m_bytesCopied = 0;
    std::int64_t m_errorEvents = 0;
    std::int64_t m_consecutiveFails = 0;
    std::string m_srcPath;
    std::string m_fsName;
    bool m_fsSparse = true;
    bool m_effectiveSparse = true;
    std::uint64_t m_fillEnd = 0;
    bool m_lengthDeferred = false;  // the image gets the source's length at the end of the run
    std::shared_ptr<AlignedBuffer> m_zeroBuf;
    std::string m_fingerprint;
    bool m_ownerGoneLogged = false;
    std::int64_t m_stuckThreads = 0;
    bool m_stalledRead = false;
    std::int64_t m_readWaitSeconds = 0;
    std::string m_busyNote;
    RescueState m_state = RescueState::Starting;
    std::string m_phase = "copy";
    std::string m_message;
    std::uint64_t m_currentPos = 0;
    char m_currentStatusChar = kNonTried;
    int m_passNumber = 1;
    EngineLog m_log;
    const std::chrono::system_clock::time_point m_started;
    std::optional<Clock::time_point> m_lastStatusWrite;
    Clock::time_point m_lastMapSave;
    std::optional<Clock::time_point> m_lastControlCheck;
    std::deque<std::pair<double, std::uint64_t>> m_rateSamples;
    double m_rate = 0;
};

}  // namespace halvora::imaging
