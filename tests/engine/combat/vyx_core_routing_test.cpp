// Server packets through the core: the routing bound, session events in
// order, the tracker's hit feed and reset hook; the packet dump and the
// network diagnostic.
#include "engine/combat/vyx_core.h"

#include <gtest/gtest.h>

#include "engine/base/file_io.h"
#include "fake_capture_engine_helpers.h"
#include "hit_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// Two categories have an entry and two are empty lists. The tests send the first prefix as it
// stands and the second with a suffix.
const char* kMarkers = R"({
  "advvision": [{"prefix": "AdvVision_Dragon", "name_zh": "炎龍", "name_en": "Flame Dragon"}],
  "weekly": [{"prefix": "WeeklyClone_Boss1", "name_zh": "週本一", "name_en": "Weekly One"}],
  "anomaly_hunt": [],
  "abyss": []
})";

// A server payload with the marker texts byte-aligned in it, each followed
// by NUL and a stage byte.
std::vector<uint8_t> server_payload(size_t size, std::vector<std::string> markers) {
    // The copies below are not bounds-checked, so size must leave room for every marker and its
    // two trailing bytes.
    std::vector<uint8_t> payload(size, 0x01);
    size_t at = 34;
    for (const auto& marker : markers) {
        std::copy(marker.begin(), marker.end(), payload.begin() + static_cast<long>(at));
        payload[at + marker.size()] = 0;
        payload[at + marker.size() + 1] = 2;
        // Two bytes go to the NUL and the stage, two stay 0x01 as a gap. The 16 characters of
        // AdvVision_Dragon at 34 put the NUL at 50, the stage at 51 and the next marker at 54.
        at += marker.size() + 4;
    }
    return payload;
}

class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The markers file and the fake clock are in place before the core is built and started,
        // so it can't pick up other markers or real time.
        base_.write("data/session_markers.json", kMarkers);
        clock_ = std::make_unique<FakeClock>(100.0, 1749763815.0);
        fixture_ = std::make_unique<CoreWithFake>();
        core().start();
        // Drops the events of the start, so a test sees just what its own packets cause.
        core().event_queue.drain();
    }
    void TearDown() override {
        // The core goes first, while the fake clock it runs on still exists.
        fixture_.reset();
        clock_.reset();
    }
    VyxCore& core() { return *fixture_->core; }
    void from_server(std::vector<uint8_t> payload) {
        auto owned = make_packet("203.0.113.9", std::move(payload));
        core().packet_callback(owned.packet);
    }
    void from_client(float damage, std::string char_id = "1012", std::vector<FieldSpec> fields = {}) {
        RecordSpec spec;
        spec.f0_bits = float_bits(damage);
        spec.char_id = std::move(char_id);
        // An empty list keeps the fields RecordSpec comes with; a caller that changes one field
        // passes the whole list.
        if (!fields.empty()) {
            spec.fields = std::move(fields);
        }
        auto owned = make_packet("192.168.1.5", payload_with(spec, 400, 3));
        core().packet_callback(owned.packet);
    }
    std::vector<std::string> actions() {
        std::vector<std::string> names;
        // This empties the whole queue, other event types included, so a second call reports only
        // transitions queued since the first.
        for (auto& event : drain_type(core(), "session_event")) {
            names.emplace_back(session_action_name(std::get<SessionTransition>(event.payload).action));
        }
        return names;
    }

    TempBaseDir base_;
    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<CoreWithFake> fixture_;
};

TEST_F(RoutingTest, NothingIsRoutedBeforeALocalAddressIsKnown) {
    from_server(server_payload(400, {"AdvVision_Dragon"}));
    EXPECT_FALSE(core().local_ip().has_value());
    EXPECT_TRUE(actions().empty());
}

TEST_F(RoutingTest, PayloadsLongerThan64BytesAreScanned) {
    fixture_->engine().set_local_ip(std::string("192.168.1.5"));
    // The marker and its stage byte end at offset 51, so both payloads hold them whole and the
    // length alone decides: 64 is skipped, 65 is scanned.
    from_server(server_payload(64, {"AdvVision_Dragon"}));
    EXPECT_TRUE(actions().empty());
    from_server(server_payload(65, {"AdvVision_Dragon"}));
    EXPECT_EQ(actions(), (std::vector<std::string>{"start"}));
}

TEST_F(RoutingTest, OneSessionEventPerTransitionInOrder) {
    fixture_->engine().set_local_ip(std::string("192.168.1.5"));
    // The second text matches its entry by prefix, with _Lv3 left over. It names another boss
    // while the first session is open, hence save_and_new rather than a second start.
    from_server(server_payload(200, {"AdvVision_Dragon", "WeeklyClone_Boss1_Lv3"}));
    EXPECT_EQ(actions(), (std::vector<std::string>{"start", "save_and_new"}));
}

TEST_F(RoutingTest, OnlyCountedHitsFeedTheTracker) {
    fixture_->engine().set_local_ip(std::string("192.168.1.5"));
    from_server(server_payload(200, {"AdvVision_Dragon"}));
    // Starts from the default fields and replaces entries 5 and 6, so the record differs from a
    // normal hit in those two alone.
    auto mob_dead = RecordSpec::default_fields();
    mob_dead[5] = i32_field(1, 0x5c);
    mob_dead[6] = i32_field(0, 0x6c);
    from_client(10.0f, "None");      // MOB
    from_client(20.0f, "1012", mob_dead);  // marker record
    EXPECT_FALSE(core().get_session_ect_data().has_value());
    // The marker record was not counted, yet its damage was remembered. The same 20.0 at the same
    // clock time is therefore dropped and the tracker still has nothing.
    from_client(20.0f, "1012");      // duplicate of the marker record's damage
    EXPECT_FALSE(core().get_session_ect_data().has_value());
    FakeClock::advance(1.0);
    from_client(30.0f, "1012");
    ASSERT_TRUE(core().get_session_ect_data().has_value());
    EXPECT_EQ(core().get_session_ect_data()->f1, 50000.0);
}

