#include "engine/json/json_skim.h"

#include <bitset>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

// The masks of a 64-byte window, a bit a byte. Special: a byte the quick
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
        // Past the masks' last bits: the walker's.
        if (end > 60) return walk_.number(p);
        if (line[end] == '.') {
            const uint64_t fraction = _tzcnt_u64(~digits_ >> (end + 1));
            if (fraction == 0) return nullptr;
            end += 1 + fraction;
            if (end > 60) return walk_.number(p);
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

// One item of the list as lines: each line's bytes up to its scalar value
// (or all of them when it has none), and after the value its comma and
// line end. An item whose lines have the same bytes around scalar values
// of their own has the same tokens but for those values, so it is in the
// grammar exactly when its values are: only they are read. The list's
// items are mostly of one shape, and each item that is not becomes the
// pattern for the next.
class ItemPattern {
public:
    bool recording() const { return recording_; }
    void stop_recording() { recording_ = false; }
    // Whether the pattern was whole with the line last added, once.
    bool take_completed() { return std::exchange(completed_, false); }

    // The pattern's number and the values of its lines for the item last
    // recorded or matched, as SkimmedItem gives them.
    int id() const { return id_; }
    size_t lines() const { return lines_.size(); }
    const char* const* values_begin() const { return values_begin_.data(); }
    const char* const* values_end() const { return values_end_.data(); }
    // Past the item last matched.
    const char* matched_end() const { return matched_end_; }

    void record_from() {
        lines_.clear();
        values_begin_.clear();
        values_end_.clear();
        usable_ = false;
        recording_ = true;
    }

    // The line from line to next just read, with the state after it.
    template <class S>
    void add(const char* line, const S& state, const char* next) {
        Line out;
        const char* prefix_end = state.slot != nullptr ? state.slot : state.token_end;
        const size_t prefix = static_cast<size_t>(prefix_end - line);
        const size_t suffix = static_cast<size_t>(next - state.token_end);
        if (prefix > sizeof out.prefix || suffix >= sizeof out.suffix) {
            recording_ = false;
            return;
        }
        std::memcpy(out.prefix, line, prefix);
        out.prefix_mask = prefix == 64 ? ~uint64_t{0} : (uint64_t{1} << prefix) - 1;
        out.prefix_length = static_cast<uint8_t>(prefix);
        out.has_value = state.slot != nullptr;
        std::memcpy(&out.suffix, state.token_end, suffix);
        out.suffix_mask = (uint32_t{1} << (8 * suffix)) - 1;
        out.suffix_length = static_cast<uint8_t>(suffix);
        lines_.push_back(out);
        values_begin_.push_back(state.slot);
        values_end_.push_back(state.slot != nullptr ? state.token_end : nullptr);
        if (state.level == 0) {
            // The item closed: the pattern is whole.
            recording_ = false;
            usable_ = true;
            completed_ = true;
            ++id_;
            ends_with_comma_ = state.before == S::comma_state();
        }
    }

    // The item whose first line starts at line, proven against the
    // pattern: the line after it (state updated as its reading would), or
    // nullptr, state untouched, when it is not of the pattern's shape.
    template <class S>
    __attribute__((always_inline)) const char* match(const char* line, S& state, const Walker& walk,
                                                     const char* end) {
        if (!usable_) return nullptr;
        const char* q = line;
        const char* item_end = nullptr;
        // Locals: the values' stores would otherwise reload the vectors.
        const Line* const lines = lines_.data();
        const size_t count = lines_.size();
        const char** const values_begin = values_begin_.data();
        const char** const values_end = values_end_.data();
        for (size_t i = 0; i < count; ++i) {
            const Line& pattern = lines[i];
            // The prefix's 64 bytes, a value read off the next 64 and its suffix.
            if (end - q < 192) return nullptr;
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
            uint64_t same = static_cast<uint32_t>(_mm256_movemask_epi8(
                _mm256_cmpeq_epi8(low, _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern.prefix)))));
            if (pattern.prefix_length > 32) {
                const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
                same |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                            high, _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern.prefix + 32))))))
                        << 32;
            }
            if ((same & pattern.prefix_mask) != pattern.prefix_mask) return nullptr;
            const char* e = q + pattern.prefix_length;
            item_end = e;
            if (pattern.has_value) {
                values_begin[i] = e;
                e = scalar(e, walk);
                if (e == nullptr || end - e < 4) return nullptr;
                values_end[i] = e;
            }
            uint32_t after = 0;
            std::memcpy(&after, e, 4);
            if (((after ^ pattern.suffix) & pattern.suffix_mask) != 0) return nullptr;
            q = e + pattern.suffix_length;
        }
        state.level = 0;
        state.before = ends_with_comma_ ? S::comma_state() : S::no_comma_state();
        // The item's '{' ends its first line's bytes.
        const char* item = line + lines_.front().prefix_length - 1;
        if (state.result.first_item == nullptr) state.result.first_item = item;
        state.result.last_item = item;
        matched_end_ = item_end;  // the last line's bytes end with the '}'
        return q;
    }

