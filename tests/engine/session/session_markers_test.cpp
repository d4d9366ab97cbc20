/*
 * Checks how JSON text becomes marker tables, how a marker string becomes a mode record or
 * nothing, and what the tracker does with a data file it cannot use. The table tests go through
 * load_tables, which parses and loads the text, and then compare whole records, so a field that
 * should have kept its default counts too. The file tests write into a temporary base folder,
 * start the console capture and only then build SessionMode, because its constructor reads the
 * files and prints the lines being compared.
 */
#include "engine/session/session_markers.h"

#include "engine/session/session_mode.h"
#include "session_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vyx {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into an unnamed
// namespace inside vyx, so this one stays outside it. It prints a selection of the fields: two
// records that differ only in hp_boss_keys, name_en, station or half look equal in a failure
// message.
void PrintTo(const Classification& record, std::ostream* out) {
    *out << record.mode << " " << record.boss_key << " zh=" << (record.name_zh ? json::dump(*record.name_zh) : "-")
         << " multi=" << record.multi_target << " stage=" << (record.stage ? std::to_string(*record.stage) : "-")
         << " route=" << json::dump(record.route);
}

namespace {

using test::parse_or_fail;

// The entries are arranged to expose lookup order. AdvVision_Boss1 stands before AdvVision_Boss10,
// so taking the first match in file order would give the wrong boss; the two Twin entries and the
// two entries with id 7 differ in their names only, which shows whether the first or the last one
// won.
const char* const TABLE = R"({
  "advvision": [
    {"prefix": "AdvVision_Boss1", "name_zh": "一", "name_en": "One", "hp_boss_keys": ["boss1"]},
    {"prefix": "AdvVision_Boss10", "name_zh": "十", "name_en": "Ten", "mob_spawn": []},
    {"prefix": "AdvVision_Twin", "name_zh": "雙甲", "name_en": "Twin A"},
    {"prefix": "AdvVision_Twin", "name_zh": "雙乙", "name_en": "Twin B"},
    {"prefix": "AdvVision_Mon", "hp_boss_keys": ["mon_x", "boss_y"], "mob_spawn": null}
  ],
  "weekly": [
    {"prefix": "WeeklyClone_Boss1", "name_zh": "週一", "name_en": "W1"}
  ],
  "anomaly_hunt": [
    {"id": "7", "name_zh": "七", "name_en": "Seven"},
    {"id": "12", "marker": "WorldBoss_Boss12", "name_zh": "十二", "name_en": "Twelve"},
    {"id": "0", "marker": "", "name_zh": "零", "name_en": "Zero"},
    {"id": "5", "marker": "WorldBoss_5_Exit", "name_zh": "五", "name_en": "Five"},
    {"id": "7", "name_zh": "七乙", "name_en": "Seven B"}
  ],
  "abyss": [
    {"marker": "Abyss_1_1_0", "name_zh": "深一", "name_en": "Deep 1", "route": 1, "station": 1, "half": 0},
    {"marker": "Abyss_Common_2_1", "name_zh": "深二", "name_en": "Deep 2", "route": "common", "station": 2, "half": 1}
  ]
})";

// Sets only what the families share. The other fields keep their defaults, so comparing against
// this record also requires that the classifier left them alone.
Classification record(std::string mode, std::string boss_key, std::optional<std::string> zh,
                      std::optional<std::string> en) {
    Classification result;
    result.mode = std::move(mode);
    result.boss_key = std::move(boss_key);
    // A name left out keeps the optional empty, which is not the same as an optional holding a
    // JSON null.
    if (zh) {
        result.name_zh = json::Value(*zh);
    }
    if (en) {
        result.name_en = json::Value(*en);
    }
    return result;
}

// No stage is set here: a marker of this family is expected to classify without one.
Classification advvision(std::string key, std::optional<std::string> zh, std::optional<std::string> en,
                         std::vector<std::string> hp_keys, bool multi) {
    Classification result = record("advvision", std::move(key), std::move(zh), std::move(en));
    result.hp_boss_keys = std::move(hp_keys);
    result.multi_target = multi;
    return result;
}

