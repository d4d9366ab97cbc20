/*
 * Decodes bytes that start at any bit of the data. The functions that take separate offsets first
 * add them up to one bit position, and decode_shifted_into then does all the shifting and the zero
 * filling past the end. read_field goes through it twice, for the five header bytes and then for
 * the data behind them. Nothing is kept between calls.
 */
#include "engine/base/bitstream.h"

#include <bit>
#include <cstring>
#include <limits>

namespace vyx {

namespace {

// byte_off*8 + bit_shift + offset; a sum that overflows lies past any data, so
// it saturates instead of wrapping back into it.
size_t bit_position(size_t byte_off, size_t bit_shift, size_t offset) {
    // Byte 2, shift 5 and offset 40 give 16 + 5 + 40 = 61.
    size_t position = 0;
    if (__builtin_mul_overflow(byte_off, size_t{8}, &position) ||
        __builtin_add_overflow(position, bit_shift, &position) ||
        __builtin_add_overflow(position, offset, &position)) {
        return std::numeric_limits<size_t>::max();
    }
    return position;
}

uint64_t load_le64(const uint8_t* bytes) {
    uint64_t word = 0;
    // The copy allows any alignment of bytes; the swap below keeps byte 0 in the low bits on
    // big-endian machines too.
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

void store_le64(uint8_t* bytes, uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    std::memcpy(bytes, &word, sizeof word);
}

}  // namespace

void decode_shifted_into(ByteView data, size_t bit_position, std::span<uint8_t> out) {
    const size_t size = data.size();
    const unsigned shift = static_cast<unsigned>(bit_position % 8);
    size_t byte = bit_position / 8;
    size_t i = 0;
    // Eight output bytes per step while nine input bytes are at hand; the
    // byte-wise tail below applies the two-byte-window rule at the end.
    if (size >= 9) {
        // The check above keeps size - 9 from wrapping below zero.
        while (i + 8 <= out.size() && byte <= size - 9) {
            uint64_t word = load_le64(data.data() + byte) >> shift;
            // At shift 3 the word's top three bits are empty and take the low three of the ninth
            // byte, moved up by 61. Shift 0 must skip this, as shifting a 64-bit value by 64 is
            // undefined.
            if (shift != 0) {
                word |= static_cast<uint64_t>(data[byte + 8]) << (64 - shift);
            }
            store_le64(out.data() + i, word);
            i += 8;
            byte += 8;
        }
    }
    for (; i < out.size(); ++i, ++byte) {
        if (byte >= size || byte + 1 >= size) {
            // Every later byte lies further past the end.
            std::memset(out.data() + i, 0, out.size() - i);
            return;
        }
        // Bytes A0 03 at shift 5 give the window 0x03A0 and the output 0x1D.
        const unsigned window = data[byte] | (static_cast<unsigned>(data[byte + 1]) << 8);
        out[i] = static_cast<uint8_t>(window >> shift);
    }
}

Bytes decode_shifted_bytes(ByteView data, size_t byte_off, size_t bit_shift, size_t start_bit_offset, size_t count) {
    Bytes result(count);
    decode_shifted_into(data, bit_position(byte_off, bit_shift, start_bit_offset), result);
    return result;
}

FieldRead read_field(ByteView data, size_t byte_off, size_t bit_shift, size_t bit_offset) {
    FieldRead field;
    const size_t position = bit_position(byte_off, bit_shift, bit_offset);
    uint8_t header[5];
    decode_shifted_into(data, position, header);
    field.sep = header[0];
    field.field_len = static_cast<uint32_t>(header[1]) | (static_cast<uint32_t>(header[2]) << 8) |
                      (static_cast<uint32_t>(header[3]) << 16) | (static_cast<uint32_t>(header[4]) << 24);
    // Checked before the resize, so a garbage length cannot ask for gigabytes. A header wholly
    // past the end reads as length 0 and ends here too.
    if (field.field_len == 0 || field.field_len > MAX_FIELD_LEN) {
        return field;
    }
    field.field_data.resize(field.field_len);
    size_t data_position = position;
    if (__builtin_add_overflow(position, size_t{40}, &data_position)) {
        data_position = std::numeric_limits<size_t>::max();
    }
    decode_shifted_into(data, data_position, field.field_data);
    // A length of 4 gives 72, the distance in bits to whatever follows the field. Data cut short
    // by the end still counts in full, its lacking bytes being 0.
    field.consumed = 40 + 8 * static_cast<size_t>(field.field_len);
    return field;
}

}  // namespace vyx
