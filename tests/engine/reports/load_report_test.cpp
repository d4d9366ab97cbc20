// The report loader: encodings, names re-resolved, marker records
// recognised, statistics, totals, duration, ranking and session counted
// again from the hit list; unreadable files give nothing.
#include "engine/reports/load_report.h"
#include "engine/reports/report_reading_internal.h"

#include "engine/combat/characters.h"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "support/iconv_whole.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// Text that fails to parse is recorded as a failure without stopping the test. The caller then
// gets a default Value, so its own comparison still runs.
json::Value parse_value(std::string_view text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed.value : json::Value();
}

class LoadReportTest : public ::testing::Test {
protected:
    // Each call overwrites the same file and text_, so a report from an earlier load can no longer
    // be read through hit_at. The stream is a temporary that closes at the end of its statement,
    // so the bytes are on disk before load_report opens the path.
    std::optional<LoadedReport> load(std::string_view text) {
        const auto path = base_.path() / "fields_test.json";
        std::ofstream(path, std::ios::binary) << text;
        // Kept as a copy because callers pass the temporary string from report(), which is gone by
        // the time hit_at reads the spans.
        text_ = text;
        return load_report(path);
    }
    // One hit; fields is the text of the members after F0.
    static std::string hit(std::string_view char_part, int64_t damage, double elapsed, std::string_view more = "") {
        // F0 carries the damage both as f32 and as int. The extra members and char_part are pasted
        // in as they are, so each must be empty or start with a comma. std::to_string writes a
        // double with six decimals, so 1.0 becomes 1.000000.
        return "{\"F0\": {\"f32\": " + std::to_string(damage) + ".0, \"int\": " + std::to_string(damage) + "}" +
               std::string(more) + ", \"ge_handle\": 4660, \"elapsed\": " + std::to_string(elapsed) +
               std::string(char_part) + "}";
    }
    // An empty session leaves the key out of the file altogether, which is a different input from
    // the text "null".
    static std::string report(const std::vector<std::string>& hits, std::string_view session = "") {
        std::string text = "{\"version\": 4";
        if (!session.empty()) text += ", \"session\": " + std::string(session);
        text += ", \"hits\": [";
        for (size_t i = 0; i < hits.size(); ++i) text += (i ? ", " : "") + hits[i];
        return text + "]}";
    }
    // What data["hits"][index] is with the loader's changes, read from the
    // hit's span of the text last loaded.
    json::Value hit_at(const LoadedReport& loaded, size_t index) const {
        // The spans are offsets into the text the loader parsed, so this fits only files that are
        // already UTF-8. The Big5 cases below look at the ranking and totals instead.
        return json::Value(_loaded_hit(loaded, text_, index));
    }

    test::TempBaseDir base_;
    std::string text_;
};

