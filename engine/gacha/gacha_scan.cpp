/*
 * Finds a gacha page at an unknown bit offset in a packet. A multi-pattern search first tells
 * which of the eight bit shifts could hold the marker text; only those are realigned and handed to
 * the record parsers, lowest shift first. The first shift that yields records ends the scan, while
 * a shift with only the marker text is kept as a fallback. The pattern tables are built once and
 * shared, and the realigning buffer belongs to each thread.
 */
#include "engine/gacha/gacha_scan.h"

#include <algorithm>

#include "engine/base/bitstream.h"
#include "engine/base/multi_search.h"

namespace vyx {
namespace {

using gacha::FORK_MARKER;
using gacha::MARKER;
using gacha::SHORT_MARKER;

using gacha::HEADER_SIZE;

// Each pattern's tag is its shift, so bit s of the mask tested in scan_lottery stands for shift s.
const MultiPatternSearch& pattern_search() {
    static const MultiPatternSearch search = [] {
        std::vector<MultiPatternSearch::Pattern> patterns;
        const auto& raw = raw_patterns();
        for (unsigned shift = 0; shift < raw.size(); ++shift) {
            patterns.push_back({raw[shift], shift});
        }
        return MultiPatternSearch(std::move(patterns));
    }();
    return search;
}

std::optional<size_t> find_text(std::span<const uint8_t> buf, std::string_view text) {
    auto found = std::search(buf.begin(), buf.end(), text.begin(), text.end(),
                             [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
    if (found == buf.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - buf.begin());
}

}  // namespace

std::array<std::vector<uint8_t>, 8> _build_raw_patterns() {
    std::array<std::vector<uint8_t>, 8> patterns;
    patterns[0].assign(SHORT_MARKER.begin(), SHORT_MARKER.end());
    for (unsigned shift = 1; shift < patterns.size(); ++shift) {
        auto& pattern = patterns[shift];
        // Starts at 1 because each packet byte mixes two neighbouring characters; the marker's
        // outermost bits share bytes with unknown data and are left out. For "Lo" (4C 6F) at shift
        // 4: 0x04 | 0xF0 = 0xF4.
        for (size_t n = 1; n < SHORT_MARKER.size(); ++n) {
            const auto low = static_cast<uint8_t>(SHORT_MARKER[n - 1]);
            const auto high = static_cast<uint8_t>(SHORT_MARKER[n]);
            pattern.push_back(static_cast<uint8_t>((low >> (8 - shift)) | (high << shift)));
        }
    }
    return patterns;
}

const std::array<std::vector<uint8_t>, 8>& raw_patterns() {
    static const std::array<std::vector<uint8_t>, 8> patterns = _build_raw_patterns();
    return patterns;
}

std::optional<GachaPageHit> scan_lottery(std::span<const uint8_t> data) {
    if (data.size() < gacha::MIN_SCANNED_PAYLOAD) {
        return std::nullopt;
    }
    // One pass over the packet for all eight patterns; a packet without a
    // page almost never gets further.
    const uint64_t shifts = pattern_search().present_tags(data);
    if (shifts == 0) {
        return std::nullopt;
    }
    // The size test above leaves at least 60 bytes here, so neither this subtraction nor
    // payload_length - 1 below can wrap.
    const size_t payload_length = data.size() - HEADER_SIZE;
    // Kept between calls to spare an allocation per packet; the next shift or call overwrites it,
    // which is why a hit takes a copy.
    thread_local std::vector<uint8_t> realigned;
    realigned.resize(payload_length);
    std::optional<GachaPageHit> fallback;
    for (unsigned shift = 0; shift < 8; ++shift) {
        if (((shifts >> shift) & 1) == 0) {
            continue;
        }
        decode_shifted_into(data, HEADER_SIZE * 8 + shift, realigned);
        // The last realigned byte would need the packet byte after the last
        // one, so it is always 0: the readers never see it, and a page that
        // runs into it ends there instead of yielding a corrupted field.
        const std::span<const uint8_t> page = std::span<const uint8_t>(realigned).first(payload_length - 1);
        PageRead read = parse_lottery_payload(page);
        std::string_view marker = MARKER;
        size_t chunk_before = gacha::CHUNK_BEFORE_MARKER;
        // The weapon layout replaces the first result only when its marker is present; otherwise
        // declared keeps what the character layout read.
        if (read.records.empty() && find_text(page, FORK_MARKER)) {
            read = parse_fork_payload(page);
            marker = FORK_MARKER;
            chunk_before = gacha::CHUNK_BEFORE_FORK_MARKER;
        }
        if (!read.records.empty()) {
            GachaPageHit hit;
            // Records come only from a page that begins at this marker.
            const size_t idx = find_text(page, marker).value_or(0);
            // Too close to the start, the number would lie before the page, so chunk stays empty.
            // At idx 18 with MARKER it is read from bytes 0 and 1, low byte first.
            if (idx >= chunk_before) {
                hit.chunk = page[idx - chunk_before] | (page[idx - chunk_before + 1] << 8);
            }
            hit.records = std::move(read.records);
            hit.declared = read.declared;
            hit.decoded = realigned;
            return hit;
        }
        // Does not return yet, since a higher shift may still yield records.
        if (!fallback && find_text(page, SHORT_MARKER)) {
            fallback.emplace();
            fallback->declared = read.declared;
            fallback->decoded = realigned;
        }
    }
    return fallback;
}

}  // namespace vyx
