#include "engine/json/json_skim.h"

#include <bitset>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VYX_SKIM 1
#endif

namespace vyx::json {

#ifdef VYX_SKIM

// Only what is defined below is built for the newer instructions; the
// walker and the library headers above keep the baseline, and nothing here
// runs unless the processor has them.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

namespace {

// Four masks of a 64-byte window, a bit a byte. Special: a byte the quick
// reading of a line leaves to the walker (a backslash, a control byte, the
// line end included, or a byte of 0x80 and above).
struct WindowMasks {
    uint64_t space = 0;
    uint64_t quote = 0;
    uint64_t newline = 0;
    uint64_t digit = 0;
    uint64_t special = 0;
};

inline uint64_t mask64(__m256i low, __m256i high) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32);
}

// Signed: bytes of 0x80 and above count as below 0x20.
inline __m256i special_bytes(__m256i x) {
    return _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), x), _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\\')));
}

inline __m256i digit_bytes(__m256i x) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8('0' - 1)), _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), x));
}

inline uint64_t equal_bytes(__m256i low, __m256i high, char c) {
    return mask64(_mm256_cmpeq_epi8(low, _mm256_set1_epi8(c)), _mm256_cmpeq_epi8(high, _mm256_set1_epi8(c)));
}

inline WindowMasks classify(const char* window) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32));
    WindowMasks m;
    m.space = equal_bytes(low, high, ' ');
    m.quote = equal_bytes(low, high, '"');
    m.newline = equal_bytes(low, high, '\n');
    m.digit = mask64(digit_bytes(low), digit_bytes(high));
    m.special = mask64(special_bytes(low), special_bytes(high));
    return m;
}

// The walker's reading of a line's strings and numbers.
class CarefulReader {
public:
    explicit CarefulReader(const Walker& walk) : walk_(walk) {}
    const char* string(const char* p) { return walk_.string(p); }
    const char* number(const char* p) { return walk_.number(p); }

private:
    const Walker& walk_;
};

// The reading of a line of plain bytes off its window's masks: its strings
// end at the quotes the mask holds (those of the line before its end), its
// numbers are read off the digit mask.
class PlainReader {
public:
    PlainReader(const Walker& walk, const char* window, uint64_t quotes, uint64_t digits)
        : walk_(walk), window_(window), quotes_(quotes), digits_(digits) {}

    // The line's strings are read in order, so the lowest quote left opens
    // this one and the next closes it.
    __attribute__((always_inline)) const char* string(const char* p) {
        const uint64_t closing = _blsr_u64(quotes_);
        if (closing == 0 || window_ + _tzcnt_u64(quotes_) != p) return nullptr;
        quotes_ = _blsr_u64(closing);
        return window_ + _tzcnt_u64(closing) + 1;
    }

    // The walker's grammar; an exponent of more than two digits (where the
    // range matters) is read by the walker. The line goes on past the
    // number, so every byte looked at is in the window.
    __attribute__((always_inline)) const char* number(const char* p) {
        const char* line = window_;
        const uint64_t at = static_cast<uint64_t>(p - line);
        const uint64_t first = at + (line[at] == '-');
        const uint64_t integer = _tzcnt_u64(~digits_ >> first);
        if (integer == 0) return walk_.number(p);  // "-Infinity", or refused
        if (line[first] == '0' && integer > 1) return nullptr;
        uint64_t end = first + integer;
        if (line[end] == '.') {
            const uint64_t fraction = _tzcnt_u64(~digits_ >> (end + 1));
            if (fraction == 0) return nullptr;
            end += 1 + fraction;
        }
        if ((line[end] | 0x20) != 'e') return line + end;
        uint64_t exponent = end + 1;
        exponent += line[exponent] == '+' || line[exponent] == '-';
        const uint64_t exponent_digits = _tzcnt_u64(~digits_ >> exponent);
        if (exponent_digits == 0) return nullptr;
        if (exponent_digits > 2) return walk_.number(p);
        return line + exponent + exponent_digits;
    }

private:
    const Walker& walk_;
    const char* const window_;
    uint64_t quotes_;
    const uint64_t digits_;
};

// The list read line by line as the writer lays it out: each item, member
// or closing bracket on a line of its own (a container opened at its line's
// end, or empty as "{}" or "[]"), "\n" or "\r\n" line ends and indentation
// of spaces. The lines of a 64-byte window are read off its masks, and a
// line of plain bytes has its end known before its tokens are read, so the
// next line need not wait for them. A line with other bytes (a name, an
// escape) or longer than the window is read by the walker; any other layout
// is left to the walker whole.
class LineSkim {
public:
    LineSkim(const Walker& walk, int depth) : walk_(walk), end_(walk.end()), list_depth_(depth) {}

