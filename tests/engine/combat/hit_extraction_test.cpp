/*
 * Checks extract_full_hit, which searches a payload for damage records that may start at any of
 * eight bit shifts. The table tests shape a RecordSpec, have the support helpers write it as
 * bytes, and compare the returned HitRecords with expected values. extract_checked also holds its
 * result against test::reference_extract, and the oracle tests make that comparison on random,
 * crafted and boundary payloads. A spec must be complete before its payload is built; edits to raw
 * bytes come after that and before extraction.
 */
#include "engine/combat/hit_extraction.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/hit_fixture_helpers.h"

namespace vyx {
namespace {

using test::BitWriter;
using test::f32_field;
using test::f64_field;
using test::FieldSpec;
using test::float_bits;
using test::i32_field;
using test::payload_with;
using test::RecordSpec;

// Every extraction in these tests is also checked against the literal search.
std::vector<HitRecord> extract_checked(const Bytes& payload) {
    // A mismatch is reported with EXPECT_EQ, since the ASSERT macros need a function returning
    // void. The hits still go back to the caller, whose own checks then run as well.
    std::vector<HitRecord> hits = extract_full_hit(payload);
    EXPECT_EQ(test::describe_all(hits), test::reference_extract(payload));
    return hits;
}

// A string_view made from a literal ends at its first NUL, so the wanted size is passed separately
// and the bytes are read through data(). The size must stay inside the literal: "1012\0\0\0" with
// size 7 uses seven of its eight bytes.
std::string id_of(std::string_view text, size_t size) { return std::string(text.data(), size); }

// Baseline for the mutation table, whose cases start from this same default RecordSpec. Values
// that a case leaves alone, such as the id "1012" or the handle 0x1234, are the ones checked here.
TEST(ExtractFullHit, FullHitFixture) {
    const RecordSpec spec;
    const Bytes payload = payload_with(spec);
    const auto hits = extract_checked(payload);
    ASSERT_EQ(hits.size(), 1u);
    const HitRecord& hit = hits[0];
    EXPECT_EQ(hit.f0_byte_off, 250);
    EXPECT_EQ(hit.bit_shift, 0);
    EXPECT_EQ(hit.pkt_size, 500u);
    EXPECT_EQ(hit.f0_bits, float_bits(1600.0f));
    EXPECT_EQ(hit.f0_int(), json::Integer::from_int64(1600));
    EXPECT_EQ(hit.f0_f32(), 1600.0);
    // fields[i] holds F(i+1), so index 0 is F1 and index 4 is F5. With F2 at 120000, far from F0's
    // 1600, and F6 and F7 at 0 and 3, neither death rule applies and the event stays none.
    EXPECT_EQ(hit.field_f32(0), 50000.0);
    EXPECT_EQ(hit.fields[0].sep, 12);
    EXPECT_EQ(hit.field_f32(1), 120000.0);
    EXPECT_EQ(hit.field_i32(2), 17);
    EXPECT_EQ(hit.field_i32(3), -5);
    // F5 holds the verification copy: the value 4, then F0's bits.
    EXPECT_EQ(hit.fields[4].len, 8u);
    // Both words are little-endian: 4 becomes 04 00 00 00, and 1600.0f has the bits 0x44c80000,
    // stored as 00 00 c8 44.
    const Bytes copy = {4, 0, 0, 0, 0x00, 0x00, 0xc8, 0x44};
    EXPECT_EQ(Bytes(hit.field_data(4).begin(), hit.field_data(4).end()), copy);
    EXPECT_EQ(hit.field_i32(5), 0);
    EXPECT_EQ(hit.field_i32(6), 3);
    EXPECT_EQ(hit.field_f64(7), 12.5);
    EXPECT_EQ(hit.fields[7].sep, 0x7c);
    EXPECT_EQ(hit.field_i32(8), 7);
    EXPECT_EQ(hit.char_id(), "1012");
    // At shift 0 the raw header equals the payload bytes from index 10 on, for the header's whole
    // length.
    EXPECT_TRUE(std::equal(hit.raw_header.begin(), hit.raw_header.end(), payload.begin() + 10));
    EXPECT_EQ(hit.ge_handle, 0x1234);
    EXPECT_EQ(hit.event, HitEvent::none);
    EXPECT_FALSE(hit.has_core_fields);
}

// One departure from the default record. change edits the spec before the bytes exist, after edits
// the finished bytes, and check looks at the single hit once its position and F0 bits have matched
// the spec.
struct MutationCase {
    const char* name;
    std::function<void(RecordSpec&)> change;
    size_t payload_size = 500;
    // When false, the result must be empty and check is not called.
    bool found = true;
    std::function<void(const HitRecord&)> check = nullptr;
    // Meant for content a RecordSpec does not describe, such as a second marker or one at a
    // foreign shift. It receives the changed spec so that it can use the record's shift.
    std::function<void(Bytes&, const RecordSpec&)> after = nullptr;
};

// Changes F0 alone. The verification copy follows f0_bits as long as copy_bits is not set, so a
// rejected NaN or infinity is rejected for its value and not for a failed copy.
void set_f0(RecordSpec& spec, float value) { spec.f0_bits = float_bits(value); }

// Without a length the prefix matches the text, so "12" is a length-2 case. Passing one lets the
// prefix disagree with the bytes that follow it.
void set_id(RecordSpec& spec, std::string text, std::optional<uint32_t> length = std::nullopt) {
    spec.char_id = std::move(text);
    spec.char_id_len = length;
}

// Writes GE_MARKER and a handle by hand into the realigned payload of a bit
// shift (the record's own unless given).
void put_marker(Bytes& payload, size_t index, int bit_shift, uint16_t handle) {
    BitWriter writer(payload);
    writer.bytes(test::realigned_bit(index, bit_shift), GE_MARKER);
    // The handle begins 26 bytes after the marker's start and takes two bytes, so the pair needs
    // 28 bytes from index. The cases near the payload's end rest on this sum.
    writer.u16(test::realigned_bit(index + 26, bit_shift), handle);
}

// Builds the table for MutationsOfTheFullHit. Limits are mostly covered by neighbouring cases, one
// just inside and one just outside, so moving a limit in the extractor should break a pair here.
std::vector<MutationCase> mutation_cases() {
    std::vector<MutationCase> cases;
    auto add = [&](MutationCase c) { cases.push_back(std::move(c)); };
    // The expect_ helpers return a closure that holds its own copy of the expected value, because
    // it runs long after the helper's parameter is gone.
    auto expect_id = [](std::string expected) {
        return [expected](const HitRecord& hit) { EXPECT_EQ(hit.char_id(), expected); };
    };
    auto expect_event = [](HitEvent expected) {
        return [expected](const HitRecord& hit) { EXPECT_EQ(hit.event, expected); };
    };
    auto expect_int = [](json::Integer expected) {
        return [expected](const HitRecord& hit) { EXPECT_EQ(hit.f0_int(), expected); };
    };
    auto expect_handle = [](int32_t expected) {
        return [expected](const HitRecord& hit) { EXPECT_EQ(hit.ge_handle, expected); };
    };

    // Character id.
    add({"id 12a", [](RecordSpec& s) { set_id(s, "12a"); }, 500, false});
    add({"id 1 2", [](RecordSpec& s) { set_id(s, "1 2"); }, 500, false});
    add({"id all NUL", [](RecordSpec& s) { set_id(s, std::string(4, '\0')); }, 500, false});
    // Lengths 3 to 9 are accepted. This case and the next three test both sides of each end: 10
    // and 2 fail, 3 and 9 pass.
    add({"id length 10", [](RecordSpec& s) { set_id(s, "1234567890"); }, 500, false});
    add({"id length 2", [](RecordSpec& s) { set_id(s, "12"); }, 500, false});
    add({"id length 3", [](RecordSpec& s) { set_id(s, "123"); }, 500, true, expect_id("123")});
    add({"id length 9", [](RecordSpec& s) { set_id(s, "123456789"); }, 500, true, expect_id("123456789")});
    // The prefix says 7, yet the id is cut at the first NUL and comes back as "1012". Trailing
    // NULs are padding, while a NUL with digits after it rejects the record.
    add({"id digits then NUL inside the length", [](RecordSpec& s) { set_id(s, id_of("1012\0\0\0", 7)); }, 500,
         true, expect_id("1012")});
    // "None" is the one accepted id in this table that is not made of digits, and its case
    // matters.
    add({"id None", [](RecordSpec& s) { set_id(s, "None"); }, 500, true, expect_id("None")});
    add({"id None then NUL", [](RecordSpec& s) { set_id(s, id_of("None\0", 5)); }, 500, true, expect_id("None")});
    add({"id none in lower case", [](RecordSpec& s) { set_id(s, "none"); }, 500, false});
    // The literal is split because "\012" would be read as a single octal escape. Here the bytes
    // are '1', '0', NUL, '1', '2'.
    add({"id interior NUL", [](RecordSpec& s) { set_id(s, id_of("10\0" "12", 5)); }, 500, false});
    // Split for a similar reason: a hex escape takes in every hex digit after it, so the final '2'
    // would become part of the escape.
    add({"id control byte", [](RecordSpec& s) { set_id(s, "10\x01" "2"); }, 500, false});
    add({"id byte 127", [](RecordSpec& s) { set_id(s, "10\x7f" "2"); }, 500, false});
    add({"id byte above 127", [](RecordSpec& s) { set_id(s, "10\xb0" "2"); }, 500, false});
    add({"id leading space", [](RecordSpec& s) { set_id(s, " 12"); }, 500, false});
    // The text is a valid four-digit id, so the huge prefix is the sole reason for rejection.
    add({"id length prefix 4 billion", [](RecordSpec& s) { set_id(s, "1012", 0xffffffffu); }, 500, false});

    // Death markers.
    add({"F6 1 and F7 0: mob_dead", [](RecordSpec& s) { s.fields[5] = i32_field(1); s.fields[6] = i32_field(0); },
         500, true, expect_event(HitEvent::mob_dead)});
    // Both rules hold here: F6 is 1 with F7 0, and F2 equals F0 at 1600. The mob_dead test has to
    // come first.
    add({"mob_dead wins over boss_dead",
         [](RecordSpec& s) {
             s.fields[5] = i32_field(1);
             s.fields[6] = i32_field(0);
             s.fields[1] = f32_field(1600.0f, 0x1c);
         },
         500, true, expect_event(HitEvent::mob_dead)});
    // The eight bytes of 0.0 are all zero, but F7 counts as the integer 0 only at length 4. The
    // mob_dead rule therefore fails and F2 equal to F0 decides.
    add({"F6 1 with an 8-byte F7 falls through to boss_dead",
         [](RecordSpec& s) {
             s.fields[5] = i32_field(1);
             s.fields[6] = f64_field(0.0);
             s.fields[1] = f32_field(1600.0f, 0x1c);
         },
         500, true, expect_event(HitEvent::boss_dead)});
    add({"F6 1 with an 8-byte F7 and no boss condition",
         [](RecordSpec& s) {
             s.fields[5] = i32_field(1);
             s.fields[6] = f64_field(0.0);
         },
         500, true, expect_event(HitEvent::none)});
    add({"F6 0 and F7 1: nothing", [](RecordSpec& s) { s.fields[5] = i32_field(0); s.fields[6] = i32_field(1); },
         500, true, expect_event(HitEvent::none)});
    add({"F0 1000.4 with F2 1000.0: boss_dead",
         [](RecordSpec& s) {
             set_f0(s, 1000.4f);
             s.fields[1] = f32_field(1000.0f);
         },
         500, true, expect_event(HitEvent::boss_dead)});
    // The difference is about 1.4, outside the tolerance; in the case above it is about 0.4.
    add({"F0 1000.4 with F2 999.0: nothing",
         [](RecordSpec& s) {
             set_f0(s, 1000.4f);
             s.fields[1] = f32_field(999.0f);
         },
         500, true, expect_event(HitEvent::none)});
    // 1001 - 1000 is exactly 1.0, so the comparison must be a strict less-than.
    add({"difference of exactly 1.0 is not below the tolerance",
         [](RecordSpec& s) {
             set_f0(s, 1001.0f);
             s.fields[1] = f32_field(1000.0f);
         },
         500, true, expect_event(HitEvent::none)});
    // F2 = 1000.00006103515625 rounds to 1000.0001, and F0 = 1001.00006103515625
    // is then 0.99996 away: the rounded F2 is compared, not the raw one.
    add({"boss_dead compares F2 rounded to 4 decimals",
         [](RecordSpec& s) {
             // The raw floats differ by exactly 1.0, so comparing without the rounding would give
             // none.
             set_f0(s, std::nextafter(1001.0f, 2000.0f));
             s.fields[1] = f32_field(std::nextafter(1000.0f, 2000.0f));
         },
         500, true, expect_event(HitEvent::boss_dead)});
    // F0 is only 0.25 away, well within the tolerance, so it is the demand for a positive F2 that
    // stops the event.
    add({"F2 0.0 never gives boss_dead",
         [](RecordSpec& s) {
             set_f0(s, 0.25f);
             s.fields[1] = f32_field(0.0f);
         },
         500, true, expect_event(HitEvent::none)});
    add({"negative F2 never gives boss_dead",
         [](RecordSpec& s) {
             set_f0(s, -3.0f);
             s.fields[1] = f32_field(-3.0f);
         },
         500, true, expect_event(HitEvent::none)});
    add({"NaN F2 (null) never gives boss_dead",
         [](RecordSpec& s) { s.fields[1] = f32_field(std::numeric_limits<float>::quiet_NaN()); }, 500, true,
         [](const HitRecord& hit) {
             EXPECT_EQ(hit.event, HitEvent::none);
             EXPECT_EQ(hit.field_f32(1), std::nullopt);
             EXPECT_EQ(hit.field_i32(1), 0x7fc00000);
         }});
    // The value equals F0's 1600 but is stored as a double; the rule needs a four-byte F2.
    add({"8-byte F2 never gives boss_dead", [](RecordSpec& s) { s.fields[1] = f64_field(1600.0); }, 500, true,
         expect_event(HitEvent::none)});

    // F0 values.
    add({"F0 NaN is skipped", [](RecordSpec& s) { set_f0(s, std::numeric_limits<float>::quiet_NaN()); }, 500,
         false});
    // An infinite F0 has no integer value, so the record is dropped. In the other fields an
    // infinity is kept, as the F9 case shows.
    add({"F0 infinity is skipped", [](RecordSpec& s) { set_f0(s, std::numeric_limits<float>::infinity()); }, 500,
         false});
    add({"F0 -infinity is skipped", [](RecordSpec& s) { set_f0(s, -std::numeric_limits<float>::infinity()); },
         500, false});
    // Halves round to the even neighbour: 2.5 goes down to 2 and 3.5 goes up to 4. Rounding halves
    // away from zero would give 3 here.
    add({"F0 2.5 gives 2", [](RecordSpec& s) { set_f0(s, 2.5f); }, 500, true,
         expect_int(json::Integer::from_int64(2))});
    add({"F0 3.5 gives 4", [](RecordSpec& s) { set_f0(s, 3.5f); }, 500, true,
         expect_int(json::Integer::from_int64(4))});
    add({"F0 -3.0 is kept", [](RecordSpec& s) { set_f0(s, -3.0f); }, 500, true,
         expect_int(json::Integer::from_int64(-3))});
    // The integer must be a plain zero, while f0_bits still carries the sign bit, since the test
    // loop compares it with the spec.
    add({"F0 -0.0 gives 0", [](RecordSpec& s) { set_f0(s, -0.0f); }, 500, true,
         expect_int(json::Integer::from_int64(0))});
    // The nearest float is 1234.5677490..., so four decimals give 1234.5677 and not the 1234.5678
    // written in the source.
    add({"F0 1234.5678", [](RecordSpec& s) { set_f0(s, 1234.5678f); }, 500, true, [](const HitRecord& hit) {
             EXPECT_EQ(hit.f0_int(), json::Integer::from_int64(1235));
             EXPECT_EQ(hit.f0_f32(), 1234.5677);
             EXPECT_EQ(hit.f0_bits, 0x449a522bu);
         }});
    // FLT_MAX is about 3.4e38, above the signed 128-bit maximum of about 1.7e38, so the integer
    // has to keep its sign apart from a full 128-bit magnitude.
    add({"F0 past the signed 128-bit range", [](RecordSpec& s) { set_f0(s, FLT_MAX); }, 500, true,
         [](const HitRecord& hit) {
             EXPECT_EQ(hit.f0_int().to_string(), "340282346638528859811704183484516925440");
             EXPECT_FALSE(hit.f0_int().negative);
         }});
    add({"F0 negative past the signed 128-bit range", [](RecordSpec& s) { set_f0(s, -FLT_MAX); }, 500, true,
         [](const HitRecord& hit) {
             EXPECT_EQ(hit.f0_int().to_string(), "-340282346638528859811704183484516925440");
         }});
    add({"F0 length 5", [](RecordSpec& s) { s.f0_len = 5; }, 500, false});
    add({"F1 separator 13", [](RecordSpec& s) { s.fields[0].sep = 13; }, 500, false});

    // Verification copy.
    add({"no copy", [](RecordSpec& s) { s.write_copy = false; s.fields[4].data = Bytes(8, 0x55); }, 500, false});
    add({"copy length 5", [](RecordSpec& s) { s.copy_len = 5; }, 500, false});
    // Lowest, middle and sign bit: the copy must match F0 in its whole 32-bit pattern, not merely
    // in its rounded value.
    for (int bit : {0, 13, 31}) {
        add({"copy differs in one value bit", [bit](RecordSpec& s) { s.copy_bits = s.f0_bits ^ (1u << bit); },
             500, false});
    }

    // Field lengths.
    add({"F3 of length 0", [](RecordSpec& s) { s.fields[2] = FieldSpec{0x2c, 0, {}}; }, 500, true,
         [](const HitRecord& hit) {
             EXPECT_EQ(hit.fields[2].len, 0u);
             EXPECT_TRUE(hit.field_data(2).empty());
             EXPECT_EQ(hit.field_i32(3), -5);  // read right after the 40 bits
         }});
    // 64 is the longest field that carries data. Beyond it the length is still reported, but no
    // data bits are consumed, so F4 starts right after F3's separator and length, as it does for
    // length 0.
    add({"F3 of length 65", [](RecordSpec& s) { s.fields[2] = FieldSpec{0x2c, 65, {}}; }, 500, true,
         [](const HitRecord& hit) {
             EXPECT_EQ(hit.fields[2].len, 65u);
             EXPECT_TRUE(hit.field_data(2).empty());
             EXPECT_EQ(hit.field_i32(3), -5);
         }});
    // The largest 32-bit length must not move the read position either. Adding it as a byte count
    // would carry the reader far past the payload and F4 would be lost.
    add({"F3 of length 4294967295", [](RecordSpec& s) { s.fields[2] = FieldSpec{0x2c, 0xffffffffu, {}}; }, 500,
         true, [](const HitRecord& hit) {
             EXPECT_EQ(hit.fields[2].len, 0xffffffffu);
             EXPECT_TRUE(hit.field_data(2).empty());
             EXPECT_EQ(hit.fields[3].sep, 0x3c);
             EXPECT_EQ(hit.field_i32(3), -5);
         }});
    // The longest length that still has data. Byte 63 holds 64, and F8 and F9 reading correctly
    // shows that all 64 bytes were consumed.
    add({"F7 of length 64",
         [](RecordSpec& s) {
             Bytes data(64);
             for (int i = 0; i < 64; ++i) {
                 data[i] = static_cast<uint8_t>(i + 1);
             }
             s.fields[6] = FieldSpec{0x6c, 64, data};
         },
         500, true, [](const HitRecord& hit) {
             ASSERT_EQ(hit.field_data(6).size(), 64u);
             EXPECT_EQ(hit.field_data(6)[63], 64);
             EXPECT_EQ(hit.field_f64(7), 12.5);
             EXPECT_EQ(hit.field_i32(8), 7);
         }});
    // A NaN has no f32 value, but the i32 view returns the same four bytes with their payload bits
    // unchanged.
    add({"F4 of length 4 holding a NaN",
         [](RecordSpec& s) { s.fields[3] = FieldSpec{0x3c, 4, test::le32_bytes(0xffc00001u)}; }, 500, true,
         [](const HitRecord& hit) {
             EXPECT_EQ(hit.field_f32(3), std::nullopt);
             EXPECT_EQ(hit.field_i32(3), static_cast<int32_t>(0xffc00001u));
         }});
    add({"F9 infinite f32 is kept", [](RecordSpec& s) { s.fields[8] = f32_field(-INFINITY); }, 500, true,
         [](const HitRecord& hit) { EXPECT_EQ(hit.field_f32(8), -INFINITY); }});
    // The seventh decimal is 4, so the value rounds down to 0.123456.
    add({"F8 f64 rounded to 6 decimals", [](RecordSpec& s) { s.fields[7] = f64_field(0.12345649999); }, 500, true,
         [](const HitRecord& hit) { EXPECT_EQ(hit.field_f64(7), 0.123456); }});
    // Unlike an f32 NaN, which reads as null, an f64 NaN is returned. value_or(0.0) makes a null
    // fail the isnan check.
    add({"F8 f64 NaN is kept", [](RecordSpec& s) { s.fields[7] = f64_field(std::nan("")); }, 500, true,
         [](const HitRecord& hit) { EXPECT_TRUE(std::isnan(hit.field_f64(7).value_or(0.0))); }});
    add({"F6 of length 3 has neither i32 nor f32", [](RecordSpec& s) { s.fields[5] = FieldSpec{1, 3, {1, 0, 0}}; },
         500, true, [](const HitRecord& hit) {
             EXPECT_EQ(hit.field_i32(5), std::nullopt);
             EXPECT_EQ(hit.field_data(5).size(), 3u);
         }});
    // Four fields of 64 bytes are 256 bytes, which from byte 250 would already run past the
    // default 500, hence the 900. Their separators are changed too and the record is still found;
    // F1's separator is the one that must be 12.
    add({"all fields of length 64 (heap store)",
         [](RecordSpec& s) {
             for (size_t i = 5; i < 9; ++i) {
                 s.fields[i] = FieldSpec{static_cast<uint8_t>(i), 64, Bytes(64, static_cast<uint8_t>(0x10 + i))};
             }
         },
         900, true, [](const HitRecord& hit) {
             EXPECT_EQ(hit.field_i32(3), -5);
             for (int i = 5; i < 9; ++i) {
                 // ASSERT_EQ leaves just this closure, which is enough to keep the indexing below
                 // from reading an empty span.
                 ASSERT_EQ(hit.field_data(i).size(), 64u);
                 EXPECT_EQ(hit.field_data(i)[0], 0x10 + i);
                 EXPECT_EQ(hit.field_data(i)[63], 0x10 + i);
             }
         }});

    // Skill handle.
    add({"no marker: null handle", [](RecordSpec& s) { s.ge_handle.reset(); }, 500, true, expect_handle(-1)});
    // Zero is a real handle, so the absence of a marker is shown by -1. The range up to 65535
    // needs a type wider than 16 bits.
    add({"handle 0", [](RecordSpec& s) { s.ge_handle = 0; }, 500, true, expect_handle(0)});
    add({"handle 65535", [](RecordSpec& s) { s.ge_handle = 65535; }, 500, true, expect_handle(65535)});
    add({"marker at index 0 of the realigned payload", [](RecordSpec& s) { s.ge_index = 0; }, 500, true,
         expect_handle(0x1234)});
    // The record sits at shift 2 and the marker is written at shift 3. The handle lookup uses the
    // realignment of the hit's own shift, so nothing is found.
    add({"marker of another shift's realignment is not seen",
         [](RecordSpec& s) {
             s.bit_shift = 2;
             s.ge_handle.reset();
         },
         500, true, expect_handle(-1),
         [](Bytes& payload, const RecordSpec&) { put_marker(payload, 8, 3, 0x4321); }});
    add({"only the first marker counts",
         [](RecordSpec& s) { s.bit_shift = 5; }, 500, true, expect_handle(0x1234),
         [](Bytes& payload, const RecordSpec& s) { put_marker(payload, 400, s.bit_shift, 0x4321); }});
    // Realigned payload of 468 bytes: g + 28 == 468 still fits, and the
    // handle's high byte, the realigned payload's last byte, is always 0.
    add({"marker at the last index that fits",
         [](RecordSpec& s) {
             s.bit_shift = 3;
             s.ge_handle.reset();
         },
         500, true, expect_handle(0x00cd),
         [](Bytes& payload, const RecordSpec& s) { put_marker(payload, 440, s.bit_shift, 0xabcd); }});
    // 441 + 28 is 469, one more than the 468 bytes of the realigned payload.
    add({"marker one index too near the end",
         [](RecordSpec& s) {
             s.bit_shift = 3;
             s.ge_handle.reset();
         },
         500, true, expect_handle(-1),
         [](Bytes& payload, const RecordSpec& s) { put_marker(payload, 441, s.bit_shift, 0xabcd); }});
    // Neither marker has 28 bytes left, since 445 + 28 and 449 + 28 both exceed 468, so the handle
    // stays null.
    add({"first marker too near the end hides nothing else",
         [](RecordSpec& s) {
             s.bit_shift = 7;
             s.ge_handle.reset();
         },
         500, true, expect_handle(-1),
         [](Bytes& payload, const RecordSpec& s) {
             put_marker(payload, 445, s.bit_shift, 0xabcd);
             put_marker(payload, 449, s.bit_shift, 0xabcd);
         }});

    // Search bounds.
    add({"payload of 259 bytes", [](RecordSpec& s) { s.byte_offset = 200; }, 259, false});
    // The last offset searched is min(size - 59, 700) - 1. For 260 bytes that is 200, equal to the
    // first offset searched, so this is the smallest payload that can give a hit.
    add({"payload of 260 bytes, record at 200", [](RecordSpec& s) { s.byte_offset = 200; }, 260, true});
    add({"payload of 260 bytes, record at 200 shift 7",
         [](RecordSpec& s) {
             s.byte_offset = 200;
             s.bit_shift = 7;
         },
         260, true});
    add({"record at byte 199", [](RecordSpec& s) { s.byte_offset = 199; }, 500, false});
    // This start is one bit before byte 200. The limit is on the byte offset, so a large shift
    // does not bring the record into range.
    add({"record at byte 199 shift 7", [](RecordSpec& s) { s.byte_offset = 199; s.bit_shift = 7; }, 500, false});
    // For 800 bytes, size - 59 is 741 and the cap of 700 applies, which makes 699 the last offset.
    add({"record at byte 699", [](RecordSpec& s) { s.byte_offset = 699; }, 800, true});
    add({"record at byte 700", [](RecordSpec& s) { s.byte_offset = 700; }, 800, false});
    add({"N 300, record at the last offset 240", [](RecordSpec& s) { s.byte_offset = 240; s.bit_shift = 6; },
         300, true, [](const HitRecord& hit) {
             EXPECT_EQ(hit.f0_byte_off, 240);
             EXPECT_EQ(hit.pkt_size, 300u);
             EXPECT_EQ(hit.ge_handle, 0x1234);
             // F6 onward lie past the end and read as zeros.
             EXPECT_EQ(hit.fields[8].len, 0u);
         }});
    add({"N 300, record at 241 is not searched", [](RecordSpec& s) { s.byte_offset = 241; }, 300, false});
    // F8 lies late in the record, so its correct value shows that the fields before it were read
    // at the right bit positions too.
    for (int shift = 0; shift < 8; ++shift) {
        add({"each bit shift", [shift](RecordSpec& s) { s.bit_shift = shift; }, 500, true,
             [shift](const HitRecord& hit) {
                 EXPECT_EQ(hit.bit_shift, shift);
                 EXPECT_EQ(hit.ge_handle, 0x1234);
                 EXPECT_EQ(hit.field_f64(7), 12.5);
             }});
    }
    return cases;
}

// Runs the table in the order change, build, after, extract. An ASSERT that fails in this body
// ends the whole test, so later cases do not run; SCOPED_TRACE names the case that stopped it.
TEST(ExtractFullHit, MutationsOfTheFullHit) {
    for (const auto& c : mutation_cases()) {
        SCOPED_TRACE(c.name);
        RecordSpec spec;
        c.change(spec);
        Bytes payload = payload_with(spec, c.payload_size);
        if (c.after) {
            c.after(payload, spec);
        }
        const auto hits = extract_checked(payload);
        if (!c.found) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].f0_byte_off, spec.byte_offset);
        EXPECT_EQ(hits[0].bit_shift, spec.bit_shift);
        EXPECT_EQ(hits[0].f0_bits, spec.f0_bits);
        if (c.check) {
            c.check(hits[0]);
        }
    }
}

