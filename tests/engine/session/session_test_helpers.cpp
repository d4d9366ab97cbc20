/*
 * Turns short literals into the inputs the session tests need and makes failures readable. Byte
 * strings come from text_bytes, u32le and concat, and PayloadBuilder places them in a packet of
 * fixed size at byte or bit offsets. The event and hit builders set a few fields and leave the
 * rest at their defaults. The PrintTo overloads sit in the namespaces of the types they print,
 * because gtest finds them by argument-dependent lookup. A fixture that does not fit or parse is
 * reported with a non-fatal EXPECT, so the helper still returns an object and the test runs on.
 */
#include "session_test_helpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace vyx {

void PrintTo(const MarkerEvent& event, std::ostream* out) { *out << json::dump(event.to_value()); }

void PrintTo(const SessionTransition& transition, std::ostream* out) { *out << json::dump(transition.to_value()); }

}  // namespace vyx

namespace vyx::json {

void PrintTo(const Value& value, std::ostream* out) { *out << dump(value); }

}  // namespace vyx::json

namespace vyx::test {

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Least significant byte first on any host: each cast keeps the low eight bits, so 0x11223344
// gives 44 33 22 11.
Bytes u32le(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

PayloadBuilder::PayloadBuilder(size_t size, uint8_t fill) : bytes_(size, fill) {}

PayloadBuilder& PayloadBuilder::raw(size_t offset, const Bytes& bytes) {
    EXPECT_LE(offset + bytes.size(), bytes_.size()) << "fixture does not fit";
    // The second bound stops a misfit from writing past the buffer once the EXPECT has recorded
    // it; the bytes that fit are still placed.
    for (size_t i = 0; i < bytes.size() && offset + i < bytes_.size(); ++i) {
        bytes_[offset + i] = bytes[i];
    }
    return *this;
}

PayloadBuilder& PayloadBuilder::shifted(int shift, size_t realigned_offset, const Bytes& bytes) {
    // First packet bit to write. Shift 3 and realigned_offset 2 give 256 + 3 + 16 = 275, bit 3 of
    // packet byte 34; two bytes placed there need a packet of 38.
    const size_t start = 256 + static_cast<size_t>(shift) + 8 * realigned_offset;
    // The realigned payload's last byte always reads 0, so a placed byte
    // needs one more packet byte behind it.
    EXPECT_LE((start + 8 * bytes.size() + 7) / 8 + 1, bytes_.size()) << "fixture does not fit";
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            set_bit(start + 8 * i + static_cast<size_t>(bit), (bytes[i] >> bit) & 1);
        }
    }
    return *this;
}

// Bit 0 is the lowest bit of byte 0. Zeros are written as well as ones, so a placed byte reads
// back right over a nonzero fill, and positions past the end are ignored.
void PayloadBuilder::set_bit(size_t position, bool value) {
    if (position / 8 >= bytes_.size()) {
        return;
    }
    uint8_t mask = static_cast<uint8_t>(1u << (position % 8));
    if (value) {
        bytes_[position / 8] |= mask;
    } else {
        bytes_[position / 8] &= static_cast<uint8_t>(~mask);
    }
}

MarkerEvent spawn(std::string value, std::optional<int> stage_byte, std::optional<int> wave_index) {
    MarkerEvent event;
    event.type = MarkerType::spawn_marker;
    event.value = std::move(value);
    event.stage_byte = stage_byte;
    event.wave_index = wave_index;
    return event;
}

MarkerEvent exit_signal(MarkerType type, std::string value) {
    MarkerEvent event;
    event.type = type;
    // Without a value the event carries the name of its type.
    event.value = value.empty() ? std::string(marker_type_name(type)) : std::move(value);
    return event;
}

MarkerEvent clone_entry(std::string clone_id) {
    MarkerEvent event;
    event.type = MarkerType::clone_entry;
    event.value = std::move(clone_id);
    event.block_size = 64;
    return event;
}

HitRecord hit_with(std::optional<float> f1, std::optional<float> f2) {
    HitRecord hit;
    const std::optional<float> values[2] = {f1, f2};
    for (int i = 0; i < 2; ++i) {
        // A skipped slot keeps its default HitField, which is how a missing F1 or F2 is
        // represented.
        if (!values[i]) {
            continue;
        }
        // Stores the exact bit pattern, not a converted number: 1.0f is 0x3F800000, stored as 00
        // 00 80 3F.
        uint32_t bits = std::bit_cast<uint32_t>(*values[i]);
        Bytes data = u32le(bits);
        HitField& field = hit.fields[static_cast<size_t>(i)];
        field.len = 4;
        field.data_size = 4;
        field.data_offset = hit.store_bytes(data);
    }
    hit.set_char_id("1001");
    return hit;
}

json::Value parse_or_fail(std::string_view text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error;
    // After a failed parse the caller gets a default Value instead of dereferencing an absent one.
    return parsed ? *parsed.value : json::Value();
}

std::vector<std::string> keys_of(const json::Object& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object) {
        keys.push_back(key);
    }
    return keys;
}

// Entries differ in shape: Hollow has an empty mob_spawn and no name_zh, Ghost has only a prefix,
// and route appears both as a number and as text.
const char* const FIXTURE_MARKERS = R"({
  "advvision": [
    {"prefix": "AdvVision_Dragon", "name_zh": "炎龍", "name_en": "Flame Dragon", "hp_boss_keys": ["dragon"]},
    {"prefix": "AdvVision_Wolf", "name_zh": "狼群", "name_en": "Wolf Pack", "hp_boss_keys": ["mon_wolf"]},
    {"prefix": "AdvVision_Pack", "name_zh": "混合群", "name_en": "Mixed Pack", "hp_boss_keys": ["pack_a"],
     "mob_spawn": [{"key": "pack_a", "count": 2}, {"key": "pack_b", "count": 3}]},
    {"prefix": "AdvVision_Hollow", "name_en": "Hollow", "mob_spawn": []},
    {"prefix": "AdvVision_Ghost"}
  ],
  "weekly": [
    {"prefix": "WeeklyClone_Boss1", "name_zh": "週本一", "name_en": "Weekly One"}
  ],
  "anomaly_hunt": [
    {"id": "7", "name_zh": "裂隙", "name_en": "Rift"}
  ],
  "abyss": [
    {"marker": "Abyss_1_1_0", "name_zh": "迴廊一", "name_en": "Corridor 1", "route": 1, "station": 1, "half": 0},
    {"marker": "Abyss_1_2_1", "name_zh": "迴廊二", "name_en": "Corridor 2", "route": "1", "station": 2, "half": 1}
  ]
})";

// The 2000.5 makes the Mixed Pack total for stage 2 fractional: 2 * 200 + 3 * 2000.5 = 6401.5,
// while stage 1 gives the whole number 3200.
const char* const FIXTURE_MOBS = R"({
  "bosses": {
    "dragon": {"stages": [{"stage": 1, "HPMaxBase": 400}, {"stage": 2, "HPMaxBase": 800}]},
    "mon_wolf": {"stages": [{"stage": 1, "HPMaxBase": 50}]},
    "pack_a": {"stages": [{"stage": 1, "HPMaxBase": 100}, {"stage": 2, "HPMaxBase": 200}, {"stage": 3, "HPMaxBase": 300}]},
    "pack_b": {"stages": [{"stage": 1, "HPMaxBase": 1000}, {"stage": 2, "HPMaxBase": 2000.5}]}
  }
})";

}  // namespace vyx::test
