#include "engine/reports/load_report.h"

#include "engine/base/file_io.h"
#include "engine/combat/characters.h"
#include "engine/json/json_skim.h"
#include "engine/json/json_walk.h"
#include "engine/reports/report_walk.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace vyx {

namespace {

std::atomic<size_t> g_fallbacks{0};
std::atomic<size_t> g_hit_fallbacks{0};

// Content of a shape the writer never produces ends the load.
struct BadShape : std::runtime_error {
    BadShape() : std::runtime_error("report of an unexpected shape") {}
};

// Text the one pass accepted that the reader then refused: the pass and
// the reader disagree, so the reader decides.
struct NotProven : std::runtime_error {
    NotProven() : std::runtime_error("left to the reader") {}
};

// The values one hit's statistics and its table row read; nullptr when
// absent. F0..F7 stand for the members of those field maps.
struct HitFields {
    const json::Value* char_id = nullptr;
    const json::Value* char_name = nullptr;
    const json::Value* ge_handle = nullptr;
    const json::Value* elapsed = nullptr;
    const json::Value* event = nullptr;
    const json::Value* f0_f32 = nullptr;
    const json::Value* f0_int = nullptr;
    const json::Value* f2_f32 = nullptr;
    const json::Value* f6_i32 = nullptr;
    const json::Value* f7_i32 = nullptr;
};

// A field map's member; a field that is not a map ends the load.
const json::Value* field_value(const json::Value* field, std::string_view key) {
    if (field == nullptr) return nullptr;
    const json::Object* map = field->as_object();
    if (map == nullptr) throw BadShape();
    return map->find(key);
}

// The members of a hit read whole, found in one pass (keys are unique once
// parsed).
HitFields fields_of(const json::Object& hit) {
    HitFields found;
    const json::Value* f0 = nullptr;
    const json::Value* f2 = nullptr;
    const json::Value* f6 = nullptr;
    const json::Value* f7 = nullptr;
    for (const auto& [key, value] : hit) {
        const json::Value** slot = nullptr;
        if (key.size() == 2 && key[0] == 'F') {
            switch (key[1]) {
                case '0': slot = &f0; break;
                case '2': slot = &f2; break;
                case '6': slot = &f6; break;
                case '7': slot = &f7; break;
                default: break;
            }
        } else if (key == "char_id") {
            slot = &found.char_id;
        } else if (key == "char_name") {
            slot = &found.char_name;
        } else if (key == "ge_handle") {
            slot = &found.ge_handle;
        } else if (key == "elapsed") {
            slot = &found.elapsed;
        } else if (key == "_event") {
            slot = &found.event;
        }
        if (slot != nullptr && *slot == nullptr) *slot = &value;
    }
    found.f6_i32 = field_value(f6, "i32");
    found.f7_i32 = field_value(f7, "i32");
    found.f2_f32 = field_value(f2, "f32");
    found.f0_f32 = field_value(f0, "f32");
    found.f0_int = field_value(f0, "int");
    return found;
}

std::optional<double> number_of(const json::Value* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    std::optional<double> number = value->as_number();
    if (!number) throw BadShape();
    return number;
}

std::optional<int64_t> integer_of(const json::Value* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (const json::Integer* integer = value->as_integer()) {
        std::optional<int64_t> small = integer->to_int64();
        return small ? small : std::optional<int64_t>(integer->negative ? INT64_MIN : INT64_MAX);
    }
    if (value->is_double()) return std::nullopt;  // an i32 never holds a fraction
    throw BadShape();
}

const std::string& name_of(const json::Value* name) {
    static const std::string kUnknown = "?";
    if (name == nullptr || name->is_null()) return kUnknown;
    if (!name->is_string()) throw BadShape();
    return *name->as_string();
}

std::string skill_key(const json::Value* handle) {
    if (handle == nullptr || handle->is_null()) return "";
    if (const json::Integer* integer = handle->as_integer()) return integer->to_string();
    throw BadShape();
}

// A stored _event as the views read it: "boss_dead", or any other mark.
HitEvent event_of(const json::Value* event) {
    if (event == nullptr) return HitEvent::none;
    const std::string* text = event->as_string();
    return text != nullptr && *text == "boss_dead" ? HitEvent::boss_dead : HitEvent::mob_dead;
}

const char* event_name(HitEvent event) { return event == HitEvent::boss_dead ? "boss_dead" : "mob_dead"; }

}  // namespace

