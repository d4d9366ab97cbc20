/*
 * Turns the bytes of a decoded page into gacha records and renders their fields for output. Both
 * page parsers follow one path: page_start finds the marker and accepts the header, then a loop
 * reads record after record with one cursor that each accepted field moves forward. The first
 * field that fails ends the loop, so earlier records stay in the result while declared keeps the
 * header's count. Field reads check their bounds through PageView, which answers nullopt instead
 * of reading outside the span. The tick and quantity helpers work on single values and share no
 * state with the parsers.
 */
#include "engine/gacha/gacha_records.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vyx {
namespace {

using gacha::FORK_MARKER;
using gacha::MARKER;

constexpr size_t MAX_FSTRING_LENGTH = 256;
constexpr uint32_t MAX_PAGE_RECORDS = 50;
constexpr uint32_t MAX_REWARDS = 10;
constexpr int32_t MIN_STEP = -1;
constexpr int32_t MAX_STEP = 100;
// The marker's NUL and the two skipped header fields, then the count.
constexpr size_t HEADER_SKIP = 8;
// Covers the 8 skipped bytes and the 4 of the count, so page_start needs a single bounds check.
constexpr size_t HEADER_AFTER_NUL = 12;

// Bounded little-endian reads: each checks that its bytes lie inside.
class PageView {
public:
    explicit PageView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    // Subtracts instead of adding because pos + count could wrap for a huge pos; the first test
    // keeps the subtraction from wrapping in turn.
    bool has(size_t pos, size_t count) const { return pos <= bytes_.size() && bytes_.size() - pos >= count; }

