#include "engine/reports/report_summary.h"

#include "engine/json/json_skim.h"
#include "engine/reports/report_walk.h"

#include <atomic>
#include <new>
#include <utility>
#include <vector>

namespace vyx {

namespace {

std::atomic<size_t> g_fallbacks{0};

// Each hits list kept as the spans of its first and last item.
struct ListEnds {
    struct Ends {
        const char* first_begin = nullptr;
        const char* first_end = nullptr;
        const char* last_begin = nullptr;
        const char* last_end = nullptr;
    };
    std::vector<Ends> lists;

    bool list_begin() {
        lists.emplace_back();
        return true;
    }
    const char* item(const char* p, const json::Walker& walk) {
        const char* after = walk.value(p, 2);
        if (after == nullptr) return nullptr;
        Ends& ends = lists.back();
        if (ends.first_begin == nullptr) {
            ends.first_begin = p;
            ends.first_end = after;
        } else {
            ends.last_begin = p;
            ends.last_end = after;
        }
        return after;
    }
    // The whole list proven at once, its ends walked.
    const char* whole_list(const char* p, const json::Walker& walk) {
        const json::SkimmedArray list = json::skim_array(walk, p, 2);
        if (list.end == nullptr) return nullptr;
        Ends found;
        if (list.first_item != nullptr) {
            found.first_begin = list.first_item;
            found.first_end = walk.value(list.first_item, 2);
            if (found.first_end == nullptr) return nullptr;
        }
        if (list.last_item != list.first_item) {
            found.last_begin = list.last_item;
            found.last_end = walk.value(list.last_item, 2);
            if (found.last_end == nullptr) return nullptr;
        }
        lists.back() = found;
        return list.end;
    }
};

// The top object walked member by member: every member but "hits" read by
// the reader, the hits list skipped but for its ends. nullopt: not proven.
std::optional<json::ParseResult> summary_pass(std::string_view bytes) {
    ListEnds ends;
    std::optional<report_walk::TopObject> top = report_walk::walk_top(bytes, ends);
    if (!top) return std::nullopt;
    size_t list = 0;
    for (auto& [key, value] : top->members) {
        if (key != "hits" || list >= ends.lists.size() || !value.is_array() || !value.as_array()->empty()) continue;
        // Only a list the walk handed over is empty here and in order; a
        // "hits" of another kind was read whole.
        const ListEnds::Ends& kept_ends = ends.lists[list];
        ++list;
        json::Array kept;
        for (auto [begin, end] : {std::pair(kept_ends.first_begin, kept_ends.first_end),
                                  std::pair(kept_ends.last_begin, kept_ends.last_end)}) {
            if (begin == nullptr) continue;
            std::optional<json::Value> item = report_walk::read_span(begin, end);
            if (!item) return std::nullopt;
            kept.push_back(std::move(*item));
        }
        value = json::Value(std::move(kept));
    }
    json::ParseResult result;
    result.value = json::Value(json::Object::from_members(std::move(top->members)));
    result.end = top->value_end;
    return result;
}

}  // namespace

void keep_first_and_last_hit(json::Value& document) {
    json::Object* top = document.as_object();
    if (top == nullptr) return;
    json::Value* hits = top->find("hits");
    json::Array* list = hits != nullptr ? hits->as_array() : nullptr;
    if (list == nullptr || list->size() <= 2) return;
    json::Value last = std::move(list->back());
    list->resize(1);
    list->push_back(std::move(last));
}

json::ParseResult parse_report_whole(std::string_view bytes) { return json::parse(bytes); }

json::ParseResult parse_report_summary(std::string_view bytes) {
    try {
        if (std::optional<json::ParseResult> fast = summary_pass(bytes)) return std::move(*fast);
    } catch (const std::bad_alloc&) {
        // The reader below says so in its own words, or reads it after all.
    }
    g_fallbacks.fetch_add(1, std::memory_order_relaxed);
    json::ParseResult whole = json::parse(bytes);
    if (whole) keep_first_and_last_hit(*whole.value);
    return whole;
}

size_t _summary_fallback_count() { return g_fallbacks.load(std::memory_order_relaxed); }

}  // namespace vyx
