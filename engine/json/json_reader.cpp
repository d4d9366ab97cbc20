// The reading side of engine/json: a recursive-descent parser over a
// string_view. Every read is bounds-checked against the end pointer, the
// depth is capped, and failures come back as values, never as exceptions.
#include "engine/json/json.h"
#include "engine/json/utf8_step.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <system_error>

namespace vyx::json {

namespace {

constexpr unsigned __int128 kMagnitudeMax = ~static_cast<unsigned __int128>(0);

// Bytes that can stand in a string as they are and end nothing: printable
// ASCII other than '"' and '\'.
struct PlainTable {
    bool entries[256] = {};
    constexpr PlainTable() {
        for (int i = 0x20; i < 0x80; ++i) {
            entries[i] = i != '"' && i != '\\';
        }
    }
};
constexpr PlainTable kPlain;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
    const detail::Utf8Step step = detail::utf8_step(p, end);
    return step.valid ? step.length : 0;
}

void append_utf8(std::string& out, uint32_t code_point) {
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

class Parser {
public:
    Parser(std::string_view text, const ParseOptions& options)
        : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()), options_(options) {}

    ParseResult run() {
        ParseResult result;
        Value value;
        if (end_ - begin_ >= 3 && std::memcmp(begin_, "\xEF\xBB\xBF", 3) == 0) {
            fail(begin_, "byte-order mark at the start");
        } else {
            skip_whitespace();
            if (pos_ == end_) {
                fail(pos_, "no value");
            } else if (parse_value(value, 0)) {
                const char* value_end = pos_;
                if (!options_.stop_after_value) {
                    skip_whitespace();
                    if (pos_ != end_) {
                        fail(pos_, "extra data after the value");
                    }
                }
                if (error_.empty()) {
                    result.value = std::move(value);
                    result.end = static_cast<size_t>(value_end - begin_);
                    return result;
                }
            }
        }
        result.end = error_offset_;
        result.error = std::move(error_);
        return result;
    }

private:
    bool fail(const char* where, const char* reason) {
        if (error_.empty()) {
            error_offset_ = static_cast<size_t>(where - begin_);
            error_ = reason;
            error_ += " at offset ";
            error_ += std::to_string(error_offset_);
        }
        return false;
    }

    void skip_whitespace() {
        while (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t')) {
            ++pos_;
            // Indentation: eight spaces at a time.
            uint64_t word;
            while (end_ - pos_ >= 8 && (std::memcpy(&word, pos_, 8), word == 0x2020202020202020ULL)) {
                pos_ += 8;
            }
        }
    }

    bool match(std::string_view word) {
        if (static_cast<size_t>(end_ - pos_) >= word.size() &&
            std::memcmp(pos_, word.data(), word.size()) == 0) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    bool parse_value(Value& out, int depth) {
        if (pos_ == end_) {
            return fail(pos_, "unexpected end of input");
        }
        switch (*pos_) {
            case '{':
                return parse_object(out, depth + 1);
            case '[':
                return parse_array(out, depth + 1);
            case '"': {
                // Most strings are plain ASCII with no escape: made once,
                // straight from the text.
                const char* run = pos_ + 1;
                const char* p = run;
                while (p < end_ && kPlain.entries[static_cast<unsigned char>(*p)]) {
                    ++p;
                }
                if (p < end_ && *p == '"') {
                    out = Value(std::string_view(run, static_cast<size_t>(p - run)));
                    pos_ = p + 1;
                    return true;
                }
                std::string text;
                if (!parse_string(text)) {
                    return false;
                }
                out = Value(std::move(text));
                return true;
            }
            case 't':
                if (match("true")) {
                    out = Value(true);
                    return true;
                }
                break;
            case 'f':
                if (match("false")) {
                    out = Value(false);
                    return true;
                }
                break;
            case 'n':
                if (match("null")) {
                    out = Value(nullptr);
                    return true;
                }
                break;
            case 'N':
                if (match("NaN")) {
                    out = Value(std::numeric_limits<double>::quiet_NaN());
                    return true;
                }
                break;
            case 'I':
                if (match("Infinity")) {
                    out = Value(std::numeric_limits<double>::infinity());
                    return true;
                }
                break;
            default:
                if (*pos_ == '-' || is_digit(*pos_)) {
                    return parse_number(out);
                }
                break;
        }
        return fail(pos_, "unexpected character");
    }

    bool enter(int depth) {
        if (depth > options_.max_depth) {
            return fail(pos_, "nesting too deep");
        }
        return true;
    }

    // Items and members of the open containers sit on two scratch stacks
    // shared by all levels; a finished container takes its own exactly-sized
    // vector from the top, so each container allocates once.
    bool parse_array(Value& out, int depth) {
        if (!enter(depth)) {
            return false;
        }
        ++pos_;  // '['
        const size_t base = item_stack_.size();
        skip_whitespace();
        if (pos_ < end_ && *pos_ == ']') {
            ++pos_;
            out = Value(Array());
            return true;
        }
        while (true) {
            skip_whitespace();
            Value item;
            if (!parse_value(item, depth)) {
                return false;
            }
            item_stack_.push_back(std::move(item));
            skip_whitespace();
            if (pos_ == end_) {
                return fail(pos_, "unexpected end of input in an array");
            }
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
        const auto first = item_stack_.begin() + static_cast<std::ptrdiff_t>(base);
        Array items(std::make_move_iterator(first), std::make_move_iterator(item_stack_.end()));
        item_stack_.erase(first, item_stack_.end());
        out = Value(std::move(items));
        return true;
    }

    bool parse_object(Value& out, int depth) {
        if (!enter(depth)) {
            return false;
        }
        ++pos_;  // '{'
        const size_t base = member_stack_.size();
        skip_whitespace();
        if (pos_ < end_ && *pos_ == '}') {
            ++pos_;
            out = Value(Object());
            return true;
        }
        while (true) {
            skip_whitespace();
            if (pos_ == end_) {
                return fail(pos_, "unexpected end of input in an object");
            }
            if (*pos_ != '"') {
                return fail(pos_, "expected a quoted key");
            }
            // The key and a scalar value are read straight into their slot;
            // a nested container may grow the stack, so it goes through a
            // local value.
            const size_t slot = member_stack_.size();
            member_stack_.emplace_back();
            if (!parse_string(member_stack_[slot].first)) {
                return false;
            }
            skip_whitespace();
            if (pos_ == end_ || *pos_ != ':') {
                return fail(pos_, "expected ':'");
            }
            ++pos_;
            skip_whitespace();
            if (pos_ < end_ && (*pos_ == '{' || *pos_ == '[')) {
                Value value;
                if (!parse_value(value, depth)) {
                    return false;
                }
                member_stack_[slot].second = std::move(value);
            } else if (!parse_value(member_stack_[slot].second, depth)) {
                return false;
            }
            skip_whitespace();
            if (pos_ == end_) {
                return fail(pos_, "unexpected end of input in an object");
            }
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
        const auto first = member_stack_.begin() + static_cast<std::ptrdiff_t>(base);
        std::vector<Object::Member> members(std::make_move_iterator(first), std::make_move_iterator(member_stack_.end()));
        member_stack_.erase(first, member_stack_.end());
        out = Value(Object::from_members(std::move(members)));
        return true;
    }

    // Four hex digits after "\u"; -1 when malformed.
    int32_t read_hex4(const char* p) const {
        if (end_ - p < 4) {
            return -1;
        }
        int32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(p[i]);
            if (digit < 0) {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    bool parse_escape(std::string& out) {
        // pos_ is at the backslash.
        const char* start = pos_;
        if (end_ - pos_ < 2) {
            return fail(start, "unterminated escape");
        }
        const char kind = pos_[1];
        pos_ += 2;
        switch (kind) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/': out.push_back('/'); return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': break;
            default: return fail(start, "invalid escape");
        }
        const int32_t unit = read_hex4(pos_);
        if (unit < 0) {
            return fail(start, "invalid \\u escape");
        }
        pos_ += 4;
        uint32_t code_point = static_cast<uint32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate combines with a following low one; alone it
            // stands for an unreadable character.
            int32_t low = -1;
            if (end_ - pos_ >= 6 && pos_[0] == '\\' && pos_[1] == 'u') {
                low = read_hex4(pos_ + 2);
            }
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
        append_utf8(out, code_point);
        return true;
    }

    bool parse_string(std::string& out) {
        const char* quote = pos_;
        ++pos_;
        const char* run = pos_;
        out.clear();
        while (true) {
            while (pos_ < end_ && kPlain.entries[static_cast<unsigned char>(*pos_)]) {
                ++pos_;
            }
            if (pos_ == end_) {
                return fail(quote, "unterminated string");
            }
            const auto byte = static_cast<unsigned char>(*pos_);
            if (byte == '"') {
                out.append(run, pos_);
                ++pos_;
                return true;
            }
            if (byte == '\\') {
                out.append(run, pos_);
                if (!parse_escape(out)) {
                    return false;
                }
                run = pos_;
                continue;
            }
            if (byte < 0x20) {
                return fail(pos_, "control character in a string");
            }
            const size_t length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(pos_),
                                                       reinterpret_cast<const unsigned char*>(end_));
            if (length == 0) {
                return fail(pos_, "invalid UTF-8");
            }
            pos_ += length;
        }
    }

    bool parse_number(Value& out) {
        const char* start = pos_;
        const bool negative = *pos_ == '-';
        if (negative) {
            ++pos_;
            if (match("Infinity")) {
                out = Value(-std::numeric_limits<double>::infinity());
                return true;
            }
        }
        if (pos_ == end_ || !is_digit(*pos_)) {
            return fail(start, "invalid number");
        }
        unsigned __int128 magnitude = 0;
        bool magnitude_overflow = false;
        int significant_integer_digits = 0;
        if (*pos_ == '0') {
            ++pos_;
            if (pos_ < end_ && is_digit(*pos_)) {
                return fail(start, "invalid number (leading zero)");
            }
        } else {
            // Up to 19 digits fit 64 bits; past that the 128-bit magnitude
            // takes over, and past 128 bits the number reads as a double.
            uint64_t head = 0;
            int head_digits = 0;
            while (pos_ < end_ && is_digit(*pos_) && head_digits < 19) {
                head = head * 10 + static_cast<uint64_t>(*pos_ - '0');
                ++head_digits;
                ++pos_;
            }
            magnitude = head;
            significant_integer_digits = head_digits;
            while (pos_ < end_ && is_digit(*pos_)) {
                const auto digit = static_cast<unsigned>(*pos_ - '0');
                if (!magnitude_overflow) {
                    if (magnitude > kMagnitudeMax / 10 ||
                        (magnitude == kMagnitudeMax / 10 && digit > kMagnitudeMax % 10)) {
                        magnitude_overflow = true;
                    } else {
                        magnitude = magnitude * 10 + digit;
                    }
                }
                if (significant_integer_digits < 1000000) {
                    ++significant_integer_digits;
                }
                ++pos_;
            }
        }
        bool is_integer = true;
        int leading_fraction_zeros = 0;
        bool nonzero_digit = significant_integer_digits > 0;
        if (pos_ < end_ && *pos_ == '.') {
            is_integer = false;
            ++pos_;
            if (pos_ == end_ || !is_digit(*pos_)) {
                return fail(start, "invalid number (no digit after '.')");
            }
            while (pos_ < end_ && is_digit(*pos_)) {
                if (*pos_ != '0') {
                    nonzero_digit = true;
                } else if (!nonzero_digit && leading_fraction_zeros < 1000000) {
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
            if (pos_ == end_ || !is_digit(*pos_)) {
                return fail(start, "invalid number (no digit in the exponent)");
            }
            while (pos_ < end_ && is_digit(*pos_)) {
                if (exponent < 100000000) {
                    exponent = exponent * 10 + (*pos_ - '0');
                }
                ++pos_;
            }
            if (exponent_negative) {
                exponent = -exponent;
            }
        }
        if (is_integer && !magnitude_overflow) {
            Integer integer;
            integer.magnitude = magnitude;
            integer.negative = negative && magnitude != 0;
            out = Value(integer);
            return true;
        }
        double value = 0.0;
        const auto result = std::from_chars(start, pos_, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Out of range either way: too large is a failure, too small is
            // a zero of the number's sign.
            const int64_t scale = significant_integer_digits > 0 ? exponent + significant_integer_digits
                                                                 : exponent - leading_fraction_zeros;
            if (nonzero_digit && scale > 0) {
                return fail(start, "number out of range");
            }
            value = negative ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != pos_) {
            return fail(start, "invalid number");
        }
        out = Value(value);
        return true;
    }

    const char* begin_;
    const char* pos_;
    const char* end_;
    const ParseOptions& options_;
    std::vector<Value> item_stack_;
    std::vector<Object::Member> member_stack_;
    std::string error_;
    size_t error_offset_ = 0;
};

}  // namespace

ParseResult parse(std::string_view text, const ParseOptions& options) {
    try {
        Parser parser(text, options);
        return parser.run();
    } catch (const std::bad_alloc&) {
        ParseResult result;
        result.error = "out of memory while reading";
        return result;
    }
}

}  // namespace vyx::json
