#pragma once
// The capture library's configuration as connection detection reads it: the
// capture interface table, read afresh on every use (adapters come and go,
// a VPN connects). Detection takes it as a pointer; nullptr stands for a
// capture library that cannot be used, and then no interface is resolved.
#include <functional>
#include <string>
#include <vector>

#include "platform/capture_devices.h"

namespace vyx {

// One entry of the capture interface table.
struct CaptureInterface {
    std::string key;          // device key; holds "loopback" for the loopback device
    std::string name;         // display name, the name a capture is opened by
    std::string description;  // empty when the library gives none
    std::string ip;           // first IPv4 address, empty when none

    friend bool operator==(const CaptureInterface&, const CaptureInterface&) = default;
};

struct CaptureConf {
    // Returns the current table; an empty function reads as an empty table.
    std::function<std::vector<CaptureInterface>()> read_interfaces;

    std::vector<CaptureInterface> interfaces() const;
};

// The table made from the library's device list, in its order. Sources that
// are not network interfaces (nflog, nfqueue, dbus, usbmon, bluetooth) are
// left out; "any" stays. The loopback device keeps its name as display name
// and gets the key "<name> loopback" and, without a description of its own,
// the description "Loopback", so the detection recognises it by text.
std::vector<CaptureInterface> capture_interface_table(const std::vector<platform::CaptureDevice>& devices);

// The live configuration over pcap_findalldevs; lives for the whole run.
// Never nullptr on this platform, since the capture library is linked in.
const CaptureConf* live_capture_conf();

}  // namespace vyx
