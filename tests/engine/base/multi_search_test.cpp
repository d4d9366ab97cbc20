// The one-pass pattern search against a plain search per pattern.
#include "engine/base/multi_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vyx {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the expected mask the slow way: each usable pattern gets its own std::search over the
// data, and a hit sets the bit numbered by its tag. Patterns that share a tag set the same bit, so
// the mask tells which tags occur, not how often.
uint64_t naive_tags(const std::vector<MultiPatternSearch::Pattern>& patterns, const Bytes& data) {
    uint64_t found = 0;
    for (const auto& pattern : patterns) {
        // The same patterns are left out here as in the class under test, or the masks would
        // differ. The tag bound also keeps the shift below 64, where it would be undefined.
        if (pattern.bytes.size() < 2 || pattern.tag > 63) {
            continue;
        }
        if (std::search(data.begin(), data.end(), pattern.bytes.begin(), pattern.bytes.end()) != data.end()) {
            found |= uint64_t{1} << pattern.tag;
        }
    }
    return found;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(MultiPatternSearch, StrideIsTheShortestLengthMinusOne) {
    // The shortest pattern has 5 bytes, so the stride is 4.
    EXPECT_EQ(MultiPatternSearch({{text("Boss0"), 0}, {text("AdvVision_"), 1}}).stride(), 4u);
    EXPECT_EQ(MultiPatternSearch({{text("ab"), 0}}).stride(), 1u);
    // A length of 40 would give 39; the stride stops at 16.
    EXPECT_EQ(MultiPatternSearch({{text(std::string(40, 'x')), 0}}).stride(), 16u);
    // Too short or badly tagged patterns take no part.
    MultiPatternSearch ignored({{text("a"), 0}, {text("abc"), 64}, {text("abcdef"), 5}});
    // Only "abcdef" counts, 6 - 1 = 5. Had "abc" counted, the stride would be 2.
    EXPECT_EQ(ignored.stride(), 5u);
    EXPECT_EQ(ignored.present_tags(text("..a..abc..")), 0u);
    EXPECT_EQ(ignored.present_tags(text("xxabcdef")), uint64_t{1} << 5);
}

TEST(MultiPatternSearch, FindsPatternsAtEveryPositionOfTheBuffer) {
    const std::vector<MultiPatternSearch::Pattern> patterns = {
        {text("Boss0"), 3}, {text("LotteryRecord"), 7}, {text("Abyss_"), 3}, {Bytes{0xDE, 0xE8, 0xE8}, 63}};
    const MultiPatternSearch search(patterns);
    for (const auto& pattern : patterns) {
        // Buffers run from the exact pattern length to 39 bytes more, with the pattern at each
        // offset that fits, so matches flush with either end are covered.
        for (size_t size = pattern.bytes.size(); size < pattern.bytes.size() + 40; ++size) {
            for (size_t at = 0; at + pattern.bytes.size() <= size; ++at) {
                // The filler byte occurs in none of the patterns, so exactly one bit is expected.
                Bytes data(size, '.');
                std::copy(pattern.bytes.begin(), pattern.bytes.end(), data.begin() + static_cast<long>(at));
                EXPECT_EQ(search.present_tags(data), uint64_t{1} << pattern.tag) << size << " " << at;
            }
        }
    }
    EXPECT_EQ(search.present_tags({}), 0u);
    EXPECT_EQ(search.present_tags(text("B")), 0u);
    EXPECT_EQ(search.present_tags(text("Boss")), 0u);
}

// Random patterns planted, cut short and overlapping in random data over a
// small alphabet, so that windows of the bitmap turn up all the time.
TEST(MultiPatternSearch, AgreesWithAPlainSearchOnRandomInput) {
    // The fixed seed makes a failing round and trial repeatable.
    std::mt19937 random(19);
    for (int round = 0; round < 300; ++round) {
        const uint8_t alphabet = static_cast<uint8_t>(2 + random() % 5);
        std::vector<MultiPatternSearch::Pattern> patterns;
        const size_t count = 1 + random() % 20;
        for (size_t i = 0; i < count; ++i) {
            Bytes bytes(2 + random() % 9);
            for (auto& b : bytes) {
                b = static_cast<uint8_t>('a' + random() % alphabet);
            }
            patterns.push_back({bytes, static_cast<unsigned>(random() % 64)});
        }
        const MultiPatternSearch search(patterns);
        for (int trial = 0; trial < 20; ++trial) {
            Bytes data(random() % 120);
            for (auto& b : data) {
                // Data draws from one letter more than the patterns do, so some bytes can belong
                // to no match.
                b = static_cast<uint8_t>('a' + random() % (alphabet + 1));
            }
            if (!data.empty() && random() % 2 == 0) {
                const auto& planted = patterns[random() % patterns.size()].bytes;
                const size_t at = random() % data.size();
                // A plant near the end is cut off: 8 bytes put at offset 117 of 119 leave only the
                // first 2.
                for (size_t i = 0; i < planted.size() && at + i < data.size(); ++i) {
                    data[at + i] = planted[i];
                }
            }
            ASSERT_EQ(search.present_tags(data), naive_tags(patterns, data)) << round << " " << trial;
        }
    }
}

}  // namespace
}  // namespace vyx
