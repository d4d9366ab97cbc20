// Damage records in the client's bit-packed replication packets.
//
// The client reports each attack's damage to the server as a record that
// starts at an arbitrary bit P (byte offset * 8 + bit shift) of the payload:
//
//   P + 0     32-bit length of F0, always 4
//   P + 32    F0, the damage, an IEEE-754 single
//   P + 64    F1..F9: separator byte, 32-bit length, that many data bytes
//             each (F1's separator is 12)
//   P + 392   verification copy: the value 4 and F0's 32 bits again
//   P - 737   character id: 32-bit length 3..9, then the ASCII text
//             ("None" or decimal digits, NUL padded)
//
// F0 starts at byte 200 to 699, and its copy must end inside the payload.
// The skill handle follows the first GE_MARKER in the payload from byte 32
// on, realigned by (shift + 6) mod 8 bits: marker, 9 bytes, 16-bit handle.
// Fixtures: tests/engine/combat/hit_extraction_test.cpp composes records at
// any offset and shift (hit_fixture_helpers) and checks every result against
// the literal search.
#include "engine/combat/hit_extraction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/json/rounding.h"

namespace vyx {

namespace {

constexpr size_t FIRST_OFFSET = 200;
constexpr size_t OFFSET_LIMIT = 700;       // F0 starts before this byte
constexpr size_t COPY_TAIL = 59;           // bytes from F0's start to its copy's end
constexpr size_t MIN_PAYLOAD = FIRST_OFFSET + COPY_TAIL + 1;
constexpr uint32_t F0_LENGTH = 4;
constexpr uint8_t F1_SEPARATOR = 12;
constexpr size_t COPY_DISTANCE = 49;       // bytes from F0's start to its copy
constexpr size_t CHAR_ID_BITS_BEFORE = 737;
constexpr size_t CHAR_ID_BYTES = 13;
constexpr uint32_t CHAR_ID_MIN = 3;
constexpr uint32_t CHAR_ID_MAX = 9;
constexpr size_t HANDLE_AFTER_MARKER = 26;
constexpr double BOSS_DEAD_TOLERANCE = 1.0;
constexpr int F2 = 1;  // field indexes of F1..F9
constexpr int F6 = 5;
constexpr int F7 = 6;

uint32_t le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The id text when the 13 bytes hold a valid character-id string, else
// empty (an empty text is never valid).
std::string_view character_id(const std::array<uint8_t, CHAR_ID_BYTES>& bytes) {
    const uint32_t length = le32(bytes.data());
    if (length < CHAR_ID_MIN || length > CHAR_ID_MAX) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(bytes.data() + 4);
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[4 + i];
        if (c != 0 && (c < 32 || c > 126)) {
            return {};
        }
    }
    size_t size = length;
    while (size > 0 && text[size - 1] == '\0') {
        --size;
    }
    const std::string_view id(text, size);
    if (id == "None") {
        return id;
    }
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    return id;
}

// Candidate pre-search. The 16 bits at 8o+s equal 4 only if byte o+1 is 0
// and byte o at least 4 (shifts 0 to 5: byte o >> s is 4), or byte o+1 is 1
// (shift 6) or 2 (shift 7); so at most one shift of an offset can pass, and
// runs of zero bytes, common in real traffic, pass none.
//
// Per-byte flags of an 8-byte word, one high bit per byte, computed without
// carries between bytes.
constexpr uint64_t LOW7 = 0x7f7f7f7f7f7f7f7full;
constexpr uint64_t HIGH1 = ~LOW7;

uint64_t zero_bytes(uint64_t word) { return ~(((word & LOW7) + LOW7) | word) & HIGH1; }
uint64_t bytes_below_four(uint64_t word) { return zero_bytes(word & 0xfcfcfcfcfcfcfcfcull); }

uint64_t load_word(const uint8_t* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// With byte o+1 zero, byte o alone decides the shift: byte o >> s must be
// 4, which fixes s to the position of its top bit minus 2. -1: none.
constexpr std::array<int8_t, 256> shift_by_low_byte() {
    std::array<int8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        table[byte] = -1;
        for (int shift = 0; shift <= 5; ++shift) {
            if ((byte >> shift) == 4) {
                table[byte] = static_cast<int8_t>(shift);
            }
        }
    }
    return table;
}
constexpr std::array<int8_t, 256> SHIFT_BY_LOW_BYTE = shift_by_low_byte();

class Extraction {
public:
    explicit Extraction(ByteView data) : data_(data) {}

