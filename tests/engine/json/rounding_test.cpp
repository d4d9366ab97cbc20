#include "engine/json/rounding.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vyx {
namespace {

// ---- The slow, obviously correct reference ----

// |value| exactly, as decimal digits with the decimal point `fraction_digits`
// places from the right: a finite double is m * 2^e, and for e < 0 that is
// m * 5^-e / 10^-e.
struct ExactDecimal {
    std::string digits;  // most significant first, no sign
    size_t fraction_digits = 0;
};

void multiply_digits(std::string& digits, int factor) {
    int carry = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        const int product = (digits[i] - '0') * factor + carry;
        digits[i] = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    while (carry > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
}

ExactDecimal exact_decimal(double value) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // fraction * 2^53 is an exact integer below 2^53.
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    ExactDecimal result;
    result.digits = std::to_string(mantissa);
    for (; exponent > 0; --exponent) {
        multiply_digits(result.digits, 2);
    }
    for (; exponent < 0; ++exponent) {
        multiply_digits(result.digits, 5);
        ++result.fraction_digits;
    }
    if (result.digits.size() <= result.fraction_digits) {
        result.digits.insert(0, result.fraction_digits + 1 - result.digits.size(), '0');
    }
    return result;
}

// Rounds the exact decimal expansion by hand, half to even, and reads the
// resulting text with a correctly rounding reader.
double reference_round(double value, int decimals) {
    if (!std::isfinite(value)) {
        return value;
    }
    ExactDecimal exact = exact_decimal(value);
    const auto kept_fraction = static_cast<size_t>(decimals);
    while (exact.fraction_digits < kept_fraction + 1) {
        exact.digits.push_back('0');
        ++exact.fraction_digits;
    }
    const size_t cut = exact.digits.size() - exact.fraction_digits + kept_fraction;
    std::string kept = exact.digits.substr(0, cut);
    const std::string rest = exact.digits.substr(cut);
    const bool beyond_half = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool tie = rest[0] == '5' && !beyond_half;
    if (beyond_half || (tie && (kept.back() - '0') % 2 == 1)) {
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') {
            kept[--i] = '0';
        }
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    std::string text = std::signbit(value) ? "-" : "";
    text += kept.substr(0, kept.size() - kept_fraction);
    if (kept_fraction > 0) {
        text += '.';
        text += kept.substr(kept.size() - kept_fraction);
    }
    double result = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

// glibc's printf rounds the exact binary value, ties to even.
double printf_round(double value, int decimals) {
    char text[2048];
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    double result = 0.0;
    std::from_chars(text, text + length, result);
    return result;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string describe(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g at %d decimals", value, decimals);
    return text;
}

// ---- round_half_even ----

TEST(RoundHalfEven, Table) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    const Case cases[] = {
        {2.675, 2, 2.67},  // the double lies just below the tie
        {95.25, 1, 95.2},  // exact tie to the even digit
        {95.35, 1, 95.3},  // the double lies below 95.35
        {0.0625, 3, 0.062},
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {1234.5677490234375, 4, 1234.5677},
        {1.005, 2, 1.0},
        {0.5, 0, 0.0},
        {1.5, 0, 2.0},
        {2.5, 0, 2.0},
        {-2.5, 0, -2.0},
        {-1.5, 0, -2.0},
        {12.3456, 3, 12.346},
        {1.0 / 3.0, 3, 0.333},
        {2.0 / 3.0, 2, 0.67},
        {123.456, 1, 123.5},
        {99.95, 1, 100.0},  // 99.95 lies above the tie and carries into a new digit
        {9.5, 0, 10.0},
        {0.0001, 3, 0.0},
        {1e-300, 2, 0.0},
        {5e-324, 2, 0.0},
        {1e300, 2, 1e300},
        {4503599627370495.5, 0, 4503599627370496.0},
        {123456789.123456789, 20, 123456789.123456789},
        {0.1, 30, 0.1},
        {0.1, 1074, 0.1},
    };
    for (const Case& c : cases) {
        const double result = round_half_even(c.value, c.decimals);
        EXPECT_TRUE(same_bits(result, c.expected))
            << describe(c.value, c.decimals) << " gave " << describe(result, c.decimals);
    }
}

TEST(RoundHalfEven, SignsZerosAndNonFinite) {
    EXPECT_TRUE(same_bits(round_half_even(0.0, 2), 0.0));
    EXPECT_TRUE(same_bits(round_half_even(-0.0, 2), -0.0));
    EXPECT_TRUE(same_bits(round_half_even(-0.001, 2), -0.0));
    EXPECT_TRUE(same_bits(round_half_even(-0.4, 0), -0.0));
    EXPECT_TRUE(std::isnan(round_half_even(std::nan(""), 2)));
    EXPECT_EQ(round_half_even(std::numeric_limits<double>::infinity(), 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(round_half_even(-std::numeric_limits<double>::infinity(), 1), -std::numeric_limits<double>::infinity());
}

// Every path of the fast implementation (small and large rounded integers,
// few and many decimals) against the reference and against printf.
TEST(RoundHalfEven, MatchesTheExactDecimalReference) {
    std::mt19937_64 random(20250612);
    std::vector<double> values;
    // Decimal-looking values such as elapsed seconds and damage totals, and
    // their neighbours one ulp away (where ties hide).
    for (int i = 0; i < 3000; ++i) {
        const double base = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<double>(random() % 9));
        values.push_back(base);
        values.push_back(std::nextafter(base, 0.0));
        values.push_back(std::nextafter(base, 1e30));
    }
    // Exact binary ties at several decimal positions.
    for (int i = 0; i < 2000; ++i) {
        values.push_back(std::ldexp(static_cast<double>(random() % 100000 * 2 + 1), -static_cast<int>(random() % 12)));
    }
    // Arbitrary bit patterns over a wide range of magnitudes.
    std::uniform_real_distribution<double> exponent_of_ten(-12.0, 22.0);
    for (int i = 0; i < 3000; ++i) {
        values.push_back(std::pow(10.0, exponent_of_ten(random)) * (random() % 2 == 0 ? 1.0 : -1.0));
    }
    for (double value : values) {
        for (int decimals : {0, 1, 2, 3, 4, 6, 10, 17, 23, 27, 28, 35}) {
            const double expected = reference_round(value, decimals);
            const double result = round_half_even(value, decimals);
            ASSERT_TRUE(same_bits(result, expected))
                << describe(value, decimals) << ": " << describe(result, decimals) << " vs "
                << describe(expected, decimals);
            ASSERT_TRUE(same_bits(result, printf_round(value, decimals))) << describe(value, decimals);
        }
    }
}

TEST(RoundHalfEven, TinyAndHugeAgainstTheReference) {
    const double values[] = {5e-324, 1e-320, 2.2250738585072014e-308, 1.5e-200, 3.7e-30, 1e-25, 4.5e-28,
                             1.25e-27, 9007199254740993.0, 1.7976931348623157e308, 3.4028234663852886e38};
    for (double value : values) {
        for (int decimals : {0, 2, 25, 26, 27, 28, 40, 320, 1073, 1074, 1100}) {
            EXPECT_TRUE(same_bits(round_half_even(value, decimals), reference_round(value, decimals)))
                << describe(value, decimals);
        }
    }
}

// ---- round_to_integer ----

constexpr unsigned __int128 kOne = 1;

TEST(RoundToInteger, Table) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.5, "0"},
        {-0.4, "0"},
        {0.51, "1"},
        {1.5, "2"},
        {2.5, "2"},
        {-2.5, "-2"},
        {-3.5, "-4"},
        {5e-324, "0"},
        {2251799813685248.5, "2251799813685248"},  // ties at 2^51 go to even
        {2251799813685249.5, "2251799813685250"},
        {9007199254740993.0, "9007199254740992"},  // the double itself is 2^53
        {18446744073709551616.0, "18446744073709551616"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {1e20, "100000000000000000000"},
        {1e38, "99999999999999997748809823456034029568"},
        {170141183460469231731687303715884105728.0, "170141183460469231731687303715884105728"},
        {3.4028234663852886e38, "340282346638528859811704183484516925440"},
        {-3.4028234663852886e38, "-340282346638528859811704183484516925440"},
        // The largest double below 2^128 still fits.
        {std::ldexp(static_cast<double>((uint64_t{1} << 53) - 1), 75), "340282366920938425684442744474606501888"},
        // From 2^128 on, the magnitude saturates.
        {std::ldexp(1.0, 128), "340282366920938463463374607431768211455"},
        {-1e300, "-340282366920938463463374607431768211455"},
    };
    for (const Case& c : cases) {
        const json::Integer result = round_to_integer(c.value);
        EXPECT_EQ(result.to_string(), c.expected) << describe(c.value, 0);
        if (result.magnitude == 0) {
            EXPECT_FALSE(result.negative) << describe(c.value, 0);
        }
    }
    EXPECT_EQ(round_to_integer(std::ldexp(1.0, 127)).magnitude, kOne << 127);
}

TEST(RoundToInteger, MatchesTheReferenceOverTheWholeSinglePrecisionRange) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent_of_two(-3.0, 128.0);
    for (int i = 0; i < 5000; ++i) {
        double value = std::exp2(exponent_of_two(random));
        if (value >= std::ldexp(1.0, 128)) {
            continue;
        }
        if (i % 2 == 1) {
            value = -value;
        }
        // Also the half-way points just below 2^52, where ties happen.
        if (i % 5 == 0) {
            value = std::floor(std::fmod(std::fabs(value), 4.0e15)) + 0.5;
        }
        // The reference result is a whole double; printf shows it exactly.
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", reference_round(value, 0));
        std::string expected = text;
        if (expected == "-0") {
            expected = "0";
        }
        ASSERT_EQ(round_to_integer(value).to_string(), expected) << describe(value, 0);
    }
}

}  // namespace
}  // namespace vyx
