/*
 * Checks how EngineLog trims its entries, numbers them and echoes each line with a time stamp.
 */
#include "imaging/EngineLog.h"

#include <gtest/gtest.h>

#include <regex>

namespace halvora::imaging {
namespace {

TEST(EngineLog, KeepsThreeHundredByDroppingTheOldestHundredFifty)
{
    std::vector<std::string> echoed;
    EngineLog log([&](const std::string& line) { echoed.push_back(line); });
    for (int i = 1; i <= 301; ++i)
        log.append("line " + std::to_string(i), i % 2 == 0);
    // The 301st line exceeds the limit of 300, so ids 1 to 150 go and 151 to 301 stay.
    ASSERT_EQ(log.entries().size(), 151u);
    EXPECT_EQ(log.entries().front().id, 151);
    EXPECT_EQ(log.entries().back().id, 301);
    auto last = log.last(40);
    ASSERT_EQ(last.size(), 40u);
    // 301 - 40 + 1 = 262.
    EXPECT_EQ(last.front().id, 262);
    EXPECT_EQ(last.back().id, 301);
    EXPECT_FALSE(last.back().isError);
    // Dropped lines were echoed as well.
    ASSERT_EQ(echoed.size(), 301u);
    EXPECT_TRUE(std::regex_match(echoed.back(), std::regex(R"(\d\d:\d\d:\d\d  line 301)"))) << echoed.back();
    EXPECT_EQ(echoed.back(), log.entries().back().text);
    EXPECT_EQ(EngineLog().last(40).size(), 0u);
}

}  // namespace
}  // namespace halvora::imaging
