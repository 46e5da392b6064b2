/*
 * Splits a command line into named options and positional words, and reads an option back as text
 * or as a whole number.
 */
#include "Command.h"

#include <cerrno>
#include <cstdlib>

namespace halvora::tools {

Arguments Arguments::parse(int argc, char** argv, int first)
{
    Arguments args;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a.starts_with("--")) {
            std::string name = a.substr(2);
            // A following "-5" counts as a value, and so does a plain word after a flag; only "--"
            // prevents it.
            bool hasValue = i + 1 < argc && !std::string(argv[i + 1]).starts_with("--");
            args.options[name] = hasValue ? argv[++i] : "";
        } else {
            args.positional.push_back(a);
        }
    }
    return args;
}

std::optional<std::string> Arguments::option(const std::string& name) const
{
    auto it = options.find(name);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

// An absent option gives the fallback; nullopt means it is there but malformed, like "12x", or out
// of range.
std::optional<long long> Arguments::integer(const std::string& name, long long fallback) const
{
    auto text = option(name);
    if (!text)
        return fallback;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || errno != 0)
        return std::nullopt;
    return v;
}

}  // namespace halvora::tools
