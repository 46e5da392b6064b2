#pragma once

#include <optional>
#include <string_view>

namespace halvora::imaging {

enum class RescueState { Starting, Running, Paused, PausedAuto, Finished, Stopped, Failed };

// The state's exact text in the job files ("pausedAuto", ...).
std::string_view toText(RescueState state);
// One of the seven texts, case-sensitive; anything else is no state.
std::optional<RescueState> rescueStateFromText(std::string_view text);
// Finished, stopped and failed end a run.
bool isFinal(RescueState state);

}  // namespace halvora::imaging
