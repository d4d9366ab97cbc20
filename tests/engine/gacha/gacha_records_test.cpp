// The two record layouts, the string reader, tick texts and quantities.
#include "engine/gacha/gacha_records.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/gacha_test_helpers.h"

namespace vyx {
namespace {

using test::Bytes;
using test::concat;
using test::fork_page;
using test::fork_record_bytes;
using test::fstring;
using test::i64le;
using test::monopoly_page;
using test::monopoly_record_bytes;
using test::text_bytes;
using test::u32le;

// Feeds hand-built bytes to the two page parsers and the string reader, and fixed values to the
// tick formatter and the quantity splitter, then compares the results with written expectations.
// Two worked pages in hex come first; the PageCase tables then probe the limits, each table
// running through its own fixture and parser. Both parsers keep the records read before the first
// bad field and still report the header's count, so the tables state the two numbers separately.
// StringCase tests the length-prefixed string those pages are built from.
Bytes hex(std::string_view text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The two one-record pages as the game lays them out, byte for byte.
TEST(GachaLayouts, WorkedExamplesRead) {
    // After the marker, its NUL and eight bytes comes the count, then the record: step, tile, four
    // skipped bytes, reward count, rewards, pool, ticks. Numbers are little-endian, and a string's
    // length includes its NUL, so 04000000 stands before the three characters of A,2.
    const Bytes character = hex(
        "46 4D 6F 6E 6F 70 6F 6C 79 4C 6F 74 74 65 72 79 52 65 63 6F 72 64 44 61 74 61"
        "00 00000000 00000000 01000000 03000000 04000000 412C3200 00000000 01000000"
        "02000000 4100 03000000 503100 006018217AC8DE08");
    // The extra bytes on both sides make the parser search for the marker and stop after the
    // declared record.
    const PageRead read = parse_lottery_payload(concat({Bytes{1, 2, 3}, character, Bytes{7, 7}}));
    EXPECT_EQ(read.declared, 1);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0], GachaRecord::monopoly(3, "A,2", {"A"}, "P1", test::T0));
    EXPECT_EQ(json::dump(read.records[0].to_value()),
              R"({"step": 3, "tile": "A,2", "rewards": ["A"], "pool": "P1", "ticks": 639168624000000000})");

