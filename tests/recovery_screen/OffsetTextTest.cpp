/*
 * Runs parseOffset over a table of texts and expects either the signed 64-bit number or nullopt.
 * Spaces and tabs around the number are accepted, while line breaks, separators and trailing
 * letters are refused.
 */
#include "recovery_screen/OffsetText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace halvora::recovery_screen {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
// The lowest value has a magnitude one above kMax, so it can't be parsed as a positive number and
// then negated in 64 signed bits.
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

TEST(ParseOffsetTest, DecimalOrHexWithASignAndBlanksAroundNothingElse)
{
    // A sign may follow the hex prefix: "0x-10" gives -16. Leading zeros don't mean octal, so
    // "00012" is 12.
    struct Row {
        const char* text;
        std::optional<std::int64_t> want;
    } rows[] = {
        {"0", 0},
        {"4096", 4096},
        {"+4096", 4096},
        {"   4096", 4096},
        {"\t4096\t", 4096},
        {"0x1000", 4096},
        {"0X1000", 4096},
        {"0xABCdef", 0xabcdef},
        {"0x+10", 16},
        {"0x-10", -16},
        {"-1", -1},
        {"-512", -512},
        {"9223372036854775807", kMax},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", kMin},
        {"0x7fffffffffffffff", kMax},
        {"0x8000000000000000", std::nullopt},
        {"0x", std::nullopt},
        {"0x ", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1e3", std::nullopt},
        {"1 048 576", std::nullopt},
        {"1,048,576", std::nullopt},
        {"4096\n", std::nullopt},
        {"\n4096", std::nullopt},
        {"abc", std::nullopt},
        {"0x1g", std::nullopt},
        {"++1", std::nullopt},
        {"0b101", std::nullopt},
        {"\xd9\xa1\xd9\xa2", std::nullopt},  // Arabic-Indic digits
        {"00012", 12},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseOffset(row.text), row.want) << "\"" << row.text << "\"";
}

}  // namespace
}  // namespace halvora::recovery_screen
