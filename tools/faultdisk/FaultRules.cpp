/*
 * Turns the text of a fault configuration into rules and tests byte ranges against them.
 * parseFaultConfig cuts the text into lines and each line into words, sets a flag for the two
 * one-word lines and hands the others to parseRule, which gives a rule or nothing. The words are
 * views into the caller's text, so it must stay alive during the parse; a finished rule owns its
 * key.
 */
#include "FaultRules.h"

#include <charconv>
#include <limits>
#include <optional>

namespace halvora::faultdisk {

namespace {

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole word must be digits that fit 64 bits: "12k", "-1" and 2^64 all give nullopt.
std::optional<std::uint64_t> number(std::string_view word)
{
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// Needs at least one word, since w[0] is read unchecked.
std::optional<FaultRule> parseRule(const std::vector<std::string_view>& w)
{
    static const struct {
        std::string_view name;
        FaultRule::Kind kind;
        std::size_t minWords;
        std::size_t maxWords;
    } kKinds[] = {
        {"eio", FaultRule::Kind::Eio, 3, 3},       {"flaky", FaultRule::Kind::Flaky, 4, 4},
        {"slow", FaultRule::Kind::Slow, 4, 4},     {"hang", FaultRule::Kind::Hang, 3, 4},
        {"vanish", FaultRule::Kind::Vanish, 3, 3},
    };
    for (const auto& k : kKinds) {
        if (w[0] != k.name || w.size() < k.minWords || w.size() > k.maxWords)
            continue;
        auto offset = number(w[1]);
        auto length = number(w[2]);
        std::optional<std::uint64_t> amount;
        if (w.size() == 4)
            amount = number(w[3]);
        // The upper limit keeps the cast below from going negative, which would read as "no
        // limit".
        if (!offset || !length ||
            (w.size() == 4 &&
             (!amount || *amount > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))))
            return std::nullopt;
        FaultRule rule;
        rule.kind = k.kind;
        rule.offset = *offset;
        rule.length = *length;
        rule.amount = amount ? static_cast<std::int64_t>(*amount) : -1;
        return rule;
    }
    return std::nullopt;
}

}  // namespace

// For a rule at 4096, a request at 4000 of 100 bytes overlaps (96 < 100); one of 96 bytes ends
// just before it.
bool FaultRule::overlaps(std::uint64_t off, std::uint64_t len) const
{
    if (len == 0 || length == 0)
        return false;
    // Compared without adding offset and length, which may come near 2^64.
    return off < offset ? offset - off < len : off - offset < length;
}

bool FaultConfig::hasKey(std::string_view key) const
{
    for (const auto& r : rules)
        if (r.key == key)
            return true;
    return false;
}

FaultConfig parseFaultConfig(std::string_view text)
{
    FaultConfig config;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // A last line without a newline is still parsed; size() + 1 then ends the loop.
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        auto w = words(line);
        if (w.empty() || w[0].front() == '#')
            continue;
        if (w.size() == 1 && w[0] == "gone") {
            config.gone = true;
            continue;
        }
        if (w.size() == 1 && w[0] == "release") {
            config.release = true;
            continue;
        }
        auto rule = parseRule(w);
        if (!rule)
            continue;
        // Single spaces join the words, so respacing a line keeps its key, and lines with the same
        // words share one.
        for (auto word : w)
            rule->key.append(rule->key.empty() ? "" : " ").append(word);
        config.rules.push_back(std::move(*rule));
    }
    return config;
}

}  // namespace halvora::faultdisk