TEST_F(LoadReportTest, NamesComeFromTheCharacterTable) {
    // Asked of the table and not written out, so the test holds whatever name the table gives this
    // id.
    const std::string known = resolve_char_name("1001");
    // The five hits cover an id of "None", a known id with a stale name, a name without an id,
    // neither of them, and an empty id, which leaves the stored name standing. Damage and time
    // differ in each hit, so a wrong inclusion shows in the sums.
    auto loaded = load(report({
        hit(", \"char_id\": \"None\", \"char_name\": \"someone\"", 10, 1.0),
        hit(", \"char_id\": \"1001\", \"char_name\": \"outdated\"", 20, 2.0),
        hit(", \"char_name\": \"kept\"", 30, 3.0),
        hit("", 40, 4.0),
        hit(", \"char_id\": \"\", \"char_name\": \"empty id\"", 50, 5.0),
    }));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*hit_at(*loaded, 0).find("char_name")->as_string(), "MOB");
    EXPECT_EQ(*hit_at(*loaded, 1).find("char_name")->as_string(), known);
    EXPECT_EQ(*hit_at(*loaded, 2).find("char_name")->as_string(), "kept");
    // The hit itself gains no name. The "?" below exists only as the key its statistics are
    // gathered under.
    EXPECT_EQ(hit_at(*loaded, 3).find("char_name"), nullptr);
    EXPECT_EQ(*hit_at(*loaded, 4).find("char_name")->as_string(), "empty id");
    std::vector<std::string> names;
    for (const auto& [name, stats] : loaded->char_stats) names.push_back(name);
    // Statistics keep the order in which names first appear in the hit list, unlike the ranking in
    // group_order.
    EXPECT_EQ(names, (std::vector<std::string>{"MOB", known, "kept", "?", "empty id"}));
    // "?" counts in the totals, "MOB" does not.
    EXPECT_EQ(loaded->total_f0, 140.0);
    // Four hits count, 20 + 30 + 40 + 50 = 140. The 10 of "MOB" is left out of the sum and of the
    // count.
    EXPECT_EQ(loaded->hit_count, 4);
    // From 2.0 to 5.0. The "MOB" hit at 1.0 does not start the clock, or this would be 4.0.
    EXPECT_EQ(loaded->duration, 3.0);
    EXPECT_EQ(loaded->dps, 140.0 / 3.0);
    // Largest total first: 50, 40, 30, 20, then 10. "MOB" is still listed although the totals pass
    // over it.
    EXPECT_EQ(loaded->group_order, (std::vector<std::string>{"empty id", "?", "kept", known, "MOB"}));
}

TEST_F(LoadReportTest, MarkerRecords) {
    struct Case {
        const char* name;
        std::string more;  // field maps after F0, and a stored _event
        const char* event;  // nullptr: counted
    };
    // Every case has an F0 of 1000, which F2 is measured against. 1000.5 is 0.5 away and marks a
    // boss, while 1001.0 is exactly 1.0 away and does not, so the bound is strict. The mob test
    // needs both F6 at 1 and F7 at 0, and its result wins over a stored event.
    const Case cases[] = {
        {"mob test", ", \"F6\": {\"i32\": 1}, \"F7\": {\"i32\": 0}", "mob_dead"},
        {"mob test needs F7 0", ", \"F6\": {\"i32\": 1}, \"F7\": {\"i32\": 2}", nullptr},
        {"boss within 1.0", ", \"F2\": {\"f32\": 1000.5}", "boss_dead"},
        {"boss at exactly 1.0", ", \"F2\": {\"f32\": 1001.0}", nullptr},
        {"F2 zero", ", \"F2\": {\"f32\": 0.0}", nullptr},
        {"F2 null", ", \"F2\": {\"f32\": null}", nullptr},
        {"F2 NaN", ", \"F2\": {\"f32\": NaN}", nullptr},
        {"mob test replaces a stored boss", ", \"F6\": {\"i32\": 1}, \"F7\": {\"i32\": 0}, \"_event\": \"boss_dead\"",
         "mob_dead"},
        {"stored event no test confirms", ", \"_event\": \"boss_dead\"", "boss_dead"},
    };
    for (const Case& c : cases) {
        auto loaded = load(report({hit(", \"char_id\": \"None\"", 1000, 1.0, c.more)}));
        ASSERT_TRUE(loaded) << c.name;
        const json::Value hit = hit_at(*loaded, 0);
        const json::Value* event = hit.find("_event");
        if (c.event == nullptr) {
            EXPECT_EQ(event, nullptr) << c.name;
            // The id "None" puts a counted hit under "MOB", hence one entry. A marker record
            // enters no statistics at all, so in the other branch the table stays empty.
            EXPECT_EQ(loaded->char_stats.size(), 1u) << c.name;
        } else {
            ASSERT_NE(event, nullptr) << c.name;
            EXPECT_EQ(*event->as_string(), c.event) << c.name;
            EXPECT_TRUE(loaded->char_stats.empty()) << c.name;
        }
    }
}

