/*
 * Builds test bytes from the inside out: little-endian integers and strings, records made of them,
 * pages of records behind a marker, and a payload holding a page at a chosen bit shift. The
 * builders up to the page return new vectors joined by concat, while Payload overwrites its own
 * fixed-size buffer and returns itself so that calls can be chained.
 */
#include "gacha_test_helpers.h"

#include <gtest/gtest.h>

namespace vyx {

// GoogleTest finds PrintTo by argument-dependent lookup, so these must stay in the namespace of
// the record types.
void PrintTo(const GachaRecord& record, std::ostream* out) { *out << json::dump(record.to_value()); }
void PrintTo(const GachaEvent& event, std::ostream* out) { *out << json::dump(event.to_value()); }

}  // namespace vyx

namespace vyx::test {

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes u16le(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

Bytes u32le(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

Bytes i64le(int64_t value) {
    Bytes bytes;
    // Keeps the two's complement bits of a negative value: -1 gives eight 0xFF bytes.
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes fstring(std::string_view text, std::optional<uint32_t> length_override) {
    // The NUL is counted: "P1" gives 3, 0, 0, 0, then 'P', '1', 0.
    const auto length = static_cast<uint32_t>(text.size() + 1);
    return concat({u32le(length_override.value_or(length)), text_bytes(text), Bytes{0}});
}

Bytes monopoly_record_bytes(int32_t step, std::string_view tile, const std::vector<std::string>& rewards,
                            std::string_view pool, int64_t ticks) {
    // The four 9 bytes between the tile and the reward count are fixed filler that no argument
    // changes.
    Bytes bytes = concat({u32le(static_cast<uint32_t>(step)), fstring(tile), Bytes{9, 9, 9, 9},
                          u32le(static_cast<uint32_t>(rewards.size()))});
    for (const auto& reward : rewards) {
        bytes = concat({bytes, fstring(reward)});
    }
    return concat({bytes, fstring(pool), i64le(ticks)});
}

Bytes monopoly_record_bytes(const GachaRecord& record) {
    return monopoly_record_bytes(static_cast<int32_t>(record.step), record.tile, record.rewards, record.pool,
                                 record.ticks);
}

Bytes fork_record_bytes(std::string_view item, std::string_view pool, int64_t ticks) {
    return concat({fstring(item), fstring(pool), i64le(ticks)});
}

Bytes fork_record_bytes(const GachaRecord& record) { return fork_record_bytes(record.item, record.pool, record.ticks); }

namespace {

Bytes page_of(std::string_view marker, uint32_t count, const Bytes& records) {
    return concat({text_bytes(marker), Bytes{0}, u32le(0), u32le(0), u32le(count), records});
}

}  // namespace

Bytes monopoly_page(uint32_t count, const Bytes& records) { return page_of(gacha::MARKER, count, records); }
Bytes fork_page(uint32_t count, const Bytes& records) { return page_of(gacha::FORK_MARKER, count, records); }

Bytes monopoly_page(const std::vector<GachaRecord>& records) {
    Bytes all;
    for (const auto& record : records) {
        all = concat({all, monopoly_record_bytes(record)});
    }
    return monopoly_page(static_cast<uint32_t>(records.size()), all);
}

Bytes fork_page(const std::vector<GachaRecord>& records) {
    Bytes all;
    for (const auto& record : records) {
        all = concat({all, fork_record_bytes(record)});
    }
    return fork_page(static_cast<uint32_t>(records.size()), all);
}

std::vector<GachaRecord> ten_pull(int64_t ticks, std::string_view pool) {
    std::vector<GachaRecord> records;
    for (int i = 0; i < 10; ++i) {
        const std::string tile = "Tile_" + std::to_string(i % 4) + ",2";
        // Steps run 1 to 6 and then 1 to 4, and tiles repeat after four, so the ten records share
        // a tick value yet differ in step or tile. The reward is the tile's name without its ",2".
        records.push_back(GachaRecord::monopoly(1 + i % 6, tile, {"Tile_" + std::to_string(i % 4)}, std::string(pool), ticks));
    }
    records.push_back(GachaRecord::monopoly(0, "Gift", {"1042"}, std::string(pool), ticks));
    return records;
}

Payload::Payload(size_t size, uint8_t fill) : bytes_(size, fill) {}

Payload& Payload::raw(size_t offset, const Bytes& bytes) {
    // EXPECT_LE records a failure but goes on, so the loop needs its own bound to stay inside the
    // buffer.
    EXPECT_LE(offset + bytes.size(), bytes_.size()) << "fixture does not fit";
    for (size_t i = 0; i < bytes.size() && offset + i < bytes_.size(); ++i) {
        bytes_[offset + i] = bytes[i];
    }
    return *this;
}

Payload& Payload::shifted(int shift, size_t realigned_offset, const Bytes& bytes) {
    // A bit position, counted from the lowest bit of byte 0: shift 3 and offset 40 give 256 + 3 +
    // 320 = 579, which is bit 3 of byte 72.
    const size_t start = 256 + static_cast<size_t>(shift) + 8 * realigned_offset;
    EXPECT_LE((start + 8 * bytes.size() + 7) / 8, bytes_.size()) << "fixture does not fit";
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const size_t position = start + 8 * i + static_cast<size_t>(bit);
            if (position / 8 >= bytes_.size()) {
                continue;
            }
            const auto mask = static_cast<uint8_t>(1u << (position % 8));
            if ((bytes[i] >> bit) & 1) {
                bytes_[position / 8] |= mask;
            } else {
                // Zero bits must be written too, because the fill byte may have left ones there.
                bytes_[position / 8] &= static_cast<uint8_t>(~mask);
            }
        }
    }
    return *this;
}

Payload& Payload::page(int shift, size_t realigned_offset, const Bytes& page_bytes, std::optional<uint16_t> chunk,
                       size_t prefix) {
    if (chunk) {
        // prefix must not exceed realigned_offset, or the unsigned subtraction wraps. Offset 40
        // with the default 18 puts the number at 22.
        shifted(shift, realigned_offset - prefix, u16le(*chunk));
    }
    return shifted(shift, realigned_offset, page_bytes);
}

Bytes page_payload(const std::vector<GachaRecord>& records, std::optional<uint16_t> chunk, int shift) {
    const Bytes page = monopoly_page(records);
    // 32 bytes before the realigned part, 40 before the page and 8 after it; the spare bytes take
    // the bits that a shift pushes past the page's end.
    return Payload(32 + 40 + page.size() + 8).page(shift, 40, page, chunk).bytes();
}

Bytes fork_page_payload(const std::vector<GachaRecord>& records, std::optional<uint16_t> chunk, int shift) {
    const Bytes page = fork_page(records);
    // The batch number stands 9 bytes before this page, at 31, not at the default distance of 18.
    return Payload(32 + 40 + page.size() + 8).page(shift, 40, page, chunk, 9).bytes();
}

std::string dump(const json::Value& value) { return json::dump(value); }

}  // namespace vyx::test