    std::vector<HitRecord> run() {
        const size_t size = data_.size();
        if (size < MIN_PAYLOAD) {
            return {};
        }
        const size_t last_offset = std::min(size - COPY_TAIL, OFFSET_LIMIT) - 1;
        // Bytes o+1 for o in [FIRST_OFFSET, last_offset]; every word read
        // here ends well inside the payload (last_offset + 9 < size).
        const uint8_t* bytes = data_.data();
        size_t base = FIRST_OFFSET + 1;
        const size_t end_byte = last_offset + 2;
        // Most payloads have few bytes below 4: test 32 at a time.
        for (; base + 32 <= end_byte; base += 32) {
            const uint64_t flags[4] = {
                bytes_below_four(load_word(bytes + base)), bytes_below_four(load_word(bytes + base + 8)),
                bytes_below_four(load_word(bytes + base + 16)), bytes_below_four(load_word(bytes + base + 24))};
            if ((flags[0] | flags[1] | flags[2] | flags[3]) == 0) {
                continue;
            }
            for (size_t i = 0; i < 4; ++i) {
                test_flagged(base + 8 * i, flags[i]);
            }
            if (seen_shifts_ == 0xff) {
                return std::move(hits_);
            }
        }
        for (; base < end_byte; base += 8) {
            uint64_t flags = bytes_below_four(load_word(bytes + base));
            if (end_byte - base < 8) {
                flags &= (uint64_t{1} << (8 * (end_byte - base))) - 1;
            }
            test_flagged(base, flags);
        }
        return std::move(hits_);
    }

private:
    // flags: bytes_below_four of the word at byte base, i.e. of bytes o+1.
    void test_flagged(size_t base, uint64_t flags) {
        if (flags == 0) {
            return;
        }
        const uint64_t at_offset = load_word(data_.data() + base - 1);
        const uint64_t after_offset = load_word(data_.data() + base);
        flags &= ~bytes_below_four(at_offset) | ~zero_bytes(after_offset);
        while (flags != 0 && seen_shifts_ != 0xff) {
            const size_t offset = base + static_cast<size_t>(std::countr_zero(flags)) / 8 - 1;
            flags &= flags - 1;
            test_offset(offset);
        }
    }

    void test_offset(size_t offset) {
        const uint8_t next = data_[offset + 1];
        const int shift = next == 0 ? SHIFT_BY_LOW_BYTE[data_[offset]] : next == 1 ? 6 : next == 2 ? 7 : -1;
        if (shift < 0 || ((seen_shifts_ >> shift) & 1u) != 0) {
            return;
        }
        const uint32_t window = data_[offset] | (static_cast<uint32_t>(next) << 8) |
                                (static_cast<uint32_t>(data_[offset + 2]) << 16);
        if (((window >> shift) & 0xffffu) == F0_LENGTH) {
            test_record(offset, static_cast<unsigned>(shift));
        }
    }

    // The 80 bits at byte offset (the record start and F1's separator) and
    // the 64 bits of the copy, read straight from the payload: both lie
    // inside it for every searched offset.
    uint64_t word_at(size_t byte, unsigned shift) const {
        const uint64_t low = load_word(data_.data() + byte);
        return shift == 0 ? low : (low >> shift) | (static_cast<uint64_t>(data_[byte + 8]) << (64 - shift));
    }

