/*
 * Finds the local IPv4 address that traffic on the default route leaves from. default_route_ip
 * chains the steps: the routing table names the interface, the caller's lookup lists the addresses
 * of that interface, and the first one that is neither loopback nor unspecified wins. A step that
 * finds nothing ends the chain with nullopt.
 */
#include "platform/routes.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdint>

#include "platform/linux/proc_text.h"

namespace vyx::platform {
namespace {

// Columns of /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
constexpr size_t IFACE_COLUMN = 0;
constexpr size_t DESTINATION_COLUMN = 1;
constexpr size_t FLAGS_COLUMN = 3;
constexpr size_t METRIC_COLUMN = 6;
constexpr size_t MASK_COLUMN = 7;
constexpr uint32_t RTF_UP_FLAG = 0x0001;

}  // namespace

std::optional<std::string> default_route_interface(const std::filesystem::path& proc_root) {
    auto text = detail::read_whole_file(proc_root / "net" / "route");
    if (!text) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    uint32_t best_metric = 0;
    for (std::string_view line : detail::split_lines(*text)) {
        auto fields = detail::split_fields(line);
        // The mask is the rightmost column used, so this one check covers every index below.
        if (fields.size() <= MASK_COLUMN) {
            continue;
        }
        auto destination = detail::parse_unsigned<uint32_t>(fields[DESTINATION_COLUMN], 16);
        auto flags = detail::parse_unsigned<uint32_t>(fields[FLAGS_COLUMN], 16);
        auto metric = detail::parse_unsigned<uint32_t>(fields[METRIC_COLUMN], 10);
        auto mask = detail::parse_unsigned<uint32_t>(fields[MASK_COLUMN], 16);
        if (!destination || !flags || !metric || !mask) {
            continue;  // the header line, or a malformed one
        }
        if (*destination != 0 || *mask != 0 || (*flags & RTF_UP_FLAG) == 0) {
            continue;
        }
        // The lowest metric wins and a tie keeps the earlier line: with metrics 600, 100 and 100
        // the second line is chosen.
        if (!best || *metric < best_metric) {
            best = std::string(fields[IFACE_COLUMN]);
            best_metric = *metric;
        }
    }
    return best;
}

std::vector<std::string> interface_ipv4_addresses(const std::string& interface_name) {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    // The colon keeps other interfaces out: for eth0 the alias eth0:1 matches, but eth01 does not.
    const std::string alias_prefix = interface_name + ":";
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the null test has to come before
        // sa_family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_name == nullptr) {
            continue;
        }
        std::string_view name(entry->ifa_name);
        if (name != interface_name && !name.starts_with(alias_prefix)) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
            addresses.emplace_back(text);
        }
    }
    // The names and addresses above point into this list, so it is freed only after the results
    // were copied out as strings.
    freeifaddrs(list);
    return addresses;
}

std::optional<std::string> first_usable_ipv4(const std::vector<std::string>& addresses) {
    for (const auto& address : addresses) {
        if (address != "127.0.0.1" && address != "0.0.0.0") {
            return address;
        }
    }
    return std::nullopt;
}

std::optional<std::string> default_route_ip(const std::filesystem::path& proc_root, const AddressLookup& addresses_of) {
    auto interface_name = default_route_interface(proc_root);
    // The lookup is tested before the call, so an empty one gives nullopt.
    if (!interface_name || !addresses_of) {
        return std::nullopt;
    }
    return first_usable_ipv4(addresses_of(*interface_name));
}

}  // namespace vyx::platform
