#pragma once
// The program's one JSON module: an ordered value, a streaming writer whose
// text matches our files to the byte, and a reader for the same dialect.
//
// The dialect is JSON plus what our files need: the bare tokens NaN,
// Infinity and -Infinity; integers of up to 128 bits of magnitude (a damage
// value can pass 2^64); floating-point numbers in their shortest round-trip
// form with a decimal point or an exponent (100.0, 0.0001, 1e-05, 1e+16).
// Non-ASCII text is written raw (UTF-8), never escaped.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/key_index.h"

namespace vyx::json {

// An exact integer: a sign and an unsigned 128-bit magnitude. Zero is never
// negative.
struct Integer {
    bool negative = false;
    unsigned __int128 magnitude = 0;

    static Integer from_int64(int64_t value);
    static Integer from_uint64(uint64_t value);
    // nullopt when the value does not fit.
    std::optional<int64_t> to_int64() const;
    // The nearest double (exact below 2^53).
    double to_double() const;
    // Plain decimal digits with a leading '-' when negative.
    std::string to_string() const;

    friend bool operator==(const Integer& a, const Integer& b) {
        return a.negative == b.negative && a.magnitude == b.magnitude;
    }
};

class Value;
using Array = std::vector<Value>;

// Members in insertion order. Small objects are searched member by member;
// past kLinearMembers a hash index beside the members finds a key at once,
// so an object read from a file of any size costs time in proportion to it.
// Keys are never changed through the iterators (the index holds them).
class Object {
public:
    using Member = std::pair<std::string, Value>;
    static constexpr size_t kLinearMembers = 32;  // a hit record has about 20

    Object() = default;
    Object(std::initializer_list<Member> members);
    // Takes the members as they are; for a key given twice, the later value
    // replaces the earlier one at the earlier position (as the reader does).
    static Object from_members(std::vector<Member> members);

    // nullptr when absent.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place (its position stays), or
    // appends a new member.
    Value& set(std::string_view key, Value value);
    // The value of key, appended as null when absent.
    Value& operator[](std::string_view key);
    bool erase(std::string_view key);

    // Defined below Value: clang instantiates the constexpr vector members
    // at once, and they need Value complete.
    size_t size() const;
    bool empty() const;
    void reserve(size_t count);
    std::vector<Member>::const_iterator begin() const;
    std::vector<Member>::const_iterator end() const;
    std::vector<Member>::iterator begin();
    std::vector<Member>::iterator end();
    const Member& at(size_t index) const;

    // Equal members in the same order.
    friend bool operator==(const Object& a, const Object& b);

private:
    void index_appended();
    void reindex();

