#pragma once
// Gacha records and the two layouts in which the game sends them.
//
// A history page is an array of records after a struct name (the marker):
//
//   marker "FMonopolyLotteryRecordData" (character pools) or
//          "FForkLotteryRecordData" (weapon pools)
//   +0  the marker's NUL          +1  4 bytes    +5  4 bytes
//   +9  u32 record count (1..50)  +13 the records, back to back
//
//   character-pool record: i32 step (-1..100), string tile, 4 bytes,
//       u32 reward count (1..10), that many strings, string pool, i64 ticks
//   weapon-pool record:    string item, string pool, i64 ticks
//
//   string: u32 length L (1..256, the NUL counted), L bytes of ASCII
//
// Integers are little-endian. Fixtures: the page tables of
// tests/engine/gacha/gacha_records_test.cpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace vyx::gacha {

inline constexpr std::string_view MARKER = "FMonopolyLotteryRecordData";
inline constexpr std::string_view FORK_MARKER = "FForkLotteryRecordData";
// What both markers hold; the page scan's prefilter looks for it.
inline constexpr std::string_view SHORT_MARKER = "LotteryRecord";

// Ticks from 0001-01-01 00:00:00 to 1970-01-01 00:00:00 (100 ns units).
inline constexpr int64_t DOTNET_EPOCH_DIFF = 621355968000000000;

}  // namespace vyx::gacha

namespace vyx {

// One gacha record, of one of two shapes:
//   character-pool record: step, tile, rewards, pool, ticks (no type);
//   weapon-pool record:    type "fork", item, pool, ticks.
// The members of the other shape stay empty.
struct GachaRecord {
    // "fork" for a weapon-pool record; empty for a character-pool record (a
    // loaded one may hold another type text, and keeps the character shape).
    std::string type;
    int64_t step = 0;  // >0 a die roll, 0 a gift, <0 a compensation
    std::string tile;  // the tile's reward code, with an optional ",N" quantity
    std::vector<std::string> rewards;
    std::string item;  // weapon-pool: the drawn item, with an optional ",N"
    std::string pool;
    int64_t ticks = 0;  // .NET ticks: 100 ns units since 0001-01-01 00:00 UTC
    // A record loaded from the store file: its members exactly as the file
    // held them (extra members and their order kept), written back as they
    // are. Empty for a decoded record.
    json::Object file_members;

    bool is_fork() const { return type == "fork"; }

    // The record's JSON object: file_members when loaded, else the members
    // of its shape in the order above.
    json::Value to_value() const;

    // A decoded record of each shape.
    static GachaRecord monopoly(int64_t step, std::string tile, std::vector<std::string> rewards, std::string pool,
                                int64_t ticks);
    static GachaRecord fork(std::string item, std::string pool, int64_t ticks);

    friend bool operator==(const GachaRecord&, const GachaRecord&) = default;
};

// The records of one page and the count its header announced (0 when no
// valid header was read). A record enters only when all its fields were read
// and accepted; the first bad field ends the page.
struct PageRead {
    std::vector<GachaRecord> records;
    int64_t declared = 0;
};

// The page at the first occurrence of MARKER (character pools) or
// FORK_MARKER (weapon pools) in decoded. Pure; never fails.
PageRead parse_lottery_payload(std::span<const uint8_t> decoded);
PageRead parse_fork_payload(std::span<const uint8_t> decoded);

// A length-prefixed string at offset: its text (trailing NULs removed,
// NULs inside kept, each byte of 0x80 or above as U+FFFD) and the bytes it
// takes (4 + length); text nullopt and consumed 0 when the length is 0, over
// 256, or runs past buf.
struct FStringRead {
    std::optional<std::string> text;
    size_t consumed = 0;
};
FStringRead _read_fstring(std::span<const uint8_t> buf, size_t offset);

// "%Y-%m-%d %H:%M:%S" of the UTC instant (taken to the nearest microsecond,
// a tie to the even one, then the fraction dropped), with a four-digit year;
// "?(" + ticks + ")" outside the years 1..9999. Exact integer arithmetic.
std::string ticks_to_utc_str(int64_t ticks);

// "Dice_ticket_02,30" -> ("Dice_ticket_02", 30): split at the last comma
// when one or more ASCII digits follow it (a value past INT64_MAX gives
// INT64_MAX); otherwise (name, 1).
std::pair<std::string, int64_t> split_item_qty(std::string_view name);

}  // namespace vyx