// Fills a ReportHits: rows, texts kept once, and the text or values.
class ReportHitsBuilder {
public:
    explicit ReportHitsBuilder(ReportHits& hits) : hits_(hits) {}

    uint32_t intern(std::string_view text) {
        // Most hits name the text the one before named.
        if (last_ != ReportHits::kNoText && hits_.texts_[last_] == text) return last_;
        if (auto found = index_.find(text); found != index_.end()) return last_ = found->second;
        const auto index = static_cast<uint32_t>(hits_.texts_.size());
        hits_.texts_.emplace_back(text);
        index_.emplace(std::string(text), index);
        return last_ = index;
    }
    const std::string& text(uint32_t index) const { return hits_.texts_[index]; }
    void push(const ReportHits::Hit& hit) { hits_.hits_.push_back(hit); }
    void keep_text(std::shared_ptr<const void> owner, std::string_view text) {
        hits_.text_owner_ = std::move(owner);
        hits_.text_ = text;
    }
    std::vector<json::Object>& values() { return hits_.values_; }
private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    ReportHits& hits_;
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> index_;
    uint32_t last_ = ReportHits::kNoText;
};

namespace {

// What the loader changes in a hit's value: the re-resolved name, a mark.
void apply_loader_changes(json::Object& hit, const ReportHits::Hit& row, std::string_view name) {
    if (row.name_set) hit.set("char_name", json::Value(name));
    if (row.event_set) hit.set("_event", event_name(row.event));
}

}  // namespace

std::optional<std::string_view> ReportHits::text(uint32_t index) const {
    if (index == kNoText) return std::nullopt;
    return texts_[index];
}

json::Object ReportHits::object(size_t index) const {
    const Hit& row = hits_[index];
    if (!values_.empty()) return values_[row.begin];
    json::ParseResult parsed = json::parse(text_.substr(row.begin, row.length));
    json::Object* hit = parsed.value ? parsed.value->as_object() : nullptr;
    if (hit == nullptr) return {};  // never: the load read this text
    json::Object out = std::move(*hit);
    apply_loader_changes(out, row, row.name_set ? std::string_view(texts_[row.char_name]) : std::string_view());
    return out;
}

json::Array ReportHits::array() const {
    json::Array out;
    out.reserve(hits_.size());
    for (size_t i = 0; i < hits_.size(); ++i) out.emplace_back(object(i));
    return out;
}

json::Value LoadedReport::document() const {
    json::Value out = data;
    if (json::Object* top = out.as_object()) {
        if (top->contains("hits")) top->set("hits", hits.array());
    }
    return out;
}

namespace {

// The statistics, counted hit by hit, and each hit's row.
class Counter {
public:
    Counter(LoadedReport& report, ReportHitsBuilder& table) : report_(report), table_(table) {}

