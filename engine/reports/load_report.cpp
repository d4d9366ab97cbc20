#include "engine/reports/load_report.h"
#include "engine/reports/report_reading_internal.h"

#include "engine/base/file_io.h"
#include "engine/combat/characters.h"
#include "engine/hits/hit_fields.h"
#include "engine/json/json_events.h"
#include "engine/json/utf8_step.h"
#include "engine/reports/report_hit_list_cursor.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vyx {

namespace {

// Content of a shape the writer never produces ends the load.
struct BadShape : std::runtime_error {
    BadShape() : std::runtime_error("report of an unexpected shape") {}
};

// The values one hit's statistics and its table row read (kHitValueKeys);
// nullptr when absent.
struct HitFields {
    const json::Value* values[kHitValues] = {};
    const json::Value* operator[](HitValue value) const { return values[static_cast<size_t>(value)]; }
};

// The values of a hit read whole; a field that is not a map ends the load.
HitFields fields_of(const json::Object& hit) {
    HitFields found;
    for (size_t i = 0; i < kHitValues; ++i) {
        const HitValueKey& entry = kHitValueKeys[i];
        if (entry.map.empty()) {
            found.values[i] = hit.find(entry.key);
        } else if (const json::Value* field = hit.find(entry.map)) {
            const json::Object* map = field->as_object();
            if (map == nullptr) throw BadShape();
            found.values[i] = map->find(entry.key);
        }
    }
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
    return text != nullptr && *text == event_text(HitEvent::boss_dead) ? HitEvent::boss_dead : HitEvent::mob_dead;
}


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
    if (row.name_set) hit.set(hit_keys::char_name, json::Value(name));
    if (row.event_set) hit.set(hit_keys::event, json::Value(event_text(row.event)));
}

}  // namespace

std::optional<std::string_view> ReportHits::text(uint32_t index) const {
    if (index == kNoText) return std::nullopt;
    return texts_[index];
}