    void test_record(size_t offset, unsigned shift) {
        const size_t start = offset * 8 + shift;
        const uint64_t head = word_at(offset, shift);
        const auto separator = static_cast<uint8_t>(
            (data_[offset + 8] | (static_cast<unsigned>(data_[offset + 9]) << 8)) >> shift);
        if (static_cast<uint32_t>(head) != F0_LENGTH || separator != F1_SEPARATOR) {
            return;
        }
        const auto value_bits = static_cast<uint32_t>(head >> 32);
        const double value = static_cast<double>(std::bit_cast<float>(value_bits));
        if (!std::isfinite(value)) {
            return;
        }
        if (word_at(offset + COPY_DISTANCE, shift) != head) {
            return;
        }
        const json::Integer damage = round_to_integer(value);
        if (std::find(seen_values_.begin(), seen_values_.begin() + hit_count_, damage) !=
            seen_values_.begin() + hit_count_) {
            return;
        }
        // The id is tested before the fields are read: a bad id drops the
        // record either way, and this is the cheaper test.
        std::array<uint8_t, CHAR_ID_BYTES> id_bytes{};
        decode_shifted_into(data_, start - CHAR_ID_BITS_BEFORE, id_bytes);
        const std::string_view id = character_id(id_bytes);
        if (id.empty()) {
            return;
        }

        HitRecord hit;
        hit.f0_byte_off = static_cast<uint16_t>(offset);
        hit.bit_shift = static_cast<uint8_t>(shift);
        hit.pkt_size = static_cast<uint32_t>(std::min<size_t>(data_.size(), UINT32_MAX));
        hit.f0_bits = value_bits;
        read_fields(hit, start);
        hit.set_char_id(id);
        std::copy_n(data_.begin() + 10, hit.raw_header.size(), hit.raw_header.begin());
        hit.ge_handle = skill_handle(shift);
        hit.event = death_marker(hit, value);

        seen_values_[hit_count_] = damage;
        ++hit_count_;
        seen_shifts_ |= static_cast<uint8_t>(1u << shift);
        if (hits_.empty()) {
            hits_.reserve(4);
        }
        hits_.push_back(std::move(hit));
    }

    void read_fields(HitRecord& hit, size_t start) const {
        size_t cursor = start + 64;
        for (auto& field : hit.fields) {
            std::array<uint8_t, 5> header{};
            decode_shifted_into(data_, cursor, header);
            field.sep = header[0];
            field.len = le32(header.data() + 1);
            cursor += 40;
            if (field.len == 0 || field.len > MAX_FIELD_LEN) {
                continue;
            }
            std::array<uint8_t, MAX_FIELD_LEN> bytes{};
            const std::span<uint8_t> data(bytes.data(), field.len);
            decode_shifted_into(data_, cursor, data);
            field.data_size = static_cast<uint8_t>(field.len);
            field.data_offset = hit.store_bytes(data);
            cursor += 8 * static_cast<size_t>(field.len);
        }
    }

    // Made only for a record that is kept, so at most once per shift.
    int32_t skill_handle(unsigned shift) {
        const size_t size = data_.size() - HEADER_SIZE;
        realigned_.resize(size);
        decode_shifted_into(data_, HEADER_SIZE * 8 + (shift + 6) % 8, realigned_);
        const std::string_view text(reinterpret_cast<const char*>(realigned_.data()), size);
        const size_t marker = text.find(GE_MARKER);
        if (marker == std::string_view::npos || marker + HANDLE_AFTER_MARKER + 2 > size) {
            return -1;
        }
        return realigned_[marker + HANDLE_AFTER_MARKER] |
               (static_cast<int32_t>(realigned_[marker + HANDLE_AFTER_MARKER + 1]) << 8);
    }

    static HitEvent death_marker(const HitRecord& hit, double value) {
        const auto f6 = hit.field_i32(F6);
        const auto f7 = hit.field_i32(F7);
        if (f6 == 1 && f7 == 0) {
            return HitEvent::mob_dead;
        }
        const auto f2 = hit.field_f32(F2);
        if (f2 && *f2 > 0 && std::fabs(value - *f2) < BOSS_DEAD_TOLERANCE) {
            return HitEvent::boss_dead;
        }
        return HitEvent::none;
    }

    ByteView data_;
    std::vector<HitRecord> hits_;
    std::array<json::Integer, 8> seen_values_{};
    size_t hit_count_ = 0;
    uint8_t seen_shifts_ = 0;
    Bytes realigned_;
};

}  // namespace

std::vector<HitRecord> extract_full_hit(ByteView data) { return Extraction(data).run(); }

}  // namespace vyx