// The stage is the number behind _Lv, read as a number: Lv03 is expected as 3. The boss key is the
// listed prefix without the level.
Classification weekly(std::string key, std::string zh, std::string en, int64_t stage) {
    Classification result = record("weekly", std::move(key), std::move(zh), std::move(en));
    result.stage = stage;
    return result;
}

// The route is a JSON value because the table holds both kinds: the number 1 for Abyss_1_1_0 and
// the text "common" for Abyss_Common_2_1.
Classification abyss(std::string key, std::string zh, std::string en, json::Value route, int station, int half) {
    Classification result = record("abyss", std::move(key), std::move(zh), std::move(en));
    result.route = std::move(route);
    result.station = station;
    result.half = half;
    return result;
}

// Skipped entries do not make a load fail; they only add lines to the log. A test that cares about
// those lines passes logs_out, the others leave it null.
MarkerTables load_tables(std::string_view text, std::vector<std::string>* logs_out = nullptr) {
    MarkerTables tables;
    std::vector<std::string> logs;
    std::string error;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns the tables.
    EXPECT_TRUE(tables.load(parse_or_fail(text), logs, error)) << error;
    if (logs_out != nullptr) {
        *logs_out = logs;
    }
    return tables;
}

// The name becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores. An empty expected means that the marker gives no record.
struct ClassifyCase {
    std::string name;
    std::string marker;
    std::optional<Classification> expected;
};

void PrintTo(const ClassifyCase& value, std::ostream* out) { *out << value.name; }

// The families break ties differently: of two equal advvision prefixes the first wins, of two
// equal anomaly_hunt ids the last. Boss012_IntoBattle drops the leading zero and looks up id 12,
// giving the key WorldBoss_12, while the listed marker WorldBoss_Boss12 reaches the same entry
// under its own text as key. For WeeklyClone_Boss12_Lv3 the prefix WeeklyClone_Boss1 matches and
// leaves "2_Lv3", which is no level, so the result is nothing.
std::vector<ClassifyCase> classify_cases() {
    return {
        {"advvision_longer_prefix_wins", "AdvVision_Boss10_x", advvision("AdvVision_Boss10", "十", "Ten", {}, true)},
        {"advvision_shorter_prefix", "AdvVision_Boss1_x", advvision("AdvVision_Boss1", "一", "One", {"boss1"}, false)},
        {"advvision_equal_prefixes_first_in_file_wins", "AdvVision_Twin_3",
         advvision("AdvVision_Twin", "雙甲", "Twin A", {}, false)},
        {"advvision_null_mob_spawn_still_multi_target_and_names_absent", "AdvVision_Mon",
         advvision("AdvVision_Mon", std::nullopt, std::nullopt, {"mon_x", "boss_y"}, true)},
        {"advvision_unlisted_prefix", "AdvVision_Unknown", std::nullopt},
        {"advvision_exit_text_is_no_family", "AdvVisionExitLoading", std::nullopt},
        {"weekly_level_with_leading_zero", "WeeklyClone_Boss1_Lv03", weekly("WeeklyClone_Boss1", "週一", "W1", 3)},
        {"weekly_without_level", "WeeklyClone_Boss1", std::nullopt},
        {"weekly_empty_level", "WeeklyClone_Boss1_Lv", std::nullopt},
        {"weekly_letter_level", "WeeklyClone_Boss1_Lvx", std::nullopt},
        {"weekly_trailing_letter", "WeeklyClone_Boss1_Lv3x", std::nullopt},
        {"weekly_first_prefix_decides", "WeeklyClone_Boss12_Lv3", std::nullopt},
        {"weekly_unlisted", "WeeklyClone_Boss2_Lv1", std::nullopt},
        {"world_boss_entrance_later_id_wins", "WorldBoss_7_Entrance", record("anomaly_hunt", "WorldBoss_7", "七乙", "Seven B")},
        {"world_boss_entrance_unlisted_id", "WorldBoss_8_Entrance", std::nullopt},
        {"world_boss_exit_unlisted", "WorldBoss_7_Exit", std::nullopt},
        {"world_boss_exit_listed_as_marker", "WorldBoss_5_Exit", record("anomaly_hunt", "WorldBoss_5_Exit", "五", "Five")},
        {"world_boss_listed_marker", "WorldBoss_Boss12", record("anomaly_hunt", "WorldBoss_Boss12", "十二", "Twelve")},
        {"world_boss_unlisted_boss_form", "WorldBoss_Boss13", std::nullopt},
        {"boss0_digits_012_look_up_12", "Boss012_IntoBattle", record("anomaly_hunt", "WorldBoss_12", "十二", "Twelve")},
        {"boss0_digits_000_look_up_0", "Boss000_IntoBattle", record("anomaly_hunt", "WorldBoss_0", "零", "Zero")},
        {"boss0_non_digit", "Boss0a2_IntoBattle", std::nullopt},
        {"boss0_other_ending", "Boss012_Into", std::nullopt},
        {"abyss_listed", "Abyss_1_1_0", abyss("Abyss_1_1_0", "深一", "Deep 1", 1, 1, 0)},
        {"abyss_listed_text_route", "Abyss_Common_2_1", abyss("Abyss_Common_2_1", "深二", "Deep 2", "common", 2, 1)},
        {"abyss_prefix_only", "Abyss_1_1_0_extra", std::nullopt},
        {"no_family", "Other_Marker", std::nullopt},
    };
}

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, GivesTheFamilysRecord) {
    // Loaded once, by the first case that runs, and shared by the rest. The tables are const, so
    // no case can change what a later one sees.
    static const MarkerTables tables = load_tables(TABLE);
    EXPECT_EQ(tables._classify_marker(GetParam().marker), GetParam().expected);
}

