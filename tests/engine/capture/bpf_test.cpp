/*
 * Checks the capture filter text from two sides. The table-driven cases build a filter from a
 * candidate, a game port and a PPPoE flag and compare it with an exact string, while the compile
 * tests hand literal texts to libpcap's compiler. The two sides share no data, so a new wording
 * has to be entered both in the table and in the list of texts.
 */
#include "engine/capture/bpf.h"

#include <gtest/gtest.h>

#include "sniff_test_helpers.h"

namespace vyx {
namespace {

using test::direct_candidate;
using test::proxy_candidate;

struct BpfCase {
    // Also becomes the GoogleTest name of the case, so it must be unique and hold only letters,
    // digits and underscores.
    std::string name;
    CandidateTarget candidate;
    // Shows up in the expected text only for direct candidates without servers; server addresses
    // or a proxy port take its place.
    int game_port;
    bool pppoe;
    std::string expected;
};

// A failing case reads as its name, not as a dump of its bytes.
void PrintTo(const BpfCase& c, std::ostream* os) { *os << c.name; }

class BuildBpfTest : public ::testing::TestWithParam<BpfCase> {};

TEST_P(BuildBpfTest, GivesTheFilterText) {
    const BpfCase& c = GetParam();
    EXPECT_EQ(build_bpf(c.candidate, c.game_port, c.pppoe), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, BuildBpfTest,
    ::testing::Values(
        BpfCase{"DirectTwoServers", direct_candidate("eth0", {"203.0.113.7", "203.0.113.9"}), 30031, false,
                "(host 203.0.113.7 or host 203.0.113.9) or udp"},
        BpfCase{"DirectOneServer", direct_candidate("eth0", {"203.0.113.7"}), 30031, false,
                "(host 203.0.113.7) or udp"},
        BpfCase{"DirectNoServersUsesTheGamePort", direct_candidate("eth0", {}), 30031, false,
                "tcp port 30031 or udp"},
        BpfCase{"DirectNoServersConfiguredPort", direct_candidate("eth0", {}), 31000, false, "tcp port 31000 or udp"},
        BpfCase{"ProxyUsesItsOwnPortWhateverItsServers",
                [] {
                    // A server address is set on purpose: the expected text still names port 7000,
                    // neither the host nor 30031.
                    CandidateTarget c = proxy_candidate("lo", 7000, "uu.exe", "UU加速器");
                    c.game_server_ips = {"203.0.113.7"};
                    return c;
                }(),
                30031, false, "tcp port 7000 or udp"},
        BpfCase{"ProxyPppoe", proxy_candidate("lo", 7000, "uu.exe", "UU加速器"), 30031, true,
                "pppoes and (tcp port 7000 or udp)"},
        BpfCase{"DirectServersPppoe", direct_candidate("eth0", {"203.0.113.7"}), 30031, true,
                "pppoes and ((host 203.0.113.7) or udp)"}),
    [](const auto& info) { return info.param.name; });

TEST(PortFilterTest, PlainAndPppoeForms) {
    EXPECT_EQ(port_filter(30031), "tcp port 30031 or udp");
    EXPECT_EQ(port_filter(7000, true), "pppoes and (tcp port 7000 or udp)");
}

// Every filter text the engine can produce must compile, on Ethernet (what
// network cards and lo deliver on Linux) and, without PPPoE, on the cooked
// link type of the "any" device.
TEST(BpfCompileTest, EveryFilterTextCompilesOnADeadHandle) {
    const std::vector<std::string> texts = {
        "(host 203.0.113.7 or host 203.0.113.9) or udp",
        "(host 203.0.113.7) or udp",
        "tcp port 30031 or udp",
        "tcp port 7000 or udp",
        "pppoes and (tcp port 7000 or udp)",
        "pppoes and (tcp port 30031 or udp)",
        "pppoes and ((host 203.0.113.7) or udp)",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(bpf_compile_error(text), std::nullopt) << text;
        // A search from position 0 backwards can match only at the start, which makes this a
        // prefix test.
        if (text.rfind("pppoes", 0) != 0) {
            EXPECT_EQ(bpf_compile_error(text, 113), std::nullopt) << "cooked: " << text;
        }
    }
}

TEST(BpfCompileTest, ABrokenFilterReportsLibpcapsMessage) {
    // The word after "port" is the keyword "or", so the port has no value and the grammar rejects
    // the text.
    const std::optional<std::string> error = bpf_compile_error("tcp port or udp");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
}

}  // namespace
}  // namespace vyx
