#pragma once
// Hand-made machine tables for the connection detection tests.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/capture/net_detect.h"

namespace vyx::test {

inline constexpr uint32_t GAME = 100;  // the game's pid in every table
inline constexpr char GAME_PID_TEXT[] = "100";

TcpConn established(const std::string& local_ip, int local_port, const std::string& remote_ip, int remote_port,
                    uint32_t pid = GAME);
TcpConn in_state(uint32_t state, const std::string& local_ip, int local_port, const std::string& remote_ip,
                 int remote_port, uint32_t pid = GAME);
TcpConn listening(const std::string& local_ip, int local_port, uint32_t pid);

// A machine whose tables never change.
SystemTables machine(std::vector<TcpConn> tcp, ProcessMap processes = {},
                     std::optional<std::string> default_route_ip = std::nullopt);

// The capture interface table as a configuration.
CaptureConf conf_of(std::vector<CaptureInterface> interfaces);
CaptureInterface adapter(const std::string& name, const std::string& ip);
CaptureInterface loopback_device();  // "lo", key "lo loopback"

}  // namespace vyx::test

namespace vyx {
void PrintTo(const CandidateTarget& candidate, std::ostream* out);
void PrintTo(const DetectionResult& result, std::ostream* out);
}  // namespace vyx
