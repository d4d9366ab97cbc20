// Savefile layouts, all little-endian as written here:
//   pcap    [magic a1b2c3d4 (us) or a1b23c4d (ns)][version 2.4][zone 0][sigfigs 0][snaplen][link type]
//           then per frame [seconds][fraction][captured length][original length][bytes]
//   pcapng  Section Header Block, one Interface Description Block (if_tsresol 9:
//           nanoseconds), then one Enhanced Packet Block per frame, each block
//           [type][total length][body padded to 4][total length].
#include "tools/pcap_writer.h"

#include <algorithm>
#include <cmath>

namespace vyx::tools {
namespace {

// Builds Ethernet frames around UDP or TCP payloads and collects them in a capture file held in
// memory. The two ethernet_ipv4 functions make the transport part and pass it to ipv4_frame, which
// puts the IP and Ethernet headers in front. PcapWriter's constructor writes the file header, add
// appends one record per frame, and write stores the buffer. Packet headers are big-endian and
// savefile fields little-endian, hence the two families of byte helpers.
constexpr uint16_t ETHERTYPE_IPV4 = 0x0800;
constexpr uint8_t IP_PROTOCOL_TCP = 6;
constexpr uint8_t IP_PROTOCOL_UDP = 17;

// Shifts make the result independent of the host's byte order: 0x0800 is appended as 08 00, while
// le16 gives 00 08.
void be16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void be32(Bytes& out, uint32_t value) {
    be16(out, static_cast<uint16_t>(value >> 16));
    be16(out, static_cast<uint16_t>(value));
}

void le16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void le32(std::string& out, uint32_t value) {
    le16(out, static_cast<uint16_t>(value & 0xFFFF));
    le16(out, static_cast<uint16_t>(value >> 16));
}

// Pads by the size of the whole buffer, which is right for a block body because each pcapng block
// starts at a multiple of 4.
void pad4(std::string& out) {
    while (out.size() % 4 != 0) {
        out.push_back('\0');
    }
}

// The one's complement of the folded one's complement sum.
uint16_t internet_checksum(uint32_t sum) {
    // Folding can itself carry, hence the loop: 0x1FFFF becomes 0x10000, then 0x0001, and the
    // result is 0xFFFE.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

// An odd last byte counts as the high half of a word: 12 34 56 sums as 0x1234 + 0x5600 = 0x6834.
// The sum is returned unfolded so that several can be added before internet_checksum.
uint32_t sum16(ByteView bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t word = static_cast<uint32_t>(bytes[i]) << 8;
        if (i + 1 < bytes.size()) {
            word |= bytes[i + 1];
        }
        sum += word;
    }
    return sum;
}

// Expects a finished transport segment, checksum included. The IP length field has 16 bits, so the
// segment can be at most 65,515 bytes.
Bytes ipv4_frame(Endpoint src, Endpoint dst, uint8_t protocol, const Bytes& transport) {
    Bytes frame;
    frame.reserve(14 + 20 + transport.size());
    // Locally administered MACs made from the addresses, so a frame depends
    // on its arguments only.
    for (uint32_t address : {dst.address, src.address}) {
        frame.push_back(0x02);
        frame.push_back(0x00);
        be32(frame, address);
    }
    be16(frame, ETHERTYPE_IPV4);

    Bytes ip;
    // Version 4 and a header of five 32-bit words, the 20 bytes counted in the total length.
    ip.push_back(0x45);
    ip.push_back(0);
    be16(ip, static_cast<uint16_t>(20 + transport.size()));
    be16(ip, 0);       // identification: unused with DF
    be16(ip, 0x4000);  // don't fragment
    ip.push_back(64);
    ip.push_back(protocol);
    // The checksum field must be zero while the header is summed; bytes 10 and 11 are filled in
    // afterwards.
    be16(ip, 0);
    be32(ip, src.address);
    be32(ip, dst.address);
    const uint16_t checksum = internet_checksum(sum16(ip));
    ip[10] = static_cast<uint8_t>(checksum >> 8);
    ip[11] = static_cast<uint8_t>(checksum);
    frame.insert(frame.end(), ip.begin(), ip.end());
    frame.insert(frame.end(), transport.begin(), transport.end());
    return frame;
}

}  // namespace

Timestamp Timestamp::at(int64_t seconds, double offset_s) {
    const auto micros = static_cast<int64_t>(std::llround(offset_s * 1e6));
    // Rounds down, where plain division would round towards zero, so the fraction is never
    // negative. An offset of -0.25 s gives whole = -1 and a fraction of 750000 us.
    const int64_t whole = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
    const int64_t fraction_us = micros - whole * 1000000;
    return Timestamp{seconds + whole, static_cast<uint32_t>(fraction_us * 1000)};
}

Bytes ethernet_ipv4_udp(Endpoint src, Endpoint dst, ByteView payload) {
    Bytes udp;
    udp.reserve(8 + payload.size());
    be16(udp, src.port);
    be16(udp, dst.port);
    be16(udp, static_cast<uint16_t>(8 + payload.size()));
    // Over IPv4 a zero UDP checksum means that none was computed.
    be16(udp, 0);
    udp.insert(udp.end(), payload.begin(), payload.end());
    return ipv4_frame(src, dst, IP_PROTOCOL_UDP, udp);
}

Bytes ethernet_ipv4_tcp(Endpoint src, Endpoint dst, ByteView payload, uint32_t sequence) {
    Bytes tcp;
    tcp.reserve(20 + payload.size());
    be16(tcp, src.port);
    be16(tcp, dst.port);
    be32(tcp, sequence);
    be32(tcp, 1);      // acknowledgement
    tcp.push_back(0x50);  // five words, no options
    tcp.push_back(0x18);  // PSH ACK
    be16(tcp, 65535);
    // Zero until the sum is taken, then overwritten at bytes 16 and 17; the next field is the
    // urgent pointer.
    be16(tcp, 0);
    be16(tcp, 0);
    tcp.insert(tcp.end(), payload.begin(), payload.end());
    // Pseudo-header: source, destination, zero, protocol, TCP length.
    Bytes pseudo;
    be32(pseudo, src.address);
    be32(pseudo, dst.address);
    // Writing the protocol as 16 bits also supplies the zero byte before it.
    be16(pseudo, IP_PROTOCOL_TCP);
    be16(pseudo, static_cast<uint16_t>(tcp.size()));
    // The pseudo-header has 12 bytes, an even number, so the two sums can be added without
    // shifting the segment's words.
    const uint16_t checksum = internet_checksum(sum16(pseudo) + sum16(tcp));
    tcp[16] = static_cast<uint8_t>(checksum >> 8);
    tcp[17] = static_cast<uint8_t>(checksum);
    return ipv4_frame(src, dst, IP_PROTOCOL_TCP, tcp);
}

PcapWriter::PcapWriter(SavefileFormat format, uint32_t link_type, uint32_t snaplen)
    : format_(format), snaplen_(snaplen) {
    if (format_ == SavefileFormat::pcapng) {
        // Section Header Block: byte-order magic, version 1.0, unknown section length.
        le32(out_, 0x0A0D0D0A);
        // 12 bytes of type and lengths plus a 16-byte body; the same number closes the block.
        le32(out_, 28);
        le32(out_, 0x1A2B3C4D);
        le16(out_, 1);
        le16(out_, 0);
        le32(out_, 0xFFFFFFFF);
        le32(out_, 0xFFFFFFFF);
        le32(out_, 28);
        // Interface Description Block with if_tsresol = 10^-9.
        le32(out_, 1);
        // 16 bytes up to the snaplen, 8 for the padded option, 4 for the end of options and 4 for
        // the closing length.
        le32(out_, 32);
        le16(out_, static_cast<uint16_t>(link_type));
        le16(out_, 0);
        le32(out_, snaplen_);
        le16(out_, 9);  // if_tsresol
        // The option length counts the value without its padding.
        le16(out_, 1);
        out_.push_back(9);
        pad4(out_);
        le32(out_, 0);  // opt_endofopt
        le32(out_, 32);
        return;
    }
    // The magic tells a reader both the byte order and the unit of the fractions that add writes.
    le32(out_, format_ == SavefileFormat::pcap_nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4);
    le16(out_, 2);
    le16(out_, 4);
    le32(out_, 0);  // time zone
    le32(out_, 0);  // accuracy
    le32(out_, snaplen_);
    le32(out_, link_type);
}

void PcapWriter::add(Timestamp time, ByteView frame) {
    // A frame of 100 bytes with a snaplen of 64 stores 64 bytes but still records 100 as its
    // original length.
    const auto captured = static_cast<uint32_t>(std::min<size_t>(frame.size(), snaplen_));
    const auto original = static_cast<uint32_t>(frame.size());
    if (format_ == SavefileFormat::pcapng) {
        // Nanoseconds since the epoch in one 64-bit number, matching the resolution declared in
        // the interface block; the high half is written first.
        const uint64_t stamp = static_cast<uint64_t>(time.seconds) * 1000000000ull + time.nanoseconds;
        const uint32_t padded = (captured + 3) / 4 * 4;
        // 8 bytes of block header, 20 of fixed fields and 4 for the closing length. A capture of
        // 61 bytes is padded to 64, giving 96.
        const uint32_t total = 32 + padded;
        le32(out_, 6);
        le32(out_, total);
        le32(out_, 0);  // interface id
        le32(out_, static_cast<uint32_t>(stamp >> 32));
        le32(out_, static_cast<uint32_t>(stamp));
        le32(out_, captured);
        le32(out_, original);
        out_.append(reinterpret_cast<const char*>(frame.data()), captured);
        pad4(out_);
        le32(out_, total);
    } else {
        le32(out_, static_cast<uint32_t>(time.seconds));
        // The microsecond format drops what is below a microsecond.
        le32(out_, format_ == SavefileFormat::pcap_nanoseconds ? time.nanoseconds : time.nanoseconds / 1000);
        le32(out_, captured);
        le32(out_, original);
        out_.append(reinterpret_cast<const char*>(frame.data()), captured);
    }
    ++frames_;
}

// Writes the whole buffer and leaves it unchanged, so frames can be added and the file written
// again. Without frames it holds the header only.
WriteResult PcapWriter::write(const std::filesystem::path& path) const { return write_file_atomic(path, out_); }

}  // namespace vyx::tools
