/*
 * Copies libpcap's linked device list into plain values, so that callers never hold library
 * memory. A failed scan returns an empty list.
 */
#include "platform/capture_devices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pcap/pcap.h>

#include <mutex>

namespace vyx::platform {

std::vector<CaptureDevice> list_capture_devices() {
    // Detection may list devices from several threads at once; libpcap makes
    // no promise that its device scan is reentrant.
    static std::mutex scan_mutex;
    std::vector<CaptureDevice> devices;
    char error_text[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* list = nullptr;
    {
        // The lock covers only the scan; the resulting list belongs to this call alone.
        std::lock_guard lock(scan_mutex);
        if (pcap_findalldevs(&list, error_text) != 0) {
            return devices;
        }
    }
    for (const pcap_if_t* entry = list; entry != nullptr; entry = entry->next) {
        CaptureDevice device;
        device.name = entry->name != nullptr ? entry->name : "";
        device.description = entry->description != nullptr ? entry->description : "";
        device.is_loopback = (entry->flags & PCAP_IF_LOOPBACK) != 0;
        for (const pcap_addr_t* address = entry->addresses; address != nullptr; address = address->next) {
            // An entry may carry no address or one of another family, such as IPv6; the search
            // goes on to the first IPv4 one.
            if (address->addr == nullptr || address->addr->sa_family != AF_INET) {
                continue;
            }
            char text[INET_ADDRSTRLEN] = {};
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address->addr);
            if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
                device.ipv4 = text;
                break;
            }
        }
        // A device without a name could not be opened, so it is dropped.
        if (!device.name.empty()) {
            devices.push_back(std::move(device));
        }
    }
    // Safe to free now: the strings were copied into the devices.
    pcap_freealldevs(list);
    return devices;
}

}  // namespace vyx::platform