TEST_F(LoadReportTest, DurationSkipsMobAndMarkersWhateverTheOrder) {
    // The counted times are 5.0 and 2.0, out of order, so the span must come from the smallest and
    // largest, not from the first and last. Counting the "MOB" hit would give 4.5, and counting
    // the marker at 9.0 would give 7.0.
    auto loaded = load(report({
        hit(", \"char_name\": \"A\"", 10, 5.0),
        hit(", \"char_name\": \"A\"", 10, 2.0),
        hit(", \"char_id\": \"None\"", 10, 0.5),
        hit(", \"char_name\": \"B\"", 10, 9.0, ", \"_event\": \"mob_dead\""),
    }));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->duration, 3.0);
    // With one counted hit the span is zero, and dps is then given as 0 instead of a division by
    // zero.
    auto single = load(report({hit(", \"char_name\": \"A\"", 10, 5.0), hit(", \"char_id\": \"None\"", 10, 9.0)}));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->duration, 0.0);
    EXPECT_EQ(single->dps, 0.0);
}

TEST_F(LoadReportTest, SkillKeysAndEqualTotals) {
    auto loaded = load(report({
        "{\"F0\": {\"int\": 5}, \"ge_handle\": null, \"char_name\": \"B\"}",
        "{\"F0\": {\"int\": 5}, \"ge_handle\": 1234, \"char_name\": \"A\"}",
    }));
    ASSERT_TRUE(loaded);
    // A null handle is filed under the empty key, and a number under its decimal text.
    EXPECT_NE(loaded->char_stats.find("B")->skills.find(""), nullptr);
    EXPECT_NE(loaded->char_stats.find("A")->skills.find("1234"), nullptr);
    // Both totals are 5, and the tie keeps the order of first appearance. The names are chosen so
    // that sorting by name would give the opposite order.
    EXPECT_EQ(loaded->group_order, (std::vector<std::string>{"B", "A"}));
}

TEST_F(LoadReportTest, Sessions) {
    struct Case {
        std::string session;
        std::string expected;
    };
    // A missing or null session becomes the free mode, but an empty map stays empty and gains no
    // mode. Both older spellings turn into the same mode, and other members such as stage are
    // carried over.
    const Case cases[] = {
        {"", R"({"mode": "free"})"},
        {"null", R"({"mode": "free"})"},
        {R"({"mode": "high_risk", "stage": 2})", R"({"mode": "advvision", "stage": 2})"},
        {R"({"mode": "advision"})", R"({"mode": "advvision"})"},
        {R"({"mode": "abyss"})", R"({"mode": "abyss"})"},
        {"{}", "{}"},
    };
    for (const Case& c : cases) {
        auto loaded = load(report({}, c.session));
        ASSERT_TRUE(loaded) << c.session;
        EXPECT_EQ(json::Value(loaded->session), parse_value(c.expected)) << c.session;
        // Only a file that holds a session map is checked in data. With the key missing, find
        // would give no value to dereference.
        if (!c.session.empty() && c.session != "null") {
            EXPECT_EQ(*loaded->data.find("session"), parse_value(c.expected)) << "data shows the change";
        }
    }
}

TEST_F(LoadReportTest, FileWithoutHits) {
    // A missing hit list is accepted and gives zeros, whereas one of the wrong kind refuses the
    // file, as the next test shows.
    auto loaded = load(R"({"version": 3, "session": {"mode": "weekly"}})");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->char_stats.empty());
    EXPECT_TRUE(loaded->group_order.empty());
    EXPECT_EQ(loaded->total_f0, 0.0);
    EXPECT_EQ(loaded->hit_count, 0);
    EXPECT_EQ(loaded->duration, 0.0);
    EXPECT_EQ(*loaded->session.find("mode")->as_string(), "weekly");
}

