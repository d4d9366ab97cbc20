#pragma once
// The BPF filter texts of the capture engine. Ports are decimal numbers.
#include <optional>
#include <string>

#include "engine/capture/net_detect.h"

namespace vyx {

// A direct candidate with known servers: "(host A or host B) or udp" (the
// game's TCP traffic with its servers and every UDP packet, since combat
// data travels over UDP on changing ports). A proxy candidate: "tcp port P
// or udp" with its local port. Anything else: the same with game_port.
std::string build_bpf(const CandidateTarget& candidate, int game_port, bool pppoe = false);

// "tcp port P or udp".
std::string port_filter(int port, bool pppoe = false);

// "pppoes and (" + filter + ")".
std::string pppoe_form(const std::string& filter);

// Compiles filter with pcap_compile on a dead handle of link_type (Ethernet
// by default); nullopt when it compiles, else libpcap's message. Any thread.
std::optional<std::string> bpf_compile_error(const std::string& filter, int link_type = 1);

}  // namespace vyx