// Names each test after its case, in place of the running index GoogleTest would use.
INSTANTIATE_TEST_SUITE_P(Markers, Classify, ::testing::ValuesIn(classify_cases()),
                         [](const auto& info) { return info.param.name; });

// Both markers start with AdvVision_Boss1, so only the length of the prefix can separate them.
// Each table holds the same two entries in opposite order, and the result may not depend on it.
TEST(ClassifyOrder, LongestAdvVisionPrefixWinsInEitherFileOrder) {
    for (const char* table : {R"({"advvision": [{"prefix": "AdvVision_Boss1"}, {"prefix": "AdvVision_Boss10"}]})",
                              R"({"advvision": [{"prefix": "AdvVision_Boss10"}, {"prefix": "AdvVision_Boss1"}]})"}) {
        MarkerTables tables = load_tables(table);
        EXPECT_EQ(tables._classify_marker("AdvVision_Boss10_x")->boss_key, "AdvVision_Boss10") << table;
        EXPECT_EQ(tables._classify_marker("AdvVision_Boss1_x")->boss_key, "AdvVision_Boss1") << table;
    }
}

// The shorter prefix is listed first. If it were tried first it would match, leave "2_Lv3" and end
// the search without a record, as the case weekly_first_prefix_decides shows for a table without
// the longer one.
TEST(ClassifyOrder, LongerWeeklyPrefixIsTestedFirst) {
    MarkerTables tables = load_tables(
        R"({"weekly": [{"prefix": "WeeklyClone_Boss1", "name_zh": "a"}, {"prefix": "WeeklyClone_Boss12", "name_zh": "b"}]})");
    auto result = tables._classify_marker("WeeklyClone_Boss12_Lv3");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->boss_key, "WeeklyClone_Boss12");
    EXPECT_EQ(result->stage, 3);
}

