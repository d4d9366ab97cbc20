/*
 * Compares written JSON with expected text, character for character. The first tests take the
 * pieces alone, doubles through format_double and strings through append_quoted; the later ones
 * cover whole documents, written either by dump from a value tree or by calls on a Writer. Such
 * calls follow the document: a key before its value, an end for every begin. The Writer appends to
 * a string it is given and may hold text back until the outermost value is complete or flush is
 * called, so the last tests use texts long enough to pass through its buffer many times.
 */
#include "engine/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace vyx::json {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

TEST(FormatDouble, ShortestRoundTripWithPointOrExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    // The digits are the fewest that read back as the same double. Whole numbers get .0, since
    // bare digits would read back as an integer. From 1e-4 up to but not including 1e16 the fixed
    // form is used: 9999999999999998.0, the last double below 1e16, still has it, while 1e16
    // becomes 1e+16. Exponents carry a sign and at least two digits, and the sign of a NaN is
    // dropped.
    const DoubleCase cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-1.0, "-1.0"},
        {12.0, "12.0"},
        {100.0, "100.0"},
        {0.67, "0.67"},
        {0.1, "0.1"},
        {2.675, "2.675"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456.789, "123456.789"},
        // The fixed form holds up to 16 integer digits.
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {12345678901234567890.0, "1.2345678901234567e+19"},
        {1e100, "1e+100"},
        {3.4028234663852886e38, "3.4028234663852886e+38"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        // Below 1e-4 the exponent form takes over.
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00009999, "9.999e-05"},
        {1e-05, "1e-05"},
        {-1e-05, "-1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e-100, "1e-100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    for (const DoubleCase& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text) << c.text;
    }
}

TEST(FormatDouble, ReadsBackToTheSameDouble) {
    // A spread of magnitudes and bit patterns, including both form switches.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    // A xorshift generator from a fixed seed, so a failure comes back on the next run. Its steps
    // can be undone, so a state that starts nonzero never gets stuck at zero.
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value = 0.0;
        // The 64 bits are taken as a double as they are, which spreads the values over the whole
        // exponent range; drawing from a numeric interval would hardly ever give very small ones.
        std::memcpy(&value, &state, sizeof value);
        // Infinities have no point or exponent in their text, and the many NaN bit patterns share
        // one text, so neither could pass the checks below.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = format_double(value);
        // The point or the exponent is what makes the reader take the text as a double and not as
        // an integer.
        ASSERT_TRUE(text.find('.') != std::string::npos || text.find('e') != std::string::npos) << text;
        const ParseResult result = parse(text);
        ASSERT_TRUE(result) << text << ": " << result.error;
        ASSERT_TRUE(result.value->is_double()) << text;
        // Compared by bytes because == would accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(result.value->as_double(), &value, sizeof value), 0) << text;
    }
}

// The input is a std::string, not a char pointer, because one case starts with a zero byte and
// needs its length of 3 given.
struct QuoteCase {
    std::string text;
    const char* quoted;
};

TEST(AppendQuoted, EscapesOnlyQuotesBackslashesAndControls) {
    const QuoteCase cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir", "\"C:\\\\dir\""},
        {"a\nb\rc\td\be\ff", "\"a\\nb\\rc\\td\\be\\ff\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x1b[0m", "\"\\u001b[0m\""},
        {"/ and \x7f stay", "\"/ and \x7f stay\""},
        {"戰報 ✅ 🔴", "\"戰報 ✅ 🔴\""},
    };
    for (const QuoteCase& c : cases) {
        std::string out;
        append_quoted(out, c.text);
        EXPECT_EQ(out, c.quoted);
    }
}

// Shared by the indented form test and the streaming test. A change to a member or to the order
// here needs the same change in the expected text and in the sequence of Writer calls.
Value sample_document() {
    Object inner{{"hits", 3}, {"total", 12.5}};
    Object skills{{"", inner}, {"1024", Object{}}};
    return Object{
        {"version", 4},
        {"name", "戰報"},
        {"empty_list", Array{}},
        {"empty_map", Object{}},
        {"list", Array{1, 2.0, nullptr, true, false}},
        {"skills", skills},
    };
}

