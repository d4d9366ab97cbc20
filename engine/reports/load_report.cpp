#include "engine/reports/load_report.h"

#include "engine/base/file_io.h"
#include "engine/combat/characters.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace vyx {

namespace {

// Content of a shape the writer never produces ends the load.
struct BadShape : std::runtime_error {
    BadShape() : std::runtime_error("report of an unexpected shape") {}
};

// The members a hit's statistics read, found in one pass (keys are unique
// once parsed).
struct HitMembers {
    json::Value* char_id = nullptr;
    json::Value* char_name = nullptr;
    json::Value* ge_handle = nullptr;
    json::Value* elapsed = nullptr;
    json::Value* event = nullptr;
    json::Value* f0 = nullptr;
    json::Value* f2 = nullptr;
    json::Value* f6 = nullptr;
    json::Value* f7 = nullptr;
};

HitMembers hit_members(json::Object& hit) {
    HitMembers found;
    for (auto& [key, value] : hit) {
        json::Value** slot = nullptr;
        if (key.size() == 2 && key[0] == 'F') {
            switch (key[1]) {
                case '0': slot = &found.f0; break;
                case '2': slot = &found.f2; break;
                case '6': slot = &found.f6; break;
                case '7': slot = &found.f7; break;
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
    return found;
}

// A field map's member; a field that is not a map ends the load.
const json::Value* field_value(const json::Value* field, std::string_view key) {
    if (field == nullptr) return nullptr;
    const json::Object* map = field->as_object();
    if (map == nullptr) throw BadShape();
    return map->find(key);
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

std::string name_of(const json::Value* name) {
    if (name == nullptr || name->is_null()) return "?";
    if (!name->is_string()) throw BadShape();
    return *name->as_string();
}

std::string skill_key(const json::Value* handle) {
    if (handle == nullptr || handle->is_null()) return "";
    if (const json::Integer* integer = handle->as_integer()) return integer->to_string();
    throw BadShape();
}

LoadedReport build(json::Value data) {
    json::Object* top = data.as_object();
    if (top == nullptr) throw BadShape();
    json::Array no_hits;
    json::Array* hits = &no_hits;
    if (json::Value* list = top->find("hits")) {
        hits = list->as_array();
        if (hits == nullptr) throw BadShape();
    }

    LoadedReport report;
    std::vector<double> times;
    for (json::Value& item : *hits) {
        json::Object* hit = item.as_object();
        if (hit == nullptr) throw BadShape();

        HitMembers members = hit_members(*hit);
        if (const json::Value* id = members.char_id; id != nullptr && !id->is_null()) {
            if (!id->is_string()) throw BadShape();
            if (!id->as_string()->empty()) {
                std::string resolved = resolve_char_name(*id->as_string());
                if (members.char_name != nullptr) {
                    *members.char_name = std::move(resolved);
                } else {
                    hit->set("char_name", std::move(resolved));
                    members = hit_members(*hit);  // the append may have moved them
                }
            }
        }

        const std::optional<int64_t> f6 = integer_of(field_value(members.f6, "i32"));
        const std::optional<int64_t> f7 = integer_of(field_value(members.f7, "i32"));
        const std::optional<double> f2 = number_of(field_value(members.f2, "f32"));
        const double f0_f32 = number_of(field_value(members.f0, "f32")).value_or(0.0);
        if (f6 == 1 && f7 == 0) {
            hit->set("_event", "mob_dead");
            continue;
        }
        if (f2 && *f2 > 0 && std::fabs(*f2 - f0_f32) < 1.0) {
            hit->set("_event", "boss_dead");
            continue;
        }
        if (members.event != nullptr) continue;

        const std::string name = name_of(members.char_name);
        const double damage = number_of(field_value(members.f0, "int")).value_or(0.0);
        CharStats& stats = report.char_stats[name];
        stats.hits += 1;
        stats.total_f0 += damage;
        SkillStats& skill = stats.skills[skill_key(members.ge_handle)];
        skill.hits += 1;
        skill.total += damage;
        if (name != "MOB") times.push_back(number_of(members.elapsed).value_or(0.0));
    }

    for (const auto& [name, stats] : report.char_stats) {
        if (name == "MOB") continue;
        report.total_f0 += stats.total_f0;
        report.hit_count += stats.hits;
    }
    if (times.size() >= 2) {
        const auto [low, high] = std::minmax_element(times.begin(), times.end());
        report.duration = *high - *low;
    }
    report.dps = report.duration > 0 ? report.total_f0 / report.duration : 0.0;

    std::vector<std::pair<std::string, double>> ranked;
    for (const auto& [name, stats] : report.char_stats) ranked.emplace_back(name, stats.total_f0);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (auto& [name, total] : ranked) report.group_order.push_back(std::move(name));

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
    return report;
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

std::optional<LoadedReport> load_report(const std::filesystem::path& filepath) {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(filepath, ec)) return std::nullopt;
        std::optional<std::string> bytes = read_file(filepath);
        if (!bytes) return std::nullopt;
        std::optional<json::Value> data = parse_report_text(*bytes);
        bytes.reset();
        if (!data || data->is_null()) return std::nullopt;
        return build(std::move(*data));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vyx
