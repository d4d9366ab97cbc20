#pragma once
// Bit-aligned reads of the game's bit-packed replication data.
//
// Data is a little-endian bit string: bit k is the bit of value 2^(k mod 8)
// in byte k div 8. The decoded byte at bit position p is the 16-bit
// little-endian word at byte p/8 shifted right by p%8, low 8 bits kept, and 0
// as soon as that two-byte window reaches past the end (so the byte starting
// in the data's last byte reads 0 even at shift 0). Reads never fail and
// never log. A position is byte_off*8 + bit_shift + bit offset; only the sum
// matters.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vyx {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Exactly `count` decoded bytes from position byte_off*8 + bit_shift +
// start_bit_offset on; bytes beyond the data come out 0.
Bytes decode_shifted_bytes(ByteView data, size_t byte_off, size_t bit_shift, size_t start_bit_offset, size_t count);

// The same into a caller's buffer (no allocation); out.size() bytes.
void decode_shifted_into(ByteView data, size_t bit_position, std::span<uint8_t> out);

// A field: separator byte, 32-bit little-endian length, then that many data
// bytes. Well formed when 1 <= field_len <= MAX_FIELD_LEN.
inline constexpr uint32_t MAX_FIELD_LEN = 64;

struct FieldRead {
    uint8_t sep = 0;
    uint32_t field_len = 0;   // as read, unchecked
    Bytes field_data;         // empty unless well formed
    size_t consumed = 40;     // 40 + 8*field_len when well formed, else 40
};

FieldRead read_field(ByteView data, size_t byte_off, size_t bit_shift, size_t bit_offset);

}  // namespace vyx
