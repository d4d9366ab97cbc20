/*
 * Checks the dashboard's report scan and its number, time and duration formats. The scan tests
 * write small JSON reports into a temporary base directory, run the scan and inspect the
 * aggregates, with a console capture counting the lines printed for skipped files. Reports are put
 * in time order first, and usage, bests, histories and trends are then built along that order, so
 * many expectations depend on it. One test runs the scan twice over the same random files, with
 * the normal reader and with a whole-file reader, and requires equal results.
 */
#include "engine/dashboard/dashboard_data.h"

#include <gtest/gtest.h>

#include "engine/reports/report_reading_internal.h"
#include "engine/reports/report_scan_internal.h"
#include "engine/reports/report_summary.h"
#include "support/random_reports.h"
#include "support/test_support.h"

#include <cmath>

namespace vyx::dashboard {
namespace {

// A report file's text with the keys the scan reads.
std::string report(const std::string& ts, double total, const std::string& chars,
                   const std::string& session = "", const std::string& hits = "[{\"elapsed\": 1.0}, {\"elapsed\": 11.0}]",
                   int version = 4) {
    // An empty ts, session or hits leaves its key out, which is how tests get reports without
    // them. chars is the inside of the char_stats object and session is raw JSON, so callers
    // supply the quotes. std::to_string writes the total with six decimals, making it a float in
    // the file. The default hits span 1.0 to 11.0, a duration of 10 seconds.
    std::string s = "{\"version\": " + std::to_string(version);
    if (!ts.empty()) s += ", \"timestamp\": \"" + ts + "\"";
    s += ", \"total_f0\": " + std::to_string(total) + ", \"hit_count\": 7";
    if (!session.empty()) s += ", \"session\": " + session;
    s += ", \"char_stats\": {" + chars + "}";
    if (!hits.empty()) s += ", \"hits\": " + hits;
    return s + "}";
}

class ScanTest : public ::testing::Test {
protected:
    void put(const std::string& name, const std::string& text) { base.write("reports/" + name, text); }
    test::TempBaseDir base;
    test::ConsoleCapture console;
};

TEST_F(ScanTest, MissingOrEmptyFolderGivesDefaults) {
    _DashboardData none = _scan_reports();
    EXPECT_TRUE(none.reports.empty());
    put("notes.txt", "x");
    // The extension match is case-sensitive: this valid report is ignored without a console line,
    // just like the text file.
    put("UPPER.JSON", report("20250101_000000", 5, "\"A\": {\"total_f0\": 5}"));
    _DashboardData empty = _scan_reports();
    EXPECT_EQ(empty.total_fights, 0);
    EXPECT_EQ(empty.total_damage, 0.0);
    EXPECT_TRUE(empty.most_used_char.empty());
    EXPECT_EQ(empty.most_used_count, 0);
    EXPECT_TRUE(empty.char_maxes.empty() && empty.char_usage.empty() && empty.trend_points.empty() &&
                empty.trend_chars.empty() && empty.char_fight_history.empty());
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ScanTest, AggregatesTotalsUsageBestsAndTrends) {
    // File names out of time order; ties in the listing broken by name.
    put("c.json", report("20250103_100000", 900, "\"A\": {\"total_f0\": 300}, \"B\": {\"total_f0\": 600}"));
    // MOB has the largest damage here but must not show up in usage, bests or trends. B is listed
    // before A, which later decides their tie.
    put("a.json", report("20250101_100000", 500, "\"B\": {\"total_f0\": 200}, \"A\": {\"total_f0\": 300}, \"MOB\": {\"total_f0\": 999}"));
    // A fight with MOB alone still counts as a report and gets a trend point, with no characters
    // in it. Its single hit gives a duration of 0.
    put("b.json", report("20250102_100000", 100, "\"MOB\": {\"total_f0\": 100}", "", "[{\"elapsed\": 3.0}]"));
    // Without a timestamp the report sorts first, since the empty string is less than any date. C
    // has no damage value and there are no hits, so its figures must come out as 0.
    put("d.json", report("", 40, "\"C\": {}", "{\"mode\": \"weekly\", \"stage\": 2}", ""));
    _DashboardData d = _scan_reports();
    ASSERT_EQ(d.total_fights, 4);
    // The sum uses each report's own total, 900 + 500 + 100 + 40, not the character damages, which
    // would differ.
    EXPECT_DOUBLE_EQ(d.total_damage, 1540);
    std::vector<std::string> order;
    for (const auto& r : d.reports) order.push_back(r.filepath.filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"d.json", "a.json", "b.json", "c.json"}));
    EXPECT_EQ(d.reports[1].duration, 10.0);
    EXPECT_EQ(d.reports[2].duration, 0.0);
    EXPECT_EQ(d.reports[0].session->find("mode")->as_string()->c_str(), std::string("weekly"));
    EXPECT_EQ(d.reports[1].hit_count, 7);
    // Usage in first-seen order; A and B tie at 2, B first seen earlier (a.json).
    std::vector<std::pair<std::string, int64_t>> usage(d.char_usage.begin(), d.char_usage.end());
    // The scan walks reports in time order and characters in file order: d.json brings C, then
    // a.json brings B and A. c.json lists A first but comes too late to change that.
    EXPECT_EQ(usage, (std::vector<std::pair<std::string, int64_t>>{{"C", 1}, {"B", 2}, {"A", 2}}));
    EXPECT_EQ(d.most_used_char, "B");
    EXPECT_EQ(d.most_used_count, 2);
    // Sorted by usage, highest first, with ties left in first-seen order: B 2, A 2, C 1.
    EXPECT_EQ(d.trend_chars, (std::vector<std::string>{"B", "A", "C"}));
    // Bests: B 600 (c), A 300 from the earlier report (a), C 0.
    ASSERT_EQ(d.char_maxes.size(), 3u);
    EXPECT_EQ(d.char_maxes[0].char_name, "B");
    EXPECT_EQ(d.char_maxes[1].char_name, "A");
    // A deals 300 in both a.json and c.json. An equal value does not replace the best already
    // held, so the earlier report stays.
    EXPECT_EQ(d.char_maxes[1].report_timestamp, "20250101_100000");
    EXPECT_EQ(d.char_maxes[2].char_name, "C");
    EXPECT_EQ(d.char_maxes[2].max_damage, 0.0);
    const auto* a = d.char_fight_history.find("A");
    ASSERT_TRUE(a && a->size() == 2);
    // 300 damage over the 10 seconds between first and last hit. With a duration of 0, as for C
    // below, dps is 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ((*a)[0].dps, 30.0);
    EXPECT_EQ(d.char_fight_history.find("C")->front().dps, 0.0);
    EXPECT_EQ(d.char_fight_history.find("C")->front().timestamp, "");
    ASSERT_EQ(d.trend_points.size(), 4u);
    EXPECT_EQ(d.trend_points[2]._ts, "20250102_100000");
    EXPECT_TRUE(d.trend_points[2].chars.empty());
    EXPECT_EQ(d.trend_points[1].chars, (std::vector<std::pair<std::string, double>>{{"B", 200}, {"A", 300}}));
    EXPECT_FALSE(d.trend_points[1].value("MOB"));
}

