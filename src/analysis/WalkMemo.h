#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace halvora::analysis {

// What the walk of one format (JPEG markers, PNG chunks, GIF blocks, ISO
// boxes) learnt in a carving run. Such a walk steps from position to position
// by what it reads there, so two walks that stand at the same position in the
// same state go on alike to the same end. A hostile image puts a header on
// every grid step whose walk runs on through all later ones; without this
// memory each of them walks to the image end again. A walk records where it
// stood; a later walk that reaches one of those positions takes the recorded
// end instead of walking on.
//
// One walk is kept: of the walks that ended without joining another, the
// last that reached farther than the one kept, grown by every later walk that
// joined it and went on past where it stopped.
// Candidates must come in ascending order.
class WalkMemo {
public:
    enum class Kind {
        Dead,    // no file ends on this walk
        Done,    // the walk ended at `at` (what that means is the format's)
        Resume,  // it stopped at a limit of its own start; walk on from (at, tag)
    };
    struct End {
        Kind kind = Kind::Dead;
        std::int64_t at = 0;
        std::uint8_t tag = 0;
    };

    // A new walk from `start`; the recorded walk's positions before `start`
    // are forgotten (no later candidate can reach them).
    void begin(std::int64_t start);
    // The walk, in state `tag`, steps on from `pos` (ascending), or from each
    // of the `count` positions from `pos` on.
    void pass(std::int64_t pos, std::uint8_t tag)
    {
        // Inline for the common step that only extends the last run.
        std::deque<Run>& runs = m_joined ? m_runs : m_fresh;
        if (!runs.empty()) {
            Run& last = runs.back();
            if (last.tag == tag && last.repeats == 1 && last.count >= 2 &&
                pos == last.first + last.stride * last.count) {
                ++last.count;
                return;
            }
        }
        passSlow(pos, tag);
    }
    void passEach(std::int64_t pos, std::int64_t count, std::uint8_t tag);
    // How the recorded walk went on from `pos` in state `tag`, when it stood
    // there. A Resume joins this walk to the recorded one: what it passes
    // from then on extends the record.
    std::optional<End> joined(std::int64_t pos, std::uint8_t tag);
    // The walk ended so; the record keeps it.
    void finish(End end);

    // Runs held, for tests of the memory bound.
    std::size_t runs() const { return m_runs.size(); }

private:
    // Positions first, first + stride, ... (count of them), all in one state,
    // and the same again `period` bytes on (repeats times in all): an image
    // of one pattern repeated gives a walk of a few runs.
    struct Run {
        std::int64_t first = 0;
        std::int64_t stride = 0;
        std::int64_t count = 0;
        std::int64_t period = 0;
        std::int64_t repeats = 1;
        std::uint8_t tag = 0;
        std::int64_t last() const { return first + period * (repeats - 1) + stride * (count - 1); }
        bool holds(std::int64_t pos) const;
    };
    // A hostile walk can stand on every second byte; past this many runs a
    // walk is no longer recorded (later walks are then only slower).
    static constexpr std::size_t kMaxRuns = 1 << 19;
    void passSlow(std::int64_t pos, std::uint8_t tag);
    static void append(std::deque<Run>& runs, Run run);
    static void foldRepeat(std::deque<Run>& runs);

    std::deque<Run> m_runs;   // the recorded walk
    End m_end;                // how it ended
    std::deque<Run> m_fresh;  // the walk under way, until it joins or ends
    bool m_joined = false;
    bool m_haveRecord = false;
};

}  // namespace halvora::analysis
