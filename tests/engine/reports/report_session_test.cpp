/*
 * Checks how a session object is pulled from the head of a report file and how a missing stage
 * number is derived from the target's HP. The first half writes small files into a temporary
 * folder and compares read_report_session, report_head and find_session_object with exact results,
 * mostly at limits and on broken bytes. The second half writes a marker file and a mob table,
 * joins them into a lookup by prefix, and matches a session's hp_max_base against that lookup.
 * HpStageResolver wraps the same join, builds it on the first resolve call and keeps it, so its
 * files must be in place before that call.
 */
#include "engine/reports/report_session.h"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vyx {
namespace {

// Bad test JSON is recorded as a failure, but the test goes on with an empty object, so a later
// mismatch may be just a result of the first one.
json::Object object_of(std::string_view text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed && parsed.value->is_object()) << text;
    return parsed && parsed.value->is_object() ? *parsed.value->as_object() : json::Object{};
}

// A report as the writer lays it out: two-space indent, session ahead of
// char_stats and hits.
constexpr std::string_view kReport = R"({
  "version": 4,
  "tool": "Vyx DPS Dizer",
  "timestamp": "2025-06-15 20:13:20",
  "duration": 95.2,
  "hit_count": 3,
  "total_f0": 12345,
  "hps": 0.03,
  "ect": null,
  "session": {
    "mode": "advvision",
    "boss_key": "AdvVision_Boss01",
    "boss_name_zh": "熔岩巨像",
    "boss_name_en": "Magma Colossus",
    "stage": 3,
    "route": null,
    "station": null,
    "half": null,
    "hp_max_base": 4800000.0
  },
  "char_stats": {"雲霄": {"hits": 3, "total_f0": 12345, "char_id": "1001", "skills": {}}},
  "hits": []
})";

// One input file and its outcome. An expected value of "{}" is an empty session that was found,
// which differs from nullopt, where no session was found.
struct SessionCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> expected;  // the session as JSON text, or none
};

// A failing case reads as its name, not as a dump of its bytes.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class ReadReportSession : public ::testing::TestWithParam<SessionCase> {};

// The session is compared as a parsed object, so spacing in the expected text does not matter,
// while a wrong or missing key does.
TEST_P(ReadReportSession, PicksTheSessionOutOfTheHead) {
    test::TempBaseDir base;
    base.write("reports/fields_x.json", GetParam().bytes);
    const auto session = read_report_session(base.path() / "reports/fields_x.json");
    if (!GetParam().expected) {
        // The streamed part runs only when the check fails, which is when session holds a value,
        // so the dereference never meets an empty optional.
        EXPECT_FALSE(session.has_value()) << json::dump(json::Value(*session));
    } else {
        // This has to be an ASSERT: the next line dereferences session and must not run on an
        // empty optional.
        ASSERT_TRUE(session.has_value());
        EXPECT_EQ(*session, object_of(*GetParam().expected));
    }
}

