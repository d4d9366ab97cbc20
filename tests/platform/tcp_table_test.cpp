/*
 * Checks how the kernel's TCP tables become rows with readable addresses, translated state numbers
 * and an owning pid. Most tests write net/tcp or net/tcp6 into a ProcTree, add socket links under
 * pid folders where owners matter, and read the tree back through read_tcp_table. Row order is
 * part of what is checked: tcp rows come first, then tcp6 rows that are really IPv4, then the
 * other tcp6 rows. The live tests at the end open real sockets in this process and look for them
 * in the system's own tables.
 */
#include "platform/tcp_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proc_tree_helpers.h"
#include "support/test_support.h"

namespace vyx::platform {
namespace {

using test::kernel_ipv4;
using test::kernel_ipv6;
using test::kernel_tcp_line;
using test::ProcTree;
using test::TCP_HEADER;

// A well-formed IPv4 row whose remote port is 30031. The default inode 0 stands for a row without
// a socket owner, so state and parsing tests need no pid folders.
std::string v4_line(unsigned state, uint64_t inode = 0) {
    return kernel_tcp_line(0, kernel_ipv4("10.1.2.3"), 40000, kernel_ipv4("203.0.113.9"), 30031, state, inode);
}

// --- State numbers ---------------------------------------------------------

struct StateCase {
    const char* name;
    unsigned kernel_state;
    // Written as a plain number and not as a TCP_* constant, so changing the value of a constant
    // makes the test fail.
    uint32_t expected;
};
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class TcpStateTest : public testing::TestWithParam<StateCase> {};

// Both numberings use the same small values for different states, so a state passed through
// untranslated could look plausible: kernel 05 must read as 7, while a result of 5 comes from
// kernel 01.
TEST_P(TcpStateTest, KernelStateReadsAsTheDetectionNumber) {
    ProcTree tree;
    tree.write("net/tcp", std::string(TCP_HEADER) + v4_line(GetParam().kernel_state));
    auto rows = read_tcp_table(tree.root());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, GetParam().expected);
}

// Two kernel states share one result: SYN_RECV and NEW_SYN_RECV both read as 4. The other results
// are distinct.
INSTANTIATE_TEST_SUITE_P(EveryKernelState, TcpStateTest,
                         testing::Values(StateCase{"ESTABLISHED", 0x01, 5}, StateCase{"SYN_SENT", 0x02, 3},
                                         StateCase{"SYN_RECV", 0x03, 4}, StateCase{"FIN_WAIT1", 0x04, 6},
                                         // The kernel's 05 is FIN_WAIT2, never established.
                                         StateCase{"FIN_WAIT2", 0x05, 7}, StateCase{"TIME_WAIT", 0x06, 11},
                                         StateCase{"CLOSE", 0x07, 1}, StateCase{"CLOSE_WAIT", 0x08, 8},
                                         StateCase{"LAST_ACK", 0x09, 10}, StateCase{"LISTEN", 0x0A, 2},
                                         StateCase{"CLOSING", 0x0B, 9}, StateCase{"NEW_SYN_RECV", 0x0C, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TcpStateTest, StatesTheKernelDoesNotDefineDropTheRow) {
    // One value below the defined range 01 to 0C, one just above it and the largest that fits two
    // hex digits.
    for (unsigned state : {0x00u, 0x0Du, 0xFFu}) {
        ProcTree tree;
        // The undefined state comes first and a good row follows, so a reader that stopped at the
        // bad row would return nothing and fail the size check.
        tree.write("net/tcp", std::string(TCP_HEADER) + v4_line(state) + v4_line(0x01));
        auto rows = read_tcp_table(tree.root());
        ASSERT_EQ(rows.size(), 1u) << "state " << state;
        EXPECT_EQ(rows[0].state, TCP_ESTABLISHED);
    }
}

// --- The fixture machine ---------------------------------------------------

TEST(TcpTableTest, ReadsTheWineMachineFixture) {
    auto rows = read_tcp_table(test::source_dir() / "tests/fixtures/proc/wine_game");
    // Compared as a whole and in order. Pid 0 means that no owner was found, either because the
    // row has no inode or because no process links to it.
    const std::vector<TcpRow> expected = {
        // net/tcp, in file order; malformed lines 6 and 7 are gone.
        {TCP_ESTABLISHED, "192.168.1.20", 50000, "198.51.100.7", 30031, 4242},
        {TCP_ESTABLISHED, "127.0.0.1", 50010, "127.0.0.1", 7000, 4242},
        {TCP_LISTEN, "127.0.0.1", 7000, "0.0.0.0", 0, 4300},  // shared with child 4301: lowest pid
        {TCP_ESTABLISHED, "127.0.0.1", 7000, "127.0.0.1", 50010, 4300},
        {TCP_TIME_WAIT, "192.168.1.20", 50001, "198.51.100.9", 30031, 0},  // no inode
        {TCP_FIN_WAIT2, "192.168.1.20", 50002, "198.51.100.7", 30031, 4242},
        {TCP_ESTABLISHED, "192.168.1.20", 50003, "203.0.113.5", 443, 0},  // inode nobody holds
        // the dual-stack socket of net/tcp6, as an IPv4 row after the tcp rows
        {TCP_ESTABLISHED, "192.168.1.20", 50020, "198.51.100.8", 30031, 4242},
        // the other net/tcp6 rows
        {TCP_LISTEN, "::", 8080, "::", 0, 77},
        {TCP_ESTABLISHED, "2001:db8::5", 50030, "2001:db8::1", 30031, 4242},
        {TCP_LISTEN, "::1", 7001, "::", 0, 4300},
    };
    EXPECT_EQ(rows, expected);
}

// --- Malformed input -------------------------------------------------------

struct MalformedCase {
    const char* name;
    // Picks the table the line is written to. The same text can be valid in one table and
    // malformed in the other, because the two expect addresses of different length.
    bool in_tcp6;
    // Held without a line end; the test adds it.
    std::string line;
};
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedLineTest : public testing::TestWithParam<MalformedCase> {};

// Puts the bad line between the header and a good row of the same family. One row must come back,
// and its remote port 30031 shows that it is the good one: the bad lines use C35A, which is 50010,
// or 0000, or are cut short.
TEST_P(MalformedLineTest, IsSkippedAndTheNextLineStillRead) {
    const auto& param = GetParam();
    const std::string good_v4 = v4_line(0x01);
    const std::string good_v6 =
        kernel_tcp_line(1, kernel_ipv6("2001:db8::5"), 40000, kernel_ipv6("2001:db8::1"), 30031, 0x01, 0);
    ProcTree tree;
    tree.write(param.in_tcp6 ? "net/tcp6" : "net/tcp", std::string(TCP_HEADER) + param.line + "\n" +
                                                          (param.in_tcp6 ? good_v6 : good_v4));
    auto rows = read_tcp_table(tree.root());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].remote_port, 30031);
}

// The rest of a valid row after the addresses: state 01 and inode 77. Joined to a good address
// pair it would be accepted, so a case using it fails only through the field it breaks.
const std::string V4_TAIL = " 01 00000000:00000000 00:00000000 00000000  1000        0 77 1";
const std::string V4_PAIR = "0100007F:1B58 0100007F:C35A";
// 32 digits, the right width for net/tcp6 and too wide for net/tcp.
const std::string V6_ZERO = "00000000000000000000000000000000";

// Several cases keep the numeric value and break only the width: 100007F, 00100007F and 0100007F
// are the same number, as are 01B58 and 1B58, or 001 and 01. Others keep the width but use forms
// that a lenient number parser such as strtoul would take, such as "+B58" and "0x00007F". The
// parser therefore has to check the digit count and every character. "7x7" likewise must not be
// read as inode 7.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedLineTest,
    testing::Values(
        MalformedCase{"Empty", false, ""}, MalformedCase{"Blanks", false, "     \t "},
        MalformedCase{"CutAfterLocal", false, "   0: 0100007F:1B58"},
        MalformedCase{"CutBeforeInode", false, "   0: " + V4_PAIR + " 01 00000000:00000000 00:00000000 00000000 1000 0"},
        MalformedCase{"ShortAddress", false, "   0: 100007F:1B58 0100007F:C35A" + V4_TAIL},
        MalformedCase{"LongAddress", false, "   0: 00100007F:1B58 0100007F:C35A" + V4_TAIL},
        MalformedCase{"NoColon", false, "   0: 0100007F1B58 0100007F:C35A" + V4_TAIL},
        MalformedCase{"LongPort", false, "   0: 0100007F:01B58 0100007F:C35A" + V4_TAIL},
        MalformedCase{"EmptyPort", false, "   0: 0100007F: 0100007F:C35A" + V4_TAIL},
        MalformedCase{"BadHexAddress", false, "   0: 0100G07F:1B58 0100007F:C35A" + V4_TAIL},
        MalformedCase{"BadHexPort", false, "   0: 0100007F:1BX8 0100007F:C35A" + V4_TAIL},
        MalformedCase{"SignedPort", false, "   0: 0100007F:+B58 0100007F:C35A" + V4_TAIL},
        MalformedCase{"HexPrefix", false, "   0: 0x00007F:1B58 0100007F:C35A" + V4_TAIL},
        MalformedCase{"LongState", false,
                      "   0: " + V4_PAIR + " 001 00000000:00000000 00:00000000 00000000  1000        0 77 1"},
        MalformedCase{"BadState", false,
                      "   0: " + V4_PAIR + " 0Q 00000000:00000000 00:00000000 00000000  1000        0 77 1"},
        MalformedCase{"BadInode", false,
                      "   0: " + V4_PAIR + " 01 00000000:00000000 00:00000000 00000000  1000        0 7x7 1"},
        MalformedCase{"NegativeInode", false,
                      "   0: " + V4_PAIR + " 01 00000000:00000000 00:00000000 00000000  1000        0 -1 1"},
        MalformedCase{"Ipv6AddressInTcp", false, "   0: " + V6_ZERO + ":1B58 " + V6_ZERO + ":0000" + V4_TAIL},
        MalformedCase{"Ipv4AddressInTcp6", true, "   0: " + V4_PAIR + V4_TAIL},
        MalformedCase{"CutIpv6", true, "   0: " + V6_ZERO + ":1F90 0000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TcpTableTest, LastLineWithoutLineEndIsRead) {
    ProcTree tree;
    std::string line = v4_line(0x0A);
    // Removes the line end that kernel_tcp_line puts on each row.
    line.pop_back();
    tree.write("net/tcp", std::string(TCP_HEADER) + line);
    EXPECT_EQ(read_tcp_table(tree.root()).size(), 1u);
}

TEST(TcpTableTest, AMissingFamilyAddsNothingAndTheOtherIsRead) {
    ProcTree only_v6;
    // Only net/tcp6 exists here, so failing to open net/tcp must not end the read early.
    only_v6.write("net/tcp6", std::string(TCP_HEADER) + kernel_tcp_line(0, kernel_ipv6("::1"), 7001, kernel_ipv6("::"),
                                                                         0, 0x0A, 0));
    auto rows = read_tcp_table(only_v6.root());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].local_ip, "::1");

