/*
 * Drives the replay tool with captures built in memory and checks the reports, exit codes and
 * error lines that come out. The usual path is test::fight_frames() to test::savefile() bytes, a
 * file in a temporary base folder, a replay, and then the JSON report read back from that folder.
 * The first tests call replay::run in the test process, where TZ and the console are process-wide
 * state that the fixture takes over; smaller ones check replay::settle and replay::parse_arguments
 * directly, and the last group starts the built binary with its own environment. Report names come
 * from capture time to the second, so tests that replay the same fight twice in one folder delete
 * the first report in between.
 */
#include "tools/replay/replay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

#include <gtest/gtest.h>

#include "engine/base/clock.h"
#include "engine/json/json.h"
#include "replay_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::FIGHT_T0;
using test::TimedFrame;
using tools::SavefileFormat;

// EXPECT_TRUE and not ASSERT_TRUE, because gtest's fatal assertions return void and cannot be used
// in a function with a result. After a parse error the caller goes on with a default Value, while
// the failure is already recorded.
json::Value parse(std::string_view text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error;
    return parsed ? *parsed.value : json::Value();
}

// Takes the pointer that find() returns, so a missing key shows up as a readable mismatch instead
// of a null dereference. Comparing the dumped text also pins how a number is written: "2.0" and
// "2" are different here.
std::string dump(const json::Value* value) { return value ? json::dump(*value) : "<missing>"; }

// Reports are named after local time: the tests fix TZ and put it back.
class ScopedTimeZone {
public:
    // The old value is copied into a string before setenv, since the pointer from getenv may no
    // longer be valid after the environment changes. tzset makes the C library take up the new
    // zone; localtime_r is not required to do that by itself.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) {
            previous_ = previous;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the two cases separately: a variable that was set gets its old text, one that was
    // not set is removed again. The closing tzset is needed for the same reason as in the
    // constructor.
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty means TZ was not set at all, which is not the same as TZ set to an empty text.
    std::optional<std::string> previous_;
};

// gtest builds a new fixture object for each test, so folder, console capture and time zone start
// afresh. replay::Options is given no output folder here; the tests look for the reports under
// base_.
class ReplayTest : public ::testing::Test {
protected:
    // Runs after the members are constructed, so base_ already has its folder, and before the test
    // body starts a replay.
    void SetUp() override { test::write_fixture_tables(base_.path()); }

    // The name is free: FightReport stores both pcap and pcapng bytes as fight.cap, so a replay
    // has to tell the formats apart by content and not by extension.
    std::filesystem::path capture(const std::string& name, const std::string& bytes) {
        const auto path = base_.path() / name;
        test::write_bytes(path, bytes);
        return path;
    }

    // One complete run for each call, with the captures kept in the order given. Leaving local_ip
    // out makes the replay learn the local address from the traffic itself, which changes how
    // packets before that point are treated.
    replay::Result replay_files(std::vector<std::filesystem::path> captures,
                                std::optional<std::string> local_ip = std::nullopt) {
        replay::Options options;
        options.local_ip = std::move(local_ip);
        options.captures = std::move(captures);
        return replay::run(options);
    }

    // The core's console lines, for failure messages.
    std::string console_text() const {
        std::string text;
        for (const std::string& line : console_.lines()) {
            text += line + "\n";
        }
        return text;
    }

    test::TempBaseDir base_;
    test::ConsoleCapture console_;
    // Gives the report names a fixed zone on any machine. A test may put a second ScopedTimeZone
    // in its body; that local is destroyed before this member, so the zones are undone in reverse
    // order.
    ScopedTimeZone utc_{"UTC"};
};

// The one report of the fight, whatever the savefile format and whether the
// local address is given or learned.
struct FightCase {
    // Also becomes the suffix of the gtest name, so it has to be unique in its suite and made of
    // letters, digits and underscores.
    std::string name;
    SavefileFormat format;
    // No value: the replay learns the address from the packets.
    std::optional<std::string> local_ip;
};

// A failing case reads as its name, not as a dump of its bytes.
void PrintTo(const FightCase& c, std::ostream* os) { *os << c.name; }

// The parameters change how the capture is stored and whether the address is given; the expected
// report is the same for every one of them.
class FightReport : public ReplayTest, public ::testing::WithParamInterface<FightCase> {};