    SkimmedArray run(const char* p) {
        // The grammar's state lives here, in registers; the helpers are
        // inlined into this loop.
        State state;
        const char* const end = end_;
        const char* line = line_end(p + 1);
        while (line != nullptr) {
            if (end - line < 64) {
                // The last lines of the text, one by one.
                while (line != nullptr && !state.done) line = careful_line(line, state);
                break;
            }
            const WindowMasks m = classify(line);
            uint64_t start = 0;  // of the current line in the window
            while (start < 64) {
                const uint64_t from = ~uint64_t{0} << start;
                const uint64_t newlines = m.newline & from;
                if (newlines == 0) break;
                const uint64_t newline = _tzcnt_u64(newlines);
                const uint64_t indent = _tzcnt_u64(~m.space & from);
                const uint64_t plain_end = _tzcnt_u64(m.special & from);
                const char* s = line + indent;
                if (plain_end == newline || (plain_end + 1 == newline && line[plain_end] == '\r')) {
                    PlainReader reader(walk_, line, m.quote & from & ~(~uint64_t{0} << plain_end), m.digit);
                    const char* after = tokens(s, reader, state);
                    if (state.done) return state.result;
                    if (after != line + plain_end) return {};
                } else {
                    CarefulReader reader(walk_);
                    const char* after = tokens(s, reader, state);
                    if (state.done) return state.result;
                    if (line_end(after) != line + newline + 1) return {};
                }
                start = newline + 1;
            }
            if (start == 0) {
                // A line longer than the window.
                line = careful_line(line, state);
                if (state.done) return state.result;
            } else {
                line += start;
            }
        }
        return state.done ? state.result : SkimmedArray{};
    }

private:
    enum class Before : uint8_t { opening, comma, no_comma };

    struct State {
        int level = 0;  // open containers inside the list
        Before before = Before::opening;
        bool done = false;
        SkimmedArray result;
    };

    // The tokens of the line whose first is at s, followed through the
    // grammar with the reader's strings and numbers. The position past them
    // (a comma included), or nullptr.
    template <class Reader>
    __attribute__((always_inline)) const char* tokens(const char* s, Reader& reader, State& state) {
        const bool in_array = state.level == 0 || kinds_[static_cast<size_t>(state.level)];
        if (*s == '}' || *s == ']') {
            if (state.before == Before::comma || *s != (in_array ? ']' : '}')) return nullptr;
            if (state.level == 0) {
                state.result.end = s + 1;
                state.done = true;
                return s + 1;
            }
            --state.level;
            return past_comma(s + 1, state);
        }
        if (state.before == Before::no_comma) return nullptr;
        const char* value = s;
        if (in_array) {
            if (state.level == 0) {
                if (state.result.first_item == nullptr) state.result.first_item = s;
                state.result.last_item = s;
            }
        } else {
            if (*s != '"') return nullptr;
            const char* key_end = reader.string(s);
            if (key_end == nullptr || end_ - key_end < 3 || key_end[0] != ':' || key_end[1] != ' ') return nullptr;
            value = key_end + 2;
        }
        switch (*value) {
            case '"':
                return past_comma(reader.string(value), state);
            case '{':
            case '[': {
                const char close = *value == '{' ? '}' : ']';
                if (list_depth_ + state.level + 1 > Walker::kMaxDepth) return nullptr;
                if (value + 1 < end_ && value[1] == close) return past_comma(value + 2, state);
                ++state.level;
                kinds_[static_cast<size_t>(state.level)] = *value == '[';
                state.before = Before::opening;
                return value + 1;
            }
            case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                return past_comma(reader.number(value), state);
            case 't': case 'f': case 'n': case 'N': case 'I':
                return past_comma(walk_.compound(value, list_depth_), state);
            default:
                return nullptr;
        }
    }

    // Past the comma at p if there is one, noting which.
    __attribute__((always_inline)) const char* past_comma(const char* p, State& state) const {
        if (p == nullptr) return nullptr;
        const bool comma = p < end_ && *p == ',';
        state.before = comma ? Before::comma : Before::no_comma;
        return comma ? p + 1 : p;
    }

    // Past the "\n" or "\r\n" at p; nullptr when there is none.
    __attribute__((always_inline)) const char* line_end(const char* p) const {
        if (p == nullptr) return nullptr;
        if (p < end_ && *p == '\n') return p + 1;
        if (end_ - p >= 2 && p[0] == '\r' && p[1] == '\n') return p + 2;
        return nullptr;
    }

    // The line at p read by the walker alone; the next line, or nullptr.
    __attribute__((always_inline)) const char* careful_line(const char* p, State& state) {
        while (p < end_ && *p == ' ') ++p;
        if (p == end_) return nullptr;
        CarefulReader reader(walk_);
        const char* after = tokens(p, reader, state);
        return state.done ? after : line_end(after);
    }

    const Walker& walk_;
    const char* const end_;
    const int list_depth_;
    // Whether the container open at each level is a list.
    std::bitset<Walker::kMaxDepth + 1> kinds_;
};

}  // namespace

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

SkimmedArray skim_array(const Walker& walk, const char* p, int depth) {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2");
    if (!supported || depth > Walker::kMaxDepth || p >= walk.end() || *p != '[') return {};
    return LineSkim(walk, depth).run(p);
}

#else

SkimmedArray skim_array(const Walker&, const char*, int) { return {}; }

#endif

}  // namespace vyx::json