// Puts a carriage return before each line feed. The input must use bare line feeds, since an
// existing CR LF pair would come out as CR CR LF.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// BraceInsideText gives none because the object ends at the first closing brace: the cut {"mode":
// "abyss", "boss_name_zh": "a} stops inside a string and does not parse. In
// SessionNotAnObjectThenLaterOne a "session" that is a value, and one followed by null, are passed
// over until one is followed by an object, even a nested one. TruncatedUtf8AtEnd holds a complete
// session, yet the two bytes left of a three-byte character at the end reject the whole head.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadReportSession,
    ::testing::Values(
        SessionCase{"IndentedReport", std::string(kReport),
                    R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "boss_name_zh": "熔岩巨像",
                        "boss_name_en": "Magma Colossus", "stage": 3, "route": null, "station": null,
                        "half": null, "hp_max_base": 4800000.0})"},
        SessionCase{"CrLfReport", crlf(kReport), R"({"mode": "advvision", "boss_key": "AdvVision_Boss01",
                        "boss_name_zh": "熔岩巨像", "boss_name_en": "Magma Colossus", "stage": 3, "route": null,
                        "station": null, "half": null, "hp_max_base": 4800000.0})"},
        SessionCase{"FreeSession", R"({"version": 4, "session": {"mode": "free"}, "hits": []})",
                    R"({"mode": "free"})"},
        SessionCase{"EmptySessionObject", R"({"session":{}, "hits": []})", "{}"},
        SessionCase{"NoSession", R"({"version": 4, "char_stats": {}, "hits": []})", std::nullopt},
        SessionCase{"BraceInsideText", R"({"session": {"mode": "abyss", "boss_name_zh": "a}b"}})", std::nullopt},
        SessionCase{"SessionNotAnObjectThenLaterOne",
                    R"({"tool": "session", "session": null, "x": {"session" : {"mode": "weekly"}}})",
                    R"({"mode": "weekly"})"},
        SessionCase{"UnclosedObject", R"({"session": {"mode": "weekly", )", std::nullopt},
        SessionCase{"InvalidUtf8BeforeSession", std::string("{\"tool\": \"\xff\", \"session\": {\"mode\": \"free\"}}"),
                    std::nullopt},
        SessionCase{"TruncatedUtf8AtEnd", std::string("{\"session\": {\"mode\": \"free\"}, \"x\": \"\xe9\x9b"),
                    std::nullopt},
        SessionCase{"ByteOrderMarkKept", std::string("\xef\xbb\xbf") + R"({"session": {"mode": "free"}})",
                    R"({"mode": "free"})"},
        SessionCase{"EmptyFile", "", std::nullopt}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

TEST(ReadReportSessionFiles, MissingFileOrFolderGivesNone) {
    test::TempBaseDir base;
    EXPECT_FALSE(read_report_session(base.path() / "nope.json").has_value());
    // A folder whose name ends in .json exists and has a path like a report, so a test for
    // existence alone would not be enough to reject it.
    std::filesystem::create_directories(base.path() / "reports" / "folder.json");
    EXPECT_FALSE(read_report_session(base.path() / "reports" / "folder.json").has_value());
}

// A FIFO by that name (or a link to one, or to a device) is never waited on
// or read: the compare list reads these heads on the GUI thread.
TEST(ReadReportSessionFiles, FifosAndDevicesGiveNoneWithoutWaiting) {
    test::TempBaseDir base;
    const auto fifo = base.path() / "fifo.json";
    // Without the FIFO the cases below would pass as plain missing files, so a failure here ends
    // the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, base.path() / "link.json");
    std::filesystem::create_symlink("/dev/zero", base.path() / "zero.json");
    // The three names cover a FIFO opened directly, a FIFO behind a link, and a link to a device
    // that delivers bytes without end. The links show that the type of the target counts, not that
    // of the link.
    for (const char* name : {"fifo.json", "link.json", "zero.json"}) {
        // Declared outside the lambda so that the result can still be checked once the guarded
        // call has ended.
        std::optional<json::Object> session;
        EXPECT_TRUE(test::ends_despite_fifos([&] { session = read_report_session(base.path() / name); }, {fifo}))
            << name;
        EXPECT_FALSE(session.has_value()) << name;
    }
}

// Filler of `chars` characters made of three-byte characters (so bytes and
// characters differ), ASCII where the count needs it.
std::string filler(size_t chars) {
    std::string out;
    // Even positions add three bytes and odd ones add one, so four characters take eight bytes,
    // about two bytes per character.
    for (size_t i = 0; i < chars; ++i) out += (i % 2 == 0) ? "雲" : "a";
    return out;
}

