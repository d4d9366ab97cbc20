/*
 * Checks the text label and the icon path that are shown for a report's session. The fixture
 * writes a marker file, a mob table and dummy icon files, then hands their paths to a
 * SessionLabels that shares an HpStageResolver. A label goes from the session's mode to a name,
 * from the name map or the names stored in the session, and then to a stage or station suffix; an
 * icon goes through the icon map to a file that must exist. Both maps and the HP lookup are built
 * on first use and then kept, so files have to be written before the first call that needs them.
 * The last tests cover broken marker files, concurrent first calls and the free functions.
 */
#include "engine/reports/session_labels.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/file_io.h"
#include "engine/settings/locale_util.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// A parse failure is recorded without stopping the test, and the empty object returned then acts
// like a session without a mode.
json::Object object_of(std::string_view text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed && parsed.value->is_object()) << text;
    return parsed && parsed.value->is_object() ? *parsed.value->as_object() : json::Object{};
}

// The gaps in the records are what the cases rely on: AV_Frost has an empty English name and no
// icon, WK_Mirror has no icon, and WK_Lost names an icon file that the fixture does not create.
// One anomaly record is reached by its id, the other by its marker.
constexpr std::string_view kMarkers = R"({
  "advvision": [
    {"prefix": "AV_Magma", "name_zh": "熔岩巨像", "name_en": "Magma Colossus", "icon": "magma.png",
     "hp_boss_keys": ["magma"]},
    {"prefix": "AV_Frost", "name_zh": "霜翼女王", "name_en": ""}
  ],
  "weekly": [
    {"prefix": "WK_Clock", "name_zh": "時鐘塔守衛", "name_en": "Clocktower Warden", "icon": "clock.png"},
    {"prefix": "WK_Mirror", "name_zh": "鏡像魔女", "name_en": "Mirror Witch"},
    {"prefix": "WK_Lost", "name_zh": "失落者", "name_en": "The Lost", "icon": "missing.png"}
  ],
  "anomaly_hunt": [
    {"id": 7, "name_zh": "裂隙吞噬者", "name_en": "Rift Devourer", "icon": "rift.png"},
    {"id": "12", "marker": "WorldBoss_Boss12", "name_zh": "雷鳴古龍", "name_en": "Thunder Wyrm", "icon": "wyrm.png"}
  ],
  "abyss_routes": {
    "1": {"name_zh": "迴廊", "name_en": "Corridor", "icon": "corridor.png"},
    "common": {"name_zh": "深淵入口", "name_en": "Abyss Gate"}
  }
})";

// Only AV_Magma lists "magma" among its boss keys, so it is the one marker whose stage can be
// found from HP.
constexpr std::string_view kMobs = R"({"bosses": {"magma": {"stages": [
    {"stage": 1, "HPMaxBase": 1000000}, {"stage": 2, "HPMaxBase": 2000000}]}}})";

class SessionLabelsTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so stages_ and labels_ exist before their
    // files do. That works because neither reads anything until its first use; a constructor that
    // loaded eagerly would find an empty folder.
    SessionLabelsTest() {
        base_.write("data/session_markers.json", std::string(kMarkers));
        base_.write("data/modes/advvision/advvision_mob.json", std::string(kMobs));
        // missing.png is left out on purpose of the IconFileMissing case, which needs a record
        // whose icon is not on disk.
        for (const char* icon : {"magma.png", "high_risk.png", "Beyond_the_Rails.png", "clock.png", "rift.png",
                                 "wyrm.png", "corridor.png"}) {
            // The content is no real image. The lookup under test depends on the file being there,
            // not on what it holds.
            base_.write(std::string("assets/mob/") + icon, "png");
        }
    }

    std::filesystem::path markers() const { return base_.path() / "data/session_markers.json"; }
    std::filesystem::path mob_dir() const { return base_.path() / "assets/mob"; }

    // Must stay ahead of the next two members: members are initialised in declaration order, and
    // both initialisers take paths from base_.
    test::TempBaseDir base_;
    HpStageResolver stages_{base_.path() / "data"};
    // Gets the fixture's own resolver, so a test can read stages_.build_count() to see whether a
    // label needed the HP lookup.
    SessionLabels labels_{markers(), mob_dir(), stages_};
};

