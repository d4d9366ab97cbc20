#pragma once
// Walks JSON text of the reader's dialect without keeping it, exactly as
// strictly as json::parse (UTF-8, escapes, numbers, literals, depth), for
// passes that need a few values out of a large document. Each step takes a
// position and returns the one past what it read, or nullptr when it cannot
// tell that json::parse accepts the text (an error, or a case left to the
// reader: a number whose range only a full reading decides); nullptr is
// never a verdict of its own, so a caller hands such text to json::parse.
// Positions pass by value so they stay in registers.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "engine/json/json.h"
#include "engine/json/utf8_step.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vyx::json {

class Walker {
public:
    static constexpr int kMaxDepth = ParseOptions{}.max_depth;

    explicit Walker(const char* end) : end_(end) {}

    bool at(const char* p, char c) const { return p < end_ && *p == c; }
    bool at_end(const char* p) const { return p == end_; }
    const char* end() const { return end_; }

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
                p = past_run(p, spaces);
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

    // Any value at p inside a container of the given depth (0 at the top).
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
        bool escaped = false;
        return string(p, escaped);
    }

    // The same, setting escaped when the text holds an escape.
    __attribute__((always_inline)) const char* string(const char* p, bool& escaped) const {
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
                p = at_first(p, mask);
            } else {
                while (p < end_ && plain(*p)) ++p;
            }
#else
            while (p < end_ && plain(*p)) ++p;
#endif
            if (p == end_) return nullptr;
            const auto byte = static_cast<unsigned char>(*p);
            if (byte == '"') return p + 1;
            if (byte == '\\') {
                escaped = true;
                p = escape(p);
                if (p == nullptr) return nullptr;
                continue;
            }
            if (byte < 0x20) return nullptr;
            const detail::Utf8Step step = detail::utf8_step(reinterpret_cast<const unsigned char*>(p),
                                                            reinterpret_cast<const unsigned char*>(end_));
            if (!step.valid) return nullptr;
            p += step.length;
        }
    }

    // The object at '{' of the given depth (its own: 1 for a top-level
    // object), each member handed to on_member(key, escaped, value, depth):
    // key the quoted key's text as written, escaped whether it holds an
    // escape (undecoded), value the position of its value; on_member walks
    // the value and returns the position past it (value(p, depth) when it
    // wants nothing of it), or nullptr.
    template <class OnMember>
    __attribute__((always_inline)) const char* object(const char* p, int depth, OnMember&& on_member) const {
        if (depth > kMaxDepth) return nullptr;
        p = whitespace(p + 1);
        if (at(p, '}')) return p + 1;
        while (true) {
            if (!at(p, '"')) return nullptr;
            const char* key = p;
            bool escaped = false;
            p = string(p, escaped);
            if (p == nullptr) return nullptr;
            const std::string_view key_text(key + 1, static_cast<size_t>(p - key - 2));
            // The writer's ": " before a value, or any white space.
            if (end_ - p >= 3 && p[0] == ':' && p[1] == ' ' && static_cast<unsigned char>(p[2]) > ' ') {
                p += 2;
            } else {
                p = whitespace(p);
                if (!at(p, ':')) return nullptr;
                p = whitespace(p + 1);
            }
            if (p == end_) return nullptr;
            p = on_member(key_text, escaped, p, depth);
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

    // The array at '[' of the given depth, each item handed to
    // on_item(item, depth) as object() hands a member's value.
    template <class OnItem>
    __attribute__((always_inline)) const char* array(const char* p, int depth, OnItem&& on_item) const {
        if (depth > kMaxDepth) return nullptr;
        p = whitespace(p + 1);
        if (at(p, ']')) return p + 1;
        while (true) {
            if (p == end_) return nullptr;
            p = on_item(p, depth);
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
        return object(p, depth, [this](std::string_view, bool, const char* value_at, int level) {
            return value(value_at, level);
        });
    }

    const char* array(const char* p, int depth) const {
        return array(p, depth, [this](const char* item, int level) { return value(item, level); });
    }

    // The number at p (at '-' or a digit). Without an exponent a number of up to 300 integer digits always
    // reads. With one, a number out of a double's range is a failure when
    // it is too large and a zero when too small, told apart by the
    // reader's own rule (the scale of its first significant digit).
    __attribute__((always_inline)) const char* number(const char* p) const {
        const char* start = p;
        if (*p == '-') {
            ++p;
            if (p < end_ && *p == 'I') return word(p, "Infinity");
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
        const char* fraction = nullptr;
        if (p < end_ && *p == '.') {
            ++p;
            if (p == end_ || !is_digit(*p)) return nullptr;
            fraction = p;
            p = digits(p);
        }
        if (p == end_ || (*p != 'e' && *p != 'E')) return p;
        return exponent(start, integer_digits, fraction, p);
    }

    // The N - 1 bytes at p are the literal's (a call to memcmp costs more).
    template <size_t N>
    static bool same_bytes(const char* p, const char (&literal)[N]) {
        static_assert(N >= 2 && N - 1 <= 16);
        constexpr size_t head = N - 1 < 8 ? N - 1 : 8;
        uint64_t a = 0;
        uint64_t b = 0;
        std::memcpy(&a, p, head);
        std::memcpy(&b, literal, head);
        if constexpr (N - 1 > 8) {
            uint64_t c = 0;
            uint64_t d = 0;
            std::memcpy(&c, p + 8, N - 1 - 8);
            std::memcpy(&d, literal + 8, N - 1 - 8);
            return a == b && c == d;
        } else {
            return a == b;
        }
    }

private:
    // p plus the count of the mask's trailing ones (not all 16 set), the
    // writer's indentation of a hit's lines (4, 6 and 8 spaces) taken by a
    // predicted branch: the next step's loads need not wait for the count.
    __attribute__((always_inline)) static const char* past_run(const char* p, unsigned ones) {
        if ((ones & 0x1FF) == 0xFF) return p + 8;
        if ((ones & 0x7F) == 0x3F) return p + 6;
        if ((ones & 0x1F) == 0xF) return p + 4;
        return p + __builtin_ctz(~ones);
    }

    // p plus the index of the mask's lowest set bit (some bit set), keys of
    // two and three letters (F0..F9, "sep", "f32", ...) likewise.
    __attribute__((always_inline)) static const char* at_first(const char* p, unsigned mask) {
        if ((mask & 0xF) == 0x8) return p + 3;
        if ((mask & 0x7) == 0x4) return p + 2;
        return p + __builtin_ctz(mask);
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // Printable ASCII other than '"' and '\', as the reader's plain run.
    static bool plain(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
    }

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

    template <size_t N>
    const char* word(const char* p, const char (&text)[N]) const {
        if (static_cast<size_t>(end_ - p) < N - 1 || !same_bytes(p, text)) return nullptr;
        return p + N - 1;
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

    // The exponent at p (at 'e' or 'E', where the fraction's digits end) of
    // the number at start.
    __attribute__((noinline)) const char* exponent(const char* start, int64_t integer_digits, const char* fraction,
                                                   const char* p) const {
        bool nonzero_digit = integer_digits > 0;
        int64_t leading_fraction_zeros = 0;
        if (fraction != nullptr && !nonzero_digit) {
            // Only an exponent needs the zeros before the first other digit.
            const char* zero = fraction;
            while (zero < p && *zero == '0') ++zero;
            nonzero_digit = zero < p;
            leading_fraction_zeros = std::min<int64_t>(zero - fraction, 1000000);
        }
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

    const char* end_;
};

}  // namespace vyx::json
