// The report file: its bytes and its figures (hps, ect, duration).
#include "engine/reports/report_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "engine/base/file_io.h"
#include "engine/combat/hit_extraction.h"
#include "support/hit_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// A record with the given elapsed, made by extraction so it is realistic.
HitRecord hit_at(double elapsed, float damage = 100.0f) {
    // The damage is stored as the raw bits of a single, so 100.0f reaches the extractor as its bit
    // pattern and not as a converted integer.
    RecordSpec spec;
    spec.f0_bits = float_bits(damage);
    auto hits = extract_full_hit(payload_with(spec, 400, 5));
    // This check is not fatal because the helper returns a value, and a fatal gtest assertion
    // needs a void function. If extraction finds nothing, the at(0) below throws and ends the test
    // there.
    EXPECT_EQ(hits.size(), 1u);
    HitRecord record = hits.at(0);
    // These fields are set by hand after extraction, so each case picks its own elapsed while the
    // damage fields stay as extracted.
    record.has_core_fields = true;
    record.elapsed = elapsed;
    record.char_name = "1012";
    return record;
}

// The counted hits and the total are passed in apart from the hit list and are not summed from it.
// A case can therefore hold two hits yet count none of them, or give a total that has nothing to
// do with the 100.0 each hit carries.
ReportContents contents_with(std::vector<double> elapsed, int64_t counted, double total_f0, json::Object session) {
    ReportContents contents;
    contents.timestamp = "20250612_213015";
    for (double e : elapsed) {
        contents.hits.push_back(hit_at(e));
    }
    contents.fight_hit_count = counted;
    contents.fight_total_f0 = total_f0;
    contents.session = std::move(session);
    return contents;
}

json::Object session_of(std::initializer_list<json::Object::Member> members) { return json::Object(members); }