// {"x": "<filler>", "session": {"mode": "free"}} with the session's closing
// brace at character `brace_at` (1-based).
std::string report_with_brace_at(size_t brace_at) {
    const std::string before = "{\"x\": \"";
    const std::string after = "\", \"session\": {\"mode\": \"free\"}";
    // The two fixed parts are ASCII, so their byte sizes of 7 and 30 are also their character
    // counts. For a brace at 65536 the filler is 65536 - 7 - 30 = 65499 characters. A brace_at
    // below 37 would wrap around, as size_t is unsigned.
    const size_t fill = brace_at - before.size() - after.size();
    return before + filler(fill) + after + ", \"hits\": []}";
}

// Two files that differ by one filler character put the closing brace on the last position of the
// head and then just past it.
TEST(ReadReportSessionHead, CountsCharactersNotBytes) {
    test::TempBaseDir base;
    const auto path = base.path() / "r.json";

    base.write("r.json", report_with_brace_at(REPORT_HEAD_CHARS));
    // Guards the test itself: the file is 131049 bytes for a head of 65536 characters, so a reader
    // that counted bytes would stop long before the session and fail the next check.
    ASSERT_GT(std::filesystem::file_size(path), REPORT_HEAD_CHARS + 30000);
    EXPECT_EQ(read_report_session(path), object_of(R"({"mode": "free"})"));

    // One character further the brace falls outside the head, the object stays unclosed there, and
    // no session is found.
    base.write("r.json", report_with_brace_at(REPORT_HEAD_CHARS + 1));
    EXPECT_FALSE(read_report_session(path).has_value());
}

// The session stands at the very start in both files, so the outcome depends only on whether the
// bytes up to the limit are valid UTF-8.
TEST(ReadReportSessionHead, MultiByteCharacterAtTheLastPositionIsNotCut) {
    test::TempBaseDir base;
    const auto path = base.path() / "r.json";
    const std::string session = "{\"session\": {\"mode\": \"free\"}, \"x\": \"";
    // Characters 1..65535 are ASCII, character 65536 is a four-byte one, then
    // a byte that is not UTF-8: it lies past the head and must not count.
    std::string bytes = session + std::string(REPORT_HEAD_CHARS - 1 - session.size(), 'a') + "\xf0\x9f\x98\x80" +
                        "\xff\"}";
    // The four bytes of the last character must be taken whole. A cut after the first of them
    // would leave a broken character in the head and lose the session.
    base.write("r.json", bytes);
    EXPECT_EQ(read_report_session(path), object_of(R"({"mode": "free"})"));

    // The same with the invalid byte as character 65536 itself.
    bytes = session + std::string(REPORT_HEAD_CHARS - 1 - session.size(), 'a') + "\xff\"}";
    base.write("r.json", bytes);
    EXPECT_FALSE(read_report_session(path).has_value());
}

TEST(ReportHead, CrLfCountsAsOneCharacter) {
    // The count is in characters and the returned view in bytes: a, b and the CR LF pair are three
    // characters but four bytes. The pair is neither split nor shortened to a line feed.
    EXPECT_EQ(report_head("ab\r\ncd", 3), std::optional<std::string_view>("ab\r\n"));
    EXPECT_EQ(report_head("ab\rcd", 3), std::optional<std::string_view>("ab\r"));
    EXPECT_EQ(report_head("雲霄x", 2), std::optional<std::string_view>("雲霄"));
    // An empty text is a valid, empty head. None is kept for text that is not UTF-8.
    EXPECT_EQ(report_head("", 2), std::optional<std::string_view>(""));
    // Overlong, surrogate and past-U+10FFFF forms are not UTF-8, nor a
    // character cut by the text's end or by a byte that cannot go on.
    for (std::string_view bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe9\x9b", "\xe9\x41\xb2",
                                 "\xf0\x9f\x98"}) {
        // The limit of 5 is above the length of every text in the list, so the whole text is
        // examined and no bad byte can hide behind the limit.
        EXPECT_FALSE(report_head(bad, 5).has_value()) << testing::PrintToString(bad);
    }
}