TEST_F(ScanTest, EqualTimestampsKeepNameOrder) {
    // Written in reverse name order, so the expected order cannot come from the order of creation.
    // The differing totals, 1 and 2, tell which file became the first trend point.
    put("2.json", report("20250101_000000", 1, "\"A\": {\"total_f0\": 7}"));
    put("1.json", report("20250101_000000", 2, "\"A\": {\"total_f0\": 7}"));
    _DashboardData d = _scan_reports();
    ASSERT_EQ(d.reports.size(), 2u);
    EXPECT_EQ(d.reports[0].filepath.filename(), "1.json");
    EXPECT_EQ(d.trend_points[0]._total, 2.0);
    EXPECT_EQ(d.char_maxes[0].max_damage, 7.0);
}

TEST_F(ScanTest, SkipsBadFilesWithOneLineEachAndOtherVersionsSilently) {
    struct Case {
        std::string name, text;
        // Whether the file must produce a console line; added up as 0 or 1 below. Versions other
        // than 3 and 4, or none, are skipped quietly, while unparsable text and wrongly shaped
        // fields are reported. hits.json has version 3 and is still reported, so that version gets
        // as far as the shape check.
        bool line;
    } cases[] = {
        {"v2.json", report("20250101_000000", 1, "", "", "", 2), false},
        {"v5.json", report("20250101_000000", 1, "", "", "", 5), false},
        {"nover.json", "{\"timestamp\": \"x\"}", false},
        {"broken.json", "{\"version\": 4,", true},
        {"bom.json", "\xEF\xBB\xBF" + report("20250101_000000", 1, ""), true},
        {"badutf.json", "{\"version\": 4, \"timestamp\": \"\xff\"}", true},
        {"array.json", "[1, 2]", false},
        {"shape.json", "{\"version\": 4, \"char_stats\": {\"A\": 5}}", true},
        {"tsnum.json", "{\"version\": 4, \"timestamp\": 5}", true},
        {"hits.json", "{\"version\": 3, \"hits\": [1, 2]}", true},
        {"good.json", report("20250101_000000", 1, "\"A\": {\"total_f0\": 1}"), false},
    };
    int expected_lines = 0;
    for (const auto& c : cases) {
        put(c.name, c.text);
        expected_lines += c.line;
    }
    // Writing a file inside it creates a directory whose name ends in .json. The scan picks it up
    // by name, fails to read it and reports it like a broken file.
    base.write("reports/dir.json/inner", "x");
    ++expected_lines;
    _DashboardData d = _scan_reports();
    ASSERT_EQ(d.total_fights, 1);
    EXPECT_EQ(d.reports[0].version, 4);
    std::vector<std::string> lines = console.lines();
    // An array document has no version, so it is skipped silently.
    EXPECT_EQ(static_cast<int>(lines.size()), expected_lines);
    // rfind with position 0 can match only at the start, so this tests the prefix. The Chinese
    // text is part of the expected console output.
    for (const auto& l : lines) EXPECT_EQ(l.rfind("[REPORT] 戰報解析失敗，跳過: ", 0), 0u) << l;
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("broken.json (") != std::string::npos; }),
              lines.end());
}