// An absent section counts as an empty one and not as an error: load_tables expects the load to
// succeed, and a marker of each family then finds nothing.
TEST(MarkerTableShape, EmptyObjectClassifiesNothing) {
    MarkerTables tables = load_tables("{}");
    for (const char* marker : {"AdvVision_Boss1", "WeeklyClone_Boss1_Lv1", "WorldBoss_7_Entrance", "Boss007_IntoBattle",
                               "Abyss_1_1_0"}) {
        EXPECT_FALSE(tables._classify_marker(marker)) << marker;
    }
}

// Each section holds at least one bad entry, and advvision and abyss a good one after it, so a
// skip that ended the whole section would show up below.
TEST(MarkerTableShape, BadEntriesAreSkippedWithALineAndTheRestLoads) {
    std::vector<std::string> logs;
    MarkerTables tables = load_tables(R"({
      "advvision": [{"name_zh": "no prefix"}, {"prefix": "AdvVision_Bad", "hp_boss_keys": "boss"},
                    {"prefix": "AdvVision_Nested", "name_zh": {"x": 1}}, {"prefix": "AdvVision_Good"}],
      "weekly": [7],
      "anomaly_hunt": [{"id": 7}, {"id": "8", "marker": 3}],
      "abyss": [{"marker": "Abyss_1_1_0", "route": {"a": 1}}, {"marker": "Abyss_1_1_1", "route": 1}]
    })",
                                      &logs);
    // The lines follow the sections in the order advvision, weekly, anomaly_hunt, abyss. The
    // number is the position in the file's list, counted from 0 with skipped entries included. The
    // weekly entry 7 is not even an object and gets the same reason as an object without a prefix.
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "[SESSION] session_markers.json: skipped advvision entry 0 (no text prefix)",
                        "[SESSION] session_markers.json: skipped advvision entry 1 (hp_boss_keys is not a list of texts)",
                        "[SESSION] session_markers.json: skipped advvision entry 2 (a name is not a scalar)",
                        "[SESSION] session_markers.json: skipped weekly entry 0 (no text prefix)",
                        "[SESSION] session_markers.json: skipped anomaly_hunt entry 0 (no text id)",
                        "[SESSION] session_markers.json: skipped anomaly_hunt entry 1 (marker is not a text)",
                        "[SESSION] session_markers.json: skipped abyss entry 0 (route, station or half is not a scalar)",
                    }));
    EXPECT_TRUE(tables._classify_marker("AdvVision_Good_1"));
    EXPECT_FALSE(tables._classify_marker("AdvVision_Bad_1"));
    auto abyss_record = tables._classify_marker("Abyss_1_1_1");
    ASSERT_TRUE(abyss_record);
    EXPECT_EQ(abyss_record->route, json::Value(1));
    // The entry has only a marker and a route: the absent station reads as JSON null, the absent
    // name as an empty optional.
    EXPECT_TRUE(abyss_record->station.is_null());
    EXPECT_FALSE(abyss_record->name_zh);
}

// Windows editors start a saved file with a byte-order mark: both data files
// load as they would without it.
TEST(MarkerTableFile, LeadingByteOrderMarksAreSkipped) {
    test::TempBaseDir base;
    base.write("data/session_markers.json", std::string("\xEF\xBB\xBF") + test::FIXTURE_MARKERS);
    base.write("data/modes/advvision/advvision_mob.json", std::string("\xEF\xBB\xBF") + test::FIXTURE_MOBS);
    // Starts before the tracker is built, since the constructor prints the two lines.
    test::ConsoleCapture console;
    SessionMode session;
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"[SESSION] HP lookup: 3 boss, 6 stages",
                                                         "[SESSION] Multi-target HP lookup: 1 entries"}));
    // The lines above vouch for the mob file; this spawn vouches for the marker file, because an
    // unlisted marker would start nothing.
    EXPECT_FALSE(session.process_s2c_events({test::spawn("AdvVision_Dragon_1", 3)}).empty());
}

