#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace halvora::analysis {

// What the walk of one format (JPEG markers, PNG chunks, GIF blocks, ISO
// boxes) learnt in a carving run. Such a walk steps from position to position
// by what it reads there, so two walks that stand at the same position in the
// same state go on alike to the same end. A hostile image puts a header on
// every grid step whose walk runs on through all later ones; without this
// memory each of them walks to the image end again. A walk records where it
// stood; a later walk that reaches one of those positions takes the recorded
// end instead of walking on, and the positions it passed before are recorded
// with that end too.
//
// Walks through one stretch may interleave (one steps on every 16th byte from
// 0, another from 8 on) and still lead to the same end, so the positions are
// kept in a few lanes, each a set of runs whose spans do not overlap; a run
// goes into the first lane it fits. Candidates must come in ascending order.
class WalkMemo {
public:
    enum class Kind : std::uint8_t {
        Dead,    // no file ends on this walk
        Done,    // the walk ended at `at` (what that means is the format's)
        Resume,  // it stopped at a limit of its own start; walk on from (at, tag)
    };
    struct End {
        Kind kind = Kind::Dead;
        std::int64_t at = 0;
        std::uint8_t tag = 0;
    };

    // A new walk from `start`; recorded positions before `start` are
    // forgotten (no later candidate can reach them).
    void begin(std::int64_t start);
    // The walk, in state `tag`, steps on from `pos` (ascending), or from each
    // of the `count` positions from `pos` on.
    void pass(std::int64_t pos, std::uint8_t tag)
    {
        // Inline for the common step that only extends the last run.
        if (!m_fresh.empty()) {
            Run& last = m_fresh.back();
            if (last.tag == tag && last.repeats == 1 && last.count >= 2 &&
                pos == last.first + last.stride * last.count) {
                ++last.count;
                return;
            }
        }
        passSlow(pos, tag);
    }
    void passEach(std::int64_t pos, std::int64_t count, std::uint8_t tag);
    // How a recorded walk went on from `pos` in state `tag`, when one stood
    // there. For a Done or Dead end the positions this walk passed are
    // recorded with it; after a Resume this walk goes on from there and its
    // positions are recorded with the end it comes to.
    std::optional<End> joined(std::int64_t pos, std::uint8_t tag);
    // The walk ended so; its positions are recorded with that end.
    void finish(End end);

    // Runs held, for tests of the memory bound.
    std::size_t runs() const { return m_held; }

private:
    // Positions first, first + stride, ... (count of them), all in one state,
    // and the same again `period` bytes on (repeats times in all): an image
    // of one pattern repeated gives a walk of a few runs. Each run keeps the
    // end its walk came to.
    struct Run {
        std::int64_t first = 0;
        std::int64_t stride = 0;
        std::int64_t count = 0;
        std::int64_t period = 0;
        std::int64_t repeats = 1;
        std::int64_t endAt = 0;
        std::uint8_t tag = 0;
        Kind endKind = Kind::Dead;
        std::uint8_t endTag = 0;
        std::int64_t last() const { return first + period * (repeats - 1) + stride * (count - 1); }
        bool holds(std::int64_t pos) const;
    };
    using Lane = std::map<std::int64_t, Run>;
    static constexpr std::size_t kLanes = 4;
    // A hostile walk can stand on every second byte; past this many runs no
    // more positions are recorded (later walks are then only slower).
    static constexpr std::size_t kMaxRuns = 1 << 18;
    void passSlow(std::int64_t pos, std::uint8_t tag);
    static void append(std::deque<Run>& runs, Run run);
    static void foldRepeat(std::deque<Run>& runs);
    static bool fits(const Lane& lane, const Run& run);
    void record(const End& end);

    std::array<Lane, kLanes> m_lanes;
    std::size_t m_held = 0;
    std::int64_t m_start = 0;
    std::deque<Run> m_fresh;  // the walk under way
};

}  // namespace halvora::analysis