TEST_F(ScanTest, IdAndNameAreTwoCharacters) {
    // The scan keys usage by the raw char_stats key and does not merge an id with a name.
    put("a.json", report("20250101_000000", 1, "\"1001\": {\"total_f0\": 1}"));
    put("b.json", report("20250102_000000", 1, "\"Yunxiao\": {\"total_f0\": 1}"));
    EXPECT_EQ(_scan_reports().char_usage.size(), 2u);
}

TEST(DashboardRules, PlayerAndBestDamage) {
    // Only A contributes: MOB is left out despite its 900, and a missing or null total_f0 counts
    // as 0.
    json::ParseResult cs = json::parse(R"({"A": {"total_f0": 500}, "MOB": {"total_f0": 900}, "B": {}, "C": {"total_f0": null}})");
    EXPECT_EQ(player_damage(*cs.value->as_object()), 500.0);
    EXPECT_EQ(player_damage(json::Object{}), 0.0);
    EXPECT_EQ(best_damage({}), 0.0);
    EXPECT_EQ(best_damage({{"a", 100}, {"b", 80}, {"c", 150}, {"d", 120}}), 150.0);
}

TEST(DashboardRules, CombatDuration) {
    // The duration is the last elapsed minus the first, in list order: 9.5 - 2 = 7.5. Hits running
    // backwards, 9 then 2, give 0 and not -7. A hit without elapsed counts as 0, so the last case
    // is 4 - 0.
    struct Case {
        const char* doc;
        double want;
    } cases[] = {
        {R"({})", 0}, {R"({"hits": []})", 0}, {R"({"hits": [{"elapsed": 4}]})", 0},
        {R"({"hits": [{"elapsed": 2}, {"elapsed": 3}, {"elapsed": 9.5}]})", 7.5},
        {R"({"hits": [{"elapsed": 9}, {"elapsed": 2}]})", 0}, {R"({"hits": [{}, {"elapsed": 4}]})", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(combat_duration(*json::parse(c.doc).value), c.want) << c.doc;
}

TEST(DashboardFormat, Number) {
    // Below 1000 the fraction is cut off, so 999.9 gives 999 and -0.7 gives 0 without a sign. From
    // 1000 on the value is rounded, with exact halves going to even: 999.5 thousand becomes 1000K
    // and 1.25 million 1.2M. 1.05 and 1.15 are not exact doubles; the first lies just above and
    // rounds up to 1.1, the second just below and rounds down to 1.1.
    struct Case {
        double val;
        const char* text;
    } cases[] = {{0.5, "0"},         {12.7, "12"},        {999, "999"},         {999.9, "999"},   {1000, "1K"},
                 {1499, "1K"},       {1500, "2K"},        {2500, "2K"},         {3500, "4K"},     {999499, "999K"},
                 {999500, "1000K"},  {999999, "1000K"},   {1000000, "1.0M"},    {1050000, "1.1M"}, {1150000, "1.1M"},
                 {1250000, "1.2M"},  {9999999, "10.0M"},  {-0.7, "0"},          {-1500, "-1500"}, {-5, "-5"}};
    for (const auto& c : cases) EXPECT_EQ(_fmt_number(c.val), c.text) << c.val;
}

// Equal, NaN matching NaN.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
// Compares session contents, since two scans build separate objects; two null sessions match, one
// null does not.
bool same(const SessionPtr& a, const SessionPtr& b) { return a == b || (a && b && *a == *b); }

// Compares two scan results field by field and in order. Sizes are asserted before indexing,
// because a failed ASSERT returns from this helper, though not from the calling test. Damage and
// time values go through same, as random files can yield NaN, which would not equal itself.
void expect_same(const _DashboardData& fast, const _DashboardData& whole) {
    ASSERT_EQ(fast.reports.size(), whole.reports.size());
    for (size_t i = 0; i < fast.reports.size(); ++i) {
        const _ReportSummary& a = fast.reports[i];
        const _ReportSummary& b = whole.reports[i];
        EXPECT_EQ(a.filepath, b.filepath);
        EXPECT_EQ(a.timestamp, b.timestamp);
        EXPECT_TRUE(same(a.total_f0, b.total_f0)) << a.filepath;
        EXPECT_TRUE(same(a.duration, b.duration)) << a.filepath;
        EXPECT_EQ(a.hit_count, b.hit_count);
        EXPECT_EQ(json::Value(a.char_stats), json::Value(b.char_stats));
        EXPECT_TRUE(same(a.session, b.session)) << a.filepath;
        EXPECT_EQ(a.version, b.version);
    }
    EXPECT_EQ(fast.total_fights, whole.total_fights);
    EXPECT_TRUE(same(fast.total_damage, whole.total_damage));
    EXPECT_EQ(fast.most_used_char, whole.most_used_char);
    EXPECT_EQ(fast.most_used_count, whole.most_used_count);
    ASSERT_EQ(fast.char_maxes.size(), whole.char_maxes.size());
    for (size_t i = 0; i < fast.char_maxes.size(); ++i) {
        EXPECT_EQ(fast.char_maxes[i].char_name, whole.char_maxes[i].char_name);
        EXPECT_TRUE(same(fast.char_maxes[i].max_damage, whole.char_maxes[i].max_damage));
        EXPECT_EQ(fast.char_maxes[i].report_timestamp, whole.char_maxes[i].report_timestamp);
        EXPECT_TRUE(same(fast.char_maxes[i].session, whole.char_maxes[i].session));
    }
    ASSERT_EQ(fast.char_usage.size(), whole.char_usage.size());
    // Access by position also checks the insertion order, on which the tie-breaking for the most
    // used character rests.
    for (size_t i = 0; i < fast.char_usage.size(); ++i) EXPECT_EQ(fast.char_usage.at(i), whole.char_usage.at(i));
    ASSERT_EQ(fast.char_fight_history.size(), whole.char_fight_history.size());
    for (size_t i = 0; i < fast.char_fight_history.size(); ++i) {
        const auto& [name, fights] = fast.char_fight_history.at(i);
        const auto& [other_name, other_fights] = whole.char_fight_history.at(i);
        EXPECT_EQ(name, other_name);
        ASSERT_EQ(fights.size(), other_fights.size());
        for (size_t j = 0; j < fights.size(); ++j) {
            EXPECT_EQ(fights[j].timestamp, other_fights[j].timestamp);
            EXPECT_TRUE(same(fights[j].damage, other_fights[j].damage));
            EXPECT_TRUE(same(fights[j].duration, other_fights[j].duration));
            EXPECT_TRUE(same(fights[j].dps, other_fights[j].dps));
        }
    }
    ASSERT_EQ(fast.trend_points.size(), whole.trend_points.size());
    for (size_t i = 0; i < fast.trend_points.size(); ++i) {
        EXPECT_EQ(fast.trend_points[i]._ts, whole.trend_points[i]._ts);
        EXPECT_TRUE(same(fast.trend_points[i]._total, whole.trend_points[i]._total));
        ASSERT_EQ(fast.trend_points[i].chars.size(), whole.trend_points[i].chars.size());
        for (size_t j = 0; j < fast.trend_points[i].chars.size(); ++j) {
            EXPECT_EQ(fast.trend_points[i].chars[j].first, whole.trend_points[i].chars[j].first);
            EXPECT_TRUE(same(fast.trend_points[i].chars[j].second, whole.trend_points[i].chars[j].second));
        }
    }
    EXPECT_EQ(fast.trend_chars, whole.trend_chars);
}

// The summary pass against every file read whole: the same aggregates and
// the same console lines, over random, broken and foreign files.
TEST_F(ScanTest, SummaryPassGivesWhatTheWholeReadGives) {
    test::RandomReports reports(7);
    for (int i = 0; i < 300; ++i) put(reports.name(i), reports.next());
    std::vector<std::pair<size_t, size_t>> told;
    const _DashboardData fast =
        _scan_reports_in(base.path() / "reports", [&](size_t done, size_t total) { told.emplace_back(done, total); });
    // Taken before the second scan, because the capture keeps accumulating lines.
    const std::vector<std::string> fast_lines = console.lines();
    // The lambda limits the lifetime of read_whole: it exists while the second scan runs and is
    // gone before the comparisons start.
    const _DashboardData whole = [&] {
        const ScopedReportScanReader read_whole(parse_report_whole);
        return _scan_reports_in(base.path() / "reports");
    }();
    const std::vector<std::string> all_lines = console.lines();
    // These floors keep the test meaningful: enough files must be accepted and enough rejected, or
    // two nearly empty results would match trivially.
    EXPECT_GT(fast.reports.size(), 20u);
    EXPECT_GT(fast_lines.size(), 20u);
    // The capture now holds both scans' lines one after the other, so the second half must repeat
    // the first exactly, order included.
    ASSERT_EQ(all_lines.size(), 2 * fast_lines.size());
    EXPECT_EQ(std::vector<std::string>(all_lines.begin() + static_cast<std::ptrdiff_t>(fast_lines.size()), all_lines.end()),
              fast_lines);
    expect_same(fast, whole);
    // Progress: every file once, in order, the last one told.
    ASSERT_EQ(told.size(), 300u);
    // Skipped files count towards progress too: 300 calls, from (1, 300) to (300, 300).
    for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], std::make_pair(i + 1, size_t{300}));
}

