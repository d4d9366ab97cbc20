// Link layer to transport payload, in this program's words:
//   Ethernet   [dst 6][src 6][EtherType 2]
//              then any number (at most MAX_TAGS) of 802.1Q / 802.1ad tags
//              [TCI 2][EtherType 2], and optionally a PPPoE session header
//              [ver/type 0x11][code 0][session 2][length 2][PPP protocol 2]
//   SLL v1     [packet type 2][ARPHRD 2][address length 2][address 8][protocol 2]
//   SLL v2     [protocol 2][reserved 2][ifindex 4][ARPHRD 2][packet type 1][address length 1][address 8]
//   loopback   [address family 4], AF_INET = 2 in either byte order
//   raw        the IP packet itself, its version nibble telling v4 from v6
// then IPv4 [version/IHL][tos][total length 2][id 2][flags/fragment 2][ttl]
// [protocol][checksum 2][source 4][destination 4][options], TCP or UDP, and
// the payload. All multi-byte fields are big-endian except the loopback
// family. Fixtures: the frame tables of tests/engine/capture/dissect_test.cpp.
#include "engine/capture/dissect.h"

#include <pcap/dlt.h>

#include <algorithm>
#include <optional>

namespace vyx {

static_assert(link_type::null_loopback == DLT_NULL);
static_assert(link_type::ethernet == DLT_EN10MB);
static_assert(link_type::raw == DLT_RAW);
static_assert(link_type::loop == DLT_LOOP);
static_assert(link_type::linux_sll == DLT_LINUX_SLL);
static_assert(link_type::ipv4 == DLT_IPV4);
static_assert(link_type::linux_sll2 == DLT_LINUX_SLL2);

namespace {

constexpr uint16_t ETHERTYPE_IPV4 = 0x0800;
constexpr uint16_t ETHERTYPE_VLAN = 0x8100;       // 802.1Q
constexpr uint16_t ETHERTYPE_QINQ = 0x88A8;       // 802.1ad service tag
constexpr uint16_t ETHERTYPE_QINQ_LEGACY = 0x9100;  // pre-standard double tagging, still seen on switches
constexpr uint16_t ETHERTYPE_PPPOE_SESSION = 0x8864;
constexpr uint16_t PPP_IPV4 = 0x0021;
constexpr uint8_t PPPOE_VERSION_TYPE = 0x11;
constexpr uint8_t PPPOE_SESSION_DATA = 0x00;
constexpr uint32_t AF_INET_FAMILY = 2;
constexpr uint8_t IP_PROTOCOL_TCP = 6;
constexpr uint8_t IP_PROTOCOL_UDP = 17;
// Real networks stack two tags, rarely three; the bound keeps a frame of
// repeated tag types from costing more than a few reads.
constexpr int MAX_TAGS = 8;

constexpr size_t ETHERNET_HEADER = 14;
constexpr size_t SLL_HEADER = 16;
constexpr size_t SLL2_HEADER = 20;
constexpr size_t LOOPBACK_HEADER = 4;
constexpr size_t PPPOE_HEADER = 6;
constexpr size_t IPV4_MIN_HEADER = 20;
constexpr size_t TCP_MIN_HEADER = 20;
constexpr size_t UDP_HEADER = 8;

// A bounded window over frame bytes: the one place that indexes them. Reads
// past the end give 0 and a window never widens, so a header that lies
// about its size cannot reach outside the frame. Callers check `has` first
// wherever a short read must change the result.
class ByteWindow {
public:
    ByteWindow() = default;
    explicit ByteWindow(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    bool has(size_t offset, size_t count) const { return offset <= size() && count <= size() - offset; }

    uint8_t u8(size_t offset) const { return offset < size() ? bytes_[offset] : 0; }
    uint16_t be16(size_t offset) const { return static_cast<uint16_t>((u8(offset) << 8) | u8(offset + 1)); }
    uint32_t be32(size_t offset) const {
        return (static_cast<uint32_t>(be16(offset)) << 16) | be16(offset + 2);
    }
    uint32_t le32(size_t offset) const {
        return static_cast<uint32_t>(u8(offset)) | (static_cast<uint32_t>(u8(offset + 1)) << 8) |
               (static_cast<uint32_t>(u8(offset + 2)) << 16) | (static_cast<uint32_t>(u8(offset + 3)) << 24);
    }

    // At most `count` bytes from `offset` on; empty past the end.
    ByteWindow slice(size_t offset, size_t count) const {
        if (offset >= size()) {
            return {};
        }
        return ByteWindow(bytes_.subspan(offset, std::min(count, size() - offset)));
    }
    ByteWindow from(size_t offset) const { return slice(offset, size()); }

    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    std::span<const uint8_t> bytes_;
};

bool is_vlan_tag(uint16_t type) {
    return type == ETHERTYPE_VLAN || type == ETHERTYPE_QINQ || type == ETHERTYPE_QINQ_LEGACY;
}

// A PPPoE session frame's PPP payload, limited to the session's declared length.
std::optional<ByteWindow> ipv4_in_pppoe(ByteWindow pppoe) {
    if (!pppoe.has(0, PPPOE_HEADER) || pppoe.u8(0) != PPPOE_VERSION_TYPE || pppoe.u8(1) != PPPOE_SESSION_DATA) {
        return std::nullopt;
    }
    ByteWindow ppp = pppoe.slice(PPPOE_HEADER, pppoe.be16(4));
    if (!ppp.has(0, 2) || ppp.be16(0) != PPP_IPV4) {
        return std::nullopt;
    }
    return ppp.from(2);
}

// The IPv4 packet behind an EtherType, through VLAN tags and PPPoE.
std::optional<ByteWindow> ipv4_by_ethertype(uint16_t type, ByteWindow rest) {
    for (int tags = 0;; ++tags) {
        if (type == ETHERTYPE_IPV4) {
            return rest;
        }
        if (type == ETHERTYPE_PPPOE_SESSION) {
            return ipv4_in_pppoe(rest);
        }
        if (!is_vlan_tag(type) || tags == MAX_TAGS || !rest.has(0, 4)) {
            return std::nullopt;
        }
        type = rest.be16(2);
        rest = rest.from(4);
    }
}

bool is_ipv4_version(ByteWindow ip) { return ip.has(0, 1) && (ip.u8(0) >> 4) == 4; }

std::optional<ByteWindow> network_layer(int link, ByteWindow frame) {
    switch (link) {
    case link_type::ethernet:
        if (!frame.has(0, ETHERNET_HEADER)) {
            return std::nullopt;
        }
        return ipv4_by_ethertype(frame.be16(12), frame.from(ETHERNET_HEADER));
    case link_type::linux_sll:
        if (!frame.has(0, SLL_HEADER)) {
            return std::nullopt;
        }
        return ipv4_by_ethertype(frame.be16(14), frame.from(SLL_HEADER));
    case link_type::linux_sll2:
        if (!frame.has(0, SLL2_HEADER)) {
            return std::nullopt;
        }
        return ipv4_by_ethertype(frame.be16(0), frame.from(SLL2_HEADER));
    case link_type::null_loopback:
    case link_type::loop:
        // DLT_NULL carries the family in the capturing host's byte order and
        // DLT_LOOP in network order, but writers of both get it wrong often
        // enough that either order is taken.
        if (!frame.has(0, LOOPBACK_HEADER) ||
            (frame.le32(0) != AF_INET_FAMILY && frame.be32(0) != AF_INET_FAMILY)) {
            return std::nullopt;
        }
        return frame.from(LOOPBACK_HEADER);
    case link_type::raw:
    case link_type::raw_savefile:
    case link_type::ipv4:
        return frame;
    default:
        return std::nullopt;
    }
}

// The transport payload of a complete IPv4 datagram (or a first fragment,
// `more_fragments`): empty when there is none or a header does not fit.
ByteWindow transport_payload(uint8_t protocol, ByteWindow transport, bool more_fragments) {
    if (protocol == IP_PROTOCOL_TCP) {
        if (!transport.has(0, TCP_MIN_HEADER)) {
            return {};
        }
        const size_t data_offset = static_cast<size_t>(transport.u8(12) >> 4) * 4;
        if (data_offset < TCP_MIN_HEADER || !transport.has(0, data_offset)) {
            return {};
        }
        return transport.from(data_offset);
    }
    if (protocol == IP_PROTOCOL_UDP) {
        if (!transport.has(0, UDP_HEADER)) {
            return {};
        }
        const size_t udp_length = transport.be16(4);
        // A whole datagram must hold what its UDP header claims; a first
        // fragment holds only the start of it.
        if (udp_length < UDP_HEADER || (!more_fragments && udp_length > transport.size())) {
            return {};
        }
        return transport.slice(UDP_HEADER, udp_length - UDP_HEADER);
    }
    return {};
}

void dissect_ipv4(ByteWindow ip, Packet& pkt) {
    if (!ip.has(0, IPV4_MIN_HEADER) || !is_ipv4_version(ip)) {
        return;
    }
    const size_t header_length = static_cast<size_t>(ip.u8(0) & 0x0F) * 4;
    const size_t total_length = ip.be16(2);
    if (header_length < IPV4_MIN_HEADER || !ip.has(0, header_length) || total_length < header_length) {
        return;
    }
    pkt.has_ipv4 = true;
    pkt.src_ip = ip.be32(12);
    pkt.dst_ip = ip.be32(16);
    // Bytes beyond the total length are link padding; fewer bytes than it
    // means the frame was cut short or the length lies.
    if (total_length > ip.size()) {
        return;
    }
    const uint16_t flags_fragment = ip.be16(6);
    const bool more_fragments = (flags_fragment & 0x2000) != 0;
    const bool is_later_fragment = (flags_fragment & 0x1FFF) != 0;
    if (is_later_fragment) {
        return;
    }
    ByteWindow transport = ip.slice(header_length, total_length - header_length);
    const uint8_t protocol = ip.u8(9);
    ByteWindow payload = transport_payload(protocol, transport, more_fragments);
    if (!payload.empty()) {
        pkt.has_payload = true;
        pkt.payload = payload.bytes();
        // A payload implies a whole transport header, and both start with the source port.
        pkt.is_udp = protocol == IP_PROTOCOL_UDP;
        pkt.src_port = transport.be16(0);
    }
}

}  // namespace

bool is_supported_link_type(int link) {
    switch (link) {
    case link_type::null_loopback:
    case link_type::ethernet:
    case link_type::raw:
    case link_type::raw_savefile:
    case link_type::loop:
    case link_type::linux_sll:
    case link_type::ipv4:
    case link_type::linux_sll2:
        return true;
    default:
        return false;
    }
}

Packet dissect_frame(int link, std::span<const uint8_t> frame) {
    Packet pkt;
    pkt.frame = frame;
    if (std::optional<ByteWindow> ip = network_layer(link, ByteWindow(frame))) {
        dissect_ipv4(*ip, pkt);
    }
    return pkt;
}

}  // namespace vyx
