// Server packets through the core: the routing bound, session events in
// order, the tracker's hit feed and reset hook; the packet dump and the
// network diagnostic.
#include "engine/core/vyx_core.h"

#include <gtest/gtest.h>

#include "engine/base/file_io.h"
#include "fake_capture_engine_helpers.h"
#include "support/hit_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// A server payload with the marker texts byte-aligned in it, each followed
// by NUL and a stage byte.
std::vector<uint8_t> server_payload(size_t size, std::vector<std::string> markers) {
    // The caller picks a size that holds all markers with their trailing bytes, since the writes
    // below are unchecked.
    std::vector<uint8_t> payload(size, 0x01);
    size_t at = 34;
    for (const auto& marker : markers) {
        std::copy(marker.begin(), marker.end(), payload.begin() + static_cast<long>(at));
        payload[at + marker.size()] = 0;
        payload[at + marker.size() + 1] = 2;
        // Steps over the NUL, the stage byte and two filler bytes. With the 16-character dragon
        // marker at 34 the next one begins at 34 + 16 + 4 = 54.
        at += marker.size() + 4;
    }
    return payload;
}

class RoutingTest : public ::testing::Test {
protected:
    VyxCore& core() { return routed_.core(); }
    void from_server(std::vector<uint8_t> payload) {
        // The source is a public address that differs from the local one the tests set, so the
        // core takes the packet as coming from the server.
        auto owned = make_packet("203.0.113.9", std::move(payload));
        core().packet_callback(owned.packet);
    }
    // Sends one hit record from the address that the tests set as local. Tests that call it set
    // that address first, so the packet counts as the client's.
    void from_client(float damage, std::string char_id = "1012", std::vector<FieldSpec> fields = {}) {
        RecordSpec spec;
        spec.f0_bits = float_bits(damage);
        spec.char_id = std::move(char_id);
        // With no fields given, the record keeps its defaults.
        if (!fields.empty()) {
            spec.fields = std::move(fields);
        }
        auto owned = make_packet("192.168.1.5", payload_with(spec, 400, 3));
        core().packet_callback(owned.packet);
    }
    std::vector<std::string> actions() {
        std::vector<std::string> names;
        // Draining removes every queued event, not just the session ones, so each call covers the
        // time since the last drain.
        for (auto& event : drain_type(core(), "session_event")) {
            names.emplace_back(session_action_name(std::get<SessionTransition>(event.payload).action));
        }
        return names;
    }

    RoutedCore routed_;
};

TEST_F(RoutingTest, NothingIsRoutedBeforeALocalAddressIsKnown) {
    // The payload holds a valid marker and is long enough to be scanned; the missing local address
    // is what stops it.
    from_server(server_payload(400, {"AdvVision_Dragon"}));
    EXPECT_FALSE(core().local_ip().has_value());
    EXPECT_TRUE(actions().empty());
}

