#pragma once
// One captured packet as the core sees it: a view over the captured frame,
// valid only during the packet callback. The capture thread's link-layer
// dissection fills it.
#include <cstdint>
#include <span>
#include <string>

namespace vyx {

struct Packet {
    bool has_ipv4 = false;
    bool has_payload = false;            // a transport payload (after TCP/UDP) exists
    uint32_t src_ip = 0;                 // IPv4 source, a.b.c.d as (a<<24)|(b<<16)|(c<<8)|d
    std::span<const uint8_t> payload;    // the application bytes after the TCP or UDP header
    std::span<const uint8_t> frame;      // the whole captured frame, link-layer header included
    uint32_t dst_ip = 0;                 // IPv4 destination, the same way
    bool is_udp = false;                 // with has_payload: the payload came in a UDP datagram (else TCP)
    uint16_t src_port = 0;               // with has_payload: the TCP or UDP source port

    std::string src_text() const;        // dotted decimal
};

std::string ipv4_text(uint32_t address);

}  // namespace vyx