TEST_P(FightReport, IsTheReportOfTheRecordedFight) {
    const auto path = capture("fight.cap", test::savefile(test::fight_frames(), GetParam().format));
    const replay::Result result = replay_files({path}, GetParam().local_ip);

    EXPECT_EQ(result.exit_code, replay::EXIT_OK) << result.error;
    // Counts the frames read, not the hits kept: server noise, markers and the duplicate hit are
    // in the nine. Taking the last frame away in a later test gives 8.
    EXPECT_EQ(result.packets, 9u);
    ASSERT_EQ(result.reports.size(), 1u);
    // The name comes from the capture's clock, not from the time of the test run. The capture
    // starts at 15:06:40 UTC and the exit marker at 4.0 s triggers the save, hence 150644.
    EXPECT_EQ(result.reports[0], base_.path() / "reports" / "fields_20250615_150644.json");

    const json::Value report = test::read_report(result.reports[0]);
    // Comparing vectors checks the order of the keys as well as their presence, so a new or moved
    // key in the report has to be entered here.
    EXPECT_EQ(test::keys_of(report), (std::vector<std::string>{"version", "tool", "timestamp", "duration", "hit_count",
                                                               "total_f0", "hps", "ect", "session", "char_stats",
                                                               "hits"}));
    EXPECT_EQ(dump(report.find("timestamp")), "\"20250615_150644\"");
    // Saved at the exit marker (4.0 s), two seconds after the fight's first hit.
    EXPECT_EQ(dump(report.find("duration")), "2.0");
    // Three kept hits: the duplicate and the hit before the spawn marker are gone.
    EXPECT_EQ(dump(report.find("hit_count")), "3");
    // 1600 + 2400 = 4000. The MOB hit of 700 is counted in hit_count and listed among the hits,
    // but it does not go into this total.
    EXPECT_EQ(dump(report.find("total_f0")), "4000.0");
    EXPECT_EQ(dump(report.find("hps")), "2.0");
    // The latest HP 20000 at 4000 damage per second of hit span.
    EXPECT_EQ(dump(report.find("ect")), "5.0");

    // Both sides are compared as parsed values, so the spacing of the expected text does not
    // matter. The dump is there to show the actual object on failure.
    EXPECT_EQ(*report.find("session"),
              parse(R"({"mode": "advvision", "marker": "AdvVision_Dragon_A", "boss_key": "AdvVision_Dragon",
                        "boss_name_zh": "炎龍", "boss_name_en": "Flame Dragon", "stage": 3,
                        "stage_source": "stage_byte", "route": null, "station": null, "half": null,
                        "end_reason": "advvision_exit", "hp_max_base": 120000.0, "latest_f1": 20000.0,
                        "multi_target": false, "total_stage_hp": null})"))
        << dump(report.find("session"));

    // The MOB entry stays in these statistics although the total leaves its damage out. Its
    // char_id is the text "None", not a JSON null.
    EXPECT_EQ(*report.find("char_stats"),
              parse(R"({
                "雲霄": {"hits": 1, "total_f0": 1600.0, "char_id": "1001", "skills": {"4660": {"hits": 1, "total": 1600.0}}, "hps": 1.0},
                "MOB": {"hits": 1, "total_f0": 700.0, "char_id": "None", "skills": {"4660": {"hits": 1, "total": 700.0}}, "hps": 1.0},
                "澤爾": {"hits": 1, "total_f0": 2400.0, "char_id": "1002", "skills": {"4660": {"hits": 1, "total": 2400.0}}, "hps": 1.0}
              })"))
        << dump(report.find("char_stats"));

    const json::Array* hits = report.find("hits")->as_array();
    // Fatal, as are the size checks in the tests below, because the code after it dereferences the
    // pointer and indexes the array.
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(hits->size(), 3u);
    const std::string names[] = {"雲霄", "MOB", "澤爾"};
    const std::string damage[] = {"1600", "700", "2400"};
    // Seconds since the first kept hit, which lies at 2.0 s in the capture: 2.0, 2.5 and 3.0
    // become 0.0, 0.5 and 1.0.
    const std::string elapsed[] = {"0.0", "0.5", "1.0"};
    for (size_t i = 0; i < 3; ++i) {
        const json::Value& hit = (*hits)[i];
        EXPECT_EQ(dump(hit.find("char_name")), "\"" + names[i] + "\"") << i;
        EXPECT_EQ(dump(hit.find("F0")->find("int")), damage[i]) << i;
        EXPECT_EQ(dump(hit.find("elapsed")), elapsed[i]) << i;
        EXPECT_EQ(dump(hit.find("direction")), "\"C2S\"") << i;
        EXPECT_EQ(dump(hit.find("pkt_size")), "500") << i;
    }

    // Held in one local list, because the begin and end given to std::find must belong to the same
    // container.
    const auto lines = console_.lines();
    // Searches for a whole line equal to this text, so a changed prefix or path format fails the
    // test even if the report itself is right.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[+] 戰報 (v4/advvision): " + result.reports[0].string()),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[SESSION] 🔴 End (advvision_exit): advvision / 炎龍"),
              lines.end());
}

