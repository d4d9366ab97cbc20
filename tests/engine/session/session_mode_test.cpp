/*
 * Drives SessionMode with marker payloads and hits, and checks the transitions it returns, the
 * metadata it reports and the console lines it prints. The fixture writes the data files before it
 * builds the tracker; each call of feed then stands for one payload, and session state carries
 * over from one to the next. The scenario table covers starts, retries, mode changes and exits,
 * and later tests cover how hits become an HP base and a matched stage. The last two tests load
 * the shipped tables and check that lines are printed with the tracker's lock released.
 */
#include "engine/session/session_mode.h"

#include "engine/base/console.h"
#include "engine/base/file_io.h"
#include "session_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <mutex>

namespace vyx {
namespace {

using test::clone_entry;
using test::exit_signal;
using test::hit_with;
using test::spawn;

// Compared as a whole vector, so the order of the keys counts as much as their presence. A running
// session and each transition carry the full set, with null where a value does not apply.
const std::vector<std::string> SESSION_KEYS = {
    "mode",       "marker", "boss_key",   "boss_name_zh", "boss_name_en", "stage",        "stage_source", "route",
    "station",    "half",   "end_reason", "hp_max_base",  "latest_f1",    "multi_target", "total_stage_hp"};

// GoogleTest builds a new fixture for every test, so no session, hit or console line carries over
// from one test to another.
class SessionModeTest : public ::testing::Test {
protected:
    // The files come first: the constructor reads them and does its loading there and then.
    void SetUp() override {
        base_.write("data/session_markers.json", test::FIXTURE_MARKERS);
        base_.write("data/modes/advvision/advvision_mob.json", test::FIXTURE_MOBS);
        session_ = std::make_unique<SessionMode>();
    }

    // Console lines since the last call.
    std::vector<std::string> new_lines() {
        // seen_lines_ marks how far earlier calls have read. After loading, the first call returns
        // two lines and moves the mark to 2; the next call returns what came later, or nothing.
        auto all = console_.lines();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_lines_), all.end());
        seen_lines_ = all.size();
        return fresh;
    }

    // One call is one payload. How events are split over calls matters, since a clone entry
    // affects only the spawns of its own payload.
    std::vector<SessionTransition> feed(std::vector<MarkerEvent> events) {
        return session_->process_s2c_events(std::move(events));
    }

    // The second value is what hp_max_base and the stage match are drawn from, the first is what
    // latest_f1 reports. Either may be left out. The count repeats the same hit, which gives its
    // value more weight in the frequency count.
    void hits(std::optional<float> f1, std::optional<float> f2, int count = 1) {
        for (int i = 0; i < count; ++i) {
            session_->on_hit(hit_with(f1, f2));
        }
    }

    // Members are built in this order and destroyed in reverse: the capture is running before
    // SetUp builds the tracker, and the tracker is gone before the capture ends and the folder
    // goes.
    test::TempBaseDir base_;
    test::ConsoleCapture console_;
    // A pointer, so that the tracker can be built in SetUp, after the files are written, and not
    // together with the fixture.
    std::unique_ptr<SessionMode> session_;
    size_t seen_lines_ = 0;
};

// Tests that compare lines further on call new_lines() first to drop these two.
TEST_F(SessionModeTest, LoadingPrintsTheTwoSummaryLines) {
    EXPECT_EQ(new_lines(), (std::vector<std::string>{"[SESSION] HP lookup: 3 boss, 6 stages",
                                                     "[SESSION] Multi-target HP lookup: 1 entries"}));
}

// ---- Scenarios: payload after payload, each payload's transitions and lines.

struct ExpectedTransition {
    // For save_and_new the fields below describe the session being closed, not the one that
    // begins. The new one shows up in the next transition or in the state after the last step.
    SessionAction action;
    std::string mode;
    std::string boss_key;
    // Null when the stage is unknown or the mode has none.
    json::Value stage;
    json::Value stage_source;
    json::Value end_reason;
};

// Transitions and lines are compared exactly, in order and number, so an empty list states that
// the payload must cause none.
struct Step {
    std::vector<MarkerEvent> events;
    std::vector<ExpectedTransition> transitions;
    std::vector<std::string> lines;
};

// The session running after the last step: mode "free" means idle.
struct ExpectedState {
    std::string mode;
    std::string boss_key;
    json::Value stage;
    json::Value stage_source;
};

// Steps build on each other: each one meets the session the previous one left behind. The name
// becomes part of the test name.
struct Scenario {
    std::string name;
    std::vector<Step> steps;
    ExpectedState after;
};

void PrintTo(const Scenario& value, std::ostream* out) { *out << value.name; }

constexpr SessionAction START = SessionAction::start;
constexpr SessionAction END = SessionAction::save_and_end;
constexpr SessionAction NEW = SessionAction::save_and_new;
// A default-built JSON value, which compares equal to the null entries of the metadata.
const json::Value NONE;