// Records packed into one payload: only the parts the search tests are
// written (length, value, F1's separator, copy, id), 301 bits apart so that
// none of them overlap and every record has its own shift.
std::vector<RecordSpec> packed_records(size_t first_offset, int count) {
    std::vector<RecordSpec> specs;
    for (int k = 0; k < count; ++k) {
        RecordSpec spec;
        // 301 is 37 * 8 + 5, so each step adds 5 to the shift modulo 8: 0, 5, 2, 7, 4, 1, 6, 3,
        // then 0 again for a ninth record. From offset 210, record 1 starts at bit 1981, which is
        // byte 247, shift 5.
        const size_t start = first_offset * 8 + 301 * static_cast<size_t>(k);
        spec.byte_offset = start / 8;
        spec.bit_shift = static_cast<int>(start % 8);
        spec.f0_bits = float_bits(100.0f * static_cast<float>(k + 1));
        // Nine fields need at least 40 bits each for separator and length, 360 in all, which would
        // not fit in the 301-bit spacing.
        spec.write_fields = false;
        spec.ge_handle = static_cast<uint16_t>(k);
        // A marker with its handle takes 28 bytes, so steps of 30 keep them apart.
        spec.ge_index = 560 + 30 * static_cast<size_t>(k);
        spec.char_id = std::to_string(1000 + k);
        specs.push_back(spec);
    }
    return specs;
}

