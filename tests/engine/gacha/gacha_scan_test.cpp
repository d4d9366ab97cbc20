// Page recognition in whole server payloads: shifts, size limits, batch
// numbers, layout precedence and fallbacks.
#include "engine/gacha/gacha_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/base/bitstream.h"
#include "support/gacha_test_helpers.h"

namespace vyx {
namespace {

using test::Bytes;
using test::concat;
using test::fork_page;
using test::fstring;
using test::monopoly_page;
using test::Payload;
using test::text_bytes;

// Plants pages in payloads at a chosen bit shift and position and checks what scan_lottery
// returns: records, batch number, declared count and realigned bytes. scan_cases covers the rules
// one by one, and ScanTable compares a hit's bytes with realigned() at the expected shift, which
// shows that the right shift was chosen. every_shift_scan is a plain second version of the scan,
// and random payloads must give the same answer from both. Positions given to page() and shifted()
// count from the start of the realigned part, not of the payload.
const GachaRecord kRoll = GachaRecord::monopoly(3, "A,2", {"A"}, "P1", test::T0);
const GachaRecord kPull = GachaRecord::fork("W", "F1", test::T0);

// Realigned position 0 lies 256 bits, or 32 bytes, into the data, plus the shift. The data must
// hold at least 32 bytes, or the unsigned length wraps.
Bytes realigned(const Bytes& data, int shift) {
    return decode_shifted_bytes(data, 0, static_cast<size_t>(shift), 256, data.size() - 32);
}

TEST(RawPatterns, AreTheMarkerBitsAtEachShift) {
    const auto& patterns = raw_patterns();
    EXPECT_EQ(patterns[0], text_bytes("LotteryRecord"));
    // At shifts 1 to 7 the marker's first and last bytes share a byte with their neighbours, so a
    // pattern holds 12 whole bytes instead of 13. The letter o, 0x6F, moved up one bit gives the
    // leading 0xDE.
    EXPECT_EQ(patterns[1], (Bytes{0xDE, 0xE8, 0xE8, 0xCA, 0xE4, 0xF2, 0xA4, 0xCA, 0xC6, 0xDE, 0xE4, 0xC8}));
    EXPECT_EQ(patterns, _build_raw_patterns());
    // "LotteryRecord" at shift s, realigned position i: packet bytes 33 + i
    // .. 44 + i hold exactly pattern s.
    for (int shift = 1; shift < 8; ++shift) {
        const Bytes packet = Payload(120, 0).shifted(shift, 20, text_bytes("LotteryRecord")).bytes();
        EXPECT_EQ(Bytes(packet.begin() + 53, packet.begin() + 65), patterns[static_cast<size_t>(shift)]) << shift;
    }
}

struct ScanCase {
    std::string name;
    Bytes payload;
    bool has_hit = true;
    size_t records = 0;
    std::optional<int> chunk;
    int64_t declared = 0;
    int shift = 0;  // of the decoded payload
};

void PrintTo(const ScanCase& value, std::ostream* out) { *out << value.name; }

Bytes one_fork_page() { return fork_page({kPull}); }

// A character-pool page whose header says `count` but whose first record
// has step 200.
Bytes bad_step_page(uint32_t count) {
    // Step 200 is above the limit of 100, so no record is read, yet the header's count is still
    // reported.
    return monopoly_page(count, test::monopoly_record_bytes(static_cast<int32_t>(200), "A", {"A"}, "P1", 1));
}

std::vector<ScanCase> scan_cases() {
    const Bytes page = monopoly_page({kRoll, kRoll});
    const Bytes fork = one_fork_page();
    std::vector<ScanCase> cases;
    // The weapon page takes 56 bytes and fits behind the first 32 in both payloads, so the size
    // limit alone decides between them.
    cases.push_back({"payload_of_91_bytes_is_not_scanned", Payload(91).shifted(0, 0, fork).bytes(), false, 0, {}, 0, 0});
    cases.push_back({"payload_of_92_bytes_is_scanned", Payload(92).shifted(0, 0, fork).bytes(), true, 1, {}, 1, 0});
    for (int shift = 0; shift < 8; ++shift) {
        cases.push_back({"page_at_shift_" + std::to_string(shift),
                         Payload(200).page(shift, 30, page, 0x0102).bytes(), true, 2, 0x0102, 2, shift});
    }
    // The batch number is two little-endian bytes starting 18 before the character marker, so a
    // marker at 17 has no room for it.
    cases.push_back({"marker_at_17_has_no_batch_number", Payload(200).shifted(0, 17, page).bytes(), true, 2, {}, 2, 0});
    cases.push_back({"marker_at_18_reads_positions_0_and_1", Payload(200).page(0, 18, page, 0xBEEF).bytes(), true, 2,
                     0xBEEF, 2, 0});
    // A second number stands 18 bytes before the marker; getting 0x7777 would mean that the
    // character layout's distance was used for a weapon page, whose distance is 9.
    cases.push_back({"weapon_page_reads_9_bytes_before_its_marker",
                     Payload(200).page(2, 40, fork, 0x0203, 9).shifted(2, 40 - 18, test::u16le(0x7777)).bytes(), true,
                     1, 0x0203, 1, 2});
    cases.push_back({"weapon_marker_at_8_has_no_batch_number", Payload(200).shifted(1, 8, fork).bytes(), true, 1, {}, 1,
                     1});
    // A count of 51 voids the character page, which leaves the weapon page to supply the records
    // and the batch number.
    cases.push_back({"both_markers_and_51_declared_read_the_weapon_page",
                     Payload(300)
                         .page(4, 30, monopoly_page(51, test::monopoly_record_bytes(kRoll)), 0x0909)
                         .page(4, 150, fork, 0x0005, 9)
                         .bytes(),
                     true, 1, 0x0005, 1, 4});
    cases.push_back({"both_markers_with_character_records_ignore_the_weapon_page",
                     Payload(300).page(5, 150, fork, 0x0005, 9).page(5, 30, page, 0x0011).bytes(), true, 2, 0x0011, 2,
                     5});
    // A fallback carries no batch number, even though 0x0404 is planted for this page.
    cases.push_back({"zero_declared_is_a_fallback",
                     Payload(200).page(0, 40, monopoly_page(0, test::monopoly_record_bytes(kRoll)), 0x0404).bytes(),
                     true, 0, {}, 0, 0});
    cases.push_back({"bad_first_step_is_a_fallback_with_its_count", Payload(200).shifted(6, 40, bad_step_page(5)).bytes(),
                     true, 0, {}, 5, 6});
    cases.push_back({"a_later_shift_with_records_beats_an_earlier_fallback",
                     Payload(340).shifted(2, 20, bad_step_page(5)).page(5, 150, page, 0x0033).bytes(), true, 2, 0x0033,
                     2, 5});
    // The first fallback is kept: the count is 5 from shift 2, not 7 from shift 5.
    cases.push_back({"two_fallbacks_give_the_lower_shift",
                     Payload(300).shifted(2, 20, bad_step_page(5)).shifted(5, 150, bad_step_page(7)).bytes(), true, 0,
                     {}, 5, 2});
    // Bytes 10 to 22 come before the realigned part, so a raw search matches but no marker shows
    // up after realigning.
    cases.push_back({"short_marker_only_in_the_header_bytes", Payload(200).raw(10, text_bytes("LotteryRecord")).bytes(),
                     false, 0, {}, 0, 0});
    cases.push_back({"a_pattern_without_a_marker", Payload(200).raw(80, raw_patterns()[3]).bytes(), false, 0,
                     {}, 0, 0});
    cases.push_back({"short_marker_alone_is_a_fallback",
                     Payload(200).shifted(7, 60, text_bytes("LotteryRecord")).bytes(), true, 0, {}, 0, 7});
    // The ticks of the second record end in the payload's last byte, which
    // the realignment cannot read: the page is incomplete.
    cases.push_back({"page_ending_in_the_last_byte_is_incomplete",
                     Payload(32 + 40 + page.size()).page(0, 40, page, 0x0001).bytes(), true, 1, 0x0001, 2, 0});
    cases.push_back({"page_ending_one_byte_earlier_is_whole",
                     Payload(32 + 40 + page.size() + 1).page(0, 40, page, 0x0001).bytes(), true, 2, 0x0001, 2, 0});
    cases.push_back({"one_record_ending_in_the_last_byte_is_a_fallback",
                     Payload(32 + 40 + monopoly_page({kRoll}).size()).shifted(0, 40, monopoly_page({kRoll})).bytes(),
                     true, 0, {}, 1, 0});
    return cases;
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, FindsThePage) {
    const ScanCase& c = GetParam();
    const std::optional<GachaPageHit> hit = scan_lottery(c.payload);
    ASSERT_EQ(hit.has_value(), c.has_hit);
    if (!hit) {
        return;
    }
    EXPECT_EQ(hit->records.size(), c.records);
    EXPECT_EQ(hit->chunk, c.chunk);
    EXPECT_EQ(hit->declared, c.declared);
    EXPECT_EQ(hit->decoded, realigned(c.payload, c.shift));
    // The first condition matters for a fallback that declares 0, where 0 < 0 would call the page
    // complete.
    EXPECT_EQ(hit->is_incomplete(), c.records == 0 || static_cast<int64_t>(c.records) < c.declared);
}

INSTANTIATE_TEST_SUITE_P(Payloads, ScanTable, ::testing::ValuesIn(scan_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ScanLottery, RecordsComeInPageOrder) {
    std::vector<GachaRecord> records;
    for (int i = 0; i < 50; ++i) {
        records.push_back(GachaRecord::fork("Item_" + std::to_string(i), "ForkLottery_1", test::T0 + i));
    }
    const Bytes page = fork_page(records);
    // The four spare bytes leave room for the bits that shift 3 pushes past the page and for the
    // payload's last byte, which cannot be read.
    const auto hit = scan_lottery(Payload(32 + 40 + page.size() + 4).page(3, 40, page, 7, 9).bytes());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->records, records);
    EXPECT_FALSE(hit->is_incomplete());
}

// The prefilter against realigning every shift whose pattern a plain search
// finds, on payloads with pages, page pieces and patterns planted at random.
std::optional<GachaPageHit> every_shift_scan(const Bytes& data) {
    // Besides matching the scan's size limit, this keeps the lengths computed below from wrapping.
    if (data.size() < 92) {
        return std::nullopt;
    }
    std::optional<GachaPageHit> fallback;
    for (int shift = 0; shift < 8; ++shift) {
        const auto& pattern = raw_patterns()[static_cast<size_t>(shift)];
        if (std::search(data.begin(), data.end(), pattern.begin(), pattern.end()) == data.end()) {
            continue;
        }
        Bytes decoded = realigned(data, shift);
        // The last decoded byte is left out of parsing, but the hit still returns decoded in full.
        const std::span<const uint8_t> page = std::span<const uint8_t>(decoded).first(decoded.size() - 1);
        PageRead read = parse_lottery_payload(page);
        std::string_view marker = gacha::MARKER;
        size_t prefix = 18;
        auto contains = [&](std::string_view text) {
            return std::search(page.begin(), page.end(), text.begin(), text.end(),
                               [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); }) != page.end();
        };
        // The weapon page is tried only when the character page gave no record. Replacing read
        // also replaces declared, so a fallback then reports the weapon page's count.
        if (read.records.empty() && contains(gacha::FORK_MARKER)) {
            read = parse_fork_payload(page);
            marker = gacha::FORK_MARKER;
            prefix = 9;
        }
        if (!read.records.empty()) {
            const auto at = std::search(page.begin(), page.end(), marker.begin(), marker.end(),
                                        [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
            const auto idx = static_cast<size_t>(at - page.begin());
            std::optional<int> chunk;
            if (idx >= prefix) {
                // Low byte first: 02 01 gives 2 + 256 * 1 = 0x0102.
                chunk = page[idx - prefix] + 256 * page[idx - prefix + 1];
            }
            return GachaPageHit{std::move(read.records), chunk, read.declared, decoded};
        }
        // The loop goes on after a fallback, since a later shift may still hold records; the
        // lowest shift's fallback is returned if none does.
        if (!fallback && contains(gacha::SHORT_MARKER)) {
            fallback = GachaPageHit{{}, std::nullopt, read.declared, decoded};
        }
    }
    return fallback;
}

TEST(ScanLottery, AgreesWithRealigningEveryShiftThatHoldsAPattern) {
    const std::vector<Bytes> parts = {monopoly_page({kRoll}), one_fork_page(), bad_step_page(3),
                                      text_bytes("LotteryRecord"), raw_patterns()[2], raw_patterns()[6],
                                      monopoly_page(51, Bytes{})};
    // The fixed seed makes a build repeat its rounds, so the round number in a failure is enough
    // to find the payload again.
    std::mt19937 random(1913);
    int hits = 0;
    for (int round = 0; round < 3000; ++round) {
        // Sizes run from 80 to 339, so some fall below the 92-byte limit.
        const size_t size = 80 + random() % 260;
        Payload payload(size, static_cast<uint8_t>(random()));
        for (int i = static_cast<int>(random() % 4); i > 0; --i) {
            const Bytes& part = parts[random() % parts.size()];
            if (random() % 4 == 0 && part.size() <= size) {
                payload.raw(random() % (size - part.size() + 1), part);
            } else if (size > 33 + part.size()) {
                // The size check above keeps this modulus at 1 or more and the part clear of the
                // payload's last byte.
                payload.shifted(static_cast<int>(random() % 8), random() % (size - 33 - part.size()), part);
            }
        }
        const auto expected = every_shift_scan(payload.bytes());
        const auto got = scan_lottery(payload.bytes());
        ASSERT_EQ(got.has_value(), expected.has_value()) << round;
        if (got) {
            ++hits;
            EXPECT_EQ(got->records, expected->records) << round;
            EXPECT_EQ(got->chunk, expected->chunk) << round;
            EXPECT_EQ(got->declared, expected->declared) << round;
            EXPECT_EQ(got->decoded, expected->decoded) << round;
        }
    }
    // Without enough hits the two scans would mostly agree on finding nothing, and the comparison
    // would prove little.
    EXPECT_GT(hits, 800);
}

}  // namespace
}  // namespace vyx
