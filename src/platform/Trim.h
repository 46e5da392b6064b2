#pragma once

#include <string>
#include <string_view>

namespace halvora::platform {

// Without blanks, tabs and line breaks at both ends (tool answers).
inline std::string trimmedText(std::string_view s)
{
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    auto b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos)
        return {};
    return std::string(s.substr(b, s.find_last_not_of(kSpace) - b + 1));
}

}  // namespace halvora::platform
