#pragma once
// Writes capture savefiles for fixtures and tests: classic pcap (microsecond
// or nanosecond time stamps) and pcapng, with builders for the frames the
// game's traffic consists of (Ethernet, IPv4, UDP or TCP). Everything is
// built in memory and written at once.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/base/file_io.h"

namespace vyx::tools {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

enum class SavefileFormat : uint8_t { pcap_microseconds = 1, pcap_nanoseconds, pcapng };

// A capture time stamp: seconds since 1970-01-01 UTC and the fraction in ns.
struct Timestamp {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;  // 0 .. 999999999

    // Whole seconds plus an offset in seconds, rounded to the microsecond
    // (fixtures write times such as T0 + 2.02).
    static Timestamp at(int64_t seconds, double offset_s);
};

// a.b.c.d as (a<<24)|(b<<16)|(c<<8)|d.
constexpr uint32_t ipv4_address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) | d;
}

struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

// Whole frames: Ethernet II, an IPv4 header without options (DF set, header
// checksum filled in), then UDP (checksum 0, as IPv4 allows) or TCP (PSH
// ACK, checksum filled in). The payload must fit a 65535-byte datagram.
Bytes ethernet_ipv4_udp(Endpoint src, Endpoint dst, ByteView payload);
Bytes ethernet_ipv4_tcp(Endpoint src, Endpoint dst, ByteView payload, uint32_t sequence = 1);

class PcapWriter {
public:
    static constexpr uint32_t ethernet = 1;
    static constexpr uint32_t default_snaplen = 262144;

    explicit PcapWriter(SavefileFormat format = SavefileFormat::pcap_microseconds, uint32_t link_type = ethernet,
                        uint32_t snaplen = default_snaplen);

    // Appends one frame. Bytes past the snapshot length are not stored; the
    // original length is kept. A microsecond file drops the rest of the ns.
    void add(Timestamp time, ByteView frame);

    // The savefile so far (header included).
    const std::string& bytes() const { return out_; }
    size_t frame_count() const { return frames_; }

    // Writes bytes() to path through the program's file writer.
    WriteResult write(const std::filesystem::path& path) const;

private:
    SavefileFormat format_;
    uint32_t snaplen_;
    std::string out_;
    size_t frames_ = 0;
};

}  // namespace vyx::tools