struct LabelCase {
    const char* name;
    const char* session;
    const char* locale;
    const char* label;
};

// A failing case reads as its name, not as a dump of its bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

// Each case gets a new fixture with its own folder and unbuilt maps, so no case depends on what
// another one has cached.
class BuildSessionLabel : public SessionLabelsTest, public ::testing::WithParamInterface<LabelCase> {};

// The name and its suffix are joined by one blank only when both are there. An empty name leaves
// "III" without a leading blank, and an unusable half leaves "Corridor S3" without a trailing one.
TEST_P(BuildSessionLabel, NameThenStageOrStation) {
    EXPECT_EQ(labels_.build_session_label(object_of(GetParam().session), GetParam().locale), GetParam().label);
}

// Stages up to 7 are shown as Roman numerals and 8 as a digit. A null, zero or absent advvision
// stage is looked up by HP: 2050000 is 50000 from 2000000, within the allowed 100000, hence II,
// while 1500000 fits neither stage. Weekly has no such fallback. In abyss, station 0 is a real
// station, but a null station drops the half as well. A record found in the map wins even with an
// empty name, so "Stored" is not used; stored names serve when no record is found, as for route 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildSessionLabel,
    ::testing::Values(
        LabelCase{"Empty", "{}", "zh_TW", ""},
        LabelCase{"Free", R"({"mode": "free", "boss_key": "AV_Magma"})", "zh_TW", ""},
        LabelCase{"NoModeIsFree", R"({"boss_key": "AV_Magma", "stage": 1})", "zh_TW", ""},
        LabelCase{"UnlistedMode", R"({"mode": "raid", "boss_key": "AV_Magma"})", "zh_TW", ""},
        LabelCase{"AdvvisionStage7", R"({"mode": "advvision", "boss_key": "AV_Magma", "stage": 7})", "zh_TW",
                  "熔岩巨像 VII"},
        LabelCase{"AdvvisionStage8", R"({"mode": "advvision", "boss_key": "AV_Magma", "stage": 8})", "zh_TW",
                  "熔岩巨像 8"},
        LabelCase{"AdvvisionEnglish", R"({"mode": "advvision", "boss_key": "AV_Magma", "stage": 4})", "en",
                  "Magma Colossus IV"},
        LabelCase{"AdvvisionStageFromHp",
                  R"({"mode": "advvision", "boss_key": "AV_Magma", "stage": null, "hp_max_base": 2050000.0})",
                  "zh_TW", "熔岩巨像 II"},
        LabelCase{"AdvvisionStageZeroFromHp",
                  R"({"mode": "advvision", "boss_key": "AV_Magma", "stage": 0, "hp_max_base": 1000000})", "zh_TW",
                  "熔岩巨像 I"},
        LabelCase{"AdvvisionHpWithoutMatch",
                  R"({"mode": "advvision", "boss_key": "AV_Magma", "hp_max_base": 1500000})", "zh_TW", "熔岩巨像"},
        LabelCase{"AdvvisionEmptyEnglishName", R"({"mode": "advvision", "boss_key": "AV_Frost", "stage": 3,
                    "boss_name_en": "Stored"})",
                  "en", "III"},
        LabelCase{"AbyssUnknownRouteOnlyStation", R"({"mode": "abyss", "route": 9, "station": 2, "half": 1})", "en",
                  "S2 2nd"},
        LabelCase{"StoredNameWithBlanks", R"({"mode": "weekly", "boss_key": "WK_Unlisted", "stage": 1,
                    "boss_name_zh": " 存名 "})",
                  "zh_TW", "存名 I"},
        LabelCase{"AdvvisionOtherLocaleIsTraditional",
                  R"({"mode": "advvision", "boss_key": "AV_Magma", "stage": 1})", "ja", "熔岩巨像 I"},
        LabelCase{"WeeklyStage", R"({"mode": "weekly", "boss_key": "WK_Clock", "stage": 2})", "zh_TW",
                  "時鐘塔守衛 II"},
        LabelCase{"WeeklySimplified", R"({"mode": "weekly", "boss_key": "WK_Clock", "stage": 2})", "zh_CN",
                  "时钟塔守卫 II"},
        LabelCase{"WeeklyStageZero", R"({"mode": "weekly", "boss_key": "WK_Clock", "stage": 0})", "zh_TW",
                  "時鐘塔守衛"},
        LabelCase{"WeeklyNoStageNoHpResolution",
                  R"({"mode": "weekly", "boss_key": "WK_Clock", "hp_max_base": 1000000})", "zh_TW", "時鐘塔守衛"},
        LabelCase{"AnomalyById", R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_7", "stage": 3})", "en",
                  "Rift Devourer"},
        LabelCase{"AnomalyByMarker", R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_Boss12"})", "zh_TW",
                  "雷鳴古龍"},
        LabelCase{"AnomalyMarkerRecordNotById",
                  R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_12", "boss_name_zh": "存名"})", "zh_TW",
                  "存名"},
        LabelCase{"AbyssFirstHalf", R"({"mode": "abyss", "route": 1, "station": 2, "half": 0})", "zh_TW",
                  "迴廊 S2 上半"},
        LabelCase{"AbyssSecondHalfEnglish", R"({"mode": "abyss", "route": "1", "station": 2, "half": 1})", "en",
                  "Corridor S2 2nd"},
        LabelCase{"AbyssSimplifiedHalfText", R"({"mode": "abyss", "route": "common", "station": 1, "half": 1})",
                  "zh_CN", "深渊入口 S1 下半"},
        LabelCase{"AbyssStationZero", R"({"mode": "abyss", "route": 1, "station": 0, "half": 0})", "zh_TW",
                  "迴廊 S0 上半"},
        LabelCase{"AbyssStationNull", R"({"mode": "abyss", "route": 1, "station": null, "half": 0})", "zh_TW",
                  "迴廊"},
        LabelCase{"AbyssHalfTwoNoTrailingBlank", R"({"mode": "abyss", "route": 1, "station": 3, "half": 2})", "en",
                  "Corridor S3"},
        LabelCase{"AbyssHalfAbsent", R"({"mode": "abyss", "route": 1, "station": 3})", "zh_TW", "迴廊 S3"},
        LabelCase{"AbyssUnknownRouteUsesStoredNames",
                  R"({"mode": "abyss", "boss_key": "AV_Magma", "route": 9, "station": 1, "half": 0,
                      "boss_name_zh": "存名", "boss_name_en": ""})",
                  "en", "存名 S1 1st"},
        LabelCase{"AbyssRouteZeroUsesBossKey",
                  R"({"mode": "abyss", "boss_key": "AV_Magma", "route": 0, "station": 1, "half": 0})", "zh_TW",
                  "熔岩巨像 S1 上半"},
        LabelCase{"StoredNamesSkipEmptyEnglish",
                  R"({"mode": "weekly", "boss_key": "WK_Unknown", "boss_name_zh": "中文", "boss_name_en": ""})",
                  "en", "中文"},
        LabelCase{"StoredNamesSimplified",
                  R"({"mode": "weekly", "boss_key": "WK_Unknown", "boss_name_zh": "時鐘", "boss_name_en": "Clock"})",
                  "zh_CN", "时钟"},
        // Without a known name the label is its stage alone, no leading blank.
        LabelCase{"NothingKnown", R"({"mode": "weekly", "boss_key": "WK_Unknown", "stage": 1})", "zh_TW", "I"}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// The icon is a bare file name that the test joins to the mob folder, so the table does not depend
