#pragma once
// The reading shared by the socket tables of /proc/net (tcp, udp and their
// IPv6 twins): the lines, the addresses and the owning process of each socket.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::platform::detail {

// One line of a socket table. Addresses as the public rows write them,
// ports in host order, pid 0 when no owner is known.
struct SocketLine {
    unsigned kernel_state = 0;  // the "st" column as the kernel numbers it
    std::string local_ip;
    int local_port = 0;
    std::string remote_ip;
    int remote_port = 0;
    uint32_t pid = 0;
};

// Every line of <proc_root>/net/<name>, then the lines of <name>6 whose both
// ends are IPv4-mapped (as IPv4 lines), then the other <name>6 lines; each
// file in the kernel's order. Malformed lines, and lines whose state
// keeps_state refuses, are skipped; a file that cannot be read adds nothing.
// Owners come from the socket links under <proc_root>/<pid>/fd; when several
// processes share a socket the lowest pid is named, a Wine server
// ("wineserver...", which keeps a copy of the sockets of every Windows
// program it runs) only when no other process holds it. Never throws.
std::vector<SocketLine> read_socket_table(const std::filesystem::path& proc_root, std::string_view name,
                                          bool (*keeps_state)(unsigned kernel_state));

}  // namespace vyx::platform::detail