TEST(DashboardFormat, TimestampDurationAndGrouping) {
    EXPECT_EQ(_fmt_ts(""), "");
    // Thirteen characters, date plus hour and minute, are enough; seconds are dropped. One
    // character less and the text comes back unchanged.
    EXPECT_EQ(_fmt_ts("20250301_1430"), "03/01 14:30");
    EXPECT_EQ(_fmt_ts("20250301_143"), "20250301_143");
    EXPECT_EQ(_fmt_ts("20250301_143022"), "03/01 14:30");
    // Zero and negative durations show a dash, while 0.5 is positive and shows 0:00. Seconds are
    // cut, not rounded, so 59.9 stays 0:59 and 125.7 gives 2:05. Minutes do not roll over into
    // hours: 6000 seconds read 100:00.
    struct Case {
        double s;
        const char* text;
    } cases[] = {{0, "\u2014"}, {-5, "\u2014"}, {0.5, "0:00"},  {59.9, "0:59"},   {61, "1:01"},
                 {600, "10:00"}, {3600, "60:00"}, {6000, "100:00"}, {125.7, "2:05"}};
    for (const auto& c : cases) EXPECT_EQ(_fmt_duration(c.s), c.text) << c.s;
    // The fraction is cut before grouping, so 999.99 does not become 1,000 and -0.4 gives 0
    // without a minus sign.
    EXPECT_EQ(fmt_int_grouped(1234567.9), "1,234,567");
    EXPECT_EQ(fmt_int_grouped(999.99), "999");
    EXPECT_EQ(fmt_int_grouped(1000), "1,000");
    EXPECT_EQ(fmt_int_grouped(0.4), "0");
    EXPECT_EQ(fmt_int_grouped(-0.4), "0");
}

}  // namespace
}  // namespace vyx::dashboard