TEST_F(LoadReportTest, UnreadableOrMisShapedFilesGiveNothing) {
    // A single badly shaped part refuses the whole report; the loader does not skip the one hit
    // and keep the rest.
    const char* const cases[] = {
        "{\"version\": 4, \"hits\": [",     // truncated
        "\xEF\xBB\xBF{\"version\": 4}",     // byte-order mark
        "null",                             // the literal null
        "[1, 2]",                           // not a map
        "{\"hits\": {}}",                   // hits not a list
        "{\"hits\": [1]}",                  // a hit that is no map
        "{\"hits\": [{\"F0\": 3}]}",        // a field map that is no map
        "{\"hits\": [{\"char_id\": 5}]}",   // an id that is no text
        "{\"session\": [\"x\"]}",           // a session that is no map
        "\xff\xfe not text",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(load(text)) << text;
    }
    // A path that cannot be read as a file gives an empty result too, and an exception here would
    // fail the test.
    EXPECT_FALSE(load_report(base_.path() / "missing.json"));
    EXPECT_FALSE(load_report(base_.path()));  // a folder
}

TEST_F(LoadReportTest, EncodingsAndTokens) {
    // A Big5 name fails UTF-8 and loads on the second attempt.
    auto big5 = load("{\"version\": 3, \"hits\": [{\"F0\": {\"int\": 7}, \"char_name\": \"\xA8\xA4\xA6\xE2\"}]}");
    ASSERT_TRUE(big5);
    EXPECT_EQ(big5->group_order, (std::vector<std::string>{"角色"}));
    EXPECT_EQ(big5->total_f0, 7.0);
    // A second byte that is ASCII ('\\', ']') is part of its character.
    auto trails = load("{\"hits\": [{\"F0\": {\"int\": 7}, \"char_name\": \"\xB3\x5C\xB6\xB3\xBE\x5D\"}]}");
    ASSERT_TRUE(trails);
    // The second bytes 0x5C and 0x5D must be joined to their characters before the JSON is read,
    // otherwise the first would be taken as the start of an escape.
    EXPECT_EQ(trails->group_order, (std::vector<std::string>{"許雲霄"}));
    // Bare non-finite tokens in field maps are numbers.
    auto tokens = load(report({hit(", \"char_name\": \"A\"", 5, 1.0,
                                   ", \"F2\": {\"f32\": Infinity}, \"F3\": {\"f32\": -Infinity, \"x\": NaN}")}));
    ASSERT_TRUE(tokens);
    // An infinite F2 is nowhere near the damage of 5, so the hit is no boss marker and still
    // counts.
    EXPECT_EQ(tokens->hit_count, 1);
    EXPECT_TRUE(std::isinf(*hit_at(*tokens, 0).find("F2")->find("f32")->as_double()));
    // Damage beyond 64 bits stays exact in data and adds up as a double.
    auto big = load(report({"{\"F0\": {\"int\": 36893488147419103232}, \"char_name\": \"A\"}"}));
    ASSERT_TRUE(big);
    // The number is 2 to the 65th. It is too large for 64 bits but exact as a double, so the sum
    // below can be compared for plain equality.
    EXPECT_EQ(hit_at(*big, 0).find("F0")->find("int")->as_integer()->to_string(), "36893488147419103232");
    EXPECT_EQ(big->total_f0, 36893488147419103232.0);
    EXPECT_EQ(load("\xEF\xBB\xBF{}"), std::nullopt);
}

