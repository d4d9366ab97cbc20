#include "gui_qt/reports/report_upload.h"

#include "engine/online/identity_store.h"
#include "engine/online/upload_client.h"
#include "engine/online/upload_payload.h"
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
    const bool show_name = show.as_bool() != nullptr && *show.as_bool();
    return build_upload_payload(report, identity.device_id, identity.analytics_token, identity.discord_id, show_name,
                                identity.discord_name);
}

ReportUploadResult upload_report_payload(const json::Value& payload) {
    if (const auto& fake = report_upload_overrides().upload) return fake(payload);
    const UploadResult result = upload_one(payload);
    return {result.success, result.message};
}

bool ask_upload_consent(int eligible_count, int excluded_count, QWidget* parent) {
    if (const auto& answer = report_upload_overrides().consent) return answer(eligible_count, excluded_count);
    UploadConsentDialog dialog(eligible_count, excluded_count, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace vyx
