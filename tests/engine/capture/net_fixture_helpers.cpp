/*
 * Builds the fixed connection rows, system tables and capture configurations that the detection
 * tests feed in, and prints candidates and results when a comparison fails. The tables are handed
 * out by functions holding their own copies, so repeated reads give the same data.
 */
#include "net_fixture_helpers.h"

namespace vyx::test {

TcpConn established(const std::string& local_ip, int local_port, const std::string& remote_ip, int remote_port,
                    uint32_t pid) {
    return TcpConn{TCP_STATE_ESTAB, local_ip, local_port, remote_ip, remote_port, pid};
}

TcpConn in_state(uint32_t state, const std::string& local_ip, int local_port, const std::string& remote_ip,
                 int remote_port, uint32_t pid) {
    return TcpConn{state, local_ip, local_port, remote_ip, remote_port, pid};
}

TcpConn listening(const std::string& local_ip, int local_port, uint32_t pid) {
    const bool is_ipv6 = local_ip.find(':') != std::string::npos;
    return TcpConn{TCP_STATE_LISTEN, local_ip, local_port, is_ipv6 ? "::" : "0.0.0.0", 0, pid};
}

SystemTables machine(std::vector<TcpConn> tcp, ProcessMap processes, std::optional<std::string> default_route_ip) {
    // The lambdas capture by value because they outlive the arguments. The last member is left
    // empty, which stands for a machine without a UDP table.
    return SystemTables{
        [tcp] { return tcp; },
        [processes] { return processes; },
        [default_route_ip] { return default_route_ip; },
        {},
    };
}

CaptureConf conf_of(std::vector<CaptureInterface> interfaces) {
    return CaptureConf{[interfaces] { return interfaces; }};
}

// The name also serves as the key, so a pattern in it matches through either field. Tests that
// need the two to differ write the struct out.
CaptureInterface adapter(const std::string& name, const std::string& ip) { return {name, name, "", ip}; }

CaptureInterface loopback_device() { return {"lo loopback", "lo", "Loopback", "127.0.0.1"}; }

}  // namespace vyx::test

namespace vyx {

// The pid is printed separately because to_value leaves it out; two candidates differing just
// there would otherwise look identical in a failure message.
void PrintTo(const CandidateTarget& candidate, std::ostream* out) {
    *out << json::dump(candidate.to_value()) << " process_pid "
         << (candidate.process_pid ? *candidate.process_pid : std::string("none"));
}

void PrintTo(const DetectionResult& result, std::ostream* out) {
    *out << json::dump(result.to_value());
    for (const auto& candidate : result.candidates) {
        *out << "\n  process_pid " << (candidate.process_pid ? *candidate.process_pid : std::string("none"));
    }
}

}  // namespace vyx
