/*
 * Builds the interface table that connection detection reads from the platform's device list,
 * filtering by name and tagging loopback entries by text. The live configuration wraps that
 * conversion in a CaptureConf, and its table is rebuilt on each read, with nothing cached in
 * between.
 */
#include "engine/capture/capture_conf.h"

#include <array>
#include <string_view>

namespace vyx {
namespace {

// pcap on Linux also lists capture sources that carry no network traffic.
constexpr std::array<std::string_view, 5> NON_NETWORK_PREFIXES = {"nflog", "nfqueue", "dbus", "usbmon", "bluetooth"};

bool is_network_interface(std::string_view name) {
    for (std::string_view prefix : NON_NETWORK_PREFIXES) {
        // Matching by prefix lets the one entry usbmon cover usbmon0 and usbmon1.
        if (name.starts_with(prefix)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<CaptureInterface> CaptureConf::interfaces() const {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!read_interfaces) {
        return {};
    }
    return read_interfaces();
}

std::vector<CaptureInterface> capture_interface_table(const std::vector<platform::CaptureDevice>& devices) {
    std::vector<CaptureInterface> table;
    table.reserve(devices.size());
    for (const auto& device : devices) {
        if (!is_network_interface(device.name)) {
            continue;
        }
        CaptureInterface entry{device.name, device.name, device.description, device.ipv4};
        if (device.is_loopback) {
            // Only the key changes: for lo it becomes "lo loopback", while name stays lo because
            // captures are opened by it.
            entry.key = device.name + " loopback";
            if (entry.description.empty()) {
                entry.description = "Loopback";
            }
        }
        table.push_back(std::move(entry));
    }
    return table;
}

const CaptureConf* live_capture_conf() {
    static const CaptureConf conf{[] { return capture_interface_table(platform::list_capture_devices()); }};
    return &conf;
}

}  // namespace vyx
