/*
 * Translates run states to fixed texts and back through one shared table, so both directions
 * agree, and tells which states end a run.
 */
#include "imaging/RescueState.h"

#include <array>
#include <utility>

namespace halvora::imaging {

namespace {

// The size is set by hand and must grow with the enum.
constexpr std::array<std::pair<RescueState, std::string_view>, 7> kTexts{{
    {RescueState::Starting, "starting"},
    {RescueState::Running, "running"},
    {RescueState::Paused, "paused"},
    {RescueState::PausedAuto, "pausedAuto"},
    {RescueState::Finished, "finished"},
    {RescueState::Stopped, "stopped"},
    {RescueState::Failed, "failed"},
}};

}  // namespace

std::string_view toText(RescueState state)
{
    for (const auto& [s, text] : kTexts)
        if (s == state)
            return text;
    // Reached only by a value without a table row.
    return "failed";
}

std::optional<RescueState> rescueStateFromText(std::string_view text)
{
    for (const auto& [s, t] : kTexts)
        if (t == text)
            return s;
    return std::nullopt;
}

// A newly added state counts as not final until it is listed here.
bool isFinal(RescueState state)
{
    return state == RescueState::Finished || state == RescueState::Stopped || state == RescueState::Failed;
}

}  // namespace halvora::imaging
