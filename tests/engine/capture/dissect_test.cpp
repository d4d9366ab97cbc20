/*
 * Builds network frames byte by byte and checks what dissect_frame reports about them: whether
 * there is an IPv4 packet, its addresses, and a payload that is a view into the frame. The
 * builders nest from the inside out: a Udp or Tcp converts to bytes that an Ip carries, and that
 * packet becomes the body of a link-layer frame, with a Pppoe in between where wanted. Length
 * fields default to the true size, and overriding one changes the field but not the bytes behind
 * it. A table covers single layouts, and later tests cut or corrupt whole frames.
 */
#include "engine/capture/dissect.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- Frame builders: each layer as the wire has it, with knobs to make it lie.

void put16(Bytes& out, uint16_t value) {
    // Network order, high byte first: 0x0800 goes out as 08 00. The second cast drops the high
    // byte.
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put32(Bytes& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value >> 16));
    put16(out, static_cast<uint16_t>(value));
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Takes the characters without a terminator, so "abcd" gives exactly four bytes.
Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

constexpr uint32_t CLIENT = (192u << 24) | (168u << 16) | (1u << 8) | 10u;
constexpr uint32_t SERVER = (203u << 24) | (0u << 16) | (113u << 8) | 5u;

// 19 bytes long, which makes the default UDP datagram 27 bytes, the IPv4 packet 47 and the
// untagged Ethernet frame 61. The worked sizes in the cases below rest on this length.
const Bytes PAYLOAD = text("damage record bytes");

// Fluent layer builders; each converts to its bytes.
class Udp {
public:
    Udp& payload(Bytes value) { payload_ = std::move(value); return *this; }
    Udp& length(uint16_t value) { length_ = value; return *this; }
    // Implicit on purpose: a chain of setters can be passed straight to a function that takes
    // Bytes, as in Ip().transport(Udp().length(12)).
    operator Bytes() const {
        Bytes out;
        put16(out, 50001);
        put16(out, 7777);
        // The UDP length counts its own 8-byte header, so the default is 8 + 19 = 27. An override
        // leaves the payload bytes as they are, which is how a frame gets a lying length.
        put16(out, length_.value_or(static_cast<uint16_t>(8 + payload_.size())));
        put16(out, 0);
        out.insert(out.end(), payload_.begin(), payload_.end());
        return out;
    }

private:
    Bytes payload_ = PAYLOAD;
    std::optional<uint16_t> length_;  // default: 8 + payload
};

class Tcp {
public:
    Tcp& payload(Bytes value) { payload_ = std::move(value); return *this; }
    // A multiple of 4 bytes.
    Tcp& options(Bytes value) { options_ = std::move(value); return *this; }
    // In 32-bit words; default from the options.
    Tcp& data_offset(uint8_t value) { data_offset_ = value; return *this; }
    operator Bytes() const {
        Bytes out;
        put16(out, 30031);
        put16(out, 50002);
        put32(out, 1000);  // sequence
        put32(out, 2000);  // acknowledgement
        // The bare header is 5 words of 4 bytes; 20 bytes of options make it 10 words. The
        // division drops a remainder, so options that are no multiple of 4 would give a header
        // length that is too short.
        const auto words = data_offset_.value_or(static_cast<uint8_t>(5 + options_.size() / 4));
        // The header length sits in the high four bits, so 5 is written as 0x50.
        out.push_back(static_cast<uint8_t>(words << 4));
        out.push_back(0x18);  // PSH ACK
        put16(out, 65535);
        put32(out, 0);  // checksum, urgent pointer
        out.insert(out.end(), options_.begin(), options_.end());
        out.insert(out.end(), payload_.begin(), payload_.end());
        return out;
    }

private:
    Bytes payload_ = PAYLOAD;
    Bytes options_;
    std::optional<uint8_t> data_offset_;
};