// on the temporary path.
struct IconCase {
    const char* name;
    const char* session;
    const char* icon;  // file name in the mob folder, or nullptr for none
};

// Needs its own overload, in the namespace of IconCase, because GoogleTest picks PrintTo by the
// type of the parameter.
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class GetSessionIconPath : public SessionLabelsTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(GetSessionIconPath, BossKeyThenRouteThenModeDefault) {
    const auto path = labels_.get_session_icon_path(object_of(GetParam().session));
    if (GetParam().icon == nullptr) {
        // The dereference in the message is evaluated only when the check fails, and then path
        // does hold a value.
        EXPECT_FALSE(path.has_value()) << path->string();
    } else {
        // Stops here when there is no path, since the next checks dereference it.
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, mob_dir() / GetParam().icon);
        EXPECT_TRUE(path->is_absolute());
    }
}

// When a boss has no icon of its own, advvision falls back to high_risk.png and abyss to
// Beyond_the_Rails.png, while weekly has no default and gives none. WorldBoss_7 is found through
// the id 7, but a record with a marker is known by that marker alone, so WorldBoss_12 finds
// nothing. The unlisted mode "raid" still gets an icon although its label is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetSessionIconPath,
    ::testing::Values(
        IconCase{"Empty", "{}", nullptr}, IconCase{"Free", R"({"mode": "free", "boss_key": "AV_Magma"})", nullptr},
        IconCase{"NoModeIsFree", R"({"boss_key": "AV_Magma"})", nullptr},
        IconCase{"AdvvisionOwnIcon", R"({"mode": "advvision", "boss_key": "AV_Magma"})", "magma.png"},
        IconCase{"AdvvisionRecordWithoutIcon", R"({"mode": "advvision", "boss_key": "AV_Frost"})", "high_risk.png"},
        IconCase{"AdvvisionUnknownBoss", R"({"mode": "advvision", "boss_key": "AV_New"})", "high_risk.png"},
        IconCase{"WeeklyOwnIcon", R"({"mode": "weekly", "boss_key": "WK_Clock"})", "clock.png"},
        IconCase{"WeeklyRecordWithoutIcon", R"({"mode": "weekly", "boss_key": "WK_Mirror"})", nullptr},
        IconCase{"WeeklyUnknownBoss", R"({"mode": "weekly", "boss_key": "WK_New"})", nullptr},
        IconCase{"IconFileMissing", R"({"mode": "weekly", "boss_key": "WK_Lost"})", nullptr},
        IconCase{"AnomalyById", R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_7"})", "rift.png"},
        IconCase{"AnomalyByMarker", R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_Boss12"})", "wyrm.png"},
        IconCase{"AnomalyMarkerRecordNotById", R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_12"})", nullptr},
        IconCase{"AbyssRouteIcon", R"({"mode": "abyss", "boss_key": "Abyss_1_1_0", "route": 1})", "corridor.png"},
        IconCase{"AbyssRouteWithoutIcon", R"({"mode": "abyss", "route": "common"})", "Beyond_the_Rails.png"},
        IconCase{"AbyssNoRoute", R"({"mode": "abyss", "boss_key": "Abyss_X"})", "Beyond_the_Rails.png"},
        IconCase{"UnlistedModeKeepsIconRules", R"({"mode": "raid", "boss_key": "AV_Magma"})", "magma.png"}),
    [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

// The map of names is cached but the presence of the file is not, so an icon deleted while the
// program runs stops being returned.
TEST_F(SessionLabelsTest, IconExistenceIsTestedOnEveryCall) {
    const json::Object session = object_of(R"({"mode": "weekly", "boss_key": "WK_Clock"})");
    EXPECT_TRUE(labels_.get_session_icon_path(session).has_value());
    std::filesystem::remove(mob_dir() / "clock.png");
    EXPECT_FALSE(labels_.get_session_icon_path(session).has_value());
    std::filesystem::remove(mob_dir() / "high_risk.png");
    // The mode's default icon goes through the same existence test as a boss's own icon.
    EXPECT_FALSE(labels_.get_session_icon_path(object_of(R"({"mode": "advvision", "boss_key": "AV_New"})")));
}

TEST_F(SessionLabelsTest, ResolveSessionNameByLocale) {
    const json::Object frost = object_of(R"({"mode": "advvision", "boss_key": "AV_Frost", "boss_name_en": "F"})");
    // Without a locale argument the traditional Chinese name is returned.
    EXPECT_EQ(labels_.resolve_session_name(frost), "霜翼女王");
    // The record's empty English name is the answer. Neither its Chinese name nor the "F" stored
    // in the session takes its place.
    EXPECT_EQ(labels_.resolve_session_name(frost, "en"), "");
    // The simplified name is converted from the traditional one; the marker file holds no
    // simplified text of its own.
    EXPECT_EQ(labels_.resolve_session_name(frost, "zh_CN"), t2s("霜翼女王"));
    EXPECT_EQ(labels_.resolve_session_name(json::Object{}, "en"), "");
    // Only the abyss mode switches to the route key.
    EXPECT_EQ(labels_.resolve_session_name(object_of(R"({"mode": "weekly", "boss_key": "WK_Clock", "route": 1})")),
              "時鐘塔守衛");
}

TEST(SessionLabelsMaps, MissingFileMeansNoIconsAndStoredNames) {
    test::TempBaseDir base;
    // Both default icons exist on disk, so a result of none below must come from the missing
    // marker file and not from a missing image.
    base.write("assets/mob/high_risk.png", "png");
    base.write("assets/mob/Beyond_the_Rails.png", "png");
    HpStageResolver stages(base.path() / "data");
    SessionLabels labels(base.path() / "data/session_markers.json", base.path() / "assets/mob", stages);
    const json::Object advvision =
        object_of(R"({"mode": "advvision", "boss_key": "AV_X", "boss_name_zh": "存名", "stage": 2})");
    EXPECT_FALSE(labels.get_session_icon_path(advvision).has_value());
    EXPECT_FALSE(labels.get_session_icon_path(object_of(R"({"mode": "abyss"})")).has_value());
    // The label still works without the marker file: the name is the one stored in the session,
    // and stage 2 is given, so no HP lookup is needed.
    EXPECT_EQ(labels.build_session_label(advvision), "存名 II");
    // Even the fixed keys for the mode defaults are absent, which is why the default icons were
    // not found above.
    EXPECT_TRUE(labels.icon_map().empty());
    EXPECT_TRUE(labels.name_map().empty());
}

TEST(SessionLabelsMaps, BrokenRecordEndsTheBuildKeepingEarlierKeys) {
    test::TempBaseDir base;
    base.write("markers.json", R"({
      "advvision": [{"prefix": "AV_A", "name_zh": "甲", "name_en": "A", "icon": "a.png"}],
      "weekly": [{"name_zh": "無前綴", "name_en": "No prefix"}, {"prefix": "WK_B", "name_zh": "乙", "name_en": "B"}]})");
    const SessionIconMap icons = _load_session_icon_map(base.path() / "markers.json");
    // The advvision record was stored before the weekly record without a prefix ended the build,
    // so WK_B behind it was never reached.
    EXPECT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons.at("AV_A"), std::optional<std::string>("a.png"));
    // The fixed keys are added after all the records, so a build that ends early leaves them out
    // and the mode loses its default icon.
    EXPECT_FALSE(icons.contains("_advvision"));
    EXPECT_EQ(_load_session_name_map(base.path() / "markers.json").size(), 1u);

    // Names are required for the name map only.
    base.write("markers.json", R"({
      "weekly": [{"prefix": "WK_A", "name_zh": "甲"}, {"prefix": "WK_B", "name_zh": "乙", "name_en": "B", "icon": "b.png"}],
      "anomaly_hunt": [{"marker": "WorldBoss_X", "name_zh": "無編號", "name_en": "No id"}]})");
    // WK_A comes first and has no name_en, so the name map ends before it has stored anything,
    // although WK_B is complete.
    EXPECT_TRUE(_load_session_name_map(base.path() / "markers.json").empty());
    const SessionIconMap partial = _load_session_icon_map(base.path() / "markers.json");
    // The icon map does not look at names, so the same file takes it past WK_A and on to WK_B.
    EXPECT_EQ(partial.at("WK_B"), std::optional<std::string>("b.png"));
    // The anomaly record has a marker but no id, and the icon build ends there. A marker does not
    // make up for the missing id.
    EXPECT_FALSE(partial.contains("WorldBoss_X"));
    EXPECT_FALSE(partial.contains("_abyss"));

    base.write("markers.json", "{\"advvision\": [");
    // A file that is cut off does not parse at all, so there are no earlier keys to keep.
    EXPECT_TRUE(_load_session_icon_map(base.path() / "markers.json").empty());
}

