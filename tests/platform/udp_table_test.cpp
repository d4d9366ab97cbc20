#include "platform/udp_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proc_tree_helpers.h"

namespace vyx::platform {

void PrintTo(const UdpRow& row, std::ostream* out) {
    *out << "{" << row.local_ip << ":" << row.local_port << " -> " << row.remote_ip << ":" << row.remote_port
         << ", pid " << row.pid << "}";
}

namespace {

using test::kernel_ipv4;
using test::kernel_ipv6;
using test::kernel_tcp_line;
using test::ProcTree;

// The kernel writes the UDP tables in the TCP tables' columns; 07 is an
// unconnected socket, 01 a connected one.
const std::string UDP_HEADER =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer "
    "drops\n";
constexpr unsigned UNCONNECTED = 0x07;
constexpr unsigned CONNECTED = 0x01;

std::string v4(int slot, const char* local, int local_port, const char* remote, int remote_port, unsigned state,
               uint64_t inode) {
    return kernel_tcp_line(slot, kernel_ipv4(local), local_port, kernel_ipv4(remote), remote_port, state, inode);
}

std::string v6(int slot, const char* local, int local_port, const char* remote, int remote_port, unsigned state,
               uint64_t inode) {
    return kernel_tcp_line(slot, kernel_ipv6(local), local_port, kernel_ipv6(remote), remote_port, state, inode);
}

// A machine behind a local relay: the game (4242) with its loopback socket
// and a dual-stack one, the relay (4300) with its loopback port and its
// upstream socket, a socket the game shares with an older helper, and one
// Wine's server holds beside the game.
TEST(UdpTableTest, ReadsRowsAndOwnersOfBothFamilies) {
    ProcTree tree;
    tree.write("net/udp", UDP_HEADER + v4(0, "127.0.0.1", 50000, "127.0.0.1", 7100, CONNECTED, 700) +
                              v4(1, "127.0.0.1", 7100, "0.0.0.0", 0, UNCONNECTED, 701) +
                              "  2: 0100007F:1BBC\n"  // cut short: skipped
                              + v4(3, "10.77.0.1", 41000, "10.77.0.2", 7777, CONNECTED, 702) +
                              v4(4, "0.0.0.0", 68, "0.0.0.0", 0, UNCONNECTED, 703) +
                              v4(5, "0.0.0.0", 5353, "0.0.0.0", 0, UNCONNECTED, 0) +  // no inode
                              v4(6, "127.0.0.1", 50002, "0.0.0.0", 0, UNCONNECTED, 706));
    tree.write("net/udp6", UDP_HEADER + v6(0, "::", 50001, "::", 0, UNCONNECTED, 704) +
                               v6(1, "::ffff:127.0.0.1", 50003, "::ffff:127.0.0.1", 7100, CONNECTED, 705));
    tree.socket_link(4242, 3, 700);
    tree.socket_link(4242, 4, 704);
    tree.socket_link(4242, 5, 705);
    tree.socket_link(4242, 6, 706);
    tree.socket_link(4300, 3, 701);
    tree.socket_link(4300, 4, 702);
    tree.socket_link(600, 3, 703);
    tree.socket_link(4242, 7, 703);  // shared with the older 600: the lower pid
    tree.write("50/cmdline", std::string("/usr/lib/wine/wineserver64\0", 27));
    tree.socket_link(50, 3, 706);  // Wine's copy of the game's socket

    const std::vector<UdpRow> expected = {
        {"127.0.0.1", 50000, "127.0.0.1", 7100, 4242},
        {"127.0.0.1", 7100, "0.0.0.0", 0, 4300},
        {"10.77.0.1", 41000, "10.77.0.2", 7777, 4300},
        {"0.0.0.0", 68, "0.0.0.0", 0, 600},
        {"0.0.0.0", 5353, "0.0.0.0", 0, 0},
        {"127.0.0.1", 50002, "0.0.0.0", 0, 4242},
        // udp6: the mapped row as IPv4 after the udp rows, then the others
        {"127.0.0.1", 50003, "127.0.0.1", 7100, 4242},
        {"::", 50001, "::", 0, 4242},
    };
    EXPECT_EQ(read_udp_table(tree.root()), expected);
}

TEST(UdpTableTest, MissingFilesAddNothing) {
    ProcTree only_v6;
    only_v6.write("net/udp6", UDP_HEADER + v6(0, "::1", 50001, "::", 0, UNCONNECTED, 0));
    const std::vector<UdpRow> expected = {{"::1", 50001, "::", 0, 0}};
    EXPECT_EQ(read_udp_table(only_v6.root()), expected);
    ProcTree empty;
    EXPECT_TRUE(read_udp_table(empty.root()).empty());
    EXPECT_TRUE(read_udp_table(empty.root() / "no-such-folder").empty());
}

TEST(UdpTableLiveTest, FindsThisProcessLoopbackSocket) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const UdpRow mine{"127.0.0.1", ntohs(address.sin_port), "0.0.0.0", 0, static_cast<uint32_t>(::getpid())};
    const std::vector<UdpRow> rows = read_udp_table();
    ::close(fd);
    EXPECT_NE(std::find(rows.begin(), rows.end(), mine), rows.end());
}

}  // namespace
}  // namespace vyx::platform
