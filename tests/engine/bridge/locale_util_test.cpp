/*
 * Checks the t2s() converter from Traditional to Simplified Chinese with its real dictionaries, on
 * empty text and from several threads at once.
 */
#include "engine/bridge/locale_util.h"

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
    std::vector<std::string> results(8);
    for (size_t i = 0; i < results.size(); ++i) {
        // Each thread writes only its own slot of a vector that no longer changes size, so no lock
        // is needed. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) results[i] = t2s("傷害統計");
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, "伤害统计");
}

}  // namespace
}  // namespace vyx
