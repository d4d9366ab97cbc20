// The rules that the report's readers share: the combat duration of a hit
// list and its shape errors.
#include "engine/reports/report_rules.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

json::Value parse(const char* text) {
    json::ParseResult parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error << "\n" << text;
    // A text that does not parse fails the test but yields a null value, so the caller can go on
    // without dereferencing an empty result.
    return parsed ? *parsed.value : json::Value();
}

TEST(ReportRules, CombatDurationTakesTheListEndsAsTheyLie) {
    const struct {
        const char* report;
        double seconds;
    } cases[] = {
        {R"({})", 0.0},
        {R"({"hits": []})", 0.0},
        {R"({"hits": [{"elapsed": 5.0}]})", 0.0},
        {R"({"hits": [{"elapsed": 1.5}, {"elapsed": 99.0}, {"elapsed": 10.0}]})", 8.5},
        {R"({"hits": [{"elapsed": 10.0}, {"elapsed": 4.0}]})", 0.0},
        {R"({"hits": [{}, {"elapsed": 3.25}]})", 3.25},
        {R"({"hits": [{"elapsed": 2}, {"elapsed": 7}]})", 5.0},
    };
    // Only the ends count: 10.0 - 1.5 gives 8.5 although 99.0 lies between them. A list running
    // backwards gives 0.0 and not -6, and a missing elapsed counts as 0.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(compute_combat_duration(parse(c.report)), c.seconds) << c.report;

    // A wrong kind throws, unlike a missing key, which counts as zero.
    for (const char* bad : {R"([])", R"({"hits": {"a": 1}})", R"({"hits": [1, 2]})",
                            R"({"hits": [{"elapsed": "1"}, {"elapsed": 2}]})"}) {
        EXPECT_THROW(compute_combat_duration(parse(bad)), ReportShapeError) << bad;
    }
}

}  // namespace
}  // namespace vyx
