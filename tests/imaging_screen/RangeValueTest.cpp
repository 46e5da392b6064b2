/*
 * Checks how typed range bounds become byte offsets and how seconds become a duration text. Both
 * are table tests over pure functions, with the weight on input at the limits: empty, malformed,
 * overflowing or not a number.
 */
#include "imaging_screen/RangeUnit.h"
#include "ui/FormatDuration.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace halvora::imaging_screen {
namespace {

TEST(RangeValue, ParsesEveryFormInEveryUnit)
{
    using K = RangeValue::Kind;
    // Hexadecimal input ignores GiB and counts bytes, but LBA still multiplies it by 512: 0x200
    // gives 512 or 262144. The largest LBA that fits is 0x7FFFFFFFFFFFFF; one more times 512 is
    // 2^64 and overflows. Decimal input accepts a comma, is multiplied and then rounded, so 0.5
    // bytes becomes 1 and 0.4 becomes 0. The product counts for the limit: 20000000000 is small,
    // but as GiB it is about 2.15e19 bytes.
    struct Row {
        const char* text;
        RangeUnit unit;
        RangeValue expected;
    } rows[] = {
        {"", RangeUnit::Gib, {K::NoBound, 0}},
        {"  \n\t", RangeUnit::Mib, {K::NoBound, 0}},
        {"1,5", RangeUnit::Gib, {K::Offset, 1610612736}},
        {" 2 ", RangeUnit::Mib, {K::Offset, 2097152}},
        {"0x200", RangeUnit::Gib, {K::Offset, 512}},
        {"0X200", RangeUnit::Bytes, {K::Offset, 512}},
        {"0x200", RangeUnit::Lba, {K::Offset, 262144}},
        {"0x", RangeUnit::Bytes, {K::Invalid, 0}},
        {"0xfg", RangeUnit::Bytes, {K::Invalid, 0}},
        {"0x-1", RangeUnit::Bytes, {K::Invalid, 0}},
        {"0xFFFFFFFFFFFFFFFF", RangeUnit::Bytes, {K::Offset, 18446744073709551615ull}},
        {"0x10000000000000000", RangeUnit::Bytes, {K::Invalid, 0}},
        {"0x7FFFFFFFFFFFFF", RangeUnit::Lba, {K::Offset, 0x7FFFFFFFFFFFFFull * 512}},
        {"0x80000000000000", RangeUnit::Lba, {K::Invalid, 0}},
        {"-1", RangeUnit::Bytes, {K::Invalid, 0}},
        {"1e18", RangeUnit::Bytes, {K::Invalid, 0}},
        {"123456789012345", RangeUnit::Bytes, {K::Offset, 123456789012345ull}},
        {"999999999999999999", RangeUnit::Bytes, {K::Invalid, 0}},  // rounds to 1e18 as a double
        {"20000000000", RangeUnit::Gib, {K::Invalid, 0}},
        {"0.5", RangeUnit::Bytes, {K::Offset, 1}},
        {"0.4", RangeUnit::Bytes, {K::Offset, 0}},
        {"10", RangeUnit::Lba, {K::Offset, 5120}},
        {"abc", RangeUnit::Bytes, {K::Invalid, 0}},
        {"nan", RangeUnit::Bytes, {K::Invalid, 0}},
        {"inf", RangeUnit::Bytes, {K::Invalid, 0}},
    };
    for (const auto& row : rows) {
        RangeValue got = parseRangeValue(QString::fromUtf8(row.text), row.unit);
        EXPECT_EQ(got.kind, row.expected.kind) << row.text << " " << rawValue(row.unit).toStdString();
        // The offset is compared for every kind, so NoBound and Invalid must both leave it at 0.
        EXPECT_EQ(got.offset, row.expected.offset) << row.text << " " << rawValue(row.unit).toStdString();
    }
}

TEST(RangeValue, UnitsInPickerOrder)
{
    QStringList raw, labels;
    // The order of kRangeUnits is part of what is tested; a unit added or moved there needs the
    // same change in both lists below.
    for (RangeUnit unit : kRangeUnits) {
        raw << rawValue(unit);
        labels << label(unit);
    }
    EXPECT_EQ(raw, (QStringList{"gib", "mib", "bytes", "lba"}));
    EXPECT_EQ(labels, (QStringList{"GiB", "MiB", "Bytes", "LBA (512 B)"}));
    EXPECT_EQ(factor(RangeUnit::Gib), 1073741824u);
    EXPECT_EQ(factor(RangeUnit::Lba), 512u);
}

TEST(FormatDuration, MinutesBelowAnHourThenHours)
{
    // Fractions are cut off, not rounded, so 3599.99 stays at 59:59 min and does not become an
    // hour. Hours are not split into days: 90061 = 25 * 3600 + 60 + 1. Negative values and NaN
    // count as zero. The last row gives 5,000,000,000 hours, more than a 32-bit integer can hold.
    struct Row {
        double seconds;
        const char* text;
    } rows[] = {{0, "0:00 min"},        {59.9, "0:59 min"},         {125, "2:05 min"},
                {3599.99, "59:59 min"}, {3600, "1:00:00 h"},        {90061, "25:01:01 h"},
                {-5, "0:00 min"},       {std::nan(""), "0:00 min"}, {1.8e13, "5000000000:00:00 h"}};
    for (const auto& row : rows)
        EXPECT_EQ(ui::formatDuration(row.seconds).toStdString(), row.text) << row.seconds;
}

}  // namespace
}  // namespace halvora::imaging_screen
