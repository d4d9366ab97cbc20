// Connection classification: the game's TCP connections become ranked
// capture candidates.
#include "engine/capture/net_detect.h"

#include <algorithm>
#include <set>

#include "engine/capture/net_detect_internal.h"

namespace vyx {
namespace {

// An absent text becomes JSON null, while a present but empty one stays an empty string, so the
// two remain distinct in the map.
json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

// Absent and empty count alike as no name, because an empty interface name is no more use for
// opening a capture than a missing one.
bool has_text(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

json::Object CandidateTarget::to_value() const {
    json::Array servers;
    servers.reserve(game_server_ips.size());
    for (const auto& ip : game_server_ips) {
        servers.emplace_back(ip);
    }
    return json::Object{
        {"type", type},
        {"interface", optional_text(interface)},
        {"port", port},
        {"local_ip", optional_text(local_ip)},
        {"server_ips", std::move(servers)},
        {"process", optional_text(process)},
        {"accelerator", optional_text(accelerator_name)},
        {"connections", connections},
    };
}

json::Object DetectionResult::to_value() const {
    json::Array list;
    list.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        list.emplace_back(candidate.to_value());
    }
    return json::Object{
        {"game_pid", optional_text(game_pid)},
        {"candidates", std::move(list)},
        {"loopback_name", optional_text(loopback_name)},
        {"fallback_iface", optional_text(fallback_iface)},
    };
}

// Works from one reading of each table: collects the game's ports, splits its established rows
// into direct and localhost ones, then appends the candidates in rank order. An early return
// leaves the candidate list empty, which SniffEngine takes as its cue to wait.
DetectionResult classify_connections(const std::optional<std::string>& game_pid, int game_port,
                                     const CaptureConf* capture_conf, const SystemTables& system) {
    DetectionResult result;
    result.game_pid = game_pid;

    const std::vector<TcpConn> tcp_conns = _get_tcp_table(system);
    const ProcessMap pid_exe_map = _get_pid_exe_map(system);
    // Without TCP rows not even a fallback is offered; only game_pid is filled in.
    if (tcp_conns.empty()) {
        return result;
    }
    // Text that is no number, such as "12x", ends the classification here, while result.game_pid
    // still echoes the text as given.
    const std::optional<int64_t> game_pid_number = game_pid ? net_detail::parse_pid_text(*game_pid) : std::nullopt;
    if (!game_pid_number) {
        return result;
    }
    auto is_game_row = [&](const TcpConn& row) { return static_cast<int64_t>(row.pid) == *game_pid_number; };

    IpToName npcap_ifaces;
    // Without a configuration the map and both names stay empty, so candidates can still appear,
    // but without an interface, and no fallback is added.
    if (capture_conf != nullptr) {
        NpcapInterfaces interfaces = get_npcap_interfaces(capture_conf);
        npcap_ifaces = std::move(interfaces.ip_to_name);
        result.loopback_name = std::move(interfaces.loopback_name);
        // Must follow the move above, since the default route's address is looked up in
        // npcap_ifaces.
        result.fallback_iface = detect_fallback_iface(npcap_ifaces, system);
    }

    // The game's own sockets, in any state: a loopback connection to one of
    // them is the game talking to itself, not to a proxy.
    std::set<int> game_local_ports;
    for (const auto& row : tcp_conns) {
        if (is_game_row(row)) {
            game_local_ports.insert(row.local_port);
        }
    }

    std::vector<const TcpConn*> direct_conns;
    std::vector<const TcpConn*> localhost_conns;
    for (const auto& row : tcp_conns) {
        // Rows to remote port 443 are left out on both the direct and the localhost side, so they
        // add neither candidates nor to the connection counts.
        if (!is_game_row(row) || row.state != TCP_STATE_ESTAB || row.remote_port == 443) {
            continue;
        }
        if (_is_localhost(row.remote_ip)) {
            if (!game_local_ports.count(row.remote_port)) {
                localhost_conns.push_back(&row);
            }
        } else if (row.remote_ip != "0.0.0.0") {
            direct_conns.push_back(&row);
        }
    }

    if (!direct_conns.empty()) {
        // The first direct row in table order decides the adapter for the whole candidate; later
        // rows add only their servers and the count.
        const std::string& game_ip = direct_conns.front()->local_ip;
        std::optional<std::string> iface;
        for (const auto& [ip, name] : npcap_ifaces) {
            if (ip == game_ip) {
                iface = name;
                break;
            }
        }
        // An address that is missing from the map, or mapped to an empty name, goes to the VPN
        // search, and after that to the fallback adapter.
        if (!has_text(iface) && capture_conf != nullptr) {
            iface = _find_vpn_interface(capture_conf, game_ip);
        }
        CandidateTarget direct;
        direct.type = "direct";
        direct.interface = has_text(iface) ? iface : result.fallback_iface;
        direct.port = game_port;
        direct.local_ip = game_ip;
        // Rows to servers A, B, A give game_server_ips A, B in order of first appearance, while
        // connections counts all 3.
        for (const TcpConn* row : direct_conns) {
            if (std::find(direct.game_server_ips.begin(), direct.game_server_ips.end(), row->remote_ip) ==
                direct.game_server_ips.end()) {
                direct.game_server_ips.push_back(row->remote_ip);
            }
        }
        direct.connections = static_cast<int>(direct_conns.size());
        result.candidates.push_back(std::move(direct));
    }

    if (!localhost_conns.empty()) {
        // Ports in the order of their first connection, then by count,
        // keeping that order among equal counts.
        std::vector<std::pair<int, int>> proxy_ports;
        // Rows to ports 7000, 8000, 8000, 9000 give the pairs (7000, 1), (8000, 2), (9000, 1); the
        // sort then yields 8000, 7000, 9000.
        for (const TcpConn* row : localhost_conns) {
            auto it = std::find_if(proxy_ports.begin(), proxy_ports.end(),
                                   [&](const auto& item) { return item.first == row->remote_port; });
            if (it == proxy_ports.end()) {
                proxy_ports.emplace_back(row->remote_port, 1);
            } else {
                ++it->second;
            }
        }
        std::stable_sort(proxy_ports.begin(), proxy_ports.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [port, count] : proxy_ports) {
            // A port without a matching listening row still becomes a candidate, only without
            // process, pid and label.
            Listener listener = _find_listener(tcp_conns, pid_exe_map, port);
            CandidateTarget proxy;
            proxy.type = "proxy";
            proxy.interface = result.loopback_name;
            proxy.port = port;
            proxy.process = std::move(listener.process);
            proxy.process_pid = std::move(listener.process_pid);
            proxy.connections = count;
            proxy.accelerator_name = std::move(listener.accelerator_name);
            result.candidates.push_back(std::move(proxy));
        }
    }

    if (has_text(result.fallback_iface)) {
        // Only the first candidate is compared: if it uses the fallback's own adapter, a second
        // entry for that adapter would add nothing.
        const bool add_after = !result.candidates.empty() && has_text(result.candidates.front().interface) &&
                               *result.candidates.front().interface != *result.fallback_iface;
        if (add_after || result.candidates.empty()) {
            CandidateTarget fallback;
            fallback.type = "direct";
            fallback.interface = result.fallback_iface;
            fallback.port = game_port;
            fallback.connections = 0;
            result.candidates.push_back(std::move(fallback));
        }
    }
    return result;
}

}  // namespace vyx
