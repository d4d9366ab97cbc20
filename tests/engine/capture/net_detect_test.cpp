/*
 * Feeds hand-made connection, process and interface tables to classify_connections and compares
 * the whole DetectionResult, so candidate order, null fields and the fallback entry all count.
 * Each row of classify_cases becomes one ClassifyCase, which RanksTheCandidates turns into a fake
 * machine and, if there are interfaces, a capture configuration. The small builders direct, proxy,
 * fallback and result write the expected side with defaults that suit the STANDARD interfaces. One
 * further test runs the same path over a recorded /proc tree, and the last two pin the JSON key
 * order of the records.
 */
#include "engine/capture/net_detect.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::established;
using test::GAME;
using test::GAME_PID_TEXT;
using test::in_state;
using test::listening;

using Servers = std::vector<std::string>;

// Expected entry for traffic that leaves the machine. The connections argument is separate from
// the length of servers because two rows to one server give one address but a count of 2.
CandidateTarget direct(std::optional<std::string> iface, const std::string& local_ip, Servers servers, int connections,
                       int port = GAME_PORT) {
    return CandidateTarget{.type = "direct",
                           .interface = std::move(iface),
                           .port = port,
                           .local_ip = local_ip,
                           .game_server_ips = std::move(servers),
                           .connections = connections};
}

// Expected entry for a local port that the game talks to. Here port is the port of that local
// listener and not GAME_PORT, and the address fields stay empty. The pid, process and accelerator
// defaults describe a port for which no listening row was found.
CandidateTarget proxy(int port, int connections, std::optional<std::string> iface = "lo",
                      std::optional<std::string> pid = std::nullopt, std::optional<std::string> process = std::nullopt,
                      std::optional<std::string> accelerator = std::nullopt) {
    return CandidateTarget{.type = "proxy",
                           .interface = std::move(iface),
                           .port = port,
                           .process = std::move(process),
                           .process_pid = std::move(pid),
                           .connections = connections,
                           .accelerator_name = std::move(accelerator)};
}

// Expected entry for the fallback adapter when no counted connection uses it. Its connections stay
// 0 and its local_ip null, which tells it apart from a direct entry on the same adapter.
CandidateTarget fallback(const std::string& iface, int port = GAME_PORT) {
    return CandidateTarget{.type = "direct", .interface = iface, .port = port};
}

DetectionResult result(std::vector<CandidateTarget> candidates, std::optional<std::string> loopback = "lo",
                       std::optional<std::string> fallback_iface = "eth0",
                       std::optional<std::string> game_pid = GAME_PID_TEXT) {
    return DetectionResult{std::move(game_pid), std::move(candidates), std::move(loopback), std::move(fallback_iface)};
}

// The order matters: cases build smaller tables from STANDARD[0], [1] and [2], meaning eth0, the
// loopback device and wlan0. Inserting an entry in front would change what those cases test.
const std::vector<CaptureInterface> STANDARD = {test::adapter("eth0", "192.168.1.20"), test::loopback_device(),
                                                test::adapter("wlan0", "10.0.0.5")};

// The cases fill this struct by position, so a new field belongs at the end with a default. The
// expected result comes before the optional inputs, and a case that changes only the route must
// still write {} for processes first.
struct ClassifyCase {
    std::string name;
    std::vector<TcpConn> tcp;
    DetectionResult expected;
    ProcessMap processes = {};
    std::optional<std::string> route_ip = "192.168.1.20";
    // An empty vector is a different input from nullopt: it gives a configuration whose table has
    // no entries, while nullopt gives a null configuration pointer.
    std::optional<std::vector<CaptureInterface>> interfaces = STANDARD;  // nullopt: no capture library
    std::optional<std::string> game_pid = GAME_PID_TEXT;
    int game_port = GAME_PORT;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ClassifyCase.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const ClassifyCase& c, std::ostream* out) { *out << c.name; }

class ClassifyTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, RanksTheCandidates) {
    const auto& c = GetParam();
    auto system = test::machine(c.tcp, c.processes, c.route_ip);
    // Declared outside the if so that the configuration is still alive when its address is passed
    // to the call below.
    std::optional<CaptureConf> conf;
    if (c.interfaces) {
        conf = test::conf_of(*c.interfaces);
    }
    EXPECT_EQ(classify_connections(c.game_pid, c.game_port, conf ? &*conf : nullptr, system), c.expected);
}

const std::string LAN = "192.168.1.20";
const std::string LOCAL = "127.0.0.1";

std::vector<ClassifyCase> classify_cases() {
    std::vector<ClassifyCase> cases;
    // Both servers join one candidate in row order. That candidate already sits on eth0, the
    // route's adapter, so no separate fallback entry follows.
    cases.push_back({"DirectOnFallbackAdapter",
                     {established(LAN, 50001, "198.51.100.7", 30031), established(LAN, 50002, "198.51.100.8", 30031)},
                     result({direct("eth0", LAN, {"198.51.100.7", "198.51.100.8"}, 2)})});
    cases.push_back({"SameServerTwiceCountsTwoConnectionsOneAddress",
                     {established(LAN, 50001, "198.51.100.7", 30031), established(LAN, 50002, "198.51.100.7", 30031)},
                     result({direct("eth0", LAN, {"198.51.100.7"}, 2), fallback("wlan0")}, "lo", "wlan0"),
                     {},
                     "10.0.0.5"});
    // The rows have different local addresses but still form one direct candidate. Its local_ip
    // and adapter come from the first row, and the IPv6 server is appended to the list.
    cases.push_back({"Ipv4RowBeforeIpv6Row",
                     {established(LAN, 50001, "198.51.100.7", 30031),
                      established("2001:db8::5", 50002, "2001:db8::1", 30031)},
                     result({direct("eth0", LAN, {"198.51.100.7", "2001:db8::1"}, 2)})});
    // Remote port 443 drops the row on both paths. The loopback row would otherwise give a proxy
    // on 443, since pid 300 listens there.
    cases.push_back({"Port443IgnoredDirectAndLocal",
                     {established(LAN, 50001, "203.0.113.5", 443), established(LOCAL, 50002, LOCAL, 443),
                      listening(LOCAL, 443, 300)},
                     result({fallback("eth0")}),
                     {{300, "UU.exe"}}});
    // Rows are grouped by remote port: 50001, 50003 and 50005 go to 7000, which makes 3, and 50002
    // and 50004 go to 7001, which makes 2. The last row is the accelerator's own end of a
    // connection and belongs to pid 300, so it adds nothing. Nobody listens on 7001 in the table,
    // so that proxy has no process fields.
    cases.push_back({"ThroughAnAccelerator",
                     {established(LOCAL, 50001, LOCAL, 7000), established(LOCAL, 50002, LOCAL, 7001),
                      established(LOCAL, 50003, LOCAL, 7000), established(LOCAL, 50004, LOCAL, 7001),
                      established(LOCAL, 50005, LOCAL, 7000), listening(LOCAL, 7000, 300),
                      established(LOCAL, 7000, LOCAL, 50001, 300)},
                     result({proxy(7000, 3, "lo", "300", "UU.exe", "UU加速器"), proxy(7001, 2), fallback("eth0")}),
                     {{GAME, "HTGame.exe"}, {300, "UU.exe"}}});
    // The rows meet the ports in the order 7002, 7001, 7000 with counts 1, 2 and 3, so the
    // expected order can come only from sorting by count.
    cases.push_back({"MostConnectionsFirst",
                     {established(LOCAL, 50001, LOCAL, 7002), established(LOCAL, 50002, LOCAL, 7001),
                      established(LOCAL, 50003, LOCAL, 7000), established(LOCAL, 50004, LOCAL, 7000),
                      established(LOCAL, 50005, LOCAL, 7001), established(LOCAL, 50006, LOCAL, 7000)},
                     result({proxy(7000, 3), proxy(7001, 2), proxy(7002, 1), fallback("eth0")})});
    // Both ports have 2 connections. Port 7001 wins because its first row comes earlier, which
    // rules out the port number as the tie-break and needs a sort that keeps equal entries in
    // place.
    cases.push_back({"TiesInFirstRowOrder",
                     {established(LOCAL, 50001, LOCAL, 7001), established(LOCAL, 50002, LOCAL, 7000),
                      established(LOCAL, 50003, LOCAL, 7000), established(LOCAL, 50004, LOCAL, 7001)},
                     result({proxy(7001, 2), proxy(7000, 2), fallback("eth0")})});
    // Three outcomes of the listener lookup: 7000 finds none, 7001 finds pid 301 without a name
    // because the process map lacks it, and 7002 finds a full entry. The image name keeps its
    // upper-case ending while the label is found regardless of case.
    cases.push_back({"ListenersFoundAndNot",
                     {established(LOCAL, 50001, LOCAL, 7000), established(LOCAL, 50002, LOCAL, 7000),
                      established(LOCAL, 50003, LOCAL, 7000), established(LOCAL, 50004, LOCAL, 7001),
                      established(LOCAL, 50005, LOCAL, 7001), established(LOCAL, 50006, LOCAL, 7002),
                      listening(LAN, 7000, 299),        // on the LAN address: not the proxy's listener
                      listening("0.0.0.0", 7001, 301),  // wildcard counts; its process has ended
                      listening("::", 7002, 302)},      // IPv6 wildcard counts
                     result({proxy(7000, 3), proxy(7001, 2, "lo", "301"),
                             proxy(7002, 1, "lo", "302", "XunYou.EXE", "迅游加速器"), fallback("eth0")}),
                     {{299, "nginx"}, {302, "XunYou.EXE"}}});
    // Each established row has a remote port that is also a local port of the game: 40000 is
    // listening, 40001 is the other end of the same connection, and 40002 is held by the TIME_WAIT
    // row. Looking just at listening or established rows would let the last connection through as
    // a proxy on 40002.
    cases.push_back({"SelfConnectionsIgnored",
                     {listening(LOCAL, 40000, GAME), established(LOCAL, 40001, LOCAL, 40000),
                      established(LOCAL, 40000, LOCAL, 40001),
                      // a port of the game in any state makes the connection a self-connection
                      in_state(platform::TCP_TIME_WAIT, LOCAL, 40002, LOCAL, 40003),
                      established(LOCAL, 40004, LOCAL, 40002)},
                     result({fallback("eth0")})});
    // The remote port is not zero here, so it is the all-zero address alone that drops the row.
    cases.push_back({"ZeroRemoteIgnored", {established(LAN, 50001, "0.0.0.0", 30031)}, result({fallback("eth0")})});
    // The first four rows belong to the game but are not established, and the last two are
    // established but belong to pid 555. A row has to pass both tests to be counted.
    cases.push_back({"OtherStatesAndProcessesIgnored",
                     {in_state(platform::TCP_SYN_SENT, LAN, 50001, "198.51.100.7", 30031),
                      in_state(platform::TCP_CLOSE_WAIT, LAN, 50002, "198.51.100.7", 30031),
                      in_state(platform::TCP_FIN_WAIT2, LAN, 50003, "198.51.100.7", 30031),
                      in_state(platform::TCP_LISTEN, LAN, 50004, "0.0.0.0", 0),
                      established(LAN, 50005, "198.51.100.7", 30031, 555),
                      established(LOCAL, 50006, LOCAL, 7000, 555)},
                     result({fallback("eth0")})});
    // The interface table holds IPv4 addresses, so the IPv6 local address cannot be looked up and
    // the VPN-like adapter is chosen instead. The fallback entry for eth0 then follows, since the
    // direct candidate is elsewhere.
    cases.push_back({"Ipv6DirectOnVpnAdapter",
                     {established("2001:db8::5", 50001, "2001:db8::1", 30031)},
                     result({direct("tailscale0", "2001:db8::5", {"2001:db8::1"}, 1), fallback("eth0")}),
                     {},
                     LAN,
                     std::vector<CaptureInterface>{STANDARD[0], STANDARD[1], test::adapter("tailscale0", "100.64.0.2")}});
    // With no VPN-like adapter the unmatched address lands on the fallback adapter, so eth0
    // appears once and not twice.
    cases.push_back({"Ipv6DirectWithoutVpnUsesFallback",
                     {established("2001:db8::5", 50001, "2001:db8::1", 30031)},
                     result({direct("eth0", "2001:db8::5", {"2001:db8::1"}, 1)})});
    cases.push_back({"UnknownLocalAddressOnWireguard",
                     {established("172.16.0.9", 50001, "198.51.100.7", 30031)},
                     result({direct("wireguard0", "172.16.0.9", {"198.51.100.7"}, 1), fallback("eth0")}),
                     {},
                     LAN,
                     std::vector<CaptureInterface>{STANDARD[0], STANDARD[1], test::adapter("wireguard0", "10.6.0.2")}});
    cases.push_back({"UnknownLocalAddressWithoutVpnUsesFallback",
                     {established("172.16.0.9", 50001, "198.51.100.7", 30031)},
                     result({direct("eth0", "172.16.0.9", {"198.51.100.7"}, 1)})});
    // Differs from the empty table below: there is a row, though not the game's, so the interfaces
    // are still worked out and the fallback is offered.
    cases.push_back({"NoGameConnectionGivesTheFallbackAlone",
                     {established(LAN, 50001, "198.51.100.7", 30031, 555)},
                     result({fallback("eth0")})});
    // An empty connection table ends the work early. The loopback and fallback names stay null
    // even though STANDARD could supply both, and the pid is still handed back.
    cases.push_back({"EmptyTable", {}, result({}, std::nullopt, std::nullopt)});
    // The pid text is returned unchanged although it cannot be matched to a row, and the rest of
    // the result stays empty.
    cases.push_back({"GamePidNotAnInteger", {established(LAN, 50001, "198.51.100.7", 30031)},
                     result({}, std::nullopt, std::nullopt, "abc"), {}, LAN, STANDARD, "abc"});
    cases.push_back({"GamePidAbsent", {established(LAN, 50001, "198.51.100.7", 30031)},
                     result({}, std::nullopt, std::nullopt, std::nullopt), {}, LAN, STANDARD, std::nullopt});
    // Candidates come from the connection table, so they survive without a configuration and just
    // lose their interface. With no fallback name there is no fallback entry either.
    cases.push_back({"NoCaptureLibrary",
                     {established(LAN, 50001, "198.51.100.7", 30031), established(LOCAL, 50002, LOCAL, 7000)},
                     result({direct(std::nullopt, LAN, {"198.51.100.7"}, 1), proxy(7000, 1, std::nullopt)},
                            std::nullopt, std::nullopt),
                     {},
                     LAN,
                     std::nullopt});
    // The proxy keeps a null interface because there is no loopback device. The expected list has
    // no fallback entry here, even though fallback_iface is still reported as eth0.
    cases.push_back({"NoLoopbackInterface",
                     {established(LOCAL, 50001, LOCAL, 7000)},
                     result({proxy(7000, 1, std::nullopt)}, std::nullopt, "eth0"),
                     {},
                     LAN,
                     std::vector<CaptureInterface>{STANDARD[0], STANDARD[2]}});
    // A configuration with an empty table gives the same result as having no configuration.
    cases.push_back({"EmptyInterfaceTable",
                     {established(LAN, 50001, "198.51.100.7", 30031)},
                     result({direct(std::nullopt, LAN, {"198.51.100.7"}, 1)}, std::nullopt, std::nullopt),
                     {},
                     LAN,
                     std::vector<CaptureInterface>{}});
    // The row goes to remote port 8080 while the game port is 12345. It is still counted, and
    // 12345 is copied into both the direct and the fallback entry.
    cases.push_back({"GamePortIsCopiedNeverCompared",
                     {established(LAN, 50001, "198.51.100.7", 8080)},
                     result({direct("eth0", LAN, {"198.51.100.7"}, 1, 12345), fallback("wlan0", 12345)}, "lo",
                            "wlan0"),
                     {},
                     "10.0.0.5",
                     STANDARD,
                     GAME_PID_TEXT,
                     12345});
    return cases;
}

