/*
 * Writes frames with PcapWriter and checks them by other means: libpcap reads the savefiles back,
 * dissect_frame takes the built frames apart, and the header checksums are summed here. One
 * parameterised test sends the same four frames through each format, where only the expected time
 * precision differs. The other tests cover the rounding of offsets to time stamps and compare the
 * checked-in captures byte for byte with fresh output.
 */
#include "tools/pcap_writer.h"

#include <pcap/pcap.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "engine/capture/dissect.h"
#include "replay_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using tools::Bytes;
using tools::SavefileFormat;

// captured is the number of bytes kept in the file, original the length before the snapshot length
// cut the frame; they are equal for a frame kept whole.
struct ReadFrame {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    uint32_t captured = 0;
    uint32_t original = 0;
    Bytes bytes;
};

// Closes the handle on every way out of read_back. unique_ptr does not call it for a null pointer,
// so a failed open closes nothing.
struct PcapCloser {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
};

// Reads a savefile back with libpcap, time stamps in nanoseconds.
std::vector<ReadFrame> read_back(const std::filesystem::path& path, int& link) {
    char error[PCAP_ERRBUF_SIZE] = {};
    std::unique_ptr<pcap_t, PcapCloser> handle(
        pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error));
    EXPECT_TRUE(handle) << error;
    std::vector<ReadFrame> frames;
    if (!handle) {
        return frames;
    }
    // Set only once the file is open, so the caller's starting value of -1 remains after a failed
    // open.
    link = pcap_datalink(handle.get());
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int status = 0;
    // pcap_next_ex gives 1 for each packet and PCAP_ERROR_BREAK at the end of a savefile. Another
    // status after the loop means that the reading broke off early.
    while ((status = pcap_next_ex(handle.get(), &header, &data)) == 1) {
        // With nanosecond precision asked for, libpcap puts nanoseconds into tv_usec. The bytes
        // are copied because data belongs to libpcap and holds only until the next read.
        frames.push_back({header->ts.tv_sec, static_cast<uint32_t>(header->ts.tv_usec), header->caplen, header->len,
                          Bytes(data, data + header->caplen)});
    }
    EXPECT_EQ(status, PCAP_ERROR_BREAK) << pcap_geterr(handle.get());
    return frames;
}

struct FormatCase {
    std::string name;
    SavefileFormat format;
    uint32_t expected_fraction_ns;  // of a frame stamped at .123456789 s
};

// A failing case reads as its name, not as a dump of its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class PcapWriterFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    test::TempBaseDir base_;
};

TEST_P(PcapWriterFormat, IsReadBackByLibpcapFrameForFrame) {
    const Bytes payload = {'h', 'e', 'l', 'l', 'o'};
    const Bytes udp = tools::ethernet_ipv4_udp({test::CLIENT_IP, 50001}, {test::SERVER_IP, 7777}, payload);
    const Bytes tcp = tools::ethernet_ipv4_tcp({test::SERVER_IP, 30031}, {test::CLIENT_IP, 50002}, payload, 77);
    const Bytes odd(61, 0x33);  // not a multiple of 4: pcapng pads it

    // The last argument is the snapshot length: the 61-byte frame fits into 64 whole, while the
    // 100-byte one is cut to 64 and keeps its original length of 100.
    tools::PcapWriter writer(GetParam().format, tools::PcapWriter::ethernet, 64);
    writer.add({1750000000, 123456789}, udp);
    writer.add({1750000001, 0}, tcp);
    writer.add({1750000002, 999999999}, odd);
    writer.add({1750000003, 5}, Bytes(100, 0x44));  // longer than the snapshot length
    EXPECT_EQ(writer.frame_count(), 4u);
    const auto path = base_.path() / "frames.cap";
    ASSERT_TRUE(writer.write(path).ok);

    int link = -1;
    const std::vector<ReadFrame> frames = read_back(path, link);
    EXPECT_EQ(link, DLT_EN10MB);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].seconds, 1750000000);
    // A file in microseconds cannot hold the last three digits, so .123456789 s comes back as
    // 123456000 ns there and unchanged from the two other formats.
    EXPECT_EQ(frames[0].nanoseconds, GetParam().expected_fraction_ns);
    EXPECT_EQ(frames[0].bytes, udp);
    EXPECT_EQ(frames[1].seconds, 1750000001);
    EXPECT_EQ(frames[1].bytes, tcp);
    EXPECT_EQ(frames[2].bytes, odd);
    EXPECT_EQ(frames[3].seconds, 1750000003);
    EXPECT_EQ(frames[3].captured, 64u);
    EXPECT_EQ(frames[3].original, 100u);

    // The frames carry what the dissection expects of them.
    for (size_t i = 0; i < 2; ++i) {
        // Only the first two frames have headers to take apart; the others are filler. Frame 0
        // goes from client to server over UDP and frame 1 back over TCP, hence the two source
        // addresses.
        const Packet pkt = dissect_frame(link, frames[i].bytes);
        EXPECT_TRUE(pkt.has_ipv4) << i;
        EXPECT_EQ(pkt.src_ip, i == 0 ? test::CLIENT_IP : test::SERVER_IP) << i;
        EXPECT_EQ(Bytes(pkt.payload.begin(), pkt.payload.end()), payload) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PcapWriterFormat,
                         ::testing::Values(FormatCase{"pcap_microseconds", SavefileFormat::pcap_microseconds, 123456000},
                                           FormatCase{"pcap_nanoseconds", SavefileFormat::pcap_nanoseconds, 123456789},
                                           FormatCase{"pcapng", SavefileFormat::pcapng, 123456789}),
                         [](const auto& info) { return info.param.name; });

