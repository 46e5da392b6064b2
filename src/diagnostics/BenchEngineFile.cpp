/*
 * Runs the test with a file: creates it in the chosen folder, writes it in whole blocks, reads it
 * back and, if asked, hands it to the profile tests. Both phases share sequentialPhase, which
 * moves one block at a time, takes a speed sample about once a second and passes the samples to
 * finishPhase. Errors and stops are thrown up to run(), and the file is removed on the way out.
 */
#include "diagnostics/BenchEngine.h"

#include "diagnostics/BenchFormat.h"
#include "diagnostics/BenchPlan.h"
#include "diagnostics/BenchWorker.h"
#include "imaging/AlignedBuffer.h"
#include "platform/Uuid.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace halvora::diagnostics {

namespace {

// The test file goes in every case: finished, stopped or failed.
struct TestFileRemoval {
    std::string path;
    ~TestFileRemoval() { ::unlink(path.c_str()); }
};

// A negative count means a real error, described by `err`. A short transfer sets no error, so the
// caller supplies one that fits: ENOSPC for writing, EIO for reading.
std::string errorText(std::int64_t n, int err, int shortError)
{
    return std::strerror(n < 0 ? err : shortError);
}

}  // namespace

void BenchEngine::runFileTest()
{
    std::error_code ec;
    // With the error code argument this does not throw; a folder that cannot be examined is
    // reported as not found too.
    if (!std::filesystem::is_directory(m_job.path, ec))
        throw Failure{tr("Folder not found: ", "Ordner nicht gefunden: ") + m_job.path};
    const std::uint64_t size = testFileBytes(m_job.sizeMiB);
    if (!enoughFreeSpace(m_services.freeBytes(m_job.path), size))
        throw Failure{tr("Not enough free space for the test file.", "Zu wenig freier Platz für die Testdatei.")};
    const std::string path = m_job.path + "/.halvora-benchmark-" + platform::newUuid().substr(0, 8) + ".tmp";
    BenchTarget target = m_services.createTestFile(path, size);
    if (!target.io)
        throw Failure{tr("Cannot create the test file: ", "Testdatei lässt sich nicht anlegen: ") +
                      std::strerror(target.error)};
    // Declared only once the file exists, so a failed creation unlinks nothing. It is destroyed
    // before `target`, while the file is still open; the space is freed when the last user closes
    // it.
    TestFileRemoval removal{path};
    noteCacheFallback(*target.io);
    m_buffer = imaging::AlignedBuffer::make(kSequentialBlock);
    if (!m_buffer)
        throw Failure{tr("Not enough memory for the buffer.", "Nicht genug Speicher für den Puffer.")};
    // Random content keeps compressing storage from shrinking the blocks and showing too high a
    // speed.
    fillRandomBytes(m_buffer->data(), kSequentialBlock);
    // Writing must come first: until then the file holds no data of its own for the read phase to
    // fetch.
    sequentialPhase(target.io, size, true);
    sequentialPhase(target.io, size, false);
    // Asked again in case direct access was lost during the transfers; a line that is already
    // there stays untouched.
    noteCacheFallback(*target.io);
    if (m_job.randomTests)
        runProfileTests(target.io, size, true, 0.7);
}

void BenchEngine::transferBlock(const std::shared_ptr<BenchIo>& io, std::uint64_t offset, bool write)
{
    int err = 0;
    if (write) {
        // Every block differs from the ones before it.
        stampBlock(m_buffer->data(), kSequentialBlock, offset / kSequentialBlock);
        // Runs on this thread without a time limit, so a stop during a write is noticed only
        // before the next block.
        std::int64_t n = io->write(m_buffer->data(), kSequentialBlock, offset, err);
        if (n != static_cast<std::int64_t>(kSequentialBlock))
            throw Failure{tr("Write failed: ", "Schreiben fehlgeschlagen: ") + errorText(n, err, ENOSPC)};
        return;
    }
    auto n = timedRead(io, kSequentialBlock, offset, err);
    // A hung read has no count; passing -1 makes errorText show the ETIMEDOUT that timedRead left
    // in `err`.
    if (!n || *n != static_cast<std::int64_t>(kSequentialBlock))
        throw Failure{tr("Read failed: ", "Lesen fehlgeschlagen: ") + errorText(n ? *n : -1, err, EIO)};
}