    ProcTree only_v4;
    only_v4.write("net/tcp", std::string(TCP_HEADER) + v4_line(0x01));
    EXPECT_EQ(read_tcp_table(only_v4.root()).size(), 1u);

    // With neither table, or with no root folder at all, the result is empty and nothing is
    // thrown.
    ProcTree empty;
    EXPECT_TRUE(read_tcp_table(empty.root()).empty());
    EXPECT_TRUE(read_tcp_table(empty.root() / "no-such-folder").empty());
}

// --- Addresses -------------------------------------------------------------

TEST(TcpTableTest, AddressesAndPortsDecodeFromTheKernelHex) {
    struct Case {
        const char* address;
        bool is_ipv6;
    };
    // The result is compared as text, so these must be in the shortened form the reader produces.
    // The last one has a single zero group, which stays written as 0 and is not shortened to "::".
    const Case cases[] = {{"0.0.0.0", false},     {"127.0.0.1", false},      {"192.168.1.20", false},
                          {"255.255.255.255", false}, {"::", true},          {"::1", true},
                          {"2001:db8::5", true},  {"fe80::1:2:3:4", true},   {"2001:db8:0:1:1:1:1:1", true}};
    for (const auto& c : cases) {
        // Covers both ends of the port range and values between them. The remote port is 65535
        // minus the local one, for example 443 and 65092. The two can never be equal because 65535
        // is odd, so swapped ports would be noticed.
        for (int port : {0, 1, 443, 30031, 65535}) {
            ProcTree tree;
            std::string hex = c.is_ipv6 ? kernel_ipv6(c.address) : kernel_ipv4(c.address);
            tree.write(c.is_ipv6 ? "net/tcp6" : "net/tcp",
                       std::string(TCP_HEADER) + kernel_tcp_line(0, hex, port, hex, 65535 - port, 0x01, 0));
            auto rows = read_tcp_table(tree.root());
            ASSERT_EQ(rows.size(), 1u) << c.address;
            EXPECT_EQ(rows[0].local_ip, c.address);
            EXPECT_EQ(rows[0].remote_ip, c.address);
            EXPECT_EQ(rows[0].local_port, port);
            EXPECT_EQ(rows[0].remote_port, 65535 - port);
        }
    }
}

