// Text that is not UTF-8 (a name from outside, a path) is written with
// U+FFFD in place of its ill-formed bytes, so a file we write always reads
// back.
#include "engine/json/json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vyx::json {
namespace {

// U+FFFD as a literal piece, so the cases below stay plain literals.
#define FFFD "\xEF\xBF\xBD"

struct Utf8Case {
    const char* name;
    std::string text;
    std::string written;  // the text between the quotes
};

// One U+FFFD per maximal ill-formed subpart, as Unicode recommends.
std::vector<Utf8Case> utf8_cases() {
    return {
        {"well-formed text stays", "戰報 ✅ 🔴 é", "戰報 ✅ 🔴 é"},
        {"lone byte", "A\xFF" "B", "A" FFFD "B"},
        {"lone continuation", "\x80", FFFD},
        {"truncated at the end", "\xE6\x88", FFFD},
        {"truncated before ASCII", "\xE6\x88x", FFFD "x"},
        {"truncated four-byte before a quote", "\xF0\x9F\x94\"", FFFD "\\\""},
        {"overlong slash", "\xC0\xAF", FFFD FFFD},
        {"overlong three-byte", "\xE0\x80\xAF", FFFD FFFD FFFD},
        {"surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
        {"past U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
        {"between Chinese", "戰\xFF報", "戰" FFFD "報"},
        {"before a control", "\xFE\n", FFFD "\\n"},
        {"last well-formed code points", "\xF4\x8F\xBF\xBF\xED\x9F\xBF", "\xF4\x8F\xBF\xBF\xED\x9F\xBF"},
    };
}

TEST(WriteUtf8, IllFormedBytesBecomeReplacementCharacters) {
    for (const Utf8Case& c : utf8_cases()) {
        std::string quoted;
        append_quoted(quoted, c.text);
        EXPECT_EQ(quoted, "\"" + c.written + "\"") << c.name;
        // The streaming writer: as a value and as a key, alone and in a document.
        EXPECT_EQ(dump(Value(c.text)), quoted) << c.name;
        const Value document = Object{{c.text, c.text}};
        const std::string text = dump(document, {.indent = 4});
        EXPECT_EQ(text, "{\n    " + quoted + ": " + quoted + "\n}") << c.name;
        ParseResult parsed = parse(text);
        ASSERT_TRUE(parsed) << c.name << ": " << parsed.error;
    }
}

TEST(WriteUtf8, LongTextsAcrossTheWritersBufferMatchAppendQuoted) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "ab\xFF戰\xE6\x88\"";
    std::string expected;
    append_quoted(expected, text);
    EXPECT_EQ(dump(Array{text, text}), "[" + expected + ", " + expected + "]");
    EXPECT_TRUE(parse(expected));
}

// Random bytes, biased towards pieces of UTF-8: whatever goes in, what
// comes out parses; ASCII and well-formed texts come back unchanged.
TEST(WriteUtf8, EveryWrittenTextReadsBack) {
    const std::string pieces[] = {"a", "\"", "\\", "\n", "\x01", "戰", "é", "🔴", "\xE6", "\x88", "\x80",
                                  "\xC3", "\xF0\x9F", "\xFF", "\xED\xA0", "\xF4\x90"};
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        bool well_formed = true;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            const size_t pick = random() % std::size(pieces);
            text += pieces[pick];
            well_formed = well_formed && pick <= 7;
        }
        const std::string written = dump(Value(text));
        ParseResult parsed = parse(written);
        ASSERT_TRUE(parsed) << parsed.error;
        if (well_formed) {
            EXPECT_EQ(*parsed.value, Value(text));
        }
    }
}

}  // namespace
}  // namespace vyx::json