TEST(FindSessionObject, FollowsThePatternsWhiteSpaceRules) {
    EXPECT_EQ(find_session_object("\"session\"\n\t :\r\n {\"a\": 1}"), std::optional<std::string_view>("{\"a\": 1}"));
    // U+3000 and U+00A0 count as white space around the colon, so a test for ASCII blanks alone
    // would not do.
    EXPECT_EQ(find_session_object("\"session\"\u3000:\u00a0{}"), std::optional<std::string_view>("{}"));
    // Nothing but white space may stand between the quoted key and the colon, and the quotes
    // themselves are required, as the next line shows.
    EXPECT_EQ(find_session_object("\"session\" x: {}"), std::nullopt);
    EXPECT_EQ(find_session_object("session: {}"), std::nullopt);
}

// --- stage by target HP ---

constexpr std::string_view kMarkers = R"({
  "advvision": [
    {"prefix": "AV_A", "hp_boss_keys": ["a"]},
    {"prefix": "AV_Close", "hp_boss_keys": ["close"]},
    {"prefix": "AV_Merged", "hp_boss_keys": ["late", "early"]},
    {"prefix": "AV_Ghost", "hp_boss_keys": ["no_such_boss", "empty"]},
    {"prefix": "AV_NoKeys"}
  ],
  "weekly": [{"prefix": "WK_A", "name_zh": "週", "name_en": "Weekly"}]
})";

// Most stage lists here are out of order, so an ascending result proves that the lookup sorts. The
// two HP values of "close" lie so near each other that 1000 is within 5 % of both: 40 off 960,
// where 48 is allowed, and 5 off 1005, where 50.25 is allowed.
constexpr std::string_view kMobs = R"({
  "bosses": {
    "a": {"stages": [{"stage": 2, "HPMaxBase": 2000000}, {"stage": 1, "HPMaxBase": 1000000}]},
    "close": {"stages": [{"stage": 2, "HPMaxBase": 1005}, {"stage": 1, "HPMaxBase": 960}]},
    "late": {"stages": [{"stage": 3, "HPMaxBase": 300}, {"stage": 1, "HPMaxBase": 111}]},
    "early": {"stages": [{"stage": 1, "HPMaxBase": 100}, {"stage": 2, "HPMaxBase": 200}]},
    "empty": {}
  }
})";

// Writes a fresh pair of files for each test, so a test may delete or overwrite them without
// touching the others.
class HpStages : public ::testing::Test {
protected:
    void SetUp() override {
        base_.write("data/session_markers.json", std::string(kMarkers));
        base_.write("data/modes/advvision/advvision_mob.json", std::string(kMobs));
    }
    std::filesystem::path markers() const { return base_.path() / "data/session_markers.json"; }
    std::filesystem::path mobs() const { return base_.path() / "data/modes/advvision/advvision_mob.json"; }

    test::TempBaseDir base_;
};

// Flattens the list to pairs that can be compared and printed. An absent key gives an empty vector
// too, so tests that need a key to be absent ask contains instead.
std::vector<std::pair<int64_t, double>> rows(const HpStageLookup& lookup, const std::string& key) {
    std::vector<std::pair<int64_t, double>> out;
    if (auto it = lookup.find(key); it != lookup.end()) {
        for (const HpStage& row : it->second) out.emplace_back(row.stage, row.hp_max_base);
    }
    return out;
}

