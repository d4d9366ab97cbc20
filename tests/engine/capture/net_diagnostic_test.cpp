/*
 * Checks the diagnostic map that export_diagnostic builds from a capture configuration and a set
 * of system tables. Most tests use fixed tables from running_game or machine and compare either
 * the full JSON text or the key list, since key order is part of the output. A fake clock fixes
 * the timestamp where it is compared. The last test uses the live tables of the machine, with a
 * real listening socket and this process renamed to the game.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/capture/net_detect.h"
#include "net_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::established;
using test::GAME;
using test::in_state;
using test::listening;

// Keeps the map's own order, so comparing the result checks which keys exist and also where they
// stand.
std::vector<std::string> keys_of(const json::Object& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

const std::string LAN = "192.168.1.20";

// Pids 300 and 301 differ just in the case of their names and are both reported as accelerators,
// while 555 is there to be left out. The route address is that of eth0, which makes eth0 the
// fallback.
SystemTables running_game(std::vector<TcpConn> tcp) {
    return test::machine(std::move(tcp),
                         {{GAME, "HTGame.exe"}, {300, "UU.exe"}, {301, "uu.exe"}, {555, "firefox"}, {400, "ExitLag.exe"}},
                         LAN);
}

// Four of the six rows belong to the game and are listed in the report in this order. Of those
// four, two are established, and they become the direct and the proxy candidate.
const std::vector<TcpConn> GAME_TABLE = {
    established(LAN, 50001, "198.51.100.7", 30031),
    listening("0.0.0.0", 40000, GAME),
    in_state(platform::TCP_CLOSE_WAIT, LAN, 50002, "198.51.100.8", 30031),
    established("::1", 51234, "::1", 7000),
    listening("::1", 7000, 300),
    established(LAN, 50003, "203.0.113.1", 80, 555),
};

TEST(NetDiagnosticTest, FullMapInKeyOrder) {
    test::FakeClock clock(1000.0, 1750000000.25);
    auto conf = test::conf_of(
        {test::adapter("eth0", LAN), test::loopback_device(), test::adapter("wlan0", "10.0.0.5")});
    auto map = export_diagnostic(&conf, running_game(GAME_TABLE));
    // States are written as numbers: 5 for established, 2 for listening and 8 for close-wait. An
    // IPv6 address is joined to its port without brackets. The close-wait row is listed among the
    // connections but adds no server, so the direct candidate has one address and a count of 1.
    // The loopback device has its own key and is absent from npcap_interfaces.
    EXPECT_EQ(json::dump(map),
              R"({"timestamp": "2025-06-15T15:06:40.250000", "game_exe": "HTGame.exe", "game_port": 30031, )"
              R"("game_pid": "100", "game_tcp_connections": [)"
              R"({"state": 5, "local": "192.168.1.20:50001", "remote": "198.51.100.7:30031"}, )"
              R"({"state": 2, "local": "0.0.0.0:40000", "remote": "0.0.0.0:0"}, )"
              R"({"state": 8, "local": "192.168.1.20:50002", "remote": "198.51.100.8:30031"}, )"
              R"({"state": 5, "local": "::1:51234", "remote": "::1:7000"}], )"
              R"("npcap_interfaces": {"192.168.1.20": "eth0", "10.0.0.5": "wlan0"}, "loopback": "lo", )"
              R"("fallback_iface": "eth0", "default_route_ip": "192.168.1.20", "candidates": [)"
              R"({"type": "direct", "interface": "eth0", "port": 30031, "local_ip": "192.168.1.20", )"
              R"("server_ips": ["198.51.100.7"], "process": null, "accelerator": null, "connections": 1}, )"
              R"({"type": "proxy", "interface": "lo", "port": 7000, "local_ip": null, "server_ips": [], )"
              R"("process": "UU.exe", "accelerator": "UU加速器", "connections": 1}], )"
              R"("running_accelerators": [{"pid": 300, "exe": "UU.exe", "name": "UU加速器"}, )"
              R"({"pid": 301, "exe": "uu.exe", "name": "UU加速器"}, {"pid": 400, "exe": "ExitLag.exe", "name": "ExitLag"}]})");
}

TEST(NetDiagnosticTest, ShortFormWhenTheGameIsNotRunning) {
    test::FakeClock clock(1000.0, 1750000000.0);
    auto conf = test::conf_of({test::adapter("eth0", LAN), test::loopback_device()});
    // The table still holds rows of pid 100, but no process has exactly the game's name: the
    // ".bak" entry must not match. The report then ends with the error key instead of listing
    // connections.
    auto map = export_diagnostic(&conf, test::machine(GAME_TABLE, {{300, "UU.exe"}, {7, "HTGame.exe.bak"}}, LAN));
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"timestamp", "game_exe", "game_port", "game_pid", "error"}));
    EXPECT_EQ(json::dump(map), R"({"timestamp": "2025-06-15T15:06:40", "game_exe": "HTGame.exe", "game_port": 30031, )"
                               R"("game_pid": null, "error": "HTGame.exe not found"})");
}

TEST(NetDiagnosticTest, WithoutACaptureConfiguration) {
    auto map = export_diagnostic(nullptr, running_game(GAME_TABLE));
    EXPECT_EQ(json::dump(*map.find("npcap_interfaces")), "{}");
    // The key must be present with a null value; find gives a pointer that is dereferenced here,
    // so a missing key would not be a plain test failure.
    EXPECT_TRUE(map.find("loopback")->is_null());
    EXPECT_TRUE(map.find("fallback_iface")->is_null());
    // The route address comes from the system tables and not from the configuration, so it is
    // still reported.
    EXPECT_EQ(json::dump(*map.find("default_route_ip")), R"("192.168.1.20")");
    // Candidates are still computed, without interfaces.
    const auto* candidates = map.find("candidates")->as_array();
    // These two checks stop the test before the indexing below could read past the list.
    ASSERT_NE(candidates, nullptr);
    ASSERT_EQ(candidates->size(), 2u);
    EXPECT_TRUE((*candidates)[0].find("interface")->is_null());
    EXPECT_TRUE((*candidates)[1].find("interface")->is_null());
}

TEST(NetDiagnosticTest, GameWithoutConnectionsKeepsEveryKey) {
    auto conf = test::conf_of({test::adapter("eth0", LAN), test::loopback_device()});
    auto map = export_diagnostic(&conf, running_game({}));
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"timestamp", "game_exe", "game_port", "game_pid",
                                                      "game_tcp_connections", "npcap_interfaces", "loopback",
                                                      "fallback_iface", "default_route_ip", "candidates",
                                                      "running_accelerators"}));
    EXPECT_EQ(json::dump(*map.find("game_tcp_connections")), "[]");
    EXPECT_EQ(json::dump(*map.find("candidates")), "[]");
    // With no connections classify_connections returns early without a fallback name, yet the
    // report shows eth0, so the name here cannot be taken from that result.
    EXPECT_EQ(json::dump(*map.find("fallback_iface")), R"("eth0")");
}

TEST(NetDiagnosticTest, TimestampFractionDigits) {
    // A whole second has no fraction, and any other tested value gets six digits. Near 1.75e9 a
    // double moves in steps of about 0.00000024, so 0.000001 is stored as roughly 0.00000095;
    // cutting it off instead of rounding would lose that microsecond.
    const std::pair<double, const char*> cases[] = {
        {1750000000.0, "2025-06-15T15:06:40"},
        {1750000000.5, "2025-06-15T15:06:40.500000"},
        {1750000000.000001, "2025-06-15T15:06:40.000001"},
        {1750000000.999999, "2025-06-15T15:06:40.999999"},
    };
    for (const auto& [wall, expected] : cases) {
        test::FakeClock clock(1000.0, wall);
        // There is no game process here, so this is the short form, which carries the timestamp
        // too.
        auto map = export_diagnostic(nullptr, test::machine({}, {}));
        EXPECT_EQ(*map.find("timestamp")->as_string(), expected);
    }
}

// One run on this machine: this test process stands in for the game, its
// listening socket is the game's connection, and pcap's "lo" is the loopback.
TEST(NetDiagnosticLiveTest, FindsLoAsTheLoopbackInterface) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zero-filled, so the port is 0 and bind lets the kernel pick a free one. A fixed port could
    // clash with another program.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket has to be listening to show up with state 2, which the check at the end looks
    // for.
    ASSERT_EQ(::listen(listener, 1), 0);
    // Reads back the port the kernel chose, which is needed to recognise the row later.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string local = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    SystemTables system = live_system();
    system.processes = [] {
        // Takes a fresh process list from a new live_system, because calling system.processes here
        // would call this replacement itself.
        ProcessMap processes = live_system().processes();
        // This process plays the game; a real stand-in game of another test
        // running at the same time must not be found first.
        for (auto& process : processes) {
            if (process.pid == static_cast<uint32_t>(::getpid())) {
                process.image_name = "HTGame.exe";
            } else if (process.image_name == "HTGame.exe") {
                process.image_name = "other.exe";
            }
        }
        return processes;
    };
    // The socket must stay open until the tables have been read, so it is closed just after this
    // call.
    auto map = export_diagnostic(live_capture_conf(), system);
    ::close(listener);

    std::cout << json::dump(map, {.indent = 2}) << "\n";
    EXPECT_EQ(*map.find("game_pid")->as_string(), std::to_string(::getpid()));
    EXPECT_EQ(*map.find("loopback")->as_string(), "lo");
    // The process may own other sockets, so the test looks for one matching row and does not
    // compare the whole list.
    bool listed = false;
    for (const auto& connection : *map.find("game_tcp_connections")->as_array()) {
        listed = listed || (*connection.find("local")->as_string() == local && *connection.find("state") == json::Value(2));
    }
    EXPECT_TRUE(listed) << local;
}

}  // namespace
}  // namespace vyx