// Local ports serve as markers for the rows. The tcp6 file holds 3, 5, 6, 7 in that order; rows 5
// and 7 have both ends mapped and move ahead, while 3 and 6 follow as IPv6 rows. Within each group
// the file order is kept.
TEST(TcpTableTest, Ipv4MappedRowsBecomeIpv4RowsAfterTheTcpRows) {
    ProcTree tree;
    tree.write("net/tcp", std::string(TCP_HEADER) + kernel_tcp_line(0, kernel_ipv4("10.0.0.1"), 1, kernel_ipv4("10.0.0.2"),
                                                                     2, 0x01, 0));
    tree.write("net/tcp6",
               std::string(TCP_HEADER) +
                   kernel_tcp_line(0, kernel_ipv6("2001:db8::1"), 3, kernel_ipv6("2001:db8::2"), 4, 0x01, 0) +
                   kernel_tcp_line(1, kernel_ipv6("::ffff:192.168.1.20"), 5, kernel_ipv6("::ffff:198.51.100.7"), 30031,
                                   0x01, 0) +
                   // Only one end mapped: a listening dual-stack socket stays an IPv6 row.
                   kernel_tcp_line(2, kernel_ipv6("::ffff:127.0.0.1"), 6, kernel_ipv6("::"), 0, 0x0A, 0) +
                   kernel_tcp_line(3, kernel_ipv6("::ffff:127.0.0.1"), 7, kernel_ipv6("::ffff:127.0.0.1"), 7000, 0x01,
                                   0));
    auto rows = read_tcp_table(tree.root());
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& row : rows) {
        seen.emplace_back(row.local_ip, row.local_port);
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"10.0.0.1", 1}, {"192.168.1.20", 5}, {"127.0.0.1", 7}, {"2001:db8::1", 3}, {"::ffff:127.0.0.1", 6}};
    EXPECT_EQ(seen, expected);
    // The remote end must lose its ::ffff: prefix too, not only the local end compared above.
    EXPECT_EQ(rows[1].remote_ip, "198.51.100.7");
    EXPECT_EQ(rows[2].remote_ip, "127.0.0.1");
}

