#pragma once
// Hit extraction from client-to-server payloads. See hit_extraction.cpp for
// the damage record's layout on the wire.
#include <string_view>
#include <vector>

#include "engine/base/bitstream.h"
#include "engine/hits/hit_record.h"

namespace vyx {

// "FHTClientActiveGE": the marker after which the skill handle follows.
inline constexpr std::string_view GE_MARKER = "FHTClientActiveGE";
// Start of the realigned payload searched for GE_MARKER.
inline constexpr size_t HEADER_SIZE = 32;

// The hit records of one payload (keys 1 to 17 set), in search order: by
// increasing byte offset, then bit shift. At most one per bit shift, no two
// with the same F0 int; empty for payloads under 260 bytes. Pure; any thread;
// never fails on any bytes.
std::vector<HitRecord> extract_full_hit(ByteView data);

}  // namespace vyx
