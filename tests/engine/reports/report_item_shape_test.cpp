// The hits' shape shortcut: what it takes the reader accepts, with the
// same values; the writer's own reports are taken by it.
#include "engine/reports/report_item_shape.h"

#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/json/json_events.h"
#include "engine/reports/load_report.h"
#include "engine/reports/report_file.h"
#include "engine/reports/report_reading_internal.h"
#include "engine/reports/report_summary.h"
#include "support/byte_changes.h"
#include "support/reader_paths.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// Records the shape of the one value it reads, every other scalar marked
// by its place (the others only checked when matching).
struct Recorder {
    ItemShape& shape;
    int scalars = 0;
    void begin_object(const char*) {}
    void end_object(const char*) {}
    void begin_array(const char*) {}
    void end_array(const char*) {}
    json::Next key(std::string_view, const char*) { return json::Next::read; }
    json::Next item(const char*) { return json::Next::read; }
    void scalar(const json::Scalar& value) {
        shape.value(value, scalars % 2 == 0 ? scalars : -1);
        ++scalars;
    }
    void reset() {}
};

// The scalars of a value in order, as json::parse reads them.
void scalars_of(const json::Value& value, std::vector<json::Value>& out) {
    if (const json::Object* object = value.as_object()) {
        for (const auto& [key, member] : *object) scalars_of(member, out);
    } else if (const json::Array* array = value.as_array()) {
        for (const json::Value& item : *array) scalars_of(item, out);
    } else {
        out.push_back(value);
    }
}

const char kItem[] = "{\n  \"F0\": {\n    \"f32\": 12.5,\n    \"int\": 12,\n    \"hex\": \"60cc\"\n  },\n"
                     "  \"list\": [1, null, true, \"x\"],\n  \"char_name\": \"雲霄\",\n  \"e\": {}\n}";

TEST(ItemShapeTest, TakesOnlyWhatTheReaderAcceptsWithItsValues) {
    const char kBytes[] = {' ', '\n', '"', '\\', ',', ':', '{', '}', '[', ']', '0', '7', '-', '.', 'e', 'n', 'x', '\x01', '\xE9'};
    const std::string shape_text = kItem;
    int taken = 0;
    int refused = 0;
    std::vector<std::string> changed = test::single_byte_changes(shape_text, std::string_view(kBytes, sizeof kBytes));
    // Values of other lengths and kinds at the values' places.
    changed.push_back(std::string(kItem).replace(shape_text.find("12.5"), 4, "-1.25e+300"));
    changed.push_back(std::string(kItem).replace(shape_text.find("null"), 4, "\"n\\u00e9\""));
    changed.push_back(std::string(kItem).replace(shape_text.find("12,"), 2, "1e999"));
    for (const std::string& item : changed) {
        // The shape's item, the same again (so its unmarked values are then
        // compared as its bytes), then the changed one, in one text.
        const std::string text = shape_text + "\n" + shape_text + "\n" + item;
        ItemShape shape;
        shape.start(text.data());
        Recorder recorder{shape};
        ASSERT_TRUE(json::read_events(std::string_view(text.data(), shape_text.size()), recorder).ok);
        shape.finish(text.data() + shape_text.size());
        ASSERT_TRUE(shape.usable());
        json::ScalarReader scalars(text);
        std::vector<json::Value> values;
        const auto keep = [&](int, const json::Scalar& value) { values.push_back(json::ValueBuilder::to_value(value)); };
        const char* again = text.data() + shape_text.size() + 1;
        ASSERT_EQ(shape.match<true>(again, text.data() + text.size(), scalars, keep), again + shape_text.size());
        values.clear();
        const char* at = again + shape_text.size() + 1;
        const char* past = shape.match<true>(at, text.data() + text.size(), scalars, keep);
        // What follows the item is the reader's to judge.
        const json::ParseResult parsed = json::parse(item, {.stop_after_value = true});
        if (past == nullptr) {
            ++refused;
            continue;
        }
        ++taken;
        ASSERT_TRUE(parsed) << item;
        EXPECT_EQ(past, at + parsed.end) << item;
        std::vector<json::Value> all;
        scalars_of(*parsed.value, all);
        std::vector<json::Value> expected;
        for (size_t i = 0; i < all.size(); i += 2) expected.push_back(all[i]);
        // A value read by the merged comparison and again by the full one
        // is handed on twice: the last of each place counts.
        ASSERT_GE(values.size(), expected.size()) << item;
        values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(expected.size()));
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(json::dump(values[i]), json::dump(expected[i])) << item;
    }
    EXPECT_GT(taken, 100);
    EXPECT_GT(refused, 1000);
}

