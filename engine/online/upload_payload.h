#pragma once
// A saved fight report as the statistics service's upload payload, or its
// refusal: the combat duration rule, the tiers, eligibility and the
// payload's exact key order.
//
// Reports whose values are of the wrong kind (char_stats that is not an
// object, a damage that is not a number...) are not repaired: the payload
// functions throw ReportShapeError (engine/reports/report_rules.h), whose
// text says what is wrong. build_upload_payload_from_file turns every
// outcome into a value.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/json/json.h"
#include "engine/reports/report_rules.h"

namespace vyx {

class IdentityStore;

inline constexpr double MIN_UPLOAD_DAMAGE = 50000;
// (inclusive upper bound in seconds, tier); above 540 s there is no tier.
inline constexpr std::pair<double, int> TIER_THRESHOLDS[] = {{60, 1}, {180, 3}, {360, 6}, {540, 9}};

// The tier of the first bound at or above duration, or nullopt.
std::optional<int> classify_tier(double duration);
bool is_upload_eligible(double total_damage, double combat_duration);

// The character id of a Chinese or English name from data/characters.json,
// whose index is built on the first call of the run and kept (empty when the
// file is missing or unusable).
std::optional<std::string> resolve_char_id(std::string_view name);
// Forgets the index so the next call builds it again (tests only).
void _reset_char_id_index();

// What goes with an upload besides the data: the identity record's values
// and the show_discord_name setting at the moment the upload is prepared.
struct UploadIdentity {
    std::string device_id;
    std::optional<std::string> analytics_token;
    std::optional<std::string> discord_id;
    std::optional<std::string> discord_name;
    bool show_discord_name = false;
};
// The record's values with show_discord_name read from the settings now.
UploadIdentity upload_identity(const IdentityStore& identity);
// Appends discord_id, analytics_token, then discord_name and show_name as
// the upload rules say (absent or empty values are left out).
void append_identity_fields(json::Object& payload, const UploadIdentity& identity);

// The report upload payload: version, device_id, report (timestamp,
// duration, total_damage, tier, team, characters, session), then the
// identity fields. nullopt when the report is refused (too little damage,
// no tier, no player character with an id). Throws ReportShapeError.
std::optional<json::Value> build_upload_payload(const json::Value& report_data, const std::string& device_id,
                                                const std::optional<std::string>& analytics_token = std::nullopt,
                                                const std::optional<std::string>& discord_id = std::nullopt,
                                                bool show_discord_name = false,
                                                const std::optional<std::string>& discord_name = std::nullopt);
std::optional<json::Value> build_upload_payload(const json::Value& report_data, const UploadIdentity& identity);

// One report file to its payload, every outcome a value (any thread).
struct ReportPayload {
    enum class Status {
        ready,       // payload holds the upload payload
        refused,     // the report is not eligible
        unreadable,  // missing, unreadable or not JSON; error says why
        malformed,   // values of the wrong kind; error says which
    };
    Status status = Status::unreadable;
    std::optional<json::Value> payload;
    std::string error;
};
ReportPayload build_upload_payload_from_file(const std::filesystem::path& report_file, const UploadIdentity& identity);

}  // namespace vyx
