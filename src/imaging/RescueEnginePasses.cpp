// The five rescue passes over the block map, and the bookkeeping of read
// errors.
#include "imaging/RescueEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace halvora::imaging {

namespace {

// Each pass picks the blocks of one status out of the map, within m_rangeLo and m_rangeHi, and
// moves them on: kNonTried becomes kFinished or kNonTrimmed, failed edges become kNonScraped,
// failed sectors kBad, and a retry can still finish those. A piece goes through readPiece, then
// goodPiece or, outside the retry pass, recordReadError, and after that tick. The passes hand work
// to each other through the map alone, so they must run in order. Since tick saves progress and
// can throw StopRequest, the map has to be updated before it is called.
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kMaxSkip = 1073741824;  // 1 GiB
constexpr int kMaxSkipDoublings = 10;
constexpr std::int64_t kProbeEvery = 32;  // failures in a row before checking the drive still answers

std::uint64_t roundDown(std::uint64_t v, std::uint64_t unit)
{
    return v - v % unit;
}

// Stays at the maximum instead of wrapping. A wrapped sum would put the copy position back near
// zero, and the forward loop would read the same area again.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// These fields go into the status and the mapfile, so they have to be set before the pass reads
// its first piece.
void RescueEngine::startPass(const char* phase, char statusChar, int number, const std::string& line)
{
    m_phase = phase;
    m_currentStatusChar = statusChar;
    m_passNumber = number;
    appendLog(line);
}

// The position and length kept here are what probeLastGood reads again later. When writeImage
// returns true the map is not touched here, so the piece can keep its old status for a while;
// passes must move past it by position and not wait for the map to change.
void RescueEngine::goodPiece(std::uint64_t pos, std::uint64_t length)
{
    m_lastGoodPos = pos;
    m_lastGoodLength = length;
    if (!writeImage(pos, length))
        m_map.setStatus(pos, length, kFinished);
    m_bytesCopied += length;
    m_consecutiveFails = 0;
}

// The status is set before the probe, because the probe can end in a long wait, a save or a
// StopRequest, and the failed piece must be in the map by then.
void RescueEngine::recordReadError(std::uint64_t pos, std::uint64_t length, char status)
{
    m_map.setStatus(pos, length, status);
    ++m_errorEvents;
    ++m_consecutiveFails;
    // Keeps a badly damaged source from flooding the log: the first 200 errors are written, then
    // one in a hundred, so 201 to 299 are silent and 300 appears.
    if (m_errorEvents <= 200 || m_errorEvents % 100 == 0) {
        auto p = std::to_string(pos), n = std::to_string(length);
        std::string why = std::strerror(m_lastErrno);
        appendLog(tr("Read error at byte " + p + " (" + n + " Bytes): " + why,
                     "Lesefehler bei Byte " + p + " (" + n + " Bytes): " + why),
                  true);
    }
    // The count restarts with a good piece and when a lost drive returns, so the probe comes at
    // 32, 64, 96 failures without either in between.
    if (m_consecutiveFails % kProbeEvery == 0 && m_lastGoodPos)
        probeLastGood();
}

// After many failures in a row: does the drive still read the last spot
// that was good? If not, it has most likely dropped off.
void RescueEngine::probeLastGood()
{
    // Only bytes known to read: the last good piece itself, at most one
    // unit of it. A longer probe would run from a single good sector into
    // the bad area right behind it and call a healthy drive lost every few
    // dozen sectors. Clamped to the source's end as well.
    std::uint64_t length = std::min<std::uint64_t>(
        {m_lastGoodLength, static_cast<std::uint64_t>(m_unit), m_total - std::min(m_total, *m_lastGoodPos)});
    // Nothing can be probed when the last good position is at or past the end of the source.
    if (length == 0)
        return;
    if (!m_src) {
        m_lastErrno = EBADF;
    } else {
        TimedRead r = readFully(m_src, m_buffer, static_cast<std::size_t>(length), *m_lastGoodPos, readTimeout());
        // A stop is not a drive failure: the read is given up without the timeout message and the
        // run ends here.
        if (r.outcome == ReadOutcome::Stopped) {
            abandonStuckRead(false);
            throw StopRequest{};
        }
        if (r.outcome == ReadOutcome::TimedOut) {
            m_stalledRead = true;
            abandonStuckRead(true);
            m_lastErrno = ENXIO;
        } else if (r.n == static_cast<std::int64_t>(length)) {
            // A complete read shows that the drive still answers, so the failures are real bad
            // spots and the pass goes on. A short read or an error falls through to the wait.
            return;
        } else {
            m_lastErrno = r.n < 0 ? r.err : 0;
        }
    }
    waitForDrive();
}

// Length of the first skip after a failure: the job's own value if it is at least 1 MiB, otherwise
// four chunks. The result is never below one unit, since a skip of zero would send the copy pass
// straight into the neighbouring bytes.
std::uint64_t RescueEngine::skipBase() const
{
    auto unit = static_cast<std::uint64_t>(m_unit);
    if (m_job.skipMiB >= 1) {
        auto miB = static_cast<std::uint64_t>(m_job.skipMiB);
        // A hand-written skip too large to count in bytes is held at the cap.
        std::uint64_t bytes = miB > kMaxSkip / kMiB ? kMaxSkip : roundDown(miB * kMiB, unit);
        return bytes < unit ? unit : bytes;
    }
    return 4 * static_cast<std::uint64_t>(m_chunk);
}

// The longest skip allowed is 1 % of the source, or the base if that is larger, but not above 1
// GiB. With a small base and a unit of 4096, a source of 10,000,000,000 bytes gives 100,000,000,
// rounded down to 99,999,744.
std::uint64_t RescueEngine::skipCap(std::uint64_t base) const
{
    std::uint64_t cap = std::max(base, m_total / 100);
    cap = std::min(cap, kMaxSkip);
    // Every skip lands on the read unit, so later pieces stay aligned.
    auto unit = static_cast<std::uint64_t>(m_unit);
    return std::max(roundDown(cap, unit), unit);
}

// The first failure skips the base, and each further one in a row doubles it until the cap or ten
// doublings. With a base of 4 MiB and a cap of 100 MiB the skips are 4, 8, 16, 32, 64 and then 100
// MiB.
std::uint64_t RescueEngine::skipAfter(std::int64_t failsInRow, std::uint64_t base, std::uint64_t cap) const
{
    std::uint64_t skip = std::min(base, cap);
    for (std::int64_t i = 1; i < failsInRow && i <= kMaxSkipDoublings && skip < cap; ++i)
        skip = skip > cap / 2 ? cap : skip * 2;
    return roundDown(std::min(skip, cap), static_cast<std::uint64_t>(m_unit));
}

void RescueEngine::passCopy()
{
    // With nothing left untried, as in a resumed job, the pass is not announced and phase and pass
    // number stay as they were.
    if (m_map.bytesWithStatus(kNonTried, m_rangeLo, m_rangeHi) == 0)
        return;
    startPass("copy", kNonTried, 1,
              m_job.reverse ? tr("Pass 1: copying (backwards)", "Durchgang 1: Kopieren (rückwärts)")
                            : tr("Pass 1: copying", "Durchgang 1: Kopieren"));
    std::uint64_t base = skipBase();
    std::uint64_t cap = skipCap(base);
    if (m_job.reverse)
        passCopyBackward(base, cap);
    else
        passCopyForward(base, cap);
}

// Reads chunks upwards and jumps ahead after each failure, to collect the healthy areas before
// spending time on damage. Only the failed chunk changes status; the skipped bytes stay kNonTried,
// which is how passFillGaps finds them.
void RescueEngine::passCopyForward(std::uint64_t base, std::uint64_t cap)
{
    // Failures in a row within this pass. It carries over from one stretch to the next, so damage
    // that spans several stretches keeps lengthening the skips.
    std::int64_t k = 0;
    std::uint64_t p = m_rangeLo;
    while (p < m_rangeHi) {
        auto stretch = m_map.firstBlock(kNonTried, p);
        if (!stretch || stretch->pos >= m_rangeHi)
            return;
        std::uint64_t end = std::min(stretch->end(), m_rangeHi);
        std::uint64_t pos = stretch->pos;
        while (pos < end) {
            auto chunk = static_cast<std::uint64_t>(m_chunk);
            std::uint64_t length = std::min(end - pos, chunk);
            std::vector<Piece> upcoming;
            // The list must cut the stretch exactly as the loop will, starting with the current
            // piece: takeAhead accepts a read only if position and length both match, and drops
            // the reads ahead otherwise.
            for (std::uint64_t q = pos; q < end && upcoming.size() < kAheadSlots; q += chunk)
                upcoming.push_back({q, std::min(end - q, chunk)});
            readAhead(upcoming);
            m_currentPos = pos;
            bool good = readPiece(pos, length);
            aheadResult(good);
            if (good) {
                goodPiece(pos, length);
                k = 0;
                pos += length;
            } else {
                recordReadError(pos, length, kNonTrimmed);
                ++k;
                pos = saturatingAdd(pos + length, skipAfter(k, base, cap));
            }
            tick();
        }
        // A skip may reach beyond this stretch. Going on from pos instead of end carries the rest
        // of it into what follows.
        p = pos;
    }
}

// Mirror of the forward pass: chunks are cut from the end of a stretch, so a shorter remainder
// lies at its front.
void RescueEngine::passCopyBackward(std::uint64_t base, std::uint64_t cap)
{
    std::int64_t k = 0;
    std::uint64_t hi = m_rangeHi;
    while (m_rangeLo < hi) {
        auto stretch = m_map.lastBlock(kNonTried, hi);
        if (!stretch || stretch->end() <= m_rangeLo)
            return;
        std::uint64_t start = std::max(stretch->pos, m_rangeLo);
        // The end is not clamped to hi, so this relies on lastBlock returning nothing beyond it.
        std::uint64_t e = stretch->end();
        while (start < e) {
            auto chunk = static_cast<std::uint64_t>(m_chunk);
            std::uint64_t length = std::min(e - start, chunk);
            std::uint64_t pos = e - length;
            std::vector<Piece> upcoming;
            for (std::uint64_t q = e; q > start && upcoming.size() < kAheadSlots;) {
                std::uint64_t n = std::min(q - start, chunk);
                upcoming.push_back({q - n, n});
                q -= n;
            }
            readAhead(upcoming);
            m_currentPos = pos;
            bool good = readPiece(pos, length);
            aheadResult(good);
            if (good) {
                goodPiece(pos, length);
                k = 0;
                e = pos;
            } else {
                recordReadError(pos, length, kNonTrimmed);
                ++k;
                std::uint64_t skip = skipAfter(k, base, cap);
                // Compared before subtracting, because the unsigned position would wrap below
                // zero. With start 0, pos at 6 MiB and a skip of 8 MiB, the stretch simply ends.
                // Unlike in the forward pass, the rest of the skip is not carried further.
                e = pos - start < skip ? start : pos - skip;
            }
            tick();
        }
        hi = start;
    }
}

// Returns copies cut to the range, so a pass can walk the list while its own reads change the map.
// Blocks that only touch the range from outside are left out.
std::vector<MapBlock> RescueEngine::blocksInRange(char status) const
{
    std::vector<MapBlock> out;
    for (MapBlock b : m_map.blocksWithStatus(status)) {
        std::uint64_t lo = std::max(b.pos, m_rangeLo), hi = std::min(b.end(), m_rangeHi);
        if (lo < hi)
            out.push_back({lo, hi - lo, status});
    }
    return out;
}

// Reads what pass 1 skipped, without skipping again, so each gap is tried in full.
void RescueEngine::passFillGaps()
{
    std::vector<MapBlock> gaps = blocksInRange(kNonTried);
    if (gaps.empty())
        return;
    startPass("gaps", kNonTried, 2, tr("Pass 2: filling gaps", "Durchgang 2: Lücken füllen"));
    auto chunk = static_cast<std::uint64_t>(m_chunk);
    auto readOne = [&](std::uint64_t pos, std::uint64_t length) {
        m_currentPos = pos;
        if (readPiece(pos, length))
            goodPiece(pos, length);
        else
            recordReadError(pos, length, kNonTrimmed);
        tick();
    };
    // Runs against the direction of pass 1, so a gap is entered from the side away from the
    // failure that caused the skip. A gap of 10 MiB with chunks of 4 MiB is read as 4, 4 and 2
    // MiB, the last at its front.
    if (!m_job.reverse) {
        for (auto g = gaps.rbegin(); g != gaps.rend(); ++g)
            for (std::uint64_t e = g->end(); e > g->pos;) {
                std::uint64_t length = std::min(e - g->pos, chunk);
                readOne(e - length, length);
                e -= length;
            }
    } else {
        for (const MapBlock& g : gaps)
            for (std::uint64_t pos = g.pos; pos < g.end();) {
                std::uint64_t length = std::min(g.end() - pos, chunk);
                readOne(pos, length);
                pos += length;
            }
    }
}

void RescueEngine::passTrim()
{
    bool started = false;
    std::uint64_t p = m_rangeLo;
    while (p < m_rangeHi) {
        auto stretch = m_map.firstBlock(kNonTrimmed, p);
        if (!stretch || stretch->pos >= m_rangeHi)
            return;
        if (!started) {
            startPass("trim", kNonTrimmed, 3, tr("Pass 3: trimming edges", "Durchgang 3: Ränder trimmen"));
            started = true;
        }
        std::uint64_t end = std::min(stretch->end(), m_rangeHi);
        trimStretch(stretch->pos, end);
        // Moves on by position whatever trimStretch achieved, which guarantees that the loop ends.
        p = end;
    }
}

// Reads a failed stretch unit by unit from its front until a unit fails,
// then from its back down to the next failure; what lies between is left to
// the sector-by-sector pass. Ticks after every unit, good or bad, so a
// stretch whose units keep failing still writes status and obeys stop.
void RescueEngine::trimStretch(std::uint64_t f, std::uint64_t end)
{
    auto unit = static_cast<std::uint64_t>(m_unit);
    while (f < end) {
        std::uint64_t length = std::min(unit, end - f);
        m_currentPos = f;
        bool good = readPiece(f, length);
        if (good)
            goodPiece(f, length);
        else
            recordReadError(f, length, kNonTrimmed);
        tick();
        if (!good)
            break;
        f += length;
    }
    // If the front reached the end, f equals o and nothing is read twice. Otherwise the unit that
    // failed at the front is tried once more if the back gets that far.
    std::uint64_t o = end;
    while (f < o) {
        std::uint64_t length = std::min(unit, o - f);
        m_currentPos = o - length;
        bool good = readPiece(o - length, length);
        if (good) {
            goodPiece(o - length, length);
        } else {
            recordReadError(o - length, length, kNonScraped);
            // Covers the unread middle as well, and comes before tick so that a checkpoint never
            // holds a half-trimmed stretch as done on one side only.
            m_map.setStatus(f, o - f, kNonScraped);
        }
        tick();
        if (!good)
            return;
        o -= length;
    }
}

void RescueEngine::passScrape()
{
    bool started = false;
    auto unit = static_cast<std::uint64_t>(m_unit);
    std::uint64_t p = m_rangeLo;
    while (p < m_rangeHi) {
        auto stretch = m_map.firstBlock(kNonScraped, p);
        if (!stretch || stretch->pos >= m_rangeHi)
            return;
        if (!started) {
            startPass("scrape", kNonScraped, 4,
                      tr("Pass 4: reading sector by sector", "Durchgang 4: sektorweise lesen"));
            started = true;
        }
        std::uint64_t end = std::min(stretch->end(), m_rangeHi);
        for (std::uint64_t pos = stretch->pos; pos < end;) {
            std::uint64_t length = std::min(unit, end - pos);
            m_currentPos = pos;
            scrapeUnit(pos, length);
            tick();
            pos += length;
        }
        p = end;
    }
}

// Tries the whole unit first, as one read is cheaper than many, and splits it into sectors only on
// failure. A 4096-byte unit with 512-byte sectors then takes eight reads, and the good ones among
// them are rescued.
void RescueEngine::scrapeUnit(std::uint64_t pos, std::uint64_t length)
{
    if (readPiece(pos, length)) {
        goodPiece(pos, length);
        return;
    }
    auto sector = static_cast<std::uint64_t>(m_sectorSize);
    // The unit is already a single sector, so splitting it would just repeat the same read.
    if (sector >= length) {
        recordReadError(pos, length, kBad);
        return;
    }
    for (std::uint64_t s = pos; s < pos + length; s += sector) {
        std::uint64_t n = std::min(sector, pos + length - s);
        if (readPiece(s, n))
            goodPiece(s, n);
        else
            recordReadError(s, n, kBad);
    }
}

// Gives sectors marked kBad further chances, round by round, and ends early once none are left.
void RescueEngine::passRetry()
{
    if (m_job.retries <= 0)
        return;
    auto sector = static_cast<std::uint64_t>(m_sectorSize);
    for (std::int64_t r = 1; r <= m_job.retries; ++r) {
        settleWrites();  // what the last round read is in the map before this round looks
        std::vector<MapBlock> bad = blocksInRange(kBad);
        if (bad.empty())
            return;
        auto round = std::to_string(r), of = std::to_string(m_job.retries);
        startPass("retry", kBad, 5,
                  tr("Pass 5: retry " + round + " of " + of, "Durchgang 5: Wiederholung " + round + " von " + of));
        // Even rounds take the blocks from last to first. Within a block the sectors still run
        // upwards.
        if (r % 2 == 0)
            std::reverse(bad.begin(), bad.end());
        for (const MapBlock& b : bad)
            for (std::uint64_t pos = b.pos; pos < b.end(); pos += sector) {
                std::uint64_t n = std::min(sector, b.end() - pos);
                m_currentPos = pos;
                // A failure is not recorded: the sector is kBad already, and neither the error
                // count nor the probe for a lost drive is driven from here.
                if (readPiece(pos, n))
                    goodPiece(pos, n);
                tick();
            }
    }
}

}  // namespace halvora::imaging
