#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvora::recovery_screen {

// The start of a file system as the user typed it: a decimal number, or a
// hexadecimal one after "0x" (either case), each with an optional sign, with
// blanks and tabs around it ignored (line breaks are not). None for anything
// else, and for a value that does not fit a signed 64-bit integer. A negative
// value is a valid number here; the listing refuses it.
std::optional<std::int64_t> parseOffset(std::string_view text);

}  // namespace halvora::recovery_screen
