/*
 * Produces the TCP rows by translating the kernel's state numbers into the platform's TCP
 * constants. The same translation serves twice: read_socket_table uses it to drop lines with an
 * unknown state, and each line that remains is then translated for its row.
 */
#include "platform/tcp_table.h"

#include "platform/linux/socket_table.h"

namespace vyx::platform {

// Two kernel states, 0x03 and 0x0C, give TCP_SYN_RECV, so the kernel's number cannot be recovered
// from the result.
std::optional<uint32_t> tcp_state_from_kernel(unsigned kernel_state) {
    switch (kernel_state) {
        case 0x01: return TCP_ESTABLISHED;
        case 0x02: return TCP_SYN_SENT;
        case 0x03: return TCP_SYN_RECV;
        case 0x04: return TCP_FIN_WAIT1;
        case 0x05: return TCP_FIN_WAIT2;
        case 0x06: return TCP_TIME_WAIT;
        case 0x07: return TCP_CLOSED;
        case 0x08: return TCP_CLOSE_WAIT;
        case 0x09: return TCP_LAST_ACK;
        case 0x0A: return TCP_LISTEN;
        case 0x0B: return TCP_CLOSING;
        case 0x0C: return TCP_SYN_RECV;  // NEW_SYN_RECV: a half-open request
        default: return std::nullopt;
    }
}

std::vector<TcpRow> read_tcp_table(const std::filesystem::path& proc_root) {
    // It captures nothing, which lets it convert to the plain function pointer that
    // read_socket_table takes.
    const auto known_state = [](unsigned kernel_state) { return tcp_state_from_kernel(kernel_state).has_value(); };
    std::vector<detail::SocketLine> lines = detail::read_socket_table(proc_root, "tcp", known_state);
    std::vector<TcpRow> table;
    table.reserve(lines.size());
    for (auto& line : lines) {
        // The optional is dereferenced untested because known_state has already refused every
        // state that gives nullopt.
        table.push_back(TcpRow{*tcp_state_from_kernel(line.kernel_state), std::move(line.local_ip), line.local_port,
                               std::move(line.remote_ip), line.remote_port, line.pid});
    }
    return table;
}

}  // namespace vyx::platform
