// A report with many character names opens at a cost in proportion to its
// size: the per-character statistics are found by an index, not a search.
#include "engine/reports/load_report.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/key_index.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// prefix + decimal i (GCC 12 warns falsely on a literal + std::to_string).
std::string numbered_text(const char* prefix, size_t i) {
    std::string text(prefix);
    text += std::to_string(i);
    return text;
}

// Key comparisons of loading a report whose count hits each have a name of
// their own, and of looking each name up in the result.
uint64_t compares_for(const test::TempBaseDir& base, size_t count) {
    const auto path = base.path() / (numbered_text("names_", count) + ".json");
    {
        std::ofstream out(path, std::ios::binary);
        out << "{\"version\": 4, \"hits\": [";
        for (size_t i = 0; i < count; ++i) {
            out << (i ? ", " : "") << "{\"F0\": {\"int\": " << (i + 1) << "}, \"ge_handle\": 7, \"elapsed\": " << i
                << ".0, \"char_id\": \"9" << i << "\", \"char_name\": \"n" << i << "\"}";
        }
        out << "]}";
    }
    const uint64_t before = key_compare_count();
    const std::optional<LoadedReport> loaded = load_report(path);
    EXPECT_TRUE(loaded.has_value());
    if (!loaded) return 0;
    EXPECT_EQ(loaded->char_stats.size(), count);
    for (const auto& [name, stats] : loaded->char_stats) EXPECT_EQ(loaded->char_stats.find(name), &stats);
    return key_compare_count() - before;
}

TEST(LoadReportScale, ManyNamesCostInProportionToTheirNumber) {
    test::TempBaseDir base;
    const uint64_t small = compares_for(base, 4000);
    const uint64_t large = compares_for(base, 16000);
    ASSERT_GT(small, 0u);
    EXPECT_LE(large, 5 * small) << small << " then " << large;
}

}  // namespace
}  // namespace vyx
