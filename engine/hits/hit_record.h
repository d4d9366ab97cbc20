#pragma once
// The hit record: one decoded damage record of a client packet, the one record
// of a hit throughout the program (events, panels, reports).
//
// Held compactly: field bytes stay raw and the texts and rounded numbers of
// the record's JSON form (hex, f32, i32, f64, int) are made when it is
// written. A kept hit with the usual 4- and 8-byte fields fits in 256 bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/json/json.h"

namespace vyx {

enum class HitEvent : uint8_t { none, mob_dead, boss_dead };

// One of F1..F9 as read.
struct HitField {
    uint32_t len = 0;          // the length as read (unchecked)
    uint8_t sep = 0;
    uint8_t data_size = 0;     // stored data bytes: len when 1 <= len <= 64, else 0
    uint16_t data_offset = 0;  // into the record's byte store
};

class HitRecord {
public:
    static constexpr int field_count = 9;  // F1..F9
    static constexpr size_t inline_bytes = 72;

    // Set by the extraction (keys 1 to 17 of the JSON form).
    uint16_t f0_byte_off = 0;
    uint8_t bit_shift = 0;
    HitEvent event = HitEvent::none;    // `_event`; none = key absent
    uint32_t pkt_size = 0;
    uint32_t f0_bits = 0;               // F0's IEEE-754 single bits
    int32_t ge_handle = -1;             // 0..65535; -1 = null
    std::array<HitField, field_count> fields{};
    std::array<uint8_t, 10> raw_header{};  // payload bytes 10..19
    uint8_t char_id_size = 0;
    std::array<char, 9> char_id_chars{};   // "None" or 1..9 decimal digits

    // Set by the core (keys 18 to 20); absent from the JSON form until then.
    bool has_core_fields = false;
    double elapsed = 0.0;                  // rounded to 3 decimals
    std::string char_name;                 // direction is always "C2S"

    std::string_view char_id() const { return {char_id_chars.data(), char_id_size}; }
    void set_char_id(std::string_view text);

    // F0 as a single-precision value widened to double (always finite).
    double f0_value() const;
    // F0 `int`: the value rounded to the nearest integer, ties to even; exact.
    json::Integer f0_int() const;
    // F0 `f32`: the value rounded to 4 decimals.
    double f0_f32() const;

    // Data bytes of F1..F9 (index 0..8); empty when the length was 0 or > 64.
    std::span<const uint8_t> field_data(int index) const;
    // `f32` of a 4-byte field rounded to 4 decimals; nullopt when the field
    // is not 4 bytes long or its value is NaN (the JSON null).
    std::optional<double> field_f32(int index) const;
    // `i32` of a 4-byte field; nullopt when not 4 bytes long.
    std::optional<int32_t> field_i32(int index) const;
    // `f64` of an 8-byte field rounded to 6 decimals; nullopt when not 8 bytes.
    std::optional<double> field_f64(int index) const;

    // Appends data bytes for the next field and returns their offset.
    uint16_t store_bytes(std::span<const uint8_t> bytes);

private:
    uint16_t byte_count_ = 0;
    std::array<uint8_t, inline_bytes> inline_{};
    // Fields longer than the usual ones: all bytes live here instead; shared,
    // since records are never changed after extraction.
    std::shared_ptr<uint8_t[]> heap_;
    uint16_t heap_capacity_ = 0;
};

// The record's JSON form, keys in the record's fixed order:
// f0_byte_off, bit_shift, pkt_size, F0 (sep, len, f32, int, hex), F1..F9
// (sep, len, hex, [f32, i32 | f64]), char_id, raw_header_10_20, ge_handle,
// [_event], then, once the core has set them, elapsed, direction, char_name.
void write_hit_record(json::Writer& writer, const HitRecord& hit);

}  // namespace vyx