const std::string DRAGON = "AdvVision_Dragon";
// The marker as it arrives, starting with the listed prefix in DRAGON. The boss key reported is
// the prefix, so different markers of one boss count as the same fight.
const std::string DRAGON_A = "AdvVision_Dragon_A";
const std::string START_DRAGON = "[SESSION] ✅ Start: advvision / 炎龍";

ExpectedState idle() { return {"free", "", NONE, NONE}; }

std::vector<Scenario> scenarios() {
    std::vector<Scenario> all;
    // A session ends only on the exit of its own mode: the three exits of other modes leave it
    // running. The second advvision exit finds the tracker idle and gives neither a transition nor
    // a line.
    all.push_back({"advvision_start_and_own_exit",
                   {
                       {{spawn(DRAGON_A, 3)}, {{START, "advvision", DRAGON, 3, "stage_byte", NONE}}, {START_DRAGON}},
                       {{exit_signal(MarkerType::clone_exit), exit_signal(MarkerType::abyss_leave),
                         exit_signal(MarkerType::world_boss_exit)},
                        {},
                        {}},
                       {{exit_signal(MarkerType::advvision_exit)},
                        {{END, "advvision", DRAGON, 3, "stage_byte", "advvision_exit"}},
                        {"[SESSION] 🔴 End (advvision_exit): advvision / 炎龍"}},
                       {{exit_signal(MarkerType::advvision_exit)}, {}, {}},
                   },
                   idle()});
    // The first repeat with stage byte 3 is only noted. Repeats with 2, 5 or no byte do not count,
    // and the next 3 cuts the fight. After that cut a single spawn with 4 cuts again. The retried
    // fight keeps stage 3 and does not take the 4, and its source changes from stage_byte to
    // retry.
    all.push_back({"advvision_retry_saves_at_the_second_signal",
                   {
                       {{spawn(DRAGON_A, 3)}, {{START, "advvision", DRAGON, 3, "stage_byte", NONE}}, {START_DRAGON}},
                       {{spawn(DRAGON_A, 3)}, {}, {}},
                       {{spawn(DRAGON_A, 2), spawn(DRAGON_A, 5), spawn(DRAGON_A)}, {}, {}},
                       {{spawn(DRAGON_A, 3)},
                        {{NEW, "advvision", DRAGON, 3, "stage_byte", "retry"}},
                        {"[SESSION] 🔄 Retry: AdvVision_Dragon"}},
                       {{spawn(DRAGON_A, 4)},
                        {{NEW, "advvision", DRAGON, 3, "retry", "retry"}},
                        {"[SESSION] 🔄 Retry: AdvVision_Dragon"}},
                   },
                   {"advvision", DRAGON, 3, "retry"}});
    // The wolf is in the same mode as the dragon, yet another boss already counts as a mode
    // change. Each save carries the old boss, and no START follows: that the wolf's session began
    // with stage 2 is seen only when the next payload saves it.
    all.push_back({"mode_changes_save_and_begin_without_start",
                   {
                       {{spawn(DRAGON_A, 3)}, {{START, "advvision", DRAGON, 3, "stage_byte", NONE}}, {START_DRAGON}},
                       {{spawn("AdvVision_Wolf_1", 2)},
                        {{NEW, "advvision", DRAGON, 3, "stage_byte", "mode_change"}},
                        {"[SESSION] 🔄 Mode change → advvision / AdvVision_Wolf"}},
                       {{spawn("WeeklyClone_Boss1_Lv2")},
                        {{NEW, "advvision", "AdvVision_Wolf", 2, "stage_byte", "mode_change"}},
                        {"[SESSION] 🔄 Mode change → weekly / WeeklyClone_Boss1"}},
                       {{spawn("Abyss_1_1_0", 2, 2)},
                        {{NEW, "weekly", "WeeklyClone_Boss1", 2, "marker", "mode_change"}},
                        {"[SESSION] 🔄 Mode change → abyss / Abyss_1_1_0"}},
                   },
                   {"abyss", "Abyss_1_1_0", NONE, NONE}});
    // Repeats with 3, 1 or no byte change nothing; the repeat with 2 resets the same room. Another
    // room cuts at once, here with 1. Both cuts report the reason "reset" and differ only in their
    // line, and the stage stays null throughout because the byte is not taken as a stage in this
    // mode.
    all.push_back({"abyss_wave_reset_transition_and_leave",
                   {
                       {{spawn("Abyss_1_1_0", 1, 1)},
                        {{START, "abyss", "Abyss_1_1_0", NONE, NONE, NONE}},
                        {"[SESSION] ✅ Start: abyss / 迴廊一"}},
                       {{spawn("Abyss_1_1_0", 3, 3), spawn("Abyss_1_1_0", 1, 1), spawn("Abyss_1_1_0")}, {}, {}},
                       {{spawn("Abyss_1_1_0", 2, 2)},
                        {{NEW, "abyss", "Abyss_1_1_0", NONE, NONE, "reset"}},
                        {"[SESSION] 🔄 Abyss wave reset: Abyss_1_1_0"}},
                       {{spawn("Abyss_1_2_1", 1, 1)},
                        {{NEW, "abyss", "Abyss_1_1_0", NONE, NONE, "reset"}},
                        {"[SESSION] 🔄 Abyss transition: Abyss_1_2_1"}},
                       {{exit_signal(MarkerType::advvision_exit), exit_signal(MarkerType::clone_exit)}, {}, {}},
                       {{exit_signal(MarkerType::abyss_leave, "Abyss_Station_LeaveClone")},
                        {{END, "abyss", "Abyss_1_2_1", NONE, NONE, "abyss_leave"}},
                        {"[SESSION] 🔴 End (abyss_leave): abyss / 迴廊二"}},
                   },
                   idle()});
    // No second signal is needed here: the first repeat already cuts. The level is not part of the
    // boss key, so Lv4 after Lv3 is a retry and not a mode change; the saved session reports 3 and
    // the new one 4. A clone entry before the spawn does not alter the reason.
    all.push_back({"weekly_retries_on_every_repeat_and_ends_on_clone_exit",
                   {
                       {{spawn("WeeklyClone_Boss1_Lv3")},
                        {{START, "weekly", "WeeklyClone_Boss1", 3, "marker", NONE}},
                        {"[SESSION] ✅ Start: weekly / 週本一"}},
                       {{spawn("WeeklyClone_Boss1_Lv4")},
                        {{NEW, "weekly", "WeeklyClone_Boss1", 3, "marker", "retry"}},
                        {"[SESSION] 🔄 Retry: weekly / WeeklyClone_Boss1"}},
                       {{exit_signal(MarkerType::advvision_exit), exit_signal(MarkerType::abyss_leave),
                         exit_signal(MarkerType::world_boss_exit)},
                        {},
                        {}},
                       {{clone_entry("WeeklyClone_Boss1_Lv4"), spawn("WeeklyClone_Boss1_Lv4")},
                        {{NEW, "weekly", "WeeklyClone_Boss1", 4, "marker", "retry"}},
                        {"[SESSION] 🔄 Retry: weekly / WeeklyClone_Boss1"}},
                       {{exit_signal(MarkerType::clone_exit, "None")},
                        {{END, "weekly", "WeeklyClone_Boss1", 4, "marker", "clone_exit"}},
                        {"[SESSION] 🔴 End (clone_exit): weekly / 週本一"}},
                   },
                   idle()});
    // The fight was running before this payload, so the clone entry closes it with save_and_new,
    // and the spawn behind it then reports a START of its own. One payload gives two transitions,
    // the second already with stage 4.
    all.push_back({"clone_entry_during_an_advvision_fight",
                   {
                       {{spawn(DRAGON_A, 2)}, {{START, "advvision", DRAGON, 2, "stage_byte", NONE}}, {START_DRAGON}},
                       {{clone_entry("AdvVision_Dragon_Clone"), spawn("AdvVision_Dragon_Clone", 4)},
                        {{NEW, "advvision", DRAGON, 2, "stage_byte", "clone_entry"},
                         {START, "advvision", DRAGON, 4, "stage_byte", NONE}},
                        {"[SESSION] ⏭ Clone entry during active: AdvVision_Dragon", START_DRAGON}},
                       // The clone id of an earlier payload does not make a clone spawn.
                       {{spawn("AdvVision_Dragon_Clone", 4)}, {}, {}},
                   },
                   {"advvision", DRAGON, 4, "stage_byte"}});
    // Here the running fight began in the same payload, and the cut comes as a single save_and_new
    // without a START. The saved session has stage 2, the one running afterwards stage 5 from the
    // clone's spawn.
    all.push_back({"clone_spawn_of_the_running_boss_in_the_payload_that_started_it",
                   {
                       {{spawn(DRAGON_A, 2), clone_entry("AdvVision_Dragon_B"), spawn("AdvVision_Dragon_B", 5)},
                        {{START, "advvision", DRAGON, 2, "stage_byte", NONE},
                         {NEW, "advvision", DRAGON, 2, "stage_byte", "clone_entry"}},
                        {START_DRAGON, "[SESSION] ⏭ Clone entry: AdvVision_Dragon"}},
                   },
                   {"advvision", DRAGON, 5, "stage_byte"}});
    // Boss007_IntoBattle looks up id 7 and gives the key WorldBoss_7, the same as the entrance
    // marker. It is therefore a repeat, and this mode ignores repeats instead of counting them as
    // retries.
    all.push_back({"anomaly_hunt_ignores_repeats_and_ends_on_its_exit",
                   {
                       {{spawn("WorldBoss_7_Entrance")},
                        {{START, "anomaly_hunt", "WorldBoss_7", NONE, NONE, NONE}},
                        {"[SESSION] ✅ Start: anomaly_hunt / 裂隙"}},
                       {{spawn("Boss007_IntoBattle"), clone_entry("Clone_X"), exit_signal(MarkerType::clone_exit),
                         exit_signal(MarkerType::advvision_exit), exit_signal(MarkerType::abyss_leave)},
                        {},
                        {}},
                       {{exit_signal(MarkerType::world_boss_exit, "WorldBoss_7_Exit")},
                        {{END, "anomaly_hunt", "WorldBoss_7", NONE, NONE, "world_boss_exit"}},
                        {"[SESSION] 🔴 End (world_boss_exit): anomaly_hunt / 裂隙"}},
                   },
                   idle()});
    // Tried once while idle and once during a fight. WeeklyClone_Boss1 names a listed boss but has
    // no level, so it gives no record and may not end the dragon's session as a mode change.
    all.push_back({"unrecognised_markers_change_nothing",
                   {
                       {{spawn("AdvVision_Nobody", 3), spawn("WorldBoss_9_Entrance"), exit_signal(MarkerType::clone_exit),
                         clone_entry("Clone_X")},
                        {},
                        {}},
                       {{spawn(DRAGON_A, 3)}, {{START, "advvision", DRAGON, 3, "stage_byte", NONE}}, {START_DRAGON}},
                       {{spawn("Abyss_9_9_9"), spawn("WeeklyClone_Boss1")}, {}, {}},
                   },
                   {"advvision", DRAGON, 3, "stage_byte"}});
    // The entry has no name to show, so both lines fall back on the boss key. The spawn has no
    // stage byte either, which leaves stage and source null.
    all.push_back({"missing_names_show_the_boss_key",
                   {
                       {{spawn("AdvVision_Ghost_1")},
                        {{START, "advvision", "AdvVision_Ghost", NONE, NONE, NONE}},
                        {"[SESSION] ✅ Start: advvision / AdvVision_Ghost"}},
                       {{exit_signal(MarkerType::advvision_exit)},
                        {{END, "advvision", "AdvVision_Ghost", NONE, NONE, "advvision_exit"}},
                        {"[SESSION] 🔴 End (advvision_exit): advvision / AdvVision_Ghost"}},
                   },
                   idle()});
    // Repeats with 2 and 3 do not count for this boss, although a 3 counts for the dragon. The
    // first 0 is noted and the second cuts, and the new session keeps stage 2 with the source
    // retry.
    all.push_back({"mon_boss_retries_on_stage_byte_zero_only",
                   {
                       {{spawn("AdvVision_Wolf_1", 2)},
                        {{START, "advvision", "AdvVision_Wolf", 2, "stage_byte", NONE}},
                        {"[SESSION] ✅ Start: advvision / 狼群"}},
                       {{spawn("AdvVision_Wolf_1", 2), spawn("AdvVision_Wolf_1", 3)}, {}, {}},
                       {{spawn("AdvVision_Wolf_1", 0)}, {}, {}},
                       {{spawn("AdvVision_Wolf_1", 0)},
                        {{NEW, "advvision", "AdvVision_Wolf", 2, "stage_byte", "retry"}},
                        {"[SESSION] 🔄 Retry: AdvVision_Wolf"}},
                   },
                   {"advvision", "AdvVision_Wolf", 2, "retry"}});
    // A byte of 0 is no stage, so the save reports null for stage and source. After the cut the
    // source still becomes retry although there is no stage to keep; the two fields are not always
    // null together.
    all.push_back({"stage_byte_zero_gives_no_stage_but_counts_retries",
                   {
                       {{spawn(DRAGON_A, 0)}, {{START, "advvision", DRAGON, NONE, NONE, NONE}}, {START_DRAGON}},
                       {{spawn(DRAGON_A, 1)}, {}, {}},
                       {{spawn(DRAGON_A, 0)},
                        {{NEW, "advvision", DRAGON, NONE, NONE, "retry"}},
                        {"[SESSION] 🔄 Retry: AdvVision_Dragon"}},
                   },
                   {"advvision", DRAGON, NONE, "retry"}});
    // The last state also shows that repeats do not fill in a stage: the session began without a
    // byte, and the later 3 and 0 leave stage and source null.
    all.push_back({"nothing_of_a_retry_series_outlives_its_session",
                   {
                       {{spawn(DRAGON_A, 3)}, {{START, "advvision", DRAGON, 3, "stage_byte", NONE}}, {START_DRAGON}},
                       {{spawn(DRAGON_A, 3)}, {}, {}},
                       {{exit_signal(MarkerType::advvision_exit)},
                        {{END, "advvision", DRAGON, 3, "stage_byte", "advvision_exit"}},
                        {"[SESSION] 🔴 End (advvision_exit): advvision / 炎龍"}},
                       // A fresh session: the earlier signal is not counted again.
                       {{spawn(DRAGON_A)}, {{START, "advvision", DRAGON, NONE, NONE, NONE}}, {START_DRAGON}},
                       {{spawn(DRAGON_A, 3), spawn(DRAGON_A, 0)}, {}, {}},
                   },
                   {"advvision", DRAGON, NONE, NONE}});
    return all;
}

