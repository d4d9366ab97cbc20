#include "engine/reports/report_summary.h"

#include "engine/json/utf8_step.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vyx {

namespace {

std::atomic<size_t> g_fallbacks{0};

constexpr int kMaxDepth = json::ParseOptions{}.max_depth;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Printable ASCII other than '"' and '\', as the reader's plain run.
struct PlainTable {
    bool entries[256] = {};
    constexpr PlainTable() {
        for (int i = 0x20; i < 0x80; ++i) entries[i] = i != '"' && i != '\\';
    }
};
constexpr PlainTable kPlain;

// Walks a JSON value without keeping it. Each step takes a position and
// returns the one past what it read, or nullptr when it cannot tell that
// json::parse accepts the text (an error, or a case left to the reader);
// nullptr is never a verdict of its own. Positions pass by value so they
// stay in registers.
class Skipper {
public:
    explicit Skipper(const char* end) : end_(end) {}

    bool at(const char* p, char c) const { return p < end_ && *p == c; }
    bool at_end(const char* p) const { return p == end_; }

    // The reader's white space: ' ', '\n', '\r', '\t'.
    __attribute__((always_inline)) const char* whitespace(const char* p) const {
        if (p < end_ && static_cast<unsigned char>(*p) > ' ') return p;
#ifdef __SSE2__
        // The writer's line end and indentation: one compare per 16 bytes.
        if (end_ - p >= 18 && (*p == '\n' || (*p == '\r' && p[1] == '\n'))) {
            p += *p == '\n' ? 1 : 2;
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned spaces =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))));
            if (spaces != 0xFFFF) {
                p += __builtin_ctz(~spaces);
                if (static_cast<unsigned char>(*p) > ' ') return p;
            }
        }
        while (end_ - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i blank = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))),
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'))));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blank));
            if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
            p += 16;
        }
#endif
        while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        return p;
    }

    __attribute__((always_inline)) const char* value(const char* p, int depth) const {
        if (p == end_) return nullptr;
        // Scalars first: most of a report.
        if (*p == '"') return string(p);
        if (*p == '-' || is_digit(*p)) return number(p);
        return compound(p, depth);
    }

    // Containers and literals, at p.
    const char* compound(const char* p, int depth) const {
        switch (*p) {
            case '{': return object(p, depth + 1);
            case '[': return array(p, depth + 1);
            case 't': return word(p, "true");
            case 'f': return word(p, "false");
            case 'n': return word(p, "null");
            case 'N': return word(p, "NaN");
            case 'I': return word(p, "Infinity");
            default: return nullptr;
        }
    }

    // At '"'.
    __attribute__((always_inline)) const char* string(const char* p) const {
        ++p;
        while (true) {
            // Up to the next byte that is not plain ASCII.
#ifdef __SSE2__
            if (end_ - p >= 16) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // Signed: bytes of 0x80 and more count as below 0x20 too.
                const __m128i stop = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                    _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
                if (mask == 0) {
                    p += 16;
                    continue;
                }
                p += __builtin_ctz(mask);
            } else {
                while (p < end_ && kPlain.entries[static_cast<unsigned char>(*p)]) ++p;
            }
#else
            while (p < end_ && kPlain.entries[static_cast<unsigned char>(*p)]) ++p;
#endif
            if (p == end_) return nullptr;
            const auto byte = static_cast<unsigned char>(*p);
            if (byte == '"') return p + 1;
            if (byte == '\\') {
                p = escape(p);
                if (p == nullptr) return nullptr;
                continue;
            }
            if (byte < 0x20) return nullptr;
            const json::detail::Utf8Step step = json::detail::utf8_step(
                reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end_));
            if (!step.valid) return nullptr;
            p += step.length;
        }
    }

private:
    // Past the run of decimal digits at p.
    __attribute__((always_inline)) const char* digits(const char* p) const {
#ifdef __SSE2__
        while (end_ - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('0' - 1)),
                                                _mm_cmplt_epi8(chunk, _mm_set1_epi8('9' + 1)));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digit));
            if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
            p += 16;
        }
