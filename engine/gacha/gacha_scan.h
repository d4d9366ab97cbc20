#pragma once
// Gacha history pages in server-to-client payloads.
//
// A page stands in the bit-packed replication data behind the 32-byte packet
// header, so its marker and records may begin at any bit. A payload is read
// as a stream of bits, least significant first; a page at bit shift s is
// read from the payload realigned by s bits (byte i = the 8 bits from stream
// bit 256 + s + 8i). A shift is looked at only when the packet holds the
// bytes that "LotteryRecord" leaves in it at that shift (the raw patterns).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/gacha/gacha_records.h"

namespace vyx::gacha {

inline constexpr size_t HEADER_SIZE = 32;
// Shorter payloads are not scanned: they cannot hold a header and a page.
inline constexpr size_t MIN_SCANNED_PAYLOAD = HEADER_SIZE + 60;
// Bytes in front of the marker where the paging batch number stands.
inline constexpr size_t CHUNK_BEFORE_MARKER = 18;
inline constexpr size_t CHUNK_BEFORE_FORK_MARKER = 9;

}  // namespace vyx::gacha

namespace vyx {

// What scan_lottery found in one payload.
struct GachaPageHit {
    // The page's records in page order; empty only in a fallback hit (a
    // "LotteryRecord" text from which neither layout read a record).
    std::vector<GachaRecord> records;
    // The paging batch number: the u16 that stands 18 bytes before MARKER (9
    // before FORK_MARKER) of the layout that gave the records; nullopt when
    // the marker stands closer to the start, and in a fallback hit.
    std::optional<int> chunk;
    // The header count of the layout read last; 0 without a valid header.
    int64_t declared = 0;
    // The realigned payload of the shift that gave the hit (payload length
    // minus 32 bytes; its last byte is always 0 and was not read).
    std::vector<uint8_t> decoded;

    // The page was read only in part, or not at all.
    bool is_incomplete() const { return records.empty() || declared > static_cast<int64_t>(records.size()); }
};

// The eight prefilter patterns, by bit shift: shift 0 is "LotteryRecord"
// itself; shift s > 0 the 12 bytes (m[n-1] >> (8 - s)) | (m[n] << s) for
// n = 1..12, which fill the packet bytes after the one where the marker
// begins.
std::array<std::vector<uint8_t>, 8> _build_raw_patterns();
// Built once, on first use.
const std::array<std::vector<uint8_t>, 8>& raw_patterns();

// The gacha page of one server payload, or nullopt when it holds none. The
// lowest shift whose realigned payload yields records wins (the character
// layout before the weapon one); failing that, the lowest shift that holds
// "LotteryRecord" gives a fallback hit. Payloads under 92 bytes give
// nullopt. Pure, takes no lock, logs nothing, never fails: any thread.
std::optional<GachaPageHit> scan_lottery(std::span<const uint8_t> data);

}  // namespace vyx