TEST(SessionLabelsMaps, LaterRecordsAndFixedKeysWin) {
    test::TempBaseDir base;
    base.write("markers.json", R"({
      "advvision": [{"prefix": "K", "name_zh": "一", "name_en": "One", "icon": "one.png"}],
      "weekly": [{"prefix": "K", "name_zh": "二", "name_en": "Two"}, {"prefix": "_abyss", "name_zh": "三", "name_en": "x", "icon": "x.png"}],
      "anomaly_hunt": [{"id": 7.0, "name_zh": "四", "name_en": "Four"}]})");
    const SessionIconMap icons = _load_session_icon_map(base.path() / "markers.json");
    // The key is present with no value: the weekly record without an icon replaced the "one.png"
    // of the advvision record with the same prefix. If the key were absent, at would throw.
    EXPECT_EQ(icons.at("K"), std::nullopt);
    // The weekly record with the prefix "_abyss" set x.png first, and the fixed key written at the
    // end replaced it.
    EXPECT_EQ(icons.at("_abyss"), std::optional<std::string>("Beyond_the_Rails.png"));
    EXPECT_EQ(icons.at("_advvision"), std::optional<std::string>("high_risk.png"));
    // The id goes into the key as it is written as a number, so 7.0 gives WorldBoss_7.0 and not
    // WorldBoss_7.
    EXPECT_TRUE(icons.contains("WorldBoss_7.0"));
    EXPECT_EQ(_load_session_name_map(base.path() / "markers.json").at("K").name_en, "Two");
}

