// The text side of engine/json: the streaming Writer, doubles and quoted
// strings. Everything appends to the caller's string; nothing allocates per
// value beyond the output's own growth.
#include "engine/json/json.h"
#include "engine/json/utf8_step.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vyx::json {

namespace {

// Bytes that a quoted string writes as an escape: controls, '"' and '\'.
constexpr bool needs_escape(unsigned char byte) {
    return byte < 0x20 || byte == '"' || byte == '\\';
}

// Bytes that stop the plain copy of a text: escapes and the lead of every
// non-ASCII sequence, which is checked before it is written.
struct SpecialBytes {
    bool entries[256] = {};
    constexpr SpecialBytes() {
        for (int i = 0; i < 256; ++i) entries[i] = needs_escape(static_cast<unsigned char>(i)) || i >= 0x80;
    }
};
constexpr SpecialBytes kSpecial;

using detail::Utf8Step;
using detail::utf8_step;

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The body of a quoted text from `from` on (everything before it is plain):
// runs of plain bytes and well-formed UTF-8 go to sink.put as they are,
// escapes to sink.escape, ill-formed bytes become U+FFFD, so whatever the
// text's source the file stays valid UTF-8.
template <typename Sink>
void quoted_body(Sink& sink, std::string_view text, size_t from) {
    const char* data = text.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const size_t size = text.size();
    size_t run_start = 0;
    size_t i = from;
    while (i < size) {
        const unsigned char byte = bytes[i];
        if (!kSpecial.entries[byte]) {
            ++i;
            continue;
        }
        if (byte < 0x80) {
            sink.put(data + run_start, i - run_start);
            sink.escape(byte);
            run_start = ++i;
            continue;
        }
        const Utf8Step step = utf8_step(bytes + i, bytes + size);
        if (!step.valid) {
            sink.put(data + run_start, i - run_start);
            sink.put(kReplacement, 3);
            run_start = i + step.length;
        }
        i += step.length;
    }
    sink.put(data + run_start, size - run_start);
}

// Most pieces of output are a few bytes long; fixed-size copies compile to
// plain moves, where a variable-size memcpy is a library call.
inline void copy_small(char* out, const char* data, size_t size) {
    if (size >= 8) {
        if (size <= 16) {
            std::memcpy(out, data, 8);
            std::memcpy(out + size - 8, data + size - 8, 8);
        } else {
            std::memcpy(out, data, size);
        }
    } else if (size >= 4) {
        std::memcpy(out, data, 4);
        std::memcpy(out + size - 4, data + size - 4, 4);
    } else {
        for (size_t i = 0; i < size; ++i) {
            out[i] = data[i];
        }
    }
}

// A line end followed by indentation, cut from one block.
constexpr size_t kIndentBlock = 256;
struct LineStarts {
    char crlf[2 + kIndentBlock] = {};
    constexpr LineStarts() {
        crlf[0] = '\r';
        crlf[1] = '\n';
        for (size_t i = 2; i < sizeof crlf; ++i) {
            crlf[i] = ' ';
        }
    }
};
constexpr LineStarts kLineStarts;

// Writes the escape of one byte that needs one; returns its length (2 or 6).
size_t write_escape(char* out, unsigned char byte) {
    out[0] = '\\';
    switch (byte) {
        case '"': out[1] = '"'; return 2;
        case '\\': out[1] = '\\'; return 2;
        case '\n': out[1] = 'n'; return 2;
        case '\r': out[1] = 'r'; return 2;
        case '\t': out[1] = 't'; return 2;
        case '\b': out[1] = 'b'; return 2;
        case '\f': out[1] = 'f'; return 2;
        default: break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out[1] = 'u';
    out[2] = '0';
    out[3] = '0';
    out[4] = kHex[byte >> 4];
    out[5] = kHex[byte & 0xF];
    return 6;
}

// Room every number needs: "-1.7976931348623157e+308" and 39 digits plus
// a sign both fit.
constexpr size_t kNumberRoom = 48;

// The text of a double (see format_double) at out; returns its length.
size_t write_double(char* out, double value) {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value < 0) {
            std::memcpy(out, "-Infinity", 9);
            return 9;
        }
        std::memcpy(out, "Infinity", 8);
        return 8;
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

    char* write = out;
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
        write = std::to_chars(write, out + kNumberRoom, magnitude).ptr;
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
    return static_cast<size_t>(write - out);
}

// The digits of an integer at out; returns their length.
size_t write_integer(char* out, const Integer& value) {
    char buffer[kNumberRoom];
    char* const end = buffer + sizeof buffer;
    char* begin = end;  // the low 19-digit chunks, filled from the right
    unsigned __int128 rest = value.magnitude;
    // Peel off 19-digit chunks so the costly 128-bit division runs at most
    // twice; the final chunk fits 64 bits.
    constexpr uint64_t kChunk = 10000000000000000000ULL;
    while (rest > UINT64_MAX) {
        uint64_t chunk = static_cast<uint64_t>(rest % kChunk);
        rest /= kChunk;
        for (int i = 0; i < 19; ++i) {
            *--begin = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    char* write = out;
    if (value.negative && value.magnitude != 0) {
        *write++ = '-';
    }
    write = std::to_chars(write, out + kNumberRoom, static_cast<uint64_t>(rest)).ptr;
    const auto chunks = static_cast<size_t>(end - begin);
    std::memcpy(write, begin, chunks);
    return static_cast<size_t>(write - out) + chunks;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    struct Sink {
        std::string& out;
        void put(const char* data, size_t size) { out.append(data, size); }
        void escape(unsigned char byte) {
            char text[6];
            out.append(text, write_escape(text, byte));
        }
    } sink{out};
    out.push_back('"');
    quoted_body(sink, text, 0);
    out.push_back('"');
}

void append_double(std::string& out, double value) {
    char text[kNumberRoom];
    out.append(text, write_double(text, value));
}

std::string format_double(double value) {
    std::string out;
    append_double(out, value);
    return out;
}

void append_integer(std::string& out, const Integer& value) {
    char text[kNumberRoom];
    out.append(text, write_integer(text, value));
}

// ---- Writer ----

Writer::Writer(std::string& out, WriteOptions options) : out_(out), options_(options) {
    levels_.reserve(16);
}

Writer::~Writer() {
    flush();
}

void Writer::flush() {
    if (buffered_ > 0) {
        out_.append(buffer_, buffered_);
        buffered_ = 0;
    }
}

// At least `size` (at most kBufferSize) free bytes at the returned cursor.
inline char* Writer::room(size_t size) {
    if (kBufferSize - buffered_ < size) {
        flush();
    }
    return buffer_ + buffered_;
}

inline void Writer::put(char c) {
    *room(1) = c;
    ++buffered_;
}

inline void Writer::put(const char* data, size_t size) {
    if (size > kBufferSize / 2) {
        flush();
        out_.append(data, size);
        return;
    }
    copy_small(room(size), data, size);
    buffered_ += size;
}

void Writer::put_quoted(std::string_view text) {
    const char* data = text.data();
    const size_t size = text.size();
    size_t first_special = 0;
    while (first_special < size && !kSpecial.entries[static_cast<unsigned char>(data[first_special])]) {
        ++first_special;
    }
    if (first_special == size && size + 2 <= kBufferSize / 2) {
        char* cursor = room(size + 2);
        cursor[0] = '"';
        copy_small(cursor + 1, data, size);
        cursor[size + 1] = '"';
        buffered_ += size + 2;
        return;
    }
    struct Sink {
        Writer& writer;
        void put(const char* bytes, size_t count) { writer.put(bytes, count); }
        void escape(unsigned char byte) { writer.buffered_ += write_escape(writer.room(6), byte); }
    } sink{*this};
    put('"');
    quoted_body(sink, text, first_special);
    put('"');
}

void Writer::newline_and_indent() {
    const bool crlf = options_.line_end == LineEnd::crlf;
    const char* start = crlf ? kLineStarts.crlf : kLineStarts.crlf + 1;
    size_t spaces = levels_.size() * static_cast<size_t>(options_.indent);
    const size_t first = spaces < kIndentBlock ? spaces : kIndentBlock;
    put(start, (crlf ? 2 : 1) + first);
    spaces -= first;
    while (spaces > 0) {
        const size_t chunk = spaces < kIndentBlock ? spaces : kIndentBlock;
        put(kLineStarts.crlf + 2, chunk);
        spaces -= chunk;
    }
}

// The separator before the next member of the innermost container, and the
// line break of the indented form.
void Writer::separator() {
    Level& level = levels_.back();
    if (!level.empty) {
        if (options_.indent >= 0) {
            put(',');
        } else {
            put(options_.item_separator.data(), options_.item_separator.size());
        }
    }
    level.empty = false;
    if (options_.indent >= 0) {
        newline_and_indent();
    }
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!levels_.empty()) {
        separator();
    }
}

void Writer::key(std::string_view name) {
    if (levels_.empty()) {
        return;
    }
    separator();
    put_quoted(name);
    if (options_.indent >= 0) {
        put(": ", 2);
    } else {
        put(options_.key_separator.data(), options_.key_separator.size());
    }
    after_key_ = true;
}

void Writer::begin_object() {
    before_value();
    put('{');
    levels_.push_back(Level{true, true});
}

void Writer::begin_array() {
    before_value();
    put('[');
    levels_.push_back(Level{false, true});
}

void Writer::end_container() {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty && options_.indent >= 0) {
        newline_and_indent();
    }
    put(level.is_object ? '}' : ']');
    if (levels_.empty()) {
        flush();
    }
}

void Writer::end_object() {
    if (!levels_.empty()) {
        end_container();
    }
}

void Writer::end_array() {
    if (!levels_.empty()) {
        end_container();
    }
}

void Writer::null() {
    before_value();
    put("null", 4);
    if (levels_.empty()) {
        flush();
    }
}

void Writer::boolean(bool value) {
    before_value();
    if (value) {
        put("true", 4);
    } else {
        put("false", 5);
    }
    if (levels_.empty()) {
        flush();
    }
}

void Writer::integer(const Integer& value) {
    before_value();
    buffered_ += write_integer(room(kNumberRoom), value);
    if (levels_.empty()) {
        flush();
    }
}

void Writer::integer(int64_t value) {
    before_value();
    char* cursor = room(kNumberRoom);
    buffered_ += static_cast<size_t>(std::to_chars(cursor, cursor + kNumberRoom, value).ptr - cursor);
    if (levels_.empty()) {
        flush();
    }
}

void Writer::number(double value) {
    before_value();
    buffered_ += write_double(room(kNumberRoom), value);
    if (levels_.empty()) {
        flush();
    }
}

void Writer::string(std::string_view text) {
    before_value();
    put_quoted(text);
    if (levels_.empty()) {
        flush();
    }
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
    {
        Writer writer(out, options);
        writer.value(value);
    }
    return out;
}

}  // namespace vyx::json
