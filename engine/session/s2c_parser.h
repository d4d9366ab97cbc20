#pragma once
// The server marker scanner: finds the game's session markers in the payload
// of one server-to-client packet. It knows only the markers' shape; which
// mode, boss and stage a marker stands for is the marker tables' business.
#include "engine/base/bitstream.h"
#include "engine/json/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

enum class MarkerType : uint8_t {
    spawn_marker = 1,
    abyss_leave,
    world_boss_exit,
    clone_exit,
    clone_entry,
    advvision_exit,
};

// "spawn_marker", "abyss_leave", ... as the events' `type` text.
std::string_view marker_type_name(MarkerType type);

// One marker found in one payload.
struct MarkerEvent {
    MarkerType type = MarkerType::spawn_marker;
    // spawn and exit markers: the whole marker text (at most 80 characters);
    // clone_exit: "None"; clone_entry: the clone id; advvision_exit:
    // "AdvVisionExitLoading".
    std::string value;
    // 0: found in the packet as received; 1..7: in the payload after the
    // 32-byte header realigned by that many bits.
    int shift = 0;
    std::optional<int> stage_byte;        // spawn markers followed by NUL and one byte: 0..255
    std::optional<int> wave_index;        // "Abyss_" spawn markers: 1..10
    std::optional<uint32_t> block_size;   // clone_exit (24) and clone_entry (25..511)
    // Written by SessionMode into spawn events before they are dispatched.
    std::optional<bool> _is_clone_spawn;

    // The event's JSON form: type, value, shift, then the optional keys
    // present, in that order.
    json::Value to_value() const;

    friend bool operator==(const MarkerEvent&, const MarkerEvent&) = default;
};

// The markers of one S2C payload in their fixed order: the packet as
// received (per prefix, in buffer order, then its clone event), the
// realigned payloads searched for prefixes by increasing shift, a clone event
// found afterwards, then "advvision_exit". One event per marker text, at most
// one clone event and one "advvision_exit" per payload. Empty for payloads
// under 48 bytes. Pure, takes no lock, logs nothing, never fails: any thread.
std::vector<MarkerEvent> scan_s2c(ByteView data);

}  // namespace vyx