TEST_F(RoutingTest, ResetKeepsTheSessionButDropsItsHitData) {
    fixture_->engine().set_local_ip(std::string("192.168.1.5"));
    from_server(server_payload(200, {"AdvVision_Dragon"}));
    from_client(30.0f);
    ASSERT_TRUE(core().get_session_ect_data().has_value());
    core().reset();
    EXPECT_FALSE(core().get_session_ect_data().has_value());
    core().event_queue.drain();
    // A hit after the reset gives save() fresh data; the file must still name the mode and boss
    // from the marker sent before it.
    from_client(40.0f);
    FileResult saved = core().save();
    ASSERT_TRUE(saved.path);
    std::string text = read_file(*saved.path).value_or("");
    EXPECT_NE(text.find("\"mode\": \"advvision\""), std::string::npos);
    EXPECT_NE(text.find("\"boss_key\": \"AdvVision_Dragon\""), std::string::npos);
}

TEST_F(RoutingTest, PacketDumpIsOneCompactLine) {
    // The first time has seven decimals and is written rounded to six, as .123457. The others show
    // that trailing zeros are cut but one decimal stays: 816.5 and 817.0.
    const double times[] = {1749763815.1234567, 1749763816.5, 1749763817.0};
    for (int i = 0; i < 3; ++i) {
        FakeClock::set_wall(times[i]);
        // No local address is set, so these packets reach the dump although they are not routed.
        from_server(std::vector<uint8_t>(static_cast<size_t>(i + 1), static_cast<uint8_t>(0xA0 + i)));
    }
    const auto path = base_.path() / "dump.json";
    DumpResult result = core().export_packet_dump(path);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.count, 3u);
    // Frames are the stand-in 42 header bytes (0xee) and the payload.
    const std::string head(84, 'e');
    // Each 0xee byte is two hex digits, so 42 header bytes make 84 characters, and payloads of 1,
    // 2 and 3 bytes give sizes 43, 44 and 45.
    EXPECT_EQ(read_file(path).value_or(""),
              "[{\"t\": 1749763815.123457, \"size\": 43, \"hex\": \"" + head + "a0\"}, "
              "{\"t\": 1749763816.5, \"size\": 44, \"hex\": \"" + head + "a1a1\"}, "
              "{\"t\": 1749763817.0, \"size\": 45, \"hex\": \"" + head + "a2a2a2\"}]");
}

TEST_F(RoutingTest, PacketDumpOfAnEmptyBufferAndAnUnwritablePath) {
    const auto path = base_.path() / "dump.json";
    DumpResult empty = core().export_packet_dump(path);
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(read_file(path).value_or(""), "[]");
    // The export does not create the absent folder; it reports an error and a count of 0.
    DumpResult failed = core().export_packet_dump(base_.path() / "missing" / "dump.json");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.count, 0u);
}

TEST_F(RoutingTest, DiagnosticEndsWithTheCoresFourKeys) {
    ConsoleCapture console;
    FileResult result = core().export_diagnostic();
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_TRUE(result.path);
    EXPECT_EQ(result.path->parent_path(), base_.path() / "workspace" / "captures");
    // The name is taken from the fake wall clock: 1749763815 is 77415 seconds into its UTC day,
    // which is 21:30:15.
    EXPECT_EQ(result.path->filename(), "diag_20250612_213015.json");
    EXPECT_EQ(console.lines().back(), "[+] 診斷報告: " + result.path->string());
    const std::string text = read_file(*result.path).value_or("");
    // Index 1 is right after the opening brace, so the report is indented and uses CRLF line ends.
    EXPECT_EQ(text.find("\r\n"), 1u);
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed) << parsed.error;
    const json::Object& diag = *parsed.value->as_object();
    ASSERT_GE(diag.size(), 8u);
    EXPECT_EQ(diag.at(0).first, "timestamp");
    // The core's keys are found from the end, so the number of entries before them may change.
    const size_t n = diag.size();
    EXPECT_EQ(diag.at(n - 4).first, "sniff_status");
    EXPECT_EQ(diag.at(n - 3).first, "local_ip");
    EXPECT_EQ(diag.at(n - 2).first, "hit_count");
    EXPECT_EQ(diag.at(n - 1).first, "packet_count");
    // The fake reports detecting and then monitoring on start; the report holds the later one.
    EXPECT_EQ(*diag.at(n - 4).second.find("state")->as_string(), "monitoring");
    EXPECT_TRUE(diag.at(n - 3).second.is_null());
}

TEST(Diagnostic, BeforeAnyStatusTheStatusIsAnEmptyMap) {
    TempBaseDir base;
    // This core is never started, so the fake has pushed no state.
    CoreWithFake fixture;
    FileResult result = fixture.core->export_diagnostic();
    ASSERT_TRUE(result.path);
    const std::string text = read_file(*result.path).value_or("");
    EXPECT_NE(text.find("\"sniff_status\": {},\r\n  \"local_ip\": null,\r\n  \"hit_count\": 0,\r\n  \"packet_count\": 0"),
              std::string::npos);
}

}  // namespace
}  // namespace vyx::test