    std::vector<Member> members_;
    KeyIndex index_;  // active while members_ holds more than kLinearMembers
};

class Value {
public:
    enum class Type : uint8_t { null, boolean, integer, floating, string, array, object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : data_(value) {}
    Value(int value) : data_(Integer::from_int64(value)) {}
    Value(long value) : data_(Integer::from_int64(value)) {}
    Value(long long value) : data_(Integer::from_int64(value)) {}
    Value(unsigned value) : data_(Integer::from_uint64(value)) {}
    Value(unsigned long value) : data_(Integer::from_uint64(value)) {}
    Value(unsigned long long value) : data_(Integer::from_uint64(value)) {}
    Value(Integer value) : data_(value) {}
    Value(double value) : data_(value) {}
    Value(const char* value) : data_(std::string(value)) {}
    Value(std::string_view value) : data_(std::string(value)) {}
    Value(std::string value) : data_(std::move(value)) {}
    Value(Array value) : data_(std::move(value)) {}
    Value(Object value) : data_(std::move(value)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool is_null() const { return type() == Type::null; }
    bool is_bool() const { return type() == Type::boolean; }
    bool is_integer() const { return type() == Type::integer; }
    bool is_double() const { return type() == Type::floating; }
    bool is_number() const { return is_integer() || is_double(); }
    bool is_string() const { return type() == Type::string; }
    bool is_array() const { return type() == Type::array; }
    bool is_object() const { return type() == Type::object; }

    // Typed access: nullptr (or nullopt) when the value has another type.
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const Integer* as_integer() const { return std::get_if<Integer>(&data_); }
    const double* as_double() const { return std::get_if<double>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }
    // An integer that fits 64 bits.
    std::optional<int64_t> as_int64() const;
    // An integer or a double as a double.
    std::optional<double> as_number() const;

    // Object lookup: nullptr when this is not an object or lacks the key.
    const Value* find(std::string_view key) const;
    // Object member access; a null value becomes an empty object first.
    // Throws std::logic_error on any other non-object value (a caller's bug).
    Value& operator[](std::string_view key);

    // Deep equality; doubles compare by value, except that NaN equals NaN
    // (so a round trip of NaN compares equal).
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::nullptr_t, bool, Integer, double, std::string, Array, Object> data_;
};

inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline void Object::reserve(size_t count) { members_.reserve(count); }
inline std::vector<Object::Member>::const_iterator Object::begin() const { return members_.begin(); }
inline std::vector<Object::Member>::const_iterator Object::end() const { return members_.end(); }
inline std::vector<Object::Member>::iterator Object::begin() { return members_.begin(); }
inline std::vector<Object::Member>::iterator Object::end() { return members_.end(); }
inline const Object::Member& Object::at(size_t index) const { return members_[index]; }

enum class LineEnd : uint8_t { lf, crlf };

struct WriteOptions {
    // Spaces per nesting level, every member on its own line; -1 writes the
    // whole value on one line with the separators below.
    int indent = -1;
    LineEnd line_end = LineEnd::lf;
    // One-line form only; indented form always uses "," and ": ".
    std::string_view item_separator = ", ";
    std::string_view key_separator = ": ";
};

// Appends JSON text to a string as values are handed to it, so a large
// document (a report with 50000 hits) never needs a value tree. There is no
// line end after the last closing bracket. Calls must form one valid value.
// Text passes through a small buffer of the writer's own: it is in the
// string once the outermost value is complete, after flush(), and when the
// writer is destroyed; it always lands after what the string already holds.
class Writer {
public:
    explicit Writer(std::string& out, WriteOptions options = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next member's key, inside an object.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void integer(const Integer& value);
    void integer(int64_t value);
    void number(double value);
    void string(std::string_view text);
    void value(const Value& value);

    // Moves the buffered text into the string now.
    void flush();

private:
    void before_value();
    void newline_and_indent();
    void separator();
    void end_container();
    char* room(size_t size);
    void put(char c);
    void put(const char* data, size_t size);
    void put_quoted(std::string_view text);

    struct Level {
        bool is_object = false;
        bool empty = true;
    };
    static constexpr size_t kBufferSize = 4096;
    std::string& out_;
    WriteOptions options_;
    std::vector<Level> levels_;
    bool after_key_ = false;
    size_t buffered_ = 0;
    char buffer_[kBufferSize];
};

std::string dump(const Value& value, const WriteOptions& options = {});

// Plain decimal digits of an integer, appended.
void append_integer(std::string& out, const Integer& value);

// Shortest round-trip text of a double with a decimal point or an exponent:
// 100.0, 0.67, 0.0001, 1e-05, 1e+16, -0.0, 3.4028234663852886e+38; the
// exponent form for magnitudes of 1e16 or more and non-zero ones below 1e-4.
// NaN, Infinity and -Infinity as bare tokens.
std::string format_double(double value);
void append_double(std::string& out, double value);
// A quoted string: \" \\ \n \r \t \b \f, other controls as \u00xx
// (lowercase hex), everything else raw; bytes that are not well-formed UTF-8
// are written as U+FFFD (the Writer does the same), so what we write we can
// always read back.
void append_quoted(std::string& out, std::string_view text);

// Deeper nesting is refused: the reader recurses once per level, so this
// protects the stack against hostile input. Our files nest four deep.
inline constexpr int kMaxDepth = 512;

struct ParseOptions {
    // Stop after the first value and report where it ended, instead of
    // requiring only whitespace after it.
    bool stop_after_value = false;
    // Deeper nesting is refused; keep this in the hundreds at most.
    int max_depth = kMaxDepth;
};

struct ParseResult {
    std::optional<Value> value;  // nullopt on failure
    size_t end = 0;              // offset just past the value (or the failure point)
    std::string error;           // the reason, with its byte offset, on failure

    explicit operator bool() const { return value.has_value(); }
};

// Reads the dialect above. A byte-order mark, invalid UTF-8, a number that
// overflows a double, or anything else malformed is a failure, returned as a
// value; never throws. An integer token beyond 128 bits reads as a double.
ParseResult parse(std::string_view text, const ParseOptions& options = {});

}  // namespace vyx::json
