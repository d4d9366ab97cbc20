/*
 * Checks decoding of bytes that start at any bit position, and of the length-prefixed fields built
 * on it. Hand-worked cases pin the edges, then a bit-by-bit reference recomputes the expected
 * bytes over a sweep of sizes, positions and run lengths. The field tests write a one-byte
 * separator, a 32-bit length and a payload through BitWriter, then read them back. Both groups
 * rest on one rule: a decoded byte needs two source bytes, so a read that starts in the last byte
 * gives 0 even when it is aligned.
 */
#include "engine/base/bitstream.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/hit_fixture_helpers.h"

namespace vyx {
namespace {

using test::BitWriter;
using test::random_bytes;

// The decoded byte built one bit at a time, as the rule reads: 0 once the
// two-byte window at p/8 reaches past the end.
uint8_t bitwise_decoded_byte(ByteView data, size_t position) {
    const size_t byte = position / 8;
    // The window needs both byte and byte + 1, so the last data byte alone never decodes: with one
    // byte 0xff, position 0 gives 0 + 1 >= 1 and the result is 0. Past this check, position + 7
    // falls at most in byte + 1, which keeps the loop below inside the data.
    if (byte + 1 >= data.size()) {
        return 0;
    }
    uint8_t result = 0;
    for (size_t j = 0; j < 8; ++j) {
        const size_t bit = position + j;
        // Bits count from the least significant end in both source and result. For 12 34 at
        // position 4, the high half of 0x12 supplies the low four bits (1) and the low half of
        // 0x34 the high four (4), giving 0x41.
        result |= static_cast<uint8_t>(((data[bit / 8] >> (bit % 8)) & 1u) << j);
    }
    return result;
}

// Taking int lets the tables list plain literals without a cast for each; only the low eight bits
// of a value are kept.
Bytes bytes_of(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

// The three offsets add up to one bit position, 8 * byte_off + bit_shift + start_bit_offset, and
// expected holds exactly count bytes, zeros past the end included.
struct DecodeCase {
    const char* name;
    Bytes data;
    size_t byte_off;
    size_t bit_shift;
    size_t start_bit_offset;
    size_t count;
    Bytes expected;
};

TEST(DecodeShiftedBytes, ReadsTheTwoByteWindowAndZeroPastTheEnd) {
    const Bytes two = bytes_of({0x12, 0x34});
    // In the shift 7 case the words are 0x0180 >> 7 = 3 and 0x0201 >> 7 = 4, and the third byte
    // starts in the last data byte, so it is 0. In the huge position case, with a 64-bit size_t, 8
    // * byte_off would wrap to 2^64 - 8 and the second byte to position 0, where 0x12 would be
    // read; the expected zeros rule that out.
    const std::vector<DecodeCase> cases = {
        {"position 0 of 12 34", two, 0, 0, 0, 1, bytes_of({0x12})},
        {"position 4: word 3412 shifted by 4", two, 0, 4, 0, 1, bytes_of({0x41})},
        {"position 4 as a bit offset", two, 0, 0, 4, 1, bytes_of({0x41})},
        {"position 8: last byte reads 0", two, 1, 0, 0, 1, bytes_of({0x00})},
        {"run over the whole data ends in 0", two, 0, 0, 0, 2, bytes_of({0x12, 0x00})},
        {"length 1 at position 0", bytes_of({0xff}), 0, 0, 0, 1, bytes_of({0x00})},
        {"length 1 at position 3", bytes_of({0xff}), 0, 3, 0, 2, bytes_of({0x00, 0x00})},
        {"empty data", Bytes{}, 0, 0, 0, 3, bytes_of({0, 0, 0})},
        {"count 0", two, 0, 0, 0, 0, Bytes{}},
        {"count 0 beyond the end", two, 50, 0, 0, 0, Bytes{}},
        {"run starting beyond the end", two, 5, 2, 9, 4, bytes_of({0, 0, 0, 0})},
        {"shift 7 across bytes", bytes_of({0x80, 0x01, 0x02}), 0, 7, 0, 3, bytes_of({0x03, 0x04, 0x00})},
        {"bit shift above 7 carries into the byte", bytes_of({0x00, 0xab, 0xcd}), 0, 8, 0, 2, bytes_of({0xab, 0x00})},
        {"huge position reads zeros", two, std::numeric_limits<size_t>::max() / 4, 0, 0, 2, bytes_of({0, 0})},
        {"position that overflows reads zeros", two, 1, std::numeric_limits<size_t>::max(), 1, 1, bytes_of({0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_shifted_bytes(c.data, c.byte_off, c.bit_shift, c.start_bit_offset, c.count), c.expected)
            << c.name;
    }
}

// Oracle: every position and run length over data of every size from 0 to
// 40 bytes (covering the word-wide path and its tail) against the bit-at-a-
// time rule.
TEST(DecodeShiftedBytes, MatchesTheBitwiseRuleEverywhere) {
    for (size_t size = 0; size <= 40; ++size) {
        const Bytes data = random_bytes(size, static_cast<uint32_t>(size) + 7);
        // The extra 24 positions start runs up to three bytes past the end, and give the empty
        // data some positions to test as well.
        for (size_t position = 0; position < 8 * size + 24; ++position) {
            // The run of size + 2 is longer than the data, so even from position 0 it has to cross
            // the end and finish in zeros.
            for (size_t count : {size_t{1}, size_t{3}, size_t{8}, size_t{9}, size_t{17}, size + 2}) {
                Bytes expected(count);
                for (size_t i = 0; i < count; ++i) {
                    expected[i] = bitwise_decoded_byte(data, position + 8 * i);
                }
                ASSERT_EQ(decode_shifted_bytes(data, 0, 0, position, count), expected)
                    << "size " << size << " position " << position << " count " << count;
                // The buffer starts as 0xee so that a byte left unwritten shows up, above all past
                // the end, where the right value is 0 and a zeroed buffer would hide the omission.
                Bytes into(count, 0xee);
                decode_shifted_into(data, position, into);
                ASSERT_EQ(into, expected) << "into: size " << size << " position " << position;
            }
        }
    }
}

TEST(DecodeShiftedBytes, SplitsOfOnePositionAgree) {
    const Bytes data = random_bytes(64, 3);
    // This is bit 173. Each split below adds up to it: 21 * 8 + 5, 20 * 8 + 13 and 10 * 8 + 3 + 90
    // all give 173, so bit_shift and offset may exceed 7 and carry into the byte position.
    const size_t position = 8 * 21 + 5;
    const Bytes expected = decode_shifted_bytes(data, 0, 0, position, 12);
    struct Split {
        size_t byte_off;
        size_t bit_shift;
        size_t offset;
    };
    for (const Split& split : {Split{21, 5, 0}, Split{0, position, 0}, Split{20, 13, 0}, Split{10, 3, 90},
                               Split{0, 0, position}}) {
        EXPECT_EQ(decode_shifted_bytes(data, split.byte_off, split.bit_shift, split.offset, 12), expected)
            << split.byte_off << "/" << split.bit_shift << "/" << split.offset;
        // The bytes here are arbitrary, so no particular field is expected; the two reads only
        // have to agree with each other.
        const FieldRead a = read_field(data, split.byte_off, split.bit_shift, split.offset);
        const FieldRead b = read_field(data, 0, 0, position);
        EXPECT_EQ(a.sep, b.sep);
        EXPECT_EQ(a.field_len, b.field_len);
        EXPECT_EQ(a.field_data, b.field_data);
        EXPECT_EQ(a.consumed, b.consumed);
    }
}

// The written and expected lengths are separate because a length cut by the end of the data reads
// back smaller than it was written.
struct FieldCase {
    const char* name;
    size_t data_size;
    uint32_t written_len;
    size_t position;       // where the field is written and read
    uint8_t expected_sep;
    uint32_t expected_len;
    size_t expected_data_size;
    // Counted in bits: 8 for the separator, 32 for the length and 8 for each data byte returned,
    // so length 10 gives 40 + 80 = 120.
    size_t expected_consumed;
};

TEST(ReadField, LengthsAndTruncation) {
    // A length of 64 is the largest here whose data is read; at 65 field_len still reports 65, but
    // no data comes back and only the 40 header bits are consumed. With 5 bytes of data the top
    // length byte is lost, leaving 0x00010101, which is again too long to read.
    const std::vector<FieldCase> cases = {
        {"length 1", 200, 1, 13, 0x5a, 1, 1, 48},
        {"length 4", 200, 4, 3, 0x5a, 4, 4, 72},
        {"length 64", 200, 64, 7, 0x5a, 64, 64, 552},
        {"length 65 is not read", 200, 65, 7, 0x5a, 65, 0, 40},
        {"length 0", 200, 0, 7, 0x5a, 0, 0, 40},
        {"length 4294967295", 200, 0xffffffffu, 1, 0x5a, 0xffffffffu, 0, 40},
        // The length's last byte starts in the data's last byte: it reads 0.
        {"length bytes reach the end", 5, 0x01010101u, 0, 0x5a, 0x00010101u, 0, 40},
        {"length bytes beyond the end", 2, 4, 0, 0x5a, 0, 0, 40},
        {"separator beyond the end", 1, 4, 0, 0, 0, 0, 40},
        // Data running past the end keeps its length and reads zeros there.
        {"data past the end", 12, 10, 4, 0x5a, 10, 10, 120},
    };
    for (const auto& c : cases) {
        Bytes data(c.data_size, 0);
        // Some cases write beyond a short buffer, so BitWriter has to accept positions past its
        // end.
        BitWriter writer(data);
        writer.u8(c.position, 0x5a);
        writer.u32(c.position + 8, c.written_len);
        Bytes payload;
        for (size_t i = 0; i < 64; ++i) {
            // The 64 payload bytes run from 0x80 to 0xbf, all different and none zero, so a
            // shifted read or a zero filled in past the end cannot pass for payload.
            payload.push_back(static_cast<uint8_t>(0x80 + i));
        }
        writer.bytes(c.position + 40, payload);

        const FieldRead field = read_field(data, c.position / 8, c.position % 8, 0);
        EXPECT_EQ(field.sep, c.expected_sep) << c.name;
        EXPECT_EQ(field.field_len, c.expected_len) << c.name;
        EXPECT_EQ(field.consumed, c.expected_consumed) << c.name;
        ASSERT_EQ(field.field_data.size(), c.expected_data_size) << c.name;
        // The expected data comes from the plain decoder, which the sweep above checks against the
        // bitwise rule. This also covers the case past the end: from bit 44 of 12 bytes, six bytes
        // are real and the last four are 0.
        EXPECT_EQ(field.field_data, decode_shifted_bytes(data, 0, 0, c.position + 40, c.expected_data_size))
            << c.name;
    }
}

TEST(ReadField, DataBytesAreTheWrittenOnes) {
    // Random surroundings put set bits next to the field, so neighbours leaking into the unaligned
    // read at bit 30 would change the result, which a zeroed buffer might not show.
    Bytes data = random_bytes(40, 9);
    BitWriter writer(data);
    const size_t position = 8 * 3 + 6;
    writer.u8(position, 12);
    writer.u32(position + 8, 5);
    writer.bytes(position + 40, std::string_view("hello"));
    const FieldRead field = read_field(data, 3, 6, 0);
    EXPECT_EQ(field.sep, 12);
    EXPECT_EQ(field.field_len, 5u);
    EXPECT_EQ(std::string(field.field_data.begin(), field.field_data.end()), "hello");
    EXPECT_EQ(field.consumed, 80u);
}

}  // namespace
}  // namespace vyx