// Behind a relay on loopback both ends share one address: while the engine
// knows the game's UDP ports (a proxy candidate is captured), a packet from
// loopback to loopback is the game's exactly when it leaves one of them.
struct LoopbackCase {
    const char* name;
    // An empty list is not the same as nullopt: it means the ports are known and there are none,
    // so no loopback packet can be the game's.
    std::optional<std::vector<uint16_t>> game_ports;  // nullopt: no proxy candidate captured
    const char* src;
    const char* dst;
    uint16_t src_port;
    bool is_udp;
    const char* direction;  // "C2S", "S2C" or "none" (neither counted nor routed)
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures, where it would otherwise print the raw bytes of the struct.
void PrintTo(const LoopbackCase& c, std::ostream* out) { *out << c.name; }

class LoopbackDirectionTest : public RoutingTest, public ::testing::WithParamInterface<LoopbackCase> {};

TEST_P(LoopbackDirectionTest, TheGamesUdpPortsTellTheDirection) {
    const LoopbackCase& c = GetParam();
    // No local address is set in this test, so two loopback ends can be told apart by the ports
    // alone.
    routed_.fixture->engine().set_game_udp_ports(c.game_ports);
    // The marker makes a packet routed as the server's visible, because it leaves a session event.
    auto owned = make_packet(c.src, server_payload(400, {"AdvVision_Dragon"}), c.dst, c.src_port, c.is_udp);
    core().packet_callback(owned.packet);
    // The core notes the packet time for a client packet, and a marker yields a session event only
    // from a server packet. The order of the checks matters little, as a packet takes one of the
    // two ways; with neither sign the result is none. Each case has its own fixture, so the count
    // starts at 0.
    const std::string direction = routed_.fixture->engine().packet_times == 1 ? "C2S" : !actions().empty() ? "S2C" : "none";
    EXPECT_EQ(direction, c.direction);
    // The dump takes the packet before or regardless of its direction, so even a none case adds
    // one.
    EXPECT_EQ(core().packet_dump_size(), 1u);
}

// Two ports, so the cases can show that the whole list is searched and not just its first entry.
const std::vector<uint16_t> kGamePorts = {50000, 50001};

// With both ends on loopback, source port 50000 is in kGamePorts and gives C2S, while 7100 is not
// and gives S2C. The destination port plays no part. The last argument builds the test names, so
// each case name must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Packets, LoopbackDirectionTest,
    ::testing::Values(
        LoopbackCase{"GameToRelay", kGamePorts, "127.0.0.1", "127.0.0.1", 50000, true, "C2S"},
        LoopbackCase{"GameSecondSocket", kGamePorts, "127.0.0.1", "127.0.0.1", 50001, true, "C2S"},
        LoopbackCase{"RelayToGame", kGamePorts, "127.0.0.1", "127.0.0.1", 7100, true, "S2C"},
        LoopbackCase{"AnyLoopbackAddress", kGamePorts, "127.0.0.2", "127.3.4.5", 50000, true, "C2S"},
        // The ports are the game's UDP ports: a TCP segment from the same number is not its.
        LoopbackCase{"TcpFromTheSameNumber", kGamePorts, "127.0.0.1", "127.0.0.1", 50000, false, "S2C"},
        LoopbackCase{"GameWithoutUdpSockets", std::vector<uint16_t>{}, "127.0.0.1", "127.0.0.1", 50000, true, "S2C"},
        // No proxy candidate captured: the address rule as ever, which knows no side here.
        LoopbackCase{"NoProxyCaptured", std::nullopt, "127.0.0.1", "127.0.0.1", 50000, true, "none"},
        // One end off loopback: the address rule decides, whatever the port.
        LoopbackCase{"AdapterSourceToRelay", kGamePorts, "192.168.1.5", "127.0.0.1", 7100, true, "C2S"},
        LoopbackCase{"RelayToAdapter", kGamePorts, "127.0.0.1", "192.168.1.5", 50000, true, "none"},
        LoopbackCase{"ServerFromTheGamesPortNumber", kGamePorts, "203.0.113.9", "127.0.0.1", 50000, true, "none"}),
    [](const ::testing::TestParamInfo<LoopbackCase>& info) { return std::string(info.param.name); });

TEST_F(RoutingTest, AHitFromTheGamesLoopbackPortIsCountedAndTheRelaysMarkerRouted) {
    routed_.fixture->engine().set_game_udp_ports(kGamePorts);
    // Port 7100 is not one of the game's, so this loopback packet is read as the server's and its
    // marker opens a session.
    auto spawn = make_packet("127.0.0.1", server_payload(200, {"AdvVision_Dragon"}), "127.0.0.1", 7100);
    core().packet_callback(spawn.packet);
    EXPECT_EQ(actions(), (std::vector<std::string>{"start"}));
    RecordSpec spec;
    spec.f0_bits = float_bits(1500.0f);
    spec.char_id = "1012";
    // The same two addresses with source port 50000 make it the game's own packet, so its hit is
    // counted.
    auto hit = make_packet("127.0.0.1", payload_with(spec, 400, 3), "127.0.0.1", 50000);
    core().packet_callback(hit.packet);
    EXPECT_EQ(core().get_stats_snapshot().hit_count, 1);
    EXPECT_EQ(core().get_stats_snapshot().total_f0, 1500.0);
    EXPECT_FALSE(core().local_ip().has_value());  // no address was learned for it
}