TEST(ReportFigures, RatesAndClearTime) {
    const json::Object advvision = session_of({{"mode", "advvision"}, {"latest_f1", 1000.0}});
    struct Case {
        const char* name;
        std::vector<double> elapsed;
        int64_t counted;
        double total_f0;
        json::Object session;
        // An empty optional means that there is no figure at all, which the cases keep apart from
        // a figure of 0.0.
        std::optional<double> hps;
        std::optional<double> ect;
    };
    // The span is last elapsed minus first: 1.0 and 3.0 give 2 s, so 2 counted hits make 1.0 hps.
    // For ect, 3000 damage over 10 s is 300 per second, and a latest_f1 of 1000 takes 3.33 s,
    // given as 3.3. With multi_target the damage done comes off total_stage_hp first: 90000 -
    // 30000 leaves 60000, which at 500 per second takes 120.0 s. Once 100000 is dealt nothing
    // remains and the figure is 0.0.
    const Case cases[] = {
        {"one hit: no span", {1.0}, 1, 500, advvision, std::nullopt, std::nullopt},
        {"two hits two seconds apart", {1.0, 3.0}, 2, 600, session_of({{"mode", "free"}}), 1.0, std::nullopt},
        {"same elapsed: no span", {2.0, 2.0}, 2, 600, advvision, std::nullopt, std::nullopt},
        {"only MOB and markers", {1.0, 3.0}, 0, 0.0, advvision, 0.0, std::nullopt},
        {"free session never estimates", {0.0, 10.0}, 2, 3000, session_of({{"mode", "free"}, {"latest_f1", 10.0}}),
         0.2, std::nullopt},
        {"empty metadata", {0.0, 10.0}, 2, 3000, json::Object{}, 0.2, std::nullopt},
        {"latest_f1 1000 at 300/s", {0.0, 10.0}, 10, 3000, advvision, 1.0, 3.3},
        {"latest_f1 0", {0.0, 10.0}, 10, 3000, session_of({{"mode", "weekly"}, {"latest_f1", 0}}), 1.0, 0.0},
        {"latest_f1 negative", {0.0, 10.0}, 10, 3000, session_of({{"mode", "weekly"}, {"latest_f1", -5.0}}), 1.0,
         0.0},
        {"latest_f1 null", {0.0, 10.0}, 10, 3000, session_of({{"mode", "weekly"}, {"latest_f1", nullptr}}), 1.0,
         std::nullopt},
        {"multi-target total", {0.0, 60.0}, 60, 30000,
         session_of({{"mode", "advvision"}, {"multi_target", true}, {"total_stage_hp", 90000}}), 1.0, 120.0},
        {"multi-target overkill", {0.0, 60.0}, 60, 100000,
         session_of({{"mode", "advvision"}, {"multi_target", true}, {"total_stage_hp", 90000}}), 1.0, 0.0},
        {"multi-target without total ignores latest_f1", {0.0, 60.0}, 60, 30000,
         session_of({{"mode", "advvision"}, {"multi_target", true}, {"total_stage_hp", 0}, {"latest_f1", 5.0}}), 1.0,
         std::nullopt},
        {"multi-target total null", {0.0, 60.0}, 60, 30000,
         session_of({{"mode", "advvision"}, {"multi_target", true}, {"total_stage_hp", nullptr}}), 1.0, std::nullopt},
        {"multi_target false uses latest_f1", {0.0, 10.0}, 10, 3000,
         session_of({{"mode", "advvision"}, {"multi_target", false}, {"latest_f1", 1000.0}}), 1.0, 3.3},
        {"no mode counts as free", {0.0, 10.0}, 10, 3000, session_of({{"latest_f1", 1000.0}}), 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        ReportFigures figures = compute_report_figures(contents_with(c.elapsed, c.counted, c.total_f0, c.session));
        // Comparing optionals checks presence as well as value. The comparison is exact, so 3.3
        // passes only when the figure was rounded to one decimal and is the very double that the
        // literal gives.
        EXPECT_EQ(figures.hps, c.hps) << c.name;
        EXPECT_EQ(figures.ect, c.ect) << c.name;
    }
}

TEST(ReportText, LayoutAndValueForms) {
    // Two hits over 2 s make the 1.0 hps expected below, and the free session leaves ect without a
    // value.
    ReportContents contents = contents_with({1.0, 3.0}, 2, 2675.0, session_of({{"mode", "free"}}));
    contents.duration_s = 95.25;  // exact in binary: the tie goes to the even digit
    CharStats stats;
    stats.hits = 2;
    stats.total_f0 = 2675.0;
    stats.char_id = "1012";
    stats.skills["4660"] = SkillStats{2, 2675.0};
    contents.char_stats["1012"] = stats;
    const std::string text = report_text(contents);

    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It fixes the order of the first three keys, the two-space indent and the CR LF line
    // ends.
    EXPECT_EQ(text.rfind("{\r\n  \"version\": 4,\r\n  \"tool\": \"vyx_main\",\r\n  \"timestamp\": \"20250612_213015\",", 0), 0u);
    EXPECT_NE(text.find("\"duration\": 95.2,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"hit_count\": 2,\r\n"), std::string::npos);
    // A total held as a double keeps its ".0" even when whole, while the hit count above is
    // written as a plain integer.
    EXPECT_NE(text.find("\"total_f0\": 2675.0,\r\n"), std::string::npos);
    // One search string spans all three keys, so it also proves that they are neighbours in this
    // order and that a missing ect is written as null, not left out.
    EXPECT_NE(text.find("\"hps\": 1.0,\r\n  \"ect\": null,\r\n  \"session\": {\r\n    \"mode\": \"free\"\r\n  },"),
              std::string::npos);
    // The text stops at the closing brace, with no line end after it.
    EXPECT_EQ(text.back(), '}');
    // The first LF must be the second half of the first CR LF, so no bare LF comes before it.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    // Readers look for both maps ahead of the hits, in the first 65536 characters.
    const size_t session_at = text.find("\"session\"");
    const size_t stats_at = text.find("\"char_stats\": {");
    const size_t hits_at = text.find("\"hits\": [");
    // A key that is not found gives npos, the greatest size_t. Whichever of the three is missing,
    // one of these comparisons then fails.
    EXPECT_LT(session_at, stats_at);
    EXPECT_LT(stats_at, hits_at);
    EXPECT_LT(hits_at, 65536u);
    // The whole document reads back.
    EXPECT_TRUE(json::parse(text));
}

TEST(ReportText, DurationOfAFightWithoutStartIsTheIntegerZero) {
    ReportContents contents = contents_with({1.0}, 1, 100.0, session_of({{"mode", "free"}}));
    // The character has one hit and no skills, so both the empty map and the rate without a span
    // show up in the text.
    contents.char_stats["1012"] = CharStats{1, 100.0, "1012", {}};
    const std::string text = report_text(contents);
    // The comma belongs to the search string: a value written as 0.0 would not match.
    EXPECT_NE(text.find("\"duration\": 0,\r\n"), std::string::npos);
    // A single hit spans no time, so there is no hps figure. The text then holds the integer 0,
    // where a measured rate of zero would be the double 0.0.
    EXPECT_NE(text.find("\"hps\": 0,\r\n"), std::string::npos);
    // An empty map stays on one line as {}, and the character's own hps closes its object, so no
    // comma follows it.
    EXPECT_NE(text.find("\"skills\": {},\r\n      \"hps\": 0\r\n"), std::string::npos);
}

TEST(ReportText, NonFiniteFieldsAndHugeDamageReadBack) {
    RecordSpec spec;
    spec.f0_bits = 0x7f7fffff;  // the largest single: 340282346638528859811704183484516925440
    spec.fields[7] = f64_field(std::numeric_limits<double>::quiet_NaN(), 0x7c);
    spec.fields[2] = f32_field(std::numeric_limits<float>::infinity(), 0x2c);
    auto hits = extract_full_hit(payload_with(spec, 400, 5));
    ASSERT_EQ(hits.size(), 1u);
    ReportContents contents;
    contents.timestamp = "20250612_213015";
    contents.hits = hits;
    contents.session = session_of({{"mode", "free"}});
    const std::string text = report_text(contents);
    // This value lies just under 2 to the power of 128, far past a 64-bit integer, yet every digit
    // has to be written out.
    EXPECT_NE(text.find("\"int\": 340282346638528859811704183484516925440,"), std::string::npos);
    // NaN and Infinity are written as bare words, which strict JSON does not have, so the
    // project's own parser must accept them for the report to read back.
    EXPECT_NE(text.find("\"f64\": NaN\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"f32\": Infinity,"), std::string::npos);
    json::ParseResult parsed = json::parse(text);
    // This has to be fatal, since the next line dereferences the parsed value.
    ASSERT_TRUE(parsed) << parsed.error;
    // The reference points into the parsed document, which must outlive it.
    const json::Value& f0 = *(*parsed.value->find("hits")->as_array())[0].find("F0");
    // The digits are compared as text, so no conversion to a double can hide a lost digit.
    EXPECT_EQ(f0.find("int")->as_integer()->to_string(), "340282346638528859811704183484516925440");
}

}  // namespace
}  // namespace vyx::test
