#pragma once
// Random report files for the oracle tests of the summary pass and the
// loader: every top-level field the scans read, in kinds right and wrong,
// hits of random counts and shapes (marker fields, events, handles, names
// and ids of every kind, repeated and escaped keys), both line ends,
// indented or on one line, hit lists also as the writer lays them out, a
// member to a line, and broken texts (byte-order mark, cut, bad
// UTF-8, bad escapes, trailing data, deep nesting, numbers out of range,
// duplicate keys).
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::test {

class RandomReports {
public:
    explicit RandomReports(uint32_t seed) : random_(seed) {}

    // One file's bytes.
    std::string next() {
        std::string text = document();
        if (chance(0.3)) text = crlf(text);
        if (chance(0.25)) text = broken(std::move(text));
        return text;
    }

    // A file name: plain, with spaces, or with non-ASCII characters.
    std::string name(int index) {
        static const char* kStems[] = {"fields_", "戰報 ", "report-", "a b_"};
        std::string out = kStems[pick(4)];
        out += std::string("2025") + std::to_string(1000 + pick(9000)) + "_" + std::to_string(index) + ".json";
        return out;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    template <size_t N>
    const char* one_of(const char* const (&items)[N]) {
        return items[pick(N)];
    }

    std::string number() {
        static const char* const kOdd[] = {"NaN", "Infinity", "-Infinity", "340282366920938463463374607431768211455",
                                           "-170141183460469231731687303715884105728",
                                           "123456789012345678901234567890123456789012", "1e+16", "1e-05",
                                           "2.5E3", "-0.0", "0", "1e999", "-1e999", "1e-999"};
        if (chance(0.2)) return one_of(kOdd);
        if (chance(0.5)) return std::to_string(static_cast<int64_t>(random_() % 2000000) - 1000);
        return std::to_string(random_() % 100000) + std::string(".") + std::to_string(random_() % 1000);
    }

    std::string text_value() {
        static const char* const kTexts[] = {"\"20250612_213015\"", "\"\"", "\"雲霄\"", "\"a\\\"b\\\\c\\n\"",
                                             "\"\\u96f2\\u9704\"", "\"\\ud83d\\ude00 \\ud800\"", "\"tab\\tx\""};
        return one_of(kTexts);
    }

    // A value of any kind, for the fields given the wrong one.
    std::string any_value(int depth = 0) {
        switch (pick(depth > 2 ? 5 : 7)) {
            case 0: return number();
            case 1: return text_value();
            case 2: return one_of({"true", "false"});
            case 3: return "null";
            case 4: return number();
            case 5: return std::string("[") + any_value(depth + 1) + std::string(", ") + any_value(depth + 1) + "]";
            default: {
                std::string out = std::string("{\"k\": ") + any_value(depth + 1);
                out += ", \"";
                out += one_of({"x", "é", "k"});
                return out + "\": " + any_value(depth + 1) + "}";
            }
        }
    }

    std::string maybe_wrong(const std::string& right, double wrong = 0.08) {
        return chance(wrong) ? any_value() : right;
    }
    // Within a hit, where one value of the wrong kind refuses the report.
    std::string rarely_wrong(const std::string& right) { return maybe_wrong(right, 0.002); }

    std::string session() {
        static const char* const kSessions[] = {
            R"({"mode": "free"})",
            R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 3})",
            R"({"mode": "high_risk", "hp_max_base": 1200000.0})",
            R"({"mode": "weekly", "boss_name_zh": "鐘樓守衛", "boss_name_en": "Clocktower Warden", "stage": 2})",
            R"({"mode": "abyss", "station": 3, "half": 0})",
            R"({})",
        };
        return maybe_wrong(kSessions[pick(6)]);
    }

    std::string char_stats() {
        static const char* const kNames[] = {"雲霄", "MOB", "劍鳴", "?", "諾瓦", "1001"};
        std::string out = "{";
        const size_t count = pick(4);
        for (size_t i = 0; i < count; ++i) {
            if (i) out += ", ";
            out += '"';
            out += kNames[pick(6)];
            out += "\": ";
            std::string figures = "{\"hits\": ";
            figures += std::to_string(pick(500));
            figures += ", \"total_f0\": ";
            figures += maybe_wrong(number());
            figures += ", \"char_id\": \"1001\", \"hps\": 1.5}";
            out += maybe_wrong(figures, 0.05);
        }
        return maybe_wrong(out + "}", 0.05);
    }

    // A field map as the writer gives F1..F9, its number members random.
    std::string field(const char* name) {
        std::string out = std::string(", \"") + name + "\": ";
        if (chance(0.004)) return out + any_value();
        out += std::string("{\"sep\": 28, \"len\": 4, \"hex\": \"c09081cc\", \"f32\": ") + number() + ", \"i32\": ";
        static const char* const kSmall[] = {"0", "1", "2", "-1", "null", "1.0", "-0"};
        out += rarely_wrong(chance(0.5) ? std::string(one_of(kSmall)) : number());
        if (chance(0.03)) out += ", \"i\\u0033\u0032\": 1";  // an escaped key: "i32" once more
        return out + "}";
    }

    std::string hit() {
        if (chance(0.03)) return any_value();
        std::string out = std::string("{\"f0_byte_off\": 250, \"F0\": {\"sep\": 12, \"len\": 4, \"f32\": ") + number() +
                          std::string(", \"int\": ") + number() + ", \"hex\": \"2b529a44\"}";
        if (chance(0.3)) out += field("F2");
        if (chance(0.3)) out += field("F6");
        if (chance(0.3)) out += field("F7");
        if (chance(0.2)) out += field("F8");
        static const char* const kIds[] = {"\"1001\"", "\"1001\"", "\"None\"", "\"\"", "\"1002\"", "null"};
        if (!chance(0.1)) out += std::string(", \"char_id\": ") + rarely_wrong(one_of(kIds));
        static const char* const kHandles[] = {"40", "0", "65535", "65536", "-3", "null", "-0",
                                               "36893488147419103232"};
        if (chance(0.7)) out += std::string(", \"ge_handle\": ") + rarely_wrong(one_of(kHandles));
        if (!chance(0.1)) out += std::string(", \"elapsed\": ") + rarely_wrong(number());
        if (chance(0.05)) out += std::string(", \"elapsed\": ") + number();  // given twice: the later counts
        if (chance(0.05)) out += std::string(", \"_event\": ") + one_of({"\"boss_dead\"", "\"mob_dead\"", "1"});
        static const char* const kNames[] = {"\"雲霄\"", "\"雲霄\"", "\"MOB\"", "\"a\\\"b\"", "null"};
        if (chance(0.03)) out += std::string(", \"char\\u005fname\": \"x\"");  // the same key, escaped
        if (!chance(0.05)) out += std::string(", \"char_name\": ") + rarely_wrong(one_of(kNames));
        return out + "}";
    }

    std::string hits() {
        if (chance(0.05)) return any_value();
        static const size_t kCounts[] = {0, 1, 2, 3, 10, 200};
        const size_t count = kCounts[pick(6)] + pick(3);
        std::string out = "[";
        for (size_t i = 0; i < count; ++i) out += (i ? ", " : "") + hit();
        out += "]";
        // Half as the writer lays a report out, a member to a line.
        return chance(0.5) ? laid_out(out, 1) : out;
    }

public:
    // The text with each "\n" as "\r\n".
    static std::string crlf(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }

    // The text with every container's items on lines of their own, indented
    // two spaces a level from the given one; strings and scalars unchanged.
    static std::string laid_out(const std::string& text, int level) {
        std::string out;
        const auto line = [&](int at) {
            out += '\n';
            out.append(static_cast<size_t>(2 * at), ' ');
        };
        bool in_string = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (in_string) {
                out += c;
                if (c == '\\' && i + 1 < text.size()) {
                    out += text[++i];
                } else if (c == '"') {
                    in_string = false;
                }
                continue;
            }
            switch (c) {
                case '"':
                    in_string = true;
                    out += c;
                    break;
                case ' ':
                    break;
                case ':':
                    out += ": ";
                    break;
                case ',':
                    out += ',';
                    line(level);
                    break;
                case '{':
                case '[': {
                    out += c;
                    const size_t next = text.find_first_not_of(' ', i + 1);
                    if (next != std::string::npos && (text[next] == '}' || text[next] == ']')) {
                        out += text[next];
                        i = next;
                    } else {
                        line(++level);
                    }
                    break;
                }
                case '}':
                case ']':
                    line(--level);
                    out += c;
                    break;
                default:
                    out += c;
            }
        }
        return out;
    }

