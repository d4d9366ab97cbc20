/*
 * Checks which marker events scan_s2c reports for a byte payload, and in what order. Small helpers
 * build the marker bytes, a PayloadBuilder places them either raw or under a shift, and matching
 * helpers build the expected MarkerEvent values, where shift 0 means the raw payload. The payloads
 * and expectations meet in one table that drives a parameterized test. A second test compares the
 * scanner with regular expressions over random texts, and a third fixes the JSON form of an event.
 */
#include "engine/session/s2c_parser.h"

#include "session_test_helpers.h"

#include <gtest/gtest.h>

#include <random>
// GCC 12 with the sanitizers reports a false -Wmaybe-uninitialized inside
// libstdc++'s regex compiler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

namespace vyx {
namespace {

using test::concat;
using test::PayloadBuilder;
using test::text_bytes;
using test::u32le;

// A stage byte is written only together with the NUL before it. With nullopt the bare text is
// returned, so the case itself decides which bytes follow.
Bytes marker(std::string_view text, std::optional<uint8_t> stage) {
    Bytes bytes = text_bytes(text);
    if (stage) {
        bytes.push_back(0);
        bytes.push_back(*stage);
    }
    return bytes;
}

// The wave index starts right after the single byte that follows the text. When that byte is NUL,
// the low byte of the little-endian wave also sits where a stage byte is read, so wave 2 is
// expected as stage 2 and wave 2. Passing false writes 1 instead of NUL, which removes the stage
// but leaves the wave in place.
Bytes abyss_marker(std::string_view text, uint32_t wave, bool with_nul = true) {
    return concat({text_bytes(text), Bytes{static_cast<uint8_t>(with_nul ? 0 : 1)}, u32le(wave)});
}

// The length prefix counts every byte passed in, including a closing NUL, so callers must give
// std::string an explicit size to keep that NUL.
Bytes fstring(std::string_view chars) { return concat({u32le(static_cast<uint32_t>(chars.size())), text_bytes(chars)}); }

// "CurCloneSaveData", NUL, four bytes, block size, block.
Bytes clone_property(uint32_t block_size, const Bytes& block, bool with_nul = true) {
    // block_size is written as given and is not derived from block, so a case can claim 24 bytes
    // and supply 23. The block starts 25 bytes after the start of the name, or 24 without the NUL.
    return concat({text_bytes("CurCloneSaveData"), with_nul ? Bytes{0} : Bytes{}, Bytes{7, 7, 7, 7}, u32le(block_size),
                   block});
}

Bytes clone_exit_property() { return clone_property(24, Bytes(24, 0)); }

// Optionals left out stay empty, so an expected event states that the scanner must not fill them.
MarkerEvent event(MarkerType type, std::string value, int shift, std::optional<int> stage = std::nullopt,
                  std::optional<int> wave = std::nullopt, std::optional<uint32_t> block = std::nullopt) {
    MarkerEvent result;
    result.type = type;
    result.value = std::move(value);
    result.shift = shift;
    result.stage_byte = stage;
    result.wave_index = wave;
    result.block_size = block;
    return result;
}

MarkerEvent spawn_at(std::string value, int shift, std::optional<int> stage = std::nullopt,
                     std::optional<int> wave = std::nullopt) {
    return event(MarkerType::spawn_marker, std::move(value), shift, stage, wave);
}

// An exit has no id of its own: the expected value is the fixed text "None" and the block size is
// 24.
MarkerEvent clone_exit_at(int shift) { return event(MarkerType::clone_exit, "None", shift, {}, {}, 24); }

MarkerEvent clone_entry_at(std::string id, int shift, uint32_t block) {
    return event(MarkerType::clone_entry, std::move(id), shift, {}, {}, block);
}

MarkerEvent advvision_exit_at(int shift) { return event(MarkerType::advvision_exit, "AdvVisionExitLoading", shift); }

// The name becomes part of the test name, and expected is an ordered list, so a case fails on a
// wrong order as well as on a wrong event.
struct ScanCase {
    std::string name;
    Bytes payload;
    std::vector<MarkerEvent> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// dumping the payload bytes.
void PrintTo(const ScanCase& value, std::ostream* out) { *out << value.name; }

// Gives 10 + 85 = 95 printable characters, which is over the 80 at which the scanner cuts a run.
std::string long_run() { return "AdvVision_" + std::string(85, 'a'); }

std::vector<ScanCase> scan_cases() {
    const std::string dragon = "AdvVision_Dragon";
    std::vector<ScanCase> cases;
    cases.push_back({"payload_of_47_bytes_is_not_searched", PayloadBuilder(47).raw(0, marker(dragon, 3)).bytes(), {}});
    cases.push_back(
        {"payload_of_48_bytes_is_searched", PayloadBuilder(48).raw(0, marker(dragon, 3)).bytes(), {spawn_at(dragon, 0, 3)}});
    // The nonzero stage 3 in the raw payload keeps the marker at shift 2 from being reported,
    // while the clone property at shift 3 and the exit text at shift 4 are still found.
    cases.push_back({"raw_stage_byte_stops_prefix_search_but_not_clone_or_exit",
                     PayloadBuilder(240)
                         .raw(4, marker(dragon, 3))
                         .shifted(2, 40, marker("WeeklyClone_Boss1", 5))
                         .shifted(3, 80, clone_exit_property())
                         .shifted(4, 150, text_bytes("AdvVisionExitLoading"))
                         .bytes(),
                     {spawn_at(dragon, 0, 3), clone_exit_at(3), advvision_exit_at(4)}});
    // Stage 0 does not end the search. The repeated text at shift 2 is dropped, and its stage 5
    // does not end the search either, since shift 3 is still reached. The new text there has stage
    // 4, so shift 5 is not reported.
    cases.push_back({"stage_byte_zero_goes_on_and_a_seen_text_is_not_repeated",
                     PayloadBuilder(200)
                         .raw(40, marker(dragon, 0))
                         .shifted(2, 60, marker(dragon, 5))
                         .shifted(3, 100, marker("AdvVision_Wolf", 4))
                         .shifted(5, 130, marker("AdvVision_Pack", 2))
                         .bytes(),
                     {spawn_at(dragon, 0, 0), spawn_at("AdvVision_Wolf", 3, 4)}});
    cases.push_back({"no_nul_after_the_text_gives_no_stage_byte",
                     PayloadBuilder(120).raw(40, concat({text_bytes(dragon), Bytes{1, 9}})).bytes(),
                     {spawn_at(dragon, 0)}});
    // The 16-character text fills offsets 103 to 118 and the NUL is at 119, the last byte, so
    // there is nothing left to read as a stage.
    cases.push_back({"nul_as_last_byte_gives_no_stage_byte",
                     PayloadBuilder(120).raw(120 - 17, marker(dragon, std::nullopt)).raw(119, Bytes{0}).bytes(),
                     {spawn_at(dragon, 0)}});
    // The first occurrence wins, so stage 2 is kept and the later 3 is ignored.
    cases.push_back({"same_text_twice_in_one_packet_gives_one_event",
                     PayloadBuilder(160).raw(40, marker(dragon, 2)).raw(100, marker(dragon, 3)).bytes(),
                     {spawn_at(dragon, 0, 2)}});
    cases.push_back({"printable_byte_after_a_marker_joins_it_and_bytes_before_do_not",
                     PayloadBuilder(200)
                         .raw(40, marker("Boss007_IntoBattleX", 1))
                         .raw(80, marker("AdvVision_Dragon!", 1))
                         .raw(120, marker("xyzAdvVision_Wolf", 2))
                         .bytes(),
                     {spawn_at("AdvVision_Wolf", 0, 2)}});
    // After the cut at 80 characters the next byte is another 'a' and not NUL, so the 3 behind the
    // full run is not taken as a stage.
    cases.push_back({"printable_run_over_80_bytes_is_cut_and_has_no_stage_byte",
                     PayloadBuilder(200).raw(40, marker(long_run(), 3)).bytes(),
                     {spawn_at(long_run().substr(0, 80), 0)}});
    // The two exit forms get their own event types and carry neither stage nor wave, although the
    // bytes for them are present. Within one prefix, events follow buffer order.
    cases.push_back({"world_boss_and_abyss_exit_forms",
                     PayloadBuilder(200)
                         .raw(40, marker("WorldBoss_7_Exit", 5))
                         .raw(70, marker("WorldBoss_7_Entrance", 1))
                         .raw(100, marker("WorldBoss_Boss12", 2))
                         .raw(130, abyss_marker("Abyss_Station_LeaveClone", 3))
                         .bytes(),
                     {event(MarkerType::world_boss_exit, "WorldBoss_7_Exit", 0), spawn_at("WorldBoss_7_Entrance", 0, 1),
                      spawn_at("WorldBoss_Boss12", 0, 2),
                      event(MarkerType::abyss_leave, "Abyss_Station_LeaveClone", 0)}});
    cases.push_back({"abyss_wave_index_2", PayloadBuilder(120).raw(40, abyss_marker("Abyss_1_1_0", 2)).bytes(),
                     {spawn_at("Abyss_1_1_0", 0, 2, 2)}});
    // The low byte 11 is still reported as the stage; only the wave is dropped. The neighbouring
    // cases keep waves 2 and 3 and drop 0.
    cases.push_back({"abyss_wave_index_11_is_no_wave", PayloadBuilder(120).raw(40, abyss_marker("Abyss_1_1_0", 11)).bytes(),
                     {spawn_at("Abyss_1_1_0", 0, 11)}});
    cases.push_back({"abyss_wave_index_0_is_no_wave", PayloadBuilder(120).raw(40, abyss_marker("Abyss_1_1_0", 0)).bytes(),
                     {spawn_at("Abyss_1_1_0", 0, 0)}});
    cases.push_back({"abyss_without_nul_keeps_the_wave_index",
                     PayloadBuilder(120).raw(40, abyss_marker("Abyss_Common_3_1", 3, false)).bytes(),
                     {spawn_at("Abyss_Common_3_1", 0, std::nullopt, 3)}});
    // The text fills offsets 105 to 115 and the NUL is at 116. The stage at 117 can be read, but a
    // four-byte wave from 117 would need offset 120, one past the end.
    cases.push_back({"abyss_wave_index_past_the_end_is_no_wave",
                     PayloadBuilder(120).raw(120 - 15, concat({text_bytes("Abyss_1_1_0"), Bytes{0, 2, 0, 0}})).bytes(),
                     {spawn_at("Abyss_1_1_0", 0, 2)}});
    cases.push_back({"clone_exit_block_of_24", PayloadBuilder(200).raw(40, clone_exit_property()).bytes(), {clone_exit_at(0)}});
    cases.push_back({"clone_exit_without_nul_after_the_name",
                     PayloadBuilder(200).raw(40, clone_property(24, Bytes(24, 0), false)).bytes(),
                     {clone_exit_at(0)}});
    // The property takes 25 + 23 = 48 bytes and ends exactly at the end of the payload, so the
    // claimed block of 24 is one byte short.
    cases.push_back({"clone_exit_with_23_bytes_after_the_size_gives_nothing",
                     PayloadBuilder(73).raw(73 - 48, clone_property(24, Bytes(23, 0))).bytes(),
                     {}});
    cases.push_back({"clone_property_name_as_the_last_bytes_gives_nothing",
                     PayloadBuilder(120).raw(120 - 16, text_bytes("CurCloneSaveData")).bytes(),
                     {}});
    // Of the 23 bytes, 16 are the name, 5 are the NUL and the four skipped bytes, and only 2 are
    // left for the four-byte block size.
    cases.push_back({"clone_block_size_cut_by_the_end_gives_nothing",
                     PayloadBuilder(120).raw(120 - 23, concat({text_bytes("CurCloneSaveData"), Bytes{0, 7, 7, 7, 7, 24, 0}}))
                         .bytes(),
                     {}});
    // The id claims 50 characters, but the payload ends after the 7 of "Clone_A".
    cases.push_back({"clone_id_running_past_the_end_gives_nothing",
                     PayloadBuilder(120)
                         .raw(120 - 36, clone_property(64, concat({u32le(50), text_bytes("Clone_A")})))
                         .bytes(),
                     {}});
    // These are the bounds of an entry: 24 means an exit, and 25 to 511 an entry. The block starts
    // at offset 65 of 200, so for 511 only 135 bytes remain; an entry therefore does not need its
    // whole claimed block to be present, only its id.
    for (uint32_t block : {25u, 64u, 511u}) {
        cases.push_back({"clone_entry_block_" + std::to_string(block),
                         PayloadBuilder(200).raw(40, clone_property(block, fstring(std::string("Clone_A\0", 8)))).bytes(),
                         {clone_entry_at("Clone_A", 0, block)}});
    }
    for (uint32_t block : {23u, 512u}) {
        cases.push_back({"clone_block_" + std::to_string(block) + "_gives_nothing",
                         PayloadBuilder(200).raw(40, clone_property(block, fstring(std::string("Clone_A\0", 8)))).bytes(),
                         {}});
    }
    // Trailing NULs are stripped, but the inner byte 1 stays. The literal is split because B is a
    // hex digit and would otherwise be read as part of the \x escape.
    cases.push_back({"clone_id_keeps_inner_control_bytes",
                     PayloadBuilder(200).raw(40, clone_property(64, fstring(std::string("A\x01" "B\0\0", 5)))).bytes(),
                     {clone_entry_at("A\x01" "B", 0, 64)}});
    // With its NUL the id has length 200, the longest accepted; length 201 is among the rejected
    // ids below.
    cases.push_back({"clone_id_of_200_characters",
                     PayloadBuilder(400).raw(40, clone_property(300, fstring(std::string(199, 'c') + '\0'))).bytes(),
                     {clone_entry_at(std::string(199, 'c'), 0, 300)}});
    struct BadId {
        std::string name;
        Bytes fstring;
    };
    const BadId bad_ids[] = {
        {"none_text", fstring(std::string("None\0", 5))},
        {"all_nul", fstring(std::string("\0\0\0", 3))},
        {"length_0", concat({u32le(0), text_bytes("Clone_A")})},
        {"length_201", fstring(std::string(201, 'c'))},
        {"byte_128", fstring(std::string("Cl\x80ne\0", 6))},
    };
    // A payload of 400 bytes has room for the 201-character id, so that one fails on its length
    // and not on the end of the buffer.
    for (const auto& bad : bad_ids) {
        cases.push_back({"clone_id_" + bad.name + "_gives_nothing",
                         PayloadBuilder(400).raw(40, clone_property(300, bad.fstring)).bytes(),
                         {}});
    }
    // The first property has a block size of 23 and gives nothing, and the valid one behind it in
    // the same buffer is not tried. The failure does not end the search, as the property at shift
    // 2 is still found.
    cases.push_back({"only_the_first_clone_property_of_a_buffer_counts",
                     PayloadBuilder(300)
                         .raw(40, clone_property(23, Bytes{}))
                         .raw(100, clone_property(64, fstring(std::string("Clone_A\0", 8))))
                         .shifted(2, 180, clone_exit_property())
                         .bytes(),
                     {clone_exit_at(2)}});
    cases.push_back({"one_clone_event_per_packet",
                     PayloadBuilder(300)
                         .raw(40, clone_exit_property())
                         .shifted(3, 150, clone_property(64, fstring(std::string("Clone_B\0", 8))))
                         .bytes(),
                     {clone_exit_at(0)}});
    // The text has no underscore after "AdvVision", so it is no spawn marker either.
    cases.push_back({"advvision_exit_in_the_raw_packet_only_gives_nothing",
                     PayloadBuilder(120).raw(40, text_bytes("AdvVisionExitLoading")).bytes(),
                     {}});
    cases.push_back({"advvision_exit_at_the_smallest_shift",
                     PayloadBuilder(200)
                         .shifted(5, 40, text_bytes("AdvVisionExitLoading"))
                         .shifted(7, 100, text_bytes("AdvVisionExitLoading"))
                         .bytes(),
                     {advvision_exit_at(5)}});
    cases.push_back({"advvision_event_comes_before_an_earlier_world_boss_marker",
                     PayloadBuilder(160).raw(40, marker("WorldBoss_7_Entrance", 1)).raw(90, marker(dragon, 2)).bytes(),
                     {spawn_at(dragon, 0, 2), spawn_at("WorldBoss_7_Entrance", 0, 1)}});
    // The order is AdvVision, WeeklyClone, WorldBoss, Boss0, Abyss, the reverse of the offsets
    // here. A stage byte does not cut short the search of its own buffer: the first event has
    // stage 1 and the other four still follow.
    cases.push_back({"prefix_order_beats_buffer_order",
                     PayloadBuilder(220)
                         .raw(40, abyss_marker("Abyss_1_1_0", 1))
                         .raw(60, marker("Boss007_IntoBattle", 1))
                         .raw(90, marker("WorldBoss_7_Entrance", 1))
                         .raw(120, marker("WeeklyClone_Boss1_Lv3", 1))
                         .raw(150, marker(dragon, 1))
                         .bytes(),
                     {spawn_at(dragon, 0, 1), spawn_at("WeeklyClone_Boss1_Lv3", 0, 1), spawn_at("WorldBoss_7_Entrance", 0, 1),
                      spawn_at("Boss007_IntoBattle", 0, 1), spawn_at("Abyss_1_1_0", 0, 1, 1)}});
    // Events are grouped by kind of search, not sorted by shift, so the exit at shift 1 comes
    // after the clone event at shift 6.
    cases.push_back({"clone_search_after_the_prefix_search_then_the_exit",
                     PayloadBuilder(240)
                         .raw(40, marker(dragon, 3))
                         .shifted(1, 60, text_bytes("AdvVisionExitLoading"))
                         .shifted(6, 120, clone_exit_property())
                         .bytes(),
                     {spawn_at(dragon, 0, 3), clone_exit_at(6), advvision_exit_at(1)}});
    // A clone event in the raw payload does not stop the realigned prefix search; only a stage
    // byte does that in these cases.
    cases.push_back({"raw_clone_event_comes_before_realigned_markers",
                     PayloadBuilder(240)
                         .raw(40, clone_property(64, fstring(std::string("Clone_B\0", 8))))
                         .shifted(2, 150, marker(dragon, 4))
                         .bytes(),
                     {clone_entry_at("Clone_B", 0, 64), spawn_at(dragon, 2, 4)}});
    // Stage 0 at shift 1 lets the search go on, and stage 6 at shift 3 ends it. Shift 3 is still
    // searched to its end, so its second marker is reported, while the one at shift 4 is not.
    cases.push_back({"realigned_prefix_search_stops_after_the_shift_with_a_stage",
                     PayloadBuilder(240)
                         .shifted(1, 20, marker("AdvVision_Wolf", 0))
                         .shifted(3, 60, marker(dragon, 6))
                         .shifted(3, 120, marker("WeeklyClone_Boss1", 2))
                         .shifted(4, 160, marker("AdvVision_Pack", 1))
                         .bytes(),
                     {spawn_at("AdvVision_Wolf", 1, 0), spawn_at(dragon, 3, 6), spawn_at("WeeklyClone_Boss1", 3, 2)}});
    return cases;
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, FindsExactlyTheExpectedEvents) {
    const auto& param = GetParam();
    EXPECT_EQ(scan_s2c(param.payload), param.expected);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, which is
// why cases added in a loop put the block size or id name into theirs.
INSTANTIATE_TEST_SUITE_P(Payloads, ScanTable, ::testing::ValuesIn(scan_cases()),
                         [](const auto& info) { return info.param.name; });

// The hand-written validators against the markers' regular expressions, over
// texts made of the pieces each pattern cares about.
TEST(ScanOracle, ValidatorsAgreeWithThePatterns) {
    struct Family {
        std::string prefix;
        std::regex pattern;
        std::vector<std::string> pieces;
    };
    // The pieces mix valid parts with ones that break a pattern, such as "-" or a lone "Lv", so
    // joining them at random gives near misses as well as matches.
    const Family families[] = {
        {"AdvVision_", std::regex(R"(^AdvVision_[A-Za-z]\w*$)"), {"B", "x", "Q", "0", "7", "_", "-", "~", "Boss"}},
        {"WeeklyClone_", std::regex(R"(^WeeklyClone_Boss\d+(_Lv\d+)?$)"), {"Boss", "1", "12", "_Lv", "_", "Lv", "x"}},
        {"WorldBoss_", std::regex(R"(^WorldBoss_(\d+_(Entrance|Exit)|Boss\d+)$)"),
         {"7", "12", "_", "Entrance", "Exit", "_Entrance", "_Exit", "Boss", "x"}},
        {"Boss0", std::regex(R"(^Boss0\d{2}_IntoBattle$)"), {"07", "12", "1", "_IntoBattle", "IntoBattle", "_", "x"}},
        {"Abyss_", std::regex(R"(^Abyss_(Common|\d+)_\d+_[01]$|^Abyss_Station_LeaveClone$)"),
         {"1", "12", "0", "_", "Common", "Station_LeaveClone", "Station", "_0", "_1", "_2", "x"}},
    };
    // A fixed seed, with the raw generator output reduced by a remainder, gives the same texts on
    // each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (const auto& family : families) {
        int matches = 0;
        int misses = 0;
        for (int round = 0; round < 6000; ++round) {
            std::string text = family.prefix;
            // Takes 0 to 5 pieces; with 0 the bare prefix is tested, which matches none of the
            // patterns.
            int count = static_cast<int>(random() % 6);
            for (int i = 0; i < count; ++i) {
                text += family.pieces[random() % family.pieces.size()];
            }
            // The scanner cuts runs at 80 characters, so a longer text could not come back whole.
            // "Abyss_" with five times "Station_LeaveClone" would have 6 + 90 = 96.
            if (text.size() > 80) {
                continue;
            }
            bool expected = std::regex_match(text, family.pattern);
            (expected ? matches : misses) += 1;
            // The NUL that marker adds ends the printable run, so the scanner sees exactly this
            // text. The comparison below looks at the value and not the type, because some
            // matching texts are exits and not spawns.
            auto events = scan_s2c(PayloadBuilder(200).raw(40, marker(text, 1)).bytes());
            bool found =
                std::any_of(events.begin(), events.end(), [&](const MarkerEvent& e) { return e.value == text; });
            EXPECT_EQ(found, expected) << text;
        }
        // The generator must reach both outcomes for the comparison to mean much.
        EXPECT_GT(matches, 20) << family.prefix;
        EXPECT_GT(misses, 20) << family.prefix;
    }
}

TEST(MarkerEventValue, KeysInOrderWithOnlyThePresentOptionalOnes) {
    MarkerEvent spawn_event = spawn_at("Abyss_1_1_0", 2, 2, 2);
    // Set by hand to show that a present false is still written. The clone event below leaves it
    // unset, and its key is missing from the output, while shift 0 is printed because it is not
    // optional.
    spawn_event._is_clone_spawn = false;
    EXPECT_EQ(json::dump(spawn_event.to_value()),
              R"({"type": "spawn_marker", "value": "Abyss_1_1_0", "shift": 2, "stage_byte": 2, "wave_index": 2, )"
              R"("_is_clone_spawn": false})");
    EXPECT_EQ(json::dump(clone_exit_at(0).to_value()),
              R"({"type": "clone_exit", "value": "None", "shift": 0, "block_size": 24})");
}

}  // namespace
}  // namespace vyx
