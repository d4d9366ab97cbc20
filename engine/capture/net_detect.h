#pragma once
// Connection detection: where the game client's traffic can be seen. From one
// reading of the machine's TCP table it ranks the capture candidates: the
// adapter of the game's direct server connections, the loopback device behind
// a local accelerator or proxy, and the default route's adapter as a fallback.
//
// Pure functions and records: no state between calls, no dependency on the
// capture lifecycle. Every call reads the machine afresh through a
// SystemTables (live_system() by default; tests pass their own tables).
// Failures of the system reads come back as empty results; nothing here
// prints. All functions are reentrant and may run on any thread at once.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/capture/capture_conf.h"
#include "engine/json/json.h"
#include "platform/processes.h"
#include "platform/tcp_table.h"
#include "platform/udp_table.h"

namespace vyx {

// The game's TCP port (state synchronisation).
inline constexpr int GAME_PORT = 30031;
// The image name of the game client's process.
inline constexpr char GAME_EXE[] = "HTGame.exe";

struct AcceleratorName {
    std::string_view image_name;  // lower case
    std::string_view label;
};

// Traffic accelerators by lower-cased image name, in this order.
inline constexpr std::array<AcceleratorName, 17> KNOWN_ACCELERATORS = {{
    {"raaborern.exe", "雷神加速器"},
    {"raaborern64.exe", "雷神加速器(64)"},
    {"nnfconnect.exe", "雷神加速器(NNF)"},
    {"raasvc.exe", "雷神加速器(Service)"},
    {"gearup.exe", "GearUP Booster"},
    {"gearupbooster.exe", "GearUP Booster"},
    {"htuo.exe", "GearUP(htuo)"},
    {"uu.exe", "UU加速器"},
    {"uubooster.exe", "UU加速器"},
    {"uuservice.exe", "UU加速器(Service)"},
    {"xunyou.exe", "迅游加速器"},
    {"xunyouservice.exe", "迅游加速器(Service)"},
    {"qiyou.exe", "奇遊加速器"},
    {"paopao.exe", "泡泡加速器"},
    {"ak.exe", "AK加速器"},
    {"biubiu.exe", "biubiu加速器"},
    {"exitlag.exe", "ExitLag"},
}};

// Lower-case substrings that mark a VPN or virtual adapter, tested in order
// against an interface's lower-cased display name and device key.
inline constexpr std::array<std::string_view, 8> VPN_IFACE_PATTERNS = {
    "hyper-v", "vethernet", "wireguard", "wg-", "openvpn", "tap-windows", "tailscale", "zerotier",
};

inline constexpr uint32_t TCP_STATE_LISTEN = platform::TCP_LISTEN;
inline constexpr uint32_t TCP_STATE_ESTAB = platform::TCP_ESTABLISHED;

// One TCP row with its owning process: all IPv4 rows first, then IPv6 rows.
using TcpConn = platform::TcpRow;
// pid to image name, in the order of the process walk.
using ProcessMap = std::vector<platform::ProcessEntry>;
// IPv4 text to interface display name, in insertion order, keys unique.
using IpToName = std::vector<std::pair<std::string, std::string>>;

// One capture candidate.
struct CandidateTarget {
    std::string type{};                    // "direct" or "proxy"
    std::optional<std::string> interface{};  // capture interface display name
    int port = 0;                          // game port, or the proxy's local port
    std::optional<std::string> local_ip{};   // direct: local address of the first connection
    std::vector<std::string> game_server_ips{};  // direct: each remote address once
    std::optional<std::string> process{};        // proxy: the listener's image name
    std::optional<std::string> process_pid{};    // proxy: the listener's pid as text
    int connections = 0;                       // game connections behind it; 0 for a fallback
    std::optional<std::string> accelerator_name{};  // proxy: the listener's accelerator label

    // The candidate map: type, interface, port, local_ip, server_ips,
    // process, accelerator, connections (process_pid is not written).
    json::Object to_value() const;

