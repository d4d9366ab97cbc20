// The text side of engine/json: the streaming Writer, doubles and quoted
// strings. Everything appends to the caller's string; nothing allocates per
// value beyond the output's own growth.
#include "engine/json/json.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vyx::json {

namespace {

// Bytes that a quoted string writes as an escape: controls, '"' and '\'.
constexpr bool needs_escape(unsigned char byte) {
    return byte < 0x20 || byte == '"' || byte == '\\';
}

struct EscapeTable {
    bool entries[256] = {};
    constexpr EscapeTable() {
        for (int i = 0; i < 256; ++i) {
            entries[i] = needs_escape(static_cast<unsigned char>(i));
        }
    }
};
constexpr EscapeTable kEscapes;

void append_escape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"': out.append("\\\"", 2); return;
        case '\\': out.append("\\\\", 2); return;
        case '\n': out.append("\\n", 2); return;
        case '\r': out.append("\\r", 2); return;
        case '\t': out.append("\\t", 2); return;
        case '\b': out.append("\\b", 2); return;
        case '\f': out.append("\\f", 2); return;
        default: break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const char text[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(text, 6);
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    const char* data = text.data();
    const size_t size = text.size();
    size_t run_start = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (kEscapes.entries[byte]) {
            out.append(data + run_start, i - run_start);
            append_escape(out, byte);
            run_start = i + 1;
        }
    }
    out.append(data + run_start, size - run_start);
    out.push_back('"');
}

void append_double(std::string& out, double value) {
    if (std::isnan(value)) {
        out.append("NaN", 3);
        return;
    }
    if (std::isinf(value)) {
        if (value < 0) {
            out.append("-Infinity", 9);
        } else {
            out.append("Infinity", 8);
        }
        return;
    }
    // Shortest round-trip digits come from to_chars in scientific form
    // ("d.ddde+XX"); they are then laid out the way our files write them.
    char scientific[32];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                      std::chars_format::scientific);
    const char* cursor = scientific;
    const char* const end = result.ptr;
    const bool negative = *cursor == '-';
    if (negative) {
        ++cursor;
    }
    char digits[20];
    int digit_count = 0;
    while (cursor < end && *cursor != 'e') {
        if (*cursor != '.') {
            digits[digit_count++] = *cursor;
        }
        ++cursor;
    }
    int exponent = 0;
    std::from_chars(cursor + 1 + (cursor[1] == '+' ? 1 : 0), end, exponent);
    // decimal_point: digits d1 d2 ... stand for 0.d1d2... times 10^decimal_point.
    const int decimal_point = exponent + 1;

    char text[48];
    char* write = text;
    if (negative) {
        *write++ = '-';
    }
    if (decimal_point > 16 || decimal_point < -3) {
        *write++ = digits[0];
        if (digit_count > 1) {
            *write++ = '.';
            std::memcpy(write, digits + 1, static_cast<size_t>(digit_count - 1));
            write += digit_count - 1;
        }
        *write++ = 'e';
        *write++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            *write++ = '0';
        }
        write = std::to_chars(write, text + sizeof text, magnitude).ptr;
    } else if (decimal_point <= 0) {
        *write++ = '0';
        *write++ = '.';
        for (int i = 0; i < -decimal_point; ++i) {
            *write++ = '0';
        }
        std::memcpy(write, digits, static_cast<size_t>(digit_count));
        write += digit_count;
    } else if (decimal_point < digit_count) {
        std::memcpy(write, digits, static_cast<size_t>(decimal_point));
        write += decimal_point;
        *write++ = '.';
        std::memcpy(write, digits + decimal_point, static_cast<size_t>(digit_count - decimal_point));
        write += digit_count - decimal_point;
    } else {
        std::memcpy(write, digits, static_cast<size_t>(digit_count));
        write += digit_count;
        for (int i = digit_count; i < decimal_point; ++i) {
            *write++ = '0';
        }
        *write++ = '.';
        *write++ = '0';
    }
    out.append(text, static_cast<size_t>(write - text));
}

std::string format_double(double value) {
    std::string out;
    append_double(out, value);
    return out;
}

// ---- Writer ----

Writer::Writer(std::string& out, WriteOptions options) : out_(out), options_(options) {
    levels_.reserve(16);
}

void Writer::newline_and_indent() {
    if (options_.line_end == LineEnd::crlf) {
        out_.append("\r\n", 2);
    } else {
        out_.push_back('\n');
    }
    out_.append(levels_.size() * static_cast<size_t>(options_.indent), ' ');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) {
        return;
    }
    Level& level = levels_.back();
    if (!level.empty) {
        if (options_.indent >= 0) {
            out_.push_back(',');
        } else {
            out_.append(options_.item_separator);
        }
    }
    level.empty = false;
    if (options_.indent >= 0) {
        newline_and_indent();
    }
}

void Writer::key(std::string_view name) {
    if (levels_.empty()) {
        return;
    }
    Level& level = levels_.back();
    if (!level.empty) {
        if (options_.indent >= 0) {
            out_.push_back(',');
        } else {
            out_.append(options_.item_separator);
        }
    }
    level.empty = false;
    if (options_.indent >= 0) {
        newline_and_indent();
    }
    append_quoted(out_, name);
    if (options_.indent >= 0) {
        out_.append(": ", 2);
    } else {
        out_.append(options_.key_separator);
    }
    after_key_ = true;
}

void Writer::begin_object() {
    before_value();
    out_.push_back('{');
    levels_.push_back(Level{true, true});
}

void Writer::begin_array() {
    before_value();
    out_.push_back('[');
    levels_.push_back(Level{false, true});
}

void Writer::end_object() {
    if (levels_.empty()) {
        return;
    }
    const bool was_empty = levels_.back().empty;
    levels_.pop_back();
    if (!was_empty && options_.indent >= 0) {
        newline_and_indent();
    }
    out_.push_back('}');
}

void Writer::end_array() {
    if (levels_.empty()) {
        return;
    }
    const bool was_empty = levels_.back().empty;
    levels_.pop_back();
    if (!was_empty && options_.indent >= 0) {
        newline_and_indent();
    }
    out_.push_back(']');
}

void Writer::null() {
    before_value();
    out_.append("null", 4);
}

void Writer::boolean(bool value) {
    before_value();
    if (value) {
        out_.append("true", 4);
    } else {
        out_.append("false", 5);
    }
}

void Writer::integer(const Integer& value) {
    before_value();
    append_integer(out_, value);
}

void Writer::integer(int64_t value) {
    before_value();
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out_.append(text, static_cast<size_t>(result.ptr - text));
}

void Writer::number(double value) {
    before_value();
    append_double(out_, value);
}

void Writer::string(std::string_view text) {
    before_value();
    append_quoted(out_, text);
}

void Writer::value(const Value& value) {
    switch (value.type()) {
        case Value::Type::null:
            null();
            return;
        case Value::Type::boolean:
            boolean(*value.as_bool());
            return;
        case Value::Type::integer:
            integer(*value.as_integer());
            return;
        case Value::Type::floating:
            number(*value.as_double());
            return;
        case Value::Type::string:
            string(*value.as_string());
            return;
        case Value::Type::array:
            begin_array();
            for (const Value& item : *value.as_array()) {
                this->value(item);
            }
            end_array();
            return;
        case Value::Type::object:
            begin_object();
            for (const auto& [name, member] : *value.as_object()) {
                key(name);
                this->value(member);
            }
            end_object();
            return;
    }
}

std::string dump(const Value& value, const WriteOptions& options) {
    std::string out;
    Writer writer(out, options);
    writer.value(value);
    return out;
}

}  // namespace vyx::json
