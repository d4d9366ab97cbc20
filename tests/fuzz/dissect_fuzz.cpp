// Link-layer dissection over arbitrary frames. The first byte picks the link
// type, the rest is the frame. Never reads outside the frame (the sanitizers
// see that), and the view keeps its invariants: a payload only with IPv4, a
// non-empty payload inside the frame, the frame itself unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/capture/dissect.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr int LINK_TYPES[] = {
    vyx::link_type::ethernet, vyx::link_type::linux_sll, vyx::link_type::linux_sll2,
    vyx::link_type::null_loopback, vyx::link_type::loop, vyx::link_type::raw,
    vyx::link_type::raw_savefile, vyx::link_type::ipv4,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int link = LINK_TYPES[data[0] % std::size(LINK_TYPES)];
    const std::span<const uint8_t> frame(data + 1, size - 1);
    const vyx::Packet pkt = vyx::dissect_frame(link, frame);
    check(pkt.frame.data() == frame.data() && pkt.frame.size() == frame.size());
    check(!pkt.has_payload || pkt.has_ipv4);
    check(pkt.has_payload == !pkt.payload.empty());
    if (pkt.has_payload) {
        check(pkt.payload.data() >= frame.data());
        check(pkt.payload.data() + pkt.payload.size() <= frame.data() + frame.size());
        // A transport header always stands in front of the payload.
        check(pkt.payload.data() - frame.data() >= 28);
    }
    return 0;
}
