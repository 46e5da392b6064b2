#pragma once

#include <cstdint>
#include <string>

namespace halvora::imaging {

// One line of the engine's log; `id` counts from 1 within a run.
struct RescueLogEntry {
    std::int64_t id = 0;
    std::string text;
    bool isError = false;

    bool operator==(const RescueLogEntry&) const = default;
};

}  // namespace halvora::imaging