    ReportHits::Hit count(const HitFields& fields) {
        ReportHits::Hit row;
        uint32_t resolved = ReportHits::kNoText;
        if (const json::Value* id = fields.char_id; id != nullptr && !id->is_null()) {
            const std::string* text = id->as_string();
            if (text == nullptr) throw BadShape();
            row.char_id = table_.intern(*text);
            if (!text->empty()) resolved = resolved_name(row.char_id);
        }
        if (resolved != ReportHits::kNoText) {
            row.char_name = resolved;
            row.name_set = true;
        } else if (fields.char_name != nullptr && fields.char_name->is_string()) {
            row.char_name = table_.intern(*fields.char_name->as_string());
        }
        if (fields.elapsed != nullptr) row.elapsed = fields.elapsed->as_number().value_or(0.0);
        if (fields.f0_int != nullptr) row.damage = fields.f0_int->as_number().value_or(0.0);
        if (fields.ge_handle != nullptr) {
            const std::optional<int64_t> handle = fields.ge_handle->as_int64();
            if (handle && *handle >= 0 && *handle <= 65535) row.ge_handle = static_cast<int32_t>(*handle);
        }

        const std::optional<int64_t> f6 = integer_of(fields.f6_i32);
        const std::optional<int64_t> f7 = integer_of(fields.f7_i32);
        const std::optional<double> f2 = number_of(fields.f2_f32);
        const double f0_f32 = number_of(fields.f0_f32).value_or(0.0);
        if (f6 == 1 && f7 == 0) {
            row.event = HitEvent::mob_dead;
            row.event_set = true;
            return row;
        }
        if (f2 && *f2 > 0 && std::fabs(*f2 - f0_f32) < 1.0) {
            row.event = HitEvent::boss_dead;
            row.event_set = true;
            return row;
        }
        if (fields.event != nullptr) {
            row.event = event_of(fields.event);
            return row;
        }

        const std::string& name = resolved != ReportHits::kNoText ? table_.text(resolved) : name_of(fields.char_name);
        const double damage = number_of(fields.f0_int).value_or(0.0);
        CharStats& stats = report_.char_stats[name];
        stats.hits += 1;
        stats.total_f0 += damage;
        SkillStats& skill = stats.skills[skill_key(fields.ge_handle)];
        skill.hits += 1;
        skill.total += damage;
        if (name != "MOB") times_.push_back(number_of(fields.elapsed).value_or(0.0));
        return row;
    }

    // Totals, duration, rate and ranking.
    void finish() {
        for (const auto& [name, stats] : report_.char_stats) {
            if (name == "MOB") continue;
            report_.total_f0 += stats.total_f0;
            report_.hit_count += stats.hits;
        }
        if (times_.size() >= 2) {
            const auto [low, high] = std::minmax_element(times_.begin(), times_.end());
            report_.duration = *high - *low;
        }
        report_.dps = report_.duration > 0 ? report_.total_f0 / report_.duration : 0.0;

        std::vector<std::pair<std::string, double>> ranked;
        for (const auto& [name, stats] : report_.char_stats) ranked.emplace_back(name, stats.total_f0);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (auto& [name, total] : ranked) report_.group_order.push_back(std::move(name));
    }

private:
    // The current table's name for an id, asked once per id.
    uint32_t resolved_name(uint32_t id) {
        for (const auto& [known, name] : resolved_) {
            if (known == id) return name;
        }
        const uint32_t name = table_.intern(resolve_char_name(table_.text(id)));
        resolved_.emplace_back(id, name);
        return name;
    }

    LoadedReport& report_;
    ReportHitsBuilder& table_;
    std::vector<double> times_;
    std::vector<std::pair<uint32_t, uint32_t>> resolved_;
};

// The session's mode normalised; the statistics finished.
void finish(LoadedReport& report, Counter& counter, json::Value data) {
    counter.finish();
    json::Object* top = data.as_object();
    json::Value* session = top->find("session");
    if (session != nullptr && !session->is_null()) {
        json::Object* map = session->as_object();
        if (map == nullptr) throw BadShape();
        json::Value* mode = map->find("mode");
        const std::string* name = mode != nullptr ? mode->as_string() : nullptr;
        if (name != nullptr && (*name == "high_risk" || *name == "advision")) *mode = "advvision";
        report.session = *map;
    } else {
        report.session = json::Object{{"mode", "free"}};
    }
    report.data = std::move(data);
}

// The file read whole by the reader; the hits become kept values.
LoadedReport build_whole(json::Value data) {
    json::Object* top = data.as_object();
    if (top == nullptr) throw BadShape();
    LoadedReport report;
    ReportHitsBuilder table(report.hits);
    Counter counter(report, table);
    if (json::Value* list = top->find("hits")) {
        json::Array* hits = list->as_array();
        if (hits == nullptr) throw BadShape();
        std::vector<json::Object>& values = table.values();
        values.reserve(hits->size());
        for (json::Value& item : *hits) {
            json::Object* hit = item.as_object();
            if (hit == nullptr) throw BadShape();
            ReportHits::Hit row = counter.count(fields_of(*hit));
            row.begin = values.size();
            apply_loader_changes(*hit, row, row.name_set ? std::string_view(table.text(row.char_name)) : "");
            values.push_back(std::move(*hit));
            table.push(row);
        }
        *list = json::Value(json::Array());
    }
    finish(report, counter, std::move(data));
    return report;
}

// A decimal number (digits at p, a fraction, an exponent) whose digits and
// power of ten are both exact doubles, so that one multiplication or
// division rounds it correctly, as from_chars does; nullopt for the rest.
std::optional<double> exact_decimal(bool negative, const char* p, const char* end) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t mantissa = 0;
    int digits = 0;
    int64_t scale = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, --scale) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        }
    }
    if (digits > 15) return std::nullopt;  // up to 15 digits stay below 2^53
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        int64_t exponent = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (exponent > 1000) return std::nullopt;
            exponent = exponent * 10 + (*p - '0');
        }
        scale += minus ? -exponent : exponent;
    }
    if (p != end || scale < -22 || scale > 22) return std::nullopt;
    double value = static_cast<double>(mantissa);
    value = scale >= 0 ? value * kPowers[scale] : value / kPowers[-scale];
    return negative ? -value : value;
}