private:
    struct Line {
        alignas(32) char prefix[64] = {};
        uint64_t prefix_mask = 0;
        uint32_t suffix = 0;  // its bytes, little end first
        uint32_t suffix_mask = 0;
        uint8_t prefix_length = 0;
        uint8_t suffix_length = 0;
        bool has_value = false;
    };

    // Past the scalar at p, as the walker reads it; at least 64 bytes follow.
    __attribute__((always_inline)) static const char* scalar(const char* p, const Walker& walk) {
        switch (*p) {
            case '"': {
                const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
                const uint64_t stops = static_cast<uint32_t>(_mm256_movemask_epi8(
                    _mm256_or_si256(special_bytes(x), _mm256_cmpeq_epi8(x, _mm256_set1_epi8('"')))));
                if (stops != 0 && p[1 + _tzcnt_u64(stops)] == '"') return p + 2 + _tzcnt_u64(stops);
                return walk.string(p);
            }
            case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
                const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                // Bits past the 32 loaded count as digits, so a number
                // reaching them goes to the walker.
                const uint64_t digits = static_cast<uint32_t>(_mm256_movemask_epi8(digit_bytes(x))) |
                                        (~uint64_t{0} << 32);
                const char* past = PlainReader(walk, p, 0, digits).number(p);
                if (past != nullptr && past - p >= 31) return walk.number(p);
                return past;
            }
            case 't': case 'f': case 'n': case 'N': case 'I':
                return walk.compound(p, 0);
            default:
                return nullptr;
        }
    }

    std::vector<Line> lines_;
    std::vector<const char*> values_begin_;
    std::vector<const char*> values_end_;
    const char* matched_end_ = nullptr;
    int id_ = -1;
    bool completed_ = false;
    bool usable_ = false;
    bool recording_ = false;
    bool ends_with_comma_ = false;
};

// The list read line by line as the writer lays it out: each item, member
// or closing bracket on a line of its own (a container opened at its line's
// end, or empty as "{}" or "[]"), "\n" or "\r\n" line ends and indentation
// of spaces. The lines of a 64-byte window are read off its masks, and a
// line of plain bytes has its end known before its tokens are read, so the
// next line need not wait for them. A line with other bytes (a name, an
// escape) or longer than the window is read by the walker's own steps; an
// item of the last one's shape is proven against its lines (ItemPattern);
// any other layout is left to the walker whole.
class LineSkim {
public:
    LineSkim(const Walker& walk, int depth, const SkimSink* sink)
        : walk_(walk), end_(walk.end()), list_depth_(depth), sink_(sink) {}

