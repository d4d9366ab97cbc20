/*
 * Tests the lookups that classification and the diagnostic report rest on, one function at a time:
 * loopback addresses, the game's pid and UDP ports, the interface maps, the VPN and fallback
 * adapters, the listener of a local port and the accelerator labels. Most tests walk a local table
 * of named cases and print the name on failure. Inputs come from the fixed-table helpers, and two
 * tests read a recorded /proc tree instead.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/capture/net_detect.h"
#include "net_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::adapter;
using test::conf_of;
using test::established;
using test::listening;

TEST(IsLocalhostTest, LoopbackTexts) {
    // The address is judged as text. It needs the prefix "127." with its dot, so "1270.0.0.1" and
    // "127" fail, and for IPv6 just the short form "::1" counts: the long spelling and the
    // IPv4-mapped form are both false.
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"127.1.2.3", true},         {"127.255.255.254", true}, {"::1", true},
        {"0.0.0.0", false},   {"::", false},               {"::ffff:127.0.0.1", false}, {"192.168.1.20", false},
        {"1270.0.0.1", false}, {"127", false},             {"", false},               {"0:0:0:0:0:0:0:1", false},
    };
    for (const auto& [ip, expected] : cases) {
        EXPECT_EQ(_is_localhost(ip), expected) << ip;
    }
}

TEST(FindGamePidTest, CaseRules) {
    struct Case {
        const char* name;
        ProcessMap processes;
        std::optional<std::string> expected;
    };
    // The whole image name is compared without regard to case, and the process list's order
    // decides between matches: pid 90 wins over 12 because it comes first, not because of its
    // number.
    const Case cases[] = {
        {"exact", {{7, "bash"}, {42, "HTGame.exe"}}, "42"},
        {"any case", {{7, "bash"}, {43, "htgame.EXE"}}, "43"},
        {"first in the walk wins", {{90, "HTGame.exe"}, {12, "HTGAME.EXE"}}, "90"},
        {"a name that only contains it", {{44, "HTGame.exe.bak"}, {45, "xHTGame.exe"}, {46, "HTGame"}}, std::nullopt},
        {"nothing running", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_game_pid(GAME_EXE, test::machine({}, c.processes)), c.expected) << c.name;
    }
    // The wanted name may differ in case as well, and the game's own process is passed over when
    // another name is asked for.
    EXPECT_EQ(find_game_pid("Other.exe", test::machine({}, {{5, "HTGame.exe"}, {6, "other.exe"}})), "6");
}

TEST(FindGamePidTest, OverTheWineMachineFixture) {
    auto system = proc_system(test::source_dir() / "tests/fixtures/proc/wine_game");
    EXPECT_EQ(find_game_pid(GAME_EXE, system), "4242");
    EXPECT_EQ(find_game_pid("uu.exe", system), "4300");
    EXPECT_EQ(find_game_pid("kthreadd", system), "2");
}

TEST(GameUdpPortsTest, TheGamesOwnSocketsOnly) {
    SystemTables system = test::machine({}, {});
    // Port 50001 is placed before 50000, and 50000 appears for both IPv4 and IPv6, so the expected
    // list below shows that the ports are sorted and listed once. The owners 0 and 1000 are there
    // for the pid checks that follow.
    system.udp_table = [] {
        return std::vector<platform::UdpRow>{
            {"127.0.0.1", 50001, "127.0.0.1", 7100, 100}, {"127.0.0.1", 7100, "0.0.0.0", 0, 200},
            {"0.0.0.0", 50000, "0.0.0.0", 0, 100},        {"::", 50000, "::", 0, 100},
            {"0.0.0.0", 68, "0.0.0.0", 0, 0},             {"10.0.0.1", 40000, "10.0.0.2", 7777, 1000},
        };
    };
    EXPECT_EQ(game_udp_ports("100", system), (std::vector<uint16_t>{50000, 50001}));
    EXPECT_EQ(game_udp_ports("200", system), (std::vector<uint16_t>{7100}));
    // Owners not known are nobody's: pid 0 names no game.
    for (const auto& pid : {std::optional<std::string>("0"), std::optional<std::string>("10"),
                            std::optional<std::string>("1e3"), std::optional<std::string>(), std::optional<std::string>("")}) {
        EXPECT_TRUE(game_udp_ports(pid, system).empty()) << pid.value_or("(none)");
    }
    // The helper leaves the UDP function unset, so it has to be checked before it is called.
    EXPECT_TRUE(game_udp_ports("100", test::machine({}, {})).empty());  // no UDP table
}

TEST(GameUdpPortsTest, OverTheWineMachineFixture) {
    auto system = proc_system(test::source_dir() / "tests/fixtures/proc/wine_game");
    EXPECT_EQ(game_udp_ports("4242", system), (std::vector<uint16_t>{50040}));
    EXPECT_EQ(game_udp_ports("4300", system), (std::vector<uint16_t>{7100}));
}

TEST(NpcapInterfacesTest, Maps) {
    struct Case {
        const char* name;
        std::vector<CaptureInterface> table;
        IpToName ip_to_name;
        std::optional<std::string> loopback;
    };
    const Case cases[] = {
        {"adapters and the loopback device",
         {adapter("eth0", "192.168.1.20"), test::loopback_device(), adapter("wlan0", "10.0.0.5")},
         {{"192.168.1.20", "eth0"}, {"10.0.0.5", "wlan0"}},
         "lo"},
        {"loopback by its key only", {{"lo loopback", "lo", "", ""}}, {}, "lo"},
        {"loopback by its name", {{"\\Device\\NPF_{X}", "Npcap Loopback Adapter", "", "10.9.9.9"}}, {},
         "Npcap Loopback Adapter"},
        {"a later loopback replaces an earlier one",
         {{"lo loopback", "lo", "", ""}, {"lo2 LOOPBACK", "lo2", "", ""}}, {}, "lo2"},
        {"unusable addresses left out",
         {adapter("eth0", ""), adapter("eth1", "0.0.0.0"), adapter("eth2", "127.0.0.1"), adapter("any", "")},
         {},
         std::nullopt},
        {"same address: later name, first position",
         {adapter("eth0", "10.0.0.1"), adapter("eth1", "10.0.0.2"), adapter("eth0.5", "10.0.0.1")},
         {{"10.0.0.1", "eth0.5"}, {"10.0.0.2", "eth1"}},
         std::nullopt},
        {"empty table", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto conf = conf_of(c.table);
        auto result = get_npcap_interfaces(&conf);
        EXPECT_EQ(result.ip_to_name, c.ip_to_name) << c.name;
        EXPECT_EQ(result.loopback_name, c.loopback) << c.name;
    }
    // A null configuration must be accepted and gives the same as an empty table.
    auto none = get_npcap_interfaces(nullptr);
    EXPECT_TRUE(none.ip_to_name.empty());
    EXPECT_EQ(none.loopback_name, std::nullopt);
}

TEST(FindVpnInterfaceTest, FirstVpnLikeAdapterWithAUsableAddress) {
    struct Case {
        const char* name;
        std::vector<CaptureInterface> table;
        std::optional<std::string> expected;
    };
    // The pattern may sit in the key or in the name, but the name is what comes back. Table order
    // decides between matches, and an adapter with an empty, all-zero or 127 address is passed
    // over, so the fourth of the tunnel adapters is chosen. The plain name "wg0" matches no
    // pattern.
    const Case cases[] = {
        {"first match in table order",
         {adapter("eth0", "192.168.1.20"), adapter("tailscale0", "100.64.0.2"), adapter("wg-home", "10.6.0.2")},
         "tailscale0"},
        {"any case", {adapter("WireGuard Tunnel", "10.6.0.2")}, "WireGuard Tunnel"},
        {"pattern in the key only", {{"\\Device\\ZeroTier{1}", "ztnet", "", "10.147.17.3"}}, "ztnet"},
        {"vethernet",
         {adapter("vEthernet (WSL)", "172.20.0.1")}, "vEthernet (WSL)"},
        {"unusable addresses skipped",
         {adapter("openvpn0", ""), adapter("openvpn1", "0.0.0.0"), adapter("openvpn2", "127.0.0.1"),
          adapter("tap-windows6", "10.8.0.6")},
         "tap-windows6"},
        {"loopback skipped even when it matches", {{"lo loopback", "wg-loopback", "", "10.1.1.1"}}, std::nullopt},
        {"no vpn adapter", {adapter("eth0", "192.168.1.20"), adapter("wg0", "10.6.0.2")}, std::nullopt},
        {"hyper-v", {adapter("Hyper-V Virtual Ethernet", "172.17.0.1")}, "Hyper-V Virtual Ethernet"},
    };
    for (const auto& c : cases) {
        auto conf = conf_of(c.table);
        // The address argument is the same in each case, so the differences in the result come
        // from the table alone.
        EXPECT_EQ(_find_vpn_interface(&conf, "198.51.100.7"), c.expected) << c.name;
    }
    EXPECT_EQ(_find_vpn_interface(nullptr, "198.51.100.7"), std::nullopt);
}

TEST(DetectFallbackIfaceTest, DefaultRouteAdapterElseFirst) {
    const IpToName map = {{"192.168.1.20", "eth0"}, {"10.0.0.5", "wlan0"}};
    struct Case {
        const char* name;
        IpToName map;
        std::optional<std::string> route_ip;
        std::optional<std::string> expected;
    };
    // When the route's address is missing from the map or there is no route, the first entry is
    // taken, which is why the map has to keep table order. An empty map gives no name even if a
    // route is known.
    const Case cases[] = {
        {"route adapter listed", map, "10.0.0.5", "wlan0"},
        {"route adapter not listed", map, "172.16.0.9", "eth0"},
        {"no default route", map, std::nullopt, "eth0"},
        {"empty map", {}, "10.0.0.5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_fallback_iface(c.map, test::machine({}, {}, c.route_ip)), c.expected) << c.name;
    }
}

TEST(FindListenerTest, FirstListeningRowOnALocalOrWildcardAddress) {
    const ProcessMap processes = {{300, "UU.exe"}, {301, "sshd"}, {302, "ExitLag.EXE"}};
    struct Case {
        const char* name;
        std::vector<TcpConn> tcp;
        Listener expected;
    };
    // A row counts if it is listening on port 7000 at a loopback or wildcard address. In the order
    // case the LAN row of pid 299 is skipped and 301 is taken, although the later row 300 is an
    // accelerator. A listener whose process is gone keeps its pid, so the caller can tell it from
    // no listener at all, which gives an empty Listener.
    const Case cases[] = {
        {"loopback listener with an accelerator", {listening("127.0.0.1", 7000, 300)}, {"300", "UU.exe", "UU加速器"}},
        {"any 127 address", {listening("127.0.0.53", 7000, 300)}, {"300", "UU.exe", "UU加速器"}},
        {"wildcard listener, not an accelerator", {listening("0.0.0.0", 7000, 301)}, {"301", "sshd", std::nullopt}},
        {"ipv6 wildcard and loopback", {listening("::", 7000, 302)}, {"302", "ExitLag.EXE", "ExitLag"}},
        {"ipv6 loopback", {listening("::1", 7000, 302)}, {"302", "ExitLag.EXE", "ExitLag"}},
        {"process gone", {listening("127.0.0.1", 7000, 999)}, {"999", std::nullopt, std::nullopt}},
        {"LAN address does not count", {listening("192.168.1.20", 7000, 300)}, {}},
        {"first in table order",
         {listening("192.168.1.20", 7000, 299), listening("0.0.0.0", 7000, 301), listening("::1", 7000, 300)},
         {"301", "sshd", std::nullopt}},
        {"other port or not listening",
         {listening("127.0.0.1", 7001, 300), established("127.0.0.1", 7000, "127.0.0.1", 50000, 300)},
         {}},
        {"empty table", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_find_listener(c.tcp, processes, 7000), c.expected) << c.name;
    }
}

TEST(AcceleratorTest, LabelsByImageNameInAnyCase) {
    EXPECT_EQ(accelerator_label("UU.exe"), "UU加速器");
    EXPECT_EQ(accelerator_label("RaaBorern64.EXE"), "雷神加速器(64)");
    EXPECT_EQ(accelerator_label("exitlag.exe"), "ExitLag");
    // The full image name is needed: neither the name without its extension nor one with something
    // after it has a label.
    EXPECT_EQ(accelerator_label("uu"), std::nullopt);
    EXPECT_EQ(accelerator_label("uu.exe.bak"), std::nullopt);
    EXPECT_EQ(accelerator_label(""), std::nullopt);
    // Catches an image name entered twice in the table. Insert reports false for the second one,
    // which a lookup by name could not tell from the first.
    std::set<std::string_view> names;
    for (const auto& accelerator : KNOWN_ACCELERATORS) {
        EXPECT_TRUE(names.insert(accelerator.image_name).second) << accelerator.image_name;
        // Looks each entry up by its own name, so an entry hidden behind another with a different
        // label would show up here.
        EXPECT_EQ(accelerator_label(accelerator.image_name), std::string(accelerator.label));
    }
}

}  // namespace
}  // namespace vyx
