#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace halvora::imaging_screen {

// Unit of both range fields.
enum class RangeUnit { Gib, Mib, Bytes, Lba };

inline constexpr std::array<RangeUnit, 4> kRangeUnits{RangeUnit::Gib, RangeUnit::Mib, RangeUnit::Bytes, RangeUnit::Lba};

// "gib", "mib", "bytes", "lba".
QString rawValue(RangeUnit unit);
// Bytes per unit: 1073741824, 1048576, 1, 512.
std::uint64_t factor(RangeUnit unit);
// The range picker's label: "GiB", "MiB", "Bytes", "LBA (512 B)".
QString label(RangeUnit unit);

// A range field read: a byte offset, no bound (blank field), or invalid.
struct RangeValue {
    enum class Kind { Offset, NoBound, Invalid };
    Kind kind = Kind::Invalid;
    std::uint64_t offset = 0;

    bool operator==(const RangeValue&) const = default;
};

// Decimal numbers ("1,5" is 1.5) count in `unit`; "0x…" is a byte offset,
// or a sector number with the unit LBA. Negative, 10^18 and more, or an
// offset that does not fit 64 bits is invalid.
RangeValue parseRangeValue(const QString& text, RangeUnit unit);

}  // namespace halvora::imaging_screen
