// The reader's block stage and processor steps, each against a plain
// reading: the AVX2 classifier against the plain one, the token starts and
// the first doubt against a byte-by-byte model of the stage, each SSE2 step
// against its scalar twin, and the path a text of each size takes.
#include "engine/json/json_events.h"
#include "engine/json/json_steps_internal.h"
#include "engine/json/json_structure.h"
#include "engine/json/utf8_step.h"
#include "support/reader_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::json {
namespace {

bool cpu_has_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool same_masks(const Masks& a, const Masks& b) {
    return a.quote == b.quote && a.backslash == b.backslash && a.blank == b.blank && a.operators == b.operators &&
           a.control == b.control && a.non_ascii == b.non_ascii;
}

// Each kind's bit for a byte, as the stage's masks mean it.
Masks kinds_of(unsigned char c) {
    Masks m;
    m.quote = c == '"';
    m.backslash = c == '\\';
    m.blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    m.operators = std::strchr("{}[]:,", c) != nullptr && c != 0;
    m.control = c < 0x20;
    m.non_ascii = c >= 0x80;
    return m;
}

TEST(BlockStage, ClassifiersAgreeForEveryByteAtEveryPosition) {
    const bool avx2 = cpu_has_avx2();
    char block[64];
    const auto check = [&](const char* what) {
        const Masks plain = detail::classify_plain(block);
        for (int i = 0; i < 64; ++i) {
            const Masks kinds = kinds_of(static_cast<unsigned char>(block[i]));
            const auto bit = [&](uint64_t mask) { return (mask >> i) & 1; };
            ASSERT_TRUE(bit(plain.quote) == kinds.quote && bit(plain.backslash) == kinds.backslash &&
                        bit(plain.blank) == kinds.blank && bit(plain.operators) == kinds.operators &&
                        bit(plain.control) == kinds.control && bit(plain.non_ascii) == kinds.non_ascii)
                << what << " byte " << static_cast<int>(static_cast<unsigned char>(block[i])) << " at " << i;
        }
        if (avx2) {
            ASSERT_TRUE(same_masks(detail::classify_avx2(block), plain)) << what;
        }
    };
    // One byte of every value at every place, among plain letters.
    for (int value = 0; value < 256; ++value) {
        for (int at = 0; at < 64; ++at) {
            std::memset(block, 'a', sizeof block);
            block[at] = static_cast<char>(value);
            check("lone");
            if (HasFatalFailure()) return;
        }
    }
    // Every value at every place among other values of every kind.
    for (int shift = 0; shift < 256; ++shift) {
        for (int i = 0; i < 64; ++i) block[i] = static_cast<char>((shift + 37 * i) & 0xFF);
        check("mixed");
        if (HasFatalFailure()) return;
    }
    if (!avx2) GTEST_SKIP() << "no AVX2 on this processor: the plain classifier alone was checked";
}

// The stage byte by byte: escapes follow every run of backslashes, strings
// run from an unescaped quote to the next; the tokens are the brackets and
// separators outside strings, every unescaped quote, each backslash inside
// a string and the first byte of every other run. Nothing from the first
// doubt on (a control byte in a string, an ill-formed UTF-8 sequence); a
// string left open is a doubt too, known only at the end.
struct Model {
    std::vector<size_t> tokens;
    bool doubtful = false;
};

Model model_of(std::string_view text) {
    Model model;
    size_t doubt = text.size();
    bool in_string = false;
    bool escaped = false;
    bool in_run = false;
    size_t utf8_checked = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool was_escaped = escaped;
        escaped = c == '\\' && !was_escaped;
        if (c >= 0x80 && i >= utf8_checked) {
            const auto* p = reinterpret_cast<const unsigned char*>(text.data() + i);
            const detail::Utf8Step step =
                detail::utf8_step(p, reinterpret_cast<const unsigned char*>(text.data() + text.size()));
            if (!step.valid) doubt = std::min(doubt, i);
            utf8_checked = i + step.length;
        }
        if (c == '"' && !was_escaped) {
            model.tokens.push_back(i);
            in_string = !in_string;
            in_run = false;
        } else if (in_string) {
            if (c < 0x20) doubt = std::min(doubt, i);
            if (c == '\\') model.tokens.push_back(i);
        } else if (std::strchr("{}[]:,", c) != nullptr && c != 0) {
            model.tokens.push_back(i);
            in_run = false;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            in_run = false;
        } else {
            if (!in_run) model.tokens.push_back(i);
            in_run = true;
        }
    }
    model.doubtful = doubt < text.size() || in_string;
    while (!model.tokens.empty() && model.tokens.back() >= doubt) model.tokens.pop_back();
    return model;
}

