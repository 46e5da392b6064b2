/*
 * Reads samples at points spread over a drive or regular file and reports the speed curve,
 * followed by the read-only profile tests if the job wants them. runRawTest gets the target, size
 * and alignment from openRawTarget, allocates the buffer and hands over to measureCurve, which
 * calls measurePoint for each position of the plan. Trouble with opening, size or memory ends the
 * run with Failure, while a failed read costs just its own point.
 */
#include "diagnostics/BenchEngine.h"

#include "diagnostics/BenchFormat.h"
#include "diagnostics/BenchPlan.h"
#include "imaging/AlignedBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace halvora::diagnostics {

// Returns a non-null target with both out-parameters set, or throws Failure.
std::shared_ptr<BenchIo> BenchEngine::openRawTarget(std::uint64_t& size, std::uint64_t& alignment)
{
    BenchTarget target = m_services.openRaw(m_job.path);
    if (!target.io) {
        // The error number was stored when the open failed; errno itself may have changed since.
        const int e = target.error;
        std::string hint;
        if (e == EPERM || e == EACCES)
            hint =
                tr(" – Reading a drive needs administrator rights; a sandbox or a security policy "
                   "(AppArmor, SELinux) may also refuse raw devices.",
                   " – Ein Laufwerk lässt sich nur mit Administratorrechten lesen; auch eine Sandbox "
                   "oder eine Sicherheitsrichtlinie (AppArmor, SELinux) kann Rohgeräte sperren.");
        else if (e == EBUSY)
            hint = tr(" – The device is busy.", " – Das Gerät ist belegt.");
        throw Failure{tr("Cannot open device: ", "Gerät lässt sich nicht öffnen: ") + m_job.path + ": " +
                      std::strerror(e) + hint};
    }
    auto shape = target.io->shape();
    if (!shape)
        throw Failure{tr("Cannot determine the drive size.", "Größe des Laufwerks nicht ermittelbar.")};
    // A regular file is measured in 4096-byte units and loses its incomplete tail: 10000 bytes
    // count as 8192. A drive keeps its full size here, and planCurve does the rounding.
    if (shape->regularFile) {
        alignment = 4096;
        size = shape->bytes / alignment * alignment;
    } else {
        // A drive with 512-byte logical blocks is still read in steps of 4096; larger blocks raise
        // the step.
        alignment = std::max<std::uint64_t>(shape->logicalBlock, 4096);
        size = shape->bytes;
    }
    if (size < kSmallestTarget)
        throw Failure{tr("The drive is too small for the test.", "Das Laufwerk ist für den Test zu klein.")};
    return target.io;
}

void BenchEngine::runRawTest()
{
    std::uint64_t size = 0;
    std::uint64_t alignment = 4096;
    auto io = openRawTarget(size, alignment);
    m_status.stage = tr("Sequential read across the drive", "Sequenzielles Lesen über das Laufwerk");
    m_status.currentMBps = 0;
    noteCacheFallback(*io);
    writeStatus(true);
    // measurePoint asks for at most kSequentialBlock bytes per read, so the two must stay in step.
    m_buffer = imaging::AlignedBuffer::make(kSequentialBlock);
    if (!m_buffer)
        throw Failure{tr("Not enough memory for the buffer.", "Nicht genug Speicher für den Puffer.")};
    measureCurve(io, size, alignment);
    noteCacheFallback(*io);
    // The curve has used the progress up to 0.7; this start value must match the share in
    // measureCurve.
    if (m_job.randomTests)
        runProfileTests(io, size, false, 0.7);
}

// Returns the speed in MB/s, or none when a read fails or nothing was read. One failed read
// discards the whole point, including what it had already transferred.
std::optional<double> BenchEngine::measurePoint(const std::shared_ptr<BenchIo>& io, const CurvePlan& plan,
                                                std::int64_t k, double share)
{
    const std::uint64_t start = plan.offset(k);
    const auto t0 = std::chrono::steady_clock::now();
    std::uint64_t done = 0;
    while (done < plan.sampleBytes) {
        checkStop();
        // After a short read the remainder may be no multiple of the alignment. A rest of 4000
        // bytes with alignment 4096 gives length 0, which ends the loop and keeps what has been
        // read.
        const std::uint64_t length =
            std::min<std::uint64_t>(plan.sampleBytes - done, kSequentialBlock) / plan.alignment * plan.alignment;
        if (length == 0)
            break;
        int err = 0;
        auto got = timedRead(io, length, start + done, err);
        if (!got || *got <= 0)
            return std::nullopt;
        done += static_cast<std::uint64_t>(*got);
        const double elapsed = secondsSince(t0);
        // In the first 0.2 s the quotient would swing too much to be worth showing.
        if (elapsed > 0.2)
            m_status.currentMBps = static_cast<double>(done) / 1e6 / elapsed;
        // Half of point k = 2 out of 10 with share 0.7 gives (0.5 + 2) / 10 * 0.7 = 0.175.
        m_status.progress =
            std::clamp((static_cast<double>(done) / static_cast<double>(plan.sampleBytes) + static_cast<double>(k)) /
                           static_cast<double>(plan.points) * share,
                       0.0, 1.0);
        writeStatus(false);
    }
    if (done == 0)
        return std::nullopt;
    const double elapsed = secondsSince(t0);
    return elapsed > 0 ? static_cast<double>(done) / 1e6 / elapsed : 0;
}

void BenchEngine::measureCurve(const std::shared_ptr<BenchIo>& io, std::uint64_t size, std::uint64_t alignment)
{
    const CurvePlan plan = planCurve(size, alignment, m_job.positions, m_job.sizeMiB);
    const double share = m_job.randomTests ? 0.7 : 1.0;
    std::int64_t bad = 0;
    std::vector<double> good;
    for (std::int64_t k = 0; k < plan.points; ++k) {
        checkStop();
        auto speed = measurePoint(io, plan, k, share);
        if (speed)
            good.push_back(*speed);
        else
            ++bad;
        // A point whose read failed, returned nothing or hung stays on the
        // curve with speed 0.
        addPoint("read", static_cast<double>(plan.offset(k)) / 1e9, speed.value_or(0));
        writeStatus(true);
    }
    // Failed points are on the curve as 0 but stay out of these figures, otherwise one bad read
    // would make the minimum 0. If no point succeeded, the three speeds are not set.
    if (!good.empty()) {
        double sum = 0;
        for (double v : good)
            sum += v;
        // The mean of the point speeds, not total bytes over total time: 200 and 100 MB/s give
        // 150.
        setSpeed("curve_avg", "seq_avg", "Sequential read – average", "Sequenziell lesen – Mittelwert",
                 sum / static_cast<double>(good.size()));
        setSpeed("curve_max", "seq_max", "Sequential read – maximum", "Sequenziell lesen – Maximum",
                 *std::max_element(good.begin(), good.end()));
        setSpeed("curve_min", "seq_min", "Sequential read – minimum", "Sequenziell lesen – Minimum",
                 *std::min_element(good.begin(), good.end()));
    }
    // Written even when no read failed, so the result then shows 0 bad points out of the total.
    m_status.metrics["curve_bad"] = static_cast<double>(bad);
    m_status.metrics["curve_points"] = static_cast<double>(plan.points);
    setResult("seq_bad", tr("Measuring points with read errors", "Messpunkte mit Lesefehler"),
              std::to_string(bad) + " / " + std::to_string(plan.points));
    writeStatus(true);
}

}  // namespace halvora::diagnostics
