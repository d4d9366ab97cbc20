/*
 * Checks the text made from numbers: fixed decimals, comma grouping, compact and short forms with
 * a magnitude suffix, clock times and millisecond offsets. Most tests are tables of a value and
 * its exact text, picked at rounding edges. Fixed formatting is also compared with printf over
 * random values, and the short form with its published list of shapes. Rounding comes before the
 * choice of commas or suffix, so a value that rounds up to a thousand is written as one.
 */
#include "engine/base/format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vyx {
namespace {

struct FixedCase {
    const char* name;
    double value;
    int decimals;
    const char* expected;
};

TEST(FormatFixed, RoundsHalfToEvenOnTheExactBinaryValue) {
    // Ties go to the even digit: 0.125 lies exactly between 0.12 and 0.13 and gives 0.12, while
    // 0.375 gives 0.38. A decimal that only looks like a tie follows its stored value: 2.675 is
    // held slightly below and gives 2.67, and 3.45 slightly above and gives 3.5.
    const FixedCase cases[] = {
        {"exact tie down to even", 0.5, 0, "0"},
        {"exact tie up to even", 1.5, 0, "2"},
        {"exact tie 2.5", 2.5, 0, "2"},
        {"exact tie 3.5", 3.5, 0, "4"},
        {"exact tie at 2 decimals", 0.125, 2, "0.12"},
        {"exact tie at 2 decimals up", 0.375, 2, "0.38"},
        {"below the tie in binary", 2.675, 2, "2.67"},
        {"exact tie 95.25", 95.25, 1, "95.2"},
        {"exact tie 0.0625", 0.0625, 3, "0.062"},
        {"above the tie in binary", 3.45, 1, "3.5"},
        {"hps 12.34", 12.34, 1, "12.3"},
        {"large tie", 1234567.5, 0, "1234568"},
        {"whole number gets its decimals", 7.0, 2, "7.00"},
        {"negative", -12.25, 1, "-12.2"},
        {"negative rounding to zero keeps its sign", -0.3, 0, "-0"},
        {"zero", 0.0, 1, "0.0"},
        {"negative decimals count as none", 2.5, -3, "2"},
        {"huge", 1e20, 0, "100000000000000000000"},
        {"nan", std::nan(""), 1, "nan"},
        {"inf", std::numeric_limits<double>::infinity(), 0, "inf"},
        {"-inf", -std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.expected) << c.name;
    }
}

TEST(FormatFixed, LargestDoubleFitsTheBuffer) {
    const std::string text = format_fixed(std::numeric_limits<double>::max(), 3);
    // The largest double, about 1.8e308, has 309 digits before the point; the point and three
    // zeros add 4. The negative one without decimals is 309 digits plus the sign, 310.
    EXPECT_EQ(text.size(), 309u + 4u);
    EXPECT_EQ(text.substr(0, 5), "17976");
    EXPECT_EQ(text.substr(text.size() - 4), ".000");
    EXPECT_EQ(format_fixed(-std::numeric_limits<double>::max(), 0).size(), 310u);
}

// glibc's printf converts the exact binary value too, by its own code: an
// independent oracle for random values and for exact ties.
std::string printf_fixed(double value, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

TEST(FormatFixed, AgreesWithPrintf) {
    // A fixed seed, so that a failing value comes up again on the next run.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> magnitude(-6.0, 12.0);
    std::uniform_int_distribution<int> decimals_of(0, 6);
    for (int i = 0; i < 20000; ++i) {
        // The exponent is drawn evenly from -6 to 12, so tiny and large values are equally likely;
        // drawing the value itself evenly would leave hardly any small ones. Odd rounds are
        // negative.
        const double value = std::pow(10.0, magnitude(random)) * ((i & 1) ? -1.0 : 1.0);
        const int decimals = decimals_of(random);
        ASSERT_EQ(format_fixed(value, decimals), printf_fixed(value, decimals)) << value << " at " << decimals;
    }
    for (int n = 0; n < 4000; ++n) {
        const double value = (n + 0.5) / 8.0;  // exact ties at 0 to 2 decimals
        for (int decimals = 0; decimals < 3; ++decimals) {
            ASSERT_EQ(format_fixed(value, decimals), printf_fixed(value, decimals)) << value;
        }
    }
}

struct GroupCase {
    const char* input;
    const char* expected;
};

TEST(GroupThousands, InsertsCommasIntoTheIntegerPart) {
    // The input is text, so the cases cover what surrounds the digits: a sign is not counted as
    // one (-999 gets no comma), digits after the point are left ungrouped, and nan, -inf and empty
    // text pass through unchanged.
    const GroupCase cases[] = {
        {"0", "0"},
        {"999", "999"},
        {"1000", "1,000"},
        {"1234567", "1,234,567"},
        {"-1000", "-1,000"},
        {"-999", "-999"},
        {"1234567.25", "1,234,567.25"},
        {"123456.7891", "123,456.7891"},
        {"100000000000000000000", "100,000,000,000,000,000,000"},
        {"nan", "nan"},
        {"-inf", "-inf"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(group_thousands(c.input), c.expected) << c.input;
    }
}

TEST(FormatGrouped, RoundsThenGroups) {
    EXPECT_EQ(format_grouped(1234567.4), "1,234,567");
    EXPECT_EQ(format_grouped(1234567.5), "1,234,568");
    EXPECT_EQ(format_grouped(2500.5), "2,500");  // tie to even
    // Grouping before rounding would miss this comma: 999.5 has three integer digits, but its tie
    // goes to the even 1000.
    EXPECT_EQ(format_grouped(999.5), "1,000");
    EXPECT_EQ(format_grouped(1234.5678, 2), "1,234.57");
    EXPECT_EQ(format_grouped(int64_t{1234567}), "1,234,567");
    EXPECT_EQ(format_grouped(int64_t{-1234567}), "-1,234,567");
    // The smallest int64_t has no positive counterpart in its own type, so its sign cannot be
    // split off by a plain negation.
    EXPECT_EQ(format_grouped(std::numeric_limits<int64_t>::min()), "-9,223,372,036,854,775,808");
}

TEST(FormatCompact, StepsUpAtTheRoundedThousand) {
    // The suffix is chosen after rounding: 999960 would read 1000.0K with one decimal, so it
    // becomes 1.00M, and 999999999999 would read 1000.00B and becomes 1.00T. K takes one decimal
    // and the larger suffixes two, with an exponent from 1e15 on. The small_decimals value applies
    // below a thousand, as in 27.2.
    const struct {
        double value;
        int small_decimals;
        const char* expected;
    } cases[] = {
        {0, 0, "0"},
        {999.4, 0, "999"},
        {999.5, 0, "1.0K"},  // 999.5 rounds to 1000 (tie to even)
        {27.25, 1, "27.2"},
        {48992, 0, "49.0K"},
        {197146, 0, "197.1K"},
        {999960, 0, "1.00M"},
        {354856177, 0, "354.86M"},
        {999999999999, 0, "1.00T"},
        {354856177000, 0, "354.86B"},
        {1e15, 0, "1.00e15"},
        {9223372036854775807.0, 0, "9.22e18"},
        {-48992, 0, "-49.0K"},
        {std::numeric_limits<double>::infinity(), 0, "inf"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_compact(c.value, c.small_decimals), c.expected) << c.value;
        // The longest texts in the table, such as 354.86M, have seven characters, so the limit
        // leaves one for a minus sign.
        EXPECT_LE(format_compact(c.value, c.small_decimals).size(), 8u) << c.value;
    }
}

TEST(FormatShort, NeverMoreThanFourCharacters) {
    // Decimals are dropped when they do not fit: 123.4 asked for with one decimal gives 123. Plain
    // digits last up to 9999, then the suffix starts, so 12345 gives 12K. Rounding may again move
    // up a step: 999500 would be 1000K and becomes 1.0M.
    const struct {
        double value;
        int small_decimals;
        const char* expected;
    } cases[] = {
        {0, 0, "0"},         {27.25, 1, "27.2"},         {123.4, 1, "123"},       {999.4, 0, "999"},
        {999.5, 0, "1000"},  {9999.4, 0, "9999"},        {12345, 0, "12K"},       {48992, 0, "49K"},
        {197146, 0, "197K"}, {999500, 0, "1.0M"},        {354856177, 0, "355M"},  {999999999999, 0, "1.0T"},
        {1e15, 0, "1e15"},   {9223372036854775807.0, 0, "9e18"}, {-48992, 0, "-49K"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_short(c.value, c.small_decimals), c.expected) << c.value;
}

// Whatever the value, its short text fits the place measured from the
// shapes: with the sign dropped, the digits written "0" and the leading
// digits made up to four characters, it is one of them.
TEST(FormatShort, EveryTextHasOneOfTheShapes) {
    const auto& shapes = format_short_shapes();
    // Reduces a text to its shape. For example -49K loses its sign, becomes 00K and is padded to
    // 000K, and 27.2 becomes 00.0. Only texts that start with a digit are padded, so something
    // like inf would keep its length and fail to match.
    const auto shape_of = [](std::string text) {
        if (!text.empty() && text[0] == '-') text.erase(0, 1);
        for (char& c : text) {
            if (c >= '0' && c <= '9') c = '0';
        }
        while (text.size() < 4 && !text.empty() && text[0] == '0') text.insert(0, 1, '0');
        return text;
    };
    std::vector<double> values = {0.0, 0.04, 0.05, 0.96, 9.95, 27.25, 99.94, 99.96};
    for (double power = 1; power < 1e100; power *= 10) {
        // The mantissas sit on both sides of the points where rounding adds a digit, such as
        // 9.9449 and 9.95, or 999.4 and 999.6, and are repeated at every power of ten.
        for (const double mantissa : {1.0, 1.2345, 9.4, 9.9449, 9.95, 9.9951, 99.4, 99.5, 999.4, 999.6}) {
            // With a single mantissa digit, 9.5e99 and above could round up to 1e100, whose three
            // exponent digits make five characters.
            if (mantissa * power >= 9.5e99) continue;
            values.push_back(mantissa * power);
            values.push_back(-mantissa * power);
        }
    }
    // Misfits are collected instead of stopping at the first, so one failure lists every text
    // without a shape.
    std::vector<std::string> without_shape;
    for (const double value : values) {
        for (const int small_decimals : {0, 1}) {
            const std::string text = format_short(value, small_decimals);
            if (std::find(shapes.begin(), shapes.end(), shape_of(text)) == shapes.end()) without_shape.push_back(text);
        }
    }
    EXPECT_THAT(without_shape, ::testing::IsEmpty());
}

struct ClockCase {
    int64_t seconds;
    const char* m_ss;
    const char* mm_ss;
};

TEST(FormatMinutes, BothWidths) {
    // Minutes never turn into hours (3725 gives 62:05), and from 6000 seconds on the text grows
    // wider. Negative times round down to the minute: -5 is minute -1 plus 55 seconds, hence
    // -1:55, where the sign already fills the second place of the wide form.
    const ClockCase cases[] = {
        {0, "0:00", "00:00"},     {5, "0:05", "00:05"},       {60, "1:00", "01:00"},
        {65, "1:05", "01:05"},    {70, "1:10", "01:10"},      {600, "10:00", "10:00"},
        {3725, "62:05", "62:05"}, {4500, "75:00", "75:00"},   {5999, "99:59", "99:59"},
        {6000, "100:00", "100:00"}, {-5, "-1:55", "-1:55"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_m_ss(c.seconds), c.m_ss) << c.seconds;
        EXPECT_EQ(format_mm_ss(c.seconds), c.mm_ss) << c.seconds;
    }
}

struct OffsetCase {
    double seconds;
    const char* expected;
};

TEST(FormatOffsetMs, TruncatesToMilliseconds) {
    // Values that are not finite read as offset zero. 59.9999 must stay at 59.999, since rounding
    // to the millisecond would carry it into the next minute.
    const OffsetCase cases[] = {
        {0.0, "+00:00.000"},
        {65.25, "+01:05.250"},
        {3600.0, "+60:00.000"},
        {0.0015, "+00:00.001"},       // truncated, not rounded
        {59.9999, "+00:59.999"},
        {6000.5, "+100:00.500"},
        {std::nan(""), "+00:00.000"},
        {std::numeric_limits<double>::infinity(), "+00:00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_offset_ms(c.seconds), c.expected) << c.seconds;
    }
    // A binary error below the microsecond is no real fraction: the value
    // just under a whole second reads as that second, in three digits.
    EXPECT_EQ(format_offset_ms(std::nextafter(1.0, 0.0)), "+00:01.000");
    // The carry has to reach the minutes as well: the text is 01:00.000 and never 00:60.000.
    EXPECT_EQ(format_offset_ms(std::nextafter(60.0, 0.0)), "+01:00.000");
}

// Offsets are differences of times stored to the millisecond; neither side
// is exact in binary, and the difference must still read as its decimal.
TEST(FormatOffsetMs, DifferencesOfMillisecondTimesPrintExactly) {
    // Plain truncation could lose a millisecond here: if 5.137 - 0.014 comes out a hair under
    // 5.123, cutting it off would print 122. The bases vary so that the error can fall on either
    // side, and 3723.999 - 0.333 = 3723.666 checks the split into 62 minutes and 3.666 seconds.
    const struct {
        double elapsed;
        double base;
        const char* expected;
    } cases[] = {
        {5.123, 0.0, "+00:05.123"},
        {5.137, 0.014, "+00:05.123"},
        {5.228, 0.105, "+00:05.123"},
        {0.3, 0.1, "+00:00.200"},
        {1.001, 0.0, "+00:01.001"},
        {100.007, 40.004, "+01:00.003"},
        {3723.999, 0.333, "+62:03.666"},
        {86400.001, 0.0, "+1440:00.001"},
        {0.1, 0.3, "+00:00.800"},  // a step back: the fraction above the floor, as before
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_offset_ms(c.elapsed - c.base), c.expected) << c.elapsed << " - " << c.base;
    }
}

}  // namespace
}  // namespace vyx