// A scalar the walker accepted, as the reader reads it: the common forms at
// once, the rest by the reader itself.
json::Value scalar_value(const char* begin, const char* end) {
    switch (*begin) {
        case 'n': return json::Value();
        case 'N': return json::Value(std::numeric_limits<double>::quiet_NaN());
        case 'I': return json::Value(std::numeric_limits<double>::infinity());
        case '"': {
            const std::string_view text(begin + 1, static_cast<size_t>(end - begin - 2));
            if (std::memchr(text.data(), '\\', text.size()) == nullptr) return json::Value(text);
            break;
        }
        default: {
            if (*begin != '-' && (*begin < '0' || *begin > '9')) break;
            const bool negative = *begin == '-';
            const char* p = begin + (negative ? 1 : 0);
            if (p < end && *p == 'I') return json::Value(-std::numeric_limits<double>::infinity());
            const char* digits = p;
            uint64_t magnitude = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
                ++p;
            }
            if (p == end) {
                if (p - digits > 18) break;  // past 64 bits: the reader's 128 and beyond
                json::Integer integer;
                integer.magnitude = magnitude;
                integer.negative = negative && magnitude != 0;
                return json::Value(integer);
            }
            if (std::optional<double> exact = exact_decimal(negative, digits, end)) return json::Value(*exact);
            double number = 0.0;
            const auto result = std::from_chars(begin, end, number);
            if (result.ec == std::errc() && result.ptr == end) return json::Value(number);
            break;  // out of range: the reader's zero
        }
    }
    json::ParseResult parsed = json::parse(std::string_view(begin, static_cast<size_t>(end - begin)));
    if (!parsed) throw NotProven();
    return std::move(*parsed.value);
}

// The hits list read item by item into the table: each hit's members
// walked once, the few the statistics need read as values; a hit of an
// unusual shape (an escaped or repeated key among those, a field that is no
// map) is read whole by the reader and counted the same way.
class HitPass {
public:
    HitPass(const char* text, ReportHitsBuilder& table, Counter& counter)
        : text_(text), table_(table), counter_(counter) {}

    bool list_begin() { return ++lists_ == 1; }  // a repeated list: the reader's rule

    const char* item(const char* p, const json::Walker& walk) {
        if (*p != '{') {
            if (walk.value(p, 2) == nullptr) return nullptr;
            throw BadShape();
        }
        Spans spans;
        bool unusual = false;
        const char* after = read_spans(p, walk, spans, unusual);
        if (after == nullptr) return nullptr;
        push_row(p, after, spans, unusual);
        return after;
    }

