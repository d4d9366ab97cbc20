// The interface choice of SniffEngine: the interface list, probes and the
// manual selection.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <set>
#include <string_view>
#include <utility>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/capture/bpf.h"
#include "engine/capture/sniff_engine.h"

namespace vyx {
namespace {

// Adapters that never carry the game's traffic, matched in lower case
// against "name description".
constexpr std::array<std::string_view, 18> _SKIP = {
    "wan miniport", "microsoft", "hyper-v",   "virtualbox",           "vmware",             "vpn",
    "wireguard",    "openvpn",   "tailscale", "zerotier",             "npcap",              "6to4",
    "qos packet scheduler",      "lightweight filter", "wfp",         "bluetooth",          "wi-fi direct",
    "核心偵錯",
};
constexpr std::array<std::string_view, 2> LOOPBACK_MARKERS = {"loopback", "pseudo"};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool contains_any(const std::string& text, std::span<const std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string::npos; });
}

// Counts every frame and keeps none; ends the dispatch at the deadline, so
// a flood cannot stretch the probe.
class CountingSink final : public FrameSink {
public:
    explicit CountingSink(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}
    bool on_frame(std::span<const uint8_t>) override {
        ++count;
        return std::chrono::steady_clock::now() >= deadline_;
    }
    int count = 0;

private:
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

std::vector<InterfaceEntry> SniffEngine::list_all_interfaces() const {
    // (port, label), ordered by port then label, equal pairs once.
    std::set<std::pair<int, std::string>> proxy_ports;
    if (const std::shared_ptr<const DetectionResult> result = _detection_result.load()) {
        for (const auto& candidate : result->candidates) {
            if (candidate.type != "proxy" || candidate.port == _game_port) {
                continue;
            }
            std::string label;
            if (candidate.accelerator_name && !candidate.accelerator_name->empty()) {
                label = *candidate.accelerator_name;
            } else if (candidate.process) {
                label = *candidate.process;
            }
            proxy_ports.emplace(candidate.port, std::move(label));
        }
    }

    std::vector<InterfaceEntry> entries;
    const std::vector<CaptureInterface> table =
        _environment.capture_conf != nullptr ? _environment.capture_conf->interfaces() : std::vector<CaptureInterface>{};
    for (const auto& device : table) {
        if (device.name.empty()) {
            continue;
        }
        const std::string combined = lower(device.name + " " + device.description);
        const bool is_loopback = contains_any(combined, LOOPBACK_MARKERS);
        if (!is_loopback && contains_any(combined, _SKIP)) {
            continue;
        }
        entries.push_back(InterfaceEntry{device.name, device.description, device.ip, false, is_loopback, _game_port});
        if (is_loopback) {
            for (const auto& [port, label] : proxy_ports) {
                std::string description = "代理 port " + std::to_string(port);
                if (!label.empty()) {
                    description += " (" + label + ")";
                }
                entries.push_back(InterfaceEntry{device.name, std::move(description), "127.0.0.1", false, true, port});
            }
        } else if (device.ip.empty()) {
            entries.push_back(
                InterfaceEntry{device.name, device.description + " (PPPoE)", "", true, false, _game_port});
        }
    }
    console_line("[SNIFF] 列出 " + std::to_string(entries.size()) + " 個可用介面 (含 " +
                 std::to_string(proxy_ports.size()) + " 個代理 port)");
    return entries;
}

int SniffEngine::probe_interface(const std::string& iface_name, bool pppoe, int port, double timeout_s) const {
    const int p = port != 0 ? port : _game_port;
    try {
        OpenResult opened = _environment.backend->open(iface_name, port_filter(p, pppoe));
        if (!opened.source) {
            return -1;
        }
        // Real time, not the program's monotonic clock: the probe lasts what
        // the dialog waits for, whatever a test does to the clocks.
        // Each dispatch waits at most until the deadline, so a quiet device
        // ends the probe on time too.
        using std::chrono::steady_clock;
        const auto length =
            std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(timeout_s));
        const auto deadline = steady_clock::now() + length;
        CountingSink sink(deadline);
        for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            if (opened.source->dispatch(sink, std::min(left, CaptureSource::read_timeout)) == CaptureSource::failed) {
                return -1;
            }
        }
        return sink.count;
    } catch (...) {
        return -1;
    }
}

void SniffEngine::select_candidate_manual(const std::string& iface_name, bool pppoe, int port, bool lock) {
    const int p = port != 0 ? port : _game_port;
    console_line("[SNIFF] 用戶手動選擇: " + iface_name + " port=" + std::to_string(p) + " (" +
                 (pppoe ? "PPPoE" : "standard") + (lock ? ", 鎖定" : "") + ")");
    _manual_mode = lock;
    _failed_indices.clear();
    // A device the user picks is no candidate of the detection.
    _start_capture(iface_name, p, port_filter(p, pppoe));
}

}  // namespace vyx
