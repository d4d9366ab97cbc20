/*
 * Makes synthetic hit packets and also reads packets by a slow, direct route whose outcome can be
 * compared with extracted hits. payload_with fills a buffer with seeded random bytes, and
 * write_record lays one record over them bit by bit through BitWriter. reference_extract scans a
 * packet and turns each record it accepts into a line of text, while describe makes such a line
 * from a HitRecord. Both build their lines with describe_field and describe_parts, so a change of
 * format reaches both sides alike.
 */
#include "hit_fixture_helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "engine/combat/hit_extraction.h"
#include "engine/hits/hit_fields.h"
#include "engine/json/rounding.h"

namespace vyx::test {

// Writes the lowest bit of value first and counts positions from the lowest bit of each byte, so
// position 11 is bit 3 of byte 1. Bits past the end of the buffer are dropped without a sign.
void BitWriter::bits(size_t position, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        const size_t bit = position + static_cast<size_t>(i);
        const size_t byte = bit / 8;
        if (byte >= bytes_.size()) {
            continue;
        }
        const auto mask = static_cast<uint8_t>(1u << (bit % 8));
        if ((value >> i) & 1u) {
            bytes_[byte] |= mask;
        } else {
            // Zeros are written as well as ones, since the buffer may hold random bytes.
            bytes_[byte] &= static_cast<uint8_t>(~mask);
        }
    }
}

void BitWriter::bytes(size_t position, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        u8(position + 8 * i, static_cast<uint8_t>(text[i]));
    }
}

void BitWriter::bytes(size_t position, const Bytes& data) {
    for (size_t i = 0; i < data.size(); ++i) {
        u8(position + 8 * i, data[i]);
    }
}

Bytes random_bytes(size_t size, uint32_t seed) {
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on every
    // platform.
    std::mt19937 rng(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<uint8_t>(rng());
    }
    return bytes;
}

uint32_t float_bits(float value) { return std::bit_cast<uint32_t>(value); }
uint64_t double_bits(double value) { return std::bit_cast<uint64_t>(value); }