TEST(Writer, IndentedFormWithLfAndCrLf) {
    // Empty containers stay closed on one line at any depth, while a filled one puts each element
    // on its own line. The 2.0 in the list keeps its point, next to the integer 1.
    const std::string expected_lf =
        "{\n"
        "  \"version\": 4,\n"
        "  \"name\": \"戰報\",\n"
        "  \"empty_list\": [],\n"
        "  \"empty_map\": {},\n"
        "  \"list\": [\n"
        "    1,\n"
        "    2.0,\n"
        "    null,\n"
        "    true,\n"
        "    false\n"
        "  ],\n"
        "  \"skills\": {\n"
        "    \"\": {\n"
        "      \"hits\": 3,\n"
        "      \"total\": 12.5\n"
        "    },\n"
        "    \"1024\": {}\n"
        "  }\n"
        "}";
    EXPECT_EQ(dump(sample_document(), {.indent = 2}), expected_lf);

    std::string expected_crlf;
    // The CRLF text is the LF text with every line feed replaced. That holds because no string in
    // the sample contains a line feed, so each one found here is a line end.
    for (char c : expected_lf) {
        if (c == '\n') {
            expected_crlf += "\r\n";
        } else {
            expected_crlf += c;
        }
    }
    EXPECT_EQ(dump(sample_document(), {.indent = 2, .line_end = LineEnd::crlf}), expected_crlf);
}

TEST(Writer, IndentWidthsAndSeparators) {
    const Value value = Object{{"a", Array{1, 2}}, {"b", Object{{"c", nullptr}}}};
    struct Case {
        const char* name;
        WriteOptions options;
        const char* text;
    };
    // Leaving indent unset selects the one-line form; setting it, even to 0, selects the broken
    // form. With indent 0 the lines start at the margin, and a colon and one space still follow
    // each key.
    const Case cases[] = {
        {"default one-line", {}, "{\"a\": [1, 2], \"b\": {\"c\": null}}"},
        {"compact", {.item_separator = ",", .key_separator = ":"}, "{\"a\":[1,2],\"b\":{\"c\":null}}"},
        // Indented form ignores the one-line separators.
        {"indent 4", {.indent = 4, .item_separator = " ; ", .key_separator = " = "},
         "{\n    \"a\": [\n        1,\n        2\n    ],\n    \"b\": {\n        \"c\": null\n    }\n}"},
        {"indent 0", {.indent = 0}, "{\n\"a\": [\n1,\n2\n],\n\"b\": {\n\"c\": null\n}\n}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dump(value, c.options), c.text) << c.name;
    }
}

TEST(Writer, ScalarsAndEmptyContainersAtTheTop) {
    struct Case {
        Value value;
        const char* text;
    };
    // Scalars and empty containers at the top look the same as without an indent. The last case
    // shows that empty containers inside a filled array get their own lines but are not opened up
    // themselves.
    const Case cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(-7), "-7"},
        {Value(0.5), "0.5"},
        {Value("x"), "\"x\""},
        {Value(Array{}), "[]"},
        {Value(Object{}), "{}"},
        {Value(Array{Array{}, Object{}}), "[\n  [],\n  {}\n]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dump(c.value, {.indent = 2}), c.text);
    }
}

TEST(Writer, StreamingCallsMatchTheValueTree) {
    std::string streamed;
    // Makes the calls by hand for the same content as sample_document, in the same order, to show
    // that streaming and dump agree on commas, line ends and indentation.
    Writer writer(streamed, {.indent = 2, .line_end = LineEnd::crlf});
    writer.begin_object();
    writer.key("version");
    writer.integer(int64_t{4});
    writer.key("name");
    writer.string("戰報");
    writer.key("empty_list");
    writer.begin_array();
    writer.end_array();
    writer.key("empty_map");
    writer.begin_object();
    writer.end_object();
    writer.key("list");
    writer.begin_array();
    writer.integer(Integer::from_int64(1));
    writer.number(2.0);
    writer.null();
    writer.boolean(true);
    writer.boolean(false);
    writer.end_array();
    writer.key("skills");
    // A whole subtree can be handed over in the middle of a document. It has to go on from the
    // current depth: its first member stands four spaces in, not two as it would in a dump of its
    // own.
    writer.value(*sample_document().find("skills"));
    writer.end_object();
    // No flush is needed, since end_object has closed the outermost value.
    EXPECT_EQ(streamed, dump(sample_document(), {.indent = 2, .line_end = LineEnd::crlf}));
}

