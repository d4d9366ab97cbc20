/*
 * Pins down what parse() accepts, what value it builds and where it reports failure. Tables of
 * texts go either through parsed(), which expects success and hands back the value, or straight to
 * parse() where the failure, the end offset or the options matter. The end field has two roles:
 * after success it is the offset just past the value, after failure the offset of the error. Later
 * tests build on that to read several values from one buffer and to check nesting limits and views
 * that stop in mid-document.
 */
#include "engine/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vyx::json {
namespace {

// Has the full 128-bit type so that shifts of 64 and 127 are defined; with a plain int literal
// they would not be.
constexpr unsigned __int128 kOne = 1;
// All 128 bits set, the largest magnitude an Integer is tested with:
// 340282366920938463463374607431768211455.
constexpr unsigned __int128 kMax128 = ~static_cast<unsigned __int128>(0);

// A failed parse is recorded without ending the test and yields a default Value, which is what
// "null" reads as. Callers that dereference as_double(), as_object() and the like therefore depend
// on the text being valid and of that kind.
Value parsed(std::string_view text) {
    ParseResult result = parse(text);
    EXPECT_TRUE(result) << text << ": " << result.error;
    return result ? *result.value : Value();
}

TEST(Parse, ScalarsOfEveryKind) {
    struct Case {
        const char* text;
        Value expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"null", Value()},
        {"true", Value(true)},
        {"false", Value(false)},
        {"0", Value(0)},
        {"-0", Value(0)},  // an integer zero has no sign
        {"42", Value(42)},
        {"-42", Value(-42)},
        {"0.0", Value(0.0)},
        {"-0.0", Value(-0.0)},
        {"1.5", Value(1.5)},
        {"1e-05", Value(1e-05)},
        {"1E+16", Value(1e16)},
        {"2.5e3", Value(2500.0)},
        {"NaN", Value(std::nan(""))},
        {"Infinity", Value(inf)},
        {"-Infinity", Value(-inf)},
        {"\"text\"", Value("text")},
        {"  \t\r\n 7 \r\n", Value(7)},
    };
    for (const Case& c : cases) {
        // The NaN row passes only if Value equality treats NaN as equal to NaN, unlike the == of
        // plain doubles.
        EXPECT_EQ(parsed(c.text), c.expected) << c.text;
    }
    // 1.0 reads as a double and 1 as an integer: they are different values.
    EXPECT_TRUE(parsed("1.0").is_double());
    EXPECT_TRUE(parsed("1").is_integer());
    EXPECT_FALSE(parsed("1.0") == parsed("1"));
    // The sign needs its own check because -0.0 == 0.0 holds for doubles.
    EXPECT_TRUE(std::signbit(*parsed("-0.0").as_double()));
}

TEST(Parse, IntegersExactTo128BitsThenDouble) {
    struct Case {
        const char* text;
        // Chooses which of the next two fields is compared; the other is filler in that row.
        bool is_integer;
        // A sign flag beside an unsigned 128-bit magnitude, so both ends of the range are 2^128 -
        // 1. The row {true, (kOne << 127) + 1} is -(2^127 + 1), one below what a signed 128-bit
        // integer could hold.
        Integer integer;
        double as_double;
    };
    const Case cases[] = {
        {"9223372036854775807", true, Integer::from_int64(INT64_MAX), 0},
        {"-9223372036854775808", true, Integer::from_int64(INT64_MIN), 0},
        {"18446744073709551616", true, Integer{false, kOne << 64}, 0},
        {"-170141183460469231731687303715884105729", true, Integer{true, (kOne << 127) + 1}, 0},
        {"340282366920938463463374607431768211455", true, Integer{false, kMax128}, 0},
        {"-340282366920938463463374607431768211455", true, Integer{true, kMax128}, 0},
        // One past 128 bits: the nearest double.
        {"340282366920938463463374607431768211456", false, {}, 340282366920938463463374607431768211456.0},
        {"-1000000000000000000000000000000000000000", false, {}, -1e39},
    };
    for (const Case& c : cases) {
        const Value value = parsed(c.text);
        if (c.is_integer) {
            ASSERT_TRUE(value.is_integer()) << c.text;
            EXPECT_EQ(*value.as_integer(), c.integer) << c.text;
            // The digits must come back unchanged from both to_string() and dump(), so no step in
            // between may pass through a double.
            EXPECT_EQ(value.as_integer()->to_string(), c.text);
            EXPECT_EQ(dump(value), c.text);
        } else {
            ASSERT_TRUE(value.is_double()) << c.text;
            EXPECT_EQ(*value.as_double(), c.as_double) << c.text;
        }
    }
}

