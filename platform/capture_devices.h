#pragma once
// The packet-capture library's device list.
#include <string>
#include <vector>

namespace vyx::platform {

struct CaptureDevice {
    std::string name;         // the name the capture is opened by ("eth0", "lo", "any")
    std::string description;  // empty when the library gives none
    std::string ipv4;         // the first IPv4 address, empty when it has none
    bool is_loopback = false;

    friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

// Every device pcap_findalldevs lists, in its order; empty when the library
// fails. Never throws. Any thread (calls are serialised).
std::vector<CaptureDevice> list_capture_devices();

}  // namespace vyx::platform