TEST_F(RoutingTest, PayloadsLongerThan64BytesAreScanned) {
    routed_.fixture->engine().set_local_ip(std::string("192.168.1.5"));
    // The marker text, NUL and stage byte take offsets 34 to 51 and fit in either payload, so the
    // one extra byte of length is what turns scanning on.
    from_server(server_payload(64, {"AdvVision_Dragon"}));
    EXPECT_TRUE(actions().empty());
    from_server(server_payload(65, {"AdvVision_Dragon"}));
    EXPECT_EQ(actions(), (std::vector<std::string>{"start"}));
}

TEST_F(RoutingTest, OneSessionEventPerTransitionInOrder) {
    routed_.fixture->engine().set_local_ip(std::string("192.168.1.5"));
    // Both markers travel in one packet, and their order in the payload sets the order of the
    // events. The weekly text carries a _Lv3 suffix after the known prefix and still matches.
    from_server(server_payload(200, {"AdvVision_Dragon", "WeeklyClone_Boss1_Lv3"}));
    EXPECT_EQ(actions(), (std::vector<std::string>{"start", "save_and_new"}));
}

TEST_F(RoutingTest, OnlyCountedHitsFeedTheTracker) {
    routed_.fixture->engine().set_local_ip(std::string("192.168.1.5"));
    from_server(server_payload(200, {"AdvVision_Dragon"}));
    // A copy of the defaults with entries 5 and 6 set to 1 and 0 makes the record a marker rather
    // than a counted hit.
    auto mob_dead = RecordSpec::default_fields();
    mob_dead[5] = i32_field(1, 0x5c);
    mob_dead[6] = i32_field(0, 0x6c);
    from_client(10.0f, "None");      // MOB
    from_client(20.0f, "1012", mob_dead);  // marker record
    EXPECT_FALSE(core().get_session_ect_data().has_value());
    // The clock has not moved since the marker record, whose damage already stands in the
    // duplicate window, so an equal 20.0 is dropped although the earlier one was not counted.
    from_client(20.0f, "1012");      // duplicate of the marker record's damage
    EXPECT_FALSE(core().get_session_ect_data().has_value());
    // One second is far beyond the 50 ms duplicate window, and the next damage differs as well, so
    // that hit is counted.
    FakeClock::advance(1.0);
    from_client(30.0f, "1012");
    ASSERT_TRUE(core().get_session_ect_data().has_value());
    EXPECT_EQ(core().get_session_ect_data()->f1, 50000.0);
}

TEST_F(RoutingTest, ResetKeepsTheSessionButDropsItsHitData) {
    routed_.fixture->engine().set_local_ip(std::string("192.168.1.5"));
    from_server(server_payload(200, {"AdvVision_Dragon"}));
    from_client(30.0f);
    ASSERT_TRUE(core().get_session_ect_data().has_value());
    core().reset();
    EXPECT_FALSE(core().get_session_ect_data().has_value());
    core().event_queue.drain();
    // The session marker is not sent again. The saved file can name the mode and boss only if the
    // session outlived the reset.
    from_client(40.0f);
    FileResult saved = core().save();
    ASSERT_TRUE(saved.path);
    std::string text = read_file(*saved.path).value_or("");
    EXPECT_NE(text.find("\"mode\": \"advvision\""), std::string::npos);
    EXPECT_NE(text.find("\"boss_key\": \"AdvVision_Dragon\""), std::string::npos);
}

