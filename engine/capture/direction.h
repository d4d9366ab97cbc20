#pragma once
// Which side of the game's connection sent a packet. Behind a local relay
// the game and the relay share the loopback address, so no address tells
// the sides apart there; the local ports of the game's own UDP sockets do.
#include <cstdint>

#include "engine/capture/packet.h"
#include "engine/capture/port_set.h"

namespace vyx {

enum class PacketDirection {
    unknown,      // nothing tells the side (yet)
    from_game,    // client to server: the game's hits
    from_server,  // server to client: markers and gacha results
};

inline bool is_loopback_address(uint32_t address) { return (address >> 24) == 127; }

// The side of a packet between two loopback addresses: from the game
// exactly when it is UDP from one of the game's UDP ports, else from the
// server. Any other packet: unknown (the local address tells its side).
// No lock, no allocation.
inline PacketDirection loopback_direction(const Packet& pkt, const AtomicPortSet& game_udp_ports) {
    if (!is_loopback_address(pkt.src_ip) || !is_loopback_address(pkt.dst_ip)) {
        return PacketDirection::unknown;
    }
    return pkt.is_udp && game_udp_ports.contains(pkt.src_port) ? PacketDirection::from_game
                                                                : PacketDirection::from_server;
}

}  // namespace vyx
