/*
 * Turns a finished report into the payload for the statistics service and decides whether it may
 * be sent at all. build_upload_payload checks the shape, applies the damage and duration limits,
 * finds an id for each character, sums the damage and appends the identity fields. It answers
 * nullopt for a report that does not qualify and throws ReportShapeError for one of the wrong
 * shape; the variant that starts from a file turns both into a status. The only state shared
 * between calls is the index from character names to ids, loaded at the first lookup and guarded
 * by a mutex.
 */
#include "engine/online/upload_payload.h"

#include <cmath>
#include <map>
#include <mutex>

#include "engine/base/file_io.h"
#include "engine/base/paths.h"
#include "engine/json/rounding.h"
#include "engine/online/identity_store.h"
#include "engine/settings/settings.h"

namespace vyx {

namespace {

using Index = std::map<std::string, std::string, std::less<>>;

// Guards g_index, both while it is loaded and during each lookup.
std::mutex g_index_lock;
// nullopt means not loaded yet. An index left empty by an unreadable file counts as loaded, so the
// file is not tried again until _reset_char_id_index.
std::optional<Index> g_index;

Index load_index() {
    Index index;
    const std::optional<std::string> bytes = read_file(data_dir() / "characters.json");
    if (!bytes) return index;
    const json::ParseResult parsed = json::parse(*bytes);
    if (!parsed) return index;
    const json::Value* characters = parsed.value->find("characters");
    if (characters == nullptr || characters->as_object() == nullptr) return index;
    for (const auto& [id, entry] : *characters->as_object()) {
        // A broken entry ends the reading; what came before it stays.
        if (!entry.is_object()) break;
        const json::Value* zh = entry.find("name_zh");
        const json::Value* en = entry.find("name_en");
        const std::string* zh_text = zh != nullptr ? zh->as_string() : nullptr;
        const std::string* en_text = en != nullptr ? en->as_string() : nullptr;
        // Both names lead to the same id. When two entries share a name, the later one overwrites
        // the earlier.
        if (zh_text != nullptr && !zh_text->empty()) index[*zh_text] = id;
        if (en_text != nullptr && !en_text->empty() && (zh_text == nullptr || *en_text != *zh_text)) {
            index[*en_text] = id;
        }
    }
    return index;
}

const json::Object& report_object(const json::Value& report) {
    const json::Object* object = report.as_object();
    if (object == nullptr) throw ReportShapeError("the report is not a JSON object");
    return *object;
}

double number_of(const json::Value& value, std::string_view what) {
    const std::optional<double> number = value.as_number();
    if (!number) throw ReportShapeError(std::string(what) + " is not a number");
    return *number;
}

// A number truncated toward zero, exactly (damage totals may pass 2^53).
__int128 truncated(const json::Value& value, std::string_view what) {
    // Integers avoid the detour through double, which would turn 9007199254740993 into
    // 9007199254740992.
    if (const json::Integer* integer = value.as_integer()) {
        const auto magnitude = static_cast<__int128>(integer->magnitude);
        // A magnitude of 2^127 or more comes out negative from the cast, which is how it is
        // noticed here.
        if (magnitude < 0) throw ReportShapeError(std::string(what) + " is too large");
        return integer->negative ? -magnitude : magnitude;
    }
    const double number = number_of(value, what);
    if (!std::isfinite(number)) throw ReportShapeError(std::string(what) + " is not finite");
    // Truncating first leaves nothing to round: -3.9 becomes -3, held as a negative sign and
    // magnitude 3.
    const json::Integer whole = round_to_integer(std::trunc(number));
    const auto magnitude = static_cast<__int128>(whole.magnitude);
    return whole.negative ? -magnitude : magnitude;
}

json::Integer to_integer(__int128 value) {
    json::Integer integer;
    integer.negative = value < 0;
    integer.magnitude = static_cast<unsigned __int128>(value < 0 ? -value : value);
    return integer;
}

bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

std::optional<int> classify_tier(double duration) {
    // The first bound at or above the duration wins, so the table must be in ascending order; a
    // large bound placed early would claim the shorter fights. A bound includes its own value, and
    // a duration above all of them, or NaN, gets no tier.
    for (const auto& [bound, tier] : TIER_THRESHOLDS) {
        if (bound >= duration) return tier;
    }
    return std::nullopt;
}

bool is_upload_eligible(double total_damage, double combat_duration) {
    return total_damage >= MIN_UPLOAD_DAMAGE && classify_tier(combat_duration).has_value();
}

std::optional<std::string> resolve_char_id(std::string_view name) {
    std::lock_guard lock(g_index_lock);
    // Loaded while the lock is held, so threads arriving together wait for one reading of the file
    // instead of each starting their own.
    if (!g_index) g_index = load_index();
    const auto found = g_index->find(name);
    if (found == g_index->end()) return std::nullopt;
    // Returned as a copy, because a reset may destroy the map as soon as the lock is released.
    return found->second;
}

void _reset_char_id_index() {
    std::lock_guard lock(g_index_lock);
    g_index.reset();
}

UploadIdentity upload_identity(const IdentityStore& identity) {
    UploadIdentity values;
    values.device_id = identity.device_id();
    values.analytics_token = identity.analytics_token();
    values.discord_id = identity.discord_id();
    values.discord_name = identity.discord_name();
    const json::Value show = read_setting("show_discord_name", false);
    // Only a stored true switches the name on; a value that is not a boolean counts as false.
    values.show_discord_name = show.as_bool() != nullptr && *show.as_bool();
    return values;
}

void append_identity_fields(json::Object& payload, const UploadIdentity& identity) {
    if (present(identity.discord_id)) payload.set("discord_id", *identity.discord_id);
    if (present(identity.analytics_token)) payload.set("analytics_token", *identity.analytics_token);
    // The name needs the player's switch, a token and a non-empty name together. When one is
    // lacking, show_name is left out rather than sent as false.
    if (identity.show_discord_name && present(identity.analytics_token) && present(identity.discord_name)) {
        payload.set("discord_name", *identity.discord_name);
        payload.set("show_name", true);
    }
}

std::optional<json::Value> build_upload_payload(const json::Value& report_data, const UploadIdentity& identity) {
    const json::Object& report = report_object(report_data);
    const json::Value* total_value = report.find("total_f0");
    const double total_f0 = total_value == nullptr ? 0.0 : number_of(*total_value, "total_f0");
    const json::Value* stats_value = report.find("char_stats");
    // Stands in for a missing char_stats and must live as long as the reference below, which may
    // be bound to it. Such a report then ends as nullopt, not as an error.
    const json::Object empty_stats;
    if (stats_value != nullptr && !stats_value->is_object()) throw ReportShapeError("char_stats is not an object");
    const json::Object& char_stats = stats_value != nullptr ? *stats_value->as_object() : empty_stats;
    const json::Value* timestamp = report.find("timestamp");

    const double duration = compute_combat_duration(report_data);
    const std::optional<int> tier = classify_tier(duration);
    // Passing this test implies that tier holds a value, which the dereference further down relies
    // on. The damage limit is applied to the report's own total_f0, not to the sum computed later.
    if (!is_upload_eligible(total_f0, duration)) return std::nullopt;

    json::Array team;
    json::Object characters;
    bool any_player = false;
    for (const auto& [name, stats] : char_stats) {
        if (name == "MOB") continue;
        any_player = true;
        if (!stats.is_object()) throw ReportShapeError("the statistics of " + name + " are not an object");
        std::optional<std::string> id;
        // An id in the report wins over the name lookup. Null or empty falls back to the lookup,
        // and any other type is an error.
        if (const json::Value* char_id = stats.find("char_id"); char_id != nullptr && !char_id->is_null()) {
            const std::string* text = char_id->as_string();
            if (text == nullptr) throw ReportShapeError("the char_id of " + name + " is not a text");
            if (!text->empty()) id = *text;
        }
        if (!id) id = resolve_char_id(name);
        // A character without an id is left out together with its damage and hits; the others are
        // still sent.
        if (!id) continue;
        const json::Value* damage = stats.find("total_f0");
        const json::Value* hits = stats.find("hits");
        const __int128 damage_value = damage == nullptr ? 0 : truncated(*damage, "the total_f0 of " + name);
        const __int128 hits_value = hits == nullptr ? 0 : truncated(*hits, "the hits of " + name);
        team.emplace_back(*id);
        characters.set(*id, json::Object{{"damage", to_integer(damage_value)}, {"hits", to_integer(hits_value)}});
    }
    // Also reached when there are players but none of their names could be resolved.
    if (!any_player || team.empty()) return std::nullopt;

    // Summed from the entries being sent, so the total matches them even when a character was left
    // out: 700 and 300 sent with 50 dropped give 1000. It has to run before characters is moved
    // into the report below.
    __int128 total_damage = 0;
    for (const auto& [id, entry] : characters) total_damage += truncated(*entry.find("damage"), "damage");

    // The duration is rounded only for sending, so 60.25 goes out as 60.2, while the tier was
    // chosen from the unrounded value.
    json::Object upload_report{
        {"timestamp", timestamp != nullptr ? *timestamp : json::Value("")},
        {"duration", round_half_even(duration, 1)},
        {"total_damage", to_integer(total_damage)},
        {"tier", *tier},
        {"team", std::move(team)},
        {"characters", std::move(characters)},
    };
    if (const json::Value* session = report.find("session"); session != nullptr && session->is_object()) {
        const json::Value* mode = session->find("mode");
        const std::string* mode_text = mode != nullptr ? mode->as_string() : nullptr;
        // The session goes along only when a mode is set and is not "free". A mode that is not a
        // text is passed on unchanged.
        if (mode != nullptr && !mode->is_null() && !(mode_text != nullptr && *mode_text == "free")) {
            json::Object sent{{"mode", *mode}};
            // Only these members are copied, and only when not null; anything else in the session
            // stays out of the upload.
            for (const char* key : {"boss_key", "stage", "route", "station", "half"}) {
                const json::Value* value = session->find(key);
                if (value != nullptr && !value->is_null()) sent.set(key, *value);
            }
            upload_report.set("session", std::move(sent));
        }
    }

    json::Object payload{{"version", 1}, {"device_id", identity.device_id}, {"report", std::move(upload_report)}};
    append_identity_fields(payload, identity);
    return json::Value(std::move(payload));
}

std::optional<json::Value> build_upload_payload(const json::Value& report_data, const std::string& device_id,
                                                const std::optional<std::string>& analytics_token,
                                                const std::optional<std::string>& discord_id, bool show_discord_name,
                                                const std::optional<std::string>& discord_name) {
    // This overload takes the token before the Discord id, unlike the one of build_gacha_payload;
    // both are optional texts, so a mixed-up call would still compile.
    return build_upload_payload(report_data,
                                UploadIdentity{device_id, analytics_token, discord_id, discord_name, show_discord_name});
}

ReportPayload build_upload_payload_from_file(const std::filesystem::path& report_file, const UploadIdentity& identity) {
    ReportPayload result;
    const std::optional<std::string> bytes = read_file(report_file);
    // This error and the next return with status left at its initial value; only a parsed report
    // gets one assigned here.
    if (!bytes) {
        result.error = "the report file cannot be read";
        return result;
    }
    json::ParseResult parsed = json::parse(*bytes);
    if (!parsed) {
        result.error = "the report file is not valid JSON: " + parsed.error;
        return result;
    }
    try {
        result.payload = build_upload_payload(*parsed.value, identity);
        // A report that does not qualify is refused with an empty error text; only a malformed one
        // carries a reason. Exceptions other than ReportShapeError pass through to the caller.
        result.status = result.payload ? ReportPayload::Status::ready : ReportPayload::Status::refused;
    } catch (const ReportShapeError& error) {
        result.status = ReportPayload::Status::malformed;
        result.error = error.what();
    }
    return result;
}

}  // namespace vyx
