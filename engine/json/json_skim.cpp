#include "engine/json/json_skim.h"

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

// The list read line by line as the writer lays it out: an item's "{", a
// member "key": value on a line of its own, "}" and the list's "]" each on
// theirs, "\n" or "\r\n" line ends and indentation of spaces. The lines of
// a 64-byte window are read off its masks, and a line of plain bytes has
// its end known before its tokens are read, so the next line need not wait
// for them. A line with other bytes (a name, an escape) or longer than the
// window is read by the walker; any other layout, or a list inside an item,
// is left to the walker whole.
class LineSkim {
public:
    LineSkim(const Walker& walk, int depth) : walk_(walk), end_(walk.end()), list_depth_(depth) {}

    SkimmedArray run(const char* p) {
        const char* line = line_end(p + 1);
        while (line != nullptr) {
            if (end_ - line < 64) {
                // The last lines of the text, one by one.
                while (line != nullptr && !done_) line = careful_line(line);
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
                const char* after = nullptr;
                if (plain_end == newline || (plain_end + 1 == newline && line[plain_end] == '\r')) {
                    const uint64_t quotes = m.quote & from & ~(~uint64_t{0} << plain_end);
                    after = tokens(s, [&](bool& opens) { return plain_member(line, m, quotes, plain_end, opens); });
                    if (done_) return result_;
                    if (after != line + plain_end) return {};
                } else {
                    after = tokens(s, [&](bool& opens) { return careful_member(s, opens); });
                    if (done_) return result_;
                    if (after == nullptr || line_end(after) != line + newline + 1) return {};
                }
                start = newline + 1;
            }
            if (start == 0) {
                // A line longer than the window.
                line = careful_line(line);
                if (done_) return result_;
            } else {
                line += start;
            }
        }
        return done_ ? result_ : SkimmedArray{};
    }

private:
    enum class Before { opening, comma, no_comma };

    // The tokens of the line whose first is at s, followed through the
    // grammar: member(opens) reads a member's key and value and gives the
    // position past the value, or past the '{' of an object it opens. The
    // position past them (a comma included), or nullptr.
    template <class Member>
    __attribute__((always_inline)) const char* tokens(const char* s, Member&& member) {
        switch (*s) {
            case '"': {
                if (level_ == 0 || before_ == Before::no_comma) return nullptr;
                bool opens = false;
                const char* after = member(opens);
                if (after == nullptr) return nullptr;
                if (!opens) return past_comma(after);
                if (list_depth_ + level_ + 1 > Walker::kMaxDepth) return nullptr;
                ++level_;
                before_ = Before::opening;
                return after;
            }
            case '{':
                if (level_ != 0 || before_ == Before::no_comma || list_depth_ + 1 > Walker::kMaxDepth) return nullptr;
                if (result_.first_item == nullptr) result_.first_item = s;
                result_.last_item = s;
                level_ = 1;
                before_ = Before::opening;
                return s + 1;
            case '}':
                if (level_ == 0 || before_ == Before::comma) return nullptr;
                --level_;
                return past_comma(s + 1);
            case ']':
                if (level_ != 0 || before_ == Before::comma) return nullptr;
                result_.end = s + 1;
                done_ = true;
                return s + 1;
            default:
                return nullptr;
        }
    }

    // Past the comma at p if there is one, noting which.
    __attribute__((always_inline)) const char* past_comma(const char* p) {
        const bool comma = p < end_ && *p == ',';
        before_ = comma ? Before::comma : Before::no_comma;
        return comma ? p + 1 : p;
    }

    // Past the "\n" or "\r\n" at p; nullptr when there is none.
    const char* line_end(const char* p) const {
        if (p == nullptr) return nullptr;
        if (p < end_ && *p == '\n') return p + 1;
        if (end_ - p >= 2 && p[0] == '\r' && p[1] == '\n') return p + 2;
        return nullptr;
    }

    // The line at p read by the walker alone; the next line, or nullptr.
    const char* careful_line(const char* p) {
        while (p < end_ && *p == ' ') ++p;
        if (p == end_) return nullptr;
        const char* after = tokens(p, [&](bool& opens) { return careful_member(p, opens); });
        return done_ ? after : line_end(after);
    }

    // The member's value at p, past the key's ": ".
    __attribute__((always_inline)) const char* value(const char* p, bool& opens) const {
        switch (*p) {
            case '"':
                return walk_.string(p);
            case '{':
                opens = true;
                return p + 1;
            case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                return walk_.number(p);
            case 't': case 'f': case 'n': case 'N': case 'I':
                return walk_.compound(p, list_depth_);
            default:
                return nullptr;
        }
    }

    const char* careful_member(const char* key, bool& opens) const {
        const char* key_end = walk_.string(key);
        if (key_end == nullptr || end_ - key_end < 3 || key_end[0] != ':' || key_end[1] != ' ') return nullptr;
        return value(key_end + 2, opens);
    }

    // A member on a line of plain bytes: its strings end at the quotes the
    // mask holds (those of the line before its end), its number is read off
    // the digit mask.
    __attribute__((always_inline)) const char* plain_member(const char* line, const WindowMasks& m, uint64_t quotes,
                                                            uint64_t plain_end, bool& opens) const {
        const uint64_t after_key = _blsr_u64(quotes);
        const uint64_t key_end = _tzcnt_u64(after_key) + 1;
        uint16_t colon_space = 0;
        std::memcpy(&colon_space, line + key_end, 2);
        if (key_end + 2 >= plain_end || colon_space != (':' | ' ' << 8)) return nullptr;
        const uint64_t at = key_end + 2;
        switch (line[at]) {
            case '"': {
                const uint64_t opening = _blsr_u64(after_key);
                const uint64_t closing = _blsr_u64(opening);
                if (closing == 0 || _tzcnt_u64(opening) != at) return nullptr;
                return line + _tzcnt_u64(closing) + 1;
            }
            case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                return plain_number(line, m.digit, at);
            default:
                return value(line + at, opens);
        }
    }

    // The number at offset at of a window whose line goes on past it: the
    // walker's grammar read off the digit mask. An exponent of more than two
    // digits (where the range matters) is read by the walker.
    __attribute__((always_inline)) const char* plain_number(const char* line, uint64_t digit, uint64_t at) const {
        const uint64_t first = at + (line[at] == '-');
        const uint64_t integer = _tzcnt_u64(~digit >> first);
        if (integer == 0) return walk_.number(line + at);  // "-Infinity", or refused
        if (line[first] == '0' && integer > 1) return nullptr;
        uint64_t p = first + integer;
        if (line[p] == '.') {
            const uint64_t fraction = _tzcnt_u64(~digit >> (p + 1));
            if (fraction == 0) return nullptr;
            p += 1 + fraction;
        }
        if ((line[p] | 0x20) != 'e') return line + p;
        uint64_t exponent = p + 1;
        exponent += line[exponent] == '+' || line[exponent] == '-';
        const uint64_t exponent_digits = _tzcnt_u64(~digit >> exponent);
        if (exponent_digits == 0) return nullptr;
        if (exponent_digits > 2) return walk_.number(line + at);
        return line + exponent + exponent_digits;
    }

    const Walker& walk_;
    const char* const end_;
    const int list_depth_;
    int level_ = 0;  // 0: among the list's items
    Before before_ = Before::opening;
    bool done_ = false;
    SkimmedArray result_;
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