// AV_Merged shows the join: "late" gives stages 3 and 1, "early" gives 1 and 2, and the stable
// sort leaves 111 ahead of 100 within stage 1.
TEST_F(HpStages, LookupSortsStablyAndKeepsOnlyFilledKeys) {
    const HpStageLookup lookup = _load_hp_stage_lookup(markers(), mobs());
    EXPECT_EQ(rows(lookup, "AV_A"), (std::vector<std::pair<int64_t, double>>{{1, 1e6}, {2, 2e6}}));
    // Equal stage numbers keep the order of hp_boss_keys, then of stages.
    EXPECT_EQ(rows(lookup, "AV_Merged"),
              (std::vector<std::pair<int64_t, double>>{{1, 111}, {1, 100}, {2, 200}, {3, 300}}));
    // One of its boss keys is not in the table and the other has no stages. With no rows gathered
    // the prefix is left out, not stored with an empty list.
    EXPECT_FALSE(lookup.contains("AV_Ghost"));
    EXPECT_FALSE(lookup.contains("AV_NoKeys"));
    // Weekly records take no part in the HP lookup.
    EXPECT_FALSE(lookup.contains("WK_A"));
}

struct StageCase {
    const char* name;
    const char* session;
    std::optional<int64_t> stage;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay in the same
// namespace as StageCase.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

// HpStages is already a Test, so the parameter comes from WithParamInterface; TestWithParam would
// bring in a second Test base.
class ResolveStage : public HpStages, public ::testing::WithParamInterface<StageCase> {};

TEST_P(ResolveStage, FirstStageWithinFivePercentOfTheTableValue) {
    const HpStageLookup lookup = _load_hp_stage_lookup(markers(), mobs());
    EXPECT_EQ(resolve_stage_in(lookup, object_of(GetParam().session)), GetParam().stage);
}

// The limit is inclusive: for the table value 1000000 the allowed distance is 50000, so 950000 and
// 1050000 match while 1050001 does not. An HP that is null, zero, absent or text gives no stage,
// and text is not converted even when it spells a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveStage,
    ::testing::Values(
        StageCase{"Exact", R"({"boss_key": "AV_A", "hp_max_base": 2000000})", 2},
        StageCase{"FivePercentAbove", R"({"boss_key": "AV_A", "hp_max_base": 1050000.0})", 1},
        StageCase{"FivePercentBelow", R"({"boss_key": "AV_A", "hp_max_base": 950000})", 1},
        StageCase{"JustPastFivePercent", R"({"boss_key": "AV_A", "hp_max_base": 1050001})", std::nullopt},
        // 5 % of the table value: 1900000 is 5 % below 2000000 but 5.26 % of itself.
        StageCase{"PercentOfTableValue", R"({"boss_key": "AV_A", "hp_max_base": 1900000})", 2},
        StageCase{"LowerStageWinsWhenBothQualify", R"({"boss_key": "AV_Close", "hp_max_base": 1000})", 1},
        StageCase{"HpNull", R"({"boss_key": "AV_A", "hp_max_base": null})", std::nullopt},
        StageCase{"HpZero", R"({"boss_key": "AV_A", "hp_max_base": 0})", std::nullopt},
        StageCase{"HpAbsent", R"({"boss_key": "AV_A"})", std::nullopt},
        StageCase{"HpText", R"({"boss_key": "AV_A", "hp_max_base": "1000000"})", std::nullopt},
        StageCase{"EmptyBossKey", R"({"boss_key": "", "hp_max_base": 1000000})", std::nullopt},
        StageCase{"NoBossKey", R"({"hp_max_base": 1000000})", std::nullopt},
        StageCase{"WeeklyPrefix", R"({"boss_key": "WK_A", "hp_max_base": 1000000})", std::nullopt},
        StageCase{"PrefixWithoutBosses", R"({"boss_key": "AV_Ghost", "hp_max_base": 1000000})", std::nullopt}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

TEST_F(HpStages, OneFileMissingGivesAnEmptyLookup) {
    std::filesystem::remove(mobs());
    EXPECT_TRUE(_load_hp_stage_lookup(markers(), mobs()).empty());
    // Puts the mob table back so that the marker file is the only one missing in the next check.
    base_.write("data/modes/advvision/advvision_mob.json", std::string(kMobs));
    std::filesystem::remove(markers());
    EXPECT_TRUE(_load_hp_stage_lookup(markers(), mobs()).empty());
    // A file that does not parse counts the same as a missing one.
    base_.write("data/session_markers.json", "{not json");
    EXPECT_TRUE(_load_hp_stage_lookup(markers(), mobs()).empty());
}

// A record without a required field stops the whole build rather than being skipped, so later
// records are lost even when they are complete.
TEST_F(HpStages, MissingRequiredFieldEndsTheBuildKeepingEarlierLists) {
    base_.write("data/session_markers.json", R"({"advvision": [
        {"prefix": "AV_A", "hp_boss_keys": ["a"]},
        {"hp_boss_keys": ["early"]},
        {"prefix": "AV_Merged", "hp_boss_keys": ["early"]}]})");
    HpStageLookup lookup = _load_hp_stage_lookup(markers(), mobs());
    EXPECT_EQ(rows(lookup, "AV_A").size(), 2u);
    // This record is complete and its boss is in the table. It is absent because the record before
    // it has no prefix.
    EXPECT_FALSE(lookup.contains("AV_Merged"));

