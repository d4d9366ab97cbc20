#include "gui_qt/reports/report_upload.h"

#include <algorithm>
#include <stdexcept>

namespace vyx {

ReportUploadOverrides& report_upload_overrides() {
    static ReportUploadOverrides overrides;
    return overrides;
}

// PENDING-ONLINE: until the online services land there is no identity.
ReportUploadIdentity report_upload_identity(const IdentityStore* identity) {
    if (const auto& fake = report_upload_overrides().identity) return fake(identity);
    return {};
}

std::optional<json::Value> build_report_payload(const json::Value& report, const ReportUploadIdentity& identity) {
    if (const auto& fake = report_upload_overrides().payload) return fake(report, identity);
    return std::nullopt;
}

double report_combat_duration(const json::Value& report) {
    const json::Value* hits = report.find("hits");
    if (hits == nullptr) return 0.0;
    const json::Array* list = hits->as_array();
    if (list == nullptr) throw std::invalid_argument("hits is not a list");
    if (list->size() < 2) return 0.0;
    auto elapsed = [](const json::Value& hit) {
        if (!hit.is_object()) throw std::invalid_argument("a hit is not a map");
        const json::Value* value = hit.find("elapsed");
        if (value == nullptr) return 0.0;
        const std::optional<double> number = value->as_number();
        if (!number) throw std::invalid_argument("elapsed is not a number");
        return *number;
    };
    return std::max(0.0, elapsed(list->back()) - elapsed(list->front()));
}

ReportUploadResult upload_report_payload(const json::Value& payload) {
    if (const auto& fake = report_upload_overrides().upload) return fake(payload);
    return {false, "network_error"};
}

bool ask_upload_consent(int eligible_count, int excluded_count, QWidget*) {
    if (const auto& answer = report_upload_overrides().consent) return answer(eligible_count, excluded_count);
    return false;
}

}  // namespace vyx
