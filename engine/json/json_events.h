#pragma once
// The one reader of the dialect (json.h). It walks the text once and hands
// what it finds to a handler as events: the start and end of each object
// and array, each key (the handler answers whether it wants that member's
// value or lets the reader skip it), each array item (likewise), and each
// scalar, its number already converted. A skipped value is checked exactly
// as a read one (the same code, only without events), so which values a
// handler reads never changes what is accepted, nor the failure's text and
// offset. json::parse is this reader with a handler that builds the value.
//
// A handler provides, each inlined into the reader:
//   void begin_object(const char* at);  void end_object(const char* past);
//   void begin_array(const char* at);   void end_array(const char* past);
//   Next key(std::string_view key, const char* value_at);
//   Next item(const char* at);
//   const char* taken_end();  // only for a handler that answers Next::taken
//   void scalar(const Scalar& value);
//   void reset();  // back to as it was before the first event
// `at` is the value's first byte, `past` the byte after it; a key's and a
// string's text is decoded and valid only during the call. A long text is
// read token to token (json_structure.h); where that stage doubts the text
// or finds it wrong, the handler is reset and the text read byte by byte,
// whose verdict and failure text are the reader's.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/json/json.h"
#include "engine/json/json_structure.h"
#include "engine/json/utf8_step.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vyx::json {

// A count of digits (integer digits, zeros before a fraction's first other
// digit) stops growing here: past it every reading is out of a double's
// range either way, and the count never overflows.
inline constexpr int kDigitCountCap = 1000000;
// Likewise an exponent's value.
inline constexpr int64_t kExponentCap = 100000000;
// A skipped number whose first significant digit stands below
// 10^kSureScale is in a double's range without being read: it is far below
// DBL_MAX (1.8e308), and one too small reads as zero, never a failure.
inline constexpr int64_t kSureScale = 300;

// A handler's answer to a key or an item: read the value, skip it, or (an
// item only) taken: the handler has proven the value well-formed itself
// and taken it whole, and taken_end() gives the byte after it.
enum class Next : uint8_t { read, skip, taken };

struct Scalar {
    enum class Kind : uint8_t { null, boolean, integer, floating, string };
    Kind kind = Kind::null;
    bool boolean = false;
    Integer integer;
    double number = 0.0;
    std::string_view text;
    const char* at = nullptr;    // its first byte
    const char* past = nullptr;  // the byte after it
};

struct ReadOutcome {
    bool ok = false;
    size_t end = 0;     // past the value, or where it failed
    std::string error;  // the reason with its offset, on failure
    ReaderPath path = ReaderPath::bytes;  // the way that gave the verdict
};

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte that stands in a string as it is and ends nothing: printable
// ASCII other than '"' and '\'.
inline bool plain_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

inline void append_utf8(std::string& out, uint32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

}  // namespace detail

template <class Handler>
class EventReader {
public:
    EventReader(std::string_view text, Handler& handler, const ParseOptions& options)
        : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()), handler_(handler),
          options_(options) {}

    ReadOutcome run() {
        const ReaderPath path = reader_path(static_cast<size_t>(end_ - begin_));
        if (path != ReaderPath::bytes && !options_.stop_after_value) {
            ReadOutcome outcome;
            outcome.path = path;
            if (run_tokens(path == ReaderPath::blocks_avx2, outcome)) return outcome;
            handler_.reset();
            pos_ = begin_;
            error_.clear();
        }
        return run_bytes();
    }

    // The scalar at `at` alone, for a handler's shortcut: the byte after
    // it, or nullptr when there is none there. A decoded string's text
    // lives until the next call.
    template <bool kConvert>
    __attribute__((always_inline)) const char* scalar_at(const char* at, Scalar& out) {
        pos_ = at;
        if (at == end_) return nullptr;
        if (*at == '"') {
            if (!string<kConvert>(out.text)) return nullptr;
            out.kind = Scalar::Kind::string;
        } else if (*at == '{' || *at == '[' || !scalar_token<kConvert>(out)) {
            return nullptr;
        }
        return pos_;
    }