    // A weapon record is shorter: the item's length follows the count directly, with no step, gap
    // or reward list, and then come pool and ticks.
    const Bytes weapon = hex(
        "46 46 6F 72 6B 4C 6F 74 74 65 72 79 52 65 63 6F 72 64 44 61 74 61"
        "00 00000000 00000000 01000000 02000000 5700 03000000 463100 006018217AC8DE08");
    const PageRead fork = parse_fork_payload(weapon);
    EXPECT_EQ(fork.declared, 1);
    ASSERT_EQ(fork.records.size(), 1u);
    EXPECT_EQ(fork.records[0], GachaRecord::fork("W", "F1", test::T0));
    EXPECT_EQ(json::dump(fork.records[0].to_value()),
              R"({"type": "fork", "item": "W", "pool": "F1", "ticks": 639168624000000000})");
    EXPECT_EQ(ticks_to_utc_str(test::T0), "2026-06-12 12:00:00");
}

// declared is the count the parser reports, which may differ from the header: a page that says 51
// gives 0, while a page that says 2 and breaks after one record still gives 2.
struct PageCase {
    std::string name;
    Bytes bytes;
    size_t records;
    int64_t declared;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PageCase.
void PrintTo(const PageCase& value, std::ostream* out) { *out << value.name; }

Bytes rec(int32_t step = 3, std::string tile = "A,2", std::vector<std::string> rewards = {"A"}, std::string pool = "P1",
          int64_t ticks = test::T0) {
    return monopoly_record_bytes(step, tile, rewards, pool, ticks);
}

Bytes repeat(const Bytes& bytes, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) {
        all = concat({all, bytes});
    }
    return all;
}

// A record whose fields are written by hand: step, tile, reward count,
// rewards, pool, ticks.
Bytes raw_rec(const Bytes& step, const Bytes& tile, const Bytes& reward_count, const Bytes& rewards, const Bytes& pool,
              const Bytes& ticks) {
    return concat({step, tile, Bytes{9, 9, 9, 9}, reward_count, rewards, pool, ticks});
}

// The accepted ranges are a count of 1 to 50, a step of -1 to 100, 1 to 10 rewards, and strings
// whose stored length is 1 to 256 with the NUL. A tile of 255 characters stores 256 and passes;
// one of 256 stores 257 and stops the page. A count of 51 is reported as 0, whereas a bad field
// inside a record leaves the declared count as it was.
std::vector<PageCase> character_cases() {
    const Bytes good = rec();
    // Reading does not resume after a bad record: step 101 followed by a good record gives 0
    // records, not 1. The header needs 12 bytes after the marker's NUL, so 7 + 4 bytes declare 0
    // and 8 + 4 declare 1. In only_the_first_marker_is_read the first page has no record bytes, so
    // the second marker's letters are read as a step far above 100.
    std::vector<PageCase> cases = {
        {"no_marker", concat({text_bytes("FMonopolyLotteryRecordDat"), Bytes(40, 0)}), 0, 0},
        {"count_two_and_the_bytes_end_after_one", monopoly_page(2, good), 1, 2},
        {"count_zero", concat({monopoly_page(0, good), good}), 0, 0},
        {"count_51", monopoly_page(51, repeat(good, 51)), 0, 0},
        {"count_50", monopoly_page(50, repeat(good, 50)), 50, 50},
        {"step_minus_one_and_100", monopoly_page(2, concat({rec(-1), rec(100)})), 2, 2},
        {"step_minus_two_stops", monopoly_page(2, concat({rec(1), rec(-2)})), 1, 2},
        {"step_101_stops", monopoly_page(2, concat({rec(101), rec(1)})), 0, 2},
        {"ten_rewards", monopoly_page(1, rec(1, "A", std::vector<std::string>(10, "R"))), 1, 1},
        {"no_reward_stops", monopoly_page(1, rec(1, "A", {})), 0, 1},
        {"eleven_rewards_stop", monopoly_page(1, rec(1, "A", std::vector<std::string>(11, "R"))), 0, 1},
        {"a_bad_reward_drops_the_record",
         monopoly_page(2, concat({good, raw_rec(u32le(1), fstring("A"), u32le(2),
                                                concat({fstring("R"), fstring("R", 0)}), fstring("P1"), i64le(1))})),
         1, 2},
        {"tile_of_257_stops", monopoly_page(1, raw_rec(u32le(1), fstring(std::string(256, 't'), 257), u32le(1),
                                                       fstring("A"), fstring("P1"), i64le(1))),
         0, 1},
        {"tile_of_256", monopoly_page(1, rec(1, std::string(255, 't'))), 1, 1},
        {"pool_of_length_zero_stops",
         monopoly_page(1, raw_rec(u32le(1), fstring("A"), u32le(1), fstring("A"), u32le(0), i64le(1))), 0, 1},
        {"cut_inside_the_third_record",
         monopoly_page(5, concat({good, good, Bytes(good.begin(), good.end() - 3)})), 2, 5},
        {"cut_inside_the_ticks", monopoly_page(1, Bytes(good.begin(), good.end() - 1)), 0, 1},
        {"cut_before_the_reward_count", monopoly_page(1, concat({u32le(1), fstring("A"), Bytes{9, 9, 9}})), 0, 1},
        {"eleven_bytes_after_the_terminator",
         concat({text_bytes(gacha::MARKER), Bytes{0}, Bytes(7, 0), u32le(1)}), 0, 0},
        {"twelve_bytes_after_the_terminator", concat({text_bytes(gacha::MARKER), Bytes{0}, Bytes(8, 0), u32le(1)}), 0, 1},
        {"only_the_first_marker_is_read", concat({monopoly_page(1, Bytes{}), monopoly_page(1, good)}), 0, 1},
    };
    return cases;
}

class CharacterPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(CharacterPage, ReadsRecordsUpToTheFirstBadField) {
    const PageRead read = parse_lottery_payload(GetParam().bytes);
    EXPECT_EQ(read.records.size(), GetParam().records);
    EXPECT_EQ(read.declared, GetParam().declared);
    // Records are never read from the other layout's marker.
    EXPECT_TRUE(parse_fork_payload(GetParam().bytes).records.empty());
}

// The case name becomes part of the test name, so names must be unique within the table and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Limits, CharacterPage, ::testing::ValuesIn(character_cases()),
                         [](const auto& info) { return info.param.name; });