// The Internet checksums of the builders' headers verify (sum to 0xFFFF).
TEST(PcapWriterFrames, CarryValidChecksums) {
    const Bytes payload(33, 0x7e);
    // The ones' complement sum of big-endian 16-bit words. An odd last byte counts as the high
    // half of a word, and carries are added back in until 16 bits are enough: 0x1FFFE becomes
    // 0xFFFE + 1 = 0xFFFF. Data summed together with its own valid checksum gives 0xFFFF.
    auto folded_sum = [](const Bytes& bytes, size_t begin, size_t end, uint32_t sum) {
        for (size_t i = begin; i < end; i += 2) {
            sum += static_cast<uint32_t>(bytes[i]) << 8 | (i + 1 < end ? bytes[i + 1] : 0);
        }
        while (sum >> 16) {
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        return sum;
    };
    const Bytes tcp = tools::ethernet_ipv4_tcp({test::CLIENT_IP, 1}, {test::SERVER_IP, 2}, payload, 5);
    // The IPv4 header takes 20 bytes after the 14 of Ethernet, so TCP and UDP start at byte 34.
    EXPECT_EQ(folded_sum(tcp, 14, 34, 0), 0xFFFFu);
    const uint32_t tcp_length = static_cast<uint32_t>(tcp.size() - 34);
    // The TCP checksum also covers a pseudo header that is not in the frame: both addresses, the
    // protocol number 6 and the TCP length. Its sum is the starting value for the words of the
    // segment.
    const uint32_t pseudo = (test::CLIENT_IP >> 16) + (test::CLIENT_IP & 0xFFFF) + (test::SERVER_IP >> 16) +
                            (test::SERVER_IP & 0xFFFF) + 6 + tcp_length;
    EXPECT_EQ(folded_sum(tcp, 34, tcp.size(), pseudo), 0xFFFFu);
    const Bytes udp = tools::ethernet_ipv4_udp({test::CLIENT_IP, 1}, {test::SERVER_IP, 2}, payload);
    EXPECT_EQ(folded_sum(udp, 14, 34, 0), 0xFFFFu);
}

TEST(PcapWriterFrames, TimestampsFromOffsetsRoundToTheMicrosecond) {
    struct Case {
        double offset_s;
        int64_t seconds;
        uint32_t nanoseconds;
    };
    // 0.0000004 s is less than half a microsecond and vanishes, while 0.9999996 s rounds up to a
    // whole second and carries to 101. Negative offsets borrow a second so that the nanoseconds
    // stay positive: 100 - 2.000001 is 97 s and 999999000 ns.
    for (const Case& c : {Case{0.0, 100, 0}, Case{2.02, 102, 20000000}, Case{0.0000004, 100, 0},
                          Case{0.9999996, 101, 0}, Case{-0.5, 99, 500000000}, Case{-2.000001, 97, 999999000}}) {
        const tools::Timestamp stamp = tools::Timestamp::at(100, c.offset_s);
        EXPECT_EQ(stamp.seconds, c.seconds) << c.offset_s;
        EXPECT_EQ(stamp.nanoseconds, c.nanoseconds) << c.offset_s;
    }
}

// The checked-in fight captures are exactly what the writer makes of the
// test fight, so they stay in step with the fixtures that build them.
// VYX_UPDATE_FIXTURES=1 rewrites them instead.
TEST(PcapWriterFixtures, CheckedInFightCapturesMatchTheWriter) {
    const auto folder = test::source_dir() / "tests" / "fixtures" / "replay";
    const std::pair<const char*, SavefileFormat> files[] = {{"fight.pcap", SavefileFormat::pcap_microseconds},
                                                            {"fight.pcapng", SavefileFormat::pcapng}};
    // Only the presence of the variable counts: set to 0 or to nothing, it still rewrites the
    // files, and then nothing is compared.
    const bool update = std::getenv("VYX_UPDATE_FIXTURES") != nullptr;
    for (const auto& [name, format] : files) {
        const std::string made = test::savefile(test::fight_frames(), format);
        if (update) {
            test::write_bytes(folder / name, made);
            continue;
        }
        // Comparing inside EXPECT_TRUE keeps the bytes of two binary files out of the failure
        // message. A file that cannot be read comes back empty and fails here too.
        EXPECT_TRUE(test::read_bytes(folder / name) == made) << name << " differs from the writer's output";
    }
}

}  // namespace
}  // namespace vyx
