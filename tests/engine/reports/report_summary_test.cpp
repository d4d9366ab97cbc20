// The summary pass against the reader: over random and broken reports both
// give the same value (the hit list cut to its ends) or the same error.
#include "engine/reports/report_summary.h"

#include <gtest/gtest.h>

#include "support/random_reports.h"
#include "support/reader_paths.h"

namespace vyx {
namespace {

// What the scans used to do: the whole file, then the cut.
json::ParseResult whole_then_cut(std::string_view bytes) {
    json::ParseResult whole = json::parse(bytes);
    if (whole) keep_first_and_last_hit(*whole.value);
    return whole;
}

void expect_same_on(std::string_view text, const std::string& label) {
    const json::ParseResult fast = parse_report_summary(text);
    json::ParseResult slow;
    {
        const test::ForcedReaderPath bytes(json::ReaderPath::bytes);
        slow = whole_then_cut(text);
    }
    ASSERT_EQ(fast.value.has_value(), slow.value.has_value()) << label << "\n" << text.substr(0, 400);
    if (slow.value) {
        EXPECT_EQ(*fast.value, *slow.value) << label;
        // Key order too (operator== on objects already compares in order;
        // this names the first difference).
        EXPECT_EQ(json::dump(*fast.value), json::dump(*slow.value)) << label;
        EXPECT_EQ(fast.end, slow.end) << label;
    } else {
        EXPECT_EQ(fast.error, slow.error) << label;
    }
}

// Each way the reader can read.
void expect_same(std::string_view text, const std::string& label) {
    for (const json::ReaderPath path : test::reader_paths()) {
        const test::ForcedReaderPath forced(path);
        expect_same_on(text, std::string(test::path_name(path)) + " " + label);
    }
}

TEST(ReportSummaryTest, AgreesWithTheReaderOnRandomReports) {
    test::RandomReports reports(20250612);
    int accepted = 0;
    for (int i = 0; i < 600; ++i) {
        const std::string text = reports.next();
        const bool valid = json::parse(text).value.has_value();
        if (valid) ++accepted;
        expect_same(text, "report " + std::to_string(i));
        if (HasFatalFailure()) return;
    }
    // Both sides of the comparison were exercised.
    EXPECT_GT(accepted, 200);
    EXPECT_LT(accepted, 580);
}

TEST(ReportSummaryTest, EdgesOfTheReadersDialect) {
    const char* const documents[] = {
        "", " ", "{}", " {} \r\n", "{} x", "[]", "null", "\xEF\xBB\xBF{}", "{\"hits\": [1]\x0B}",
        R"({"hits": []})", R"({"hits": 5})", R"({"hits": [1, 2,]})", R"({"hits": [1 2]})", R"({"hits": [1, 2]})",
        R"({"a": 1, "a": 2, "hits": [1, 2, 3], "hits": [4, 5, 6]})", R"({"h\u0069ts": [1, 2, 3]})",
        R"({"hits": [1, 2, 3], "a": )", R"({"hits": [1, 2, 3])", R"({"x": 1,})", R"({,})", R"({"x" 1})", R"({x: 1})",
    };
    for (const char* text : documents) expect_same(text, text);
    // Each token alone, and as a middle hit (which the summary only checks).
    const char* const tokens[] = {
        "-", "01", "1.", "1e", "1e5", "1E-5", "2.5e+3", "1e400", "-1e400", "1e-400", "0.0001e-400", "120e-330",
        "-Infinity", "Infinity", "NaN", "-NaN", "nan", "nul", "true", "tru", "falsey", "+1", "-0", ".5",
        R"("\u12")", R"("\ud800\udc00")", R"("\ud800")", R"("\/\b\f\n\r\t\"\\")", R"("\q")", "\"\x01\"",
        "\"\xC0\x80\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE9\x9B\xB2\"", "\"\xE9\x9B\"",
        "\"\xFF\"", "\"abc", R"({"a": {"b": [}]})", R"({"a": 1,})", R"({"a" 1})", R"([1,])", R"({"elapsed": NaN})",
        "{\"a\":\f1}", "{\"a\":\v1}", "[1\r\n,\t2]",
    };
    for (const char* token : tokens) {
        expect_same(std::string("{\"hits\": [") + token + "]}", token);
        expect_same(std::string("{\"hits\": [0, ") + token + ", 0]}", std::string("middle ") + token);
    }

