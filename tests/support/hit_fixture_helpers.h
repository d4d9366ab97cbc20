#pragma once
// Test helpers for the bit reader and the hit extraction: a bit writer that
// places values at any bit of a payload, a composer of whole damage records
// at any byte offset and bit shift, and the literal (slow, obvious)
// extraction used as the oracle for the fast one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/bitstream.h"
#include "engine/hits/hit_record.h"

namespace vyx::test {

// Writes little-endian bit strings into a byte buffer: bit k is the bit of
// value 2^(k mod 8) in byte k div 8. Writes past the end are dropped.
class BitWriter {
public:
    explicit BitWriter(Bytes& bytes) : bytes_(bytes) {}

    void bits(size_t position, uint64_t value, int count);
    void u8(size_t position, uint8_t value) { bits(position, value, 8); }
    void u16(size_t position, uint16_t value) { bits(position, value, 16); }
    void u32(size_t position, uint32_t value) { bits(position, value, 32); }
    void bytes(size_t position, std::string_view text);
    void bytes(size_t position, const Bytes& data);

private:
    Bytes& bytes_;
};

// Deterministic filler bytes.
Bytes random_bytes(size_t size, uint32_t seed);

uint32_t float_bits(float value);
uint64_t double_bits(double value);
Bytes le32_bytes(uint32_t value);
Bytes le64_bytes(uint64_t value);

// One of F1..F9 as it goes on the wire: the separator, the length as written,
// and the data bytes written after it (normally `len` of them).
struct FieldSpec {
    uint8_t sep = 0;
    uint32_t len = 0;
    Bytes data;
};
FieldSpec f32_field(float value, uint8_t sep = 0);
FieldSpec i32_field(int32_t value, uint8_t sep = 0);
FieldSpec f64_field(double value, uint8_t sep = 0);

// A damage record and what stands around it. The default is a plausible hit:
// F1..F4 4-byte fields, F5 the 8-byte field that holds the verification copy,
// F6, F7 and F9 4-byte fields, F8 an 8-byte field.
struct RecordSpec {
    size_t byte_offset = 250;
    int bit_shift = 0;
    uint32_t f0_bits = 0x44c80000;  // 1600.0f
    uint32_t f0_len = 4;
    // The verification copy 49 bytes after the record start.
    bool write_copy = true;
    uint32_t copy_len = 4;
    std::optional<uint32_t> copy_bits;  // defaults to f0_bits
    // Character id: the length prefix (defaults to the text's size) and bytes.
    std::string char_id = "1012";
    std::optional<uint32_t> char_id_len;
    std::vector<FieldSpec> fields = default_fields();
    // false: only F1's separator 12 is written, the rest stays as it was
    // (for records packed closely into one payload).
    bool write_fields = true;
    // GE_MARKER and the handle, placed in the realigned payload of this
    // record's shift at index ge_index.
    std::optional<uint16_t> ge_handle = 0x1234;
    size_t ge_index = 8;

    static std::vector<FieldSpec> default_fields();
};

// The bit position of index i of the realigned payload for bit shift s.
size_t realigned_bit(size_t index, int bit_shift);

// Writes the record into payload (which must already have its size).
void write_record(Bytes& payload, const RecordSpec& spec);
// A payload of the given size and seed with one record in it.
Bytes payload_with(const RecordSpec& spec, size_t size = 500, uint32_t seed = 1);

// The extraction written out as the plain algorithm: every byte offset, every
// bit shift, a 24-bit test each, reads through decode_shifted_bytes and
// read_field, a realigned payload per accepted record.
std::vector<std::string> reference_extract(ByteView data);

// One line per hit record naming every value extract_full_hit sets; equal
// lines mean equal records.
std::string describe(const HitRecord& hit);
std::vector<std::string> describe_all(const std::vector<HitRecord>& hits);

}  // namespace vyx::test
