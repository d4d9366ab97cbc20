#include "engine/reports/report_summary.h"

#include "engine/json/json_events.h"
#include "engine/reports/report_hit_list_cursor.h"
#include "engine/reports/report_reading_internal.h"

#include <new>
#include <utility>

namespace vyx {

namespace {

// The summary's handler of the one reader: the value built as json::parse
// builds it, but of each top-level "hits" list only the first item is read
// and the last one read again from its text once the list has ended; the
// items between are only checked, those of the hits' shape by matching
// (report_item_shape.h).
class SummaryPass {
public:
    explicit SummaryPass(std::string_view text) : cursor_(text) {}
    void reset() {
        cursor_.reset();
        items_ = 0;
        last_item_ = nullptr;
        unbuilt_ = false;
        builder_.reset();
    }

    void begin_object(const char* at) {
        cursor_.begin_object();
        if (!unbuilt_) builder_.begin_object(at);
    }
    void end_object(const char* past) {
        if (cursor_.end_object(past) && std::exchange(unbuilt_, false)) return;
        if (!unbuilt_) builder_.end_object(past);
    }
    void begin_array(const char* at) {
        if (cursor_.begin_array()) items_ = 0;
        if (!unbuilt_) builder_.begin_array(at);
    }
    void end_array(const char* past) {
        const bool list_ends = cursor_.end_array();
        if (unbuilt_) return;
        if (list_ends && items_ > 1) {
            // The last item and the blanks after it, read again.
            json::ParseResult last =
                json::parse(std::string_view(last_item_, static_cast<size_t>(past - 1 - last_item_)));
            if (last) builder_.add(std::move(*last.value));
        }
        builder_.end_array(past);
    }
    json::Next key(std::string_view key, const char* value_at) {
        if (unbuilt_) return json::Next::read;
        cursor_.opens_list(key, value_at);
        return builder_.key(key, value_at);
    }
    json::Next item(const char* at) {
        if (unbuilt_) return json::Next::read;
        if (!cursor_.is_hit()) return builder_.item(at);
        last_item_ = at;
        const bool first = items_++ == 0;
        if (*at != '{') return first ? json::Next::read : json::Next::skip;
        // Read (the first into the value, the others only recorded) and
        // made the shape.
        if (first) {
            cursor_.record(at);
        } else if (cursor_.take<false>(at, [](int, const json::Scalar&) {})) {
            return json::Next::taken;
        }
        unbuilt_ = !first;
        return json::Next::read;
    }
    const char* taken_end() const { return cursor_.taken_end(); }
    void scalar(const json::Scalar& value) {
        cursor_.scalar(value, -1);
        if (!unbuilt_) builder_.scalar(value);
    }

    json::Value take() {
        cursor_.finish();
        return builder_.take();
    }

private:
    HitListCursor cursor_;
    size_t items_ = 0;  // of the hit list being read
    const char* last_item_ = nullptr;
    bool unbuilt_ = false;  // the hit being recorded builds nothing
    json::ValueBuilder builder_;
};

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

size_t _hits_taken_by_shape() { return g_hits_taken_by_shape.load(std::memory_order_relaxed); }

json::ParseResult parse_report_summary(std::string_view bytes) {
    json::ParseResult result;
    try {
        SummaryPass pass(bytes);
        json::ReadOutcome outcome = json::read_events(bytes, pass);
        result.end = outcome.end;
        if (outcome.ok) {
            result.value = pass.take();
        } else {
            result.error = std::move(outcome.error);
        }
    } catch (const std::bad_alloc&) {
        // In the reader's own words.
        return json::parse(bytes);
    }
    return result;
}

}  // namespace vyx
