// The loader's one pass against the generic reader: over random and broken
// reports, the same refusals and, value for value, the same report (the
// file's values with the loader's changes, each hit's row and value, the
// statistics, totals, ranking and session).
#include "engine/reports/load_report.h"
#include "engine/reports/report_reading_internal.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/random_reports.h"
#include "support/reader_paths.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// text: the file's bytes when they are the report's text (UTF-8), else
// empty and the hits' spans go unread.
void expect_same_rows(const LoadedReport& fast, const WholeReport& whole, std::string_view text,
                      const std::string& label) {
    ASSERT_EQ(fast.hits.size(), whole.report.hits.size()) << label;
    ASSERT_EQ(whole.hits.size(), whole.report.hits.size()) << label;
    for (size_t i = 0; i < fast.hits.size(); ++i) {
        const ReportHits::Hit& a = fast.hits[i];
        const ReportHits::Hit& b = whole.report.hits[i];
        const std::string at = label + " hit " + std::to_string(i);
        EXPECT_EQ(fast.hits.text(a.char_name), whole.report.hits.text(b.char_name)) << at;
        EXPECT_EQ(fast.hits.text(a.char_id), whole.report.hits.text(b.char_id)) << at;
        EXPECT_EQ(a.ge_handle, b.ge_handle) << at;
        EXPECT_EQ(json::Value(a.elapsed), json::Value(b.elapsed)) << at;  // NaN equals NaN
        EXPECT_EQ(json::Value(a.damage), json::Value(b.damage)) << at;
        EXPECT_EQ(a.event, b.event) << at;
        EXPECT_EQ(a.name_set, b.name_set) << at;
        EXPECT_EQ(a.event_set, b.event_set) << at;
        if (text.empty()) continue;
        // The hit read from its span, byte for byte the generic reader's.
        const json::Object value = _loaded_hit(fast, text, i);
        EXPECT_EQ(value, whole.hits[i]) << at;
        EXPECT_EQ(json::dump(json::Value(value)), json::dump(json::Value(whole.hits[i]))) << at;
    }
}

void expect_same(const std::optional<LoadedReport>& fast, const std::optional<WholeReport>& whole_report,
                 std::string_view text, const std::string& label) {
    ASSERT_EQ(fast.has_value(), whole_report.has_value()) << label;
    if (!whole_report) return;
    const LoadedReport* whole = &whole_report->report;
    // Key order too, and the exact numbers (dump writes each as it is).
    EXPECT_EQ(fast->data, whole->data) << label;
    EXPECT_EQ(json::dump(fast->data), json::dump(whole->data)) << label;
    expect_same_rows(*fast, *whole_report, text, label);
    ASSERT_EQ(fast->char_stats.size(), whole->char_stats.size()) << label;
    for (const auto& [name, stats] : whole->char_stats) {
        const CharStats* other = fast->char_stats.find(name);
        ASSERT_NE(other, nullptr) << label << " " << name;
        EXPECT_EQ(other->hits, stats.hits) << label << " " << name;
        EXPECT_EQ(json::Value(other->total_f0), json::Value(stats.total_f0)) << label << " " << name;
        ASSERT_EQ(other->skills.size(), stats.skills.size()) << label << " " << name;
        for (const auto& [key, skill] : stats.skills) {
            const SkillStats* mine = other->skills.find(key);
            ASSERT_NE(mine, nullptr) << label << " " << name << " " << key;
            EXPECT_EQ(mine->hits, skill.hits) << label;
            EXPECT_EQ(json::Value(mine->total), json::Value(skill.total)) << label;
        }
    }
    EXPECT_EQ(json::Value(fast->total_f0), json::Value(whole->total_f0)) << label;
    EXPECT_EQ(fast->hit_count, whole->hit_count) << label;
    EXPECT_EQ(json::Value(fast->duration), json::Value(whole->duration)) << label;
    EXPECT_EQ(json::Value(fast->dps), json::Value(whole->dps)) << label;
    EXPECT_EQ(fast->group_order, whole->group_order) << label;
    EXPECT_EQ(fast->session, whole->session) << label;
}

// The file loaded each way the reader can read, against the generic
// reader's whole value read byte by byte.
std::optional<WholeReport> expect_same_each_way(const std::filesystem::path& file, const std::string& label) {
    std::optional<WholeReport> whole;
    std::string text;
    {
        const test::ForcedReaderPath bytes(json::ReaderPath::bytes);
        whole = _load_report_whole(file);
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!json::parse(text)) text.clear();  // read in another encoding
    }
    for (const json::ReaderPath path : test::reader_paths()) {
        const test::ForcedReaderPath forced(path);
        expect_same(load_report(file), whole, text, std::string(test::path_name(path)) + " " + label);
    }
    return whole;
}

