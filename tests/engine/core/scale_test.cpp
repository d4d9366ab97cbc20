// Cost that grows with outside input: the per-character statistics map, the
// character table's lookups and the duplicate window cost a number of key
// comparisons in proportion to the number of keys or hits, whatever the
// keys and however many hits share a time stamp.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/base/key_index.h"
#include "engine/combat/characters.h"
#include "engine/core/vyx_core.h"
#include "fake_capture_engine_helpers.h"
#include "support/hit_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// prefix + decimal i (GCC 12 warns falsely on a literal + std::to_string).
std::string numbered_text(const char* prefix, size_t i) {
    std::string text(prefix);
    text += std::to_string(i);
    return text;
}

std::string name(size_t i) { return numbered_text("c", i); }

uint64_t ordered_map_compares(size_t count) {
    const uint64_t before = key_compare_count();
    CharStatsMap map;
    for (size_t round = 0; round < 3; ++round) {
        for (size_t i = 0; i < count; ++i) map[name(i)].hits += 1;
    }
    EXPECT_EQ(map.size(), count);
    EXPECT_EQ(map.find("absent"), nullptr);
    return key_compare_count() - before;
}

TEST(OrderedMapScale, KeepsFirstInsertionOrderAcrossTheIndexedSize) {
    for (const size_t count : {size_t{2}, OrderedMap<int>::linear_entries + 1, size_t{1000}}) {
        OrderedMap<int> map;
        for (size_t i = count; i-- > 0;) map[name(i)] = static_cast<int>(i);
        map[name(count - 1)] += 100;  // an existing key keeps its place
        OrderedMap<int> copy = map;
        copy["late"] = -1;
        ASSERT_EQ(map.size(), count);
        ASSERT_EQ(copy.size(), count + 1);
        EXPECT_EQ(map.find("late"), nullptr);
        size_t position = 0;
        for (const auto& [key, value] : map) {
            const size_t i = count - 1 - position++;
            EXPECT_EQ(key, name(i));
            EXPECT_EQ(value, static_cast<int>(i) + (i == count - 1 ? 100 : 0));
            const auto in_copy = std::next(copy.begin(), static_cast<long>(position - 1));
            EXPECT_EQ(copy.find(key), &in_copy->second);
        }
        EXPECT_EQ(*copy.find("late"), -1);
        EXPECT_EQ(copy.begin()->first, name(count - 1));
    }
}

TEST(OrderedMapScale, KeyComparisonsGrowInProportionToTheKeys) {
    const uint64_t small = ordered_map_compares(5000);
    const uint64_t large = ordered_map_compares(20000);
    ASSERT_GT(small, 0u);
    EXPECT_LE(large, 5 * small) << small << " then " << large;
}

// A characters.json with count entries "1".."count", and the comparisons of
// loading it and resolving every id, one unknown id per entry included.
uint64_t character_table_compares(const TempBaseDir& base, size_t count) {
    const auto path = base.path() / (numbered_text("characters_", count) + ".json");
    {
        std::ofstream out(path, std::ios::binary);
        out << "{\"characters\": {";
        for (size_t i = 1; i <= count; ++i) {
            out << (i > 1 ? ", " : "") << "\"" << i << "\": {\"name_zh\": \"名" << i << "\", \"name_en\": \"N" << i
                << "\"}";
        }
        out << "}}";
    }
    const uint64_t before = key_compare_count();
    const CharacterTable table = CharacterTable::load(path);
    EXPECT_EQ(table.entries().size(), count);
    for (size_t i = 1; i <= count; ++i) {
        EXPECT_EQ(table.resolve(std::to_string(i)), numbered_text("名", i));
        EXPECT_EQ(table.resolve(numbered_text("x", i)), numbered_text("x", i));
    }
    return key_compare_count() - before;
}

TEST(CharacterTableScale, LoadingAndResolvingGrowInProportionToTheEntries) {
    TempBaseDir base;
    const uint64_t small = character_table_compares(base, 5000);
    const uint64_t large = character_table_compares(base, 20000);
    ASSERT_GT(small, 0u);
    EXPECT_LE(large, 5 * small) << small << " then " << large;
}

// Hits that all arrive at one time stamp, each with its own damage: none is
// a duplicate, and the window holds every one of them.
class DuplicateWindowScale : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_unique<FakeClock>(100.0);
        fixture_ = std::make_unique<CoreWithFake>();
        core().start();
        fixture_->engine().set_local_ip(std::string("192.168.1.5"));
    }
    VyxCore& core() { return *fixture_->core; }
    void hit(uint32_t damage) {
        RecordSpec spec;
        spec.f0_bits = float_bits(static_cast<float>(damage));
        OwnedPacket owned = make_packet("192.168.1.5", payload_with(spec, 400, 5));
        core().packet_callback(owned.packet);
    }
    size_t kept() {
        return core().with_combat([](const CombatState& c) { return c.all_hits.size(); });
    }
    size_t window() {
        return core().with_combat([](const CombatState& c) {
            EXPECT_EQ(c.recent_keys.size(), c.recent_hits.size());
            return c.recent_hits.size();
        });
    }
    // Comparisons of count hits at one time stamp, after a reset.
    uint64_t compares_at_one_stamp(uint32_t count) {
        core().reset();
        const uint64_t before = key_compare_count();
        for (uint32_t i = 1; i <= count; ++i) hit(i);
        const uint64_t compares = key_compare_count() - before;
        EXPECT_EQ(kept(), count);
        return compares;
    }

    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<CoreWithFake> fixture_;
};

TEST_F(DuplicateWindowScale, EqualStampsKeepTheTimeRule) {
    for (uint32_t i = 1; i <= 3000; ++i) hit(i);
    EXPECT_EQ(kept(), 3000u);
    EXPECT_EQ(window(), 3000u);
    // Every earlier key still stands in the window at this stamp.
    hit(1);
    hit(2999);
    EXPECT_EQ(kept(), 3000u);
    // 49 ms later still a duplicate; 50 ms later the whole window is gone.
    FakeClock::advance(0.049);
    hit(1500);
    EXPECT_EQ(kept(), 3000u);
    FakeClock::advance(0.001);
    hit(1500);
    EXPECT_EQ(kept(), 3001u);
    EXPECT_EQ(window(), 1u);
}

TEST_F(DuplicateWindowScale, KeyComparisonsGrowInProportionToTheHits) {
    const uint64_t small = compares_at_one_stamp(4000);
    const uint64_t large = compares_at_one_stamp(16000);
    ASSERT_GT(small, 0u);
    EXPECT_LE(large, 5 * small) << small << " then " << large;
}

}  // namespace
}  // namespace vyx::test