// --- Owners ----------------------------------------------------------------

TEST(TcpTableTest, OwnersComeFromSocketLinks) {
    ProcTree tree;
    std::string table(TCP_HEADER);
    // One inode for each row, by index, so rows[i] below is the row for inodes[i]. The final 0 is
    // the row without a socket.
    const uint64_t inodes[] = {500, 501, 502, 503, 0};
    for (int i = 0; i < 5; ++i) {
        table += kernel_tcp_line(i, kernel_ipv4("10.0.0.1"), 1000 + i, kernel_ipv4("10.0.0.2"), 80, 0x01, inodes[i]);
    }
    tree.write("net/tcp", table);
    tree.socket_link(10, 3, 500);  // 500 shared by pids 10 and 9: the lower pid, numerically
    tree.socket_link(9, 4, 500);
    tree.socket_link(1234, 5, 501);
    tree.socket_link(1234, 6, 0);  // a link to inode 0 never names the owner of inode-less rows
    // Must come before the symlinks below, since write() creates the folder 77/fd that they are
    // placed in.
    tree.write("77/fd/1", "");     // not a link
    // Carries the inode number of row 2 but is no socket, so the number alone must not make pid 77
    // the owner.
    std::filesystem::create_symlink("pipe:[502]", tree.root() / "77/fd/2");
    // This one lacks the closing bracket and the next has a letter inside the number; neither may
    // be read as an inode by its leading digits.
    std::filesystem::create_symlink("socket:[50", tree.root() / "77/fd/3");
    std::filesystem::create_symlink("socket:[5x2]", tree.root() / "77/fd/4");
    std::filesystem::create_symlink("/dev/null", tree.root() / "77/fd/5");
    // 4000000000 is above 2147483647, the largest signed 32-bit value, but still fits the unsigned
    // pid.
    tree.socket_link(4000000000u, 3, 503);  // pids beyond 31 bits still parse
    tree.write("self/fd/placeholder", "");  // non-numeric entries are not processes

    auto rows = read_tcp_table(tree.root());
    ASSERT_EQ(rows.size(), 5u);
    // As text "10" sorts before "9", so comparing folder names instead of numbers would give 10
    // here.
    EXPECT_EQ(rows[0].pid, 9u);
    EXPECT_EQ(rows[1].pid, 1234u);
    EXPECT_EQ(rows[2].pid, 0u);  // only a pipe and broken links name 502
    EXPECT_EQ(rows[3].pid, 4000000000u);
    EXPECT_EQ(rows[4].pid, 0u);
}

