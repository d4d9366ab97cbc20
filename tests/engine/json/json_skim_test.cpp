// The line reading of long lists against the walker: whatever it proves, the
// walker accepts with the same end and the same first and last item; the
// writer's layout is proven; the rest is left to the walker.
#include "engine/json/json_skim.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/random_reports.h"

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
        out += "        \"f32\": " + std::to_string(i * 37 % 1000) + ".375,\n";
        out += "        \"hex\": \"60cc0c47" + std::string(static_cast<size_t>(pad), 'a') + "\"\n";
        out += "      },\n";
        out += "      \"F5\": {\n";
        out += "        \"f64\": -4.248445893816669e+" + std::to_string(10 + i % 290) + ",\n";
        out += "        \"i32\": -" + std::to_string(i) + "\n";
        out += "      },\n";
        out += "      \"char_id\": \"None\",\n";
        out += "      \"ge_handle\": null,\n";
        out += "      \"elapsed\": " + std::to_string(i) + ".013,\n";
        out += "      \"char_name\": \"" + name + "\"\n";
        out += "    }";
        out += i + 1 < hits ? ",\n" : "\n";
    }
    return out + "  ]";
}

std::string crlf(const std::string& text) { return test::RandomReports::crlf(text); }

struct Walked {
    const char* end = nullptr;
    const char* first = nullptr;
    const char* last = nullptr;
};

// The list at text's first byte as the walker reads it, at the given depth.
Walked walked(const Walker& walk, const char* list, int depth) {
    Walked out;
    out.end = walk.array(list, depth, [&](const char* item, int level) {
        if (out.first == nullptr) out.first = item;
        out.last = item;
        return walk.value(item, level);
    });
    return out;
}

// Skims the list at text's start (followed by trailer) and checks it against
// the walker; true when it was proven.
bool skim_agrees(const std::string& list, const std::string& trailer = "\n}", int depth = 2) {
    const std::string text = list + trailer;
    const Walker walk(text.data() + text.size());
    const SkimmedArray skimmed = skim_array(walk, text.data(), depth);
    if (skimmed.end == nullptr) return false;
    const Walked expected = walked(walk, text.data(), depth);
    EXPECT_EQ(skimmed.end, expected.end) << text;
    EXPECT_EQ(skimmed.first_item, expected.first) << text;
    EXPECT_EQ(skimmed.last_item, expected.last) << text;
    return true;
}

bool walker_accepts(const std::string& text, int depth = 2) {
    const Walker walk(text.data() + text.size());
    return walk.array(text.data(), depth) != nullptr;
}

TEST(SkimArray, TheWritersLayoutIsProvenWithTheWalkersEnds) {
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
            // Every length of what follows, so the last lines fall inside
            // and outside the text's final window; brackets after the end
            // are not the list's.
            for (size_t trailer = 0; trailer < 70; trailer += 7) {
                EXPECT_TRUE(skim_agrees(list, std::string(trailer, ' ') + "}")) << c.label << " " << trailer;
                EXPECT_TRUE(skim_agrees(list, "]\n]" + std::string(trailer, ']'))) << c.label << " " << trailer;
            }
        }
    }
}

TEST(SkimArray, WhatTheWalkerRefusesIsNeverProven) {
    const std::string good = hit_line_list(3);
    struct Case {
        const char* label;
        std::string from;
        std::string to;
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
            ASSERT_NE(at, std::string::npos) << c.label;
            do {
                list.replace(at, c.from.size(), c.to);
                at = list.find(c.from, at + c.to.size());
            } while (c.everywhere && at != std::string::npos);
            if (windows) list = crlf(list);
            ASSERT_FALSE(walker_accepts(list + "\n}")) << c.label;
            // With much after the list, its last items too are read
            // against the pattern.
            for (const std::string& trailer : {std::string("\n}"), "\n}" + std::string(256, ' ')}) {
                EXPECT_FALSE(skim_agrees(list, trailer)) << c.label;
            }
        }
    }
}

TEST(SkimArray, OtherLayoutsAreLeftToTheWalker) {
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
        EXPECT_TRUE(walker_accepts(list)) << list;
        EXPECT_FALSE(skim_agrees(list)) << list;
    }
}

TEST(SkimArray, NestingStopsAtTheReadersDepth) {
    const std::string list = hit_line_list(2);
    // The list's items are one deeper than the list, their field maps two.
    EXPECT_TRUE(skim_agrees(list, "\n}", Walker::kMaxDepth - 2));
    for (const int depth : {Walker::kMaxDepth - 1, Walker::kMaxDepth, Walker::kMaxDepth + 1}) {
        EXPECT_FALSE(walker_accepts(list + "\n}", depth)) << depth;
        EXPECT_FALSE(skim_agrees(list, "\n}", depth)) << depth;
    }
}

struct HandedOn {
    const char* begin;
    const char* end;
    int pattern;
    std::string skeleton;  // the item's bytes, each line's value as "#"
};