TEST(Writer, AppendsToExistingText) {
    // The text already there must survive: the writer adds to the string and does not clear it.
    std::string out = "prefix:";
    Writer writer(out);
    writer.begin_array();
    writer.integer(int64_t{1});
    writer.end_array();
    EXPECT_EQ(out, "prefix:[1]");
}

struct IntegerCase {
    Integer value;
    const char* text;
};

constexpr unsigned __int128 kOne = 1;

TEST(Writer, IntegersInPlainDigitsOfAnyWidth) {
    // The values sit where the width changes: the ends of int64_t and uint64_t, the first values
    // past 64 bits, and 2^128 - 1, the largest magnitude. 10^19 is the highest power of ten that
    // fits 64 bits. Digits written in groups of 19 must keep the leading zeros of the lower
    // groups: 10^19 is a 1 followed by a group of nineteen zeros, and with those dropped it would
    // read 10.
    const IntegerCase cases[] = {
        {Integer::from_int64(0), "0"},
        {Integer{true, 0}, "0"},  // zero is never written negative
        {Integer::from_int64(-1), "-1"},
        {Integer::from_int64(INT64_MIN), "-9223372036854775808"},
        {Integer::from_int64(INT64_MAX), "9223372036854775807"},
        {Integer::from_uint64(UINT64_MAX), "18446744073709551615"},
        {Integer{false, kOne << 64}, "18446744073709551616"},
        {Integer{true, (kOne << 64) + 1}, "-18446744073709551617"},
        {Integer{false, kOne << 127}, "170141183460469231731687303715884105728"},
        {Integer{false, ~static_cast<unsigned __int128>(0)}, "340282366920938463463374607431768211455"},
        {Integer{true, ~static_cast<unsigned __int128>(0)}, "-340282366920938463463374607431768211455"},
        // 10^19 and 10^38: the chunk boundaries of the digit writer.
        {Integer::from_uint64(10000000000000000000ULL), "10000000000000000000"},
        {Integer{false, static_cast<unsigned __int128>(10000000000000000000ULL) * 10000000000000000000ULL * 1},
         "100000000000000000000000000000000000000"},
    };
    for (const IntegerCase& c : cases) {
        // dump and to_string are both checked against the same text, so the two cannot drift
        // apart.
        EXPECT_EQ(dump(Value(c.value)), c.text);
        EXPECT_EQ(c.value.to_string(), c.text);
    }
    std::string streamed;
    Writer writer(streamed);
    writer.begin_array();
    // The int64_t calls, as opposed to those taking an Integer. INT64_MIN is the delicate one: its
    // positive counterpart does not fit int64_t, so negating it in that type would overflow.
    writer.integer(INT64_MIN);
    writer.integer(int64_t{0});
    writer.integer(INT64_MAX);
    writer.end_array();
    EXPECT_EQ(streamed, "[-9223372036854775808, 0, 9223372036854775807]");
}

}  // namespace
}  // namespace vyx::json