// pool_missing has a length of 300 with nothing behind it and ticks_cut has 7 of the 8 bytes; in
// both the whole record is dropped. The last case declares 1 behind the character marker, but
// without the weapon marker the parser reports 0.
std::vector<PageCase> weapon_cases() {
    const Bytes good = fork_record_bytes("W", "F1", test::T0);
    return {
        {"three_records", fork_page(3, repeat(good, 3)), 3, 3},
        {"count_51", fork_page(51, repeat(good, 51)), 0, 0},
        {"count_50", fork_page(50, repeat(good, 50)), 50, 50},
        {"item_of_257_stops", fork_page(2, concat({good, fstring(std::string(256, 'w'), 257), fstring("F1"), i64le(1)})),
         1, 2},
        {"pool_missing", fork_page(1, concat({fstring("W"), u32le(300)})), 0, 1},
        {"ticks_cut", fork_page(1, concat({fstring("W"), fstring("F1"), Bytes(7, 1)})), 0, 1},
        {"character_marker_is_not_a_weapon_page", monopoly_page(1, good), 0, 0},
    };
}

class WeaponPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(WeaponPage, ReadsRecordsUpToTheFirstBadField) {
    const PageRead read = parse_fork_payload(GetParam().bytes);
    EXPECT_EQ(read.records.size(), GetParam().records);
    EXPECT_EQ(read.declared, GetParam().declared);
}

INSTANTIATE_TEST_SUITE_P(Limits, WeaponPage, ::testing::ValuesIn(weapon_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(GachaLayouts, FieldsKeepTheirValues) {
    // Negative ticks and empty texts are no grounds to stop. The second record comes out right
    // only if the first one's variable-length fields were measured exactly.
    const PageRead read = parse_lottery_payload(
        monopoly_page(2, concat({rec(-1, "Dice_ticket_02,30", {"Dice_ticket_02", "1042"}, "cardpool_x", -5),
                                 rec(6, "", {""}, "p", std::numeric_limits<int64_t>::max())})));
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0],
              GachaRecord::monopoly(-1, "Dice_ticket_02,30", {"Dice_ticket_02", "1042"}, "cardpool_x", -5));
    EXPECT_EQ(read.records[1], GachaRecord::monopoly(6, "", {""}, "p", std::numeric_limits<int64_t>::max()));
}

// consumed counts the four length bytes plus the stored bytes, not the offset or the trimmed text.
// It is 0 when text is nullopt, which keeps a refusal apart from an empty string, where 5 bytes
// are used.
struct StringCase {
    std::string name;
    Bytes bytes;
    size_t offset;
    std::optional<std::string> text;
    size_t consumed;
};

void PrintTo(const StringCase& value, std::ostream* out) { *out << value.name; }

class FString : public ::testing::TestWithParam<StringCase> {};

TEST_P(FString, ReadsOrRefuses) {
    const FStringRead read = _read_fstring(GetParam().bytes, GetParam().offset);
    EXPECT_EQ(read.text, GetParam().text);
    EXPECT_EQ(read.consumed, GetParam().consumed);
}

// Trailing NULs are cut but still consumed: length 5 with ab and three NULs gives ab and 4 + 5 =
// 9. A NUL between letters stays, so that expected text needs an explicit size of 3. The bytes E9
// 80 give two replacement characters, one for each byte. For offset_near_the_top, adding 4 to the
// largest size_t minus 2 wraps round to 1, so a bound check on that sum would accept the offset.
INSTANTIATE_TEST_SUITE_P(
    Strings, FString,
    ::testing::Values(
        StringCase{"length_256", fstring(std::string(255, 'a')), 0, std::string(255, 'a'), 260},
        StringCase{"length_257", concat({u32le(257), Bytes(257, 'a')}), 0, std::nullopt, 0},
        StringCase{"length_0", concat({u32le(0), Bytes(4, 'a')}), 0, std::nullopt, 0},
        StringCase{"length_1_is_the_empty_text", concat({u32le(1), Bytes{0}}), 0, std::string(), 5},
        StringCase{"three_trailing_nuls_go", concat({u32le(5), text_bytes("ab"), Bytes(3, 0)}), 0, "ab", 9},
        StringCase{"no_terminator_keeps_every_byte", concat({u32le(2), text_bytes("ab")}), 0, "ab", 6},
        StringCase{"nul_inside_stays", concat({u32le(4), Bytes{'a', 0, 'b', 0}}), 0, std::string("a\0b", 3), 8},
        StringCase{"high_bytes_become_replacement_characters", concat({u32le(4), Bytes{'c', 0xE9, 0x80, 0}}), 0,
                   "c\xEF\xBF\xBD\xEF\xBF\xBD", 8},
        StringCase{"cut_off", concat({u32le(6), text_bytes("abc")}), 0, std::nullopt, 0},
        StringCase{"at_an_offset", concat({Bytes{7, 7}, fstring("xy")}), 2, "xy", 7},
        StringCase{"length_field_cut", Bytes{3, 0, 0}, 0, std::nullopt, 0},
        StringCase{"offset_past_the_end", fstring("xy"), 40, std::nullopt, 0},
        StringCase{"offset_near_the_top", fstring("xy"), std::numeric_limits<size_t>::max() - 2, std::nullopt, 0}),
    [](const auto& info) { return info.param.name; });

