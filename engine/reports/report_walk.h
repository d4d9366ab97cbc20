#pragma once
// The one walk of a report's top object that the summary pass and the
// loader share: every member but the "hits" list read by json::parse, the
// list's items handed one by one to a reader of the caller's. Whatever the
// walk cannot prove json::parse would accept (a byte-order mark, a top level
// that is no object, any error) gives nullopt, and the caller reads the
// text with json::parse itself.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/json.h"
#include "engine/json/json_walk.h"

namespace vyx::report_walk {

// A span the walker accepted, read by the reader.
inline std::optional<json::Value> read_span(const char* begin, const char* end) {
    json::ParseResult part = json::parse(std::string_view(begin, static_cast<size_t>(end - begin)));
    if (!part) return std::nullopt;
    return std::move(part.value);
}

struct TopObject {
    // In file order; a key given twice appears twice (Object::from_members
    // keeps the later value at the earlier place, as the reader does). Each
    // "hits" list holds an empty array, for the caller to fill.
    std::vector<json::Object::Member> members;
    size_t value_end = 0;  // offset past the closing brace
};

// Lists is called with list_begin() at each "hits" list (false: not
// proven) and item(p, walker) at each of its items (at depth 2), which
// walks the item and returns the position past it, or nullptr. A Lists
// with whole_list(p, walker) is offered the list at its '[' first; it
// returns the position past it, or nullptr, having kept nothing, to be
// walked item by item.
template <class Lists>
std::optional<TopObject> walk_top(std::string_view bytes, Lists& lists) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    if (bytes.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) return std::nullopt;
    const json::Walker walk(end);
    const char* p = walk.whitespace(begin);
    if (!walk.at(p, '{')) return std::nullopt;
    TopObject top;
    p = walk.object(p, 1, [&](std::string_view key_text, bool escaped, const char* value_at, int) -> const char* {
        std::string key;
        if (!escaped) {
            key = key_text;
        } else {
            std::optional<json::Value> decoded = read_span(key_text.data() - 1, key_text.data() + key_text.size() + 1);
            if (!decoded || !decoded->is_string()) return nullptr;
            key = *decoded->as_string();
        }
        if (key == "hits" && *value_at == '[') {
            if (!lists.list_begin()) return nullptr;
            const char* after = nullptr;
            if constexpr (requires { lists.whole_list(value_at, walk); }) after = lists.whole_list(value_at, walk);
            if (after == nullptr) {
                after = walk.array(value_at, 2, [&](const char* item, int) { return lists.item(item, walk); });
            }
            if (after == nullptr) return nullptr;
            top.members.emplace_back(std::move(key), json::Value(json::Array()));
            return after;
        }
        const char* after = walk.value(value_at, 1);
        if (after == nullptr) return nullptr;
        std::optional<json::Value> value = read_span(value_at, after);
        if (!value) return nullptr;
        top.members.emplace_back(std::move(key), std::move(*value));
        return after;
    });
    if (p == nullptr) return std::nullopt;
    top.value_end = static_cast<size_t>(p - begin);
    if (!walk.at_end(walk.whitespace(p))) return std::nullopt;
    return top;
}

}  // namespace vyx::report_walk