json::Object _loaded_hit(const LoadedReport& report, std::string_view text, size_t index) {
    const ReportHits::Hit& row = report.hits[index];
    json::ParseResult parsed = json::parse(text.substr(row.begin, row.length));
    json::Object* hit = parsed.value ? parsed.value->as_object() : nullptr;
    if (hit == nullptr) return {};
    json::Object out = std::move(*hit);
    apply_loader_changes(out, row, row.name_set ? *report.hits.text(row.char_name) : std::string_view());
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
        if (const json::Value* id = fields[HitValue::char_id]; id != nullptr && !id->is_null()) {
            const std::string* text = id->as_string();
            if (text == nullptr) throw BadShape();
            row.char_id = table_.intern(*text);
            if (!text->empty()) resolved = resolved_name(row.char_id);
        }
        if (resolved != ReportHits::kNoText) {
            row.char_name = resolved;
            row.name_set = true;
        } else if (fields[HitValue::char_name] != nullptr && fields[HitValue::char_name]->is_string()) {
            row.char_name = table_.intern(*fields[HitValue::char_name]->as_string());
        }
        if (fields[HitValue::elapsed] != nullptr) row.elapsed = fields[HitValue::elapsed]->as_number().value_or(0.0);
        if (fields[HitValue::f0_int] != nullptr) row.damage = fields[HitValue::f0_int]->as_number().value_or(0.0);
        if (fields[HitValue::ge_handle] != nullptr) {
            const std::optional<int64_t> handle = fields[HitValue::ge_handle]->as_int64();
            if (handle && *handle >= 0 && *handle <= 65535) row.ge_handle = static_cast<int32_t>(*handle);
        }

        const std::optional<int64_t> f6 = integer_of(fields[HitValue::f6_i32]);
        const std::optional<int64_t> f7 = integer_of(fields[HitValue::f7_i32]);
        const std::optional<double> f2 = number_of(fields[HitValue::f2_f32]);
        const double f0_f32 = number_of(fields[HitValue::f0_f32]).value_or(0.0);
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
        if (fields[HitValue::event] != nullptr) {
            row.event = event_of(fields[HitValue::event]);
            return row;
        }

        const std::string& name = resolved != ReportHits::kNoText ? table_.text(resolved) : name_of(fields[HitValue::char_name]);
        const double damage = number_of(fields[HitValue::f0_int]).value_or(0.0);
        CharStats& stats = report_.char_stats[name];
        stats.hits += 1;
        stats.total_f0 += damage;
        SkillStats& skill = stats.skills[skill_key(fields[HitValue::ge_handle])];
        skill.hits += 1;
        skill.total += damage;
        if (name != "MOB") times_.push_back(number_of(fields[HitValue::elapsed]).value_or(0.0));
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

// The file read whole by the reader, each hit counted from its value.
WholeReport build_whole(json::Value data) {
    json::Object* top = data.as_object();
    if (top == nullptr) throw BadShape();
    WholeReport whole;
    LoadedReport& report = whole.report;
    ReportHitsBuilder table(report.hits);
    Counter counter(report, table);
    if (json::Value* list = top->find("hits")) {
        json::Array* hits = list->as_array();
        if (hits == nullptr) throw BadShape();
        for (json::Value& item : *hits) {
            json::Object* hit = item.as_object();
            if (hit == nullptr) throw BadShape();
            const ReportHits::Hit row = counter.count(fields_of(*hit));
            apply_loader_changes(*hit, row, row.name_set ? std::string_view(table.text(row.char_name)) : "");
            whole.hits.push_back(std::move(*hit));
            table.push(row);
        }
        *list = json::Value(json::Array());
    }
    finish(report, counter, std::move(data));
    return whole;
}

// What a ReportPass has built and where it stands in a hit: all that its
// reset() clears, the cursor aside.
struct ReportPassState {
    struct ListState {
        LoadedReport report;
        ReportHitsBuilder table{report.hits};
        Counter counter{report, table};
    };

    ReportPassState() { new_list(); }
    void new_list() {
        list_ = std::make_unique<ListState>();
        hits_bad_ = false;
    }

    bool top_object_ = false;
    bool hits_bad_ = false;
    std::vector<json::Object::Member> members_;
    std::unique_ptr<ListState> list_;
    // The hit being read.
    const char* hit_begin_ = nullptr;
    json::Value slots_[kHitValues];
    uint16_t present_ = 0;
    uint16_t map_bits_ = 0;  // of the hit's field map being read
    uint16_t not_map_ = 0;   // the values of its field members that are no map
    // Those of the hits the shape takes.
    uint16_t shape_present_ = 0;
    uint16_t shape_not_map_ = 0;
    // A value being read into target_, a container by builder_.
    json::Value* target_ = nullptr;
    bool building_ = false;
    json::ValueBuilder builder_;
};

// The loader's handler of the one reader: every top-level member but the
// hit list built as a value, each hit of the last top-level "hits" list
// read for the values its row and statistics need, the rest skipped. A
// shape the writer never gives is noted, and judged once the text is read
// whole (a later "hits" list replaces an earlier one, as in the reader).
class ReportPass : ReportPassState {
public:
    explicit ReportPass(std::string_view text) : cursor_(text) {}
    void reset() {
        cursor_.reset();
        static_cast<ReportPassState&>(*this) = ReportPassState();
    }

    void begin_object(const char* at) {
        if (building_) return builder_.begin_object(at);
        if (cursor_.depth() == 0) top_object_ = true;
        if (cursor_.begin_object()) {
            hit_begin_ = at;
            present_ = 0;
            not_map_ = 0;
        }
    }
    void end_object(const char* past) {
        if (building_) {
            builder_.end_object(past);
            return built();
        }
        const bool shape = cursor_.recording();
        if (!cursor_.end_object(past)) return;
        count_hit(past);
        if (shape) {
            shape_present_ = present_;
            shape_not_map_ = not_map_;
        }
    }
    void begin_array(const char* at) {
        if (building_) return builder_.begin_array(at);
        cursor_.begin_array();
    }
    void end_array(const char* past) {
        if (building_) {
            builder_.end_array(past);
            return built();
        }
        cursor_.end_array();
    }

    json::Next key(std::string_view key, const char* value_at) {
        if (building_) return builder_.key(key, value_at);
        const int depth = cursor_.depth();
        if (depth == 1) {
            members_.emplace_back(std::string(key), json::Value());
            if (cursor_.opens_list(key, value_at)) {
                members_.back().second = json::Array();
                new_list();
                return json::Next::read;
            }
            return read_into(&members_.back().second, value_at);
        }
        // A hit being recorded as the shape is read whole.
        const json::Next unread = cursor_.recording() ? json::Next::read : json::Next::skip;
        if (depth == 3) {
            const KeyRole role = hit_key_role(key);
            map_bits_ = 0;
            if (role.map_bits != 0) {
                // A later member of that name replaces the earlier one
                // whole, a map or not.
                present_ &= static_cast<uint16_t>(~role.map_bits);
                not_map_ &= static_cast<uint16_t>(~role.map_bits);
                if (*value_at == '{') {
                    map_bits_ = role.map_bits;
                    return json::Next::read;
                }
                not_map_ |= role.map_bits;
                return unread;
            }
            return role.value < 0 ? unread : read_into(slot(role.value), value_at);
        }
        // depth 4: a field map of the hit, or deeper.
        const int value = depth == 4 ? map_value(map_bits_, key) : -1;
        return value < 0 ? unread : read_into(slot(value), value_at);
    }

    json::Next item(const char* at) {
        if (building_) return builder_.item(at);
        if (!cursor_.is_hit()) return json::Next::skip;  // a top level that is no object
        if (*at != '{') hits_bad_ = true;
        if (hits_bad_) return json::Next::skip;
        if (cursor_.take<true>(at, [this](int mark, const json::Scalar& value) {
                slots_[mark] = json::ValueBuilder::to_value(value);
            })) {
            hit_begin_ = at;
            present_ = shape_present_;
            not_map_ = shape_not_map_;
            count_hit(cursor_.taken_end());
            return json::Next::taken;
        }
        return json::Next::read;
    }
    const char* taken_end() const { return cursor_.taken_end(); }

    void scalar(const json::Scalar& value) {
        if (building_) return builder_.scalar(value);
        cursor_.scalar(value, target_ != nullptr ? static_cast<int>(target_ - slots_) : -1);
        if (target_ != nullptr) {
            *target_ = json::ValueBuilder::to_value(value);
            target_ = nullptr;
        }
    }

    // The report once the text was read whole; nullopt for a shape the
    // writer never gives.
    std::optional<LoadedReport> finish_report() {
        cursor_.finish();
        if (!top_object_ || hits_bad_) return std::nullopt;
        json::Value data(json::Object::from_members(std::move(members_)));
        const json::Value* hits = data.find("hits");
        if (hits != nullptr && !hits->is_array()) return std::nullopt;
        try {
            finish(list_->report, list_->counter, std::move(data));
        } catch (const BadShape&) {
            return std::nullopt;
        }
        return std::move(list_->report);
    }

private:
    // What a member of a hit is to the values read: the field map of some
    // (their bits), or one of them, or neither.
    struct KeyRole {
        uint16_t map_bits = 0;
        int value = -1;
    };
    static KeyRole hit_key_role(std::string_view key) {
        KeyRole role;
        for (size_t i = 0; i < kHitValues; ++i) {
            const HitValueKey& entry = kHitValueKeys[i];
            if (entry.map.empty() && entry.key == key) role.value = static_cast<int>(i);
            if (!entry.map.empty() && entry.map == key) role.map_bits |= static_cast<uint16_t>(1u << i);
        }
        return role;
    }
    // The value a member of the field map of those bits is; -1 for none.
    static int map_value(uint16_t map_bits, std::string_view key) {
        for (size_t i = 0; i < kHitValues; ++i) {
            if ((map_bits >> i & 1) != 0 && kHitValueKeys[i].key == key) return static_cast<int>(i);
        }
        return -1;
    }

    json::Value* slot(int index) {
        present_ |= static_cast<uint16_t>(1u << index);
        return &slots_[index];
    }
    const json::Value* value_at(int index) const { return (present_ >> index) & 1 ? &slots_[index] : nullptr; }

    // The value at value_at read into target: a scalar at once, a
    // container by the value builder.
    json::Next read_into(json::Value* target, const char* value_at) {
        target_ = target;
        building_ = *value_at == '{' || *value_at == '[';
        // A shape replays scalars only.
        if (building_) cursor_.spoil();
        return json::Next::read;
    }
    void built() {
        if (!builder_.idle()) return;
        building_ = false;
        *target_ = builder_.take();
        target_ = nullptr;
    }

    void count_hit(const char* past) {
        if (hits_bad_) return;
        HitFields fields;
        for (size_t i = 0; i < kHitValues; ++i) fields.values[i] = value_at(static_cast<int>(i));
        try {
            if (not_map_ != 0) throw BadShape();
            ReportHits::Hit row = list_->counter.count(fields);
            const char* text = cursor_.text().data();
            row.begin = static_cast<size_t>(hit_begin_ - text);
            row.length = static_cast<uint32_t>(past - hit_begin_);
            list_->table.push(row);
        } catch (const BadShape&) {
            hits_bad_ = true;
        }
    }

    HitListCursor cursor_;
};

// A conversion to UTF-8 by iconv, closed when done.
class Iconv {
public:
    explicit Iconv(const char* encoding) : cd_(iconv_open("UTF-8", encoding)) {}
    ~Iconv() {
        if (open()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // How a piece of text was taken.
    enum class Taken : uint8_t { whole, not_text, cut };  // cut: it ends inside a character

    // The piece converted and added to out, as far as it is text of the
    // encoding.
    template <class Out>
    Taken convert(std::string_view piece, Out& out) {
        char buffer[16 * 1024];
        char* in = const_cast<char*>(piece.data());
        size_t in_left = piece.size();
        while (true) {
            char* at = buffer;
            size_t out_left = sizeof buffer;
            const size_t rc = iconv(cd_, &in, &in_left, &at, &out_left);
            out.append(std::string_view(buffer, static_cast<size_t>(at - buffer)));
            if (rc != static_cast<size_t>(-1)) return Taken::whole;
            if (errno != E2BIG) return errno == EINVAL ? Taken::cut : Taken::not_text;
        }
    }

private:
    iconv_t cd_;
};

// The text in that encoding as UTF-8, by iconv over the whole; nullopt
// where it is no text of that encoding (or ends inside a character).
std::optional<FileBytes> decode_to_utf8(std::string_view bytes, const char* encoding) {
    Iconv converter(encoding);
    if (!converter.open()) return std::nullopt;
    FileBytes out;
    out.reserve_total(bytes.size() + bytes.size() / 2 + 16);
    if (converter.convert(bytes, out) != Iconv::Taken::whole) return std::nullopt;
    return out;
}

// Past the run of ASCII bytes at p.
const unsigned char* ascii_run_end(const unsigned char* p, const unsigned char* end) {
#ifdef __SSE2__
    while (end - p >= 16) {
        const unsigned high =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        if (high != 0) return p + __builtin_ctz(high);
        p += 16;
    }
#endif
    while (p < end && *p < 0x80) ++p;
    return p;
}

// The text in CP950 as UTF-8, as iconv gives it over the whole. A report
// is mostly ASCII, and a byte below 0x80 that starts a character in CP950
// is that character, so only the pieces between such runs go to iconv: a
// lead byte (0x81..0xFE) with the byte after it (which may be below 0x80),
// or another byte of 0x80 and more alone. Where iconv takes a piece
// otherwise than whole (it refuses, or a character runs past the piece),
// iconv over the whole text gives the answer.
std::optional<FileBytes> decode_cp950(std::string_view bytes) {
    Iconv converter("CP950");
    if (!converter.open()) return std::nullopt;
    FileBytes out;
    out.reserve_total(bytes.size() + bytes.size() / 8 + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    // A report names the same few characters over and over.
    std::string_view last_piece;
    std::string last_decoded;
    while (p < end) {
        const unsigned char* piece = ascii_run_end(p, end);
        out.append(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(piece - p)));
        if (piece == end) break;
        p = piece;
        while (p < end && *p >= 0x80) p += *p >= 0x81 && *p <= 0xFE ? 2 : 1;
        if (p > end) p = end;
        const std::string_view text(reinterpret_cast<const char*>(piece), static_cast<size_t>(p - piece));
        if (text != last_piece) {
            last_decoded.clear();
            if (converter.convert(text, last_decoded) != Iconv::Taken::whole) return decode_to_utf8(bytes, "CP950");
            last_piece = text;
        }
        out.append(last_decoded);
    }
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


// The report's text in the first of its encodings that the reader accepts:
// UTF-8 as the writer writes it, then Big5 (code page 950) for reports of
// old Chinese Windows builds, then the environment's own encoding. read
// gives nullopt for a text the reader refuses, else the verdict.
template <class Verdict, class Read>
std::optional<Verdict> first_accepted(std::string_view bytes, Read&& read) {
    // A text in another encoding is refused at its first byte that is no
    // UTF-8: the reader stops there, so the first try costs little.
    if (std::optional<Verdict> verdict = read(bytes)) return verdict;
    const std::string platform = environment_encoding();
    for (const char* encoding : {"CP950", platform.c_str()}) {
        if (is_utf8_name(encoding)) continue;  // the first attempt said no already
        const std::optional<FileBytes> decoded =
            std::strcmp(encoding, "CP950") == 0 ? decode_cp950(bytes) : decode_to_utf8(bytes, encoding);
        if (!decoded) continue;
        if (std::optional<Verdict> verdict = read(decoded->view())) return verdict;
    }
    return std::nullopt;
}

// A report of a shape the writer never gives, or the literal null, is
// none; a text the reader refuses leaves the verdict to the next encoding.
template <class Report, class Read>
std::optional<Report> load_text(std::string_view bytes, Read&& read) {
    try {
        std::optional<std::optional<Report>> loaded = first_accepted<std::optional<Report>>(bytes, read);
        return loaded ? std::move(*loaded) : std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The same for a file: nothing for what is no regular readable file.
template <class Report, class Read>
std::optional<Report> load_file(const std::filesystem::path& filepath, Read&& read) {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(filepath, ec)) return std::nullopt;
        const std::optional<FileBytes> bytes = read_file_bytes(filepath);
        if (!bytes) return std::nullopt;
        return load_text<Report>(bytes->view(), read);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The text read by the loader's pass: nullopt where the reader refuses it.
std::optional<std::optional<LoadedReport>> read_report(std::string_view text) {
    ReportPass pass(text);
    if (!json::read_events(text, pass).ok) return std::nullopt;
    return pass.finish_report();
}

// The text read by json::parse whole, the report counted from its value.
std::optional<std::optional<WholeReport>> read_whole(std::string_view text) {
    json::ParseResult parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    if (parsed.value->is_null()) return std::optional<WholeReport>();
    try {
        return build_whole(std::move(*parsed.value));
    } catch (const BadShape&) {
        return std::optional<WholeReport>();
    }
}

}  // namespace

std::optional<LoadedReport> load_report(const std::filesystem::path& filepath) {
    return load_file<LoadedReport>(filepath, read_report);
}

std::optional<WholeReport> _load_report_whole(const std::filesystem::path& filepath) {
    return load_file<WholeReport>(filepath, read_whole);
}

std::optional<LoadedReport> _load_report_text(std::string_view bytes) {
    return load_text<LoadedReport>(bytes, read_report);
}

std::optional<WholeReport> _load_report_whole_text(std::string_view bytes) {
    return load_text<WholeReport>(bytes, read_whole);
}

std::optional<std::string> _decode_cp950(std::string_view bytes) {
    const std::optional<FileBytes> decoded = decode_cp950(bytes);
    if (!decoded) return std::nullopt;
    return std::string(decoded->view());
}

}  // namespace vyx
