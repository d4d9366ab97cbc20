// The scanner against the slow search, which realigns and searches every
// shift in full: the pass that skips shifts, and the one-pass search of a
// buffer, must not change a single event.
#include "engine/session/s2c_parser.h"

#include "s2c_reference_helpers.h"
#include "session_test_helpers.h"

#include <gtest/gtest.h>

#include <random>

namespace vyx {
namespace {

using test::concat;
using test::PayloadBuilder;
using test::text_bytes;
using test::u32le;

// Pieces that make events, almost make them, or cut a needle short.
std::vector<Bytes> pieces() {
    std::vector<Bytes> list;
    for (std::string text : {"AdvVision_Dragon", "AdvVision_Wolf", "WeeklyClone_Boss1_Lv3", "WorldBoss_7_Entrance",
                             "WorldBoss_7_Exit", "WorldBoss_Boss2", "Boss007_IntoBattle", "Abyss_1_2_0",
                             "Abyss_Common_3_1", "Abyss_Station_LeaveClone", "AdvVision_", "AdvVision_9", "Boss0",
                             "Boss01_IntoBattle", "WeeklyClone_", "AdvVisionExitLoading", "AdvVisionExitLoadin",
                             "CurCloneSaveDat", "Abyss_", "WorldBoss"}) {
        for (uint8_t stage : {0, 3}) {
            list.push_back(concat({text_bytes(text), Bytes{0, stage}, u32le(stage)}));
        }
        list.push_back(text_bytes(text));
    }
    list.push_back(concat({text_bytes("CurCloneSaveData"), Bytes{0, 7, 7, 7, 7}, u32le(24), Bytes(24, 0)}));
    list.push_back(concat({text_bytes("CurCloneSaveData"), Bytes{0, 7, 7, 7, 7}, u32le(40), u32le(8),
                           text_bytes(std::string("Clone_B\0", 8)), Bytes(28, 1)}));
    list.push_back(concat({text_bytes("CurCloneSaveData"), Bytes{1, 1, 1, 1}, u32le(30), u32le(5),
                           text_bytes(std::string("None\0", 5))}));
    return list;
}

TEST(ScanOracle, SkippingShiftsChangesNoEvent) {
    const std::vector<Bytes> parts = pieces();
    std::mt19937 random(1907);
    size_t with_events = 0;
    for (int round = 0; round < 6000; ++round) {
        const size_t size = 40 + random() % 400;
        const int fill_kind = static_cast<int>(random() % 3);
        Bytes filled(size, 0);
        for (auto& byte : filled) {
            if (fill_kind == 1) {
                byte = static_cast<uint8_t>(random());
            } else if (fill_kind == 2) {
                byte = static_cast<uint8_t>("AWBCabdeilnorsty_0123"[random() % 21]);
            }
        }
        PayloadBuilder payload(size);
        payload.raw(0, filled);
        const int planted = static_cast<int>(random() % 5);
        for (int i = 0; i < planted; ++i) {
            const Bytes& part = parts[random() % parts.size()];
            const int shift = static_cast<int>(random() % 8);
            if (random() % 3 == 0 && part.size() <= size) {
                payload.raw(random() % (size - part.size() + 1), part);
            } else if (size >= 34 + part.size() + 2) {
                // Anywhere up to the very end of the realigned payload.
                payload.shifted(shift, random() % (size - 33 - part.size()), part);
            }
        }
        const Bytes& bytes = payload.bytes();
        const auto expected = reference::scan_s2c(bytes);
        with_events += expected.empty() ? 0 : 1;
        ASSERT_EQ(scan_s2c(bytes), expected) << "round " << round;
    }
    // The comparison means little unless many payloads produce events.
    EXPECT_GT(with_events, 2000u);
}

}  // namespace
}  // namespace vyx
