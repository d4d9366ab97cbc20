#pragma once
// Byte builders for the gacha tests: wire values, records and pages of both
// layouts, and payloads with a page placed at any bit shift.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gacha/gacha_records.h"
#include "engine/gacha/gacha_store.h"
#include "engine/json/json.h"

namespace vyx {

void PrintTo(const GachaRecord& record, std::ostream* out);
void PrintTo(const GachaEvent& event, std::ostream* out);

}  // namespace vyx

namespace vyx::test {

using Bytes = std::vector<uint8_t>;

Bytes text_bytes(std::string_view text);
Bytes u16le(uint16_t value);
Bytes u32le(uint32_t value);
Bytes i64le(int64_t value);
Bytes concat(std::initializer_list<Bytes> parts);

// A length-prefixed string: length (the NUL counted), characters, NUL.
// length_override writes another length before the same bytes.
Bytes fstring(std::string_view text, std::optional<uint32_t> length_override = std::nullopt);

// 2026-06-12 12:00:00 UTC, the worked examples' instant.
inline constexpr int64_t T0 = 639168624000000000;
inline constexpr int64_t SECOND = 10000000;

// Record bytes of each layout.
Bytes monopoly_record_bytes(int32_t step, std::string_view tile, const std::vector<std::string>& rewards,
                            std::string_view pool, int64_t ticks);
Bytes monopoly_record_bytes(const GachaRecord& record);
Bytes fork_record_bytes(std::string_view item, std::string_view pool, int64_t ticks);
Bytes fork_record_bytes(const GachaRecord& record);

// Marker, NUL, two skipped u32 (zero), count, then the records' bytes.
Bytes monopoly_page(uint32_t count, const Bytes& records);
Bytes fork_page(uint32_t count, const Bytes& records);
// The page of these records with their own count.
Bytes monopoly_page(const std::vector<GachaRecord>& records);
Bytes fork_page(const std::vector<GachaRecord>& records);

// Records of a ten-pull and its gift, at one tick value, in pool P1.
std::vector<GachaRecord> ten_pull(int64_t ticks, std::string_view pool = "P1");

// A server payload of `size` bytes of `fill`; byte strings go in as
// received or so that they stand at a position of the payload realigned by
// `shift` bits (realigned byte i = packet bits from 256 + shift + 8i).
class Payload {
public:
    explicit Payload(size_t size, uint8_t fill = 0x11);
    Payload& raw(size_t offset, const Bytes& bytes);
    Payload& shifted(int shift, size_t realigned_offset, const Bytes& bytes);
    // The page with the u16 paging batch number `prefix` bytes before it.
    Payload& page(int shift, size_t realigned_offset, const Bytes& page_bytes, std::optional<uint16_t> chunk,
                  size_t prefix = 18);
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// A payload holding one character-pool (or weapon-pool) page of records at
// shift 0, position 40 of the realigned payload, with a batch number.
Bytes page_payload(const std::vector<GachaRecord>& records, std::optional<uint16_t> chunk, int shift = 0);
Bytes fork_page_payload(const std::vector<GachaRecord>& records, std::optional<uint16_t> chunk, int shift = 0);

std::string dump(const json::Value& value);

}  // namespace vyx::test