// The stage's tokens of a text, read to the end, each way it can classify.
void expect_stage_as_model(const std::string& text, const std::string& label) {
    const Model model = model_of(text);
    for (const bool avx2 : {false, true}) {
        StructureIndex index(text.data(), text.size(), avx2);
        std::vector<size_t> tokens;
        while (const char* p = index.next()) tokens.push_back(static_cast<size_t>(p - text.data()));
        EXPECT_EQ(tokens, model.tokens) << label << (avx2 ? " avx2" : " plain");
        EXPECT_EQ(index.doubtful(), model.doubtful) << label << (avx2 ? " avx2" : " plain");
    }
}

TEST(BlockStage, BackslashRunsAcrossTheBlockEndEscapeTheRightQuote) {
    for (size_t run = 1; run <= 5; ++run) {
        for (size_t last = 62; last <= 65; ++last) {
            // A string whose run of backslashes ends at `last`, a quote
            // after it, and tokens after that to show where strings stand.
            std::string text = "[\"" + std::string(last + 1 - run - 2, 'x') + std::string(run, '\\') + "\"";
            ASSERT_EQ(text.size(), last + 2);
            text += " 1, \"y\", [2]\", 3, \"z\"]";
            text += std::string(100, ' ');
            expect_stage_as_model(text, "run " + std::to_string(run) + " ending at " + std::to_string(last));
        }
    }
}

TEST(BlockStage, StringsAcrossBlocksAndTheFirstDoubt) {
    std::mt19937 random(7331);
    const std::string kBytes[] = {"\"", "\\", "\\\\", "\\\"", " ", "\n", "\t", "{", "}", "[", "]", ":", ",",
                                  "a", "1", "-", "\x01", "\x1F", "\x7F", "\xE9\x9B\xB2", "\xE9", "\xB6\xB3",
                                  "\xC0\xAF", "\xF0\x9F\x98\x80", std::string(70, 'q'), std::string(70, ' ')};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const size_t pieces = 1 + random() % (round % 10 == 0 ? 900 : 120);
        // Mostly without the doubting bytes, so the tokens go on far.
        const bool clean = random() % 3 != 0;
        while (text.size() < pieces) {
            const std::string& piece = kBytes[random() % std::size(kBytes)];
            const auto first = static_cast<unsigned char>(piece[0]);
            if (clean && ((first < 0x20 && first != '\n' && first != '\t') || piece == "\xE9" ||
                          piece == "\xB6\xB3" || piece == "\xC0\xAF")) {
                continue;
            }
            text += piece;
        }
        expect_stage_as_model(text, "round " + std::to_string(round));
        if (HasFailure()) return;
    }
}

// Records the furthest place any event of the reader pointed to.
struct Furthest {
    const char* begin;
    size_t furthest = 0;
    int resets = 0;
    void see(const char* p) { furthest = std::max(furthest, static_cast<size_t>(p - begin)); }
    void begin_object(const char* p) { see(p); }
    void end_object(const char* p) { see(p); }
    void begin_array(const char* p) { see(p); }
    void end_array(const char* p) { see(p); }
    Next key(std::string_view, const char* p) {
        see(p);
        return Next::read;
    }
    Next item(const char* p) {
        see(p);
        return Next::read;
    }
    void scalar(const Scalar& value) { see(value.past); }
    void reset() { ++resets; }
};