TEST(Parse, NumbersOutOfDoubleRange) {
    EXPECT_FALSE(parse("1e400"));
    EXPECT_FALSE(parse("-1e400"));
    // Without point or exponent this starts as an integer, is too wide for 128 bits and then too
    // large for a double as well, so falling back to double does not rescue it.
    EXPECT_FALSE(parse(std::string(400, '9')));
    // Too small is a zero of the number's sign, not a failure.
    EXPECT_EQ(*parsed("1e-400").as_double(), 0.0);
    EXPECT_TRUE(std::signbit(*parsed("-1e-400").as_double()));
    EXPECT_EQ(*parsed("0.000000000000000000001e-400").as_double(), 0.0);
    // A zero mantissa stays zero whatever the exponent; judging by the exponent alone would call
    // this an overflow. The exponent itself does not fit 32 bits.
    EXPECT_EQ(*parsed("0e999999999999").as_double(), 0.0);
    // Both spellings round to the smallest subnormal double, so the comparison is exact.
    EXPECT_EQ(*parsed("4.9e-324").as_double(), 5e-324);
}

TEST(Parse, StringEscapesAndUnicode) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // Raw literals carry the backslashes through to the reader. On the expected side
    // "\xEF\xBF\xBD" "A" is split in two because A is a hex digit and would otherwise be taken
    // into the escape before it.
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\n\r\t\b\f")", "\n\r\t\b\f"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\u001b\u00e9\u6230")", "\x1b" "é" "戰"},
        {R"("\u00E9")", "é"},
        {R"("\ud83d\udd34")", "🔴"},
        {R"("\uD83D\uDD34")", "🔴"},
        // Lone or reversed surrogates become U+FFFD; what follows is kept.
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {R"("\udd34\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
        {R"("\ud83d\ud83d\udd34")", "\xEF\xBF\xBD🔴"},
        {"\"戰報 ✅\"", "戰報 ✅"},
        {"\"\xF4\x8F\xBF\xBF\"", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
    };
    for (const Case& c : cases) {
        const Value value = parsed(c.text);
        ASSERT_TRUE(value.is_string()) << c.text;
        EXPECT_EQ(*value.as_string(), c.expected) << c.text;
    }
}