// The decoder must match one iconv call over the whole text, in its refusals as well as its
// output, since both results are optional strings.
TEST(Cp950DecodingTest, GivesWhatIconvGivesOverTheWholeText) {
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
    std::string long_run;
    // 48,000 bytes in, and 72,000 out, because each two-byte character becomes three bytes of
    // UTF-8.
    for (int i = 0; i < 12000; ++i) long_run += "\xA4\xA4\xB3\x5C";  // past any buffer of iconv's output
    // Some literals are split in two because a hex escape would otherwise swallow a following
    // letter such as a. The one with a zero byte inside gives its length, or it would end at that
    // byte.
    const std::string cases[] = {
        "",
        ascii,
        "{\"char_name\": \"\xA8\xA4\xA6\xE2\"}",
        // Second bytes that are ASCII, among them '\\' and ']'.
        "\xB3\x5C\xA5\x5C\xBB\x5C\"]" "\xB6\xB3\xBE\x5D",
        "{\"a\": \"\xB3\x5C\", \"b\": \"\xB3\x5C\", \"c\": \"x\xB3\x5Cy\xB3\x5C\"}",
        std::string("\xA4\xA4\0\xA4\xA4", 5),
        "abcdefghijklmnopqrstuvwxyz0123456789\xA4\xA4" "abcdefghijklmnopqrstuvwxyz0123456789\xA6\xE2",
        long_run,
        "x" + long_run + "x",
        "\x80",
        "\x80\x80" "a\x80",
        // Broken: a text ending inside a character, second bytes out of
        // range, bytes that start nothing.
        "abc\xA4",
        "\xA4\xA4\xA4",
        "\xA4\xA4" + long_run + "\xA4",
        "\xA4\x20",
        "\xA4\x7F",
        "\xA4\xFF",
        "\x81\x41",
        "\xA0\x41",
        "\xFA\x40",
        "\xFE\xA1",
        "ab\xFF",
        // The same piece again, once cut by the text's end.
        "\xA4\xA4x\xA4\xA4y\xA4",
        "\xA4\xA4x\xA4\xA4y\xA4\xA4",
    };
    for (const std::string& text : cases) {
        // The label is cut to 40 bytes and escaped, because the texts can be long and are not
        // printable as they stand.
        EXPECT_EQ(_decode_cp950(text), test::iconv_whole(text, "CP950", "UTF-8")) << testing::PrintToString(text.substr(0, 40));
    }
    // Every byte of 0x80 and more, alone, at the end, and before any other
    // byte, twice over.
    int refused = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        const std::string alone(1, static_cast<char>(lead));
        EXPECT_EQ(_decode_cp950(alone), test::iconv_whole(alone, "CP950", "UTF-8")) << lead;
        EXPECT_EQ(_decode_cp950("ab" + alone), test::iconv_whole("ab" + alone, "CP950", "UTF-8")) << lead;
        for (int next = 0; next <= 0xFF; ++next) {
            const std::string pair = alone + static_cast<char>(next);
            // The pair is tried alone, twice with ASCII between, and twice in a row, so a piece
            // met again must decode as it did the first time.
            for (const std::string& text : {pair, "a" + pair + "b" + pair, pair + pair + "c"}) {
                const std::optional<std::string> expected = test::iconv_whole(text, "CP950", "UTF-8");
                if (!expected) ++refused;
                // Stops at the first mismatch, where an EXPECT could report tens of thousands.
                ASSERT_EQ(_decode_cp950(text), expected) << lead << " " << next;
            }
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(refused, 10000);
    // The loops try 128 * 256 * 3 = 98,304 texts, so this asks for more than 10,000 accepted ones.
    EXPECT_LT(refused, 128 * 256 * 3 - 10000);
}

TEST_F(LoadReportTest, ReportWrittenByTheProgram) {
    auto loaded = load_report(test::source_dir() / "tests/fixtures/reports/small_fight.json");
    ASSERT_TRUE(loaded);
    const std::string player = resolve_char_name("1012");
    EXPECT_EQ(loaded->group_order, (std::vector<std::string>{player, "MOB"}));
    EXPECT_DOUBLE_EQ(loaded->total_f0, 2470.0);
    // The hit of "MOB" is not among these two; it appears only in its own statistics, checked
    // last.
    EXPECT_EQ(loaded->hit_count, 2);
    EXPECT_EQ(*loaded->session.find("mode")->as_string(), "free");
    EXPECT_EQ(loaded->char_stats.find("MOB")->hits, 1);
}

}  // namespace
}  // namespace vyx