    friend bool operator==(const CandidateTarget&, const CandidateTarget&) = default;
};

// The outcome of one classification; default-made when the game is not running.
struct DetectionResult {
    std::optional<std::string> game_pid;
    std::vector<CandidateTarget> candidates;  // best first
    std::optional<std::string> loopback_name;
    std::optional<std::string> fallback_iface;

    // game_pid, candidates (candidate maps), loopback_name, fallback_iface.
    json::Object to_value() const;

    friend bool operator==(const DetectionResult&, const DetectionResult&) = default;
};

// The machine as detection reads it. An empty function reads as an empty
// table (or no route).
struct SystemTables {
    std::function<std::vector<TcpConn>()> tcp_table;
    std::function<ProcessMap()> processes;
    std::function<std::optional<std::string>()> default_route_ip;
    std::function<std::vector<platform::UdpRow>()> udp_table;
};

// /proc, /proc/net/route and getifaddrs of this machine; lives for the run.
const SystemTables& live_system();
// The same readers over another /proc tree (addresses still from getifaddrs).
SystemTables proc_system(const std::filesystem::path& proc_root);

// --- Queries -------------------------------------------------------------

std::vector<TcpConn> _get_tcp_table(const SystemTables& system = live_system());
ProcessMap _get_pid_exe_map(const SystemTables& system = live_system());
// The default-route interface's IPv4 address, or nullopt.
std::optional<std::string> _get_default_route_ip(const SystemTables& system = live_system());

// The pid (decimal text) of the first process whose image name equals
// game_exe ignoring case; nullopt when none runs.
std::optional<std::string> find_game_pid(std::string_view game_exe = GAME_EXE,
                                         const SystemTables& system = live_system());

// The local ports of the UDP sockets that the process game_pid (decimal
// text) owns, ascending, each once; empty when the text is no pid.
std::vector<uint16_t> game_udp_ports(const std::optional<std::string>& game_pid,
                                     const SystemTables& system = live_system());

// "127.0.0.1", "::1" or any text beginning "127.".
bool _is_localhost(std::string_view ip);

struct NpcapInterfaces {
    IpToName ip_to_name;                      // usable adapters only
    std::optional<std::string> loopback_name;  // the last loopback entry's name
};
// Empty for a nullptr configuration or an empty table.
NpcapInterfaces get_npcap_interfaces(const CaptureConf* capture_conf);

// The first VPN-like adapter with a usable IPv4; game_ip is not consulted.
std::optional<std::string> _find_vpn_interface(const CaptureConf* capture_conf, std::string_view game_ip);

// The default route's adapter when it is in npcap_ifaces, else the first
// entry; nullopt for an empty map.
std::optional<std::string> detect_fallback_iface(const IpToName& npcap_ifaces,
                                                 const SystemTables& system = live_system());

struct Listener {
    std::optional<std::string> process_pid;
    std::optional<std::string> process;
    std::optional<std::string> accelerator_name;

    friend bool operator==(const Listener&, const Listener&) = default;
};
// The first listening row on port at a local or wildcard address.
Listener _find_listener(const std::vector<TcpConn>& tcp_conns, const ProcessMap& pid_exe_map, int port);

// The KNOWN_ACCELERATORS label of an image name (lower-cased here).
std::optional<std::string> accelerator_label(std::string_view image_name);

// --- Classification and diagnostic ---------------------------------------

// Ranks the capture candidates of the game process game_pid (decimal text):
// the direct candidate, the proxy candidates by connection count, then the
// fallback. capture_conf nullptr resolves no interface.
DetectionResult classify_connections(const std::optional<std::string>& game_pid, int game_port = GAME_PORT,
                                     const CaptureConf* capture_conf = nullptr,
                                     const SystemTables& system = live_system());

// A snapshot of what detection sees, for troubleshooting: timestamp,
// game_exe, game_port, game_pid, then either error "HTGame.exe not found" or
// game_tcp_connections, npcap_interfaces, loopback, fallback_iface,
// default_route_ip, candidates, running_accelerators. Writes nothing.
json::Object export_diagnostic(const CaptureConf* capture_conf = nullptr, const SystemTables& system = live_system());

}  // namespace vyx