TEST(Parse, ContainersKeepOrderAndLaterDuplicatesReplaceInPlace) {
    const Value value = parsed(R"({"b": 1, "a": [1, {"x": []}, {}], "c": 3, "b": "again"})");
    const Object& object = *value.as_object();
    ASSERT_EQ(object.size(), 3u);
    EXPECT_EQ(object.at(0).first, "b");
    // The second "b" overwrites the value but keeps the first one's place, so four written members
    // give three and "b" stays at index 0.
    EXPECT_EQ(object.at(0).second, Value("again"));
    EXPECT_EQ(object.at(1).first, "a");
    EXPECT_EQ(object.at(2).first, "c");
    EXPECT_EQ(object.at(1).second, Value(Array{1, Object{{"x", Array{}}}, Object{}}));

    // Keys compare after unescaping: "\u0061" is the key "a".
    const Value escaped = parsed(R"({"a": 1, "\u0061": 2, "\u6230": 3, "戰": 4})");
    EXPECT_EQ(escaped, Value(Object{{"a", 2}, {"戰", 4}}));

    // The same rule on an object large enough for the hashed duplicate check.
    std::string big = "{";
    for (int i = 0; i < 100; ++i) {
        big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    // These three bring the text to 103 members, of which 100 remain. "k7" is replaced twice, so
    // the last value must win while index 7 stays put; k98 is checked below as a member that must
    // not change.
    big += "\"k7\": \"seven\", \"k99\": null, \"k7\": \"last\"}";
    const Value large = parsed(big);
    const Object& members = *large.as_object();
    ASSERT_EQ(members.size(), 100u);
    EXPECT_EQ(members.at(7).first, "k7");
    EXPECT_EQ(members.at(7).second, Value("last"));
    EXPECT_EQ(members.at(99).second, Value());
    EXPECT_EQ(members.at(98).second, Value(98));
}

// Duplicate keys in objects on both sides of the hashed-check threshold,
// with keys that share length and last byte but differ ("xb", "yb"), keys
// that differ only in length, and repeats first, last and threefold: the
// result must equal setting the members one by one.
TEST(Parse, DuplicateKeysAroundTheHashThresholdMatchSettingInTurn) {
    const std::vector<std::string> pool = {"xb", "yb", "b", "bb", "F1", "F11", "F1 ", "", "xb2", "k"};
    // With stride 3 the pool's ten keys run out at i = 30, so a count of 31 has its first repeat
    // as the very last member. Stride 1 repeats from i = 10 on. Stride 7 reaches only pool[9] at i
    // = 63, so those objects have no duplicates and check that similar keys are not merged.
    for (size_t count : {2u, 5u, 31u, 32u, 33u, 34u, 64u}) {
        for (size_t stride : {1u, 3u, 7u}) {
            std::string text = "{";
            Object expected;
            for (size_t i = 0; i < count; ++i) {
                // Every stride-th member repeats a key from the pool; the
                // others are unique.
                std::string key = "u";
                if (i % stride == 0) {
                    key = pool[(i / stride) % pool.size()];
                } else {
                    key += std::to_string(i);
                }
                text += (i == 0 ? "\"" : ", \"") + key + "\": " + std::to_string(i);
                // Builds the reference through set() in text order, independently of the reader's
                // own duplicate check.
                expected.set(key, Value(static_cast<int>(i)));
            }
            text += "}";
            const Value value = parsed(text);
            ASSERT_TRUE(value.is_object()) << text;
            EXPECT_EQ(*value.as_object(), expected) << text;
        }
    }
}

struct FailureCase {
    const char* name;
    std::string text;
    // Byte offset of the error. A bad number is reported at its first character, a bad escape at
    // its backslash, an unclosed string at its opening quote, and a container cut short at the end
    // of the text. "0x10" gives 1 rather than 0 because "0" is a complete value and the x is
    // trailing data.
    size_t offset;
};

TEST(Parse, FailuresAreValuesWithReasonAndOffset) {
    const FailureCase cases[] = {
        {"empty", "", 0},
        {"whitespace only", "  \n", 3},
        {"byte-order mark", "\xEF\xBB\xBF{}", 0},
        {"byte-order mark alone", "\xEF\xBB\xBF", 0},
        {"garbage", "hello", 0},
        {"bare word prefix", "tru", 0},
        {"trailing data", "{} x", 3},
        {"two values", "1 2", 2},
        {"trailing comma in array", "[1,]", 3},
        {"trailing comma in object", "{\"a\":1,}", 7},
        {"missing colon", "{\"a\" 1}", 5},
        {"unquoted key", "{a:1}", 1},
        {"single quotes", "'a'", 0},
        {"truncated array", "[1, 2", 5},
        {"truncated object", "{\"a\": ", 6},
        {"truncated string", "\"abc", 0},
        {"truncated escape", "\"\\", 1},
        {"truncated unicode escape", "\"\\u12", 1},
        {"bad escape", "\"\\x\"", 1},
        {"bad hex", "\"\\u12g4\"", 1},
        {"raw control character", "\"a\tb\"", 2},
        {"raw newline", "\"a\nb\"", 2},
        {"leading zero", "012", 0},
        {"leading plus", "+1", 0},
        {"bare minus", "-", 0},
        {"no digit after point", "1.", 0},
        {"point first", ".5", 0},
        {"no exponent digits", "1e+", 0},
        {"hex number", "0x10", 1},
        {"lowercase nan", "nan", 0},
        {"negative NaN", "-NaN", 0},
        {"overflow", "[1e999]", 1},
        {"lone continuation byte", "\"\x80\"", 1},
        {"overlong slash", "\"\xC0\xAF\"", 1},
        {"overlong three bytes", "\"\xE0\x80\xAF\"", 1},
        {"encoded surrogate", "\"\xED\xA0\x80\"", 1},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", 1},
        {"truncated sequence", "\"\xE6\x88\"", 1},
        {"sequence cut by the end", "\"\xE6\x88", 1},
        {"non-ASCII outside a string", "\xE6\x88\xB0", 0},
    };
    for (const FailureCase& c : cases) {
        const ParseResult result = parse(c.text);
        EXPECT_FALSE(result) << c.name;
        EXPECT_FALSE(result.value.has_value()) << c.name;
        EXPECT_EQ(result.end, c.offset) << c.name << ": " << result.error;
        // The message has to carry the same offset as the field, since callers may show only the
        // text.
        EXPECT_NE(result.error.find("at offset " + std::to_string(c.offset)), std::string::npos)
            << c.name << ": " << result.error;
    }
}

TEST(Parse, DepthLimit) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse(nested(512)));
    const ParseResult too_deep = parse(nested(513));
    EXPECT_FALSE(too_deep);
    // Offset 512 is the 513th opening bracket, the first one past the default limit.
    EXPECT_EQ(too_deep.end, 512u);
    EXPECT_FALSE(parse(nested(100000)));
    EXPECT_FALSE(parse(std::string(100000, '{')));
    EXPECT_TRUE(parse(nested(3), {.max_depth = 3}));
    EXPECT_FALSE(parse(nested(4), {.max_depth = 3}));
    // Objects and arrays share one count: two objects and an array make three levels, over the
    // limit of 2.
    EXPECT_FALSE(parse("{\"a\": {\"b\": [1]}}", {.max_depth = 2}));
    // A scalar opens no level, so it is accepted even at a limit of 0.
    EXPECT_TRUE(parse("7", {.max_depth = 0}));
}