    // width must be at most 8, where the last byte is shifted by 56. The bytes 2C 01 00 00 give
    // 0x2C + (0x01 << 8) = 300.
    std::optional<uint64_t> le(size_t pos, size_t width) const {
        if (!has(pos, width)) {
            return std::nullopt;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value |= static_cast<uint64_t>(bytes_[pos + i]) << (8 * i);
        }
        return value;
    }
    std::optional<uint32_t> u32(size_t pos) const {
        auto value = le(pos, 4);
        return value ? std::optional<uint32_t>(static_cast<uint32_t>(*value)) : std::nullopt;
    }
    // Narrowing through uint32_t turns the top bit into the sign: FF FF FF FF reads as -1, the
    // lowest step the parser accepts.
    std::optional<int32_t> i32(size_t pos) const {
        auto value = le(pos, 4);
        return value ? std::optional<int32_t>(static_cast<int32_t>(static_cast<uint32_t>(*value))) : std::nullopt;
    }
    std::optional<int64_t> i64(size_t pos) const {
        auto value = le(pos, 8);
        return value ? std::optional<int64_t>(static_cast<int64_t>(*value)) : std::nullopt;
    }
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    std::span<const uint8_t> bytes_;
};

std::optional<size_t> find_text(std::span<const uint8_t> buf, std::string_view text) {
    auto found = std::search(buf.begin(), buf.end(), text.begin(), text.end(),
                             [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
    if (found == buf.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - buf.begin());
}

// The position of the first record and the header's count, or nullopt
// when the marker is missing or the header fails its bounds.
struct PageStart {
    size_t pos = 0;
    uint32_t count = 0;
};

// Tries the first occurrence of the marker only; when the header there fails, no later one is
// searched for and the caller returns an empty page with declared 0.
std::optional<PageStart> page_start(const PageView& page, std::string_view marker) {
    auto idx = find_text(page.bytes(), marker);
    if (!idx) {
        return std::nullopt;
    }
    size_t pos = *idx + marker.size() + 1;
    if (!page.has(pos, HEADER_AFTER_NUL)) {
        return std::nullopt;
    }
    pos += HEADER_SKIP;
    const uint32_t count = *page.u32(pos);
    pos += 4;
    if (count == 0 || count > MAX_PAGE_RECORDS) {
        return std::nullopt;
    }
    return PageStart{pos, count};
}

// Moves pos past the length field and the whole string, but only on success: a length of 5 moves
// it by 9. On failure pos stays where it was.
std::optional<std::string> read_string(std::span<const uint8_t> buf, size_t& pos) {
    FStringRead read = _read_fstring(buf, pos);
    if (read.text) {
        pos += read.consumed;
    }
    return std::move(read.text);
}

// Rounds toward negative infinity and leaves remainder in 0..divisor - 1; divisor must be positive
// and the quotient must fit 64 bits. Plain division truncates toward zero, which would misplace
// instants before 1970: -1 by 10 gives 0 and -1, corrected here to -1 and 9.
int64_t floor_div(__int128 value, int64_t divisor, __int128& remainder) {
    __int128 quotient = value / divisor;
    remainder = value % divisor;
    if (remainder < 0) {
        remainder += divisor;
        --quotient;
    }
    return static_cast<int64_t>(quotient);
}

struct CivilDate {
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
};

// Days since 1970-01-01 to the proleptic Gregorian date (H. Hinnant's
// algorithm), for any 64-bit day count far inside its range.
CivilDate civil_from_days(int64_t days) {
    // Shifts the origin to 0000-03-01, so a leap day falls at the end of a counted year. Day 0
    // becomes 719468: era 4, day_of_era 135080, year_of_era 369, day_of_year 306, shifted_month
    // 10, hence 1970-01-01.
    days += 719468;
    // Lowering a negative count by 146096 makes the truncating division round down: -1 gives era
    // -1, and day_of_era stays in 0..146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;
    CivilDate date;
    date.day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    date.month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    // Counted years begin in March, so January and February belong to the next calendar year.
    date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

}  // namespace

json::Value GachaRecord::to_value() const {
    // The loaded members win over the typed fields: changing step or pool on a loaded record does
    // not change what is written.
    if (!file_members.empty()) {
        return file_members;
    }
    json::Object object;
    if (is_fork()) {
        object.set("type", type);
        object.set("item", item);
    } else {
        json::Array reward_values;
        reward_values.reserve(rewards.size());
        for (const auto& reward : rewards) {
            reward_values.emplace_back(reward);
        }
        object.set("step", step);
        object.set("tile", tile);
        object.set("rewards", std::move(reward_values));
    }
    object.set("pool", pool);
    object.set("ticks", ticks);
    return object;
}

GachaRecord GachaRecord::monopoly(int64_t step, std::string tile, std::vector<std::string> rewards, std::string pool,
                                  int64_t ticks) {
    GachaRecord record;
    record.step = step;
    record.tile = std::move(tile);
    record.rewards = std::move(rewards);
    record.pool = std::move(pool);
    record.ticks = ticks;
    return record;
}

GachaRecord GachaRecord::fork(std::string item, std::string pool, int64_t ticks) {
    GachaRecord record;
    record.type = "fork";
    record.item = std::move(item);
    record.pool = std::move(pool);
    record.ticks = ticks;
    return record;
}

FStringRead _read_fstring(std::span<const uint8_t> buf, size_t offset) {
    const PageView view(buf);
    auto length = view.u32(offset);
    if (!length || *length == 0 || *length > MAX_FSTRING_LENGTH || !view.has(offset + 4, *length)) {
        return {};
    }
    auto chars = buf.subspan(offset + 4, *length);
    while (!chars.empty() && chars.back() == 0) {
        chars = chars.first(chars.size() - 1);
    }
    std::string text;
    text.reserve(chars.size());
    for (uint8_t byte : chars) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            text += "\xEF\xBF\xBD";
        }
    }
    // Counts the declared length, not the trimmed text, so that the next field is read from the
    // right byte even when several NULs were removed.
    return FStringRead{std::move(text), 4 + static_cast<size_t>(*length)};
}

PageRead parse_lottery_payload(std::span<const uint8_t> decoded) {
    const PageView page(decoded);
    PageRead read;
    auto start = page_start(page, MARKER);
    if (!start) {
        return read;
    }
    read.declared = start->count;
    size_t pos = start->pos;
    for (uint32_t n = 0; n < start->count; ++n) {
        auto step = page.i32(pos);
        if (!step) {
            break;
        }
        pos += 4;
        if (*step < MIN_STEP || *step > MAX_STEP) {
            break;
        }
        auto tile = read_string(decoded, pos);
        // One check covers the 4 skipped bytes and the reward count, so the dereference below
        // always finds a value.
        if (!tile || !page.has(pos, 8)) {
            break;
        }
        pos += 4;
        const uint32_t reward_count = *page.u32(pos);
        pos += 4;
        if (reward_count == 0 || reward_count > MAX_REWARDS) {
            break;
        }
        std::vector<std::string> rewards;
        for (uint32_t r = 0; r < reward_count; ++r) {
            auto reward = read_string(decoded, pos);
            if (!reward) {
                break;
            }
            rewards.push_back(std::move(*reward));
        }
        // The break above leaves only the inner loop; the short list is what ends the page here.
        if (rewards.size() != reward_count) {
            break;
        }
        auto pool = read_string(decoded, pos);
        if (!pool) {
            break;
        }
        auto ticks = page.i64(pos);
        if (!ticks) {
            break;
        }
        pos += 8;
        read.records.push_back(GachaRecord::monopoly(*step, std::move(*tile), std::move(rewards), std::move(*pool), *ticks));
    }
    return read;
}

// This layout has no step or reward count to test, so a record is accepted on its two string
// lengths and the presence of its ticks alone.
PageRead parse_fork_payload(std::span<const uint8_t> decoded) {
    const PageView page(decoded);
    PageRead read;
    auto start = page_start(page, FORK_MARKER);
    if (!start) {
        return read;
    }
    read.declared = start->count;
    size_t pos = start->pos;
    for (uint32_t n = 0; n < start->count; ++n) {
        auto item = read_string(decoded, pos);
        if (!item) {
            break;
        }
        auto pool = read_string(decoded, pos);
        if (!pool) {
            break;
        }
        auto ticks = page.i64(pos);
        if (!ticks) {
            break;
        }
        pos += 8;
        read.records.push_back(GachaRecord::fork(std::move(*item), std::move(*pool), *ticks));
    }
    return read;
}

std::string ticks_to_utc_str(int64_t ticks) {
    // 128 bits: the difference of two 64-bit values cannot overflow there.
    const __int128 since_epoch = static_cast<__int128>(ticks) - gacha::DOTNET_EPOCH_DIFF;
    __int128 tenth = 0;
    int64_t micros = floor_div(since_epoch, 10, tenth);
    // Ties go to the even microsecond: 15 ticks past the epoch give 1 and tenth 5, rounded up to
    // 2, while 25 give 2 and stay there. Rounding must precede the split into seconds, because it
    // can carry: 9999999 ticks become exactly one second.
    if (tenth > 5 || (tenth == 5 && (micros & 1) != 0)) {
        ++micros;
    }
    __int128 second_micros = 0;
    const int64_t seconds = floor_div(micros, 1000000, second_micros);
    __int128 day_seconds = 0;
    const int64_t days = floor_div(seconds, 86400, day_seconds);
    const CivilDate date = civil_from_days(days);
    // Must come before the formatting, which narrows the year to int and relies on it filling four
    // digits.
    if (date.year < 1 || date.year > 9999) {
        return "?(" + std::to_string(ticks) + ")";
    }
    const auto in_day = static_cast<int>(day_seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year), date.month,
                  date.day, in_day / 3600, in_day / 60 % 60, in_day % 60);
    return text;
}

std::pair<std::string, int64_t> split_item_qty(std::string_view name) {
    const size_t comma = name.rfind(',');
    if (comma == std::string_view::npos || comma + 1 == name.size()) {
        return {std::string(name), 1};
    }
    const std::string_view suffix = name.substr(comma + 1);
    int64_t quantity = 0;
    for (char c : suffix) {
        // A sign, space or letter after the comma makes the whole name the item: "a,-3" gives
        // ("a,-3", 1).
        if (c < '0' || c > '9') {
            return {std::string(name), 1};
        }
        const int digit = c - '0';
        // The limit is tested before multiplying, so the product cannot overflow; once the maximum
        // is reached, further digits leave it there.
        quantity = quantity > (std::numeric_limits<int64_t>::max() - digit) / 10 ? std::numeric_limits<int64_t>::max()
                                                                                 : quantity * 10 + digit;
    }
    return {std::string(name.substr(0, comma)), quantity};
}

}  // namespace vyx
