#include "analysis/WalkMemo.h"

#include <algorithm>

namespace halvora::analysis {

void WalkMemo::begin(std::int64_t start)
{
    m_start = start;
    m_fresh.clear();
    for (Lane& lane : m_lanes)
        while (!lane.empty() && lane.begin()->second.last() < start) {
            lane.erase(lane.begin());
            --m_held;
        }
}

bool WalkMemo::Run::holds(std::int64_t pos) const
{
    std::int64_t rel = pos - first;
    if (rel < 0)
        return false;
    if (repeats > 1) {
        if (rel / period >= repeats)
            return false;
        rel %= period;
    }
    if (count == 1)
        return rel == 0;
    return rel % stride == 0 && rel / stride < count;
}

// Folds the last run into the one before it when it is that one again,
// `period` bytes on.
void WalkMemo::foldRepeat(std::deque<Run>& runs)
{
    if (runs.size() < 2)
        return;
    const Run& last = runs.back();
    Run& before = runs[runs.size() - 2];
    if (last.repeats != 1 || before.count != last.count || before.stride != last.stride || before.tag != last.tag)
        return;
    const std::int64_t span = before.stride * (before.count - 1);
    if (before.repeats == 1 && last.first - before.first > span) {
        before.period = last.first - before.first;
        before.repeats = 2;
    } else if (before.repeats > 1 && last.first == before.first + before.period * before.repeats) {
        ++before.repeats;
    } else {
        return;
    }
    runs.pop_back();
}

void WalkMemo::append(std::deque<Run>& runs, Run run)
{
    if (!runs.empty()) {
        Run& last = runs.back();
        if (last.tag == run.tag && run.count == 1 && last.repeats == 1) {
            if (last.count == 1 && run.first > last.first) {
                last.stride = run.first - last.first;
                last.count = 2;
                return;
            }
            if (last.count >= 2 && run.first == last.first + last.stride * last.count) {
                ++last.count;
                return;
            }
        }
    }
    // The last run is complete: it may repeat the one before it.
    foldRepeat(runs);
    if (runs.size() < kMaxRuns)
        runs.push_back(run);
}

void WalkMemo::passSlow(std::int64_t pos, std::uint8_t tag)
{
    append(m_fresh, Run{.first = pos, .stride = 0, .count = 1, .tag = tag});
}

void WalkMemo::passEach(std::int64_t pos, std::int64_t count, std::uint8_t tag)
{
    if (count == 1)
        pass(pos, tag);
    else if (count > 1)
        append(m_fresh, Run{.first = pos, .stride = 1, .count = count, .tag = tag});
}

bool WalkMemo::fits(const Lane& lane, const Run& run)
{
    auto after = lane.lower_bound(run.first);
    if (after != lane.end() && after->second.first <= run.last())
        return false;
    return after == lane.begin() || std::prev(after)->second.last() < run.first;
}

// Each run of the walk under way goes into the first lane it fits; one that
// fits none takes its place in the last lane from the runs it overlaps there
// (the newer walk is the likelier to be met again).
void WalkMemo::record(const End& end)
{
    for (Run run : m_fresh) {
        if (m_held >= kMaxRuns)
            break;
        // No later candidate reaches back to this walk's start.
        if (run.last() <= m_start)
            continue;
        run.endAt = end.at;
        run.endKind = end.kind;
        run.endTag = end.tag;
        Lane* into = nullptr;
        for (Lane& lane : m_lanes)
            if (fits(lane, run)) {
                into = &lane;
                break;
            }
        if (into == nullptr) {
            into = &m_lanes.back();
            auto from = into->lower_bound(run.first);
            if (from != into->begin() && std::prev(from)->second.last() >= run.first)
                --from;
            auto to = into->upper_bound(run.last());
            m_held -= static_cast<std::size_t>(std::distance(from, to));
            into->erase(from, to);
        }
        into->emplace(run.first, run);
        ++m_held;
    }
    m_fresh.clear();
}

std::optional<WalkMemo::End> WalkMemo::joined(std::int64_t pos, std::uint8_t tag)
{
    if (m_held == 0)
        return std::nullopt;
    for (const Lane& lane : m_lanes) {
        // Most steps of a long walk lie past every run of a lane.
        if (lane.empty() || pos < lane.begin()->first || pos > lane.rbegin()->second.last())
            continue;
        auto it = lane.upper_bound(pos);
        if (it == lane.begin())
            continue;
        const Run& run = std::prev(it)->second;
        if (run.tag != tag || !run.holds(pos))
            continue;
        const End end{run.endKind, run.endAt, run.endTag};
        // After a stop the walk goes on; what it passes, before and after,
        // is recorded with the end it comes to.
        if (end.kind != Kind::Resume)
            record(end);
        return end;
    }
    return std::nullopt;
}

void WalkMemo::finish(End end)
{
    record(end);
}

}  // namespace halvora::analysis