// Records to write in order, and the hits that must survive the two rules for duplicates: one hit
// per bit shift, and one hit per rounded damage value across shifts.
struct MultiCase {
    const char* name;
    std::vector<RecordSpec> records;
    // (byte offset, damage integer) of the hits expected, in order.
    std::vector<std::pair<size_t, int64_t>> expected;
};

std::vector<MultiCase> multi_cases() {
    std::vector<MultiCase> cases;
    {
        MultiCase c{"one hit per shift", packed_records(210, 8), {}};
        for (size_t k = 0; k < 8; ++k) {
            c.expected.emplace_back(c.records[k].byte_offset, 100 * static_cast<int64_t>(k + 1));
        }
        cases.push_back(c);
    }
    {
        // A ninth record repeats the first one's shift 301*8 bits later.
        MultiCase c{"a ninth record at a taken shift", packed_records(210, 9), {}};
        // The ninth record has the new value 900, so its taken shift is what keeps it out of the
        // expected list.
        for (size_t k = 0; k < 8; ++k) {
            c.expected.emplace_back(c.records[k].byte_offset, 100 * static_cast<int64_t>(k + 1));
        }
        cases.push_back(c);
    }
    {
        MultiCase c{"same damage integer at another shift", packed_records(210, 2), {}};
        // 100.4 rounds to 100, the integer already found at shift 0. Repeats are judged by the
        // rounded integer, not by the bits.
        c.records[1].f0_bits = float_bits(100.4f);
        c.expected = {{c.records[0].byte_offset, 100}};
        cases.push_back(c);
    }
    {
        MultiCase c{"same value at the same shift", packed_records(210, 2), {}};
        c.records[1].bit_shift = c.records[0].bit_shift;
        c.records[1].f0_bits = c.records[0].f0_bits;
        c.expected = {{c.records[0].byte_offset, 100}};
        cases.push_back(c);
    }
    {
        MultiCase c{"different damage at the same shift", packed_records(210, 2), {}};
        // Record 1 moves from shift 5 to shift 0. Its value 200 is new, so the drop is due to the
        // shift alone.
        c.records[1].bit_shift = c.records[0].bit_shift;
        c.expected = {{c.records[0].byte_offset, 100}};
        cases.push_back(c);
    }
    {
        MultiCase c{"a bad id does not block its shift", packed_records(210, 2), {}};
        // The first record fails at its id. A shift may be marked as taken only once a record has
        // passed its checks, or the valid second record would be lost.
        c.records[1].bit_shift = c.records[0].bit_shift;
        c.records[0].char_id = "12a";
        c.expected = {{c.records[1].byte_offset, 200}};
        cases.push_back(c);
    }
    {
        MultiCase c{"a NaN value does not block its shift", packed_records(210, 2), {}};
        c.records[1].bit_shift = c.records[0].bit_shift;
        c.records[0].f0_bits = 0x7fc00000;
        // With the copy set to the same NaN bits, the record is turned down for its value rather
        // than for a mismatch.
        c.records[0].copy_bits = 0x7fc00000;
        c.expected = {{c.records[1].byte_offset, 200}};
        cases.push_back(c);
    }
    {
        MultiCase c{"a failed copy does not block its shift", packed_records(210, 2), {}};
        c.records[1].bit_shift = c.records[0].bit_shift;
        // Flips the sign bit in the copy, so the first record fails verification while its value
        // and id stay valid.
        c.records[0].copy_bits = c.records[0].f0_bits ^ 0x80000000u;
        c.expected = {{c.records[1].byte_offset, 200}};
        cases.push_back(c);
    }
    {
        // A repeated value is dropped, but its shift stays open: a third
        // record at that shift with a new value is found.
        MultiCase c{"a repeated value does not block its shift", packed_records(210, 3), {}};
        c.records[1].f0_bits = c.records[0].f0_bits;
        c.records[2].bit_shift = c.records[1].bit_shift;
        c.expected = {{c.records[0].byte_offset, 100}, {c.records[2].byte_offset, 300}};
        cases.push_back(c);
    }
    return cases;
}

