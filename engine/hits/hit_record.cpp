/*
 * Decodes the raw bytes of a hit into rounded numbers and writes the hit as a JSON object. A
 * record keeps its field bytes in one store, inside the record while they fit and otherwise on the
 * heap, where copies of the record may share it. store_bytes appends and returns an offset,
 * field_data turns a field's offset and size back into bytes, and the typed readers decode those.
 * write_hit_record calls the readers and takes its key names from hit_fields.h, which the report
 * readers use too.
 */
#include "engine/hits/hit_record.h"

#include "engine/hits/hit_fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/json/rounding.h"

namespace vyx {

// A fight keeps up to tens of thousands of these; the usual record (4- and
// 8-byte fields, a short character name) must stay within 256 bytes with no
// heap use of its own.
static_assert(sizeof(HitRecord) <= 256);

namespace {

constexpr uint8_t F0_SEPARATOR = 12;
constexpr uint32_t F0_LENGTH = 4;
// Nine fields of at most 64 bytes each: one allocation covers any record.
constexpr size_t MAX_RECORD_BYTES = HitRecord::field_count * 64;
constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Reads the low byte first on any host. The casts come before the shifts because a byte of 0x80 or
// more, promoted to int, would reach the sign bit. 00 00 80 3f gives 0x3f800000, which is 1.0 as a
// float.
uint32_t le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Lowercase hex of up to 64 bytes into a stack buffer, so writing a record
// allocates nothing for its texts.
class HexText {
public:
    explicit HexText(std::span<const uint8_t> bytes) {
        const size_t count = std::min(bytes.size(), sizeof text_ / 2);
        for (size_t i = 0; i < count; ++i) {
            text_[2 * i] = HEX_DIGITS[bytes[i] >> 4];
            text_[2 * i + 1] = HEX_DIGITS[bytes[i] & 0x0f];
        }
        size_ = 2 * count;
    }
    // Points into this object, so with a temporary HexText the view must be used within the same
    // statement, as write_hit_record does.
    std::string_view view() const { return {text_, size_}; }

private:
    char text_[2 * 64];
    size_t size_ = 0;
};

std::array<uint8_t, 4> f0_bytes(const HitRecord& hit) {
    // The inverse of le32: 1.0 is written as "0000803f".
    return {static_cast<uint8_t>(hit.f0_bits), static_cast<uint8_t>(hit.f0_bits >> 8),
            static_cast<uint8_t>(hit.f0_bits >> 16), static_cast<uint8_t>(hit.f0_bits >> 24)};
}


static_assert(std::size(hit_keys::fields) == HitRecord::field_count);

}  // namespace

std::string_view event_text(HitEvent event) {
    switch (event) {
    case HitEvent::mob_dead:
        return "mob_dead";
    case HitEvent::boss_dead:
        return "boss_dead";
    case HitEvent::none:
        break;
    }
    return {};
}

// Longer texts are cut to the array's size. A shorter text leaves old characters behind it, so
// readers must go by char_id_size.
void HitRecord::set_char_id(std::string_view text) {
    char_id_size = static_cast<uint8_t>(std::min(text.size(), char_id_chars.size()));
    std::copy_n(text.begin(), char_id_size, char_id_chars.begin());
}

double HitRecord::f0_value() const { return static_cast<double>(std::bit_cast<float>(f0_bits)); }

// Rounds the full value, not f0_f32: 3.49999 gives 3, while its four-decimal form 3.5 would give
// 4.
json::Integer HitRecord::f0_int() const { return round_to_integer(f0_value()); }

double HitRecord::f0_f32() const { return round_half_even(f0_value(), 4); }

// Index 0 is F1. The span points into the record or its heap store, so it must not be held across
// store_bytes, which may move the bytes.
std::span<const uint8_t> HitRecord::field_data(int index) const {
    const HitField& field = fields[static_cast<size_t>(index)];
    if (field.data_size == 0) {
        return {};
    }
    const uint8_t* base = heap_ ? heap_.get() : inline_.data();
    return {base + field.data_offset, field.data_size};
}

std::optional<double> HitRecord::field_f32(int index) const {
    const auto data = field_data(index);
    // Both the declared length and the number of stored bytes must be 4; a field with fewer bytes
    // than it declares has no number.
    if (fields[static_cast<size_t>(index)].len != 4 || data.size() != 4) {
        return std::nullopt;
    }
    const double value = static_cast<double>(std::bit_cast<float>(le32(data.data())));
    // JSON has no NaN, so such bits become nullopt and are written as null.
    if (std::isnan(value)) {
        return std::nullopt;
    }
    return round_half_even(value, 4);
}

std::optional<int32_t> HitRecord::field_i32(int index) const {
    const auto data = field_data(index);
    if (fields[static_cast<size_t>(index)].len != 4 || data.size() != 4) {
        return std::nullopt;
    }
    // The same bits as a signed number: ff ff ff ff gives -1 here, but is a NaN to field_f32.
    return static_cast<int32_t>(le32(data.data()));
}

std::optional<double> HitRecord::field_f64(int index) const {
    const auto data = field_data(index);
    if (fields[static_cast<size_t>(index)].len != 8 || data.size() != 8) {
        return std::nullopt;
    }
    const uint64_t bits = static_cast<uint64_t>(le32(data.data())) | (static_cast<uint64_t>(le32(data.data() + 4)) << 32);
    return round_half_even(std::bit_cast<double>(bits), 6);
}

uint16_t HitRecord::store_bytes(std::span<const uint8_t> bytes) {
    const size_t needed = static_cast<size_t>(byte_count_) + bytes.size();
    // Offsets are 16 bits wide, so the store ends at 65535 bytes. The check throws before anything
    // has changed.
    if (needed > std::numeric_limits<uint16_t>::max()) {
        throw std::length_error("hit record byte store full");
    }
    const uint16_t offset = byte_count_;
    if (!heap_ && needed <= inline_bytes) {
        std::copy(bytes.begin(), bytes.end(), inline_.begin() + offset);
    } else {
        // Copies share the store, so a copy that grows takes its own.
        if (!heap_ || needed > heap_capacity_ || heap_.use_count() > 1) {
            const size_t capacity = std::max(needed, MAX_RECORD_BYTES);
            std::shared_ptr<uint8_t[]> store(new uint8_t[capacity]);
            std::memcpy(store.get(), heap_ ? heap_.get() : inline_.data(), byte_count_);
            // Replacing the pointer leaves other copies on the old store; writing in place would
            // put this record's bytes at an offset they may use as well.
            heap_ = std::move(store);
            heap_capacity_ = static_cast<uint16_t>(capacity);
        }
        std::copy(bytes.begin(), bytes.end(), heap_.get() + offset);
    }
    byte_count_ = static_cast<uint16_t>(needed);
    return offset;
}

void write_hit_record(json::Writer& writer, const HitRecord& hit) {
    writer.begin_object();
    writer.key(hit_keys::f0_byte_off);
    writer.integer(static_cast<int64_t>(hit.f0_byte_off));
    writer.key(hit_keys::bit_shift);
    writer.integer(static_cast<int64_t>(hit.bit_shift));
    writer.key(hit_keys::pkt_size);
    writer.integer(static_cast<int64_t>(hit.pkt_size));

    writer.key(hit_keys::f0);
    writer.begin_object();
    writer.key(hit_keys::sep);
    writer.integer(static_cast<int64_t>(F0_SEPARATOR));
    writer.key(hit_keys::len);
    writer.integer(static_cast<int64_t>(F0_LENGTH));
    writer.key(hit_keys::f32);
    writer.number(hit.f0_f32());
    writer.key(hit_keys::integer);
    writer.integer(hit.f0_int());
    writer.key(hit_keys::hex);
    writer.string(HexText(f0_bytes(hit)).view());
    writer.end_object();

    for (int i = 0; i < HitRecord::field_count; ++i) {
        const HitField& field = hit.fields[static_cast<size_t>(i)];
        writer.key(hit_keys::fields[i]);
        writer.begin_object();
        writer.key(hit_keys::sep);
        writer.integer(static_cast<int64_t>(field.sep));
        writer.key(hit_keys::len);
        writer.integer(static_cast<int64_t>(field.len));
        writer.key(hit_keys::hex);
        writer.string(HexText(hit.field_data(i)).view());
        // Only lengths 4 and 8 get decoded numbers; other fields carry just their bytes as hex.
        if (field.len == 4) {
            writer.key(hit_keys::f32);
            if (const auto value = hit.field_f32(i)) {
                writer.number(*value);
            } else {
                writer.null();
            }
            writer.key(hit_keys::i32);
            // A length of 4 with other than four stored bytes gives null for f32 and 0 here.
            writer.integer(static_cast<int64_t>(hit.field_i32(i).value_or(0)));
        } else if (field.len == 8) {
            writer.key(hit_keys::f64);
            writer.number(hit.field_f64(i).value_or(0.0));
        }
        writer.end_object();
    }

    writer.key(hit_keys::char_id);
    writer.string(hit.char_id());
    writer.key(hit_keys::raw_header);
    writer.string(HexText(hit.raw_header).view());
    writer.key(hit_keys::ge_handle);
    if (hit.ge_handle < 0) {
        writer.null();
    } else {
        writer.integer(static_cast<int64_t>(hit.ge_handle));
    }
    if (hit.event != HitEvent::none) {
        writer.key(hit_keys::event);
        writer.string(event_text(hit.event));
    }
    // These three keys come as a group or not at all, unlike ge_handle, which is written as null
    // when negative.
    if (hit.has_core_fields) {
        writer.key(hit_keys::elapsed);
        writer.number(hit.elapsed);
        writer.key(hit_keys::direction);
        writer.string("C2S");
        writer.key(hit_keys::char_name);
        writer.string(hit.char_name);
    }
    writer.end_object();
}

}  // namespace vyx