// Wine's server keeps a copy of every socket of the Windows programs it runs
// and mostly started before them: the program using the socket is named.
struct SharedOwnerCase {
    const char* name;
    std::vector<std::pair<uint32_t, std::string>> holders;  // pid, argv[0]
    // The pid expected for the shared socket, inode 600.
    uint32_t owner;
};
void PrintTo(const SharedOwnerCase& c, std::ostream* out) { *out << c.name; }

class SharedOwnerTest : public ::testing::TestWithParam<SharedOwnerCase> {};

// Gives the first row's socket, inode 600, to every holder of the case and the second row's, inode
// 601, to pid 7 alone. The reader has to combine the links with each holder's command line to tell
// programs from the server.
TEST_P(SharedOwnerTest, NamesTheProgramBeforeTheWineServer) {
    const SharedOwnerCase& c = GetParam();
    ProcTree tree;
    tree.write("net/tcp", std::string(TCP_HEADER) +
                              kernel_tcp_line(0, kernel_ipv4("10.0.0.1"), 50000, kernel_ipv4("10.0.0.2"), 30031, 0x01,
                                              600) +
                              kernel_tcp_line(1, kernel_ipv4("10.0.0.1"), 50001, kernel_ipv4("10.0.0.2"), 80, 0x01,
                                              601));
    int fd = 3;
    for (const auto& [pid, argv0] : c.holders) {
        // The length 7 counts a NUL, the five characters of "-flag" and another NUL. Without it
        // the string would end at its first byte, and argv[0] would have no terminator or argument
        // after it.
        tree.write(std::to_string(pid) + "/cmdline", argv0 + std::string("\0-flag\0", 7));
        tree.socket_link(pid, fd++, 600);
    }
    tree.socket_link(7, fd++, 601);  // a socket of another process alone
    // Pid 7 is a server as well, but with no other holder it must still be named: the server is
    // ranked last, not left out.
    tree.write("7/cmdline", std::string("wineserver\0", 11));

    auto rows = read_tcp_table(tree.root());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pid, c.owner);
    EXPECT_EQ(rows[1].pid, 7u);
}

// The lowest pid wins among programs, and a server is named only when nothing else holds the
// socket. With 50 as server and 60 and 70 as programs the answer is 60. Both "wineserver" and
// "wineserver64" count as the server, with or without a folder in front. The name must be the last
// path component: "/opt/wineserver-tools/helper" is an ordinary program, so its pid 50 beats 60.
INSTANTIATE_TEST_SUITE_P(
    Holders, SharedOwnerTest,
    ::testing::Values(
        SharedOwnerCase{"GameBesideTheServer", {{50, "/usr/lib/wine/wineserver64"}, {4242, "C:\\Games\\HTGame.exe"}},
                        4242},
        SharedOwnerCase{"ProtonServer", {{30, "/opt/proton/files/bin/wineserver"}, {31, "Z:\\UU\\UU.exe"}}, 31},
        SharedOwnerCase{"OnlyTheServer", {{50, "/usr/bin/wineserver"}}, 50},
        SharedOwnerCase{"TwoProgramsBesideTheServer", {{50, "wineserver"}, {60, "a.exe"}, {70, "b.exe"}}, 60},
        SharedOwnerCase{"ServerLastStillLowestProgram", {{40, "a.exe"}, {90, "wineserver"}}, 40},
        SharedOwnerCase{"WineserverOnlyInAFolderName", {{50, "/opt/wineserver-tools/helper"}, {60, "x.exe"}}, 50}),
    [](const ::testing::TestParamInfo<SharedOwnerCase>& info) { return std::string(info.param.name); });

