#include "platform/udp_table.h"

#include "platform/linux/socket_table.h"

namespace vyx::platform {

std::vector<UdpRow> read_udp_table(const std::filesystem::path& proc_root) {
    // A UDP socket's state (unconnected or connected) says nothing of its ports.
    const auto any_state = [](unsigned) { return true; };
    std::vector<detail::SocketLine> lines = detail::read_socket_table(proc_root, "udp", any_state);
    std::vector<UdpRow> table;
    table.reserve(lines.size());
    for (auto& line : lines) {
        table.push_back(
            UdpRow{std::move(line.local_ip), line.local_port, std::move(line.remote_ip), line.remote_port, line.pid});
    }
    return table;
}

}  // namespace vyx::platform
