#pragma once
// The machine's UDP sockets with the owning process of each, read as the TCP
// table is (platform/tcp_table.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vyx::platform {

// One UDP socket. Addresses: IPv4 as a dotted quad, IPv6 as inet_ntop writes
// it; the remote end is 0.0.0.0:0 (or :::0) for a socket that is not
// connected. Ports in host order. pid 0 when the owner is not known.
struct UdpRow {
    std::string local_ip;
    int local_port = 0;
    std::string remote_ip;
    int remote_port = 0;
    uint32_t pid = 0;

    friend bool operator==(const UdpRow&, const UdpRow&) = default;
};

// Every row of <proc_root>/net/udp, then the rows of <proc_root>/net/udp6
// whose both ends are IPv4-mapped (as IPv4 rows), then the other udp6 rows,
// with the owners named as read_tcp_table names them. Malformed lines are
// skipped; a file that cannot be read adds nothing. Never throws. Any thread.
std::vector<UdpRow> read_udp_table(const std::filesystem::path& proc_root = "/proc");

}  // namespace vyx::platform