TEST_F(RoutingTest, PacketDumpIsOneCompactLine) {
    // Covers rounding to six decimals (.1234567 becomes .123457), a short fraction kept as .5 and
    // a whole second written as .0.
    const double times[] = {1749763815.1234567, 1749763816.5, 1749763817.0};
    for (int i = 0; i < 3; ++i) {
        FakeClock::set_wall(times[i]);
        // Payloads of one, two and three equal bytes, a0, a1a1 and a2a2a2, make a swapped or cut
        // packet show. They are dumped although no local address is known.
        from_server(std::vector<uint8_t>(static_cast<size_t>(i + 1), static_cast<uint8_t>(0xA0 + i)));
    }
    const auto path = routed_.base.path() / "dump.json";
    DumpResult result = core().export_packet_dump(path);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.count, 3u);
    // Frames are the stand-in 42 header bytes (0xee) and the payload.
    const std::string head(84, 'e');
    // The size counts the whole frame, 42 header bytes plus the payload, and the hex text has
    // twice as many characters: 86 for the 43-byte frame.
    EXPECT_EQ(read_file(path).value_or(""),
              "[{\"t\": 1749763815.123457, \"size\": 43, \"hex\": \"" + head + "a0\"}, "
              "{\"t\": 1749763816.5, \"size\": 44, \"hex\": \"" + head + "a1a1\"}, "
              "{\"t\": 1749763817.0, \"size\": 45, \"hex\": \"" + head + "a2a2a2\"}]");
}

TEST_F(RoutingTest, PacketDumpOfAnEmptyBufferAndAnUnwritablePath) {
    const auto path = routed_.base.path() / "dump.json";
    // An empty buffer is a success and still writes a valid JSON array.
    DumpResult empty = core().export_packet_dump(path);
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(read_file(path).value_or(""), "[]");
    // The parent folder does not exist and is not created, so the export fails with a count of 0.
    DumpResult failed = core().export_packet_dump(routed_.base.path() / "missing" / "dump.json");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.count, 0u);
}

TEST_F(RoutingTest, DiagnosticEndsWithTheCoresFourKeys) {
    // The capture has to stand before the export, which prints the path as its last line.
    ConsoleCapture console;
    FileResult result = core().export_diagnostic();
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_TRUE(result.path);
    EXPECT_EQ(result.path->parent_path(), routed_.base.path() / "workspace" / "captures");
    // The digits come from the fake clock's start value; 1749763815 falls at 21:30:15 UTC.
    EXPECT_EQ(result.path->filename(), "diag_20250612_213015.json");
    EXPECT_EQ(console.lines().back(), "[+] 診斷報告: " + result.path->string());
    const std::string text = read_file(*result.path).value_or("");
    // A CRLF straight after the opening brace shows indented output with Windows line ends.
    EXPECT_EQ(text.find("\r\n"), 1u);
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed) << parsed.error;
    const json::Object& diag = *parsed.value->as_object();
    ASSERT_GE(diag.size(), 8u);
    EXPECT_EQ(diag.at(0).first, "timestamp");
    // Counting from the end keeps the test independent of how many entries the engine side writes
    // ahead of these four.
    const size_t n = diag.size();
    EXPECT_EQ(diag.at(n - 4).first, "sniff_status");
    EXPECT_EQ(diag.at(n - 3).first, "local_ip");
    EXPECT_EQ(diag.at(n - 2).first, "hit_count");
    EXPECT_EQ(diag.at(n - 1).first, "packet_count");
    // Draining the start-up events does not clear the status: the core keeps the last state
    // pushed.
    EXPECT_EQ(*diag.at(n - 4).second.find("state")->as_string(), "monitoring");
    EXPECT_TRUE(diag.at(n - 3).second.is_null());
}

TEST(Diagnostic, BeforeAnyStatusTheStatusIsAnEmptyMap) {
    TempBaseDir base;
    // Built without start(), so no status has arrived and no packet was counted.
    CoreWithFake fixture;
    FileResult result = fixture.core->export_diagnostic();
    ASSERT_TRUE(result.path);
    const std::string text = read_file(*result.path).value_or("");
    EXPECT_NE(text.find("\"sniff_status\": {},\r\n  \"local_ip\": null,\r\n  \"hit_count\": 0,\r\n  \"packet_count\": 0"),
              std::string::npos);
}

}  // namespace
}  // namespace vyx::test
