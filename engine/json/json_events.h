#pragma once
// The one reader of the dialect (json.h), as a handler sees it. It walks
// the text once and hands what it finds to a handler as events: the start
// and end of each object and array, each key (the handler answers whether
// it wants that member's value or lets the reader skip it), each array
// item (likewise), and each scalar, its number already converted. A
// skipped value is checked exactly as a read one (the same code, only
// without events), so which values a handler reads never changes what is
// accepted, nor the failure's text and offset. json::parse is this reader
// with a handler that builds the value (ValueBuilder).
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
// read token to token (json_structure.h), stopping where that stage first
// doubts the text; where it doubts or finds the text wrong, the handler is
// reset and the text read byte by byte, whose verdict and failure text are
// the reader's. The walker itself is in json_events_internal.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json.h"
#include "engine/json/json_structure.h"

namespace vyx::json {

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

// The text read with its events handed to handler.
template <class Handler>
ReadOutcome read_events(std::string_view text, Handler& handler, const ParseOptions& options = {});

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
// handler's shortcut that proves a value without the reader:
//   template <bool kConvert> const char* read(const char* at, Scalar& out);
// gives the byte after the scalar at `at` (with kConvert its value in
// out), or nullptr when no scalar stands there. Defined below with the
// reader; it refers to its own members, so it stays where it was made.
class ScalarReader;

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

// The walker behind these entry points; a handler need not read it.
#include "engine/json/json_events_internal.h"

namespace vyx::json {

template <class Handler>
ReadOutcome read_events(std::string_view text, Handler& handler, const ParseOptions& options) {
    return detail::EventReader<Handler>(text, handler, options).run();
}

class ScalarReader {
public:
    explicit ScalarReader(std::string_view text) : reader_(text, none_, options_) {}
    // reader_ holds references to none_ and options_: a copy's would
    // point into the original.
    ScalarReader(const ScalarReader&) = delete;
    ScalarReader& operator=(const ScalarReader&) = delete;

    template <bool kConvert>
    __attribute__((always_inline)) const char* read(const char* at, Scalar& out) {
        return reader_.template scalar_at<kConvert>(at, out);
    }

private:
    SkipAll none_;
    ParseOptions options_;
    detail::EventReader<SkipAll> reader_;
};

}  // namespace vyx::json
