#pragma once
// The marker scanner's decoding step, open to its oracle: scan_s2c searches
// a payload's buffers (the packet as received, then the payload realigned by
// 1 to 7 bits) for the needles and hands each buffer's occurrences to one
// S2cDecoder, which alone turns them into events. The oracle in the tests
// searches every buffer in full and hands the same decoder what it finds, so
// only the search differs between the two.
#include "engine/session/s2c_parser.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

// The packet header in front of the bit-packed payload; payloads shorter
// than S2C_MIN_PAYLOAD are not searched.
inline constexpr size_t S2C_HEADER_SIZE = 32;
inline constexpr size_t S2C_MIN_PAYLOAD = S2C_HEADER_SIZE + 16;

// Everything the scanner looks for. The first five are the spawn prefixes,
// decoded in this order; the order is part of the events' order.
enum S2cNeedle : uint8_t {
    advvision_prefix,
    weekly_prefix,
    world_boss_prefix,
    boss0_prefix,
    abyss_prefix,
    clone_save_data,
    advvision_exit,
};

inline constexpr std::array<std::string_view, 7> S2C_NEEDLES{
    "AdvVision_", "WeeklyClone_", "WorldBoss_", "Boss0", "Abyss_", "CurCloneSaveData", "AdvVisionExitLoading",
};

constexpr unsigned needle_bit(S2cNeedle needle) { return 1u << needle; }
inline constexpr unsigned S2C_PREFIX_NEEDLES = needle_bit(advvision_prefix) | needle_bit(weekly_prefix) |
                                               needle_bit(world_boss_prefix) | needle_bit(boss0_prefix) |
                                               needle_bit(abyss_prefix);

// A needle's whole text found at pos of a buffer.
struct S2cOccurrence {
    size_t pos = 0;
    S2cNeedle needle = advvision_prefix;
};

// One payload's events, made from its buffers handed over by increasing
// shift (0 for the packet as received). A buffer that is not handed over
// adds nothing. Not shared between threads.
class S2cDecoder {
public:
    // The needles whose occurrences in a buffer of this shift can still make
    // an event (never the AdvVision exit at shift 0); 0 when none can, at
    // this shift or any later one.
    unsigned wanted(int shift) const;
    // occurrences: every occurrence in buffer of the needles wanted(shift)
    // names, in buffer order; occurrences of other needles are passed over.
    // The buffer is read only during the call.
    void decode(ByteView buffer, int shift, const std::vector<S2cOccurrence>& occurrences);
    // The events in their fixed order; the decoder is spent.
    std::vector<MarkerEvent> take_events();

private:
    void decode_prefixes(ByteView buffer, int shift, const std::vector<S2cOccurrence>& occurrences);
    void decode_clone(ByteView buffer, int shift, const std::vector<S2cOccurrence>& occurrences);
    bool was_seen(std::string_view text) const;

    std::vector<MarkerEvent> events_;
    std::vector<std::string> seen_;  // marker texts reported so far
    bool has_clone_event_ = false;
    bool prefixes_pending_ = true;   // until a spawn with a positive stage byte
    std::optional<MarkerEvent> exit_event_;
};

}  // namespace vyx
