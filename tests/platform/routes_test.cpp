/*
 * Checks which interface and address count as the machine's default route. Most of the tests write
 * a small net/route table into a ProcTree and ask for the interface name; the address tests then
 * add a fake lookup, so that no real interface is needed. The last test asks the running system
 * for its loopback addresses.
 */
#include "platform/routes.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proc_tree_helpers.h"
#include "support/test_support.h"

namespace vyx::platform {
namespace {

const std::string HEADER = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Builds one table row with the fields the tests vary; the gateway and the counters stay fixed.
// The metric is a signed int so that a test can also write a negative one.
std::string route(const std::string& iface, const std::string& destination, const std::string& flags, int metric,
                  const std::string& mask) {
    return iface + "\t" + destination + "\t0101A8C0\t" + flags + "\t0\t0\t" + std::to_string(metric) + "\t" + mask +
           "\t0\t0\t0\n";
}

TEST(DefaultRouteTest, PicksTheUpDefaultRouteWithTheLowestMetric) {
    struct Case {
        const char* name;
        std::string lines;
        std::optional<std::string> expected;
    };
    // The 0001 bit of the flags means the route is up, so 0003 counts and 0002 does not, even with
    // the better metric 0 against 900. A default route needs both destination and mask zero: tun0
    // has destination zero but mask 000000FF and is refused. In the malformed case eth1 and eth2
    // carry metrics 0 and -1, below the 5 of eth3, so accepting either line would change the
    // answer.
    const Case cases[] = {
        {"single", route("eth0", "00000000", "0003", 0, "00000000"), "eth0"},
        {"lowest metric wins",
         route("wlan0", "00000000", "0003", 600, "00000000") + route("eth0", "00000000", "0003", 100, "00000000"),
         "eth0"},
        {"first on a tie",
         route("wlan0", "00000000", "0003", 100, "00000000") + route("eth0", "00000000", "0003", 100, "00000000"),
         "wlan0"},
        {"down route skipped",
         route("eth0", "00000000", "0002", 0, "00000000") + route("wlan0", "00000000", "0001", 900, "00000000"),
         "wlan0"},
        {"not a default route",
         route("eth0", "0001A8C0", "0001", 0, "00FFFFFF") + route("tun0", "00000000", "0001", 0, "000000FF"),
         std::nullopt},
        {"malformed lines skipped",
         "eth0\t00000000\n" + route("eth1", "0000000G", "0003", 0, "00000000") +
             route("eth2", "00000000", "0003", -1, "00000000") + route("eth3", "00000000", "0003", 5, "00000000"),
         "eth3"},
        {"header only", "", std::nullopt},
    };
    for (const auto& c : cases) {
        test::ProcTree tree;
        tree.write("net/route", HEADER + c.lines);
        EXPECT_EQ(default_route_interface(tree.root()), c.expected) << c.name;
    }
    // A tree without net/route gives no interface, the same as a table holding only the header.
    test::ProcTree empty;
    EXPECT_EQ(default_route_interface(empty.root()), std::nullopt);
}

TEST(DefaultRouteTest, FixtureMachineRoutesThroughEth0) {
    EXPECT_EQ(default_route_interface(test::source_dir() / "tests/fixtures/proc/wine_game"), "eth0");
}

TEST(DefaultRouteTest, FirstUsableAddress) {
    using List = std::vector<std::string>;
    EXPECT_EQ(first_usable_ipv4(List{"127.0.0.1", "192.168.1.20", "10.0.0.1"}), "192.168.1.20");
    EXPECT_EQ(first_usable_ipv4(List{"0.0.0.0", "127.0.0.1"}), std::nullopt);
    EXPECT_EQ(first_usable_ipv4(List{"127.0.0.2"}), "127.0.0.2");
    EXPECT_EQ(first_usable_ipv4(List{}), std::nullopt);
}

TEST(DefaultRouteTest, AddressOfTheRouteInterface) {
    test::ProcTree tree;
    tree.write("net/route", HEADER + route("eth0", "00000000", "0003", 0, "00000000"));
    std::vector<std::string> asked;
    // Records the names it is asked for, which shows that the interface found in the table is the
    // one looked up, and just once.
    AddressLookup lookup = [&](const std::string& name) {
        asked.push_back(name);
        return std::vector<std::string>{"127.0.0.1", "192.168.1.20"};
    };
    EXPECT_EQ(default_route_ip(tree.root(), lookup), "192.168.1.20");
    EXPECT_EQ(asked, std::vector<std::string>{"eth0"});

    test::ProcTree no_route;
    // Cleared so that the check below sees only calls made for the tree without a route. With no
    // interface name the lookup must not run at all.
    asked.clear();
    EXPECT_EQ(default_route_ip(no_route.root(), lookup), std::nullopt);
    EXPECT_TRUE(asked.empty());
}

TEST(DefaultRouteLiveTest, LoopbackInterfaceHasItsAddress) {
    auto addresses = interface_ipv4_addresses("lo");
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    // An unknown name gives an empty list, not an error.
    EXPECT_TRUE(interface_ipv4_addresses("no-such-if0").empty());
    // "lo" must not pick up the addresses of another interface named "lo..."
    // only because it starts the same way.
    EXPECT_TRUE(interface_ipv4_addresses("l").empty());
}

}  // namespace
}  // namespace vyx::platform