// --- This machine ----------------------------------------------------------

struct Socket {
    int fd = -1;
    // Takes over the descriptor and closes it at the end of the scope, also when an ASSERT or a
    // skip leaves the test early. A negative value from a failed call may be passed in and is not
    // closed.
    explicit Socket(int descriptor) : fd(descriptor) {}
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // file.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int local_port() const {
        // Large enough for either address family, which is known only after the call has filled it
        // in.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // The port is stored in network byte order, so it is converted before being compared with
        // the numbers in the rows.
        return address.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                                            : ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
};

// Listener, client and accepted socket all belong to this process, so one connection gives two
// established rows with the same pid and swapped ports. The sockets stay open until the table has
// been read; closing one earlier would change or remove its row.
TEST(TcpTableLiveTest, FindsThisProcessSocketsWithTheirStates) {
    Socket listener(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(listener.fd, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind. This avoids clashes with
    // other programs.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.fd, 4), 0);
    // Can be asked only after bind, when the chosen port is known. The same address structure then
    // becomes the target for the client.
    const int port = listener.local_port();
    address.sin_port = htons(static_cast<uint16_t>(port));

    Socket client(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Gives the server end of the connection a descriptor in this process, which the check for its
    // row with this pid relies on.
    Socket accepted(::accept(listener.fd, nullptr, nullptr));
    ASSERT_GE(accepted.fd, 0);

    // A dual-stack IPv6 socket talking to the IPv4 listener appears as IPv4.
    Socket dual(::socket(AF_INET6, SOCK_STREAM, 0));
    // Stays false where IPv6 is missing or the mapped connect fails; the dual-stack check is then
    // left out and the test does not fail.
    bool has_dual = false;
    if (dual.fd >= 0) {
        // Some systems make IPv6 sockets IPv6-only by default, and such a socket could not reach a
        // mapped IPv4 address.
        int off = 0;
        ::setsockopt(dual.fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 mapped{};
        mapped.sin6_family = AF_INET6;
        mapped.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
        // Needs no accept: the system completes the handshake while the connection waits in the
        // listener's queue, so this end is already established.
        has_dual = ::connect(dual.fd, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped) == 0;
    }

    const uint32_t self = static_cast<uint32_t>(::getpid());
    // Read once, after all the connections are made, so the checks below look at the same rows.
    auto rows = read_tcp_table();
    // Searches for a complete row including this process's pid. Rows of other programs do no harm,
    // but a right address with a wrong owner does not count.
    auto has_row = [&](uint32_t state, const std::string& local_ip, int local_port, const std::string& remote_ip,
                       int remote_port) {
        return std::find(rows.begin(), rows.end(),
                         TcpRow{state, local_ip, local_port, remote_ip, remote_port, self}) != rows.end();
    };
    EXPECT_TRUE(has_row(TCP_LISTEN, "127.0.0.1", port, "0.0.0.0", 0));
    EXPECT_TRUE(has_row(TCP_ESTABLISHED, "127.0.0.1", client.local_port(), "127.0.0.1", port));
    EXPECT_TRUE(has_row(TCP_ESTABLISHED, "127.0.0.1", port, "127.0.0.1", client.local_port()));
    if (has_dual) {
        EXPECT_TRUE(has_row(TCP_ESTABLISHED, "127.0.0.1", dual.local_port(), "127.0.0.1", port));
    }
}

// Missing IPv6 support shows up either when the socket is created or when ::1 is bound, and both
// cases skip the test instead of failing it.
TEST(TcpTableLiveTest, FindsAnIpv6LoopbackListener) {
    Socket listener(::socket(AF_INET6, SOCK_STREAM, 0));
    if (listener.fd < 0) {
        GTEST_SKIP() << "no IPv6 on this machine";
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    // The socket is reported in the listening state only after this call; bind alone is not
    // enough.
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    auto rows = read_tcp_table();
    // The port was left at 0 for bind, so the real one is read back from the socket.
    TcpRow expected{TCP_LISTEN, "::1", listener.local_port(), "::", 0, static_cast<uint32_t>(::getpid())};
    EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end());
}

}  // namespace
}  // namespace vyx::platform