Bytes le32_bytes(uint32_t value) {
    Bytes bytes(4);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

Bytes le64_bytes(uint64_t value) {
    Bytes bytes(8);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

FieldSpec f32_field(float value, uint8_t sep) { return {sep, 4, le32_bytes(float_bits(value))}; }
FieldSpec i32_field(int32_t value, uint8_t sep) { return {sep, 4, le32_bytes(static_cast<uint32_t>(value))}; }
FieldSpec f64_field(double value, uint8_t sep) { return {sep, 8, le64_bytes(double_bits(value))}; }


std::vector<FieldSpec> RecordSpec::default_fields() {
    return {
        f32_field(50000.0f, 12),              // F1: HP (separator 12 always)
        f32_field(120000.0f, 0x1c),           // F2: maximum HP
        i32_field(17, 0x2c),                  // F3
        i32_field(-5, 0x3c),                  // F4
        {0x4c, 8, Bytes(8, 0)},               // F5: holds the verification copy
        i32_field(0, 0x5c),                   // F6
        i32_field(3, 0x6c),                   // F7
        f64_field(12.5, 0x7c),                // F8
        i32_field(7, 0x8c),                   // F9
    };
}

// The marker and its handle lie on a bit grid six bits on from the record's, modulo 8: bit_shift 0
// gives 6, 1 gives 7 and 2 gives 0. reference_extract realigns by the same amount.
size_t realigned_bit(size_t index, int bit_shift) {
    return (HEADER_SIZE + index) * 8 + static_cast<size_t>((bit_shift + 6) % 8);
}

// Lays the parts out relative to start, the bit where the F0 length begins: value at 32, fields
// from 64, the copy at 392, the id 737 bits before. Later writes win where parts overlap.
void write_record(Bytes& payload, const RecordSpec& spec) {
    BitWriter writer(payload);
    const size_t start = spec.byte_offset * 8 + static_cast<size_t>(spec.bit_shift);
    writer.u32(start, spec.f0_len);
    writer.u32(start + 32, spec.f0_bits);
    size_t cursor = start + 64;
    if (!spec.write_fields) {
        // Without fields only the separator that reference_extract demands at bit 64 is written;
        // the bits after it keep what the payload held.
        writer.u8(cursor, 12);
    }
    for (const auto& field : spec.write_fields ? spec.fields : std::vector<FieldSpec>{}) {
        writer.u8(cursor, field.sep);
        writer.u32(cursor + 8, field.len);
        writer.bytes(cursor + 40, field.data);
        // Moves by the data's real size and not by field.len, so a false length leaves the later
        // fields in place.
        cursor += 40 + 8 * field.data.size();
    }
    if (spec.write_copy) {
        // With the default fields, F1 to F4 take 72 bits each, so F5 starts at 64 + 288 = 352 and
        // its data at 392. The copy therefore fills F5's eight bytes and must be written after the
        // fields, whose zeros would overwrite it. Other field sizes move the fields but not the
        // copy.
        writer.u32(start + 392, spec.copy_len);
        writer.u32(start + 424, spec.copy_bits.value_or(spec.f0_bits));
    }
    // start must be at least 737 or this unsigned subtraction wraps; a byte_offset of 93 or more
    // is enough at any shift.
    const size_t id_start = start - 737;
    writer.u32(id_start, spec.char_id_len.value_or(static_cast<uint32_t>(spec.char_id.size())));
    writer.bytes(id_start + 32, spec.char_id);
    if (spec.ge_handle) {
        writer.bytes(realigned_bit(spec.ge_index, spec.bit_shift), GE_MARKER);
        writer.u16(realigned_bit(spec.ge_index + 26, spec.bit_shift), *spec.ge_handle);
    }
}

Bytes payload_with(const RecordSpec& spec, size_t size, uint32_t seed) {
    Bytes payload = random_bytes(size, seed);
    write_record(payload, spec);
    return payload;
}

namespace {

std::string hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string number(double value) {
    char text[64];
    // Seventeen significant digits keep different finite doubles from printing alike.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string optional_number(std::optional<double> value) { return value ? number(*value) : "null"; }

std::string event_name(HitEvent event) {
    const std::string_view text = event_text(event);
    return text.empty() ? "-" : std::string(text);
}

// What one field contributes to a description, from its raw parts.
std::string describe_field(int index, uint8_t sep, uint32_t len, const Bytes& data) {
    std::string text = " F" + std::to_string(index + 1) + "{sep=" + std::to_string(sep) +
                       " len=" + std::to_string(len) + " hex=" + hex(data);
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    // Numbers are added only when the stated length and the data's size agree; otherwise just the
    // raw bytes are shown.
    if (len == 4 && data.size() == 4) {
        std::memcpy(&u32, data.data(), 4);
        const double value = std::bit_cast<float>(u32);
        text += " f32=" + optional_number(std::isnan(value) ? std::nullopt
                                                            : std::optional<double>(round_half_even(value, 4)));
        text += " i32=" + std::to_string(static_cast<int32_t>(u32));
    } else if (len == 8 && data.size() == 8) {
        std::memcpy(&u64, data.data(), 8);
        text += " f64=" + number(round_half_even(std::bit_cast<double>(u64), 6));
    }
    return text + "}";
}

std::string describe_parts(size_t offset, unsigned shift, size_t size, uint32_t f0_bits, const std::string& f0_int,
                           const std::string& fields, std::string_view char_id, std::span<const uint8_t> header,
                           int32_t handle, HitEvent event) {
    char head[96];
    std::snprintf(head, sizeof head, "o=%zu s=%u n=%zu F0{bits=%08x f32=", offset, shift, size, f0_bits);
    const double value = std::bit_cast<float>(f0_bits);
    return std::string(head) + number(round_half_even(value, 4)) + " int=" + f0_int + "}" + fields +
           " id=" + std::string(char_id) + " hdr=" + hex(header) + " ge=" + std::to_string(handle) +
           " ev=" + event_name(event);
}

// The damage integer by the platform's own rounding (ties to even in the
// default mode), independently of the program's helper.
std::string reference_int(float value) {
    const double rounded = std::nearbyint(static_cast<double>(value));
    // The value must be finite, which reference_extract checks first. The largest float is just
    // below 2 to the 128th, so its magnitude still fits.
    const auto magnitude = static_cast<unsigned __int128>(std::fabs(rounded));
    json::Integer integer;
    // -0.4 rounds to negative zero, and the magnitude test keeps a minus sign off it.
    integer.negative = rounded < 0 && magnitude != 0;
    integer.magnitude = magnitude;
    return integer.to_string();
}

unsigned __int128 le_bits(ByteView data, size_t offset, size_t count) {
    unsigned __int128 value = 0;
    for (size_t i = 0; i < count; ++i) {
        value |= static_cast<unsigned __int128>(data[offset + i]) << (8 * i);
    }
    return value;
}

}  // namespace

std::string describe(const HitRecord& hit) {
    std::string fields;
    for (int i = 0; i < HitRecord::field_count; ++i) {
        const auto data = hit.field_data(i);
        fields += describe_field(i, hit.fields[i].sep, hit.fields[i].len, Bytes(data.begin(), data.end()));
    }
    return describe_parts(hit.f0_byte_off, hit.bit_shift, hit.pkt_size, hit.f0_bits, hit.f0_int().to_string(),
                          fields, hit.char_id(), hit.raw_header, hit.ge_handle, hit.event);
}

std::vector<std::string> describe_all(const std::vector<HitRecord>& hits) {
    std::vector<std::string> lines;
    for (const auto& hit : hits) {
        lines.push_back(describe(hit));
    }
    return lines;
}

// Tries each shift at each start byte, and accepts a place only if length, separator, finite
// value, copy, new damage integer and id all hold. A rejected place marks nothing as seen, so its
// shift and value stay open to later places. Hits come out by offset, then shift, and there are at
// most eight, one for each shift.
std::vector<std::string> reference_extract(ByteView data) {
    std::vector<std::string> result;
    std::vector<std::string> seen_values;
    std::vector<unsigned> seen_shifts;
    const size_t size = data.size();
    if (size < 260) {
        return result;
    }
    // A packet of 260 bytes allows only offset 200, and no packet is searched past 699. The copy
    // check reads up to byte o + 58, which this limit keeps inside the data.
    const size_t last = std::min<size_t>(size - 59, 700) - 1;
    for (size_t o = 200; o <= last; ++o) {
        for (unsigned s = 0; s < 8; ++s) {
            if (std::find(seen_shifts.begin(), seen_shifts.end(), s) != seen_shifts.end()) {
                continue;
            }
            // A cheap first test: three bytes still hold the low 16 bits after a shift of up to 7.
            // The full comparison below would reject the same places.
            const uint32_t w = data[o] + 256u * data[o + 1] + 65536u * data[o + 2];
            if (((w >> s) & 0xffffu) != 4) {
                continue;
            }
            // Ten bytes leave at least 73 bits after the shift, enough for the length in bits 0 to
            // 31, the value in 32 to 63 and the separator in 64 to 71.
            const unsigned __int128 x = le_bits(data, o, 10) >> s;
            if (static_cast<uint32_t>(x) != 4 || static_cast<uint8_t>(x >> 64) != 12) {
                continue;
            }
            const auto b = static_cast<uint32_t>(x >> 32);
            const float v = std::bit_cast<float>(b);
            if (!std::isfinite(v)) {
                continue;
            }
            const std::string iv = reference_int(v);
            // 49 bytes are the 392 bits at which write_record puts the copy. Its value must match
            // bit for bit, not just as a number.
            const unsigned __int128 y = le_bits(data, o + 49, 10) >> s;
            if (static_cast<uint32_t>(y) != 4 || static_cast<uint32_t>(y >> 32) != b) {
                continue;
            }
            // Compares rounded integers, so 100.2 and 100.4 count as the same damage and only the
            // first is kept.
            if (std::find(seen_values.begin(), seen_values.end(), iv) != seen_values.end()) {
                continue;
            }
            std::string fields;
            std::vector<FieldRead> reads;
            // Starts at the separator tested above, which belongs to F1. Each read then says how
            // far the next field lies.
            size_t cursor = 64;
            for (int i = 0; i < 9; ++i) {
                reads.push_back(read_field(data, o, s, cursor));
                fields += describe_field(i, reads.back().sep, reads.back().field_len, reads.back().field_data);
                cursor += reads.back().consumed;
            }
            // Four length bytes and up to nine characters make 13, which is why a length above 9
            // is refused. With o at least 200 the start cannot fall below zero.
            const Bytes id = decode_shifted_bytes(data, 0, 0, 8 * o + s - 737, 13);
            const uint32_t n = id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<uint32_t>(id[3]) << 24);
            if (n < 3 || n > 9) {
                continue;
            }
            bool printable = true;
            for (uint32_t i = 0; i < n; ++i) {
                printable = printable && (id[4 + i] == 0 || (id[4 + i] >= 32 && id[4 + i] <= 126));
            }
            if (!printable) {
                continue;
            }
            std::string text(id.begin() + 4, id.begin() + 4 + n);
            // Only NULs at the end are taken off; one between digits passes the test above but
            // fails the digit test below.
            while (!text.empty() && text.back() == '\0') {
                text.pop_back();
            }
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (text != "None" && !digits) {
                continue;
            }
            const Bytes realigned = decode_shifted_bytes(data, 32, (s + 6) % 8, 0, size - 32);
            int32_t handle = -1;
            const auto marker = std::search(realigned.begin(), realigned.end(), GE_MARKER.begin(), GE_MARKER.end());
            if (marker != realigned.end()) {
                const auto g = static_cast<size_t>(marker - realigned.begin());
                // The handle is the two bytes at 26 and 27 from the marker's start. If they would
                // lie past the end, it stays -1, and no later marker is tried.
                if (g + 28 <= realigned.size()) {
                    handle = realigned[g + 26] + 256 * realigned[g + 27];
                }
            }
            auto i32_of = [&](int index) -> std::optional<int32_t> {
                if (reads[index].field_len != 4) {
                    // An empty result equals no number, so a field of another length cannot meet
                    // the event tests below.
                    return std::nullopt;
                }
                const auto& d = reads[index].field_data;
                return static_cast<int32_t>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24));
            };
            std::optional<double> f2;
            if (auto bits = i32_of(1)) {
                const double value = std::bit_cast<float>(static_cast<uint32_t>(*bits));
                if (!std::isnan(value)) {
                    f2 = round_half_even(value, 4);
                }
            }
            HitEvent event = HitEvent::none;
            // Indexes 5 and 6 are F6 and F7. This test comes first, so it wins when the comparison
            // of F0 with F2 would hold too. That one needs a difference below 1: 120000.5 against
            // 120000 passes, 120001 does not.
            if (i32_of(5) == 1 && i32_of(6) == 0) {
                event = HitEvent::mob_dead;
            } else if (f2 && *f2 > 0 && std::fabs(static_cast<double>(v) - *f2) < 1.0) {
                event = HitEvent::boss_dead;
            }
            result.push_back(describe_parts(o, s, size, b, iv, fields, text,
                                            ByteView(data.data() + 10, 10), handle, event));
            seen_values.push_back(iv);
            seen_shifts.push_back(s);
        }
    }
    return result;
}

}  // namespace vyx::test
