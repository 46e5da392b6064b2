#pragma once

#include "imaging/RescueLogEntry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvora::imaging {

// The engine's numbered log. Keeps at most 300 entries: an append to a log
// of 300 drops the oldest 150 first, ids unchanged. Every line also goes to
// the sink as it is logged (the helper echoes it on standard output).
class EngineLog {
public:
    static constexpr std::size_t kCap = 300;
    static constexpr std::size_t kDrop = 150;

    using Sink = std::function<void(const std::string& line)>;
    explicit EngineLog(Sink sink = {}) : m_sink(std::move(sink)) {}

    // The entry's text is the local time "HH:mm:ss", two blanks, `message`.
    void append(const std::string& message, bool isError);
    // The last `count` entries (all when there are fewer), oldest first.
    std::vector<RescueLogEntry> last(std::size_t count) const;
    const std::vector<RescueLogEntry>& entries() const { return m_entries; }

private:
    Sink m_sink;
    std::vector<RescueLogEntry> m_entries;
    std::int64_t m_seq = 0;
};

}  // namespace halvora::imaging
