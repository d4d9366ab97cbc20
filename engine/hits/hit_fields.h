#pragma once
// The names a hit record is written under (hit_record.cpp), once for the
// writer and the report readers, and the ten values the readers read back.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace vyx {

enum class HitEvent : uint8_t;

namespace hit_keys {
inline constexpr std::string_view f0_byte_off = "f0_byte_off";
inline constexpr std::string_view bit_shift = "bit_shift";
inline constexpr std::string_view pkt_size = "pkt_size";
inline constexpr std::string_view f0 = "F0";
// F1..F9, in order.
inline constexpr std::string_view fields[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
// The members of a field map.
inline constexpr std::string_view sep = "sep";
inline constexpr std::string_view len = "len";
inline constexpr std::string_view f32 = "f32";
inline constexpr std::string_view integer = "int";
inline constexpr std::string_view hex = "hex";
inline constexpr std::string_view i32 = "i32";
inline constexpr std::string_view f64 = "f64";
inline constexpr std::string_view char_id = "char_id";
inline constexpr std::string_view raw_header = "raw_header_10_20";
inline constexpr std::string_view ge_handle = "ge_handle";
inline constexpr std::string_view event = "_event";
inline constexpr std::string_view elapsed = "elapsed";
inline constexpr std::string_view direction = "direction";
inline constexpr std::string_view char_name = "char_name";
}  // namespace hit_keys

// The values of a hit the report readers read back, each a member of the
// hit or of one of its field maps.
enum class HitValue : uint8_t { f0_f32, f0_int, f2_f32, f6_i32, f7_i32, char_id, char_name, ge_handle, elapsed, event };
inline constexpr size_t kHitValues = 10;

struct HitValueKey {
    std::string_view map;  // empty: a member of the hit itself
    std::string_view key;
};
// By HitValue.
inline constexpr HitValueKey kHitValueKeys[kHitValues] = {
    {hit_keys::f0, hit_keys::f32},       {hit_keys::f0, hit_keys::integer}, {hit_keys::fields[1], hit_keys::f32},
    {hit_keys::fields[5], hit_keys::i32}, {hit_keys::fields[6], hit_keys::i32}, {{}, hit_keys::char_id},
    {{}, hit_keys::char_name},           {{}, hit_keys::ge_handle},         {{}, hit_keys::elapsed},
    {{}, hit_keys::event},
};

// An event's name as written ("mob_dead", "boss_dead"); empty for none.
std::string_view event_text(HitEvent event);

}  // namespace vyx