    // The whole list proven at once by the line reading, each item handed
    // on as it is read: an item of a pattern whose lines are known to hold
    // the values read takes them from there without being walked. Items
    // kept by a list that is then not proven leave it to the reader.
    const char* whole_list(const char* p, const json::Walker& walk) {
        struct Context {
            HitPass* pass;
            const json::Walker* walk;
        } context{this, &walk};
        json::SkimSink sink;
        sink.context = &context;
        sink.item = [](void* c, const json::SkimmedItem& item) {
            auto* at = static_cast<Context*>(c);
            at->pass->skimmed_item(item, *at->walk);
        };
        const json::SkimmedArray list = json::skim_array(walk, p, 2, &sink);
        if (list.end != nullptr) return list.end;
        if (kept_skimmed_) throw NotProven();
        return nullptr;
    }

private:
    struct Span {
        const char* begin = nullptr;
        const char* end = nullptr;
    };
    struct Spans {
        Span char_id, char_name, ge_handle, elapsed, event, f0_f32, f0_int, f2_f32, f6_i32, f7_i32;
        unsigned fields_seen = 0;
    };
    static constexpr size_t kSpans = 10;
    static Span& span_at(Spans& spans, size_t index) {
        Span* all[kSpans] = {&spans.char_id, &spans.char_name, &spans.ge_handle, &spans.elapsed, &spans.event,
                             &spans.f0_f32,  &spans.f0_int,    &spans.f2_f32,    &spans.f6_i32,  &spans.f7_i32};
        return *all[index];
    }

    void skimmed_item(const json::SkimmedItem& item, const json::Walker& walk) {
        kept_skimmed_ = true;
        if (*item.begin != '{') throw BadShape();
        Spans spans;
        if (item.pattern >= 0 && item.pattern == known_pattern_) {
            for (size_t k = 0; k < kSpans; ++k) {
                if (pattern_lines_[k] < 0) continue;
                const auto line = static_cast<size_t>(pattern_lines_[k]);
                span_at(spans, k) = {item.values_begin[line], item.values_end[line]};
            }
            push_row(item.begin, item.end, spans, false);
            return;
        }
        bool unusual = false;
        const char* after = read_spans(item.begin, walk, spans, unusual);
        if (after != item.end) throw NotProven();
        push_row(item.begin, after, spans, unusual);
        if (item.pattern >= 0) learn_pattern(item, spans, unusual);
    }

    // Which line of the pattern holds each value read, from its first item;
    // a pattern whose values are not all scalars on lines of their own is
    // not used.
    void learn_pattern(const json::SkimmedItem& item, Spans& spans, bool unusual) {
        known_pattern_ = -1;
        if (unusual) return;
        for (size_t k = 0; k < kSpans; ++k) {
            const Span& span = span_at(spans, k);
            pattern_lines_[k] = -1;
            if (span.begin == nullptr) continue;
            for (size_t line = 0; line < item.lines; ++line) {
                if (item.values_begin[line] == span.begin && item.values_end[line] == span.end) {
                    pattern_lines_[k] = static_cast<int>(line);
                    break;
                }
            }
            if (pattern_lines_[k] < 0) return;
        }
        known_pattern_ = item.pattern;
    }

    void push_row(const char* p, const char* after, const Spans& spans, bool unusual) {
        if (after - p > static_cast<std::ptrdiff_t>(UINT32_MAX)) throw NotProven();
        ReportHits::Hit row;
        if (!unusual) {
            Values values(spans);
            row = counter_.count(values.fields);
        } else {
            g_hit_fallbacks.fetch_add(1, std::memory_order_relaxed);
            json::ParseResult parsed = json::parse(std::string_view(p, static_cast<size_t>(after - p)));
            if (!parsed) throw NotProven();
            row = counter_.count(fields_of(*parsed.value->as_object()));
        }
        row.begin = static_cast<size_t>(p - text_);
        row.length = static_cast<uint32_t>(after - p);
        table_.push(row);
    }