namespace vyx::json {
namespace {

// The writer keeps a small buffer of its own; pieces larger than it, and
// indentation wider than its indent block, must come out whole and in order.
TEST(Writer, LongTextsAndDeepIndentationCrossItsBuffer) {
    std::string long_plain(10000, 'x');
    std::string long_escaped;
    for (int i = 0; i < 3000; ++i) {
        long_escaped += "ab\"\n\x01戰";
    }
    // With their quotes the last two texts take 4096 and 2049 bytes, so they end on or just past a
    // power of two.
    const Value long_texts = Array{long_plain, long_escaped, std::string(4094, 'y'), std::string(2047, 'z')};
    std::string expected = "[";
    bool first = true;
    // The expected text is put together with append_quoted, which writes straight to a string, so
    // it does not depend on the Writer's buffer.
    for (const Value& item : *long_texts.as_array()) {
        expected += first ? "" : ", ";
        first = false;
        append_quoted(expected, *item.as_string());
    }
    expected += "]";
    EXPECT_EQ(dump(long_texts), expected);

    // 40 levels of 100 spaces: lines of up to 4000 spaces.
    constexpr int kDepth = 40;
    Value nested = 1;
    // Each pass wraps the value so far in a one-element array, which leaves 40 brackets around the
    // 1.
    for (int i = 0; i < kDepth; ++i) {
        nested = Array{nested};
    }
    std::string expected_nested;
    // Bracket i is followed by a line indented one level deeper, 100 * (i + 1) spaces, so the 1
    // stands behind 4000.
    for (int i = 0; i < kDepth; ++i) {
        expected_nested += "[\r\n" + std::string(static_cast<size_t>(100 * (i + 1)), ' ');
    }
    expected_nested += "1";
    // A closing bracket stands at the depth of the line that opened it: 3900 spaces for the
    // innermost (i = 39), none for the outermost.
    for (int i = kDepth - 1; i >= 0; --i) {
        expected_nested += "\r\n" + std::string(static_cast<size_t>(100 * i), ' ') + "]";
    }
    EXPECT_EQ(dump(nested, {.indent = 100, .line_end = LineEnd::crlf}), expected_nested);
}

TEST(Writer, TextReachesTheStringWhenTheValueIsComplete) {
    std::string out = "kept: ";
    Writer writer(out, {.indent = 2});
    writer.begin_object();
    writer.key("a");
    writer.integer(int64_t{1});
    // flush hands over an unfinished document as it stands, without closing anything. The text
    // ends right after the 1: the comma is not written until the next key shows that another
    // member follows.
    writer.flush();
    EXPECT_EQ(out, "kept: {\n  \"a\": 1");
    writer.key("b");
    writer.string("two");
    writer.end_object();
    // Complete while the writer is still alive.
    EXPECT_EQ(out, "kept: {\n  \"a\": 1,\n  \"b\": \"two\"\n}");

    // A scalar at the top is a complete value in itself, so it arrives without an end call or a
    // flush.
    std::string scalar;
    Writer scalar_writer(scalar);
    scalar_writer.number(0.5);
    EXPECT_EQ(scalar, "0.5");
}

TEST(Writer, ManyRecordsMatchTheirOneByOneText) {
    // A few thousand records stream through many buffer flushes.
    std::string streamed;
    std::string expected = "[";
    {
        Writer writer(streamed, {.indent = 2, .line_end = LineEnd::crlf});
        writer.begin_array();
        for (int i = 0; i < 3000; ++i) {
            // The hex text runs from 0 to 39 characters, so the records differ in length and the
            // buffer fills up at changing places within them.
            const Value record = Object{{"i", i}, {"x", i * 0.25}, {"hex", std::string(static_cast<size_t>(i % 40), 'f')}};
            writer.value(record);
            std::string one = dump(record, {.indent = 2, .line_end = LineEnd::crlf});
            std::string indented;
            // The record was dumped at the top level but stands one level deep in the array, so
            // every line after its first needs two more spaces. They go in after the line feed,
            // which is the last character of a CRLF.
            for (char c : one) {
                indented += c;
                if (c == '\n') {
                    indented += "  ";
                }
            }
            // The separator goes before a record, so the first has no comma and the last leaves
            // none behind.
            expected += i == 0 ? "\r\n  " : ",\r\n  ";
            expected += indented;
        }
        writer.end_array();
    }
    expected += "\r\n]";
    EXPECT_EQ(streamed, expected);
}

}  // namespace
}  // namespace vyx::json
