#pragma once
// The machine's TCP connection table with the owning process of each socket,
// in the numbering the connection detection compares and writes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyx::platform {

// TCP state numbers as the detection uses them (the MIB_TCP_STATE numbering,
// not the kernel's: the kernel's ESTABLISHED is 1 and its 5 is FIN_WAIT2).
inline constexpr uint32_t TCP_CLOSED = 1;
inline constexpr uint32_t TCP_LISTEN = 2;
inline constexpr uint32_t TCP_SYN_SENT = 3;
inline constexpr uint32_t TCP_SYN_RECV = 4;
inline constexpr uint32_t TCP_ESTABLISHED = 5;
inline constexpr uint32_t TCP_FIN_WAIT1 = 6;
inline constexpr uint32_t TCP_FIN_WAIT2 = 7;
inline constexpr uint32_t TCP_CLOSE_WAIT = 8;
inline constexpr uint32_t TCP_CLOSING = 9;
inline constexpr uint32_t TCP_LAST_ACK = 10;
inline constexpr uint32_t TCP_TIME_WAIT = 11;

// One TCP row. Addresses: IPv4 as a dotted quad, IPv6 as inet_ntop writes it
// (no scope, no brackets). Ports in host order. pid 0 when the owner is not
// known (a socket without an inode, or one of another user's processes that
// we may not inspect).
struct TcpRow {
    uint32_t state = 0;
    std::string local_ip;
    int local_port = 0;
    std::string remote_ip;
    int remote_port = 0;
    uint32_t pid = 0;

    friend bool operator==(const TcpRow&, const TcpRow&) = default;
};

// The kernel's state number (the "st" column) in the numbering above;
// nullopt for a number the kernel does not define.
std::optional<uint32_t> tcp_state_from_kernel(unsigned kernel_state);

// Every row of <proc_root>/net/tcp, then the rows of <proc_root>/net/tcp6
// whose both ends are IPv4-mapped (as IPv4 rows), then the other tcp6 rows;
// each file in the kernel's order. Malformed lines are skipped; a file that
// cannot be read adds nothing. Owners come from the socket links under
// <proc_root>/<pid>/fd; when several processes share a socket the lowest pid
// is named, a Wine server ("wineserver...", which keeps a copy of the sockets
// of every Windows program it runs) only when no other process holds it.
// Never throws. Any thread.
std::vector<TcpRow> read_tcp_table(const std::filesystem::path& proc_root = "/proc");

}  // namespace vyx::platform
