#pragma once
// What the report drawer and the report manager take from the online
// services for an upload, in one place: the identity values of the moment,
// the report payload, the blocking upload and the consent dialog.
#include <functional>
#include <optional>
#include <string>

#include "engine/json/json.h"

class QWidget;

namespace vyx {

class IdentityStore;

struct ReportUploadIdentity {
    std::string device_id;  // empty: no upload possible
    std::optional<std::string> analytics_token;
    std::optional<std::string> discord_id;
    std::optional<std::string> discord_name;
};

// Read from the record now (never cached); empty device id for null.
ReportUploadIdentity report_upload_identity(const IdentityStore* identity);

// The upload payload of a parsed report, with the show_discord_name setting
// read now; nullopt when the report is not eligible. Throws
// ReportShapeError (engine/reports/report_rules.h), with its reason, when
// the report's values are of the wrong kind.
std::optional<json::Value> build_report_payload(const json::Value& report, const ReportUploadIdentity& identity);

// Blocking POST of one payload; every failure is a result. Never on the GUI
// thread.
struct ReportUploadResult {
    bool success = false;
    std::string message;
};
ReportUploadResult upload_report_payload(const json::Value& payload);

// The modal consent dialog; true only when the user agreed.
bool ask_upload_consent(int eligible_count, int excluded_count, QWidget* parent);

// Stand-ins that tests put in place of the identity, the upload and the
// consent dialog; an empty function leaves the real one.
struct ReportUploadOverrides {
    std::function<ReportUploadIdentity(const IdentityStore*)> identity;
    std::function<std::optional<json::Value>(const json::Value& report, const ReportUploadIdentity&)> payload;
    std::function<ReportUploadResult(const json::Value& payload)> upload;
    std::function<bool(int eligible, int excluded)> consent;
};
ReportUploadOverrides& report_upload_overrides();

}  // namespace vyx