TEST(LoadReportOracleTest, OnePassEqualsTheGenericReaderOnRandomReports) {
    test::TempBaseDir base;
    test::RandomReports reports(20250613);
    int loaded = 0;
    int with_hits = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string text = reports.next();
        const auto path = base.path() / reports.name(i);
        std::ofstream(path, std::ios::binary) << text;
        const std::optional<WholeReport> whole =
            expect_same_each_way(path, "report " + std::to_string(i) + "\n" + text.substr(0, 300));
        if (HasFatalFailure()) return;
        if (!whole) continue;
        ++loaded;
        if (whole->hits.size() > 2) ++with_hits;
    }
    // Both outcomes were exercised.
    EXPECT_GT(loaded, 120);
    EXPECT_GT(with_hits, 40);
    EXPECT_LT(loaded, 480);
}

TEST(LoadReportOracleTest, UnusualHitsAndListsAgree) {
    test::TempBaseDir base;
    const char* const documents[] = {
        // Repeated and escaped keys within a hit and within a field map.
        R"({"hits": [{"F0": {"int": 5, "int": 7}, "char_name": "A"}]})",
        R"({"hits": [{"char_name": "A", "char_name": "B", "F0": {"int": 1}}]})",
        R"({"hits": [{"F0": {"int": 1}, "F0": {"int": 2}, "char_name": "A"}]})",
        R"({"hits": [{"F0": {"\u0069nt": 9}, "char\u005fname": "A"}]})",
        R"({"hits": [{"F6": {"i32": 1}, "F7": {"i32": 0, "i32": 3}, "char_name": "A"}]})",
        // A field map given twice, once as something else: the last stands.
        R"({"hits":[{"F0":0,"F0":{}}]})",
        R"({"hits": [{"F2": null, "F2": {"f32": 12.5}, "F0": {"f32": 12.0}, "char_name": "A"}]})",
        R"({"hits": [{"F6": [1], "F7": "0", "F6": {"i32": 1}, "F7": {"i32": 0}, "char_name": "A"}]})",
        R"({"hits": [{"F0": {"int": 5}, "F0": 5, "char_name": "A"}]})",
        R"({"hits": [{"F0": {"int": 5}, "F2": {"f32": 1}, "F0": null, "F2": {"f32": 2}}]})",
        R"({"hits": [{"F0": true, "F0": {"int": 1}}, {"F0": true, "F0": {"int": 2}}, {"F0": true, "F0": {"int": 3}}]})",
        // Keys of the lengths of those read, but others.
        R"({"hits": [{"charmed": 7, "elapses": "x", "ge_handlx": "y", "_eventx": 1, "char_namx": 2,)"
        R"( "F0": {"inx": "z", "f3x": [], "int": 4}, "F6": {"i33": "1", "i32": 1}, "F7": {"f32": 0}, "Fx": 1,)"
        R"( "char_name": "A"}]})",
        // Lists given twice or of another kind, in either order.
        R"({"hits": [{"char_name": "A"}], "hits": [{"char_name": "B"}, {"char_name": "C"}]})",
        R"({"hits": {}, "hits": [{"char_name": "B"}]})",
        R"({"hits": [{"char_name": "B"}], "hits": null})",
        R"({"h\u0069ts": [{"char_name": "B"}]})",
        // Names, numbers and marks of every kind the loader reads.
        R"({"hits": [{"char_id": "None", "F0": {"int": 340282366920938463463374607431768211455}, "elapsed": 1e-999}]})",
        R"({"hits": [{"char_id": "1001", "char_name": "a\"b", "F2": {"f32": 12.5}, "F0": {"f32": 12.0}}]})",
        R"({"hits": [{"char_name": "\u96f2", "ge_handle": -0, "elapsed": -0.0, "_event": 3}, {"elapsed": NaN}]})",
        R"({"hits": [{"ge_handle": 123456789012345678901, "char_name": "A", "F0": {"int": -Infinity}}]})",
        R"({"hits": [{"elapsed": 1e22, "F0": {"int": 1e23, "f32": 123456789012345.6}, "char_name": "A"},)"
        R"( {"elapsed": 9007199254740993.0, "F0": {"int": 0.1e-21, "f32": 4.9e-324}, "char_name": "A"},)"
        R"( {"elapsed": 123456789012345e-22, "F0": {"int": -0.0, "f32": 2.5E+3}, "char_name": "A"}]})",
        R"({"hits": [{"ge_handle": 4.5, "char_name": "A"}]})",
        R"({"hits": [{"elapsed": "1", "char_name": "MOB"}, {"elapsed": "1", "char_name": "A"}]})",
        R"({"hits": [{"F6": {"i32": 1.0}, "F7": {"i32": -0}, "char_name": "A"}]})",
        R"({"hits": [{"F6": 1, "char_name": "A"}]})",
        R"({"hits": [{"F6": {"i32": "1"}, "char_name": "A"}]})",
        R"({"hits": [[1], {"char_name": "A"}]})",
        R"({"hits": [{"char_id": 7}]})",
        R"({"hits": [{"char_id": ""}, {"char_id": "1001"}, {"char_id": "1001", "char_name": null}]})",
    };
    int i = 0;
    for (const char* text : documents) {
        const auto path = base.path() / ("unusual_" + std::to_string(i++) + ".json");
        std::ofstream(path, std::ios::binary) << text;
        expect_same_each_way(path, text);
    }
}