TEST(ExtractFullHit, SeveralRecordsInOnePayload) {
    for (const auto& c : multi_cases()) {
        SCOPED_TRACE(c.name);
        // The fixed seed gives the cases the same background bytes, so a run can be repeated
        // exactly.
        Bytes payload = test::random_bytes(900, 5);
        for (const auto& r : c.records) {
            test::write_record(payload, r);
        }
        const auto hits = extract_checked(payload);
        ASSERT_EQ(hits.size(), c.expected.size());
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].f0_byte_off, c.expected[i].first) << i;
            EXPECT_EQ(hits[i].f0_int(), json::Integer::from_int64(c.expected[i].second)) << i;
        }
    }
}

// The shifts run 0, 5, 2, 7 and so on while the hits come back in record order, so results are
// ordered by position and not by shift. Each handle equals k, which shows that a hit reads the
// marker of its own shift.
TEST(ExtractFullHit, OnePerShiftKeepsHandlesAndIds) {
    Bytes payload = test::random_bytes(900, 5);
    const auto records = packed_records(210, 8);
    for (const auto& r : records) {
        test::write_record(payload, r);
    }
    const auto hits = extract_checked(payload);
    ASSERT_EQ(hits.size(), 8u);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(hits[k].bit_shift, records[k].bit_shift);
        EXPECT_EQ(hits[k].char_id(), records[k].char_id);
        EXPECT_EQ(hits[k].ge_handle, static_cast<int32_t>(k));
    }
}

