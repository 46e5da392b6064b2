/*
 * Reads what the user typed into a range field and turns it into a byte offset. parseRangeValue
 * normalises the text, then sends a 0x prefix to hexValue and all else to decimalValue. Both
 * report bad input through the result's kind, so callers must look at the kind before using the
 * offset, which is 0 in such cases.
 */
#include "imaging_screen/RangeUnit.h"

#include <cmath>

namespace halvora::imaging_screen {

QString rawValue(RangeUnit unit)
{
    switch (unit) {
    case RangeUnit::Gib:
        return QStringLiteral("gib");
    case RangeUnit::Mib:
        return QStringLiteral("mib");
    case RangeUnit::Bytes:
        return QStringLiteral("bytes");
    case RangeUnit::Lba:
        return QStringLiteral("lba");
    }
    return {};
}

std::uint64_t factor(RangeUnit unit)
{
    switch (unit) {
    case RangeUnit::Gib:
        return 1073741824;
    case RangeUnit::Mib:
        return 1048576;
    case RangeUnit::Bytes:
        return 1;
    case RangeUnit::Lba:
        return 512;
    }
    return 1;
}

QString label(RangeUnit unit)
{
    switch (unit) {
    case RangeUnit::Gib:
        return QStringLiteral("GiB");
    case RangeUnit::Mib:
        return QStringLiteral("MiB");
    case RangeUnit::Bytes:
        return QStringLiteral("Bytes");
    case RangeUnit::Lba:
        return QStringLiteral("LBA (512 B)");
    }
    return {};
}

namespace {

RangeValue invalid()
{
    return {RangeValue::Kind::Invalid, 0};
}

RangeValue hexValue(const QString& digits, RangeUnit unit)
{
    // A bare "0x" is a mistake, unlike a blank field, which means no bound.
    if (digits.isEmpty())
        return invalid();
    bool ok = false;
    std::uint64_t n = digits.toULongLong(&ok, 16);
    // toULongLong would also take a sign or blanks; only hex digits count here.
    for (QChar c : digits)
        ok = ok && ((c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f'));
    if (!ok)
        return invalid();
    // GiB and MiB do not scale hex input: "0x10" is offset 16 there, but 16 * 512 = 8192 with LBA.
    if (unit != RangeUnit::Lba)
        return {RangeValue::Kind::Offset, n};
    // 2^55 sectors of 2^9 bytes make 2^64, one more than the result can hold.
    if (n >= (std::uint64_t{1} << 55))
        return invalid();
    return {RangeValue::Kind::Offset, n * 512};
}

RangeValue decimalValue(const QString& text, RangeUnit unit)
{
    bool ok = false;
    double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0 || v >= 1e18)
        return invalid();
    // Fractions round to the nearest byte: 0.3 MiB is 314572.8 and becomes 314573.
    double product = std::round(v * static_cast<double>(factor(unit)));
    // The limit is 2^64; casting a double that large to the 64-bit type would be undefined.
    if (product >= 18446744073709551616.0)
        return invalid();
    return {RangeValue::Kind::Offset, static_cast<std::uint64_t>(product)};
}

}  // namespace

RangeValue parseRangeValue(const QString& text, RangeUnit unit)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    if (t.isEmpty())
        return {RangeValue::Kind::NoBound, 0};
    if (t.toLower().startsWith(QStringLiteral("0x")))
        return hexValue(t.mid(2), unit);
    return decimalValue(t, unit);
}

}  // namespace halvora::imaging_screen
