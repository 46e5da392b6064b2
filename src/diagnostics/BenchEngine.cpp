/*
 * Runs one benchmark job from the first status write to the last and holds what both kinds of test
 * share: throttled status and control file access, results, and reads with a time limit. The tests
 * leave early by throwing Stop or Failure from any depth, and run() turns these into the final
 * state. Long waits keep calling writeStatus and the stop checks, so the run stays visible and can
 * be stopped.
 */
#include "diagnostics/BenchEngine.h"

#include "diagnostics/BenchFormat.h"
#include "diagnostics/BenchPlan.h"
#include "imaging/AlignedBuffer.h"
#include "imaging/TimedReader.h"
#include "platform/Trim.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace halvora::diagnostics {

namespace {

constexpr auto kStatusInterval = std::chrono::milliseconds(500);
constexpr auto kControlInterval = std::chrono::milliseconds(250);
// How often a wait for a read looks at the stop flag.
constexpr auto kReadSlice = std::chrono::milliseconds(100);

}  // namespace

BenchEngine::BenchEngine(BenchJob job, BenchServices services)
    : m_job(std::move(job)),
      m_services(std::move(services)),
      m_reader(std::make_unique<imaging::TimedReader>())
{}

// Defined here because the header only forward-declares TimedReader, and unique_ptr needs the
// complete type to delete it.
BenchEngine::~BenchEngine() = default;

std::string BenchEngine::tr(const char* english, const char* german) const
{
    return m_job.german ? german : english;
}

bool BenchEngine::stopFlagSet() const
{
    // Relaxed order is enough: the flag is read for its own value and guards no other data.
    return m_services.stopFlag && m_services.stopFlag->load(std::memory_order_relaxed) != 0;
}

void BenchEngine::writeStatus(bool force)
{
    auto now = m_services.now();
    if (!force && m_lastWrite && now - *m_lastWrite < kStatusInterval)
        return;
    // Noted before encoding, so a text that fails to encode also waits out the interval instead of
    // being retried on every call.
    m_lastWrite = now;
    m_status.updated = m_services.wallSeconds();
    std::string bytes;
    try {
        bytes = encodeBenchStatus(m_status);
    } catch (const std::exception&) {
        return;  // a text that is not UTF-8: skipped, the next write tries again
    }
    m_services.writeStatusFile(m_job.statusPath, bytes);
}

void BenchEngine::setResult(const std::string& id, const std::string& label, const std::string& value)
{
    auto& results = m_status.results;
    results.erase(std::remove_if(results.begin(), results.end(), [&](const BenchResult& r) { return r.id == id; }),
                  results.end());
    results.push_back({id, label, value});
}

bool BenchEngine::stopRequested()
{
    auto now = m_services.now();
    // False here means only that it is too early to look again. A caller must keep asking, as a
    // single call can miss a stop that is already in the file.
    if (m_lastControl && now - *m_lastControl < kControlInterval)
        return false;
    m_lastControl = now;
    auto text = m_services.readControlFile(m_job.controlPath);
    if (!text || !platform::isValidUtf8(*text))
        return false;
    return platform::trimmedText(*text) == "stop";
}

void BenchEngine::checkStop()
{
    // The flag is looked at on every call; the control file only when its interval has passed.
    if (stopFlagSet() || stopRequested())
        throw Stop{};
}

void BenchEngine::addPoint(const char* series, double x, double y)
{
    m_status.points.push_back({++m_pointID, series, x, y});
}

void BenchEngine::setSpeed(const std::string& metric, const std::string& id, const char* english, const char* german,
                           double value)
{
    m_status.metrics[metric] = value;
    setResult(id, tr(english, german), formatMBps(value));
}

void BenchEngine::noteCacheFallback(const BenchIo& io)
{
    // Once is enough: the line keeps its place at the top.
    if (io.direct() || m_status.result("uncached"))
        return;
    setResult("uncached", tr("Cache bypass", "Cache-Umgehung"),
              tr("The file system refused direct access; the cache is emptied around every transfer instead.",
                 "Das Dateisystem lehnt direkten Zugriff ab; stattdessen wird der Cache um jeden Zugriff geleert."));
}

// A stopped run returns false just like a finished one; only a failure gives true. The state in
// the status tells the two apart.
bool BenchEngine::run()
{
    m_status.state = bench_state::kRunning;
    writeStatus(true);
    try {
        if (m_job.isRaw())
            runRawTest();
        else
            runFileTest();
        m_status.state = bench_state::kFinished;
        // Only a finished run jumps to 1; a stopped or failed one keeps the progress it had
        // reached.
        m_status.progress = 1.0;
    } catch (const Failure& f) {
        // Failure and Stop do not derive from std::exception, so each needs its own handler.
        m_status.state = bench_state::kFailed;
        m_status.message = f.message;
    } catch (const Stop&) {
        m_status.state = bench_state::kStopped;
    } catch (const std::exception& e) {
        m_status.state = bench_state::kFailed;
        m_status.message = e.what();
    }
    // A reader stuck in a hung read keeps the buffer it reads into; the next
    // engine never shares it.
    m_buffer.reset();
    writeStatus(true);
    return m_status.state == bench_state::kFailed;
}

// Ends in one of three ways: the byte count with `err` from the reader, none with ETIMEDOUT after
// the limit, or a thrown Stop. The caller must have set m_buffer, and the data lands at its start.
std::optional<std::int64_t> BenchEngine::timedRead(const std::shared_ptr<BenchIo>& io, std::size_t length,
                                                   std::uint64_t offset, int& err)
{
    // Uses the real clock, not the replaceable one in the services, so a test that replaces `now`
    // does not shift this limit.
    const auto limit = std::chrono::steady_clock::now() + m_services.hungReadLimit;
    m_reader->start(io, m_buffer, 0, length, offset);
    for (;;) {
        if (auto box = m_reader->wait(kReadSlice)) {
            err = box->err;
            return box->n;
        }
        // Reached after each slice without an answer, so a raised flag is noticed within about 100
        // ms even while the read hangs.
        if (stopFlagSet() || stopRequested()) {
            m_reader->abandon();
            throw Stop{};
        }
        writeStatus(false);
        if (std::chrono::steady_clock::now() >= limit) {
            // The hung read may still write into its buffer: carry on with a
            // fresh one.
            m_reader->abandon();
            // The new buffer has the same size, but the old contents are not carried over.
            m_buffer = imaging::AlignedBuffer::make(m_buffer->size());
            if (!m_buffer)
                throw Failure{tr("Not enough memory for the buffer.", "Nicht genug Speicher für den Puffer.")};
            err = ETIMEDOUT;
            return std::nullopt;
        }
    }
}

}  // namespace halvora::diagnostics
