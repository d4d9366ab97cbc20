#include "gui_qt/reports/report_upload.h"

#include "engine/online/identity_store.h"
#include "engine/online/upload_client.h"
#include "engine/online/upload_payload.h"
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/online/upload_consent_dialog.h"

namespace vyx {

ReportUploadOverrides& report_upload_overrides() {
    static ReportUploadOverrides overrides;
    return overrides;
}

ReportUploadIdentity report_upload_identity(const IdentityStore* identity) {
    if (const auto& fake = report_upload_overrides().identity) return fake(identity);
    if (identity == nullptr) return {};
    return {identity->device_id(), identity->analytics_token(), identity->discord_id(), identity->discord_name()};
}

std::optional<json::Value> build_report_payload(const json::Value& report, const ReportUploadIdentity& identity) {
    if (const auto& fake = report_upload_overrides().payload) return fake(report, identity);
    const json::Value show = read_setting("show_discord_name", false);
    // A setting that is not a boolean counts as false, so the name is shown only on an explicit
    // true.
    const bool show_name = show.as_bool() != nullptr && *show.as_bool();
    return build_upload_payload(report, identity.device_id, identity.analytics_token, identity.discord_id, show_name,
                                identity.discord_name);
}

ReportUploadResult upload_report_payload(const json::Value& payload) {
    if (const auto& fake = report_upload_overrides().upload) return fake(payload);
    const UploadResult result = upload_one(payload);
    return {result.success, result.message, result.failure};
}

UploadFailure upload_failure_place(const ReportUploadResult& result) {
    // The result's own place wins over its message. A success also carries none, so pass failed
    // results only.
    return result.failure != UploadFailure::none ? result.failure : failure_named_by(result.message);
}

std::string upload_failure_text(UploadFailure where) {
    switch (where) {
        case UploadFailure::none: return "";
        case UploadFailure::here: return t("rm_err_local");
        case UploadFailure::network: return t("rm_err_network");
        case UploadFailure::rate_limited: return t("rm_err_rate_limit");
        case UploadFailure::server_error: return t("rm_err_server");
        case UploadFailure::refused: return t("rm_err_invalid");
    }
    return "";
}

std::string upload_failure_hint(const std::set<UploadFailure>& places) {
    // The order of this list is the priority: {refused, network} gives the network words. A set
    // holding just none matches nothing and gives an empty text.
    for (const UploadFailure where : {UploadFailure::network, UploadFailure::rate_limited, UploadFailure::server_error,
                                      UploadFailure::here, UploadFailure::refused}) {
        if (places.count(where) > 0) return upload_failure_text(where);
    }
    return "";
}

bool ask_upload_consent(int eligible_count, int excluded_count, const ReportUploadIdentity& identity,
                        QWidget* parent) {
    if (const auto& answer = report_upload_overrides().consent) return answer(eligible_count, excluded_count);
    UploadConsentDialog dialog(eligible_count, excluded_count, parent,
                               carries_linked_account(identity.discord_id, identity.analytics_token));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace vyx