// The case name becomes part of the test name, so it must be unique in the table and use letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Tables, ClassifyTest, testing::ValuesIn(classify_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ClassifyTest, OverTheWineMachineFixture) {
    auto system = proc_system(test::source_dir() / "tests/fixtures/proc/wine_game");
    // Set by hand so that eth0 is the fallback whatever machine runs the test.
    system.default_route_ip = [] { return std::optional<std::string>("192.168.1.20"); };
    auto conf = test::conf_of({test::adapter("eth0", "192.168.1.20"), test::loopback_device()});

    auto game_pid = find_game_pid(GAME_EXE, system);
    // Stops here on a wrong pid, because the comparison below would then fail for a reason that
    // has nothing to do with classification.
    ASSERT_EQ(game_pid, "4242");
    // The FIN_WAIT2 row (the kernel's 05) is not counted as established; the
    // dual-stack row counts as IPv4.
    auto expected = result({direct("eth0", LAN, {"198.51.100.7", "198.51.100.8", "2001:db8::1"}, 3),
                            proxy(7000, 1, "lo", "4300", "UU.exe", "UU加速器")},
                           "lo", "eth0", "4242");
    EXPECT_EQ(classify_connections(game_pid, GAME_PORT, &conf, system), expected);
}

TEST(DetectionRecordsTest, CandidateMapKeyOrder) {
    auto candidate = proxy(7000, 3, "lo", "300", "UU.exe", "UU加速器");
    // The pid "300" is set on the candidate but has no key in the expected text, so to_value
    // leaves process_pid out. The comparison is on text, which makes key order part of the
    // contract.
    EXPECT_EQ(json::dump(candidate.to_value()),
              R"({"type": "proxy", "interface": "lo", "port": 7000, "local_ip": null, "server_ips": [], )"
              R"("process": "UU.exe", "accelerator": "UU加速器", "connections": 3})");
    // Absent values are written as null and keep their key, so a reader finds the same eight keys
    // in direct and proxy entries.
    EXPECT_EQ(json::dump(direct(std::nullopt, LAN, {"198.51.100.7", "2001:db8::1"}, 2).to_value()),
              R"({"type": "direct", "interface": null, "port": 30031, "local_ip": "192.168.1.20", )"
              R"("server_ips": ["198.51.100.7", "2001:db8::1"], "process": null, "accelerator": null, )"
              R"("connections": 2})");
}

TEST(DetectionRecordsTest, ResultMapKeyOrderAndDefaults) {
    DetectionResult empty;
    // A default-constructed result still writes its four keys, with an empty list for the
    // candidates.
    EXPECT_EQ(json::dump(empty.to_value()),
              R"({"game_pid": null, "candidates": [], "loopback_name": null, "fallback_iface": null})");
    auto filled = result({fallback("eth0")});
    EXPECT_EQ(json::dump(filled.to_value()),
              R"({"game_pid": "100", "candidates": [{"type": "direct", "interface": "eth0", "port": 30031, )"
              R"("local_ip": null, "server_ips": [], "process": null, "accelerator": null, "connections": 0}], )"
              R"("loopback_name": "lo", "fallback_iface": "eth0"})");
}

}  // namespace
}  // namespace vyx