// The lambda turns the case name into the test name. The given address is the client side of the
// recorded fight, so giving it must lead to the same report as learning it.
INSTANTIATE_TEST_SUITE_P(
    Formats, FightReport,
    ::testing::Values(FightCase{"pcap_learned_address", SavefileFormat::pcap_microseconds, std::nullopt},
                      FightCase{"pcap_given_address", SavefileFormat::pcap_microseconds, "192.168.1.10"},
                      FightCase{"pcap_nanoseconds", SavefileFormat::pcap_nanoseconds, std::nullopt},
                      FightCase{"pcapng", SavefileFormat::pcapng, std::nullopt},
                      FightCase{"pcapng_given_address", SavefileFormat::pcapng, "192.168.1.10"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ReplayTest, CapturesAreReplayedInTheOrderGiven) {
    auto frames = test::fight_frames();
    // Cuts the fight in two between frames 3 and 4. One report with all three hits then requires
    // that session, clock and learned address carry over from one capture to the next, even though
    // the second file has another format.
    const std::vector<TimedFrame> first(frames.begin(), frames.begin() + 4);
    const std::vector<TimedFrame> second(frames.begin() + 4, frames.end());
    const auto a = capture("a.pcap", test::savefile(first));
    const auto b = capture("b.pcapng", test::savefile(second, SavefileFormat::pcapng));

    const replay::Result result = replay_files({a, b});
    EXPECT_EQ(result.exit_code, replay::EXIT_OK) << result.error;
    EXPECT_EQ(result.packets, 9u);
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(dump(test::read_report(result.reports[0]).find("hit_count")), "3");
}

// With --local-ip the address is known from the first packet, so the
// server's early packet is routed: a spawn marker in it starts a session the
// learned address would never have seen.
TEST_F(ReplayTest, AGivenLocalAddressRoutesServerPacketsFromTheStart) {
    auto frames = test::fight_frames();
    // Swaps the frame's content and leaves its time stamp alone, so the rest of the fight keeps
    // its timing.
    frames[0].frame = test::server_frame(test::spawn_payload("WeeklyClone_Boss1_Lv2", 0));
    const auto path = capture("fight.pcap", test::savefile(frames));

    // With a learned address the early server packet has no effect: one report, just as for the
    // unchanged fight.
    const replay::Result learned = replay_files({path});
    ASSERT_EQ(learned.reports.size(), 1u);
    // Both runs end the dragon fight at the same capture time and so arrive at the same file name.
    // The first report is removed so that the second run starts without it.
    std::filesystem::remove(learned.reports[0]);

    // The weekly session's fight holds the hit at 0.5 s and is saved when the
    // dragon's spawn marker replaces it; then the dragon fight as before.
    const replay::Result given = replay_files({path}, "192.168.1.10");
    ASSERT_EQ(given.reports.size(), 2u) << given.error << console_text();
    const json::Value weekly = test::read_report(given.reports[0]);
    EXPECT_EQ(dump(weekly.find("session")->find("mode")), "\"weekly\"");
    EXPECT_EQ(dump(weekly.find("session")->find("end_reason")), "\"mode_change\"");
    EXPECT_EQ(dump(weekly.find("hit_count")), "1");
    // Carries the second in which the dragon's spawn marker arrived, one after the capture's start
    // at 15:06:40, because that marker is what triggers the save.
    EXPECT_EQ(dump(weekly.find("timestamp")), "\"20250615_150641\"");
    EXPECT_EQ(dump(test::read_report(given.reports[1]).find("hit_count")), "3");
}

TEST_F(ReplayTest, TheFightStillRunningAtTheEndIsSavedOnce) {
    auto frames = test::fight_frames();
    frames.pop_back();  // no exit marker
    const replay::Result result = replay_files({capture("fight.pcap", test::savefile(frames))});

    EXPECT_EQ(result.exit_code, replay::EXIT_OK) << result.error;
    EXPECT_EQ(result.packets, 8u);
    ASSERT_EQ(result.reports.size(), 1u);
    const json::Value report = test::read_report(result.reports[0]);
    // Saved at the last frame (3.5 s), under the session's metadata of that moment.
    EXPECT_EQ(dump(report.find("timestamp")), "\"20250615_150643\"");
    // The first hit is at 2.0 s and the last frame at 3.5 s, so 1.5 s have passed when the closing
    // save is made.
    EXPECT_EQ(dump(report.find("duration")), "1.5");
    EXPECT_EQ(dump(report.find("session")->find("mode")), "\"advvision\"");
    // No marker ended this session, so there is no reason to record, while the mode is still that
    // of the running fight.
    EXPECT_EQ(dump(report.find("session")->find("end_reason")), "null");
    EXPECT_EQ(dump(report.find("hit_count")), "3");
}

TEST_F(ReplayTest, SaveAndNewSavesTheEndedFightAndGoesOn) {
    auto frames = test::fight_frames();
    frames.pop_back();
    // A weekly spawn replaces the dragon fight; its own hit is saved at the end.
    frames.push_back({5.0, test::server_frame(test::spawn_payload("WeeklyClone_Boss1_Lv2", 0))});
    // One second after the weekly spawn, and the last frame of the capture. No marker follows, so
    // this fight is left for the closing save.
    frames.push_back({6.0, test::client_frame(test::hit_payload("1002", 3000.0f, 9000.0f, 7))});
    const replay::Result result = replay_files({capture("fight.pcap", test::savefile(frames))});

    EXPECT_EQ(result.exit_code, replay::EXIT_OK) << result.error;
    ASSERT_EQ(result.reports.size(), 2u);
    const json::Value dragon = test::read_report(result.reports[0]);
    // The weekly spawn at 5.0 s ends the dragon fight: 15:06:40 + 5 s. The report is stamped with
    // the moment of the change, not with the dragon's last hit.
    EXPECT_EQ(dump(dragon.find("timestamp")), "\"20250615_150645\"");
    EXPECT_EQ(dump(dragon.find("session")->find("end_reason")), "\"mode_change\"");
    EXPECT_EQ(dump(dragon.find("hit_count")), "3");
    const json::Value weekly = test::read_report(result.reports[1]);
    EXPECT_EQ(dump(weekly.find("timestamp")), "\"20250615_150646\"");
    EXPECT_EQ(dump(weekly.find("session")->find("mode")), "\"weekly\"");
    EXPECT_EQ(dump(weekly.find("session")->find("stage")), "2");
    EXPECT_EQ(dump(weekly.find("hit_count")), "1");
    // The fight's single hit comes at 6.0 s, and the closing save takes the time of that same last
    // frame: 6.0 - 6.0 = 0.0.
    EXPECT_EQ(dump(weekly.find("duration")), "0.0");
}

// The core's clock moves by each frame's step forward from the frame before
// it: a frame stamped earlier (a merged or damaged capture) counts as no
// time, so no hit gets a negative elapsed time, and the frame after it moves
// the clock by its own step again.
TEST_F(ReplayTest, TimeThatStepsBackStandsStill) {
    auto frames = test::fight_frames();
    frames[6].at_s = 1.5;  // hit B, now stamped before the hits at 2.0 and 2.5
    const replay::Result result = replay_files({capture("fight.pcap", test::savefile(frames))});
    ASSERT_EQ(result.reports.size(), 1u);
    const json::Value report = test::read_report(result.reports[0]);
    const json::Array* hits = report.find("hits")->as_array();
    ASSERT_EQ(hits->size(), 3u);
    // B shares the MOB hit's 0.5 s. Measured by its own stamp it would have come out at 1.5 - 2.0
    // = -0.5.
    EXPECT_EQ(dump((*hits)[2].find("elapsed")), "0.5");
    // 2.0 to 2.5, then nothing for B, then 1.5 to 3.5 and 3.5 to 4.0.
    EXPECT_EQ(dump(report.find("duration")), "3.0");
}

// One frame stamped far ahead costs one jump; the frames after it move the
// clock as before, so the fight keeps its time.
TEST_F(ReplayTest, AFrameFarAheadCostsOneJump) {
    struct Case {
        std::string name;
        // Index into fight_frames() of the one frame whose stamp is changed.
        size_t frame;
        std::vector<std::string> elapsed;  // of the three kept hits
        std::string duration;
    };
    // For mob_hit the clock runs from 2.0 to 1000000.0, which gives 999998.0. B adds nothing, then
    // the steps 3.0 to 3.5 and 3.5 to 4.0 add 1.0, so the save sees 999999.0.
    const Case cases[] = {
        // The first frame (server noise) far ahead: the whole fight after it
        // is a step back, then runs at its own pace.
        {"first_frame", 0, {"0.0", "0.5", "1.0"}, "2.0"},
        // The MOB hit at 2.5 far ahead: B at 3.0 counts as no time after it,
        // then 3.5 and 4.0 move the clock on.
        {"mob_hit", 5, {"0.0", "999998.0", "999998.0"}, "999999.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = test::fight_frames();
        // Just this stamp moves. The next frame keeps its own and therefore lies far behind, which
        // is the step back that must count as no time.
        frames[c.frame].at_s = 1000000.0;
        const replay::Result result = replay_files({capture(c.name + ".pcap", test::savefile(frames))});
        EXPECT_EQ(result.exit_code, replay::EXIT_OK) << result.error;
        ASSERT_EQ(result.reports.size(), 1u);
        const json::Value report = test::read_report(result.reports[0]);
        const json::Array* hits = report.find("hits")->as_array();
        ASSERT_EQ(hits->size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dump((*hits)[i].find("elapsed")), c.elapsed[i]) << i;
        EXPECT_EQ(dump(report.find("duration")), c.duration);
        // The cases share one base folder, so each leaves it without its report for the next.
        std::filesystem::remove(result.reports[0]);
    }
}

TEST_F(ReplayTest, ReportNamesFollowTheLocalTimeZone) {
    // In a POSIX zone string the offset is what must be added to local time to get UTC, so -8
    // means eight hours ahead of it: 15:06:44 UTC becomes 23:06:44.
    ScopedTimeZone taipei("XYZ-8");
    const replay::Result result = replay_files({capture("fight.pcap", test::savefile(test::fight_frames()))});
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(result.reports[0].filename(), "fields_20250615_230644.json");
}

TEST_F(ReplayTest, TheSystemClocksAreBackAfterAReplay) {
    replay_files({capture("fight.pcap", test::savefile(test::fight_frames()))});
    using namespace std::chrono;
    // A replay moves the core's clock by the frames' stamps. Had that clock stayed in place,
    // wall_s() would still be near the capture's time; the tolerance of 5 s leaves room for a slow
    // machine.
    EXPECT_NEAR(wall_s(), duration<double>(system_clock::now().time_since_epoch()).count(), 5.0);
    EXPECT_NEAR(monotonic_s(), duration<double>(steady_clock::now().time_since_epoch()).count(), 5.0);
    const std::time_t now = std::time(nullptr);
    std::tm expected{};
    localtime_r(&now, &expected);
    // Both sides break the time down in the fixture's zone, so they can be compared directly.
    EXPECT_EQ(local_time_now().tm_yday, expected.tm_yday);
}

// ---- Unreadable input.

struct BadInput {
    std::string name;
    std::string bytes;          // the second capture's contents
    // Searched for inside the error line, so the full wording may change around it.
    std::string error_part;     // in the reason
    bool create = true;         // false: the file does not exist
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// BadInput.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class UnreadableCapture : public ReplayTest, public ::testing::WithParamInterface<BadInput> {};

// The good capture comes first and still yields no packet and no report. That holds only if every
// capture is opened and its header checked before the first frame of any is replayed.
TEST_P(UnreadableCapture, StopsBeforeAnythingIsReplayedOrWritten) {
    const auto good = capture("good.pcap", test::savefile(test::fight_frames()));
    // Built by hand instead of with capture(), which would create the file; the missing_file case
    // needs a path with nothing behind it.
    const auto bad = base_.path() / "bad.pcap";
    if (GetParam().create) {
        test::write_bytes(bad, GetParam().bytes);
    }
    const replay::Result result = replay_files({good, bad});
    EXPECT_EQ(result.exit_code, replay::EXIT_BAD_INPUT);
    EXPECT_EQ(result.packets, 0u);
    EXPECT_TRUE(result.reports.empty());
    EXPECT_NE(result.error.find(bad.string()), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(GetParam().error_part), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    // Not even the folder may appear, so it must not be created ahead of the first save.
    EXPECT_FALSE(std::filesystem::exists(base_.path() / "reports"));
}

std::string unsupported_link_capture() {
    tools::PcapWriter writer(SavefileFormat::pcap_microseconds, 105);  // IEEE 802.11
    // One frame makes the capture complete apart from its link type, so the refusal can be traced
    // to that alone.
    writer.add({FIGHT_T0, 0}, tools::Bytes(40, 0));
    return writer.bytes();
}

// header_cut_short takes an empty savefile, which is just the 24-byte pcap file header, and keeps
// 20 bytes of it. missing_file expects the system's own text for a file that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Inputs, UnreadableCapture,
    ::testing::Values(BadInput{"missing_file", "", "No such file", false},
                      BadInput{"empty_file", "", "", true},
                      BadInput{"not_a_capture", std::string(64, 'x'), "", true},
                      BadInput{"header_cut_short", test::savefile({}).substr(0, 20), "", true},
                      BadInput{"unsupported_link_type", unsupported_link_capture(), "unsupported link type", true}),
    [](const auto& info) { return info.param.name; });

// A capture that breaks part way keeps what was replayed before the break:
// the fight is saved at the end and the tool still reports the failure.
TEST_F(ReplayTest, ACaptureCutInsideAFrameSavesWhatCameBefore) {
    const std::string whole = test::savefile(test::fight_frames());
    // Unlike the headers above, this break shows only once the frames are being read, so the eight
    // whole frames before it have already reached the core.
    const auto path = capture("cut.pcap", whole.substr(0, whole.size() - 100));  // inside the exit marker frame
    const replay::Result result = replay_files({path});

    // The failure wins over the saved report: a caller sees the bad-input code although
    // result.reports is not empty.
    EXPECT_EQ(result.exit_code, replay::EXIT_BAD_INPUT);
    EXPECT_NE(result.error.find("truncated"), std::string::npos) << result.error;
    EXPECT_EQ(result.packets, 8u);
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(dump(test::read_report(result.reports[0]).find("session")->find("end_reason")), "null");
}

TEST_F(ReplayTest, AReportThatCannotBeWrittenFailsTheRun) {
    // A file where the reports folder belongs: every save fails (also as root).
    test::write_bytes(base_.path() / "reports", "not a folder");
    const replay::Result result = replay_files({capture("fight.pcap", test::savefile(test::fight_frames()))});
    EXPECT_EQ(result.exit_code, replay::EXIT_FAILED);
    EXPECT_TRUE(result.reports.empty());
    // The exit marker's save and the shutdown save of the same fight.
    EXPECT_EQ(result.error, "2 report saves failed");
}

// Lost hits are a failed run: packets the core failed to process are counted
// into the exit code and the error line, beside failed saves; unreadable
// input still comes first.
TEST(ReplaySettle, FailuresEndTheRunWithTheirCounts) {
    struct Case {
        const char* name;
        std::string input_error;
        int failed_saves;
        uint64_t packet_failures;
        int exit_code;
        std::string error;
    };
    const Case cases[] = {
        {"clean", "", 0, 0, replay::EXIT_OK, ""},
        {"one packet", "", 0, 1, replay::EXIT_FAILED, "1 packet failed in processing"},
        {"packets", "", 0, 3, replay::EXIT_FAILED, "3 packets failed in processing"},
        {"saves and packets", "", 2, 5, replay::EXIT_FAILED, "2 report saves failed, 5 packets failed in processing"},
        {"one save", "", 1, 0, replay::EXIT_FAILED, "1 report save failed"},
        {"input first", "b.pcap: truncated", 1, 4, replay::EXIT_BAD_INPUT, "b.pcap: truncated"},
    };
    // settle works in place on a result that already holds the run's outcome. The input error goes
    // in as result.error and the packet failures as a field, while failed saves are passed beside
    // it. In the "input first" case the counts are left out of the text altogether.
    for (const Case& c : cases) {
        replay::Result result;
        result.error = c.input_error;
        result.packet_failures = c.packet_failures;
        replay::settle(result, c.failed_saves);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
}

// The duplicate and the hit before the spawn marker are left out of the report by rule, and that
// must not count as a failure to process them.
TEST_F(ReplayTest, ACleanReplayCountsNoPacketFailure) {
    const replay::Result result = replay_files({capture("fight.pcap", test::savefile(test::fight_frames()))});
    EXPECT_EQ(result.exit_code, replay::EXIT_OK);
    EXPECT_EQ(result.packet_failures, 0u);
}

// ---- Arguments.

struct ArgumentCase {
    std::string name;
    std::vector<std::string> args;
    // Whether options are expected. The captures and local_ip below are compared only when this is
    // true.
    bool ok = false;
    std::vector<std::string> captures;
    std::optional<std::string> local_ip;
    // A third outcome beside success and refusal: neither options nor an error text.
    bool help = false;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, AreParsedOrRefused) {
    const ArgumentCase& c = GetParam();
    const replay::Arguments parsed = replay::parse_arguments(c.args);
    EXPECT_EQ(parsed.wants_help, c.help);
    // Fatal, because options is dereferenced below when the case expects it.
    ASSERT_EQ(parsed.options.has_value(), c.ok) << parsed.error;
    EXPECT_EQ(parsed.error.empty(), c.ok || c.help);
    if (c.ok) {
        std::vector<std::string> captures;
        for (const auto& path : parsed.options->captures) {
            captures.push_back(path.string());
        }
        EXPECT_EQ(captures, c.captures);
        EXPECT_EQ(parsed.options->local_ip, c.local_ip);
    }
}

// After "--" an option name is taken as a file, and a lone "-" counts as a capture. "--help" wins
// even when a capture is named before it. The address must have four parts: "192.168.1" is
// refused, although inet_aton would accept it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        ArgumentCase{"one_capture", {"a.pcap"}, true, {"a.pcap"}, std::nullopt, false},
        ArgumentCase{"captures_in_order", {"b.pcapng", "a.pcap"}, true, {"b.pcapng", "a.pcap"}, std::nullopt, false},
        ArgumentCase{"local_ip", {"--local-ip", "10.0.0.2", "a.pcap"}, true, {"a.pcap"}, "10.0.0.2", false},
        ArgumentCase{"local_ip_joined", {"a.pcap", "--local-ip=172.16.0.9"}, true, {"a.pcap"}, "172.16.0.9", false},
        ArgumentCase{"double_dash", {"--", "--local-ip"}, true, {"--local-ip"}, std::nullopt, false},
        ArgumentCase{"stdin_dash_is_a_capture", {"-"}, true, {"-"}, std::nullopt, false},
        ArgumentCase{"nothing", {}, false, {}, std::nullopt, false},
        ArgumentCase{"only_an_address", {"--local-ip", "10.0.0.2"}, false, {}, std::nullopt, false},
        ArgumentCase{"address_missing", {"a.pcap", "--local-ip"}, false, {}, std::nullopt, false},
        ArgumentCase{"address_not_ipv4", {"--local-ip", "192.168.1", "a.pcap"}, false, {}, std::nullopt, false},
        ArgumentCase{"address_ipv6", {"--local-ip=::1", "a.pcap"}, false, {}, std::nullopt, false},
        ArgumentCase{"unknown_option", {"--fast", "a.pcap"}, false, {}, std::nullopt, false},
        ArgumentCase{"help", {"a.pcap", "--help"}, false, {}, std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

// ---- The built tool.

class ReplayBinary : public ::testing::Test {
protected:
    void SetUp() override { test::write_fixture_tables(base_.path()); }

    std::map<std::string, std::string> env(const char* zone = "UTC") const {
        return {{"VYX_BASE_DIR", base_.path().string()}, {"TZ", zone}};
    }

    test::TempBaseDir base_;
};

// Drops every trailing newline first, so "a\nb\n" gives "b" and not an empty line. Text without a
// newline inside comes back whole.
std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    const size_t start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

TEST_F(ReplayBinary, WritesTheFightsReportAndSaysSo) {
    const auto path = base_.path() / "fight.pcap";
    test::write_bytes(path, test::savefile(test::fight_frames()));
    const test::ProcessResult run = test::run_replay_binary({path.string()}, env("XYZ-8"));

    // Fatal, since the exit code means something only for a process that ended by itself and was
    // not stopped by a signal.
    ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timed_out ? " (time-out)" : "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The summary writes "reports" for one as well, unlike the failure texts of settle, which have
    // a singular form.
    EXPECT_EQ(last_line(run.out), "replayed 9 packets, 1 reports");
    const auto report = base_.path() / "reports" / "fields_20250615_230644.json";
    EXPECT_NE(run.out.find("[+] 戰報 (v4/advvision): " + report.string()), std::string::npos) << run.out;
    ASSERT_TRUE(std::filesystem::exists(report));
    EXPECT_EQ(dump(test::read_report(report).find("session")->find("end_reason")), "\"advvision_exit\"");
}

TEST_F(ReplayBinary, ReplaysTheCheckedInFixtures) {
    for (const char* name : {"fight.pcap", "fight.pcapng"}) {
        const auto fixture = test::source_dir() / "tests" / "fixtures" / "replay" / name;
        const test::ProcessResult run = test::run_replay_binary({fixture.string()}, env());
        ASSERT_TRUE(run.exited) << name;
        EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
        EXPECT_EQ(last_line(run.out), "replayed 9 packets, 1 reports") << name;
        const auto report = base_.path() / "reports" / "fields_20250615_150644.json";
        EXPECT_TRUE(std::filesystem::exists(report)) << name;
        // Both fixtures hold the same fight and so produce the same file name; without this, the
        // second check could pass on the first run's report.
        std::filesystem::remove(report);
    }
}

TEST_F(ReplayBinary, ReadsACaptureFromStandardInput) {
    const auto path = base_.path() / "fight.pcapng";
    test::write_bytes(path, test::savefile(test::fight_frames(), SavefileFormat::pcapng));
    // The capture's path is passed as the file behind standard input, and the tool itself sees
    // just "-".
    const test::ProcessResult run = test::run_replay_binary({"-"}, env(), 60.0, path);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(last_line(run.out), "replayed 9 packets, 1 reports");
}

TEST_F(ReplayBinary, RefusesBadUsageAndUnreadableCapturesWithExitCode2) {
    const test::ProcessResult usage = test::run_replay_binary({"--local-ip"}, env());
    ASSERT_TRUE(usage.exited);
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_NE(usage.err.find(replay::USAGE), std::string::npos) << usage.err;

    const auto missing = base_.path() / "missing.pcap";
    const test::ProcessResult unreadable = test::run_replay_binary({missing.string()}, env());
    ASSERT_TRUE(unreadable.exited);
    EXPECT_EQ(unreadable.exit_code, 2);
    // One newline means one line of error, so a failed capture does not print the usage text as
    // bad arguments do.
    EXPECT_EQ(std::count(unreadable.err.begin(), unreadable.err.end(), '\n'), 1) << unreadable.err;
    EXPECT_NE(unreadable.err.find(missing.string()), std::string::npos) << unreadable.err;
    EXPECT_EQ(last_line(unreadable.out), "replayed 0 packets, 0 reports");

    const test::ProcessResult help = test::run_replay_binary({"--help"}, env());
    EXPECT_EQ(help.exit_code, 0);
    // Help goes to standard output with exit code 0. Since last_line returns a single line, USAGE
    // has to stay a text without line breaks.
    EXPECT_EQ(last_line(help.out), replay::USAGE);
}

// Whole-capture robustness: damaged savefiles never crash the tool, hang it
// or make it claim a failed save; it replays or refuses (exit 0 or 2).
TEST_F(ReplayBinary, SurvivesRandomByteErrorsInItsInput) {
    const std::string sources[] = {test::savefile(test::fight_frames()),
                                   test::savefile(test::fight_frames(), SavefileFormat::pcapng)};
    // A fixed seed with mt19937, whose sequence the C++ standard defines, gives the same damage on
    // every run, so a failing round number can be repeated.
    std::mt19937 random(20250615);
    const auto path = base_.path() / "damaged.cap";
    for (int round = 0; round < 48; ++round) {
        std::string bytes = sources[round % 2];
        // Between 1 and 12 errors. The first one has i = 0 and falls into the header part, so no
        // round leaves the headers out of reach.
        const int errors = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < errors; ++i) {
            // Every third error lands in the file and frame headers, where the lengths are.
            const size_t span = i % 3 == 0 ? std::min<size_t>(bytes.size(), 120) : bytes.size();
            // Since C++17 the right side of an assignment is evaluated first, so the new byte is
            // drawn before its position. Reordering the draws would change the damage in every
            // later round.
            bytes[random() % span] = static_cast<char>(random());
        }
        // Rounds 7, 15, 23 and so on up to 47 are also cut to a random length, which may be zero.
        if (round % 8 == 7) {
            bytes.resize(random() % bytes.size());
        }
        test::write_bytes(path, bytes);
        const test::ProcessResult run = test::run_replay_binary({path.string()}, env(), 30.0);
        ASSERT_TRUE(run.exited) << "round " << round << ": signal " << run.signal
                                << (run.timed_out ? " (time-out)" : "") << "\n" << run.err;
        // Code 2 is a refusal of the input. Any other non-zero code would blame saving or
        // processing for what is a damaged file.
        EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 2) << "round " << round << ": " << run.exit_code << "\n"
                                                             << run.err;
        // rfind with position 0 can match only at the start, so this checks the prefix. The counts
        // vary with the damage and are left open.
        EXPECT_EQ(last_line(run.out).rfind("replayed ", 0), 0u) << "round " << round;
    }
}

}  // namespace
}  // namespace vyx
