/*
 * Checks how a report becomes the payload that is uploaded: tier and eligibility, character ids,
 * the session members that are kept, and the identity fields. build_upload_payload gives nothing
 * for a report that is not to be sent and throws ReportShapeError for values of the wrong kind,
 * while build_upload_payload_from_file turns both into a status. Character names are resolved
 * through an index that is kept for the whole process, so the fixture class writes its own table
 * and resets the index before and after each test. Most payloads are compared as dumped JSON, so
 * member order and number form count as well.
 */
#include "engine/online/upload_payload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/online/identity_store.h"
#include "engine/settings/settings.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error here.
std::string fixture(const std::string& name) {
    std::ifstream in(test::source_dir() / "tests" / "fixtures" / "online" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

json::Value parse(const std::string& text) {
    json::ParseResult parsed = json::parse(text);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a bad text is recorded as
    // a failure and the test goes on with a null value.
    EXPECT_TRUE(parsed) << parsed.error << "\n" << text;
    return parsed ? *parsed.value : json::Value();
}

// A base directory with the fixture character table and a fresh index.
class Payloads : public ::testing::Test {
protected:
    Payloads() {
        base_.write("data/characters.json", fixture("characters.json"));
        // The reset must follow the write, so that the next lookup builds the index from this
        // table.
        _reset_char_id_index();
    }
    // The body runs before base_ is destroyed. The next test in this process then does not find
    // ids from a directory that is gone.
    ~Payloads() override { _reset_char_id_index(); }

    test::TempBaseDir base_;
};

// A report with the given total, a char_stats of one known character and
// hits at the given elapsed times.
json::Value report_with(double total, std::vector<double> elapsed, const std::string& session = "{\"mode\": \"free\"}") {
    std::string hits;
    for (double t : elapsed) {
        // The separator goes in front of every hit but the first, so an empty list gives "[]".
        if (!hits.empty()) hits += ", ";
        hits += "{\"elapsed\": " + json::format_double(t) + "}";
    }
    return parse("{\"timestamp\": \"20250101_000000\", \"total_f0\": " + json::format_double(total) +
                 ", \"session\": " + session +
                 ", \"char_stats\": {\"雲霄\": {\"hits\": 4, \"total_f0\": " + json::format_double(total) +
                 ", \"char_id\": \"1012\"}}, \"hits\": [" + hits + "]}");
}

TEST(UploadRules, TiersAndEligibility) {
    // Upper bounds belong to the lower tier: 60.0 is still tier 1 and 60.04 already tier 3, with
    // further steps after 180, 360 and 540. Past 540 there is no tier, and NaN has none either.
    const struct {
        double duration;
        std::optional<int> tier;
    } tiers[] = {{0.0, 1},   {60.0, 1},    {60.04, 3},  {180.0, 3},          {180.0001, 6},
                 {360.0, 6}, {360.5, 9},   {540.0, 9},  {540.04, std::nullopt}, {9999.0, std::nullopt},
                 {NAN, std::nullopt}};
    for (const auto& c : tiers) EXPECT_EQ(classify_tier(c.duration), c.tier) << c.duration;

    // Both limits are inclusive: 50000.0 over 540.0 passes, 49999.9 or 540.04 fails. A huge total
    // does not make up for a duration without a tier.
    const struct {
        double total;
        double duration;
        bool eligible;
    } rules[] = {{50000.0, 0.0, true},     {49999.9, 30.0, false}, {50000.0, 540.0, true},
                 {50000.0, 540.04, false}, {1e9, 600.0, false},    {0.0, 10.0, false}};
    for (const auto& c : rules) {
        EXPECT_EQ(is_upload_eligible(c.total, c.duration), c.eligible) << c.total << " over " << c.duration;
    }
}

// The payload's duration is the unrounded one rounded half to even to a
// tenth; tier and eligibility use the unrounded value.
TEST_F(Payloads, DurationRoundsHalfToEvenAfterTheTierIsTaken) {
    // 12.25 is an exact tie in binary and goes to the even 12.2. 12.35 is stored slightly below
    // the tie and gives 12.3, 0.05 slightly above it and gives 0.1. 60.04 and 59.96 both show as
    // 60.0 but are in tiers 3 and 1.
    const struct {
        double last;
        const char* duration;
        int tier;
    } cases[] = {{12.25, "12.2", 1}, {12.35, "12.3", 1}, {0.05, "0.1", 1}, {60.04, "60.0", 3},
                 {59.96, "60.0", 1}, {540.0, "540.0", 9}};
    for (const auto& c : cases) {
        // With the first hit at 0.0 the time of the last one is the duration.
        const auto payload = build_upload_payload(report_with(60000.0, {0.0, c.last}), "d");
        ASSERT_TRUE(payload) << c.last;
        const json::Value& report = *payload->find("report");
        EXPECT_EQ(json::dump(*report.find("duration")), c.duration) << c.last;
        EXPECT_EQ(json::dump(*report.find("tier")), std::to_string(c.tier)) << c.last;
    }
    // 540.04 would round to 540.0, which has a tier, so this refusal shows that the unrounded
    // value decides.
    EXPECT_FALSE(build_upload_payload(report_with(60000.0, {0.0, 540.04}), "d"));
    EXPECT_FALSE(build_upload_payload(report_with(49999.9, {0.0, 10.0}), "d"));
    EXPECT_TRUE(build_upload_payload(report_with(50000.0, {7.0}), "d"));
}

TEST_F(Payloads, FixtureReportsGiveExactOrderedPayloads) {
    // A name is set but the flag is false, so the payload below has the token and the discord id
    // and no name.
    const UploadIdentity boss_identity{"dev-1", "tok", "99", "Vyx", false};
    ReportPayload boss = build_upload_payload_from_file(
        test::source_dir() / "tests" / "fixtures" / "online" / "report_boss.json", boss_identity);
    ASSERT_EQ(boss.status, ReportPayload::Status::ready) << boss.error;
    // total_damage is the sum of the whole numbers sent for the characters, 30000 + 29999 = 59999.
    EXPECT_EQ(json::dump(*boss.payload),
              R"({"version": 1, "device_id": "dev-1", "report": {"timestamp": "20250101_120000", "duration": 72.2, )"
              R"("total_damage": 59999, "tier": 3, "team": ["1012", "1002"], "characters": {"1012": {"damage": 30000, )"
              R"("hits": 3}, "1002": {"damage": 29999, "hits": 1}}, "session": {"mode": "advvision", )"
              R"("boss_key": "dragon", "route": 2, "half": "A"}}, "discord_id": "99", "analytics_token": "tok"})");

    const UploadIdentity free_identity{"dev-2", "tok", std::nullopt, "名字", true};
    ReportPayload free = build_upload_payload_from_file(
        test::source_dir() / "tests" / "fixtures" / "online" / "report_free.json", free_identity);
    ASSERT_EQ(free.status, ReportPayload::Status::ready) << free.error;
    EXPECT_EQ(json::dump(*free.payload),
              R"({"version": 1, "device_id": "dev-2", "report": {"timestamp": "20250102_080910", "duration": 0.0, )"
              R"("total_damage": 50000, "tier": 1, "team": ["1002"], "characters": {"1002": {"damage": 50000, )"
              R"("hits": 1}}}, "analytics_token": "tok", "discord_name": "名字", "show_name": true})");
}

TEST_F(Payloads, IdentityFieldsFollowTheNameRule) {
    // The name needs three things together: a token, a non-empty name and the flag. If one is
    // missing, discord_name and show_name are both left out. Empty strings count as absent, as the
    // second case shows for all three texts.
    const struct {
        UploadIdentity identity;
        const char* tail;  // what follows "report"
    } cases[] = {
        {{"d", std::nullopt, std::nullopt, std::nullopt, false}, ""},
        {{"d", "", "", "", true}, ""},
        {{"d", std::nullopt, "7", "名", true}, R"(, "discord_id": "7")"},
        {{"d", "t", std::nullopt, "名", false}, R"(, "analytics_token": "t")"},
        {{"d", "t", std::nullopt, "", true}, R"(, "analytics_token": "t")"},
        {{"d", "t", "7", "名", true}, R"(, "discord_id": "7", "analytics_token": "t", "discord_name": "名", "show_name": true)"},
    };
    for (const auto& c : cases) {
        const auto payload = build_upload_payload(report_with(60000.0, {0.0, 1.0}), c.identity);
        ASSERT_TRUE(payload);
        const std::string text = json::dump(*payload);
        // Three closing braces in a row end the last character, "characters" and "report". This
        // works because the default free session adds no member after the characters.
        const size_t report_end = text.find("}}}") + 3;
        EXPECT_EQ(text.substr(report_end), std::string(c.tail) + "}") << text;
    }
}

TEST_F(Payloads, RefusalsAndSkippedCharacters) {
    const char* refused[] = {
        // only MOB
        R"({"total_f0": 90000, "char_stats": {"MOB": {"hits": 3, "total_f0": 90000}}, "hits": []})",
        // no char_stats at all
        R"({"total_f0": 90000, "hits": []})",
        // every player without an id the index knows
        R"({"total_f0": 90000, "char_stats": {"無名": {"hits": 3, "total_f0": 90000}, "X": {"char_id": ""}}})",
        // no total
        R"({"char_stats": {"雲霄": {"hits": 3, "total_f0": 90000, "char_id": "1012"}}})",
    };
    for (const char* report : refused) EXPECT_FALSE(build_upload_payload(parse(report), "d")) << report;

    // Two characters with one id: the id twice in team, the later numbers kept.
    const auto payload = build_upload_payload(
        parse(R"({"total_f0": 90000, "char_stats": {"雲霄": {"hits": 3, "total_f0": 12345.9},)"
              R"( "Yunxiao": {"hits": 2.7, "total_f0": 777}, "Same": {}, "OnlyEnglish": {"total_f0": -5.5}}})"),
        "d");
    ASSERT_TRUE(payload);
    // 90000 in total_f0 made the report eligible; what follows is computed from the characters
    // alone.
    const json::Value& report = *payload->find("report");
    EXPECT_EQ(json::dump(*report.find("team")), R"(["1012", "1012", "1003", "1005"])");
    // The second entry for 1012 replaces the first and is not added to it. Fractions are cut
    // towards zero, so 2.7 hits become 2 and -5.5 becomes -5, and missing numbers count as 0.
    EXPECT_EQ(json::dump(*report.find("characters")),
              R"({"1012": {"damage": 777, "hits": 2}, "1003": {"damage": 0, "hits": 0}, "1005": {"damage": -5, "hits": 0}})");
    // The sum runs over the kept numbers: 777 + 0 - 5 = 772. The replaced 12345 does not count.
    EXPECT_EQ(json::dump(*report.find("total_damage")), "772");
    EXPECT_EQ(json::dump(*report.find("timestamp")), "\"\"");
}

TEST_F(Payloads, DamageBeyondSixtyFourBitsStaysExact) {
    const auto payload = build_upload_payload(
        parse(R"({"total_f0": 1e20, "char_stats": {"a": {"char_id": "1", "total_f0": 36893488147419103232},)"
              R"( "b": {"char_id": "2", "total_f0": 1e19}}})"),
        "d");
    ASSERT_TRUE(payload);
    // 36893488147419103232 is 2 to the 65th, and adding 10000000000000000000 gives the expected
    // text. Both the first number and the sum are beyond 64 bits, and neither may wrap or be
    // rounded.
    EXPECT_EQ(json::dump(*payload->find("report")->find("total_damage")), "46893488147419103232");
}

TEST_F(Payloads, SessionKeepsModeAndTheNonNullKnownKeys) {
    // Without a mode, or with a null one, the whole session is dropped even if other members are
    // set, and so is the free mode. The order sent is fixed and does not follow the input, an
    // unknown member such as "marker" is left out, and values keep their kind. A session that is a
    // plain string is ignored and is no error.
    const struct {
        const char* session;
        const char* sent;  // "" for no session key
    } cases[] = {
        {R"({"mode": "free"})", ""},
        {R"({"mode": null, "boss_key": "x"})", ""},
        {R"({"boss_key": "x"})", ""},
        {R"("weekly")", ""},
        {R"({"mode": "weekly", "stage": null, "boss_key": "b"})", R"({"mode": "weekly", "boss_key": "b"})"},
        {R"({"half": 1, "station": 2, "route": "r", "stage": 4, "boss_key": "b", "mode": "m", "marker": "z"})",
         R"({"mode": "m", "boss_key": "b", "stage": 4, "route": "r", "station": 2, "half": 1})"},
    };
    for (const auto& c : cases) {
        const auto payload = build_upload_payload(report_with(60000.0, {0.0, 1.0}, c.session), "d");
        ASSERT_TRUE(payload) << c.session;
        const json::Value* session = payload->find("report")->find("session");
        EXPECT_EQ(session != nullptr ? json::dump(*session) : "", c.sent) << c.session;
    }
}

TEST_F(Payloads, WrongKindsAreErrorsNotRepairs) {
    // A missing member and one of the wrong kind are treated differently: no "hits" counts as 0,
    // but "hits": null throws. The same goes for an id given as a number. NaN gets through the
    // parser and is stopped only here.
    const char* malformed[] = {
        R"([1])",
        R"({"total_f0": "90000", "char_stats": {}})",
        R"({"total_f0": 90000, "char_stats": []})",
        R"({"total_f0": 90000, "char_stats": {"雲霄": 5}})",
        R"({"total_f0": 90000, "char_stats": {"雲霄": {"char_id": "1012", "total_f0": "big"}}})",
        R"({"total_f0": 90000, "char_stats": {"雲霄": {"char_id": "1012", "hits": null}}})",
        R"({"total_f0": 90000, "char_stats": {"雲霄": {"char_id": 1012}}})",
        R"({"total_f0": 90000, "char_stats": {"雲霄": {"char_id": "1012", "total_f0": NaN}}})",
    };
    for (const char* report : malformed) {
        EXPECT_THROW(build_upload_payload(parse(report), "d"), ReportShapeError) << report;
    }

    base_.write("reports/bad.json", R"({"total_f0": 90000, "char_stats": []})");
    // Cut off in the middle, so it is not valid JSON. That gives the same status as a file that
    // does not exist, while bad.json parses and fails only by its shape.
    base_.write("reports/torn.json", R"({"total_f0": 9)");
    const UploadIdentity identity{"d", std::nullopt, std::nullopt, std::nullopt, false};
    EXPECT_EQ(build_upload_payload_from_file(base_.path() / "reports/bad.json", identity).status,
              ReportPayload::Status::malformed);
    const ReportPayload torn = build_upload_payload_from_file(base_.path() / "reports/torn.json", identity);
    EXPECT_EQ(torn.status, ReportPayload::Status::unreadable);
    EXPECT_FALSE(torn.error.empty());
    EXPECT_EQ(build_upload_payload_from_file(base_.path() / "reports/none.json", identity).status,
              ReportPayload::Status::unreadable);
    // A well-formed report whose total is below 50000. It is refused, which callers can tell apart
    // from a broken one.
    base_.write("reports/small.json", R"({"total_f0": 10, "char_stats": {}})");
    EXPECT_EQ(build_upload_payload_from_file(base_.path() / "reports/small.json", identity).status,
              ReportPayload::Status::refused);
}

TEST_F(Payloads, CharacterIndexByBothNamesBuiltOnce) {
    // The Chinese and the English name lead to the same id, as 1012 shows, and a character may
    // have only one of them. Unknown and empty names give nullopt and no error.
    const struct {
        const char* name;
        std::optional<std::string> id;
    } cases[] = {{"雲霄", "1012"},      {"Yunxiao", "1012"},     {"Zeal", "1002"}, {"Same", "1003"},
                 {"OnlyEnglish", "1005"}, {"後來", std::nullopt}, {"", std::nullopt}, {"MOB", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(resolve_char_id(c.name), c.id) << c.name;

    // Kept for the run: a changed file takes effect only after a rebuild.
    base_.write("data/characters.json", R"({"characters": {"9": {"name_zh": "新", "name_en": "New"}}})");
    // The new table no longer has this name, so the answer can only come from the index built
    // earlier.
    EXPECT_EQ(resolve_char_id("雲霄"), "1012");
    EXPECT_EQ(resolve_char_id("新"), std::nullopt);
    _reset_char_id_index();
    EXPECT_EQ(resolve_char_id("新"), "9");
}

TEST_F(Payloads, UnusableCharacterFileLeavesTheIndexEmpty) {
    // In order: an empty file, a torn one, the wrong top-level kind, the wrong kind of
    // "characters", and a byte order mark before the JSON. None of them may throw out of the
    // lookup.
    for (const char* file : {"", "{", "[]", R"({"characters": []})", "\xEF\xBB\xBF{\"characters\": {}}"}) {
        base_.write("data/characters.json", file);
        // Needed in every round, as the index built for the previous file would otherwise answer.
        _reset_char_id_index();
        EXPECT_EQ(resolve_char_id("雲霄"), std::nullopt) << file;
    }
}

TEST_F(Payloads, IdentityOfTheRecordAndTheNameSetting) {
    base_.write("settings.json", R"({"device_id": "d-9", "analytics_token": "t", "discord_name": "n", "show_discord_name": true})");
    // Created after settings.json is written, since the device id and the token come from that
    // file.
    const IdentityStore identity;
    UploadIdentity values = upload_identity(identity);
    EXPECT_EQ(values.device_id, "d-9");
    EXPECT_EQ(values.analytics_token, "t");
    EXPECT_EQ(values.discord_id, std::nullopt);
    EXPECT_EQ(values.discord_name, "n");
    EXPECT_TRUE(values.show_discord_name);
    update_setting("show_discord_name", false);
    // The same identity object now gives another flag, so the setting is read at each call and not
    // kept in the store.
    EXPECT_FALSE(upload_identity(identity).show_discord_name);
}

}  // namespace
}  // namespace vyx