TEST_F(SessionLabelsTest, MapsAreBuiltLazilyAndOnceUnderConcurrentFirstCalls) {
    EXPECT_EQ(labels_.icon_map_builds(), 0);
    // A free session returns its empty label before any name is needed, so the count of name map
    // builds on the next line stays at zero.
    EXPECT_EQ(labels_.build_session_label(object_of(R"({"mode": "free"})")), "");
    EXPECT_EQ(labels_.name_map_builds(), 0);

    // The session has no stage, so its label also needs the HP lookup: 1000000 equals stage 1 and
    // gives "I". One label and one icon call thus trigger all three lazy builds.
    const json::Object session = object_of(R"({"mode": "advvision", "boss_key": "AV_Magma", "hp_max_base": 1000000})");
    // The threads spin on this flag, so their first calls start close together instead of one
    // after another.
    std::atomic<bool> go{false};
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            const bool label_ok = labels_.build_session_label(session) == "熔岩巨像 I";
            const bool icon_ok = labels_.get_session_icon_path(session) == mob_dir() / "magma.png";
            // A thread counts only when both its results are right, so a total of 16 means that
            // none of them saw a half-built map.
            if (label_ok && icon_ok) right.fetch_add(1);
        });
    }
    go.store(true);
    // The counters are read and the captured locals released only after every thread has ended.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(right.load(), 16);
    EXPECT_EQ(labels_.icon_map_builds(), 1);
    EXPECT_EQ(labels_.name_map_builds(), 1);
    // The resolver is shared through labels_, and its lookup was built once even though all
    // threads asked for the stage.
    EXPECT_EQ(stages_.build_count(), 1);

    // Never rebuilt: a changed file takes effect at the next start.
    base_.write("data/session_markers.json", "{}");
    EXPECT_EQ(labels_.build_session_label(session), "熔岩巨像 I");
    EXPECT_EQ(labels_.name_map_builds(), 1);
}