TEST(Parse, StopAfterValueReportsTheEnd) {
    struct Case {
        const char* text;
        // Leading whitespace counts towards the end, trailing whitespace does not: "  [1, 2]]]"
        // ends at 2 + 6 = 8, "{}\r\n" at 2.
        size_t end;
        Value expected;
    };
    const Case cases[] = {
        {"{\"a\": 1} trailing text", 8, Object{{"a", 1}}},
        {"  [1, 2]]]", 8, Array{1, 2}},
        {"\"x\"\"y\"", 3, Value("x")},
        {"123abc", 3, Value(123)},
        {"NaN,", 3, Value(std::nan(""))},
        {"true", 4, Value(true)},
        {"{}\r\n", 2, Object{}},
    };
    for (const Case& c : cases) {
        const ParseResult result = parse(c.text, {.stop_after_value = true});
        ASSERT_TRUE(result) << c.text << ": " << result.error;
        EXPECT_EQ(result.end, c.end) << c.text;
        EXPECT_EQ(*result.value, c.expected) << c.text;
    }
    // Reading a stream of values one after another.
    const std::string stream = "{\"n\": 1} {\"n\": 2}\n[3]";
    size_t offset = 0;
    int count = 0;
    while (offset < stream.size()) {
        const ParseResult result = parse(std::string_view(stream).substr(offset), {.stop_after_value = true});
        // Must stop the test here: after a failure end is an error offset, possibly 0, and adding
        // it could leave the loop without progress.
        ASSERT_TRUE(result) << result.error;
        // The end is relative to the view just parsed, hence added. The offsets run 0 to 8, past
        // the blank to 9, to 17, past the newline to 18, and to 21, the stream's size.
        offset += result.end;
        ++count;
        while (offset < stream.size() && stream[offset] == ' ') {
            ++offset;
        }
        if (offset < stream.size() && stream[offset] == '\n') {
            ++offset;
        }
    }
    EXPECT_EQ(count, 3);
    // A malformed value still fails, with its own offset.
    const ParseResult broken = parse("[1, } more", {.stop_after_value = true});
    EXPECT_FALSE(broken);
    // Offset 4 is the brace standing where an item was due.
    EXPECT_EQ(broken.end, 4u);
    // Without the option the end is also just past the value.
    EXPECT_EQ(parse(" 5 ").end, 2u);
}

TEST(Parse, NeverReadsPastTheView) {
    // Each prefix of a document is handed over as a view into a larger buffer
    // whose next byte would complete the token; the reader must not see it.
    const std::string document = R"({"a": [true, false, null, NaN, -Infinity, 1.5e3, "\u00e9\ud83d\udd34"]})";
    // Stops one short of the full document. The outer brace closes only at the last byte, so each
    // shorter prefix, the zero-length one included, is incomplete and has to fail.
    for (size_t length = 0; length < document.size(); ++length) {
        const ParseResult result = parse(std::string_view(document.data(), length));
        EXPECT_FALSE(result) << length;
    }
    EXPECT_TRUE(parse(document));
}

}  // namespace
}  // namespace vyx::json