// The items a skim hands on, checked against the walker's reading of the
// same list: the same items in order, and each pattern line's value a
// scalar the walker reads to the same end.
std::vector<HandedOn> handed_on(const std::string& text, int depth = 2) {
    std::vector<HandedOn> items;
    const Walker walk(text.data() + text.size());
    SkimSink sink;
    sink.context = &items;
    sink.item = [](void* context, const SkimmedItem& item) {
        HandedOn out{item.begin, item.end, item.pattern, {}};
        const char* at = item.begin;
        for (size_t i = 0; i < item.lines; ++i) {
            if (item.values_begin[i] == nullptr) continue;
            out.skeleton.append(at, item.values_begin[i]);
            out.skeleton += '#';
            at = item.values_end[i];
        }
        out.skeleton.append(at, item.end);
        static_cast<std::vector<HandedOn>*>(context)->push_back(out);
    };
    const SkimmedArray skimmed = skim_array(walk, text.data(), depth, &sink);
    if (skimmed.end == nullptr) return {};
    size_t index = 0;
    walk.array(text.data(), depth, [&](const char* item, int level) {
        const char* past = walk.value(item, level);
        EXPECT_LT(index, items.size());
        if (index < items.size()) {
            EXPECT_EQ(items[index].begin, item);
            EXPECT_EQ(items[index].end, past);
        }
        ++index;
        return past;
    });
    EXPECT_EQ(index, items.size());
    return items;
}

TEST(SkimArray, ItemsAreHandedOnWithTheirPatternsValues) {
    for (const bool windows : {false, true}) {
        std::string list = hit_line_list(6, "MOB");
        // Then one of another shape, a bare value and one of the first
        // shape again.
        const std::string one = hit_line_list(1, "MOB");
        const std::string item = one.substr(2, one.rfind("\n  ]") - 2);
        list.insert(list.rfind("\n  ]"), ",\n    {\n      \"other\": 1\n    },\n    7,\n" + item);
        if (windows) list = crlf(list);
        const std::vector<HandedOn> items = handed_on(list + "\n}" + std::string(300, ' '));
        ASSERT_EQ(items.size(), 9u) << list;
        // The first item is read and becomes the pattern the next five are
        // proven against.
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(items[i].pattern, items[0].pattern) << i;
            EXPECT_EQ(items[i].skeleton, items[0].skeleton) << i;
        }
        EXPECT_GE(items[0].pattern, 0);
        EXPECT_NE(items[0].skeleton.find("\"elapsed\": #"), std::string::npos) << items[0].skeleton;
        EXPECT_EQ(items[7].pattern, -1);  // the bare value
        // The other shape became the pattern, so the last item is read and
        // becomes a pattern of its own with the first one's skeleton.
        EXPECT_NE(items[6].pattern, items[0].pattern);
        EXPECT_NE(items[8].pattern, items[6].pattern);
        EXPECT_EQ(items[8].skeleton, items[0].skeleton);
    }
}

// Every single-byte change of a small list: a byte replaced by one that
// matters to the grammar, removed, or doubled. Whatever the line reading
// proves, the walker accepts with the same ends. The middle item of three
// is read against the first's pattern.
TEST(SkimArray, ChangedListsAreProvenOnlyWhereTheWalkerAgrees) {
    const char kBytes[] = {' ', '\n', '\r', '\t', '"', '\\', ',', ':', '{', '}', '[', ']', '0', '1', '9',
                           '-', '+', '.', 'e', 'E', 'n', 'a', 'N', 'I', '\x01', '\x7F', '\x80', '\xE9', '\xFF'};
    int proven = 0;
    int refused = 0;
    for (const bool windows : {false, true}) {
      for (const char* name : {"雲", "MOB"}) {
        const std::string good = windows ? crlf(hit_line_list(3, name)) : hit_line_list(3, name);
        for (size_t at = 0; at < good.size(); ++at) {
            std::vector<std::string> changed;
            for (char byte : kBytes) {
                std::string replaced = good;
                replaced[at] = byte;
                changed.push_back(replaced);
            }
            changed.push_back(good.substr(0, at) + good.substr(at + 1));
            changed.push_back(good.substr(0, at + 1) + good.substr(at));
            for (const std::string& list : changed) {
                if (list.empty() || list[0] != '[') continue;
                // Then with much after it, so the last item too is read
                // against the pattern.
                for (const std::string& trailer : {std::string("\n}"), "\n}" + std::string(256, ' ')}) {
                    if (skim_agrees(list, trailer)) {
                        ++proven;
                    } else {
                        ++refused;
                    }
                }
                if (HasFailure()) return;
            }
        }
      }
    }
    // Both outcomes were exercised: a change of blank to blank or of a digit
    // keeps the layout, most others break it.
    EXPECT_GT(proven, 1000);
    EXPECT_GT(refused, 1000);
}

// Random lists of the writer's layout with random values, one byte changed
// at random in most: the same rule over larger texts, with lines falling
// anywhere in the windows.
TEST(SkimArray, RandomListsAgreeWithTheWalker) {
    std::mt19937 random(20251219);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const char* const kValues[] = {"0", "-1", "12.5", "1e+16", "-4.2e-07", "2.5E3", "1e308", "1e-400", "NaN",
                                   "-Infinity", "true", "null", "\"\"", "\"雲霄\"", "\"a\\\"b\"", "\"C2S\"",
                                   "\"0000000000000000000000000000000000000000000000000000000000000000\""};
    int proven = 0;
    for (int round = 0; round < 400; ++round) {
        std::string list = "[\n";
        const size_t items = pick(8);
        // Half the lists have items of one shape (the same keys, nesting
        // and indentation, values of their own), read against a pattern.
        const bool one_shape = pick(2) == 0;
        const uint32_t shape = static_cast<uint32_t>(random());
        for (size_t i = 0; i < items; ++i) {
            std::mt19937 layout(one_shape ? shape : static_cast<uint32_t>(random()));
            list += "  {\n";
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
            const size_t at = 1 + pick(list.size() - 1);
            list[at] = "\n\r \",:{}]0-.e\x01\xE9"[pick(15)];
        }
        if (skim_agrees(list, std::string(pick(80), ' '))) ++proven;
        if (HasFailure()) return;
    }
    EXPECT_GT(proven, 80);
}

}  // namespace
}  // namespace vyx::json