class Ip {
public:
    Ip& protocol(uint8_t value) { protocol_ = value; return *this; }
    Ip& transport(Bytes value) { transport_ = std::move(value); return *this; }
    // Sets the protocol number together with the bytes. With transport() alone the default 17
    // would stay and the TCP header would be labelled as UDP.
    Ip& tcp(Bytes value) { return protocol(6).transport(std::move(value)); }
    // A multiple of 4 bytes.
    Ip& options(Bytes value) { options_ = std::move(value); return *this; }
    // Header length in words; default from the options.
    Ip& ihl(uint8_t value) { ihl_ = value; return *this; }
    Ip& total_length(uint16_t value) { total_length_ = value; return *this; }
    Ip& flags_fragment(uint16_t value) { flags_fragment_ = value; return *this; }
    Ip& version(uint8_t value) { version_ = value; return *this; }
    Ip& src(uint32_t value) { src_ = value; return *this; }
    operator Bytes() const {
        Bytes out;
        const auto ihl = ihl_.value_or(static_cast<uint8_t>(5 + options_.size() / 4));
        // Version and header length share one byte, 0x45 by default. The mask keeps a large header
        // length from spilling into the version bits.
        out.push_back(static_cast<uint8_t>((version_ << 4) | (ihl & 0x0F)));
        out.push_back(0);
        // Counted from the bytes really present, not from an overridden header length.
        // Ip().ihl(15) therefore claims a 60-byte header in a packet whose total length still says
        // 47.
        const auto natural = static_cast<uint16_t>(20 + options_.size() + transport_.size());
        put16(out, total_length_.value_or(natural));
        put16(out, 0x1234);  // identification
        put16(out, flags_fragment_);
        out.push_back(64);
        out.push_back(protocol_);
        put16(out, 0);  // checksum: never verified
        put32(out, src_);
        put32(out, SERVER);
        out.insert(out.end(), options_.begin(), options_.end());
        out.insert(out.end(), transport_.begin(), transport_.end());
        return out;
    }

private:
    uint8_t protocol_ = 17;
    // A complete UDP datagram by default, so a plain Ip() is already a valid packet with a
    // payload.
    Bytes transport_ = Udp();
    Bytes options_;
    std::optional<uint8_t> ihl_;
    std::optional<uint16_t> total_length_;
    // The top three bits are flags and the low 13 the fragment offset in units of 8 bytes. 0x2000
    // means more fragments follow, and an offset of 185 stands for byte 1480.
    uint16_t flags_fragment_ = 0x4000;  // DF
    uint8_t version_ = 4;
    uint32_t src_ = CLIENT;
};

// A fixed 40-byte header with a valid UDP datagram behind it. Since the inner datagram is sound, a
// case that expects no IPv4 passes because of the network layer and not because of a broken
// transport.
Bytes ipv6_udp() {
    Bytes out = {0x60, 0, 0, 0};
    const Bytes transport = Udp();
    // Unlike the IPv4 total length, this field leaves out the header: 27, not 67.
    put16(out, static_cast<uint16_t>(transport.size()));
    out.push_back(17);
    out.push_back(64);
    out.insert(out.end(), 32, 0xfe);  // addresses
    out.insert(out.end(), transport.begin(), transport.end());
    return out;
}

// Only the two addresses, 12 bytes, without the EtherType, so that tagged() can put VLAN tags
// right behind them.
const Bytes MACS = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2};