// An empty prefix would match every marker of its family: repeats of one
// spawn would count as another boss each time.
TEST(MarkerTableShape, EmptyPrefixIsSkippedWithALine) {
    std::vector<std::string> logs;
    MarkerTables tables = load_tables(R"({
      "advvision": [{"prefix": "", "name_zh": "空"}, {"prefix": "AdvVision_Good"}],
      "weekly": [{"prefix": "", "name_zh": "空"}, {"prefix": "WeeklyClone_Boss1"}]
    })",
                                      &logs);
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "[SESSION] session_markers.json: skipped advvision entry 0 (empty prefix)",
                        "[SESSION] session_markers.json: skipped weekly entry 0 (empty prefix)",
                    }));
    // This would be a match if the empty prefix had been kept, since every text starts with it.
    EXPECT_FALSE(tables._classify_marker("AdvVision_Other_1"));
    EXPECT_FALSE(tables._classify_marker("WeeklyClone_Other_Lv1"));
    ASSERT_TRUE(tables._classify_marker("AdvVision_Good_1"));
    EXPECT_EQ(tables._classify_marker("AdvVision_Good_1")->boss_key, "AdvVision_Good");
    EXPECT_EQ(tables._classify_marker("WeeklyClone_Boss1_Lv2")->boss_key, "WeeklyClone_Boss1");
}

// Files that cannot be used: the tracker prints the one line, keeps empty
// tables (no spawn starts a session) and builds no stage tables.
struct BadFileCase {
    // Names the test and also picks a special setup: the body compares it with "a_folder".
    std::string name;
    std::optional<std::string> contents;  // nullopt: no file at all
    // Only the start of the line is compared, as the rest can hold a path or the parser's own
    // wording.
    std::string line_start;
};

void PrintTo(const BadFileCase& value, std::ostream* out) { *out << value.name; }

class BadMarkerFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadMarkerFile, GivesOneLineAndEmptyTables) {
    test::TempBaseDir base;
    if (GetParam().contents) {
        base.write("data/session_markers.json", *GetParam().contents);
    }
    // The case has empty contents and not nullopt, so the write above has already created the data
    // folder and a file. That file then makes room for a folder of the same name, which exists but
    // cannot be read as a file.
    if (GetParam().name == "a_folder") {
        const auto path = base.path() / "data" / "session_markers.json";
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    }
    // A good mob file is in place on purpose: the single line expected below then proves that no
    // HP lookup summary is printed once the marker file has failed.
    base.write("data/modes/advvision/advvision_mob.json", test::FIXTURE_MOBS);
    test::ConsoleCapture console;
    SessionMode session;
    auto lines = console.lines();
    // Fatal, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(GetParam().line_start)) << lines[0];
    EXPECT_TRUE(session.process_s2c_events({test::spawn("AdvVision_Dragon_1", 3)}).empty());
    EXPECT_EQ(json::dump(session.get_session_meta()), R"({"mode": "free"})");
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadMarkerFile,
    ::testing::Values(
        BadFileCase{"missing", std::nullopt, "[SESSION] session_markers.json 載入失敗: No such file or directory: "},
        BadFileCase{"broken_json", std::string("{\"advvision\": ["), "[SESSION] session_markers.json 載入失敗: "},
        BadFileCase{"byte_order_mark_alone", std::string("\xEF\xBB\xBF"), "[SESSION] session_markers.json 載入失敗: "},
        BadFileCase{"a_folder", std::string(), "[SESSION] session_markers.json 載入失敗: cannot read "},
        BadFileCase{"top_level_list", std::string("[]"),
                    "[SESSION] session_markers.json 載入失敗: the top level is not an object"},
        BadFileCase{"section_not_a_list", std::string(R"({"advvision": {"prefix": "AdvVision_Dragon"}})"),
                    "[SESSION] session_markers.json 載入失敗: section \"advvision\" is not a list"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vyx