#endif
        while (p < end_ && is_digit(*p)) ++p;
        return p;
    }

    const char* word(const char* p, std::string_view text) const {
        if (static_cast<size_t>(end_ - p) < text.size() || std::memcmp(p, text.data(), text.size()) != 0)
            return nullptr;
        return p + text.size();
    }

    // A lone or unpaired surrogate reads as U+FFFD, so any four hex digits
    // after "\u" are accepted; the pair's second half is an escape of its own.
    const char* escape(const char* p) const {
        if (end_ - p < 2) return nullptr;
        const char kind = p[1];
        p += 2;
        switch (kind) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return p;
            case 'u': break;
            default: return nullptr;
        }
        if (end_ - p < 4) return nullptr;
        for (int i = 0; i < 4; ++i) {
            if (!is_hex(p[i])) return nullptr;
        }
        return p + 4;
    }

    // Without an exponent a number of up to 300 integer digits always
    // reads. With one, a number out of a double's range is a failure when
    // it is too large and a zero when too small, told apart by the
    // reader's own rule (the scale of its first significant digit).
    const char* number(const char* p) const {
        const char* start = p;
        if (*p == '-') {
            ++p;
            if (const char* after = word(p, "Infinity")) return after;
        }
        if (p == end_ || !is_digit(*p)) return nullptr;
        int64_t integer_digits = 0;
        if (*p == '0') {
            ++p;
            if (p < end_ && is_digit(*p)) return nullptr;
        } else {
            const char* first = p;
            p = digits(p);
            integer_digits = p - first;
            if (integer_digits > 300) return nullptr;
        }
        bool nonzero_digit = integer_digits > 0;
        int64_t leading_fraction_zeros = 0;
        if (p < end_ && *p == '.') {
            ++p;
            if (p == end_ || !is_digit(*p)) return nullptr;
            const char* first = p;
            p = digits(p);
            if (!nonzero_digit) {
                // Only an exponent needs the zeros before the first other digit.
                const char* zero = first;
                while (zero < p && *zero == '0') ++zero;
                nonzero_digit = zero < p;
                leading_fraction_zeros = std::min<int64_t>(zero - first, 1000000);
            }
        }
        if (p == end_ || (*p != 'e' && *p != 'E')) return p;
        ++p;
        bool exponent_negative = false;
        if (p < end_ && (*p == '+' || *p == '-')) {
            exponent_negative = *p == '-';
            ++p;
        }
        if (p == end_ || !is_digit(*p)) return nullptr;
        int64_t exponent = 0;
        for (; p < end_ && is_digit(*p); ++p) {
            if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
        }
        if (exponent_negative) exponent = -exponent;
        // Far inside a double's range (and zero) no reading can fail.
        const int64_t scale = integer_digits > 0 ? exponent + integer_digits : exponent - leading_fraction_zeros;
        if (!nonzero_digit || (scale > -300 && scale < 300)) return p;
        double number = 0.0;
        const auto result = std::from_chars(start, p, number);
        if (result.ec == std::errc::result_out_of_range) return scale <= 0 ? p : nullptr;
        if (result.ec != std::errc() || result.ptr != p) return nullptr;
        return p;
    }

    const char* array(const char* p, int depth) const {
        if (depth > kMaxDepth) return nullptr;
        p = whitespace(p + 1);
        if (at(p, ']')) return p + 1;
        while (true) {
            p = value(p, depth);
            if (p == nullptr) return nullptr;
            p = whitespace(p);
            if (p == end_) return nullptr;
            if (*p == ',') {
                p = whitespace(p + 1);
                continue;
            }
            return *p == ']' ? p + 1 : nullptr;
        }
    }

    const char* object(const char* p, int depth) const {
        if (depth > kMaxDepth) return nullptr;
        p = whitespace(p + 1);
        if (at(p, '}')) return p + 1;
        while (true) {
            if (!at(p, '"')) return nullptr;
            p = string(p);
            if (p == nullptr) return nullptr;
            // The writer's ": " before a value, or any white space.
            if (end_ - p >= 3 && p[0] == ':' && p[1] == ' ' && static_cast<unsigned char>(p[2]) > ' ') {
                p += 2;
            } else {
                p = whitespace(p);
                if (!at(p, ':')) return nullptr;
                p = whitespace(p + 1);
            }
            p = value(p, depth);
            if (p == nullptr) return nullptr;
            p = whitespace(p);
            if (p == end_) return nullptr;
            if (*p == ',') {
                p = whitespace(p + 1);
                continue;
            }
            return *p == '}' ? p + 1 : nullptr;
        }
    }

    const char* end_;
};

// A span the skipper accepted, read by the reader.
std::optional<json::Value> read_span(const char* begin, const char* end) {
    json::ParseResult part = json::parse(std::string_view(begin, static_cast<size_t>(end - begin)));
    if (!part) return std::nullopt;
    return std::move(part.value);
}

