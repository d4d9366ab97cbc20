#pragma once
// The reader behind json_events.h, included there after the types it
// shares with handlers; a handler needs only that contract. One walk of the containers, over either of two cursors:
// one steps the text byte by byte and words every failure; the other
// steps the block stage's token starts (json_structure.h) and only proves
// or refuses, so that where it does not prove, the text is read again byte
// by byte and that reading's verdict and failure text are the reader's.
// Scalars and strings are read by the same code on both.
#include "engine/json/json.h"
#include "engine/json/json_steps_internal.h"
#include "engine/json/json_structure.h"
#include "engine/json/utf8_step.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace vyx::json::detail {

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

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    // The walk's two cursors. Each hands out the next token's first byte
    // (nullptr at the end), steps past a one-byte token (a bracket, ':' or
    // ','), reads a string or other scalar whose first byte it handed out,
    // and goes on past a value a handler took. After each, pos_ is past
    // what was read.

    // The text byte by byte; every failure is worded here.
    class Bytes {
    public:
        explicit Bytes(EventReader& reader) : r_(reader) {}
        __attribute__((always_inline)) const char* next() {
            r_.whitespace();
            return r_.pos_ == r_.end_ ? nullptr : r_.pos_;
        }
        void past(const char* p) { r_.pos_ = p + 1; }
        void skip_to(const char* p) { r_.pos_ = p; }
        bool fail(const char* where, const char* reason) { return r_.fail(where, reason); }
        // What it handed out last is where pos_ stands.
        template <bool kDecode>
        bool string(const char*, std::string_view& out) {
            return r_.template string<kDecode>(out);
        }
        template <bool kConvert>
        bool scalar(const char*, Scalar& out) {
            return r_.template scalar_token<kConvert>(out);
        }

    private:
        EventReader& r_;
    };

    // The block stage's token starts: only proves or refuses.
    class Tokens {
    public:
        Tokens(EventReader& reader, StructureIndex& index) : r_(reader), index_(index) {}
        __attribute__((always_inline)) const char* next() { return index_.next(); }
        void past(const char* p) { r_.pos_ = p + 1; }
        void skip_to(const char* p) {
            index_.skip_to(p);
            r_.pos_ = p;
        }
        bool fail(const char*, const char*) { return false; }
        // The string whose opening quote is at, to its closing quote's token.
        template <bool kDecode>
        bool string(const char* at, std::string_view& out) {
            const char* close = index_.next();
            if (close == nullptr) return false;
            if (*close == '"') {
                if constexpr (kDecode) out = std::string_view(at + 1, static_cast<size_t>(close - at - 1));
                r_.pos_ = close + 1;
                return true;
            }
            // A backslash: the byte cursor's own reading, then past its tokens.
            r_.pos_ = at;
            if (!r_.template string<kDecode>(out)) return false;
            while (close != nullptr && close < r_.pos_ - 1) close = index_.next();
            return close == r_.pos_ - 1;
        }
        // A literal or number must fill its whole run of bytes.
        template <bool kConvert>
        bool scalar(const char* at, Scalar& out) {
            r_.pos_ = at;
            return r_.template scalar_token<kConvert>(out) && run_ends(r_.pos_);
        }

    private:
        bool run_ends(const char* p) const {
            if (p == r_.end_) return true;
            switch (*p) {
                case ' ': case '\t': case '\n': case '\r': case '{': case '}': case '[': case ']': case ':': case ',':
                case '"':
                    return true;
                default:
                    return false;
            }
        }

        EventReader& r_;
        StructureIndex& index_;
    };

    ReadOutcome run_bytes() {
        ReadOutcome outcome;
        Bytes bytes(*this);
        // A byte-order mark is no part of the dialect: the writer never
        // puts one, and a file with one was rewritten by something else.
        if (end_ - begin_ >= 3 && std::memcmp(begin_, "\xEF\xBB\xBF", 3) == 0) {
            fail(begin_, "byte-order mark at the start");
        } else if (const char* first = bytes.next(); first == nullptr) {
            fail(end_, "no value");
        } else if (value<true>(bytes, 0, first)) {
            const char* value_end = pos_;
            if (!options_.stop_after_value && bytes.next() != nullptr) fail(pos_, "extra data after the value");
            if (error_.empty()) {
                outcome.ok = true;
                outcome.end = static_cast<size_t>(value_end - begin_);
                return outcome;
            }
        }
        outcome.end = error_offset_;
        outcome.error = std::move(error_);
        return outcome;
    }

    // The token run: true with the outcome where it proves the text.
    bool run_tokens(bool avx2, ReadOutcome& outcome) {
        StructureIndex index(begin_, static_cast<size_t>(end_ - begin_), avx2);
        Tokens tokens(*this, index);
        // A byte-order mark starts a run of other bytes, refused as a scalar.
        const char* first = tokens.next();
        if (first == nullptr || !value<true>(tokens, 0, first)) return false;
        const char* value_end = pos_;
        if (tokens.next() != nullptr || index.doubtful()) return false;
        outcome.ok = true;
        outcome.end = static_cast<size_t>(value_end - begin_);
        return true;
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

    __attribute__((always_inline)) void whitespace() {
        if (pos_ < end_ && static_cast<unsigned char>(*pos_) > ' ') return;
        pos_ = detail::blanks(pos_, end_);
    }

    template <size_t N>
    bool match(const char (&word)[N]) {
        if (static_cast<size_t>(end_ - pos_) >= N - 1 && std::memcmp(pos_, word, N - 1) == 0) {
            pos_ += N - 1;
            return true;
        }
        return false;
    }

    // The walk: the value whose first byte, at, the cursor handed out,
    // inside a container of the given depth (0 at the top); with kEvents
    // its events go to the handler.
    template <bool kEvents, class Cursor>
    bool value(Cursor c, int depth, const char* at) {
        // One scalar at a time: the same one serves (made afresh, it would
        // be cleared each time).
        Scalar& scalar = scalar_;
        scalar.at = at;
        switch (*at) {
            case '{':
            case '[':
                // The nesting limit protects the stack against hostile
                // input: the walk recurses once per level.
                if (depth + 1 > options_.max_depth) return c.fail(at, "nesting too deep");
                return *at == '{' ? object<kEvents>(c, depth + 1, at) : array<kEvents>(c, depth + 1, at);
            case '"':
                if (!c.template string<kEvents>(at, scalar.text)) return false;
                scalar.kind = Scalar::Kind::string;
                break;
            default:
                if (!c.template scalar<kEvents>(at, scalar)) return false;
                break;
        }
        scalar.past = pos_;
        if constexpr (kEvents) handler_.scalar(scalar);
        return true;
    }

    template <bool kEvents, class Cursor>
    bool array(Cursor c, int depth, const char* at) {
        if constexpr (kEvents) handler_.begin_array(at);
        c.past(at);
        const char* p = c.next();
        if (p == nullptr || *p != ']') {
            while (true) {
                if (p == nullptr) return c.fail(end_, "unexpected end of input");
                Next next = Next::skip;
                if constexpr (kEvents) next = handler_.item(p);
                if (next == Next::taken) {
                    if constexpr (requires { handler_.taken_end(); }) c.skip_to(handler_.taken_end());
                } else if (!(next == Next::read ? value<true>(c, depth, p) : value<false>(c, depth, p))) {
                    return false;
                }
                p = c.next();
                if (p == nullptr) return c.fail(end_, "unexpected end of input in an array");
                if (*p == ']') break;
                if (*p != ',') return c.fail(p, "expected ',' or ']'");
                c.past(p);
                p = c.next();
            }
        }
        c.past(p);
        if constexpr (kEvents) handler_.end_array(pos_);
        return true;
    }

    template <bool kEvents, class Cursor>
    bool object(Cursor c, int depth, const char* at) {
        if constexpr (kEvents) handler_.begin_object(at);
        c.past(at);
        const char* p = c.next();
        if (p == nullptr || *p != '}') {
            while (true) {
                if (p == nullptr) return c.fail(end_, "unexpected end of input in an object");
                if (*p != '"') return c.fail(p, "expected a quoted key");
                std::string_view key;
                if (!c.template string<kEvents>(p, key)) return false;
                p = c.next();
                if (p == nullptr || *p != ':') return c.fail(p == nullptr ? end_ : p, "expected ':'");
                c.past(p);
                p = c.next();
                if (p == nullptr) return c.fail(end_, "unexpected end of input");
                bool read = false;
                if constexpr (kEvents) read = handler_.key(key, p) == Next::read;
                if (!(read ? value<true>(c, depth, p) : value<false>(c, depth, p))) return false;
                p = c.next();
                if (p == nullptr) return c.fail(end_, "unexpected end of input in an object");
                if (*p == '}') break;
                if (*p != ',') return c.fail(p, "expected ',' or '}'");
                c.past(p);
                p = c.next();
            }
        }
        c.past(p);
        if constexpr (kEvents) handler_.end_object(pos_);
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
            pos_ = detail::plain_run(pos_, end_);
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
                const char* const digits_end = detail::digit_run(pos_, end_);
                const auto run = static_cast<size_t>(digits_end - pos_);
                pos_ = digits_end;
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
                    pos_ = detail::digit_run(pos_, end_);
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

    const char* const begin_;
    const char* pos_;
    const char* const end_;
    Handler& handler_;
    const ParseOptions& options_;
    Scalar scalar_;        // the one being read
    std::string scratch_;  // an escaped string's decoded text
    std::string error_;
    size_t error_offset_ = 0;
};

}  // namespace vyx::json::detail
