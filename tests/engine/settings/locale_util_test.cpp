/*
 * Checks the conversion from Traditional to Simplified Chinese, first through the shared t2s
 * function and then through ChineseConverter objects built on a named configuration. The converter
 * is made at the first text that is not empty, and when that fails it hands texts back unchanged.
 */
#include "engine/settings/locale_util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vyx {
namespace {

TEST(T2s, ConvertsTraditionalToSimplifiedWithRealOpenCC) {
    EXPECT_EQ(t2s("艾莉絲"), "艾莉丝");
    EXPECT_EQ(t2s("統計"), "统计");
    // Mainland phrasing from the phrase dictionary, not character by character.
    EXPECT_EQ(t2s("設定"), "设置");
    EXPECT_EQ(t2s("滑鼠"), "鼠标");
}

TEST(T2s, EmptyTextStaysEmpty) { EXPECT_EQ(t2s(""), ""); }

TEST(T2s, ManyThreadsConvertTheSameWay) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves.
    std::vector<std::string> results(8);
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) results[i] = t2s("傷害統計");
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, "伤害统计");
}

}  // namespace
}  // namespace vyx

namespace vyx {
namespace {

TEST(ChineseConverter, EmptyTextDoesNotMakeTheConverter) {
    ChineseConverter converter("tw2sp.json");
    EXPECT_EQ(converter.convert(""), "");
    EXPECT_FALSE(converter.is_made());
    EXPECT_EQ(converter.convert("戰報"), "战报");
    EXPECT_TRUE(converter.is_made());
    EXPECT_FALSE(converter.is_identity());
}

TEST(ChineseConverter, WithoutItsConfigurationTextsStayAsTheyAre) {
    ChineseConverter converter("no-such-config.json");
    EXPECT_EQ(converter.convert("戰報管理"), "戰報管理");
    EXPECT_TRUE(converter.is_identity());
    // Still the identity: a failed converter is not made again.
    EXPECT_EQ(converter.convert("熱鍵設定"), "熱鍵設定");
}

TEST(ChineseConverter, TextAfterANulByteIsKept) {
    ChineseConverter converter("tw2sp.json");
    // Two characters of 3 bytes, the NUL and two more make 6 + 1 + 6 = 13; without the length the
    // string would end at the NUL.
    const std::string text("戰報\0紀錄", 13);
    EXPECT_EQ(converter.convert(text), std::string("战报\0纪录", 13));
}

}  // namespace
}  // namespace vyx
