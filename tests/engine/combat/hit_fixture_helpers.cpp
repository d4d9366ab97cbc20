/*
 * Builds the raw bytes that the combat tests use as packets. BitWriter places integers and text at
 * any bit offset of a fixed buffer, while the field helpers turn a number into its bit pattern,
 * pack it little-endian and wrap it in a FieldSpec with its separator and byte length.
 */
#include "hit_fixture_helpers.h"

#include <bit>
#include <random>

namespace vyx::test {

void BitWriter::bits(size_t position, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        const size_t bit = position + static_cast<size_t>(i);
        const size_t byte = bit / 8;
        // Bits beyond the buffer are dropped and the buffer does not grow, so a value across the
        // end is written in part.
        if (byte >= bytes_.size()) {
            continue;
        }
        // Lowest bit first: value 5 with count 3 at position 3 sets bits 3 and 5 of byte 0 and
        // clears bit 4.
        const auto mask = static_cast<uint8_t>(1u << (bit % 8));
        if ((value >> i) & 1u) {
            bytes_[byte] |= mask;
        } else {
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
    // A fixed seed gives the same filler on each run.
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

}  // namespace vyx::test
