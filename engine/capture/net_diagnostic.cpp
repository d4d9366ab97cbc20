// The network diagnostic: a snapshot of what connection detection sees.
#include "engine/capture/net_detect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/base/clock.h"
#include "engine/capture/net_detect_internal.h"

namespace vyx {
namespace {

// Local time as ISO 8601 without a zone, microseconds when not zero:
// 2025-06-15T12:34:56.250000 or 2025-06-15T12:34:56.
std::string local_timestamp() {
    // The wall clock supplies the fraction of a second and the local time the calendar fields.
    double wall = wall_s();
    std::tm local = local_time_now();
    // The two clocks are read apart; if a second boundary fell between the
    // reads, read the wall clock again so the fraction belongs to that second.
    auto same_second = [&] { return static_cast<int64_t>(std::floor(wall)) % 60 == local.tm_sec; };
    // The seconds are compared within the minute: a wall time of 119.98 gives 59, so if the local
    // time already shows 0 the wall clock is read again.
    if (!same_second()) {
        wall = wall_s();
    }
    // Dropped when the clocks still disagree; kept within its second.
    long micros = same_second() ? std::lround((wall - std::floor(wall)) * 1e6) : 0;
    // Rounding can reach a full million: a fraction of 0.9999997 gives 1000000, which would print
    // as seven digits.
    micros = std::clamp(micros, 0L, 999999L);
    char text[64] = {};
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // snprintf returns a negative number on failure, which must not be cast to a huge length; the
    // stamp then starts empty.
    std::string stamp(text, length > 0 ? static_cast<size_t>(length) : 0);
    if (micros != 0) {
        // The buffer can be reused because stamp already holds its own copy of the first part.
        std::snprintf(text, sizeof text, ".%06ld", micros);
        stamp += text;
    }
    return stamp;
}

std::string endpoint_text(const std::string& ip, int port) { return ip + ":" + std::to_string(port); }

}  // namespace

// The candidates come from a separate classification with its own table reading, so they can
// differ from the connections listed here if sockets change in between.
json::Object export_diagnostic(const CaptureConf* capture_conf, const SystemTables& system) {
    json::Object map;
    map.set("timestamp", local_timestamp());
    map.set("game_exe", GAME_EXE);
    map.set("game_port", GAME_PORT);

    const std::optional<std::string> game_pid = find_game_pid(GAME_EXE, system);
    map.set("game_pid", game_pid ? json::Value(*game_pid) : json::Value(nullptr));
    if (!game_pid) {
        map.set("error", "HTGame.exe not found");
        return map;
    }

    const std::vector<TcpConn> tcp_conns = _get_tcp_table(system);
    const ProcessMap processes = _get_pid_exe_map(system);

    const int64_t pid_number = net_detail::parse_pid_text(*game_pid).value_or(-1);
    json::Array connections;
    // Unlike the classification, this keeps the game's rows in any state and to any port, so
    // sockets that detection passes over, such as listening ones or those to port 443, show up
    // here.
    for (const auto& row : tcp_conns) {
        if (static_cast<int64_t>(row.pid) != pid_number) {
            continue;
        }
        connections.emplace_back(json::Object{
            {"state", row.state},
            {"local", endpoint_text(row.local_ip, row.local_port)},
            {"remote", endpoint_text(row.remote_ip, row.remote_port)},
        });
    }
    map.set("game_tcp_connections", std::move(connections));

    // Left empty without a configuration: npcap_interfaces is then an empty map, and loopback and
    // fallback_iface are null.
    NpcapInterfaces interfaces;
    if (capture_conf != nullptr) {
        interfaces = get_npcap_interfaces(capture_conf);
    }
    json::Object npcap_map;
    for (const auto& [ip, name] : interfaces.ip_to_name) {
        npcap_map.set(ip, name);
    }
    map.set("npcap_interfaces", std::move(npcap_map));
    map.set("loopback", interfaces.loopback_name ? json::Value(*interfaces.loopback_name) : json::Value(nullptr));

    const auto fallback = detect_fallback_iface(interfaces.ip_to_name, system);
    map.set("fallback_iface", fallback ? json::Value(*fallback) : json::Value(nullptr));
    // Read beside the fallback so the two can be compared: if this address is not a key of
    // npcap_interfaces, the fallback is simply the first adapter there.
    const auto route_ip = _get_default_route_ip(system);
    map.set("default_route_ip", route_ip ? json::Value(*route_ip) : json::Value(nullptr));

    json::Array candidates;
    for (const auto& candidate : classify_connections(game_pid, GAME_PORT, capture_conf, system).candidates) {
        candidates.emplace_back(candidate.to_value());
    }
    map.set("candidates", std::move(candidates));

    json::Array accelerators;
    // Goes by image name over the whole process list read earlier, so an accelerator is listed
    // even when the game has no connection to it.
    for (const auto& process : processes) {
        if (auto label = accelerator_label(process.image_name)) {
            accelerators.emplace_back(json::Object{
                {"pid", process.pid},
                {"exe", process.image_name},
                {"name", *label},
            });
        }
    }
    map.set("running_accelerators", std::move(accelerators));
    return map;
}

}  // namespace vyx