private:
    ReadOutcome run_bytes() {
        ReadOutcome outcome;
        // A byte-order mark is no part of the dialect: the writer never
        // puts one, and a file with one was rewritten by something else.
        if (end_ - begin_ >= 3 && std::memcmp(begin_, "\xEF\xBB\xBF", 3) == 0) {
            fail(begin_, "byte-order mark at the start");
        } else {
            whitespace();
            if (pos_ == end_) {
                fail(pos_, "no value");
            } else if (value<true>(0)) {
                const char* value_end = pos_;
                if (!options_.stop_after_value) {
                    whitespace();
                    if (pos_ != end_) fail(pos_, "extra data after the value");
                }
                if (error_.empty()) {
                    outcome.ok = true;
                    outcome.end = static_cast<size_t>(value_end - begin_);
                    return outcome;
                }
            }
        }
        outcome.end = error_offset_;
        outcome.error = std::move(error_);
        return outcome;
    }

    bool fail(const char* where, const char* reason) {
        if (error_.empty()) {
            error_offset_ = static_cast<size_t>(where - begin_);
            error_ = reason;
            error_ += " at offset ";
            error_ += std::to_string(error_offset_);
        }
        return false;
    }

    // The dialect's white space: ' ', '\n', '\r', '\t'.
    static bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    __attribute__((always_inline)) void whitespace() {
        if (pos_ < end_ && static_cast<unsigned char>(*pos_) > ' ') return;
#ifdef __SSE2__
        while (end_ - pos_ >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos_));
            const __m128i blanks = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))),
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'))));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blanks));
            if (mask != 0xFFFF) {
                pos_ += __builtin_ctz(~mask);
                return;
            }
            pos_ += 16;
        }
#endif
        while (pos_ < end_ && blank(*pos_)) ++pos_;
    }

    // Past the run of plain bytes at pos_.
    __attribute__((always_inline)) void plain_run() {
#ifdef __SSE2__
        while (end_ - pos_ >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos_));
            // Signed: bytes of 0x80 and more count as below 0x20 too.
            const __m128i stop = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
            if (mask != 0) {
                pos_ += __builtin_ctz(mask);
                return;
            }
            pos_ += 16;
        }
#endif
        while (pos_ < end_ && detail::plain_byte(static_cast<unsigned char>(*pos_))) ++pos_;
    }

    // How many decimal digits start at p.
    __attribute__((always_inline)) size_t digit_run(const char* p) const {
        const char* q = p;
#ifdef __SSE2__
        while (end_ - q >= 16) {
            const __m128i offset = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), _mm_set1_epi8('0'));
            // Unsigned: a digit's offset from '0' is at most 9.
            const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digit));
            if (mask != 0xFFFF) return static_cast<size_t>(q - p) + static_cast<size_t>(__builtin_ctz(~mask));
            q += 16;
        }
