#pragma once
// What the report drawer and the report manager take from the online
// services for an upload, in one place: the identity values of the moment,
// the report payload, the blocking upload and the consent dialog.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "engine/json/json.h"
#include "engine/online/upload_client.h"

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
    UploadFailure failure = UploadFailure::none;  // where a failure failed
};
ReportUploadResult upload_report_payload(const json::Value& payload);

// Where a failed upload failed: the result's own place, or for a result
// that names none, the place its message names (failure_named_by).
UploadFailure upload_failure_place(const ReportUploadResult& result);
// The words for a failure by where it failed, the same in the report drawer
// and the report manager: prepared here (nothing sent), no network, too
// many uploads, the service failing, the service refusing the report.
// Empty for none.
std::string upload_failure_text(UploadFailure where);
// One hint for a batch's failures: the words of the first of the network,
// the rate limit, the service failing, here and the refusal that is among
// places; empty when places is.
std::string upload_failure_hint(const std::set<UploadFailure>& places);

// The modal consent dialog, saying so when identity's linked account goes
// along; true only when the user agreed.
bool ask_upload_consent(int eligible_count, int excluded_count, const ReportUploadIdentity& identity,
                        QWidget* parent);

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
