#include "analysis/WalkMemo.h"

#include <algorithm>

namespace halvora::analysis {

void WalkMemo::begin(std::int64_t start)
{
    m_fresh.clear();
    m_joined = false;
    while (!m_runs.empty() && m_runs.front().last() < start)
        m_runs.pop_front();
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
    append(m_joined ? m_runs : m_fresh, Run{.first = pos, .stride = 0, .count = 1, .tag = tag});
}

void WalkMemo::passEach(std::int64_t pos, std::int64_t count, std::uint8_t tag)
{
    if (count == 1)
        pass(pos, tag);
    else if (count > 1)
        append(m_joined ? m_runs : m_fresh, Run{.first = pos, .stride = 1, .count = count, .tag = tag});
}

std::optional<WalkMemo::End> WalkMemo::joined(std::int64_t pos, std::uint8_t tag)
{
    if (m_joined || !m_haveRecord || m_runs.empty() || pos < m_runs.front().first || pos > m_runs.back().last())
        return std::nullopt;
    auto it =
        std::upper_bound(m_runs.begin(), m_runs.end(), pos, [](std::int64_t p, const Run& r) { return p < r.first; });
    const Run& run = *std::prev(it);
    if (run.tag != tag || !run.holds(pos))
        return std::nullopt;
    if (m_end.kind == Kind::Resume) {
        m_joined = true;
        m_fresh.clear();
    }
    return m_end;
}

void WalkMemo::finish(End end)
{
    if (m_joined) {
        m_end = end;
    } else if (!m_haveRecord || m_runs.empty() || (!m_fresh.empty() && m_fresh.back().last() > m_runs.back().last())) {
        // A walk that ends before the record does leaves it: the later
        // candidates that reach its far part would else walk all of it again.
        m_runs = std::move(m_fresh);
        m_end = end;
        m_haveRecord = true;
    }
    m_fresh.clear();
    m_joined = false;
}

}  // namespace halvora::analysis