TEST(ExtractFullHit, ShortPayloadsAreEmpty) {
    // These sizes lie below the 260-byte minimum. At 59 the expression size - 59 is zero, and for
    // 0 and 1 an unsigned subtraction would wrap to a huge bound.
    for (size_t size : {size_t{0}, size_t{1}, size_t{59}, size_t{200}, size_t{259}}) {
        Bytes payload(size, 0x04);
        EXPECT_TRUE(extract_full_hit(payload).empty()) << size;
    }
}

// ---- oracle: the fast search against the literal one ----

// Records of random shape written at random places in random order, so that
// they clobber one another: many candidates pass the first tests and fail
// later ones.
Bytes crafted_payload(std::mt19937& rng) {
    // The range starts below 260 so that some payloads have no searchable offset. The standard
    // fixes mt19937's output but not this distribution's algorithm, so payloads may differ between
    // standard libraries.
    const size_t size = std::uniform_int_distribution<size_t>(240, 1000)(rng);
    Bytes payload = test::random_bytes(size, static_cast<uint32_t>(rng()));
    const int background = static_cast<int>(rng() % 4);
    if (background == 1) {
        std::fill(payload.begin(), payload.end(), 0);
    } else if (background == 2) {
        // Dense length-4 prefixes at every shift.
        BitWriter writer(payload);
        // Steps of 19 to 42 bits let some prefixes overlap the one before, and the loop condition
        // keeps each 32-bit write inside the buffer.
        for (size_t bit = rng() % 13; bit + 32 <= size * 8; bit += 19 + rng() % 24) {
            writer.u32(bit, 4);
        }
    } else if (background == 3) {
        for (size_t i = 0; i + 4 <= size; i += 4) {
            payload[i] = 4;
            payload[i + 1] = payload[i + 2] = payload[i + 3] = 0;
        }
    }
    const float values[] = {100.0f, 100.4f, 2.5f, 3.0f, -3.0f, 0.0f, FLT_MAX, 1e10f, NAN, INFINITY};
    const char* ids[] = {"1012", "None", "12a", "", "123456789", "1234567890", "7"};
    const int records = static_cast<int>(rng() % 12);
    for (int k = 0; k < records; ++k) {
        RecordSpec spec;
        const bool near_bounds = rng() % 3 == 0;
        // Last offset searched for this size: 500 bytes give min(441, 700) - 1 = 440. The choices
        // then sit on and right beside both limits; the other branch spreads offsets over 195 to
        // 714, past both ends of the widest range.
        const size_t last = size >= 60 ? std::min<size_t>(size - 59, 700) - 1 : 200;
        const size_t choices[] = {199, 200, 201, last, last + 1, last - 1};
        spec.byte_offset = near_bounds ? choices[rng() % 6] : 195 + rng() % 520;
        spec.bit_shift = static_cast<int>(rng() % 8);
        spec.f0_bits = float_bits(values[rng() % 10]);
        if (rng() % 5 == 0) {
            // One flipped bit in about a fifth of the records sends the search through the failing
            // verification path.
            spec.copy_bits = spec.f0_bits ^ (1u << (rng() % 32));
        }
        if (rng() % 7 == 0) {
            spec.copy_len = 5;
        }
        spec.char_id = ids[rng() % 7];
        if (spec.char_id.empty()) {
            spec.char_id = std::string(5, '\0');
        }
        spec.write_fields = rng() % 4 != 0;
        for (auto& field : spec.fields) {
            // Cases 0 to 2 use lengths that carry no data and case 5 the longest one that does.
            // Case 3 yields 0 or 1, the values the mob_dead rule looks for in F6 and F7, and case
            // 4 can bring F2 close to F0. Two draws in eight keep the field.
            switch (rng() % 8) {
            case 0: field = FieldSpec{field.sep, 0, {}}; break;
            case 1: field = FieldSpec{field.sep, 65, {}}; break;
            case 2: field = FieldSpec{field.sep, 0xffffffffu, {}}; break;
            case 3: field = i32_field(static_cast<int32_t>(rng() % 2), field.sep); break;
            case 4: field = f32_field(values[rng() % 10], field.sep); break;
            case 5: field = FieldSpec{field.sep, 64, Bytes(64, static_cast<uint8_t>(rng()))}; break;
            default: break;
            }
        }
        if (rng() % 3 == 0) {
            spec.ge_handle.reset();
        } else {
            // The realigned payload is 32 bytes shorter than the payload, so the index falls
            // inside it but sometimes leaves fewer than 28 bytes for marker and handle.
            spec.ge_index = rng() % (size - 32);
        }
        test::write_record(payload, spec);
    }
    return payload;
}

