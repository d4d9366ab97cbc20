#pragma once
// The default route and the IPv4 addresses of an interface.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vyx::platform {

// The interface of the default route in <proc_root>/net/route: an up route
// with destination and mask 0, the lowest metric, the first one on a tie.
// nullopt when there is none or the file cannot be read.
std::optional<std::string> default_route_interface(const std::filesystem::path& proc_root = "/proc");

// The IPv4 addresses of an interface (labelled aliases such as "eth0:1"
// included) in the order getifaddrs lists them; empty on failure.
std::vector<std::string> interface_ipv4_addresses(const std::string& interface_name);

// The first address that is neither "127.0.0.1" nor "0.0.0.0".
std::optional<std::string> first_usable_ipv4(const std::vector<std::string>& addresses);

using AddressLookup = std::function<std::vector<std::string>(const std::string& interface_name)>;

// The default-route interface's first usable IPv4 address, or nullopt.
// Never throws. Any thread.
std::optional<std::string> default_route_ip(const std::filesystem::path& proc_root = "/proc",
                                            const AddressLookup& addresses_of = interface_ipv4_addresses);

}  // namespace vyx::platform