Bytes eth(uint16_t ethertype, const Bytes& body) {
    Bytes out = MACS;
    put16(out, ethertype);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Tags from the outermost in: (tag EtherType, then the next one follows).
Bytes tagged(std::initializer_list<uint16_t> tag_types, uint16_t inner_type, const Bytes& body) {
    Bytes out = MACS;
    std::vector<uint16_t> types(tag_types);
    // Each tag adds 4 bytes, its own type and then the VLAN id. Tags 0x88A8 and 0x8100 around IPv4
    // give 88A8 0064 8100 0065 0800, so the type of the next layer is found only after the last
    // tag.
    for (size_t i = 0; i < types.size(); ++i) {
        put16(out, types[i]);
        put16(out, static_cast<uint16_t>(100 + i));  // TCI: VLAN id
    }
    put16(out, inner_type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Puts 8 bytes in front of the body: a 6-byte session header and the 2-byte PPP protocol. The
// defaults describe a session packet that carries IPv4.
class Pppoe {
public:
    Pppoe& body(Bytes value) { body_ = std::move(value); return *this; }
    Pppoe& ppp_protocol(uint16_t value) { ppp_protocol_ = value; return *this; }
    Pppoe& length(uint16_t value) { length_ = value; return *this; }
    Pppoe& version_type(uint8_t value) { version_type_ = value; return *this; }
    Pppoe& code(uint8_t value) { code_ = value; return *this; }
    operator Bytes() const {
        Bytes out = {version_type_, code_};
        put16(out, 0x0001);  // session id
        // The PPPoE length includes the PPP protocol field, so the default body of 47 bytes gives
        // 49. A length of 30 leaves only 28 bytes for that packet, and a length of 1 has no room
        // even for the protocol.
        put16(out, length_.value_or(static_cast<uint16_t>(2 + body_.size())));
        put16(out, ppp_protocol_);
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    Bytes body_ = Ip();
    uint16_t ppp_protocol_ = 0x0021;
    std::optional<uint16_t> length_;  // default: 2 + body
    uint8_t version_type_ = 0x11;
    uint8_t code_ = 0x00;
};

// The 16-byte Linux cooked header, version 1. Its protocol field comes last, directly before the
// body.
Bytes sll1_frame(uint16_t protocol, const Bytes& body) {
    Bytes out;
    put16(out, 0);      // packet type: to us
    put16(out, 1);      // ARPHRD_ETHER
    put16(out, 6);      // address length
    // The address field is always 8 bytes wide; the 6-byte address is followed by two bytes of
    // padding.
    out.insert(out.end(), {0x02, 0, 0, 0, 0, 1, 0, 0});
    put16(out, protocol);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The 20-byte version 2 header. Here the protocol comes first, so reading it at the version 1
// position would hit address bytes.
Bytes sll2_frame(uint16_t protocol, const Bytes& body) {
    Bytes out;
    put16(out, protocol);
    put16(out, 0);      // reserved
    put32(out, 3);      // interface index
    put16(out, 1);      // ARPHRD_ETHER
    out.push_back(4);   // packet type: outgoing
    out.push_back(6);   // address length
    out.insert(out.end(), {0x02, 0, 0, 0, 0, 1, 0, 0});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

enum class Order { little, big };

// Writes the 4-byte address family in the order asked for, whatever the byte order of the machine.
// Family 2 is 02 00 00 00 when little and 00 00 00 02 when big, and the table expects both
// loopback link types to take either.
Bytes loopback(uint32_t family, Order order, const Bytes& body) {
    Bytes out;
    if (order == Order::big) {
        put32(out, family);
    } else {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(family >> (8 * i)));
        }
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes padded(Bytes frame, size_t minimum) {
    if (frame.size() < minimum) {
        // Filled with 0xAA instead of zeros so that padding taken for payload stands out. Frames
        // that already reach the minimum come back unchanged.
        frame.resize(minimum, 0xAA);
    }
    return frame;
}

// ---- The table.

struct FrameCase {
    // Used as the GoogleTest name, so it must be unique and made of letters, digits and
    // underscores.
    std::string name;
    int link = link_type::ethernet;
    Bytes frame;
    bool has_ipv4 = true;
    std::optional<Bytes> payload = PAYLOAD;  // nullopt: has_payload false
    uint32_t src = CLIENT;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

// For frames whose IPv4 header is accepted but whose transport yields nothing. The source address
// keeps its default and is still compared, so these frames must come from CLIENT. The braces fill
// the fields by position, which ties this helper to their order in FrameCase.
FrameCase no_payload(std::string name, int link, Bytes frame) {
    return {std::move(name), link, std::move(frame), true, std::nullopt};
}

// For frames in which no IPv4 packet may be found. The source address is not compared for them.
FrameCase no_ipv4(std::string name, int link, Bytes frame) {
    return {std::move(name), link, std::move(frame), false, std::nullopt};
}

std::vector<FrameCase> frame_cases() {
    using namespace link_type;
    // Shared by the cases that vary only the layers around the packet, so a failure there points
    // at the link layer.
    const Bytes ip = Ip();
    const Bytes tcp_ip = Ip().tcp(Tcp());
    // The lying lengths work out like this. A total length of 24 leaves 4 bytes after the IPv4
    // header, too few for a UDP header, while 19 is below the IPv4 header itself. A UDP length of
    // 12 leaves 4 payload bytes, and 7 is below its header. A TCP data offset of 15 claims 60
    // bytes in a segment of 20. A UDP length beyond the datagram normally means no payload, but a
    // first fragment may claim 1400, since the rest comes in later fragments, and then the 19
    // bytes it holds are expected.
    std::vector<FrameCase> all = {
        // Every link type carrying the same datagram.
        {"ethernet_udp", ethernet, eth(0x0800, ip)},
        {"ethernet_tcp", ethernet, eth(0x0800, tcp_ip)},
        {"sll_v1", linux_sll, sll1_frame(0x0800, ip)},
        {"sll_v2", linux_sll2, sll2_frame(0x0800, ip)},
        {"null_loopback_little_endian_family", null_loopback, loopback(2, Order::little, ip)},
        {"null_loopback_big_endian_family", null_loopback, loopback(2, Order::big, ip)},
        {"loop_network_order_family", loop, loopback(2, Order::big, ip)},
        {"loop_host_order_family", loop, loopback(2, Order::little, ip)},
        {"raw_ip", raw, ip},
        {"raw_ip_savefile_link_value", raw_savefile, ip},
        {"linktype_ipv4", link_type::ipv4, ip},
        {"server_source_address", ethernet, eth(0x0800, Ip().src(SERVER)), true, PAYLOAD, SERVER},

        // VLAN stacks and PPPoE.
        {"one_8021q_tag", ethernet, tagged({0x8100}, 0x0800, ip)},
        {"qinq_8021ad_over_8021q", ethernet, tagged({0x88A8, 0x8100}, 0x0800, ip)},
        {"legacy_9100_double_tag", ethernet, tagged({0x9100, 0x8100}, 0x0800, ip)},
        {"eight_tags_are_the_limit", ethernet,
         tagged({0x8100, 0x8100, 0x8100, 0x8100, 0x8100, 0x8100, 0x8100, 0x8100}, 0x0800, ip)},
        no_ipv4("nine_tags_are_too_many", ethernet,
                tagged({0x8100, 0x8100, 0x8100, 0x8100, 0x8100, 0x8100, 0x8100, 0x8100, 0x8100}, 0x0800, ip)),
        no_ipv4("tag_cut_inside_itself", ethernet, cat({MACS, {0x81, 0x00, 0x00}})),
        {"pppoe_session", ethernet, eth(0x8864, Pppoe())},
        {"pppoe_inside_a_vlan", ethernet, tagged({0x8100}, 0x8864, Pppoe())},
        {"pppoe_over_sll", linux_sll, sll1_frame(0x8864, Pppoe())},
        no_ipv4("pppoe_discovery_code", ethernet, eth(0x8864, Pppoe().code(0x09))),
        no_ipv4("pppoe_bad_version", ethernet, eth(0x8864, Pppoe().version_type(0x21))),
        no_ipv4("pppoe_ipv6_protocol", ethernet, eth(0x8864, Pppoe().body(ipv6_udp()).ppp_protocol(0x0057))),
        no_ipv4("pppoe_length_below_the_ppp_protocol", ethernet, eth(0x8864, Pppoe().length(1))),
        // The session length cuts the IPv4 packet short: a lying length.
        no_payload("pppoe_length_shorter_than_ip", ethernet, eth(0x8864, Pppoe().length(30))),
        no_ipv4("pppoe_discovery_ethertype", ethernet, eth(0x8863, Pppoe())),

        // Padding and IPv4 lengths.
        {"ethernet_padding_is_not_payload", ethernet, padded(eth(0x0800, Ip().transport(Udp().payload(text("abcd")))), 60),
         true, text("abcd")},
        {"trailer_after_tcp_is_not_payload", ethernet, cat({eth(0x0800, tcp_ip), Bytes(8, 0)})},
        {"ip_options_are_skipped", ethernet, eth(0x0800, Ip().options({0x94, 0x04, 0x00, 0x00}))},
        no_payload("total_length_past_the_frame", ethernet, eth(0x0800, Ip().total_length(200))),
        no_ipv4("total_length_below_the_header", ethernet, eth(0x0800, Ip().total_length(19))),
        no_ipv4("header_length_below_five_words", ethernet, eth(0x0800, Ip().ihl(4))),
        no_ipv4("header_length_past_the_frame", raw, Ip().ihl(15)),
        no_payload("header_whole_but_datagram_cut", raw, Bytes(ip.begin(), ip.begin() + 24)),
        no_ipv4("header_cut_at_19_bytes", raw, Bytes(ip.begin(), ip.begin() + 19)),
        // A total length that ends inside the UDP header leaves no whole header.
        no_payload("total_length_inside_the_udp_header", ethernet, eth(0x0800, Ip().total_length(24))),

        // UDP and TCP headers.
        // Bytes behind the UDP length are not the datagram's.
        {"udp_length_shorter_than_the_datagram", ethernet, eth(0x0800, Ip().transport(Udp().length(12))), true,
         Bytes(PAYLOAD.begin(), PAYLOAD.begin() + 4)},
        no_payload("udp_header_only", ethernet, eth(0x0800, Ip().transport(Udp().payload({})))),
        no_payload("udp_length_below_its_header", ethernet, eth(0x0800, Ip().transport(Udp().length(7)))),
        no_payload("udp_length_past_the_datagram", ethernet, eth(0x0800, Ip().transport(Udp().length(200)))),
        {"tcp_with_options", ethernet,
         eth(0x0800, Ip().tcp(Tcp().options({0x02, 0x04, 0x05, 0xb4, 0x01, 0x01, 0x08, 0x0a, 1, 2, 3, 4, 5, 6, 7, 8,
                                             0x01, 0x01, 0x04, 0x02})))},
        no_payload("tcp_data_offset_below_five_words", ethernet, eth(0x0800, Ip().tcp(Tcp().data_offset(4)))),
        no_payload("tcp_data_offset_past_the_segment", ethernet, eth(0x0800, Ip().tcp(Tcp().payload({}).data_offset(15)))),
        no_payload("tcp_without_payload", ethernet, eth(0x0800, Ip().tcp(Tcp().payload({})))),
        no_payload("tcp_header_cut_short", ethernet, eth(0x0800, Ip().tcp(Bytes(12, 0)))),

        // Fragments.
        {"first_fragment_payload_is_what_it_holds", ethernet,
         eth(0x0800, Ip().transport(Udp().length(1400)).flags_fragment(0x2000))},
        no_payload("first_fragment_with_a_cut_udp_header", ethernet,
                   eth(0x0800, Ip().transport(Bytes(6, 0)).flags_fragment(0x2000))),
        no_payload("later_fragment", ethernet, eth(0x0800, Ip().flags_fragment(0x2000 | 185))),
        no_payload("last_fragment", ethernet, eth(0x0800, Ip().flags_fragment(185))),
        {"no_flags_at_all", ethernet, eth(0x0800, Ip().flags_fragment(0))},

        // Other protocols and other networks.
        no_payload("icmp", ethernet, eth(0x0800, Ip().protocol(1).transport(cat({{8, 0, 0, 0, 0, 1, 0, 1}, PAYLOAD})))),
        no_payload("gre", ethernet, eth(0x0800, Ip().protocol(47).transport(cat({{0, 0, 0x08, 0x00}, ip})))),
        no_ipv4("ipv6_over_ethernet", ethernet, eth(0x86DD, ipv6_udp())),
        no_ipv4("ipv6_raw", raw, ipv6_udp()),
        no_ipv4("ipv6_linktype_ipv4_is_still_checked", link_type::ipv4, ipv6_udp()),
        no_ipv4("ipv6_loopback_bsd_family", null_loopback, loopback(24, Order::little, ipv6_udp())),
        no_ipv4("ipv6_loopback_linux_family", loop, loopback(10, Order::big, ipv6_udp())),
        no_ipv4("ipv4_version_nibble_under_ethertype_ipv4", ethernet, eth(0x0800, Ip().version(5))),
        no_ipv4("arp", ethernet, eth(0x0806, Bytes(28, 0))),
        no_ipv4("ieee_8023_length_field", ethernet, eth(0x0040, ip)),
        no_ipv4("sll_non_ip_protocol", linux_sll, sll1_frame(0x0003, ip)),
        no_ipv4("unknown_link_type", 105, eth(0x0800, ip)),

        // Nothing, or only part of a link header.
        no_ipv4("empty_ethernet", ethernet, {}),
        no_ipv4("ethernet_13_bytes", ethernet, Bytes(13, 0)),
        no_ipv4("ethernet_header_only", ethernet, eth(0x0800, {})),
        no_ipv4("sll_15_bytes", linux_sll, Bytes(15, 0)),
        no_ipv4("sll2_19_bytes", linux_sll2, Bytes(19, 0)),
        no_ipv4("loopback_3_bytes", null_loopback, {2, 0, 0}),
        no_ipv4("empty_raw", raw, {}),
    };
    return all;
}

// The table runs are registered as Frames/DissectFrame, so the plain tests below can use the same
// suite name without sharing this fixture.
class DissectFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DissectFrame, GivesTheCoresView) {
    const FrameCase& c = GetParam();
    // An exact-size copy, so the sanitizer build sees any read past the end.
    const Bytes frame = c.frame;
    const Packet pkt = dissect_frame(c.link, frame);
    // Same address and same size: the packet refers to the caller's bytes, so the buffer has to
    // outlive it. Here both are locals of the test.
    EXPECT_EQ(pkt.frame.data(), frame.data());
    EXPECT_EQ(pkt.frame.size(), frame.size());
    EXPECT_EQ(pkt.has_ipv4, c.has_ipv4);
    // Without an IPv4 header there is no defined address to expect.
    if (c.has_ipv4) {
        EXPECT_EQ(pkt.src_ip, c.src);
    }
    EXPECT_EQ(pkt.has_payload, c.payload.has_value());
    if (c.payload) {
        EXPECT_EQ(Bytes(pkt.payload.begin(), pkt.payload.end()), *c.payload);
        // A view into the frame, never a copy.
        EXPECT_GE(pkt.payload.data(), frame.data());
        EXPECT_LE(pkt.payload.data() + pkt.payload.size(), frame.data() + frame.size());
    } else {
        // The flag and the view have to agree, so that a caller who looks only at the view finds
        // no stale bytes.
        EXPECT_TRUE(pkt.payload.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, DissectFrame, ::testing::ValuesIn(frame_cases()),
                         [](const auto& info) { return info.param.name; });

// What the direction rule reads beside the payload: both addresses, the
// transport and its source port.
TEST(DissectFrame, GivesBothAddressesTheTransportAndTheSourcePort) {
    // The source ports are the ones the builders write, 50001 for UDP and 30031 for TCP. They are
    // compared as plain numbers, so a port read with its bytes swapped fails.
    const struct {
        const char* name;
        Bytes frame;
        bool is_udp;
        uint16_t src_port;
    } cases[] = {
        {"udp", eth(0x0800, Ip()), true, 50001},
        {"tcp", eth(0x0800, Ip().tcp(Tcp())), false, 30031},
    };
    for (const auto& c : cases) {
        const Packet pkt = dissect_frame(link_type::ethernet, c.frame);
        ASSERT_TRUE(pkt.has_payload) << c.name;
        EXPECT_EQ(pkt.src_ip, CLIENT) << c.name;
        EXPECT_EQ(pkt.dst_ip, SERVER) << c.name;
        EXPECT_EQ(pkt.is_udp, c.is_udp) << c.name;
        EXPECT_EQ(pkt.src_port, c.src_port) << c.name;
    }
}

// Every cut of a valid frame (a short snapshot) either still holds the whole
// datagram, when only padding was lost, or gives no payload: a cut payload is
// never handed on as if it were whole.
TEST(DissectFrame, EveryTruncationGivesTheWholePayloadOrNone) {
    struct Whole {
        std::string name;
        int link;
        Bytes frame;
        size_t datagram_end;  // bytes up to the end of the IPv4 total length
    };
    const Bytes ip = Ip();
    const Bytes tcp_ip = Ip().tcp(Tcp().options({1, 1, 1, 1}));
    // The end of the datagram is the link header plus the IPv4 packet. For the double-tagged PPPoE
    // frame that is 14 for Ethernet, 8 for two tags, 8 for PPPoE and PPP, and 63 for the packet
    // with its 24-byte TCP header: 93 bytes. The padded frame ends its datagram at 61 of 80 bytes,
    // so its last 19 cuts short of full length lose padding only.
    const std::vector<Whole> frames = {
        {"ethernet_padded", link_type::ethernet, padded(eth(0x0800, ip), 80), 14 + ip.size()},
        {"qinq_pppoe", link_type::ethernet, tagged({0x88A8, 0x8100}, 0x8864, Pppoe().body(tcp_ip)), 14 + 8 + 8 + tcp_ip.size()},
        {"sll2", link_type::linux_sll2, sll2_frame(0x0800, tcp_ip), 20 + tcp_ip.size()},
        {"loopback", link_type::null_loopback, loopback(2, Order::little, ip), 4 + ip.size()},
    };
    for (const Whole& whole : frames) {
        // Runs from the empty frame up to and including the uncut one.
        for (size_t cut = 0; cut <= whole.frame.size(); ++cut) {
            // A new vector for each cut, so the bytes beyond the cut are not part of the buffer
            // that is dissected.
            const Bytes frame(whole.frame.begin(), whole.frame.begin() + static_cast<std::ptrdiff_t>(cut));
            const Packet pkt = dissect_frame(whole.link, frame);
            // For the padded frame, 61 bytes still hold the full payload. At 60 its last byte is
            // missing, and the other 18 must not be reported.
            if (cut >= whole.datagram_end) {
                EXPECT_EQ(Bytes(pkt.payload.begin(), pkt.payload.end()), PAYLOAD) << whole.name << " cut " << cut;
            } else {
                EXPECT_FALSE(pkt.has_payload) << whole.name << " cut " << cut;
                EXPECT_TRUE(pkt.payload.empty()) << whole.name << " cut " << cut;
            }
        }
    }
}

// Any header length field at any value: no read outside the frame (checked
// by the sanitizer build) and a payload, when there is one, inside it.
TEST(DissectFrame, AnyValueOfEachLengthFieldStaysInsideTheFrame) {
    const Bytes base = eth(0x8864, Pppoe().body(Ip().tcp(Tcp())));
    // Offsets of the PPPoE length, IPv4 version/IHL, total length, TCP data offset.
    const size_t pppoe_length = 14 + 4;
    // Behind Ethernet come the 6-byte PPPoE header and the 2-byte PPP protocol, which puts the
    // IPv4 header at offset 22.
    const size_t ip_start = 14 + 8;
    // One byte changes at a time while the others stay valid, so two-byte lengths are tried
    // through each half separately. The last offset, 54, is the TCP data offset for as long as the
    // IPv4 header keeps its 20 bytes.
    for (size_t offset : {pppoe_length, pppoe_length + 1, ip_start, ip_start + 2, ip_start + 3, ip_start + 20 + 12}) {
        for (int value = 0; value < 256; ++value) {
            Bytes frame = base;
            frame[offset] = static_cast<uint8_t>(value);
            const Packet pkt = dissect_frame(link_type::ethernet, frame);
            // No payload is a valid answer for a broken length. When one is reported it must not
            // be empty, and both of its ends must lie within the frame.
            if (pkt.has_payload) {
                EXPECT_FALSE(pkt.payload.empty());
                EXPECT_GE(pkt.payload.data(), frame.data());
                EXPECT_LE(pkt.payload.data() + pkt.payload.size(), frame.data() + frame.size());
            }
        }
    }
}

TEST(DissectFrame, KnowsItsLinkTypes) {
    // Plain numbers instead of the link_type names, so the test also notices when a constant gets
    // another value.
    for (int link : {0, 1, 12, 101, 108, 113, 228, 276}) {
        EXPECT_TRUE(is_supported_link_type(link)) << link;
    }
    // Includes a negative number, the direct neighbour of 276, and 105, which the frame table uses
    // as its unknown link type.
    for (int link : {-1, 9, 14, 105, 127, 147, 277}) {
        EXPECT_FALSE(is_supported_link_type(link)) << link;
    }
}

}  // namespace
}  // namespace vyx
