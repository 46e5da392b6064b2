/*
 * Finds smartctl and asks it about one disk, changing the device type until an answer holds SMART
 * values. findSmartctl supplies the path that runSmartctl takes; hasSmartValues decides after each
 * try whether to stop, and collectNotes gathers the messages of tries that fell short.
 */
#include "diagnostics/Smartctl.h"

#include "diagnostics/ToolRunner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace halvora::diagnostics {

using nlohmann::json;

namespace {

// Six tries at this limit could take 270 s together, which is why callers may set a budget as
// well.
constexpr double kTryLimitSeconds = 45;

// Expects an object. Parts of another shape are skipped, and a message repeated by several tries
// is kept once, at its first place.
void collectNotes(const json& answer, std::vector<std::string>& notes)
{
    auto tool = answer.find("smartctl");
    if (tool == answer.end() || !tool->is_object())
        return;
    auto messages = tool->find("messages");
    if (messages == tool->end() || !messages->is_array())
        return;
    for (const json& message : *messages) {
        if (!message.is_object())
            continue;
        auto text = message.find("string");
        if (text == message.end() || !text->is_string())
            continue;
        const auto& note = text->get_ref<const std::string&>();
        if (std::find(notes.begin(), notes.end(), note) == notes.end())
            notes.push_back(note);
    }
}

}  // namespace

std::vector<std::string> defaultSmartctlPlaces()
{
    return {"/usr/local/sbin/smartctl", "/usr/local/bin/smartctl", "/usr/sbin/smartctl", "/usr/bin/smartctl",
            "/sbin/smartctl"};
}

std::optional<std::string> findSmartctl(const std::vector<std::string>& places)
{
    for (const std::string& place : places) {
        struct stat st {};
        // A folder passes the execute test too; only a file is a program.
        if (::stat(place.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(place.c_str(), X_OK) == 0)
            return place;
    }
    return std::nullopt;
}

const std::vector<std::vector<std::string>>& smartctlDeviceTypes()
{
    static const std::vector<std::vector<std::string>> kTypes = {
        {}, {"-d", "nvme"}, {"-d", "sntjmicron"}, {"-d", "sntasmedia"}, {"-d", "sntrealtek"}, {"-d", "sat"},
    };
    return kTypes;
}

bool hasSmartValues(const json& answer)
{
    if (!answer.is_object())
        return false;
    for (const char* key : {"nvme_smart_health_information_log", "ata_smart_attributes", "smart_status"})
        if (answer.contains(key))
            return true;
    return false;
}

SmartctlRun runSmartctl(const std::string& smartctl, const std::string& diskName,
                        std::optional<std::chrono::milliseconds> budget)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    SmartctlRun run;
    for (const auto& type : smartctlDeviceTypes()) {
        double limit = kTryLimitSeconds;
        if (budget) {
            // With a budget of 60 s and a first try that uses its full 45 s, the second gets 15 s;
            // if that is used up too, no third one starts. The steady clock keeps changes of the
            // system time out of this.
            const auto left = *budget - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            if (left.count() <= 0)
                break;
            limit = std::min(limit, left.count() / 1000.0);
        }
        std::vector<std::string> arguments = {"-a", "-j"};
        arguments.insert(arguments.end(), type.begin(), type.end());
        arguments.push_back("/dev/" + diskName);
        std::string output = runTool(smartctl, arguments, limit);
        // With exceptions switched off, empty or broken output parses to a discarded value. That
        // is not an object, so the next device type gets its turn.
        json answer = json::parse(output, nullptr, false);
        if (!answer.is_object())
            continue;
        if (hasSmartValues(answer)) {
            // Messages of earlier tries no longer matter once one has worked.
            run.notes.clear();
            run.answer = std::move(answer);
            run.answerText = std::move(output);
            return run;
        }
        collectNotes(answer, run.notes);
    }
    return run;
}

}  // namespace halvora::diagnostics