    // The hit at p walked once, the spans of the values read noted; unusual
    // when one of them is escaped or given twice, or a field is no map.
    const char* read_spans(const char* p, const json::Walker& walk, Spans& spans, bool& unusual) {
        const char* after = walk.object(p, 3, [&](std::string_view key, bool escaped, const char* value,
                                                  int depth) -> const char* {
            if (key.size() == 2 && key[0] == 'F') {
                Span* first = nullptr;
                Span* second = nullptr;
                switch (key[1]) {
                    case '0': first = &spans.f0_f32; second = &spans.f0_int; break;
                    case '2': first = &spans.f2_f32; break;
                    case '6': first = &spans.f6_i32; break;
                    case '7': first = &spans.f7_i32; break;
                    default: return walk.value(value, depth);
                }
                if (*value != '{') {
                    unusual = true;
                    return walk.value(value, depth);
                }
                const int field = key[1] - '0';
                if (spans.fields_seen & (1u << field)) unusual = true;
                spans.fields_seen |= 1u << field;
                return walk.object(value, depth + 1, [&](std::string_view sub, bool sub_escaped, const char* at,
                                                         int level) -> const char* {
                    const char* past = walk.value(at, level);
                    if (past == nullptr) return nullptr;
                    Span* slot = nullptr;
                    if (sub_escaped) {
                        unusual = true;
                    } else if (sub.size() == 3 &&
                               (key[1] == '0' || key[1] == '2' ? same(sub, "f32") : same(sub, "i32"))) {
                        slot = first;
                    } else if (second != nullptr && sub.size() == 3 && same(sub, "int")) {
                        slot = second;
                    }
                    if (slot != nullptr) {
                        if (slot->begin != nullptr) unusual = true;
                        *slot = {at, past};
                    }
                    return past;
                });
            }
            const char* past = walk.value(value, depth);
            if (past == nullptr) return nullptr;
            Span* slot = nullptr;
            if (escaped) {
                unusual = true;
            } else {
                switch (key.size()) {
                    case 6: if (same(key, "_event")) slot = &spans.event; break;
                    case 7:
                        if (same(key, "char_id")) slot = &spans.char_id;
                        else if (same(key, "elapsed")) slot = &spans.elapsed;
                        break;
                    case 9:
                        if (same(key, "char_name")) slot = &spans.char_name;
                        else if (same(key, "ge_handle")) slot = &spans.ge_handle;
                        break;
                    default: break;
                }
            }
            if (slot != nullptr) {
                if (slot->begin != nullptr) unusual = true;
                *slot = {value, past};
            }
            return past;
        });
        return after;
    }

    // key, of the literal's length, is the literal.
    template <size_t N>
    static bool same(std::string_view key, const char (&literal)[N]) {
        return json::Walker::same_bytes(key.data(), literal);
    }

    // The spans read, and HitFields pointing at them.
    struct Values {
        json::Value slots[10];
        HitFields fields;
        explicit Values(const Spans& spans) {
            fields.char_id = read(0, spans.char_id);
            // A name that the id replaces is never read.
            const std::string* id = fields.char_id != nullptr ? fields.char_id->as_string() : nullptr;
            if (id == nullptr || id->empty()) fields.char_name = read(1, spans.char_name);
            fields.ge_handle = read(2, spans.ge_handle);
            fields.elapsed = read(3, spans.elapsed);
            fields.event = read(4, spans.event);
            fields.f0_f32 = read(5, spans.f0_f32);
            fields.f0_int = read(6, spans.f0_int);
            fields.f2_f32 = read(7, spans.f2_f32);
            fields.f6_i32 = read(8, spans.f6_i32);
            fields.f7_i32 = read(9, spans.f7_i32);
        }
        const json::Value* read(int index, const Span& span) {
            if (span.begin == nullptr) return nullptr;
            slots[index] = scalar_value(span.begin, span.end);
            return &slots[index];
        }
    };

    const char* text_;
    ReportHitsBuilder& table_;
    Counter& counter_;
    int lists_ = 0;
    bool kept_skimmed_ = false;
    int known_pattern_ = -1;
    int pattern_lines_[kSpans] = {};
};

