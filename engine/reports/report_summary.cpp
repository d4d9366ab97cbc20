#include "engine/reports/report_summary.h"

#include "engine/json/json_events.h"
#include "engine/reports/report_item_shape.h"
#include "engine/reports/report_reading_internal.h"

#include <memory>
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
    explicit SummaryPass(std::string_view text)
        : text_(text), scalars_(std::make_unique<json::ScalarReader>(text)) {}
    void reset() { *this = SummaryPass(text_); }

    void begin_object(const char* at) {
        ++depth_;
        if (!unbuilt_) builder_.begin_object(at);
    }
    void end_object(const char* past) {
        if (depth_-- == 3 && recording_) {
            shape_.finish(past);
            recording_ = false;
            if (std::exchange(unbuilt_, false)) return;
        }
        if (!unbuilt_) builder_.end_object(past);
    }
    void begin_array(const char* at) {
        if (++depth_ == 2 && list_pending_) {
            in_list_ = true;
            items_ = 0;
        }
        list_pending_ = false;
        if (!unbuilt_) builder_.begin_array(at);
    }
    void end_array(const char* past) {
        if (unbuilt_) {
            --depth_;
            return;
        }
        if (depth_-- == 2 && in_list_) {
            in_list_ = false;
            if (items_ > 1) {
                // The last item and the blanks after it, read again.
                json::ParseResult last =
                    json::parse(std::string_view(last_item_, static_cast<size_t>(past - 1 - last_item_)));
                if (last) builder_.add(std::move(*last.value));
            }
        }
        builder_.end_array(past);
    }
    json::Next key(std::string_view key, const char* value_at) {
        if (unbuilt_) return json::Next::read;
        list_pending_ = depth_ == 1 && key == "hits" && *value_at == '[';
        return builder_.key(key, value_at);
    }
    json::Next item(const char* at) {
        if (unbuilt_) return json::Next::read;
        if (!in_list_ || depth_ != 2) return builder_.item(at);
        last_item_ = at;
        const bool first = items_++ == 0;
        if (*at != '{') return first ? json::Next::read : json::Next::skip;
        if (!first && shape_.usable()) {
            taken_end_ = shape_.match<false>(at, text_.data() + text_.size(), *scalars_, [](int, const json::Scalar&) {});
            if (taken_end_ != nullptr) return json::Next::taken;
        }
        // Read (the first into the value, the others only recorded) and
        // made the shape.
        shape_.start(at);
        recording_ = true;
        unbuilt_ = !first;
        return json::Next::read;
    }
    const char* taken_end() const { return taken_end_; }
    void scalar(const json::Scalar& value) {
        if (recording_) shape_.value(value, -1);
        if (!unbuilt_) builder_.scalar(value);
    }

    json::Value take() {
        shape_.count_taken();
        return builder_.take();
    }

private:
    std::string_view text_;
    std::unique_ptr<json::ScalarReader> scalars_;  // kept in place: it refers to itself
    int depth_ = 0;
    bool list_pending_ = false;
    bool in_list_ = false;
    size_t items_ = 0;
    const char* last_item_ = nullptr;
    ItemShape shape_;
    bool recording_ = false;  // the item being read becomes the shape
    bool unbuilt_ = false;    // its events build nothing
    const char* taken_end_ = nullptr;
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
