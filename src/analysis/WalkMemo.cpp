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

void WalkMemo::append(std::deque<Run>& runs, Run run)
{
    if (!runs.empty()) {
        Run& last = runs.back();
        if (last.tag == run.tag && run.count == 1) {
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
    if (runs.size() < kMaxRuns)
        runs.push_back(run);
}

void WalkMemo::pass(std::int64_t pos, std::uint8_t tag)
{
    append(m_joined ? m_runs : m_fresh, Run{pos, 0, 1, tag});
}

void WalkMemo::passEach(std::int64_t pos, std::int64_t count, std::uint8_t tag)
{
    if (count == 1)
        pass(pos, tag);
    else if (count > 1)
        append(m_joined ? m_runs : m_fresh, Run{pos, 1, count, tag});
}

std::optional<WalkMemo::End> WalkMemo::joined(std::int64_t pos, std::uint8_t tag)
{
    if (m_joined || !m_haveRecord || m_runs.empty() || pos < m_runs.front().first || pos > m_runs.back().last())
        return std::nullopt;
    auto it =
        std::upper_bound(m_runs.begin(), m_runs.end(), pos, [](std::int64_t p, const Run& r) { return p < r.first; });
    const Run& run = *std::prev(it);
    if (run.tag != tag || pos > run.last())
        return std::nullopt;
    if (run.count > 1 && (pos - run.first) % run.stride != 0)
        return std::nullopt;
    if (m_end.kind == Kind::Resume) {
        m_joined = true;
        m_fresh.clear();
    }
    return m_end;
}

void WalkMemo::finish(End end)
{
    if (!m_joined) {
        m_runs = std::move(m_fresh);
        m_fresh.clear();
    }
    m_end = end;
    m_haveRecord = true;
    m_joined = false;
}

}  // namespace halvora::analysis