    base_.write("data/session_markers.json", R"({"advvision": [
        {"prefix": "AV_A", "hp_boss_keys": ["a"]}, {"prefix": "AV_B", "hp_boss_keys": ["broken"]},
        {"prefix": "AV_C", "hp_boss_keys": ["a"]}]})");
    base_.write("data/modes/advvision/advvision_mob.json", R"({"bosses": {
        "a": {"stages": [{"stage": 1, "HPMaxBase": 10}]},
        "broken": {"stages": [{"stage": 1, "HPMaxBase": 10}, {"stage": 2}]}}})");
    lookup = _load_hp_stage_lookup(markers(), mobs());
    EXPECT_TRUE(lookup.contains("AV_A"));
    // The first stage of "broken" is complete, but its second has no HPMaxBase. A half-gathered
    // list is dropped, not stored.
    EXPECT_FALSE(lookup.contains("AV_B"));
    EXPECT_FALSE(lookup.contains("AV_C"));
}

TEST_F(HpStages, ResolverBuildsOnceUnderConcurrentFirstCalls) {
    const HpStageResolver resolver(base_.path() / "data");
    // Constructing the resolver reads nothing; the build waits for the first resolve.
    EXPECT_EQ(resolver.build_count(), 0);
    // 2010000 is 10000 away from stage 2's 2000000, where 100000 is allowed, and far outside the
    // range of stage 1.
    const json::Object session = object_of(R"({"boss_key": "AV_A", "hp_max_base": 2010000})");
    // Holds the threads back until all have been started, so that their first calls overlap as
    // much as possible.
    std::atomic<bool> go{false};
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            // Threads only count their matches, and the main thread checks the total after the
            // joins.
            if (resolver.resolve(session) == std::optional<int64_t>(2)) matched.fetch_add(1);
        });
    }
    go.store(true);
    // The lambdas hold references to locals of this test, so every thread must end before those go
    // out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(matched.load(), 16);
    EXPECT_EQ(resolver.build_count(), 1);

    // Built once for the run: a changed file is not read again.
    std::filesystem::remove(mobs());
    EXPECT_EQ(resolver.resolve(session), std::optional<int64_t>(2));
    EXPECT_EQ(resolver.build_count(), 1);
}

TEST(HpStagesShipped, ShippedDataResolvesAStage) {
    const HpStageResolver resolver(test::source_dir() / "data");
    EXPECT_EQ(resolver.resolve(object_of(R"({"boss_key": "AdvVision_Boss02", "hp_max_base": 5900000.0})")),
              std::optional<int64_t>(3));
    EXPECT_EQ(resolver.resolve(object_of(R"({"boss_key": "AdvVision_Boss02", "hp_max_base": 12000000})")),
              std::optional<int64_t>(4));
}

}  // namespace
}  // namespace vyx
