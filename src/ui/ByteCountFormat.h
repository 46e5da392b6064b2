#pragma once

#include <QString>

#include <cstdint>

namespace halvora::ui {

// A byte count for the user, in the file style every screen uses: decimal
// units (1 KB = 1000 bytes); below 1000 the plain count ("1 byte",
// "999 bytes" / "999 Byte"); KB without decimals, MB with one, GB and above
// with two, trailing zeros dropped ("1.5 GB", "2 GB"); 0 is "Zero KB" /
// "Null KB". Rounding is half to even; a value that rounds up to 1000 of a
// unit is shown in the next unit ("1 MB", not "1000 KB"). German uses the
// decimal comma ("1,5 GB").
QString formatByteCount(std::uint64_t bytes, bool german);

}  // namespace halvora::ui
