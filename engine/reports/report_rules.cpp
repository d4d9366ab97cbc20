/*
 * Takes a report's combat duration as the last hit's elapsed minus the first's, and throws
 * ReportShapeError once a value it needs has the wrong kind.
 */
#include "engine/reports/report_rules.h"

#include <optional>
#include <string>

namespace vyx {

double compute_combat_duration(const json::Value& report_data) {
    const json::Object* report = report_data.as_object();
    if (report == nullptr) throw ReportShapeError("the report is not a JSON object");
    const json::Value* hits = report->find("hits");
    if (hits == nullptr) return 0.0;
    const json::Array* list = hits->as_array();
    if (list == nullptr) throw ReportShapeError("hits is not a list");
    if (list->size() < 2) return 0.0;
    const auto elapsed_of = [](const json::Value& hit) {
        if (!hit.is_object()) throw ReportShapeError("a hit is not an object");
        const json::Value* elapsed = hit.find("elapsed");
        if (elapsed == nullptr) return 0.0;
        const std::optional<double> number = elapsed->as_number();
        if (!number) throw ReportShapeError("a hit's elapsed is not a number");
        return *number;
    };
    // The hits between are not looked at: a first elapsed of 1.5 and a last of 61.5 give 60.0.
    const double duration = elapsed_of(list->back()) - elapsed_of(list->front());
    // A NaN difference fails this test too and gives 0.
    return duration > 0.0 ? duration : 0.0;
}

}  // namespace vyx