void BenchEngine::sequentialPhase(const std::shared_ptr<BenchIo>& io, std::uint64_t size, bool write)
{
    m_status.stage =
        write ? tr("Sequential write", "Sequenzielles Schreiben") : tr("Sequential read", "Sequenzielles Lesen");
    m_status.currentMBps = 0;
    writeStatus(true);
    // Each phase covers 0.35 of the progress: writing 0 to 0.35, reading 0.35 to 0.7, where the
    // profile tests take over. Halfway through reading it stands at 0.525.
    const double base = write ? 0.0 : 0.35;
    const auto phaseStart = std::chrono::steady_clock::now();
    auto sampleStart = phaseStart;
    std::uint64_t offset = 0;
    std::uint64_t sampleOffset = 0;
    std::vector<double> samples;
    // Moves whole blocks only, so `size` has to be a multiple of kSequentialBlock; otherwise the
    // last block would reach past it.
    while (offset < size) {
        checkStop();
        transferBlock(io, offset, write);
        offset += kSequentialBlock;
        const double sampleSeconds = secondsSince(sampleStart);
        // A sample closes with the first block that ends a second or more after its start:
        // 300,000,000 bytes in 1.2 s give 250 MB/s. A shorter rest at the end of the phase yields
        // no sample and counts only in the average.
        if (sampleSeconds >= 1.0) {
            const double sample = static_cast<double>(offset - sampleOffset) / 1e6 / sampleSeconds;
            samples.push_back(sample);
            addPoint(write ? "write" : "read", secondsSince(phaseStart), sample);
            m_status.currentMBps = sample;
            sampleStart = std::chrono::steady_clock::now();
            sampleOffset = offset;
        }
        m_status.progress = std::clamp(base + static_cast<double>(offset) / static_cast<double>(size) * 0.35, 0.0, 1.0);
        writeStatus(false);
    }
    if (write)
        io->flush();  // counted in the average; its result does not matter
    finishPhase(write, offset, secondsSince(phaseStart), samples);
    writeStatus(true);
}

void BenchEngine::finishPhase(bool write, std::uint64_t bytes, double seconds, const std::vector<double>& samples)
{
    const std::string p = write ? "w" : "r";
    // Megabytes are decimal here: 1,073,741,824 bytes in 4 s come to about 268 MB/s.
    const double average = seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
    if (write) {
        setSpeed(p + "_avg", p + "_avg", "Sequential write – average", "Sequenziell schreiben – Mittelwert", average);
    } else {
        setSpeed(p + "_avg", p + "_avg", "Sequential read – average", "Sequenziell lesen – Mittelwert", average);
    }
    // A phase that was over before its first full second has no samples and reports the average
    // alone.
    if (samples.empty())
        return;
    const double high = *std::max_element(samples.begin(), samples.end());
    const double low = *std::min_element(samples.begin(), samples.end());
    if (write) {
        setSpeed(p + "_max", p + "_max", "Sequential write – maximum", "Sequenziell schreiben – Maximum", high);
        setSpeed(p + "_min", p + "_min", "Sequential write – minimum", "Sequenziell schreiben – Minimum", low);
    } else {
        setSpeed(p + "_max", p + "_max", "Sequential read – maximum", "Sequenziell lesen – Maximum", high);
        setSpeed(p + "_min", p + "_min", "Sequential read – minimum", "Sequenziell lesen – Minimum", low);
    }
}

}  // namespace halvora::diagnostics
