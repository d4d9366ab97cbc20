// json::parse: the one reader (json_events.h) with the handler that builds
// the value. Failures come back as values, never as exceptions.
#include "engine/json/json.h"
#include "engine/json/json_events.h"

#include <iterator>
#include <new>

namespace vyx::json {

// Open objects share members_ as one stack, and base is where this one's begin: with base 2 and
// five members held, the last three move into the object and two stay for the enclosing ones.
// Frame and members go before place, so the finished value meets only the enclosing state.
void ValueBuilder::end_object(const char*) {
    const size_t base = frames_.back().base;
    frames_.pop_back();
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
    Value object{Object::from_members({std::make_move_iterator(first), std::make_move_iterator(members_.end())})};
    members_.erase(first, members_.end());
    place(std::move(object));
}

// The same steps on items_, which base indexes here.
void ValueBuilder::end_array(const char*) {
    const size_t base = frames_.back().base;
    frames_.pop_back();
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(base);
    Value array{Array(std::make_move_iterator(first), std::make_move_iterator(items_.end()))};
    items_.erase(first, items_.end());
    place(std::move(array));
}

ParseResult parse(std::string_view text, const ParseOptions& options) {
    ParseResult result;
    try {
        ValueBuilder builder;
        ReadOutcome outcome = read_events(text, builder, options);
        // Set on failure too, when it holds the error's offset.
        result.end = outcome.end;
        if (outcome.ok) {
            result.value = builder.take();
        } else {
            result.error = std::move(outcome.error);
        }
    } catch (const std::bad_alloc&) {
        // Drops an end already stored, leaving only the message.
        result = ParseResult();
        result.error = "out of memory while reading";
    }
    return result;
}

}  // namespace vyx::json
