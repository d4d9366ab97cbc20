#pragma once
// Link-layer dissection of one captured frame into the core's Packet view.
// Live capture and vyx-replay both go through here, so the core sees the
// same packets from a network card and from a savefile.
//
// Understood: Ethernet (802.1Q / 802.1ad tags, PPPoE sessions), Linux cooked
// capture v1 and v2, BSD loopback (DLT_NULL and DLT_LOOP, either byte order)
// and raw IP. Only IPv4 is decoded; the payload is the bytes after a TCP or
// UDP header.
#include <cstdint>
#include <span>

#include "engine/capture/packet.h"

namespace vyx {

// Link types as libpcap's pcap_datalink reports them (the DLT_ values of
// Linux builds), plus the savefile value of raw IP in case a caller passes
// a file's own header field.
namespace link_type {
inline constexpr int null_loopback = 0;     // DLT_NULL: 4-byte address family, host byte order
inline constexpr int ethernet = 1;          // DLT_EN10MB
inline constexpr int raw = 12;              // DLT_RAW: an IP packet, no link header
inline constexpr int raw_savefile = 101;    // LINKTYPE_RAW, what savefiles store for DLT_RAW
inline constexpr int loop = 108;            // DLT_LOOP: 4-byte address family, network byte order
inline constexpr int linux_sll = 113;       // DLT_LINUX_SLL: Linux cooked capture v1
inline constexpr int ipv4 = 228;            // DLT_IPV4: an IPv4 packet, no link header
inline constexpr int linux_sll2 = 276;      // DLT_LINUX_SLL2: Linux cooked capture v2
}  // namespace link_type

// Whether dissect_frame knows the link type at all (frames of other types
// never carry IPv4 for it).
bool is_supported_link_type(int link_type);

// The core's view of one frame. `frame` is the whole captured frame; the
// result's spans point into it, so they live as long as the caller's bytes.
//
// has_ipv4: an IPv4 header of at least 20 bytes, its header length valid and
// captured whole; src_ip and dst_ip are then its addresses. has_payload: at least
// one byte follows a complete TCP or UDP header within the IPv4 total length
// (link-layer padding never counts) and within the captured bytes. A non-first
// fragment has no payload; a first fragment's payload is what follows the
// transport header in it. Truncated frames, lying lengths and other protocols
// give has_payload false. With a payload, is_udp and src_port tell its
// transport and source port. Never reads outside `frame`; any thread.
Packet dissect_frame(int link_type, std::span<const uint8_t> frame);

}  // namespace vyx