#endif
        while (q < end_ && detail::is_digit(*q)) ++q;
        return static_cast<size_t>(q - p);
    }

    template <size_t N>
    bool match(const char (&word)[N]) {
        if (static_cast<size_t>(end_ - pos_) >= N - 1 && std::memcmp(pos_, word, N - 1) == 0) {
            pos_ += N - 1;
            return true;
        }
        return false;
    }

    // The value at pos_ inside a container of the given depth (0 at the
    // top); with kEvents its events go to the handler.
    template <bool kEvents>
    bool value(int depth) {
        if (pos_ == end_) return fail(pos_, "unexpected end of input");
        // One scalar at a time: the same one serves (made afresh, it would
        // be cleared each time).
        Scalar& scalar = scalar_;
        scalar.at = pos_;
        switch (*pos_) {
            case '{':
                return object<kEvents>(depth + 1);
            case '[':
                return array<kEvents>(depth + 1);
            case '"':
                if (!string<kEvents>(scalar.text)) return false;
                scalar.kind = Scalar::Kind::string;
                break;
            default:
                if (!scalar_token<kEvents>(scalar)) return false;
                break;
        }
        scalar.past = pos_;
        if constexpr (kEvents) handler_.scalar(scalar);
        return true;
    }

    // A literal or a number at pos_.
    template <bool kConvert>
    bool scalar_token(Scalar& scalar) {
        switch (*pos_) {
            case 't':
                if (!match("true")) return fail(pos_, "unexpected character");
                scalar.kind = Scalar::Kind::boolean;
                scalar.boolean = true;
                return true;
            case 'f':
                if (!match("false")) return fail(pos_, "unexpected character");
                scalar.kind = Scalar::Kind::boolean;
                scalar.boolean = false;
                return true;
            case 'n':
                if (!match("null")) return fail(pos_, "unexpected character");
                scalar.kind = Scalar::Kind::null;
                return true;
            case 'N':
                if (!match("NaN")) return fail(pos_, "unexpected character");
                scalar.kind = Scalar::Kind::floating;
                scalar.number = std::numeric_limits<double>::quiet_NaN();
                return true;
            case 'I':
                if (!match("Infinity")) return fail(pos_, "unexpected character");
                scalar.kind = Scalar::Kind::floating;
                scalar.number = std::numeric_limits<double>::infinity();
                return true;
            default:
                if (*pos_ != '-' && !detail::is_digit(*pos_)) return fail(pos_, "unexpected character");
                return number<kConvert>(scalar);
        }
    }

    // The nesting limit protects the stack against hostile input: the
    // reader recurses once per level.
    bool enter(int depth) {
        if (depth > options_.max_depth) return fail(pos_, "nesting too deep");
        return true;
    }

    template <bool kEvents>
    bool array(int depth) {
        if (!enter(depth)) return false;
        if constexpr (kEvents) handler_.begin_array(pos_);
        ++pos_;  // '['
        whitespace();
        if (pos_ < end_ && *pos_ == ']') {
            ++pos_;
            if constexpr (kEvents) handler_.end_array(pos_);
            return true;
        }
        while (true) {
            whitespace();
            Next next = Next::skip;
            if constexpr (kEvents) {
                if (pos_ == end_) return fail(pos_, "unexpected end of input");
                next = handler_.item(pos_);
            }
            if (next == Next::taken) {
                if constexpr (requires { handler_.taken_end(); }) pos_ = handler_.taken_end();
            } else if (!(next == Next::read ? value<true>(depth) : value<false>(depth))) {
                return false;
            }
            whitespace();
            if (pos_ == end_) return fail(pos_, "unexpected end of input in an array");
            if (*pos_ == ',') {
                ++pos_;
                continue;
            }
            if (*pos_ == ']') {
                ++pos_;
                break;
            }
            return fail(pos_, "expected ',' or ']'");
        }
        if constexpr (kEvents) handler_.end_array(pos_);
        return true;
    }

    template <bool kEvents>
    bool object(int depth) {
        if (!enter(depth)) return false;
        if constexpr (kEvents) handler_.begin_object(pos_);
        ++pos_;  // '{'
        whitespace();
        if (pos_ < end_ && *pos_ == '}') {
            ++pos_;
            if constexpr (kEvents) handler_.end_object(pos_);
            return true;
        }
        while (true) {
            whitespace();
            if (pos_ == end_) return fail(pos_, "unexpected end of input in an object");
            if (*pos_ != '"') return fail(pos_, "expected a quoted key");
            std::string_view key;
            if (!string<kEvents>(key)) return false;
            whitespace();
            if (pos_ == end_ || *pos_ != ':') return fail(pos_, "expected ':'");
            ++pos_;
            whitespace();
            bool read = false;
            if constexpr (kEvents) {
                if (pos_ == end_) return fail(pos_, "unexpected end of input");
                read = handler_.key(key, pos_) == Next::read;
            }
            if (!(read ? value<true>(depth) : value<false>(depth))) return false;
            whitespace();
            if (pos_ == end_) return fail(pos_, "unexpected end of input in an object");
            if (*pos_ == ',') {
                ++pos_;
                continue;
            }
            if (*pos_ == '}') {
                ++pos_;
                break;
            }
            return fail(pos_, "expected ',' or '}'");
        }
        if constexpr (kEvents) handler_.end_object(pos_);
        return true;
    }

    // Four hex digits at p; -1 when malformed.
    int32_t hex4(const char* p) const {
        if (end_ - p < 4) return -1;
        int32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = detail::hex_value(p[i]);
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // The escape at pos_ (a backslash), decoded onto out with kDecode.
    template <bool kDecode>
    bool escape(std::string& out) {
        const char* start = pos_;
        if (end_ - pos_ < 2) return fail(start, "unterminated escape");
        const char kind = pos_[1];
        pos_ += 2;
        char plain = 0;
        switch (kind) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': break;
            default: return fail(start, "invalid escape");
        }
        if (kind != 'u') {
            if constexpr (kDecode) out.push_back(plain);
            return true;
        }
        const int32_t unit = hex4(pos_);
        if (unit < 0) return fail(start, "invalid \\u escape");
        pos_ += 4;
        // A high surrogate combines with a following low one; alone (either
        // half) it stands for an unreadable character. An escape that
        // follows and is no low half is read on its own.
        uint32_t code_point = static_cast<uint32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int32_t low = -1;
            if (end_ - pos_ >= 6 && pos_[0] == '\\' && pos_[1] == 'u') low = hex4(pos_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code_point = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                             (static_cast<uint32_t>(low) - 0xDC00);
                pos_ += 6;
            } else {
                code_point = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            code_point = 0xFFFD;
        }
        if constexpr (kDecode) detail::append_utf8(out, code_point);
        return true;
    }

    // The string at pos_ (a quote); out is its text, decoded with kDecode.
    // Text is UTF-8, well formed; control bytes are escaped.
    template <bool kDecode>
    bool string(std::string_view& out) {
        const char* quote = pos_;
        ++pos_;
        const char* run = pos_;
        bool decoded = false;
        while (true) {
            plain_run();
            if (pos_ == end_) return fail(quote, "unterminated string");
            const auto byte = static_cast<unsigned char>(*pos_);
            if (byte == '"') {
                if constexpr (kDecode) {
                    if (decoded) {
                        scratch_.append(run, pos_);
                        out = scratch_;
                    } else {
                        out = std::string_view(run, static_cast<size_t>(pos_ - run));
                    }
                }
                ++pos_;
                return true;
            }
            if (byte == '\\') {
                if constexpr (kDecode) {
                    if (!decoded) scratch_.clear();
                    decoded = true;
                    scratch_.append(run, pos_);
                }
                if (!escape<kDecode>(scratch_)) return false;
                run = pos_;
                continue;
            }
            if (byte < 0x20) return fail(pos_, "control character in a string");
            const detail::Utf8Step step = detail::utf8_step(reinterpret_cast<const unsigned char*>(pos_),
                                                            reinterpret_cast<const unsigned char*>(end_));
            if (!step.valid) return fail(pos_, "invalid UTF-8");
            pos_ += step.length;
        }
    }

    // The one number routine. Integers of up to 128 bits of magnitude stay
    // exact; others read as the nearest double, too large a one failing and
    // too small a one reading as a zero of its sign. Without kConvert the
    // value is only checked, and a double only where its range decides.
    template <bool kConvert>
    bool number(Scalar& out) {
        constexpr unsigned __int128 kMagnitudeMax = ~static_cast<unsigned __int128>(0);
        const char* start = pos_;
        const bool negative = *pos_ == '-';
        if (negative) {
            ++pos_;
            if (match("Infinity")) {
                out.kind = Scalar::Kind::floating;
                out.number = -std::numeric_limits<double>::infinity();
                return true;
            }
        }
        if (pos_ == end_ || !detail::is_digit(*pos_)) return fail(start, "invalid number");
        unsigned __int128 magnitude = 0;
        bool magnitude_overflow = false;
        int significant_integer_digits = 0;
        if (*pos_ == '0') {
            ++pos_;
            if (pos_ < end_ && detail::is_digit(*pos_)) return fail(start, "invalid number (leading zero)");
        } else {
            // Up to 19 digits fit 64 bits; past that the 128-bit magnitude
            // takes over, and past 128 bits the number reads as a double.
            uint64_t head = 0;
            int head_digits = 0;
            if constexpr (!kConvert) {
                // Only the count matters.
                const size_t run = digit_run(pos_);
                pos_ += run;
                significant_integer_digits = static_cast<int>(std::min<size_t>(run, kDigitCountCap));
            }
            while (pos_ < end_ && detail::is_digit(*pos_) && head_digits < 19) {
                if constexpr (kConvert) head = head * 10 + static_cast<uint64_t>(*pos_ - '0');
                ++head_digits;
                ++pos_;
            }
            magnitude = head;
            if constexpr (kConvert) significant_integer_digits = head_digits;
            while (pos_ < end_ && detail::is_digit(*pos_)) {
                if constexpr (kConvert) {
                    const auto digit = static_cast<unsigned>(*pos_ - '0');
                    if (!magnitude_overflow) {
                        if (magnitude > kMagnitudeMax / 10 ||
                            (magnitude == kMagnitudeMax / 10 && digit > kMagnitudeMax % 10)) {
                            magnitude_overflow = true;
                        } else {
                            magnitude = magnitude * 10 + digit;
                        }
                    }
                }
                if (significant_integer_digits < kDigitCountCap) ++significant_integer_digits;
                ++pos_;
            }
        }
        bool is_integer = true;
        int leading_fraction_zeros = 0;
        bool nonzero_digit = significant_integer_digits > 0;
        if (pos_ < end_ && *pos_ == '.') {
            is_integer = false;
            ++pos_;
            if (pos_ == end_ || !detail::is_digit(*pos_)) return fail(start, "invalid number (no digit after '.')");
            while (pos_ < end_ && detail::is_digit(*pos_)) {
                // Past the first other digit only their end matters.
                if (nonzero_digit) {
                    pos_ += digit_run(pos_);
                    break;
                }
                if (*pos_ != '0') {
                    nonzero_digit = true;
                } else if (leading_fraction_zeros < kDigitCountCap) {
                    ++leading_fraction_zeros;
                }
                ++pos_;
            }
        }
        int64_t exponent = 0;
        if (pos_ < end_ && (*pos_ == 'e' || *pos_ == 'E')) {
            is_integer = false;
            ++pos_;
            bool exponent_negative = false;
            if (pos_ < end_ && (*pos_ == '+' || *pos_ == '-')) {
                exponent_negative = *pos_ == '-';
                ++pos_;
            }
            if (pos_ == end_ || !detail::is_digit(*pos_)) {
                return fail(start, "invalid number (no digit in the exponent)");
            }
            while (pos_ < end_ && detail::is_digit(*pos_)) {
                if (exponent < kExponentCap) exponent = exponent * 10 + (*pos_ - '0');
                ++pos_;
            }
            if (exponent_negative) exponent = -exponent;
        }
        // The power of ten of the first significant digit, plus one.
        const int64_t scale = significant_integer_digits > 0 ? exponent + significant_integer_digits
                                                             : exponent - leading_fraction_zeros;
        if constexpr (kConvert) {
            if (is_integer && !magnitude_overflow) {
                out.kind = Scalar::Kind::integer;
                out.integer.magnitude = magnitude;
                out.integer.negative = negative && magnitude != 0;
                return true;
            }
        } else if (!nonzero_digit || scale < kSureScale) {
            return true;
        }
        double value = 0.0;
        const auto result = std::from_chars(start, pos_, value);
        if (result.ec == std::errc::result_out_of_range) {
            if (nonzero_digit && scale > 0) return fail(start, "number out of range");
            value = negative ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != pos_) {
            return fail(start, "invalid number");
        }
        out.kind = Scalar::Kind::floating;
        out.number = value;
        return true;
    }

    // The token path: the same grammar followed over the stage's token
    // starts; false where it doubts or refuses (the byte path then words
    // the verdict), so it needs no failure texts of its own.
    bool run_tokens(bool avx2, ReadOutcome& outcome) {
        StructureIndex index(begin_, static_cast<size_t>(end_ - begin_), avx2);
        index_ = &index;
        // A byte-order mark starts a run of other bytes, refused below.
        const char* first = index.next();
        if (first == nullptr || !token_value<true>(0, first)) return false;
        const char* value_end = pos_;
        if (index.next() != nullptr || index.doubtful()) return false;
        outcome.ok = true;
        outcome.end = static_cast<size_t>(value_end - begin_);
        return true;
    }

    // Whether a scalar's run of bytes ends at p.
    bool run_ends(const char* p) const {
        if (p == end_) return true;
        switch (*p) {
            case ' ': case '\t': case '\n': case '\r': case '{': case '}': case '[': case ']': case ':': case ',': case '"':
                return true;
            default:
                return false;
        }
    }

    template <bool kEvents>
    bool token_value(int depth, const char* at) {
        Scalar& scalar = scalar_;
        scalar.at = at;
        switch (*at) {
            case '{':
                return token_object<kEvents>(depth + 1, at);
            case '[':
                return token_array<kEvents>(depth + 1, at);
            case '"':
                if (!token_string<kEvents>(at, scalar.text)) return false;
                scalar.kind = Scalar::Kind::string;
                break;
            default:
                pos_ = at;
                if (!scalar_token<kEvents>(scalar) || !run_ends(pos_)) return false;
                break;
        }
        scalar.past = pos_;
        if constexpr (kEvents) handler_.scalar(scalar);
        return true;
    }

    // The string whose opening quote is at; pos_ is left past it.
    template <bool kDecode>
    bool token_string(const char* at, std::string_view& out) {
        const char* close = index_->next();
        if (close == nullptr) return false;
        if (*close == '"') {
            if constexpr (kDecode) out = std::string_view(at + 1, static_cast<size_t>(close - at - 1));
            pos_ = close + 1;
            return true;
        }
        // A backslash: the byte path's own reading, then past its tokens.
        pos_ = at;
        if (!string<kDecode>(out)) return false;
        while (close != nullptr && close < pos_ - 1) close = index_->next();
        return close == pos_ - 1;
    }

    template <bool kEvents>
    bool token_array(int depth, const char* at) {
        if (depth > options_.max_depth) return false;
        if constexpr (kEvents) handler_.begin_array(at);
        const char* p = index_->next();
        if (p == nullptr) return false;
        if (*p != ']') {
            while (true) {
                Next next = Next::skip;
                if constexpr (kEvents) next = handler_.item(p);
                if (next == Next::taken) {
                    if constexpr (requires { handler_.taken_end(); }) index_->skip_to(handler_.taken_end());
                } else if (!(next == Next::read ? token_value<true>(depth, p) : token_value<false>(depth, p))) {
                    return false;
                }
                p = index_->next();
                if (p == nullptr) return false;
                if (*p == ']') break;
                if (*p != ',') return false;
                p = index_->next();
                if (p == nullptr) return false;
            }
        }
        pos_ = p + 1;
        if constexpr (kEvents) handler_.end_array(pos_);
        return true;
    }

    template <bool kEvents>
    bool token_object(int depth, const char* at) {
        if (depth > options_.max_depth) return false;
        if constexpr (kEvents) handler_.begin_object(at);
        const char* p = index_->next();
        if (p == nullptr) return false;
        if (*p != '}') {
            while (true) {
                if (*p != '"') return false;
                std::string_view key;
                if (!token_string<kEvents>(p, key)) return false;
                p = index_->next();
                if (p == nullptr || *p != ':') return false;
                p = index_->next();
                if (p == nullptr) return false;
                bool read = false;
                if constexpr (kEvents) read = handler_.key(key, p) == Next::read;
                if (!(read ? token_value<true>(depth, p) : token_value<false>(depth, p))) return false;
                p = index_->next();
                if (p == nullptr) return false;
                if (*p == '}') break;
                if (*p != ',') return false;
                p = index_->next();
                if (p == nullptr) return false;
            }
        }
        pos_ = p + 1;
        if constexpr (kEvents) handler_.end_object(pos_);
        return true;
    }

    const char* const begin_;
    const char* pos_;
    const char* const end_;
    Handler& handler_;
    const ParseOptions& options_;
    StructureIndex* index_ = nullptr;  // the token path's
    Scalar scalar_;                    // the one being read
    std::string scratch_;  // an escaped string's decoded text
    std::string error_;
    size_t error_offset_ = 0;
};

