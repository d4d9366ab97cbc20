/*
 * Checks how a hit record is written as JSON and where it keeps the bytes of its fields. For the
 * text, a record built by hand is changed case by case, the same change is made to a known text,
 * and the written result must equal it and survive being read and written again. One more record
 * goes through extraction first, to tie the writer to real payload bytes. The memory tests check
 * by address that usual fields lie inside the object, and that larger ones move to a store which
 * copies share until one of them adds bytes.
 */
#include "engine/hits/hit_record.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "engine/combat/hit_extraction.h"
#include "engine/json/json.h"
#include "support/hit_fixture_helpers.h"

namespace vyx {
namespace {

using test::float_bits;

// The declared len and the stored size are set apart, so a field can claim 65 or 4294967295 bytes
// and hold none. data_size is one byte, so data may have at most 255. What store_bytes returns
// must go into data_offset, or the field cannot find its bytes.
void add_field(HitRecord& hit, int index, uint8_t sep, uint32_t len, const Bytes& data) {
    HitField& field = hit.fields[static_cast<size_t>(index)];
    field.sep = sep;
    field.len = len;
    field.data_size = static_cast<uint8_t>(data.size());
    field.data_offset = hit.store_bytes(data);
}

Bytes hex_bytes(std::string_view hex) {
    Bytes bytes;
    // Reads two digits at a time, so "0a1b" gives 0x0a and 0x1b. The bound i + 1 skips a single
    // digit left at the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Every kind of field map once: 4-byte, 4-byte NaN (f32 null), 8-byte,
// lengths 0, 65 and 4294967295 (no data), 3 bytes (no number keys), 8-byte
// NaN, 4-byte -infinity.
HitRecord base_record() {
    HitRecord hit;
    hit.f0_byte_off = 250;
    hit.bit_shift = 3;
    hit.pkt_size = 512;
    // F0 is kept as raw float bits, not as a number, so its hex text can be exact.
    hit.f0_bits = float_bits(1234.5678f);
    // Little-endian: 00 50 43 47 is 0x47435000, which reads as 50000.0 as a float and 1195593728
    // as an integer.
    add_field(hit, 0, 12, 4, hex_bytes("00504347"));
    add_field(hit, 1, 28, 4, hex_bytes("0000c07f"));
    add_field(hit, 2, 44, 8, hex_bytes("112d4454fb210940"));
    add_field(hit, 3, 60, 0, {});
    add_field(hit, 4, 76, 65, {});
    add_field(hit, 5, 92, 0xffffffffu, {});
    add_field(hit, 6, 108, 3, hex_bytes("010203"));
    add_field(hit, 7, 124, 8, hex_bytes("000000000000f87f"));
    add_field(hit, 8, 140, 4, hex_bytes("000080ff"));
    hit.set_char_id("1012");
    const Bytes header = hex_bytes("0a1b2c3d4e5f60718293");
    // std::copy does not check for room in raw_header. The twenty digits above make ten bytes.
    std::copy(header.begin(), header.end(), hit.raw_header.begin());
    hit.ge_handle = 4660;
    return hit;
}

// F0 comes from f0_bits, so fields[0] is written as F1 and fields[8] as F9. The f32 of F0 has four
// decimals and the f64 of F3 six. A NaN becomes null in a 4-byte field but NaN in an 8-byte one.
const std::string BASE_TEXT =
    R"({"f0_byte_off": 250, "bit_shift": 3, "pkt_size": 512, )"
    R"("F0": {"sep": 12, "len": 4, "f32": 1234.5677, "int": 1235, "hex": "2b529a44"}, )"
    R"("F1": {"sep": 12, "len": 4, "hex": "00504347", "f32": 50000.0, "i32": 1195593728}, )"
    R"("F2": {"sep": 28, "len": 4, "hex": "0000c07f", "f32": null, "i32": 2143289344}, )"
    R"("F3": {"sep": 44, "len": 8, "hex": "112d4454fb210940", "f64": 3.141593}, )"
    R"("F4": {"sep": 60, "len": 0, "hex": ""}, )"
    R"("F5": {"sep": 76, "len": 65, "hex": ""}, )"
    R"("F6": {"sep": 92, "len": 4294967295, "hex": ""}, )"
    R"("F7": {"sep": 108, "len": 3, "hex": "010203"}, )"
    R"("F8": {"sep": 124, "len": 8, "hex": "000000000000f87f", "f64": NaN}, )"
    R"("F9": {"sep": 140, "len": 4, "hex": "000080ff", "f32": -Infinity, "i32": -8388608}, )"
    R"("char_id": "1012", "raw_header_10_20": "0a1b2c3d4e5f60718293", "ge_handle": 4660})";

std::string write_text(const HitRecord& hit, const json::WriteOptions& options = {}) {
    std::string text;
    json::Writer writer(text, options);
    write_hit_record(writer, hit);
    return text;
}

// The record as the reader takes in what write_hit_record wrote.
json::Value read_back(const HitRecord& hit) {
    const std::string text = write_text(hit);
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error << "\n" << text;
    // A text that does not parse has already failed the test above. The null value lets the caller
    // go on without reading an empty result.
    return parsed ? std::move(*parsed.value) : json::Value();
}

// Changes are applied in order, each to the first match. A piece that is not found fails the test,
// so a case cannot pass unnoticed once the base text has moved on.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [from, to] : changes) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// change and text_changes describe the same edit, one on the record and one on its text, and have
// to be kept in step.
struct TextCase {
    const char* name;
    std::function<void(HitRecord&)> change;
    std::vector<std::pair<std::string, std::string>> text_changes;
};

// Must be a verbatim piece of BASE_TEXT, or replaced will not find it.
const std::string F0_BASE = R"("F0": {"sep": 12, "len": 4, "f32": 1234.5677, "int": 1235, "hex": "2b529a44"})";
const std::string TAIL_BASE = R"("ge_handle": 4660})";

// Edges of the number format: 2.5 gives the integer 2 because halves go to the even side, and
// 0.00015 shows as 0.0002 at four decimals. FLT_MAX, about 3.4e38, is beyond the signed 128-bit
// limit of about 1.7e38 but is still written in full. A handle of -1 means null, while 0 is a real
// handle.
std::vector<TextCase> text_cases() {
    return {
        {"base", [](HitRecord&) {}, {}},
        {"F0 100", [](HitRecord& h) { h.f0_bits = float_bits(100.0f); },
         {{F0_BASE, R"("F0": {"sep": 12, "len": 4, "f32": 100.0, "int": 100, "hex": "0000c842"})"}}},
        {"F0 2.5 rounds to even", [](HitRecord& h) { h.f0_bits = float_bits(2.5f); },
         {{F0_BASE, R"("F0": {"sep": 12, "len": 4, "f32": 2.5, "int": 2, "hex": "00002040"})"}}},
        {"F0 -3", [](HitRecord& h) { h.f0_bits = float_bits(-3.0f); },
         {{F0_BASE, R"("F0": {"sep": 12, "len": 4, "f32": -3.0, "int": -3, "hex": "000040c0"})"}}},
        {"F0 past the signed 128-bit range", [](HitRecord& h) { h.f0_bits = float_bits(FLT_MAX); },
         {{F0_BASE, R"("F0": {"sep": 12, "len": 4, "f32": 3.4028234663852886e+38, )"
                    R"("int": 340282346638528859811704183484516925440, "hex": "ffff7f7f"})"}}},
        {"F0 small value", [](HitRecord& h) { h.f0_bits = float_bits(0.00015f); },
         {{F0_BASE, R"("F0": {"sep": 12, "len": 4, "f32": 0.0002, "int": 0, "hex": "52491d39"})"}}},
        {"ge_handle null", [](HitRecord& h) { h.ge_handle = -1; }, {{TAIL_BASE, R"("ge_handle": null})"}}},
        {"ge_handle 0", [](HitRecord& h) { h.ge_handle = 0; }, {{TAIL_BASE, R"("ge_handle": 0})"}}},
        {"ge_handle 65535", [](HitRecord& h) { h.ge_handle = 65535; }, {{TAIL_BASE, R"("ge_handle": 65535})"}}},
        {"mob_dead", [](HitRecord& h) { h.event = HitEvent::mob_dead; },
         {{TAIL_BASE, R"("ge_handle": 4660, "_event": "mob_dead"})"}}},
        {"boss_dead with a null handle", [](HitRecord& h) {
             h.event = HitEvent::boss_dead;
             h.ge_handle = -1;
         },
         {{TAIL_BASE, R"("ge_handle": null, "_event": "boss_dead"})"}}},
        {"core fields", [](HitRecord& h) {
             // This flag brings in elapsed, direction and char_name, which follow the event when
             // there is one. No direction is set here, yet C2S is written.
             h.has_core_fields = true;
             h.elapsed = 12.346;
             h.char_name = "MOB";
             // The character id is text, so this comes out as the string "None" and not as null.
             h.set_char_id("None");
         },
         {{R"("char_id": "1012")", R"("char_id": "None")"},
          {TAIL_BASE, R"("ge_handle": 4660, "elapsed": 12.346, "direction": "C2S", "char_name": "MOB"})"}}},
        {"core fields after the event, whole elapsed, non-ASCII name", [](HitRecord& h) {
             h.event = HitEvent::boss_dead;
             h.has_core_fields = true;
             h.elapsed = 3.0;
             h.char_name = "琳恩";
         },
         {{TAIL_BASE, R"("ge_handle": 4660, "_event": "boss_dead", "elapsed": 3.0, "direction": "C2S", )"
                      R"("char_name": "琳恩"})"}}},
        {"char id of nine digits", [](HitRecord& h) { h.set_char_id("123456789"); },
         {{R"("char_id": "1012")", R"("char_id": "123456789")"}}},
    };
}

TEST(WriteHitRecord, ExactTextInKeyOrder) {
    for (const auto& c : text_cases()) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so changes do not pile up.
        HitRecord hit = base_record();
        c.change(hit);
        const std::string expected = replaced(BASE_TEXT, c.text_changes);
        const std::string text = write_text(hit);
        EXPECT_EQ(text, expected);
        // The text is JSON that the reader takes in whole: written again, it
        // is the same text, keys in the same order.
        const auto parsed = json::parse(text);
        ASSERT_TRUE(parsed) << parsed.error;
        EXPECT_EQ(json::dump(*parsed.value), expected);
    }
}

TEST(WriteHitRecord, IndentedWithCrLfInAnArray) {
    HitRecord hit = base_record();
    // Gives the record a short known last line, null, which the final check looks for.
    hit.ge_handle = -1;
    std::string text;
    json::Writer writer(text, {2, json::LineEnd::crlf});
    // The array puts the record one level deeper: with an indent of 2 its members start at column
    // 4, those of F0 at 6, and its closing brace at 2.
    writer.begin_array();
    write_hit_record(writer, hit);
    writer.end_array();
    const auto parsed = json::parse(text);
    ASSERT_TRUE(parsed) << parsed.error;
    // Layout must not alter the values. The record holds a NaN in F8, so this passes only if two
    // NaN values count as equal.
    EXPECT_EQ(*parsed.value, json::Value(json::Array{read_back(hit)}));
    EXPECT_NE(text.find("\r\n    \"F0\": {\r\n      \"sep\": 12,\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ge_handle\": null\r\n  }\r\n]"), std::string::npos) << text;
}

// The extracted fixture written out: F0 and the fields come from the wire.
TEST(WriteHitRecord, ExtractedFixture) {
    test::RecordSpec spec;
    spec.bit_shift = 5;
    spec.f0_bits = float_bits(1234.5678f);
    spec.fields[5] = test::i32_field(1);
    spec.fields[6] = test::i32_field(0);
    spec.char_id = "None";
    const Bytes payload = test::payload_with(spec);
    const auto hits = extract_full_hit(payload);
    ASSERT_EQ(hits.size(), 1u);
    const json::Value value = read_back(hits[0]);
    const json::Object& record = *value.as_object();
    std::vector<std::string> keys;
    for (const auto& [key, member] : record) {
        keys.push_back(key);
    }
    const std::vector<std::string> expected_keys = {"f0_byte_off", "bit_shift", "pkt_size", "F0", "F1", "F2", "F3",
                                                    "F4", "F5", "F6", "F7", "F8", "F9", "char_id",
                                                    "raw_header_10_20", "ge_handle", "_event"};
    // The order matters as much as the names. _event comes last because an extracted hit has no
    // core fields yet.
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(json::dump(*record.find("F0")),
              R"({"sep": 12, "len": 4, "f32": 1234.5677, "int": 1235, "hex": "2b529a44"})");
    EXPECT_EQ(json::dump(*record.find("F1")),
              R"({"sep": 12, "len": 4, "hex": "00504347", "f32": 50000.0, "i32": 1195593728})");
    // The last four bytes are the bits of F0, 2b529a44. Read together with the first four as a
    // double they give this large number.
    EXPECT_EQ(json::dump(*record.find("F5")), R"({"sep": 76, "len": 8, "hex": "040000002b529a44", )"
                                              R"("f64": 3.1074315011299664e+22})");
    EXPECT_EQ(json::dump(*record.find("F8")), R"({"sep": 124, "len": 8, "hex": "0000000000002940", "f64": 12.5})");
    EXPECT_EQ(*record.find("char_id"), json::Value("None"));
    EXPECT_EQ(*record.find("_event"), json::Value("mob_dead"));
    EXPECT_EQ(*record.find("ge_handle"), json::Value(0x1234));
    EXPECT_EQ(*record.find("bit_shift"), json::Value(5));
}

bool inside(const void* pointer, const HitRecord& hit) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    const auto* begin = reinterpret_cast<const uint8_t*>(&hit);
    // The end is exclusive, so a pointer just past the object does not count as inside.
    return p >= begin && p < begin + sizeof hit;
}

// A kept hit costs sizeof(HitRecord) in the fight's list: the usual 4- and
// 8-byte fields and a short name are stored inside the object itself.
TEST(HitRecordMemory, UsualHitLivesInsideTheRecord) {
    EXPECT_LE(sizeof(HitRecord), 256u);
    const Bytes payload = test::payload_with(test::RecordSpec{});
    auto hits = extract_full_hit(payload);
    ASSERT_EQ(hits.size(), 1u);
    std::vector<HitRecord> kept;
    // A copy on purpose: its fields must point into the copy itself, not back into the extracted
    // hit.
    kept.push_back(hits[0]);
    HitRecord& hit = kept[0];
    hit.has_core_fields = true;
    hit.char_name = "琳恩";  // six bytes: within the string's own buffer
    for (int i = 0; i < HitRecord::field_count; ++i) {
        ASSERT_FALSE(hit.field_data(i).empty()) << i;
        EXPECT_TRUE(inside(hit.field_data(i).data(), hit)) << i;
    }
    EXPECT_TRUE(inside(hit.char_name.data(), hit));
}

TEST(HitRecordMemory, LongFieldsMoveToASharedStore) {
    HitRecord hit;
    for (int i = 0; i < HitRecord::field_count; ++i) {
        // Nine fields of 64 bytes come to 576, far more than the 256 the whole record may take.
        // The fill byte i + 1 tells the fields apart.
        add_field(hit, i, static_cast<uint8_t>(i), 64, Bytes(64, static_cast<uint8_t>(i + 1)));
    }
    for (int i = 0; i < HitRecord::field_count; ++i) {
        ASSERT_EQ(hit.field_data(i).size(), 64u);
        EXPECT_EQ(hit.field_data(i)[0], i + 1);
        EXPECT_EQ(hit.field_data(i)[63], i + 1);
        EXPECT_FALSE(inside(hit.field_data(i).data(), hit));
    }
    // Copies share the store; a copy that stores more takes its own.
    HitRecord copy = hit;
    EXPECT_EQ(copy.field_data(3).data(), hit.field_data(3).data());
    // The store is shared at this point, so writing into it directly would show in hit as well.
    // Field 8 of hit must still read 8 + 1 = 9, and the copy must bring its older bytes along.
    copy.fields[8].data_offset = copy.store_bytes(Bytes(64, 0xee));
    EXPECT_EQ(copy.field_data(8)[0], 0xee);
    EXPECT_EQ(hit.field_data(8)[0], 9);
    EXPECT_EQ(copy.field_data(0)[0], 1);
}

TEST(HitRecordMemory, InlineBytesSpillOnceFull) {
    HitRecord hit;
    // 68 inline bytes, then a 5-byte field that does not fit: everything
    // moves to the store and stays readable.
    for (int i = 0; i < 8; ++i) {
        // Four fields of 4 bytes and four of 13 make 16 + 52 = 68.
        add_field(hit, i, 0, i < 4 ? 4 : 13, Bytes(i < 4 ? 4 : 13, static_cast<uint8_t>(0x30 + i)));
    }
    add_field(hit, 8, 0, 5, Bytes(5, 0x99));
    for (int i = 0; i < 8; ++i) {
        // Looks at the last byte of each field, so a move that cut a field short or shifted its
        // offset would show.
        EXPECT_EQ(hit.field_data(i).back(), 0x30 + i) << i;
    }
    EXPECT_EQ(hit.field_data(8).size(), 5u);
    EXPECT_EQ(hit.field_data(8)[4], 0x99);
}

}  // namespace
}  // namespace vyx
