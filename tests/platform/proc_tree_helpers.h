#pragma once
// A /proc tree in a temporary folder, built line by line by a test.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/processes.h"
#include "platform/tcp_table.h"

namespace vyx::test {

class ProcTree {
public:
    ProcTree();
    ~ProcTree();
    ProcTree(const ProcTree&) = delete;
    ProcTree& operator=(const ProcTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Writes <root>/<relative>, creating its folders.
    void write(const std::filesystem::path& relative, std::string_view bytes) const;
    // <root>/<pid>/fd/<fd> as a link to "socket:[inode]".
    void socket_link(uint32_t pid, int fd, uint64_t inode) const;

private:
    std::filesystem::path root_;
};

// Address fields as the kernel writes them in /proc/net/tcp{,6}.
std::string kernel_ipv4(std::string_view dotted);
std::string kernel_ipv6(std::string_view text);
// One table line: "  N: LOCAL:PORT REMOTE:PORT ST ... inode ...".
std::string kernel_tcp_line(int slot, const std::string& local, int local_port, const std::string& remote,
                            int remote_port, unsigned kernel_state, uint64_t inode);
inline constexpr std::string_view TCP_HEADER =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

}  // namespace vyx::test

namespace vyx::platform {

inline void PrintTo(const TcpRow& row, std::ostream* out) {
    *out << "{" << row.state << ", " << row.local_ip << ":" << row.local_port << " -> " << row.remote_ip << ":"
         << row.remote_port << ", pid " << row.pid << "}";
}

inline void PrintTo(const ProcessEntry& entry, std::ostream* out) {
    *out << "{" << entry.pid << ", " << entry.image_name << "}";
}

}  // namespace vyx::platform