HitRecord hit(uint32_t i) {
    HitRecord record;
    record.f0_byte_off = 250;
    record.pkt_size = 500;
    const float damage = static_cast<float>(i * 37 % 1000) + 0.5f;
    std::memcpy(&record.f0_bits, &damage, 4);
    for (int f = 0; f < HitRecord::field_count; ++f) {
        uint8_t bytes[8] = {static_cast<uint8_t>(i), static_cast<uint8_t>(f), 7, 9, 1, 2, 3, 4};
        HitField& field = record.fields[static_cast<size_t>(f)];
        field.sep = static_cast<uint8_t>(12 + 16 * f);
        field.len = f == 4 ? 8 : 4;
        field.data_size = field.len;
        field.data_offset = record.store_bytes(std::span<const uint8_t>(bytes, field.len));
    }
    record.set_char_id(i % 3 == 0 ? "None" : "1001");
    record.ge_handle = static_cast<int32_t>(i % 64);
    record.has_core_fields = true;
    record.elapsed = i * 0.013;
    record.char_name = i % 2 == 0 ? "雲霄" : "MOB";
    return record;
}

TEST(ItemShapeTest, TheWritersReportIsTakenByTheShape) {
    test::TempBaseDir base;
    ReportContents contents;
    contents.timestamp = "20250612_213015";
    contents.duration_s = 12.0;
    constexpr uint32_t kHits = 200;
    for (uint32_t i = 0; i < kHits; ++i) contents.hits.push_back(hit(i));
    contents.session = json::Object{{"mode", "free"}};
    const std::string text = report_text(contents);
    const auto path = base.path() / "fields_20250612_213015.json";
    std::ofstream(path, std::ios::binary) << text;

    size_t before = _hits_taken_by_shape();
    const std::optional<LoadedReport> loaded = load_report(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->hits.size(), kHits);
    // The first hit is read whole and becomes the shape; the rest match it.
    EXPECT_EQ(_hits_taken_by_shape() - before, kHits - 1);
    const std::optional<WholeReport> read_whole = _load_report_whole(path);
    ASSERT_TRUE(read_whole);
    const LoadedReport* whole = &read_whole->report;
    EXPECT_EQ(loaded->group_order, whole->group_order);
    EXPECT_EQ(loaded->hit_count, whole->hit_count);
    EXPECT_EQ(json::Value(loaded->total_f0), json::Value(whole->total_f0));
    EXPECT_EQ(json::Value(loaded->duration), json::Value(whole->duration));

    before = _hits_taken_by_shape();
    const json::ParseResult summary = parse_report_summary(text);
    ASSERT_TRUE(summary);
    EXPECT_EQ(_hits_taken_by_shape() - before, kHits - 1);
    json::ParseResult cut = json::parse(text);
    keep_first_and_last_hit(*cut.value);
    EXPECT_EQ(json::dump(*summary.value), json::dump(*cut.value));
}

// Unforced, as the program reads it: a report the writer wrote is proven
// by the block path (by AVX2 where the processor has it), not left to the
// byte reading.
TEST(ItemShapeTest, TheWritersReportReadsThroughTheBlockPath) {
    ReportContents contents;
    contents.timestamp = "20250612_213015";
    contents.duration_s = 12.0;
    for (uint32_t i = 0; i < 300; ++i) contents.hits.push_back(hit(i));
    contents.session = json::Object{{"mode", "free"}};
    const std::string text = report_text(contents);
    json::SkipAll none;
    const json::ReadOutcome outcome = json::read_events(text, none);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_STREQ(test::path_name(outcome.path), test::path_name(test::expected_long_text_path()));
}

// The byte comparison's SSE2 steps against the plain rule: from every
// start, every length up to 48, with a differing byte at every place, and
// the compared bytes at every distance from the text's end.
TEST(ItemShapeTest, TheSse2ComparisonAgreesWithThePlainOne) {
    std::string text(160, 'a');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length = 0; length <= 48; ++length) {
            // b is a copy of a's bytes earlier in the text; a stands
            // `room` bytes before the end.
            for (size_t room = length; room <= length + 17; ++room) {
                for (size_t place = 0; place <= length + 16; ++place) {
                    std::string copy = text;
                    char* const end = copy.data() + copy.size();
                    char* const a = end - room;
                    char* const b = copy.data() + offset;
                    std::memcpy(b, a, length);
                    if (place < room) a[place] ^= 0x40;
                    ASSERT_EQ(ItemShape::same(a, b, length, end), ItemShape::same_plain(a, b, length, end))
                        << "offset " << offset << " length " << length << " room " << room << " place " << place;
                }
            }
        }
    }
    // Fewer bytes left than asked for is never the same.
    EXPECT_FALSE(ItemShape::same(text.data() + 150, text.data(), 11, text.data() + text.size()));
}

}  // namespace
}  // namespace vyx