TEST(ExtractFullHitOracle, RandomPayloads) {
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        // Sizes run from 250 to 1149, from below the 260-byte minimum to beyond 759, where the 700
        // cap takes over. The seed in the message is enough to rebuild a failing payload.
        const size_t size = 250 + seed % 900;
        const Bytes payload = test::random_bytes(size, seed);
        ASSERT_EQ(test::describe_all(extract_full_hit(payload)), test::reference_extract(payload)) << seed;
    }
}

TEST(ExtractFullHitOracle, CraftedPayloads) {
    std::mt19937 rng(2024);
    size_t found = 0;
    for (int i = 0; i < 6000; ++i) {
        const Bytes payload = crafted_payload(rng);
        const auto hits = extract_full_hit(payload);
        found += hits.size();
        ASSERT_EQ(test::describe_all(hits), test::reference_extract(payload)) << "payload " << i;
    }
    // The generator must actually produce hits, or the oracle proves little.
    EXPECT_GT(found, 1000u);
}

// Places one record at every offset around the limits, at each shift, and checks both the oracle
// and a separately computed expectation, so an error shared by the two searches would still show.
TEST(ExtractFullHitOracle, EveryOffsetAndShiftAtTheBounds) {
    // 260 allows the single offset 200 and 261 allows two. 759 is the first size for which size -
    // 59 reaches 700, so 760 and 1000 must give the same last offset, 699.
    for (size_t size : {size_t{260}, size_t{261}, size_t{300}, size_t{759}, size_t{760}, size_t{1000}}) {
        // Starts two bytes before the first searched offset and runs at least two past the last
        // one.
        for (size_t offset = 198; offset <= std::min<size_t>(size - 58, 702); ++offset) {
            for (int shift = 0; shift < 8; ++shift) {
                RecordSpec spec;
                spec.byte_offset = offset;
                spec.bit_shift = shift;
                // At index 0 the marker fits even in the smallest payload here, where the
                // realigned part has 228 bytes.
                spec.ge_index = 0;
                const Bytes payload = payload_with(spec, size, static_cast<uint32_t>(offset));
                const auto hits = extract_full_hit(payload);
                ASSERT_EQ(test::describe_all(hits), test::reference_extract(payload))
                    << size << "/" << offset << "/" << shift;
                const bool searched = size >= 260 && offset >= 200 && offset <= std::min<size_t>(size - 59, 700) - 1;
                ASSERT_EQ(hits.size(), searched ? 1u : 0u) << size << "/" << offset << "/" << shift;
            }
        }
    }
}

}  // namespace
}  // namespace vyx