// Joins the fixture with a parameter, so every scenario starts on a freshly loaded tracker.
class SessionScenario : public SessionModeTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(SessionScenario, TransitionsAndLinesPayloadByPayload) {
    // Drops the loading lines, which would otherwise count towards the first payload.
    new_lines();
    const auto& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("payload " + std::to_string(i + 1));
        auto transitions = feed(steps[i].events);
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(transitions.size(), steps[i].transitions.size());
        for (size_t t = 0; t < transitions.size(); ++t) {
            const auto& expected = steps[i].transitions[t];
            const json::Object& meta = transitions[t].meta;
            EXPECT_EQ(transitions[t].action, expected.action) << t;
            // The key set is the same for starts, cuts and ends; only the values differ.
            EXPECT_EQ(test::keys_of(meta), SESSION_KEYS);
            EXPECT_EQ(*meta.find("mode"), json::Value(expected.mode)) << t;
            EXPECT_EQ(*meta.find("boss_key"), json::Value(expected.boss_key)) << t;
            EXPECT_EQ(*meta.find("stage"), expected.stage) << t;
            EXPECT_EQ(*meta.find("stage_source"), expected.stage_source) << t;
            EXPECT_EQ(*meta.find("end_reason"), expected.end_reason) << t;
        }
        // Read after each payload, so a line that comes one payload early or late fails at the
        // step where it happens.
        EXPECT_EQ(new_lines(), steps[i].lines);
    }
    const auto& after = GetParam().after;
    json::Object now = session_->get_session_meta();
    // Idle metadata has the single key mode, so the lookups below would find nothing to compare.
    if (after.mode == "free") {
        EXPECT_EQ(json::dump(now), R"({"mode": "free"})");
        return;
    }
    EXPECT_EQ(*now.find("mode"), json::Value(after.mode));
    EXPECT_EQ(*now.find("boss_key"), json::Value(after.boss_key));
    EXPECT_EQ(*now.find("stage"), after.stage);
    EXPECT_EQ(*now.find("stage_source"), after.stage_source);
    // A reason belongs to a session that has been closed; the running one has none, even right
    // after a retry.
    EXPECT_TRUE(now.find("end_reason")->is_null());
}