// A long list of the writer's layout with one doubting byte early on.
TEST(BlockStage, TheTokenRunStopsAtTheFirstDoubt) {
    std::string item = "  {\n    \"name\": \"NAME\",\n    \"f32\": 12.5,\n    \"list\": [1, null]\n  }";
    std::string list = "[\n";
    for (int i = 0; i < 300; ++i) list += item + (i + 1 < 300 ? ",\n" : "\n");
    list += "]";
    const size_t second_name = list.find("NAME", list.find("NAME") + 1);
    struct Case {
        const char* label;
        std::string name;  // in the second hit
        size_t doubt;      // from the name's first byte
    };
    const Case cases[] = {
        {"CP950 name", "\xB6\xB3\xC0\xA9", 0},
        {"control byte", "ab\x01", 2},
        {"bad UTF-8 after a long name", std::string(60, 'x') + "\xE9\x9B", 60},
    };
    for (const Case& c : cases) {
        std::string text = list;
        text.replace(second_name, 4, c.name);
        const size_t doubt = second_name + c.doubt;
        ParseResult bytes;
        {
            const test::ForcedReaderPath forced(ReaderPath::bytes);
            bytes = parse(text);
        }
        ASSERT_FALSE(bytes) << c.label;
        for (const ReaderPath path : test::reader_paths()) {
            if (path == ReaderPath::bytes) continue;
            const test::ForcedReaderPath forced(path);
            Furthest furthest{text.data()};
            const ReadOutcome outcome = read_events(text, furthest);
            EXPECT_FALSE(outcome.ok) << c.label;
            EXPECT_EQ(outcome.error, bytes.error) << c.label;
            EXPECT_EQ(outcome.end, bytes.end) << c.label;
            EXPECT_EQ(furthest.resets, 1) << c.label;
            // Neither the token run nor the byte reading after it was
            // handed anything at or past the doubt.
            EXPECT_LT(furthest.furthest, doubt) << c.label << " " << test::path_name(path);
        }
    }
}

// Each SSE2 step against its scalar twin, from a start at every offset of
// a 16-byte step, for every length up to 48, with a byte of every value at
// every place from the start to just past the end.
template <class Step, class Twin>
void expect_step_as_twin(Step step, Twin twin, const std::string& background, const char* label) {
    char text[128];
    for (int value = 0; value < 256; ++value) {
        for (size_t place = 0; place <= 48; ++place) {
            for (size_t offset = 0; offset < 16; ++offset) {
                for (size_t i = 0; i < sizeof text; ++i) text[i] = background[i % background.size()];
                text[offset + place] = static_cast<char>(value);
                for (size_t length = 0; length <= 48; ++length) {
                    const char* p = text + offset;
                    ASSERT_EQ(step(p, p + length), twin(p, p + length))
                        << label << " byte " << value << " at " << place << " offset " << offset << " length "
                        << length;
                }
            }
        }
    }
}

TEST(ProcessorSteps, EachSse2StepAgreesWithItsScalarTwin) {
    expect_step_as_twin(detail::blanks, detail::blanks_plain, " \n\r\t  \t\t\r\n\n \r", "blanks");
    expect_step_as_twin(detail::plain_run, detail::plain_run_plain, "abc ~!#0}{[]:,'/ \x7F", "plain run");
    expect_step_as_twin(detail::digit_run, detail::digit_run_plain, "0123456789", "digit run");
}

TEST(ReaderPathChoice, LongTextsTakeTheBlockPathUnforced) {
    const ReaderPath long_path = test::expected_long_text_path();
    const ReaderPath bytes = ReaderPath::bytes;
    struct Case {
        size_t size;
        ReaderPath path;
    };
    const Case cases[] = {
        {0, bytes},
        {1, bytes},
        {4095, bytes},
        {4096, long_path},
        {4097, long_path},
        {1 << 20, long_path},
        {size_t{UINT32_MAX}, long_path},
        {size_t{UINT32_MAX} + 1, bytes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::path_name(reader_path(c.size)), test::path_name(c.path)) << c.size;
    }
    // And a text of that size is read that way, proven by the token run.
    const std::string list = "[" + std::string(5000, ' ') + "1]";
    SkipAll none;
    EXPECT_EQ(test::path_name(read_events(list, none).path), test::path_name(long_path));
}

}  // namespace
}  // namespace vyx::json