// The one pass over a text; nullopt when it proves nothing (the reader then
// reads the text). The result shares the text.
std::optional<LoadedReport> load_in_one_pass(const std::shared_ptr<const void>& owner, std::string_view text) {
    LoadedReport report;
    ReportHitsBuilder table(report.hits);
    table.keep_text(owner, text);
    try {
        Counter counter(report, table);
        HitPass pass(text.data(), table, counter);
        std::optional<report_walk::TopObject> top = report_walk::walk_top(text, pass);
        if (top) {
            json::Value data(json::Object::from_members(std::move(top->members)));
            // A later "hits" replaces an earlier one, as in the reader.
            const json::Value* hits = data.find("hits");
            if (hits != nullptr && !hits->is_array()) throw BadShape();
            finish(report, counter, std::move(data));
            return report;
        }
    } catch (const std::exception&) {
        // A refusal or a doubt: the reader's verdict below.
    }
    return std::nullopt;
}

std::optional<std::string> decode_to_utf8(std::string_view bytes, const char* encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(bytes.size() * 3 / 2 + 16);
    char* in_ptr = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    size_t done = 0;
    bool ok = true;
    while (in_left > 0) {
        char* out_ptr = out.data() + done;
        size_t out_left = out.size() - done;
        const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        done = out.size() - out_left;
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ or EINVAL: not text of that encoding
        break;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}

// The encoding of the user's environment (LANG / LC_*), without touching
// the process-wide locale.
std::string environment_encoding() {
    locale_t env = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (env == static_cast<locale_t>(0)) return "UTF-8";
    std::string codeset = nl_langinfo_l(CODESET, env);
    freelocale(env);
    return codeset.empty() ? "UTF-8" : codeset;
}

bool is_utf8_name(std::string_view name) {
    std::string lower;
    for (char c : name) {
        if (c != '-' && c != '_') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == "utf8";
}

}  // namespace

std::optional<json::Value> parse_report_text(std::string_view bytes) {
    // The writer's UTF-8 first, then Big5 (code page 950) for reports of
    // old Chinese Windows builds, then the environment's own encoding.
    json::ParseResult parsed = json::parse(bytes);
    if (parsed) return std::move(parsed.value);
    const std::string platform = environment_encoding();
    for (const char* encoding : {"CP950", platform.c_str()}) {
        if (is_utf8_name(encoding)) continue;  // the first attempt said no already
        std::optional<std::string> text = decode_to_utf8(bytes, encoding);
        if (!text) continue;
        parsed = json::parse(*text);
        if (parsed) return std::move(parsed.value);
    }
    return std::nullopt;
}

namespace {

std::optional<LoadedReport> load(const std::filesystem::path& filepath, bool one_pass) {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(filepath, ec)) return std::nullopt;
        std::optional<FileBytes> read = read_file_bytes(filepath);
        if (!read) return std::nullopt;
        const auto bytes = std::make_shared<const FileBytes>(std::move(*read));
        // The encodings in parse_report_text's order: the first text the
        // reader accepts is the report, read by the one pass where it can.
        std::optional<std::string> platform;
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::shared_ptr<const void> owner = bytes;
            std::string_view text = bytes->view();
            if (attempt > 0) {
                if (!platform) platform = environment_encoding();
                const char* encoding = attempt == 1 ? "CP950" : platform->c_str();
                if (is_utf8_name(encoding)) continue;  // the first attempt said no already
                std::optional<std::string> decoded = decode_to_utf8(bytes->view(), encoding);
                if (!decoded) continue;
                auto kept = std::make_shared<const std::string>(std::move(*decoded));
                text = *kept;
                owner = std::move(kept);
            }
            if (one_pass) {
                if (std::optional<LoadedReport> report = load_in_one_pass(owner, text)) return report;
                g_fallbacks.fetch_add(1, std::memory_order_relaxed);
            }
            json::ParseResult parsed = json::parse(text);
            if (!parsed) continue;
            if (parsed.value->is_null()) return std::nullopt;
            return build_whole(std::move(*parsed.value));
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<LoadedReport> load_report(const std::filesystem::path& filepath) { return load(filepath, true); }

std::optional<LoadedReport> _load_report_whole(const std::filesystem::path& filepath) {
    return load(filepath, false);
}

size_t _load_fallback_count() { return g_fallbacks.load(std::memory_order_relaxed); }

size_t _load_hit_fallback_count() { return g_hit_fallbacks.load(std::memory_order_relaxed); }

}  // namespace vyx