INSTANTIATE_TEST_SUITE_P(Payloads, SessionScenario, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return info.param.name; });

// ---- Metadata.

TEST_F(SessionModeTest, EmptyEventListGivesNothing) {
    new_lines();
    EXPECT_TRUE(feed({}).empty());
    EXPECT_TRUE(new_lines().empty());
}

// Asked twice, to show that a query while idle leaves nothing behind that a second one would
// report.
TEST_F(SessionModeTest, IdleMetadataIsTheOneEntryForm) {
    json::Object meta = session_->get_session_meta();
    EXPECT_EQ(json::dump(meta), R"({"mode": "free"})");
    EXPECT_EQ(json::dump(session_->get_session_meta()), R"({"mode": "free"})");
    EXPECT_FALSE(session_->get_ect_data());
}

// The first comparison is on the dumped text, so it fixes key order and number types as well. The
// route is the text "1" while station and half are numbers, just as the table gives them, and the
// stage is null in spite of the stage byte.
TEST_F(SessionModeTest, AbyssMetadataCarriesRouteStationAndHalfInPlace) {
    auto transitions = feed({spawn("Abyss_1_2_1", 1, 1)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(json::dump(transitions[0].to_value()),
              R"({"action": "start", "meta": {"mode": "abyss", "marker": "Abyss_1_2_1", "boss_key": "Abyss_1_2_1", )"
              R"("boss_name_zh": "迴廊二", "boss_name_en": "Corridor 2", "stage": null, "stage_source": null, )"
              R"("route": "1", "station": 2, "half": 1, "end_reason": null, "hp_max_base": null, "latest_f1": null, )"
              R"("multi_target": false, "total_stage_hp": null}})");
    transitions = feed({spawn("Abyss_1_2_1", 2, 2)});  // wave reset keeps the entry's values
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(*transitions[0].meta.find("route"), json::Value("1"));
    EXPECT_EQ(*transitions[0].meta.find("half"), json::Value(1));
    transitions = feed({exit_signal(MarkerType::abyss_leave)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(*transitions[0].meta.find("station"), json::Value(2));
    EXPECT_EQ(*transitions[0].meta.find("end_reason"), json::Value("abyss_leave"));
}

// Keys that belong to other modes or to later events are present and null, not left out. The stage
// is the 5 from _Lv5 in the marker text.
TEST_F(SessionModeTest, OtherModesHaveNullRouteStationAndHalf) {
    feed({spawn("WeeklyClone_Boss1_Lv5")});
    json::Object meta = session_->get_session_meta();
    EXPECT_EQ(test::keys_of(meta), SESSION_KEYS);
    for (const char* key : {"route", "station", "half", "hp_max_base", "latest_f1", "total_stage_hp", "end_reason"}) {
        EXPECT_TRUE(meta.find(key)->is_null()) << key;
    }
    EXPECT_EQ(*meta.find("stage"), json::Value(5));
    EXPECT_EQ(*meta.find("stage_source"), json::Value("marker"));
    EXPECT_EQ(*meta.find("multi_target"), json::Value(false));
}

// After the first loop 799 and 800 stand at two hits each, and 799 wins because it was seen first,
// neither for being smaller nor for being last.
TEST_F(SessionModeTest, HpMaxBaseIsTheMostFrequentFirstObservedOnTies) {
    feed({spawn(DRAGON_A, 3)});
    for (float hp : {799.0f, 800.0f, 800.0f, 799.0f}) {
        hits(std::nullopt, hp);
    }
    EXPECT_EQ(*session_->get_session_meta().find("hp_max_base"), json::Value(799.0));
    // Three hits outnumber the two of each earlier value. A float holds 800.25 exactly, so
    // rounding to one decimal meets a real tie, and 800.2 instead of 800.3 shows which way it
    // goes.
    hits(std::nullopt, 800.25f, 3);
    EXPECT_EQ(*session_->get_session_meta().find("hp_max_base"), json::Value(800.2));  // 800.25 rounds to even
}

// Zero, negative and infinite values are dropped one by one, and a hit without values adds
// nothing. Had a single one counted, one of the three checks below would find a value.
TEST_F(SessionModeTest, OnlyFinitePositiveValuesCount) {
    feed({spawn(DRAGON_A, 3)});
    const float infinity = std::numeric_limits<float>::infinity();
    hits(0.0f, 0.0f);
    hits(-3.0f, -800.0f);
    hits(infinity, infinity);
    hits(std::nullopt, std::nullopt);
    json::Object meta = session_->get_session_meta();
    EXPECT_TRUE(meta.find("hp_max_base")->is_null());
    EXPECT_TRUE(meta.find("latest_f1")->is_null());
    EXPECT_FALSE(session_->get_ect_data());
}

// 2.25 is exact in binary, so the metadata's 2.2 is a true tie rounded to even, and the exact
// comparison with 2.25 needs no tolerance.
TEST_F(SessionModeTest, LatestF1IsRoundedInTheMetadataButNotInTheEctData) {
    feed({spawn(DRAGON_A, 3)});
    hits(2.25f, std::nullopt);
    EXPECT_EQ(*session_->get_session_meta().find("latest_f1"), json::Value(2.2));
    auto ect = session_->get_ect_data();
    ASSERT_TRUE(ect);
    EXPECT_EQ(ect->f1, 2.25);
    EXPECT_EQ(json::dump(ect->to_value()), R"({"f1": 2.25})");
}

// The hits come before any session. They are not visible while idle, and the start clears them, so
// they cannot slip into the first fight's HP count either.
TEST_F(SessionModeTest, HitsWhileIdleAreDroppedWhenASessionBegins) {
    hits(7.0f, 800.0f, 3);
    EXPECT_FALSE(session_->get_ect_data());
    EXPECT_EQ(json::dump(session_->get_session_meta()), R"({"mode": "free"})");
    auto transitions = feed({spawn(DRAGON_A)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_TRUE(transitions[0].meta.find("hp_max_base")->is_null());
    EXPECT_TRUE(transitions[0].meta.find("latest_f1")->is_null());
    EXPECT_FALSE(session_->get_ect_data());
}

// The reset drops what came from hits and keeps what came from markers: boss and stage stay.
// Collecting goes on afterwards, as the last hit shows.
TEST_F(SessionModeTest, CoreResetKeepsTheSessionAndDropsItsHpData) {
    feed({spawn(DRAGON_A, 3)});
    hits(5.0f, 800.0f);
    ASSERT_TRUE(session_->get_ect_data());
    session_->on_core_reset();
    json::Object meta = session_->get_session_meta();
    EXPECT_EQ(*meta.find("mode"), json::Value("advvision"));
    EXPECT_EQ(*meta.find("boss_key"), json::Value(DRAGON));
    EXPECT_EQ(*meta.find("stage"), json::Value(3));
    EXPECT_TRUE(meta.find("hp_max_base")->is_null());
    EXPECT_TRUE(meta.find("latest_f1")->is_null());
    EXPECT_FALSE(session_->get_ect_data());
    hits(6.0f, std::nullopt);
    EXPECT_EQ(session_->get_ect_data()->f1, 6.0);
}

// With a stage byte the total is known at the start, before any hit. The second payload ends one
// fight and starts the next, so its start is at index 1.
TEST_F(SessionModeTest, StartOfAMultiTargetFightWithAStageByteCarriesItsTotal) {
    auto transitions = feed({spawn("AdvVision_Pack_1", 2)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(*transitions[0].meta.find("multi_target"), json::Value(true));
    EXPECT_EQ(*transitions[0].meta.find("total_stage_hp"), json::Value(6401.5));
    transitions = feed({exit_signal(MarkerType::advvision_exit), spawn("AdvVision_Pack_1", 3)});
    ASSERT_EQ(transitions.size(), 2u);
    EXPECT_EQ(*transitions[1].meta.find("total_stage_hp"), json::Value(600));
    // The total keeps the number type of the table: 6401.5 is a real number, 600 stays an integer.
    EXPECT_TRUE(transitions[1].meta.find("total_stage_hp")->is_integer());
}

// Without a stage byte the stage must come from HP. Three hits of 200 outweigh the one of 100, and
// 200 leads to stage 2. The first query makes the match and uses it for the total, but its stage
// fields still show the state before it. The second query shows the stage and prints nothing,
// since the match is made once.
TEST_F(SessionModeTest, QueryOfAMultiTargetFightFindsTheStageBeforeItShowsIt) {
    feed({spawn("AdvVision_Pack_1")});
    hits(std::nullopt, 200.0f, 3);
    hits(std::nullopt, 100.0f);
    new_lines();
    json::Object first = session_->get_session_meta();
    EXPECT_TRUE(first.find("stage")->is_null());
    EXPECT_TRUE(first.find("stage_source")->is_null());
    EXPECT_EQ(*first.find("total_stage_hp"), json::Value(6401.5));
    EXPECT_EQ(new_lines(), (std::vector<std::string>{"[SESSION] HP match: observed=200 → stage 2"}));
    json::Object second = session_->get_session_meta();
    EXPECT_EQ(*second.find("stage"), json::Value(2));
    EXPECT_EQ(*second.find("stage_source"), json::Value("hp_match"));
    EXPECT_TRUE(new_lines().empty());
}

// Unlike a query, the save matches first and fills in the metadata afterwards: stage, source and
// total are complete in the transition, and the match line comes before the end line.
TEST_F(SessionModeTest, SaveOfAMultiTargetFightMatchesItsStageFirst) {
    feed({spawn("AdvVision_Pack_1")});
    hits(std::nullopt, 200.0f, 2);
    new_lines();
    auto transitions = feed({exit_signal(MarkerType::advvision_exit)});
    ASSERT_EQ(transitions.size(), 1u);
    const json::Object& meta = transitions[0].meta;
    EXPECT_EQ(*meta.find("stage"), json::Value(2));
    EXPECT_EQ(*meta.find("stage_source"), json::Value("hp_match"));
    EXPECT_EQ(*meta.find("total_stage_hp"), json::Value(6401.5));
    EXPECT_EQ(*meta.find("hp_max_base"), json::Value(200.0));
    EXPECT_EQ(new_lines(), (std::vector<std::string>{"[SESSION] HP match: observed=200 → stage 2",
                                                     "[SESSION] 🔴 End (advvision_exit): advvision / 混合群"}));
}

// Only multi-target fights are matched on a query. The same 800 that leaves the query without a
// stage gives stage 2 when the exit saves the fight. The total stays null even then, as it is
// meant for multi-target fights.
TEST_F(SessionModeTest, SingleTargetFightIsMatchedAtItsSaveOnly) {
    feed({spawn(DRAGON_A)});
    hits(std::nullopt, 800.0f);
    new_lines();
    json::Object query = session_->get_session_meta();
    EXPECT_TRUE(query.find("stage")->is_null());
    EXPECT_TRUE(query.find("total_stage_hp")->is_null());
    EXPECT_TRUE(new_lines().empty());
    auto transitions = feed({exit_signal(MarkerType::advvision_exit)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(*transitions[0].meta.find("stage"), json::Value(2));
    EXPECT_EQ(*transitions[0].meta.find("stage_source"), json::Value("hp_match"));
    EXPECT_TRUE(transitions[0].meta.find("total_stage_hp")->is_null());
}

TEST_F(SessionModeTest, MultiTargetTotalIsNullWithoutAKnownListedStage) {
    struct Case {
        // Its stage byte, or the lack of one, decides whether the stage is known from the start.
        MarkerEvent spawn_event;
        std::optional<float> hp;
    };
    const Case cases[] = {
        {spawn("AdvVision_Pack_1"), 5000.0f},   // no stage byte, no HP match
        {spawn("AdvVision_Pack_1", 5), 200.0f},  // stage known, not in the totals
        {spawn("AdvVision_Hollow_1", 1), std::nullopt},  // empty mob_spawn: multi-target without totals
    };
    // The cases share one tracker, so each has to leave it idle for the next.
    for (const auto& c : cases) {
        // A spawn without a stage byte appears as -1 in the trace.
        SCOPED_TRACE(c.spawn_event.value + " " + std::to_string(c.spawn_event.stage_byte.value_or(-1)));
        feed({c.spawn_event});
        hits(std::nullopt, c.hp);
        json::Object meta = session_->get_session_meta();
        EXPECT_EQ(*meta.find("multi_target"), json::Value(true));
        EXPECT_TRUE(meta.find("total_stage_hp")->is_null());
        // Ends the fight, so that the next Pack spawn starts a session instead of counting as a
        // repeat.
        feed({exit_signal(MarkerType::advvision_exit)});
    }
}

// The repeat with 1 is the first signal and the 0 after it cuts. The save matches 400 to stage 1,
// but that stage belongs to the saved fight: the new one starts with none and only the source
// retry. That source does not block a later match, and 800 gives stage 2 at the exit.
TEST_F(SessionModeTest, RetryCutsAStagelessFightThatItsSaveMatchesByHp) {
    feed({spawn(DRAGON_A, 0)});
    hits(std::nullopt, 400.0f, 2);
    feed({spawn(DRAGON_A, 1)});
    auto transitions = feed({spawn(DRAGON_A, 0)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(*transitions[0].meta.find("stage"), json::Value(1));
    EXPECT_EQ(*transitions[0].meta.find("stage_source"), json::Value("hp_match"));
    json::Object now = session_->get_session_meta();
    EXPECT_TRUE(now.find("stage")->is_null());
    EXPECT_EQ(*now.find("stage_source"), json::Value("retry"));
    hits(std::nullopt, 800.0f);
    transitions = feed({exit_signal(MarkerType::advvision_exit)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(*transitions[0].meta.find("stage"), json::Value(2));
    EXPECT_EQ(*transitions[0].meta.find("stage_source"), json::Value("hp_match"));
}

// An HP of 800 would match stage 2, as other tests show. The stage byte said 1 and is not
// overruled, while hp_max_base still reports what was observed.
TEST_F(SessionModeTest, StageFromTheStageByteIsNotMatchedAgain) {
    feed({spawn(DRAGON_A, 1)});
    hits(std::nullopt, 800.0f, 4);
    new_lines();
    auto transitions = feed({exit_signal(MarkerType::advvision_exit)});
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(*transitions[0].meta.find("stage"), json::Value(1));
    EXPECT_EQ(*transitions[0].meta.find("stage_source"), json::Value("stage_byte"));
    EXPECT_EQ(*transitions[0].meta.find("hp_max_base"), json::Value(800.0));
    EXPECT_EQ(new_lines().size(), 1u);  // the end line only, no HP match
}

// ---- The tables shipped in data/ load whole and recognise their own markers.

TEST(ShippedData, LoadsWithoutSkipsAndRecognisesEachFamily) {
    // The shipped files are copied into the temporary base, where the tracker looks for its data,
    // so the test reads the real tables without touching them.
    test::TempBaseDir base;
    for (const char* file : {"data/session_markers.json", "data/modes/advvision/advvision_mob.json"}) {
        auto text = read_file(test::source_dir() / file);
        ASSERT_TRUE(text) << file;
        base.write(file, *text);
    }
    test::ConsoleCapture console;
    SessionMode session;
    // The comparison is exact, so a single skipped entry would add a line and fail here.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"[SESSION] HP lookup: 3 boss, 11 stages",
                                                         "[SESSION] Multi-target HP lookup: 1 entries"}));
    const std::pair<const char*, const char*> markers[] = {
        {"AdvVision_Boss01_Spawn", "advvision"}, {"WeeklyClone_Boss2_Lv3", "weekly"},
        {"WorldBoss_7_Entrance", "anomaly_hunt"}, {"Boss012_IntoBattle", "anomaly_hunt"},
        {"WorldBoss_Boss12", "anomaly_hunt"},    {"Abyss_Common_1_1", "abyss"},
    };
    // All markers go to one tracker with no exit in between: the first starts a session and each
    // later one replaces it, giving one transition per payload. The three anomaly_hunt markers
    // must lead to different boss keys, because a repeat of the running boss would give none.
    for (const auto& [marker, mode] : markers) {
        EXPECT_EQ(session.process_s2c_events({spawn(marker)}).size(), 1u) << marker;
        json::Object now = session.get_session_meta();
        EXPECT_EQ(*now.find("mode"), json::Value(mode)) << marker;
        EXPECT_TRUE(now.find("boss_name_en")->is_string()) << marker;
    }
}

// ---- Locks: no line may arrive while the tracker's lock is held.

TEST_F(SessionModeTest, LinesArriveWithTheLockReleased) {
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> arrived;
    // The sink runs at the moment a line is printed and asks the tracker whether its lock is free
    // right then. The answer is stored and judged later, outside the callback.
    set_console_sink([&](std::string_view line) {
        bool is_free = session_->lock_is_free_for_test();
        std::lock_guard<std::mutex> guard(mutex);
        arrived.emplace_back(std::string(line), is_free);
    });
    // The calls below print from different paths: a start, an HP match made by a query, a clone
    // entry, a change of mode and an end.
    feed({spawn("AdvVision_Pack_1")});
    hits(std::nullopt, 200.0f);
    session_->get_session_meta();  // HP match line from the query
    feed({spawn("AdvVision_Pack_1", 2), clone_entry("AdvVision_Dragon_C"), spawn("AdvVision_Dragon_C", 1)});
    feed({spawn("Abyss_1_1_0")});
    feed({exit_signal(MarkerType::abyss_leave)});
    // The sink holds references to local variables, so it is removed before the first fatal check,
    // which could leave the function early.
    set_console_sink({});
    // Without a minimum the loop below would also pass if no line had arrived.
    ASSERT_GE(arrived.size(), 6u);
    for (const auto& [line, is_free] : arrived) {
        EXPECT_TRUE(is_free) << line;
    }
}

}  // namespace
}  // namespace vyx