    SkimmedArray run(const char* p) {
        // The grammar's state lives here, in registers; the helpers are
        // inlined into this loop.
        State state;
        const char* const end = end_;
        const char* line = line_end(p + 1);
        while (line != nullptr) {
            if (end - line < 64) {
                // The last lines of the text, one by one.
                pattern_.stop_recording();
                while (line != nullptr && !state.done) line = careful_line(line, state);
                break;
            }
            const WindowMasks m = classify(line);
            uint64_t start = 0;  // of the current line in the window
            bool matched = false;  // line is then past an item proven against the pattern
            while (start < 64) {
                const uint64_t from = ~uint64_t{0} << start;
                const uint64_t newlines = m.newline & from;
                if (newlines == 0) break;
                const uint64_t newline = _tzcnt_u64(newlines);
                const uint64_t indent = _tzcnt_u64(~m.space & from);
                const uint64_t plain_end = _tzcnt_u64(m.special & from);
                const char* s = line + indent;
                if (state.level == 0 && state.before != Before::no_comma && *s == '{' && s[1] != '}') {
                    // An item: like the last one read, it is proven line by
                    // line against that one's pattern; else it is read, and
                    // becomes the pattern.
                    if (const char* past = pattern_.match(line + start, state, walk_, end)) {
                        if (sink_ != nullptr) {
                            hand_on(state.result.last_item, pattern_.matched_end(), pattern_.id());
                        }
                        line = past;
                        matched = true;
                        break;
                    }
                    pattern_.record_from();
                }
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
                finish_line(line + start, state, line + newline + 1);
                start = newline + 1;
            }
            if (matched) continue;
            if (start == 0) {
                // A line longer than the window.
                pattern_.stop_recording();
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
        const char* item = nullptr;  // the list's item being read
        // Of the line last read: where its scalar value starts (nullptr
        // when it has none) and where its last token ends.
        const char* slot = nullptr;
        const char* token_end = nullptr;
        static constexpr Before comma_state() { return Before::comma; }
        static constexpr Before no_comma_state() { return Before::no_comma; }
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
            state.slot = nullptr;
            --state.level;
            return past_comma(s + 1, state);
        }
        state.slot = nullptr;
        if (state.before == Before::no_comma) return nullptr;
        const char* value = s;
        if (in_array) {
            if (state.level == 0) {
                if (state.result.first_item == nullptr) state.result.first_item = s;
                state.result.last_item = s;
                state.item = s;
            }
        } else {
            if (*s != '"') return nullptr;
            const char* key_end = reader.string(s);
            if (key_end == nullptr || end_ - key_end < 3 || key_end[0] != ':' || key_end[1] != ' ') return nullptr;
            value = key_end + 2;
        }
        switch (*value) {
            case '"':
                state.slot = value;
                return past_comma(reader.string(value), state);
            case '{':
            case '[': {
                const char close = *value == '{' ? '}' : ']';
                if (list_depth_ + state.level + 1 > Walker::kMaxDepth) return nullptr;
                if (value + 1 < end_ && value[1] == close) return past_comma(value + 2, state);
                ++state.level;
                kinds_[static_cast<size_t>(state.level)] = *value == '[';
                state.before = Before::opening;
                state.token_end = value + 1;
                return value + 1;
            }
            case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                state.slot = value;
                return past_comma(reader.number(value), state);
            case 't': case 'f': case 'n': case 'N': case 'I':
                state.slot = value;
                return past_comma(walk_.compound(value, list_depth_), state);
            default:
                return nullptr;
        }
    }

    // Past the comma at p if there is one, noting which.
    __attribute__((always_inline)) const char* past_comma(const char* p, State& state) const {
        if (p == nullptr) return nullptr;
        state.token_end = p;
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
    __attribute__((always_inline)) const char* careful_line(const char* line, State& state) {
        const char* p = line;
        while (p < end_ && *p == ' ') ++p;
        if (p == end_) return nullptr;
        CarefulReader reader(walk_);
        const char* after = tokens(p, reader, state);
        if (state.done) return after;
        const char* next = line_end(after);
        if (next != nullptr) finish_line(line, state, next);
        return next;
    }

    // After the line from line to next was read: the pattern being recorded
    // takes it, and an item it ends is handed on.
    __attribute__((always_inline)) void finish_line(const char* line, State& state, const char* next) {
        if (pattern_.recording()) pattern_.add(line, state, next);
        if (state.level != 0 || state.item == nullptr) return;
        const bool recorded = pattern_.take_completed();
        if (sink_ != nullptr) hand_on(state.item, state.token_end, recorded ? pattern_.id() : -1);
        state.item = nullptr;
    }

    // The item from begin to end to the sink, with the pattern's values when
    // it has one.
    void hand_on(const char* begin, const char* end, int pattern) const {
        SkimmedItem item;
        item.begin = begin;
        item.end = end;
        if (pattern >= 0) {
            item.pattern = pattern;
            item.lines = pattern_.lines();
            item.values_begin = pattern_.values_begin();
            item.values_end = pattern_.values_end();
        }
        sink_->item(sink_->context, item);
    }

    const Walker& walk_;
    const char* const end_;
    const int list_depth_;
    // Whether the container open at each level is a list.
    std::bitset<Walker::kMaxDepth + 1> kinds_;
    ItemPattern pattern_;
    const SkimSink* const sink_;
};

}  // namespace

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

SkimmedArray skim_array(const Walker& walk, const char* p, int depth, const SkimSink* sink) {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2");
    if (!supported || depth > Walker::kMaxDepth || p >= walk.end() || *p != '[') return {};
    return LineSkim(walk, depth, sink).run(p);
}

#else

SkimmedArray skim_array(const Walker&, const char*, int, const SkimSink*) { return {}; }

#endif

}  // namespace vyx::json