// The text read with its events handed to handler.
template <class Handler>
ReadOutcome read_events(std::string_view text, Handler& handler, const ParseOptions& options = {}) {
    return EventReader<Handler>(text, handler, options).run();
}

// A handler that skips every value: the reader's verdict alone.
struct SkipAll {
    void begin_object(const char*) {}
    void end_object(const char*) {}
    void begin_array(const char*) {}
    void end_array(const char*) {}
    Next key(std::string_view, const char*) { return Next::skip; }
    Next item(const char*) { return Next::skip; }
    void scalar(const Scalar&) {}
    void reset() {}
};

// Reads single scalars of a text by the reader's own rules, for a
// handler's shortcut that proves a value without the reader.
class ScalarReader {
public:
    explicit ScalarReader(std::string_view text) : reader_(text, none_, options_) {}
    template <bool kConvert>
    __attribute__((always_inline)) const char* read(const char* at, Scalar& out) {
        return reader_.template scalar_at<kConvert>(at, out);
    }

private:
    SkipAll none_;
    ParseOptions options_;
    EventReader<SkipAll> reader_;
};

// A handler that builds the value read, as json::parse gives it; a handler
// of its own may hand it the events of a part it wants as a value.
class ValueBuilder {
public:
    void begin_object(const char*) { frames_.push_back({true, members_.size()}); }
    void end_object(const char*);
    void begin_array(const char*) { frames_.push_back({false, items_.size()}); }
    void end_array(const char*);
    Next key(std::string_view key, const char*) {
        members_.emplace_back().first.assign(key.data(), key.size());
        return Next::read;
    }
    Next item(const char*) { return Next::read; }
    void scalar(const Scalar& value) { place(to_value(value)); }
    void reset() { *this = ValueBuilder(); }
    // A value read otherwise, in the place the next event's would take.
    void add(Value value) { place(std::move(value)); }

    static Value to_value(const Scalar& value) {
        switch (value.kind) {
            case Scalar::Kind::null: return Value();
            case Scalar::Kind::boolean: return Value(value.boolean);
            case Scalar::Kind::integer: return Value(value.integer);
            case Scalar::Kind::floating: return Value(value.number);
            case Scalar::Kind::string: return Value(value.text);
        }
        return Value();
    }
    // Whether no container is open: the value, when one was read, is whole.
    bool idle() const { return frames_.empty(); }
    Value take() { return std::move(root_); }

private:
    struct Frame {
        bool object = false;
        size_t base = 0;  // of its members or items on the stacks
    };
    void place(Value&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (frames_.back().object) {
            members_.back().second = std::move(value);
        } else {
            items_.push_back(std::move(value));
        }
    }

    // Items and members of the open containers sit on two stacks shared
    // by all levels; a finished container takes its own exactly-sized
    // vector from the top, so each container allocates once.
    std::vector<Frame> frames_;
    std::vector<Value> items_;
    std::vector<Object::Member> members_;
    Value root_;
};

}  // namespace vyx::json