// The top object walked member by member: every member but "hits" read by
// the reader, the hits list skipped but for its ends. nullopt: not proven.
std::optional<json::ParseResult> summary_pass(std::string_view bytes) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    if (bytes.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) return std::nullopt;
    const Skipper skip(end);
    const char* p = skip.whitespace(begin);
    if (!skip.at(p, '{')) return std::nullopt;
    p = skip.whitespace(p + 1);
    std::vector<json::Object::Member> members;
    if (skip.at(p, '}')) {
        ++p;
    } else {
        while (true) {
            if (!skip.at(p, '"')) return std::nullopt;
            const char* key_begin = p;
            p = skip.string(p);
            if (p == nullptr) return std::nullopt;
            const std::string_view key_text(key_begin + 1, static_cast<size_t>(p - key_begin - 2));
            std::string key;
            if (key_text.find('\\') == std::string_view::npos) {
                key = key_text;
            } else {
                std::optional<json::Value> decoded = read_span(key_begin, p);
                if (!decoded || !decoded->is_string()) return std::nullopt;
                key = *decoded->as_string();
            }
            p = skip.whitespace(p);
            if (!skip.at(p, ':')) return std::nullopt;
            p = skip.whitespace(p + 1);
            if (key == "hits" && skip.at(p, '[')) {
                // The list is at depth 2, its items below it.
                p = skip.whitespace(p + 1);
                const char* ends[4] = {nullptr, nullptr, nullptr, nullptr};  // first, last
                if (skip.at(p, ']')) {
                    ++p;
                } else {
                    while (true) {
                        const char* item = p;
                        p = skip.value(p, 2);
                        if (p == nullptr) return std::nullopt;
                        const int slot = ends[0] == nullptr ? 0 : 2;
                        ends[slot] = item;
                        ends[slot + 1] = p;
                        p = skip.whitespace(p);
                        if (skip.at(p, ',')) {
                            p = skip.whitespace(p + 1);
                            continue;
                        }
                        if (!skip.at(p, ']')) return std::nullopt;
                        ++p;
                        break;
                    }
                }
                json::Array kept;
                for (int slot : {0, 2}) {
                    if (ends[slot] == nullptr) continue;
                    std::optional<json::Value> item = read_span(ends[slot], ends[slot + 1]);
                    if (!item) return std::nullopt;
                    kept.push_back(std::move(*item));
                }
                members.emplace_back(std::move(key), json::Value(std::move(kept)));
            } else {
                const char* value_begin = p;
                p = skip.value(p, 1);
                if (p == nullptr) return std::nullopt;
                std::optional<json::Value> value = read_span(value_begin, p);
                if (!value) return std::nullopt;
                members.emplace_back(std::move(key), std::move(*value));
            }
            p = skip.whitespace(p);
            if (skip.at(p, ',')) {
                p = skip.whitespace(p + 1);
                continue;
            }
            if (!skip.at(p, '}')) return std::nullopt;
            ++p;
            break;
        }
    }
    const size_t value_end = static_cast<size_t>(p - begin);
    if (!skip.at_end(skip.whitespace(p))) return std::nullopt;
    json::ParseResult result;
    result.value = json::Value(json::Object::from_members(std::move(members)));
    result.end = value_end;
    return result;
}

}  // namespace

void keep_first_and_last_hit(json::Value& document) {
    json::Object* top = document.as_object();
    if (top == nullptr) return;
    json::Value* hits = top->find("hits");
    json::Array* list = hits != nullptr ? hits->as_array() : nullptr;
    if (list == nullptr || list->size() <= 2) return;
    json::Value last = std::move(list->back());
    list->resize(1);
    list->push_back(std::move(last));
}

json::ParseResult parse_report_whole(std::string_view bytes) { return json::parse(bytes); }

json::ParseResult parse_report_summary(std::string_view bytes) {
    try {
        if (std::optional<json::ParseResult> fast = summary_pass(bytes)) return std::move(*fast);
    } catch (const std::bad_alloc&) {
        // The reader below says so in its own words, or reads it after all.
    }
    g_fallbacks.fetch_add(1, std::memory_order_relaxed);
    json::ParseResult whole = json::parse(bytes);
    if (whole) keep_first_and_last_hit(*whole.value);
    return whole;
}

size_t _summary_fallback_count() { return g_fallbacks.load(std::memory_order_relaxed); }

}  // namespace vyx
