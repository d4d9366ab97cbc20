/*
 * Turns the capture status structs into the JSON status map, from the outside in: the status
 * converts its detection and health through their own to_value, then the interface list if it has
 * one. The set calls follow the key order the header promises. Missing values mostly keep their
 * key with an empty value, so readers find a stable shape; probed_interfaces is the exception.
 */
#include "engine/capture/capture_engine.h"

namespace vyx {
namespace {

// An empty but present text stays "", distinct from an absent one.
json::Value optional_text(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

json::Array texts(const std::vector<std::string>& items) {
    json::Array array;
    array.reserve(items.size());
    for (const auto& item : items) {
        array.emplace_back(item);
    }
    return array;
}

}  // namespace

json::Object InterfaceEntry::to_value() const {
    return json::Object{
        {"name", name}, {"description", description}, {"ip", ip},
        {"pppoe", pppoe}, {"is_loopback", is_loopback}, {"port", port},
    };
}

json::Object CaptureDetection::to_value() const {
    json::Object map;
    map.set("mode", optional_text(mode));
    map.set("interface", optional_text(interface));
    map.set("port", port);
    map.set("game_pid", optional_text(game_pid));
    // A proxy whose name and pid are both unknown still gives an object with both keys; only an
    // absent proxy gives null.
    if (proxy) {
        map.set("proxy", json::Object{{"name", optional_text(proxy->name)}, {"pid", optional_text(proxy->pid)}});
    } else {
        map.set("proxy", nullptr);
    }
    json::Array list;
    list.reserve(candidates.size());
    // No candidate is skipped, so array positions equal vector positions.
    for (const auto& candidate : candidates) {
        list.emplace_back(json::Object{
            {"type", candidate.type},
            {"port", candidate.port},
            {"process", optional_text(candidate.process)},
            {"connections", candidate.connections},
            {"accelerator", optional_text(candidate.accelerator)},
            {"server_ips", texts(candidate.server_ips)},
        });
    }
    map.set("candidates", std::move(list));
    map.set("selected_index", selected_index);
    json::Array failed;
    for (int index : failed_indices) {
        failed.emplace_back(index);
    }
    map.set("failed_indices", std::move(failed));
    return map;
}

json::Object CaptureHealth::to_value() const {
    // Both branches are wrapped in json::Value because a bare 0 beside a double would become 0.0,
    // not the integer 0.
    return json::Object{
        {"packets_since_start", packets_since_start},
        {"seconds_since_last_packet",
         seconds_since_last_packet ? json::Value(*seconds_since_last_packet) : json::Value(0)},
        {"reconnect_count", reconnect_count},
    };
}

json::Value CaptureStatus::to_value() const {
    json::Object map;
    map.set("state", state);
    map.set("detection", detection.to_value());
    map.set("health", health.to_value());
    map.set("error", optional_text(error));
    // Tests presence, not size: an empty list is written as an empty array, and only nullopt omits
    // the key.
    if (probed_interfaces) {
        json::Array list;
        list.reserve(probed_interfaces->size());
        for (const auto& entry : *probed_interfaces) {
            list.emplace_back(entry.to_value());
        }
        map.set("probed_interfaces", std::move(list));
    }
    return map;
}

}  // namespace vyx