private:

    std::string document() {
        std::vector<std::pair<std::string, std::string>> members;
        static const char* const kVersions[] = {"3", "4", "4", "4", "4.0", "3.0", "5", "\"4\"", "null", "2"};
        if (!chance(0.05)) members.emplace_back("version", kVersions[pick(10)]);
        if (chance(0.7)) members.emplace_back("tool", "\"vyx_main\"");
        if (!chance(0.1)) members.emplace_back("timestamp", maybe_wrong(text_value()));
        if (chance(0.8)) members.emplace_back("duration", number());
        if (!chance(0.1)) members.emplace_back("hit_count", maybe_wrong(std::to_string(pick(100000))));
        if (!chance(0.1)) members.emplace_back("total_f0", maybe_wrong(number()));
        if (chance(0.5)) members.emplace_back("hps", number());
        if (!chance(0.2)) members.emplace_back("session", chance(0.1) ? "null" : session());
        if (!chance(0.1)) members.emplace_back("char_stats", char_stats());
        if (!chance(0.05)) members.emplace_back("hits", hits());
        if (chance(0.2)) members.emplace_back("uploaded_at", chance(0.7) ? "\"20250613_080000\"" : any_value());
        if (chance(0.05)) members.emplace_back("hits", hits());            // a second list replaces the first
        if (chance(0.05)) members.emplace_back("h\\u0069ts", hits());      // the same key, escaped
        if (chance(0.05)) members.emplace_back("total_f0", number());       // a later value replaces
        if (chance(0.1)) members.emplace_back("extra \\\"key\\\"", any_value());
        for (size_t i = members.size(); i > 1; --i) {
            if (chance(0.15)) std::swap(members[i - 1], members[pick(i)]);
        }
        if (chance(0.03)) return std::string("[") + any_value() + "]";  // no object at all
        const bool indented = chance(0.7);
        std::string out = "{";
        for (size_t i = 0; i < members.size(); ++i) {
            if (i) out += ",";
            out += indented ? "\n  " : " ";
            out += '"' + members[i].first + "\":" + (indented || chance(0.8) ? " " : "") + members[i].second;
        }
        out += indented ? "\n}" : "}";
        if (chance(0.2)) out += chance(0.5) ? "\n" : " \t\n";
        return out;
    }


    // A random place where needle stands in text, or npos.
    size_t somewhere(const std::string& text, std::string_view needle) {
        std::vector<size_t> places;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            places.push_back(at);
        }
        return places.empty() ? std::string::npos : places[pick(places.size())];
    }

    std::string broken(std::string text) {
        switch (pick(12)) {
            case 0: return std::string("\xEF\xBB\xBF") + text;
            case 1: return text.substr(0, pick(text.size() + 1));
            case 2: {  // a byte that is no UTF-8 inside the text
                const size_t at = somewhere(text, "雲霄");
                if (at != std::string::npos) text[at + 1] = '\xFF';
                return text;
            }
            case 3: return text + " x";
            case 4: return text + "{}";
            case 5: {  // Big5 bytes where UTF-8 was
                const size_t at = somewhere(text, "雲霄");
                if (at != std::string::npos) text.replace(at, 6, "\xB6\xB3\xC5\xA4");
                return text;
            }
            case 6: {  // nesting past the reader's limit, inside the hits
                const size_t at = text.find("\"hits\":");
                if (at == std::string::npos) return text;
                const size_t depth = 505 + pick(10);
                const size_t open = text.find('[', at);
                if (open == std::string::npos) return text;
                return text.substr(0, open + 1) + std::string(depth, '[') + std::string(depth, ']') +
                       (text[text.find_first_not_of(" \r\n\t", open + 1)] == ']' ? "" : ",") + text.substr(open + 1);
            }
            case 7: {  // a bad escape
                const size_t at = somewhere(text, "\"char_name\"");
                if (at != std::string::npos) text.insert(at + 1, pick(2) ? "\\x" : "\\u12G4");
                return text;
            }
            case 8: {  // a control character in a string
                const size_t at = somewhere(text, "\"hex\"");
                if (at != std::string::npos) text.insert(at + 1, "\x01");
                return text;
            }
            case 9: {  // a trailing comma in the hits
                const size_t at = somewhere(text, "}");
                if (at != std::string::npos && at > 0) text.insert(at, ",");
                return text;
            }
            case 10: {  // a leading zero, a bare minus, a bad literal
                const size_t at = somewhere(text, "\"elapsed\": ");
                if (at != std::string::npos) text.insert(at + 11, one_of({"0", "-", "tru", "nan", "+"}));
                return text;
            }
            default: {  // a number past a double's range in the last hit
                const size_t at = somewhere(text, "\"f32\": ");
                if (at != std::string::npos) text.insert(at + 7, std::string(310, '9') + ", \"x\": ");
                return text;
            }
        }
    }

    std::mt19937 random_;
};

}  // namespace vyx::test