// Ticks are 100 ns steps counted from year 1. They are rounded to microseconds first, ties to
// even, and then cut to whole seconds: epoch + 9999995 is 999999.5 microseconds, which rounds to
// 1000000 and shows second 1, while epoch + 9999994 stays in second 0. Before the epoch the cut
// goes downwards, so epoch - 6 becomes -1 microsecond and shows 23:59:59.
TEST(TicksToUtcStr, TextsAndTheirLimits) {
    const int64_t epoch = gacha::DOTNET_EPOCH_DIFF;
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // A value that falls outside years 1 to 9999 after rounding is printed raw as ?(n): -5 still
    // rounds to 0, -6 does not. The row of 59 days less one tick rounds up to 1 March, as January
    // and February of year 1 have 31 + 28 days.
    const struct {
        int64_t ticks;
        const char* text;
    } cases[] = {
        {epoch, "1970-01-01 00:00:00"},
        {epoch + 9999999, "1970-01-01 00:00:01"},  // to the microsecond first
        {epoch + 9999994, "1970-01-01 00:00:00"},
        {epoch + 9999995, "1970-01-01 00:00:01"},  // a tie goes to the even microsecond
        {epoch + 15, "1970-01-01 00:00:00"},
        {epoch - 1, "1970-01-01 00:00:00"},
        {epoch - 5, "1970-01-01 00:00:00"},
        {epoch - 6, "1969-12-31 23:59:59"},
        {0, "0001-01-01 00:00:00"},
        {5, "0001-01-01 00:00:00"},
        {-5, "0001-01-01 00:00:00"},
        {-6, "?(-6)"},
        {864000000000 * 59 - 1, "0001-03-01 00:00:00"},
        {test::T0, "2026-06-12 12:00:00"},
        {test::T0 + int64_t{3} * 36000000000 + int64_t{25} * 600000000 + 7 * test::SECOND, "2026-06-12 15:25:07"},
        {637134336000000000, "2020-01-01 00:00:00"},
        {636503616000000000, "2018-01-01 00:00:00"},
        {630873792000000000, "2000-02-29 00:00:00"},
        {630874656000000000, "2000-03-01 00:00:00"},
        {599316192000000000 + 86399 * test::SECOND, "1900-02-28 23:59:59"},
        {599317056000000000, "1900-03-01 00:00:00"},
        {638448479990000000, "2024-02-29 23:59:59"},
        {3155378975999999994, "9999-12-31 23:59:59"},
        {3155378975999999995, "?(3155378975999999995)"},
        {max, "?(9223372036854775807)"},
        {min, "?(-9223372036854775808)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ticks_to_utc_str(c.ticks), c.text) << c.ticks;
    }
}

// The suffix counts when one or more digits, and nothing else, follow the last comma; otherwise
// the whole name is the base and the quantity is 1. So a,3,b is not split at its earlier comma,
// and a sign or space rules the suffix out. Numbers above the int64_t maximum are held at it.
TEST(SplitItemQty, SplitsAtTheLastCommaBeforeDigits) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const struct {
        const char* name;
        const char* base;
        int64_t quantity;
    } cases[] = {
        {"Dice_ticket_02,30", "Dice_ticket_02", 30},
        {"a,b,3", "a,b", 3},
        {"a,3,b", "a,3,b", 1},
        {"ends,", "ends,", 1},
        {"x,1a", "x,1a", 1},
        {"x,007", "x", 7},
        {"plain", "plain", 1},
        {",42", "", 42},
        {"", "", 1},
        {"x,-3", "x,-3", 1},
        {"x, 3", "x, 3", 1},
        {"x,9223372036854775807", "x", max},
        {"x,9223372036854775808", "x", max},
        {"x,99999999999999999999999999", "x", max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_item_qty(c.name), std::make_pair(std::string(c.base), c.quantity)) << c.name;
    }
}

}  // namespace
}  // namespace vyx