    // Depth: the reader's limit counts the top object and the list.
    for (size_t depth : {509u, 510u, 511u, 512u}) {
        const std::string nested = std::string(depth, '[') + std::string(depth, ']');
        expect_same("{\"hits\": [1, " + nested + ", 2]}", "depth " + std::to_string(depth));
        expect_same("{\"other\": " + nested + ", \"hits\": []}", "other depth " + std::to_string(depth));
    }
    // Integers past 128 bits read as doubles, past a double's range fail.
    for (size_t digits : {38u, 39u, 40u, 300u, 301u, 308u, 309u, 320u}) {
        expect_same("{\"hits\": [1, " + std::string(digits, '9') + ", 2]}", "digits " + std::to_string(digits));
    }
}

// The reader steps over strings and blank runs 16 bytes at a time: a stop
// byte at every offset of the first two blocks, as a key, a value and a
// text cut at the buffer's end, in skipped hits and read ones, and blank
// runs of every length before a value, a stray blank and the end.
TEST(ReportSummaryTest, StopBytesAndBlankRunsAtEveryOffset) {
    const char* const stops[] = {"\\n", "\\u00e9", "\\x", "\x01", "\x1F", "\x7F", "\xC3\xA9", "\xE9\x9B\xB2",
                                 "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xE9\x9B", "\xED\xA0\x80"};
    for (size_t offset = 0; offset < 32; ++offset) {
        const std::string plain(offset, 'k');
        for (const char* stop : stops) {
            const std::string body = plain + stop + "tail";
            const std::string label = "offset " + std::to_string(offset) + " stop " + json::dump(json::Value(stop));
            expect_same("{\"hits\": [0, {\"" + body + "\": 1}, 0]}", "key " + label);
            expect_same("{\"hits\": [0, {\"" + plain + stop + "\": 1}, 0]}", "key end " + label);
            expect_same("{\"hits\": [0, \"" + body + "\", 0]}", "value " + label);
            expect_same("{\"hits\": [0, \"" + plain + stop, "cut " + label);
        }
        // Closed right at the offset.
        expect_same("{\"hits\": [0, {\"" + plain + "\": 1, \"" + plain + "\":2}, 0]}", "key " + std::to_string(offset));
        expect_same("{\"hits\": [0, \"" + plain + "\", 0]}", "value " + std::to_string(offset));
        expect_same("{\"hits\": [0, \"" + plain, "cut plain " + std::to_string(offset));
        expect_same("{\"hits\": [0, \"" + plain + "\"", "closed at the end " + std::to_string(offset));
    }
    const char* const line_ends[] = {"\n", "\r\n", "\r", ""};
    const char* const after_run[] = {"1", "\t1", "\n1", "\r\n1", "{\"k\": 1}", "\x0B" "1", ""};
    for (size_t spaces = 0; spaces < 34; ++spaces) {
        for (const char* line_end : line_ends) {
            const std::string blank = line_end + std::string(spaces, ' ');
            const std::string label = "spaces " + std::to_string(spaces) + " after " + json::dump(json::Value(line_end));
            for (const char* next : after_run) {
                expect_same("{\"hits\": [0," + blank + next + ", 0]}", label + " then " + next);
            }
            expect_same("{\"hits\": [0, {\"a\": 0," + blank + "\"k\":" + blank + "1" + blank + "}]}", label + " in a hit");
            expect_same("{\"hits\": [0, 1]}" + blank, label + " at the end");
            expect_same("{\"hits\": [0," + blank, label + " cut");
        }
    }
}

TEST(ReportSummaryTest, KeepsTheEndsOfTheHitList) {
    const json::ParseResult summary =
        parse_report_summary("{\"hits\": [{\"elapsed\": 1.5}, {\"elapsed\": 2}, {\"elapsed\": 9, \"elapsed\": 11}],"
                             " \"version\": 4}");
    ASSERT_TRUE(summary);
    const json::Array* hits = summary.value->find("hits")->as_array();
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ(hits->front().find("elapsed")->as_number(), 1.5);
    EXPECT_EQ(hits->back().find("elapsed")->as_number(), 11.0);
    EXPECT_EQ(summary.value->as_object()->at(1).first, "version");
}

}  // namespace
}  // namespace vyx
