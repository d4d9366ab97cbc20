// The query layer under connection detection: the system tables and the
// questions detection asks of them.
#include "engine/capture/net_detect.h"

#include "engine/capture/net_detect_internal.h"
#include "platform/routes.h"

#include <algorithm>

namespace vyx {
namespace {

// Compares exact texts and checks no format, so any other non-empty text passes.
bool is_usable_ipv4(const std::string& ip) { return !ip.empty() && ip != "0.0.0.0" && ip != "127.0.0.1"; }

}  // namespace

const SystemTables& live_system() {
    // Built on the first call; C++ makes the initialisation of a local static thread-safe, so
    // several threads may make that call at once.
    static const SystemTables system = proc_system("/proc");
    return system;
}

SystemTables proc_system(const std::filesystem::path& proc_root) {
    // Each lambda holds its own copy of the path, so the tables may outlive the caller's argument.
    // Reading happens only when one of the functions is called.
    return SystemTables{
        [proc_root] { return platform::read_tcp_table(proc_root); },
        [proc_root] { return platform::read_processes(proc_root); },
        [proc_root] { return platform::default_route_ip(proc_root); },
        [proc_root] { return platform::read_udp_table(proc_root); },
    };
}

std::vector<TcpConn> _get_tcp_table(const SystemTables& system) {
    // Calling an empty std::function would throw std::bad_function_call, so it is tested first;
    // the two functions below do the same for theirs.
    return system.tcp_table ? system.tcp_table() : std::vector<TcpConn>{};
}

ProcessMap _get_pid_exe_map(const SystemTables& system) {
    return system.processes ? system.processes() : ProcessMap{};
}

std::optional<std::string> _get_default_route_ip(const SystemTables& system) {
    return system.default_route_ip ? system.default_route_ip() : std::nullopt;
}

std::optional<std::string> find_game_pid(std::string_view game_exe, const SystemTables& system) {
    const std::string wanted = net_detail::ascii_lower(game_exe);
    for (const auto& process : _get_pid_exe_map(system)) {
        if (net_detail::ascii_lower(process.image_name) == wanted) {
            return std::to_string(process.pid);
        }
    }
    return std::nullopt;
}

std::vector<uint16_t> game_udp_ports(const std::optional<std::string>& game_pid, const SystemTables& system) {
    const std::optional<int64_t> pid = game_pid ? net_detail::parse_pid_text(*game_pid) : std::nullopt;
    // Zero and negative numbers parse as integers but are refused here, so a row that carries such
    // a pid can never match.
    if (!pid || *pid <= 0 || !system.udp_table) {
        return {};
    }
    std::vector<uint16_t> ports;
    for (const platform::UdpRow& row : system.udp_table()) {
        // The range must be tested before the cast, which would turn 65536 into port 0.
        if (row.pid == *pid && row.local_port > 0 && row.local_port <= 65535) {
            ports.push_back(static_cast<uint16_t>(row.local_port));
        }
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first: 7000, 5000,
    // 7000 becomes 5000, 7000, 7000 and then 5000, 7000.
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

bool _is_localhost(std::string_view ip) { return ip == "127.0.0.1" || ip == "::1" || ip.starts_with("127."); }

NpcapInterfaces get_npcap_interfaces(const CaptureConf* capture_conf) {
    NpcapInterfaces result;
    if (capture_conf == nullptr) {
        return result;
    }
    for (const auto& entry : capture_conf->interfaces()) {
        // Either the name or the key may mark a loopback entry. It is taken out before the address
        // test, so it is found even without a usable address and does not enter the map.
        if (net_detail::ascii_lower(entry.name).find("loopback") != std::string::npos ||
            net_detail::ascii_lower(entry.key).find("loopback") != std::string::npos) {
            result.loopback_name = entry.name;
            continue;
        }
        if (!is_usable_ipv4(entry.ip)) {
            continue;
        }
        auto& map = result.ip_to_name;
        auto existing = std::find_if(map.begin(), map.end(), [&](const auto& item) { return item.first == entry.ip; });
        // A repeated address keeps its first position but takes the later name: (A, x), (B, y),
        // (A, z) become (A, z), (B, y). The position matters because detect_fallback_iface may
        // choose the front entry.
        if (existing != map.end()) {
            existing->second = entry.name;
        } else {
            map.emplace_back(entry.ip, entry.name);
        }
    }
    return result;
}

std::optional<std::string> _find_vpn_interface(const CaptureConf* capture_conf, std::string_view /*game_ip*/) {
    if (capture_conf == nullptr) {
        return std::nullopt;
    }
    // The entries form the outer loop, so their order decides before the order of the patterns: a
    // tailscale adapter listed ahead of a wireguard one is returned, although its pattern comes
    // later.
    for (const auto& entry : capture_conf->interfaces()) {
        const std::string name = net_detail::ascii_lower(entry.name);
        const std::string key = net_detail::ascii_lower(entry.key);
        if (name.find("loopback") != std::string::npos || key.find("loopback") != std::string::npos) {
            continue;
        }
        for (std::string_view pattern : VPN_IFACE_PATTERNS) {
            if ((name.find(pattern) != std::string::npos || key.find(pattern) != std::string::npos) &&
                is_usable_ipv4(entry.ip)) {
                return entry.name;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> detect_fallback_iface(const IpToName& npcap_ifaces, const SystemTables& system) {
    // A route address that belongs to no listed adapter is no failure; the search then falls
    // through to the first entry.
    if (auto route_ip = _get_default_route_ip(system)) {
        for (const auto& [ip, name] : npcap_ifaces) {
            if (ip == *route_ip) {
                return name;
            }
        }
    }
    if (npcap_ifaces.empty()) {
        return std::nullopt;
    }
    return npcap_ifaces.front().second;
}

std::optional<std::string> accelerator_label(std::string_view image_name) {
    const std::string lower = net_detail::ascii_lower(image_name);
    for (const auto& accelerator : KNOWN_ACCELERATORS) {
        // The whole name has to match, not a part of it: UU.EXE is found as uu.exe, but myuu.exe
        // is not.
        if (accelerator.image_name == lower) {
            return std::string(accelerator.label);
        }
    }
    return std::nullopt;
}

Listener _find_listener(const std::vector<TcpConn>& tcp_conns, const ProcessMap& pid_exe_map, int port) {
    for (const auto& row : tcp_conns) {
        if (row.state != TCP_STATE_LISTEN || row.local_port != port) {
            continue;
        }
        // A listener bound only to another adapter's address does not receive connections made to
        // localhost, so the search goes on to later rows.
        if (!_is_localhost(row.local_ip) && row.local_ip != "0.0.0.0" && row.local_ip != "::") {
            continue;
        }
        Listener listener;
        // The pid is set before the process search, so an owner that is missing from the process
        // list is still reported, without name and label.
        listener.process_pid = std::to_string(row.pid);
        for (const auto& process : pid_exe_map) {
            if (process.pid == row.pid) {
                listener.process = process.image_name;
                listener.accelerator_name = accelerator_label(process.image_name);
                break;
            }
        }
        return listener;
    }
    return {};
}

}  // namespace vyx