// The free functions take no paths. They find the files under the temporary base folder, as the
// icon path expected below shows, so the markers have to be copied there before the first call.
TEST(SessionLabelsProgram, FreeFunctionsReadTheShippedMarkers) {
    test::TempBaseDir base;
    auto markers = read_file(test::source_dir() / "data/session_markers.json");
    // The text is dereferenced on the next line, so a file that could not be read must end the
    // test here.
    ASSERT_TRUE(markers.has_value());
    base.write("data/session_markers.json", *markers);
    base.write("assets/mob/high_risk.png", "png");
    // The stage is given because no mob table is written to this folder, and an HP lookup would
    // find nothing.
    const json::Object session =
        object_of(R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 2})");
    EXPECT_EQ(build_session_label(session, "en"), "Magma Colossus II");
    // An absent session is accepted and gives an empty label, and for the icon below it gives
    // none, so callers need not test for it first.
    EXPECT_EQ(build_session_label(std::optional<json::Object>{}), "");
    EXPECT_EQ(get_session_icon_path(session), base.path() / "assets/mob/high_risk.png");
    EXPECT_EQ(get_session_icon_path(std::nullopt), std::nullopt);
    // Depends on the shipped marker file: renaming its common abyss route in English needs a new
    // text here.
    EXPECT_EQ(resolve_session_name(object_of(R"({"mode": "abyss", "route": "common"})"), "en"), "Abyss Gate");
}

}  // namespace
}  // namespace vyx