// Reports laid out as the writer does, their hits of one shape with values
// of their own (so most are taken by the first one's shape), each shape
// also one with repeated keys, maps that are none or values read as
// containers, and two shapes taking turns.
TEST(LoadReportOracleTest, HitsOfOneShapeAsTheWriterLaysThemOut) {
    test::TempBaseDir base;
    const char* const kHits[] = {
        R"({"f0_byte_off": 250, "F0": {"sep": 12, "len": 4, "f32": #.5, "int": #, "hex": "2b529a44"},)"
        R"( "F2": {"f32": -#e-3}, "F6": {"i32": #}, "F7": {"i32": -#}, "char_id": "None", "ge_handle": #,)"
        R"( "elapsed": #.013, "char_name": "雲霄"})",
        R"({"F0": {"int": #, "int": 7}, "char_name": "A"})",
        R"({"char_name": "a\"b#", "F0": {"f32": #}, "elapsed": #, "_event": "boss_dead"})",
        R"({"char_id": "100#", "char_name": null, "F0": {"int": 34028236692093846346337460743176821145#},)"
        R"( "elapsed": 1e-99#})",
        R"({"F6": #, "char_name": "A"})",
        R"({"elapsed": NaN, "ge_handle": -#, "char_name": "雲#", "F0": {"int": -Infinity, "f32": #}})",
        R"({"char_name": "A#", "elapsed": #})",
        R"({"F7": {"i32": #}, "char_id": "1001", "char_name": "MOB", "elapsed": #})",
    };
    const auto hit = [&](size_t shape, int i) {
        std::string text;
        for (const char* c = kHits[shape]; *c != '\0'; ++c) {
            if (*c == '#') {
                text += std::to_string(i);
            } else {
                text += *c;
            }
        }
        return text;
    };
    int file = 0;
    int parsed = 0;
    int loaded = 0;
    for (size_t shape = 0; shape < std::size(kHits); ++shape) {
        for (const int turns : {0, 1}) {
            std::string hits = "[";
            for (int i = 0; i < 40; ++i) {
                if (i > 0) hits += ", ";
                hits += hit(turns != 0 && i % 7 == 3 ? (shape + 1) % std::size(kHits) : shape, i);
            }
            hits += "]";
            const std::string document = "{\n  \"version\": 4,\n  \"hits\": " +
                                         test::RandomReports::laid_out(hits, 1) + ",\n  \"duration\": 9.5\n}";
            for (const bool windows : {false, true}) {
                const std::string text = windows ? test::RandomReports::crlf(document) : document;
                const auto path = base.path() / ("one_shape_" + std::to_string(file++) + ".json");
                std::ofstream(path, std::ios::binary) << text;
                if (json::parse(text)) ++parsed;
                const size_t taken_before = _hits_taken_by_shape();
                if (expect_same_each_way(path, text.substr(0, 600))) {
                    ++loaded;
                    EXPECT_GT(_hits_taken_by_shape() - taken_before, 0u) << text.substr(0, 600);
                }
                if (HasFailure()) return;
            }
        }
    }
    // Every file is JSON; only the shape of "F6": # (alone, and taking
    // turns with the shape before it) is none the writer gives.
    EXPECT_EQ(file, 32);
    EXPECT_EQ(parsed, 32);
    EXPECT_EQ(loaded, 26);
}

}  // namespace
}  // namespace vyx
