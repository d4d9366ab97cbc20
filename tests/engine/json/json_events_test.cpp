// The event reader: its events, and its verdicts whichever values a handler
// skips. A skipped value is checked by the same code as a read one, so the
// verdict, the end and the failure's text never depend on what is read.
#include "engine/json/json_events.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/byte_changes.h"
#include "support/random_reports.h"
#include "support/reader_paths.h"

namespace vyx::json {
namespace {

// The list text as the writer lays it out (items in an indented file).
std::string hit_line_list(int hits, const std::string& name = "雲霄", int pad = 0) {
    std::string out = "[\n";
    for (int i = 0; i < hits; ++i) {
        out += "    {\n";
        out += "      \"f0_byte_off\": 250,\n";
        out += "      \"F0\": {\n";
        out += "        \"sep\": 12,\n";
        // The whole part steps by 37, so the number's width changes from item to item: item 0 gets
        // 0.375, item 3 gets 111.375, item 28 (1036 % 1000) gets 36.375.
        out += "        \"f32\": " + std::to_string(i * 37 % 1000) + ".375,\n";
        // pad lengthens just this line: with 90 the hex string holds 98 characters, so the line
        // runs to over 100 bytes while its neighbours stay short.
        out += "        \"hex\": \"60cc0c47" + std::string(static_cast<size_t>(pad), 'a') + "\"\n";
        out += "      },\n";
        out += "      \"F5\": {\n";
        // The exponent stays within 10 to 299, so the value remains a finite double however many
        // hits are asked for. A plain 10 + i would pass the double range near 1e308, and the list
        // would then be refused as too large.
        out += "        \"f64\": -4.248445893816669e+" + std::to_string(10 + i % 290) + ",\n";
        // The first item gets "-0", an integer text with a sign and no magnitude.
        out += "        \"i32\": -" + std::to_string(i) + "\n";
        out += "      },\n";
        out += "      \"char_id\": \"None\",\n";
        out += "      \"ge_handle\": null,\n";
        out += "      \"elapsed\": " + std::to_string(i) + ".013,\n";
        out += "      \"char_name\": \"" + name + "\"\n";
        out += "    }";
        // The comma goes between items and not after the last one. With no hits the loop is passed
        // over and the result is "[\n  ]", still a valid list.
        out += i + 1 < hits ? ",\n" : "\n";
    }
    return out + "  ]";
}

std::string crlf(const std::string& text) { return test::RandomReports::crlf(text); }

// Reads the top level's members and items, skipping what is below them.
struct SkipBelowTop {
    // Number of containers open at this moment. A skipped container sends no begin or end event,
    // so the count stays balanced whatever is skipped.
    int depth = 0;
    void begin_object(const char*) { ++depth; }
    void end_object(const char*) { --depth; }
    void begin_array(const char*) { ++depth; }
    void end_array(const char*) { --depth; }
    // The begin event of the enclosing container has already raised depth, so a top-level member
    // is asked about at depth 1. For [{"a": [1]}] the item is read at depth 1, its object raises
    // depth to 2, and "a" is then skipped along with its list.
    Next key(std::string_view, const char*) { return depth == 1 ? Next::read : Next::skip; }
    Next item(const char*) { return depth == 1 ? Next::read : Next::skip; }
    void scalar(const Scalar&) {}
    // Puts the handler back to where it was before the first event. If a text is handed over again
    // from its start, a depth left from the earlier attempt would turn top-level reads into skips.
    void reset() { depth = 0; }
};

// The text read by json::parse, by a handler skipping everything and by
// one skipping all but the top level, each way the reader can read: the
// same verdict, end and failure text whichever values are read and
// whichever way. True when accepted.
bool skip_agrees(const std::string& text, const ParseOptions& options = {}) {
    // The byte path's result is the reference for all the comparisons below. It is declared
    // outside the inner block so that the forced path ends with the block and does not overlap the
    // ones forced in the loop.
    ParseResult built;
    {
        const test::ForcedReaderPath bytes(ReaderPath::bytes);
        built = parse(text, options);
    }
    for (const ReaderPath path : test::reader_paths()) {
        const test::ForcedReaderPath forced(path);
        const ParseResult again = parse(text, options);
        EXPECT_EQ(again.value.has_value(), built.value.has_value()) << test::path_name(path) << " " << text;
        // Values can be compared only when both reads gave one; a difference in the verdict itself
        // was reported just above. The dumped texts are compared because NaN, which these lists
        // contain, is unequal to itself as a double.
        if (again.value && built.value) {
            EXPECT_EQ(dump(*again.value), dump(*built.value)) << test::path_name(path) << " " << text;
        }
        EXPECT_EQ(again.end, built.end) << test::path_name(path) << " " << text;
        EXPECT_EQ(again.error, built.error) << test::path_name(path) << " " << text;
        SkipAll all;
        SkipBelowTop below;
        // Both reads finish before the loop body first runs, each with a handler made afresh for
        // this path. Neither handler builds a value, so the reference supplies the verdict, end
        // and error they must reproduce.
        for (const ReadOutcome& skipped : {read_events(text, all, options), read_events(text, below, options)}) {
            EXPECT_EQ(skipped.ok, built.value.has_value()) << test::path_name(path) << " " << text;
            EXPECT_EQ(skipped.end, built.end) << test::path_name(path) << " " << text;
            EXPECT_EQ(skipped.error, built.error) << test::path_name(path) << " " << text;
            // What is accepted, the token path accepts itself: were it too
            // strict, the byte path would hide it.
            if (skipped.ok) {
                EXPECT_EQ(skipped.path, path) << test::path_name(path) << " " << text;
            }
        }
    }
    // Only the reference verdict is returned. Disagreements are recorded as non-fatal failures, so
    // a caller checks the returned verdict for its own expectation and uses HasFailure() to learn
    // of a disagreement.
    return built.value.has_value();
}

TEST(EventReader, TheWritersLayoutIsAcceptedReadOrSkipped) {
    struct Case {
        const char* label;
        std::string list;
    };
    const std::string long_name(70, 'x');
    const Case cases[] = {
        {"empty", "[\n  ]"},
        {"one hit", hit_line_list(1)},
        {"many hits", hit_line_list(40)},
        {"ASCII names", hit_line_list(5, "MOB")},
        {"escapes", hit_line_list(3, "a\\\"b\\\\c\\u96f2\\ud800")},
        {"lines longer than a window", hit_line_list(4, long_name, 90)},
        {"values of every kind", "[\n  {\n    \"a\": true,\n    \"b\": false,\n    \"c\": null,\n    \"d\": NaN,\n"
                                 "    \"e\": Infinity,\n    \"f\": -Infinity,\n    \"g\": 0,\n    \"h\": -0.0,\n"
                                 "    \"i\": 1E5,\n    \"j\": 2.5e-07,\n    \"k\": 1e+300,\n    \"l\": 1e-999,\n"
                                 "    \"m\": 340282366920938463463374607431768211455,\n    \"n\": \"\",\n"
                                 "    \"o\": {\n    },\n    \"p\": \"]\"\n  }\n]"},
        {"empty items", "[\n  {\n  },\n  {\n  }\n]"},
        {"items of one shape with long values",
         [] {
             // Keys, nesting and indentation repeat in each item while the lengths of "a" and "c"
             // grow by one: 30 to 33 digits and 31 to 34 letters. The same member therefore ends
             // at a different column each time.
             std::string list = "[\n";
             for (int i = 0; i < 4; ++i) {
                 list += "  {\n    \"a\": " + std::string(30 + i, '7') + ",\n    \"b\": -0." + std::string(40, '1') +
                         "e-7,\n    \"c\": \"" + std::string(31 + i, 'x') + "\"\n  }" + (i < 3 ? ",\n" : "\n");
             }
             return list + "]";
         }()},
        {"the end on a long line", "[\n  {\n  }\n" + std::string(70, ' ') + "]"},
        {"scalar items", "[\n  1,\n  \"a\",\n  null,\n  {\n  },\n  -2.5e+300\n]"},
        {"nested lists", "[\n  [\n    1,\n    [\n      {\n        \"a\": [\n          {\n          }\n        ]\n"
                         "      }\n    ]\n  ],\n  {\n    \"b\": [],\n    \"c\": {},\n    \"d\": [\n    ]\n  }\n]"},
    };
    for (const Case& c : cases) {
        for (const bool windows : {false, true}) {
            const std::string list = windows ? crlf(c.list) : c.list;
            // Ten lengths, 0 to 63 in steps of 7, move the end of the text away from the end of
            // the list. Trailing spaces must not change the verdict.
            for (size_t trailer = 0; trailer < 70; trailer += 7) {
                EXPECT_TRUE(skip_agrees(list + std::string(trailer, ' '))) << c.label << " " << trailer;
                // The list is complete before the added bracket, so even with a trailer of 0 there
                // is one "]" too many and the text must be refused.
                EXPECT_FALSE(skip_agrees(list + "\n]" + std::string(trailer, ']'))) << c.label << " " << trailer;
            }
        }
    }
}

TEST(EventReader, BrokenFormsAreRefusedAlikeReadOrSkipped) {
    const std::string good = hit_line_list(3);
    struct Case {
        const char* label;
        std::string from;
        std::string to;
        // When false, only the first match is replaced, so the damage sits in the first place that
        // fits and the rest of the list stays well formed.
        bool everywhere = false;
    };
    const Case cases[] = {
        {"trailing comma in an object", "雲霄\"\n", "雲霄\",\n"},
        {"trailing comma in the list", "    }\n  ]", "    },\n  ]"},
        {"missing comma", "250,\n", "250\n"},
        {"items without commas", "    },\n    {\n", "    }\n    {\n", true},
        {"leading zero", "\"sep\": 12", "\"sep\": 012"},
        {"bare fraction", "\"sep\": 12", "\"sep\": 12."},
        {"no integer part", "\"sep\": 12", "\"sep\": .5"},
        {"lone minus", "\"sep\": 12", "\"sep\": -"},
        {"empty exponent", "\"sep\": 12", "\"sep\": 1e"},
        {"signed empty exponent", "\"sep\": 12", "\"sep\": 1e+"},
        {"two fractions", "\"sep\": 12", "\"sep\": 1.2.3"},
        {"exponent then fraction", "\"sep\": 12", "\"sep\": 1e2.5"},
        {"number then letters", "\"sep\": 12", "\"sep\": 12ab"},
        {"double minus", "\"sep\": 12", "\"sep\": --1"},
        {"plus sign", "\"sep\": 12", "\"sep\": +1"},
        {"too large", "\"sep\": 12", "\"sep\": 1e999"},
        {"wrong literal", "\"ge_handle\": null", "\"ge_handle\": nul"},
        {"literal run on", "\"ge_handle\": null", "\"ge_handle\": nullx"},
        {"control byte in a string", "\"None\"", "\"No\x01ne\""},
        {"tab in a string", "\"None\"", "\"No\tne\""},
        {"bad escape", "\"None\"", "\"No\\qne\""},
        {"short unicode escape", "\"None\"", "\"No\\u12\""},
        {"bad UTF-8", "雲霄", "\xE9\x9B"},
        {"overlong UTF-8", "雲霄", "\xC0\xAF"},
        {"surrogate in UTF-8", "雲霄", "\xED\xA0\x80"},
        {"unclosed string", "\"None\",", "\"None,"},
        {"key without colon", "\"sep\": 12", "\"sep\" 12"},
        {"key not a string", "\"sep\": 12", "sep: 12"},
        {"two values", "\"sep\": 12", "\"sep\": 12 13"},
        {"value after a string", "\"None\"", "\"None\" 1"},
        {"mismatched close", "      },\n      \"F5\"", "      ],\n      \"F5\""},
        {"mismatched empty", "\"ge_handle\": null", "\"ge_handle\": [}"},
        {"list closed by a brace", "    }\n  ]", "    }\n  }"},
        {"a key in a list", "    {\n      \"f0_byte_off\"", "    [\n      \"f0_byte_off\""},
        {"item not closed", "    }\n  ]", "  ]"},
        {"close too many", "    }\n  ]", "    }\n    }\n  ]"},
        {"bare key in the list", "    {\n      \"f0_byte_off\": 250,", "    \"f0_byte_off\": 250,"},
        {"member without a key", "\"char_id\": \"None\"", "\"None\""},
    };
    for (const Case& c : cases) {
        for (const bool windows : {false, true}) {
            std::string list = good;
            size_t at = list.find(c.from);
            // Without a match there is nothing to break, and replace() at npos would throw.
            // Stopping here names the row whose text no longer fits the layout.
            ASSERT_NE(at, std::string::npos) << c.label;
            do {
                list.replace(at, c.from.size(), c.to);
                // The search goes on after the inserted text, so a replacement is not searched
                // again even if it contains the text it replaced, as "\"sep\": 12." contains
                // "\"sep\": 12".
                at = list.find(c.from, at + c.to.size());
            } while (c.everywhere && at != std::string::npos);
            // Line ends are converted after the change because the "from" texts are written with a
            // bare \n; several span two lines and would not be found in a CRLF list.
            if (windows) list = crlf(list);
            // The text is tried both ending soon after the list and running on for 256 more bytes,
            // since the verdict must not depend on how much follows the damage.
            for (const std::string& trailer : {std::string("\n"), std::string(256, ' ')}) {
                EXPECT_FALSE(skip_agrees(list + trailer)) << c.label;
            }
        }
    }
}

TEST(EventReader, OtherLayoutsAreAcceptedReadOrSkipped) {
    // Valid JSON that departs from the writer's layout: items on one line, tabs, a space before a
    // colon, none after it, blank lines or a doubled \r. skip_agrees also expects each accepted
    // read to finish on the path that was forced, so these layouts may not fall back to another
    // one.
    const std::string cases[] = {
        "[{\"a\": 1}, {\"a\": 2}]",
        "[ ]",
        "[\n\t{\n\t\t\"a\": 1\n\t}\n]",
        "[\n  {\n    \"a\" : 1\n  }\n]",
        "[\n  {\n    \"a\":1\n  }\n]",
        "[\n  {\n    \"a\": 1, \"b\": 2\n  }\n]",
        "[\n  {\n    \"a\": 1 \n  }\n]",
        "[\n  {\n    \"a\": [1, 2]\n  }\n]",
        "[\n  [1]\n]",
        "[\n  {\n    \"a\": { }\n  }\n]",
        "[\n  {\"a\": 1}\n]",
        "[\n\n  {\n  }\n]",
        "[\n  {\n  }\r\r\n]",
    };
    for (const std::string& list : cases) {
        EXPECT_TRUE(skip_agrees(list)) << list;
    }
}

TEST(EventReader, NestingStopsAtTheLimitReadOrSkipped) {
    // The list, its items and their field maps: three levels.
    const std::string list = hit_line_list(2);
    EXPECT_TRUE(skip_agrees(list, {.max_depth = 3}));
    // The limit is inclusive, and it counts containers inside skipped values too: SkipAll reads
    // none of them, yet the third level must still be refused with the same end and error as a
    // full parse.
    EXPECT_FALSE(skip_agrees(list, {.max_depth = 2}));
    std::string deep;
    // Arrays and objects take turns, [{"k": [{"k": and so on, each adding a level, so the last
    // opener is one past kMaxDepth and both kinds count towards the limit.
    for (int i = 0; i < kMaxDepth + 1; ++i) deep += i % 2 == 0 ? "[" : "{\"k\": ";
    EXPECT_FALSE(skip_agrees(deep));
}

// Writes each event it is handed, with the offsets of its positions.
struct Recorder {
    // Must be the very buffer being read: positions arrive as pointers into it, and at() subtracts
    // this start to turn them into offsets.
    const char* text;
    std::string events;
    std::string at(const char* p) const { return std::to_string(p - text); }
    void begin_object(const char* p) { events += "{@" + at(p) + " "; }
    void end_object(const char* p) { events += "}@" + at(p) + " "; }
    void begin_array(const char* p) { events += "[@" + at(p) + " "; }
    void end_array(const char* p) { events += "]@" + at(p) + " "; }
    Next key(std::string_view key, const char* value) {
        events += "key:" + std::string(key) + "@" + at(value) + " ";
        // After a skip the next event is the following key, with nothing for the value, which is
        // how the expected texts show that a skip was honoured.
        return key == "skip" ? Next::skip : Next::read;
    }
    Next item(const char* p) {
        events += "item@" + at(p) + " ";
        // p points to the item's first byte, so an item starting with 0 is skipped: in [1, -2.5,
        // 0, true] "item@16" is recorded with no int after it.
        return *p == '0' ? Next::skip : Next::read;
    }
    void scalar(const Scalar& value) {
        switch (value.kind) {
            case Scalar::Kind::null: events += "null "; break;
            case Scalar::Kind::boolean: events += value.boolean ? "true " : "false "; break;
            case Scalar::Kind::integer: events += "int:" + value.integer.to_string() + " "; break;
            case Scalar::Kind::floating: events += "double:" + format_double(value.number) + " "; break;
            case Scalar::Kind::string: events += "string:" + std::string(value.text) + " "; break;
        }
    }
    // Drops what was recorded so far, so events of an abandoned attempt would not stand in front
    // of those of a new one.
    void reset() { events.clear(); }
};

TEST(EventReader, HandsOnEachEventWithItsPositionAndDecodedText) {
    struct Case {
        const char* text;
        const char* events;
    };
    const Case cases[] = {
        {R"({"a": [1, -2.5, 0, true], "skip": {"x": [1]}, "k\u00e9": "v\n", "e": {}})",
         "{@0 key:a@6 [@6 item@7 int:1 item@10 double:-2.5 item@16 item@19 true ]@24 key:skip@34 "
         "key:ké@57 string:v\n key:e@69 {@69 }@71 }@72 "},
        {R"( [null, false, NaN, -Infinity, "", 340282366920938463463374607431768211456] )",
         "[@1 item@2 null item@8 false item@15 double:NaN item@20 double:-Infinity item@31 string: "
         "item@35 double:3.402823669209385e+38 ]@75 "},
        {"7", "int:7 "},
    };
    for (const ReaderPath path : test::reader_paths()) {
        const test::ForcedReaderPath forced(path);
        for (const Case& c : cases) {
            Recorder recorder{c.text, {}};
            const ReadOutcome outcome = read_events(c.text, recorder);
            EXPECT_TRUE(outcome.ok) << test::path_name(path) << " " << c.text << outcome.error;
            EXPECT_EQ(recorder.events, c.events) << test::path_name(path) << " " << c.text;
        }
    }
}

// Every single-byte change of a small list: a byte replaced by one that
// matters to the grammar, removed, or doubled.
TEST(EventReader, ChangedListsAreJudgedAlikeReadOrSkipped) {
    // Besides the grammar's own characters there are a control byte, a stray UTF-8 continuation
    // byte (\x80), a lead byte lacking its continuation (\xE9) and one that UTF-8 never uses
    // (\xFF). The array has no terminator, hence the explicit length where it is passed on.
    const char kBytes[] = {' ', '\n', '\r', '\t', '"', '\\', ',', ':', '{', '}', '[', ']', '0', '1', '9',
                           '-', '+', '.', 'e', 'E', 'n', 'a', 'N', 'I', '\x01', '\x7F', '\x80', '\xE9', '\xFF'};
    int proven = 0;
    int refused = 0;
    for (const bool windows : {false, true}) {
      for (const char* name : {"雲", "MOB"}) {
        // Here the line ends are converted before the changes, so that the \r bytes are themselves
        // replaced, removed and doubled.
        const std::string good = windows ? crlf(hit_line_list(3, name)) : hit_line_list(3, name);
        for (const std::string& list : test::single_byte_changes(good, std::string_view(kBytes, sizeof kBytes))) {
            // Changes that take away the opening bracket are left out, as the text is then no
            // longer a list.
            if (list.empty() || list[0] != '[') continue;
            if (skip_agrees(list)) {
                ++proven;
            } else {
                ++refused;
            }
            // One disagreement is enough: each failure prints the whole list, and the remaining
            // changes could repeat it many times over.
            if (HasFailure()) return;
        }
      }
    }
    // Both outcomes were exercised.
    EXPECT_GT(proven, 500);
    EXPECT_GT(refused, 500);
}

// Random lists of the writer's layout with random values, one byte changed
// at random in most: the same rule over larger texts.
TEST(EventReader, RandomListsAreJudgedAlikeReadOrSkipped) {
    // The seed is fixed and the standard defines mt19937's output, so a failing round comes back
    // on the next run. pick uses a plain remainder because the results of the standard
    // distributions differ between libraries. n must not be 0.
    std::mt19937 random(20251219);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // Each value is accepted as it stands, 1e-400 included, so a list left unchanged is always
    // valid and only the later byte change can break it.
    const char* const kValues[] = {"0", "-1", "12.5", "1e+16", "-4.2e-07", "2.5E3", "1e308", "1e-400", "NaN",
                                   "-Infinity", "true", "null", "\"\"", "\"雲霄\"", "\"a\\\"b\"", "\"C2S\"",
                                   "\"0000000000000000000000000000000000000000000000000000000000000000\""};
    int proven = 0;
    for (int round = 0; round < 400; ++round) {
        std::string list = "[\n";
        const size_t items = pick(8);
        // Half the lists have items of one shape (the same keys, nesting
        // and indentation, values of their own).
        const bool one_shape = pick(2) == 0;
        const uint32_t shape = static_cast<uint32_t>(random());
        for (size_t i = 0; i < items; ++i) {
            // With one_shape each item restarts from the same seed and so draws the same member
            // count, indentation and nesting. Values are drawn from random through pick instead;
            // drawn from layout, they would repeat in each item as well.
            std::mt19937 layout(one_shape ? shape : static_cast<uint32_t>(random()));
            list += "  {\n";
            // Zero to four members; with none the item is an empty object spread over two lines.
            const size_t members = layout() % 5;
            for (size_t m = 0; m < members; ++m) {
                list += std::string(4 + layout() % 3, ' ') + "\"k" + std::to_string(m) + "\": ";
                if (layout() % 5 == 0) {
                    list += "{\n      \"x\": " + std::string(kValues[pick(std::size(kValues))]) + "\n    }";
                } else {
                    list += kValues[pick(std::size(kValues))];
                }
                list += m + 1 < members ? ",\n" : "\n";
            }
            list += i + 1 < items ? "  },\n" : "  }\n";
        }
        list += "]";
        if (pick(2) == 0) list = crlf(list);
        if (pick(4) != 0) {
            // Positions run from 1 to the last byte, so the opening bracket is kept. The shortest
            // list, "[\n]", has 3 bytes, so pick never gets 0.
            const size_t at = 1 + pick(list.size() - 1);
            // The literal has 15 characters, so pick(15) leaves out its terminator. The byte drawn
            // may equal the one already there or land inside a string, so a changed list can still
            // be accepted.
            list[at] = "\n\r \",:{}]0-.e\x01\xE9"[pick(15)];
        }
        if (skip_agrees(list + std::string(pick(80), ' '))) ++proven;
        if (HasFailure()) return;
    }
    // About a quarter of the 400 lists, some 100, go unchanged and must be accepted; changes that
    // do no harm add to that, which leaves room above 80.
    EXPECT_GT(proven, 80);
}

// A ScalarReader's reader points to the reader's own members, so a copy
// or a moved one would read through the original's.
TEST(ScalarReaderTest, CannotBeCopiedOrMoved) {
    static_assert(!std::is_copy_constructible_v<ScalarReader>);
    static_assert(!std::is_move_constructible_v<ScalarReader>);
    static_assert(!std::is_copy_assignable_v<ScalarReader>);
    static_assert(!std::is_move_assignable_v<ScalarReader>);
    const std::string text = "[12.5, \"a\\u00e9\"]";
    ScalarReader scalars(text);
    Scalar value;
    // read() takes the value's first byte and returns the position just past its last: 12.5 fills
    // bytes 1 to 4, so 5 comes back.
    EXPECT_EQ(scalars.read<true>(text.data() + 1, value), text.data() + 5);
    EXPECT_EQ(value.number, 12.5);
    // Byte 7 is the opening quote. The result points at the closing bracket, past the string's own
    // end quote, and the text is the decoded form, not the escape.
    EXPECT_EQ(scalars.read<true>(text.data() + 7, value), text.data() + text.size() - 1);
    EXPECT_EQ(value.text, "a\u00e9");
    // A container is not a scalar, so starting at the opening bracket gives nullptr.
    EXPECT_EQ(scalars.read<true>(text.data(), value), nullptr);
}

}  // namespace
}  // namespace vyx::json
