/*
 * Turns an IPv4 address held as one number into dotted text, highest byte first: 0x0A000001 gives
 * 10.0.0.1.
 */
#include "engine/capture/packet.h"

namespace vyx {

std::string ipv4_text(uint32_t address) {
    std::string text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) {
            text += '.';
        }
    }
    return text;
}

std::string Packet::src_text() const { return ipv4_text(src_ip); }

}  // namespace vyx
