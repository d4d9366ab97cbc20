/*
 * Turns report files into table rows and upload payloads without touching a window.
 * scan_report_folder hands the shared folder scan a callback that summarises each parsed report
 * and collects the rows, while read_report_batch reopens the files of the chosen rows and builds a
 * payload from each. Both take a ReportShapeError as the failure of one report and let other
 * exceptions pass. A batch item shares its entry with the list it was chosen from.
 */
#include "gui_qt/reports/report_rows.h"

#include "engine/base/file_io.h"
#include "engine/reports/report_rules.h"
#include "engine/reports/report_scan.h"
#include "engine/reports/session_labels.h"
#include "engine/settings/i18n.h"
#include "gui_qt/reports/report_rows_internal.h"
#include "gui_qt/reports/report_upload.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>

namespace vyx {

namespace {

// Per thread, so a replacement affects scans run on the thread that set it and not those of a
// worker.
thread_local ReportRowSummary row_summary = nullptr;  // nullptr: summarise_report

// Python-style truth of a stored value.
bool truthy(const json::Value& value) {
    switch (value.type()) {
        case json::Value::Type::null: return false;
        case json::Value::Type::boolean: return *value.as_bool();
        case json::Value::Type::integer: return value.as_integer()->magnitude != 0;
        // NaN differs from 0.0 and so counts as true; -0.0 counts as false.
        case json::Value::Type::floating: return *value.as_double() != 0.0;
        case json::Value::Type::string: return !value.as_string()->empty();
        case json::Value::Type::array: return !value.as_array()->empty();
        case json::Value::Type::object: return !value.as_object()->empty();
    }
    return false;
}

}  // namespace

// Keeps the function in force before, so that nested scopes restore each other's in turn.
ScopedReportRowSummary::ScopedReportRowSummary(ReportRowSummary summarise) : previous_(row_summary) {
    row_summary = summarise;
}

ScopedReportRowSummary::~ScopedReportRowSummary() { row_summary = previous_; }

// A stored integer is printed from its own digits, so one past 2^53 loses nothing to a double; a
// double is cut toward zero, 1234.9 giving "1234".
std::string integer_digits(const json::Value& number) {
    if (const json::Integer* integer = number.as_integer()) return integer->to_string();
    if (const double* value = number.as_double()) {
        if (!std::isfinite(*value)) return json::format_double(*value);
        // The largest finite double has 309 digits, so sign and terminator fit as well.
        char buffer[400];
        // printf writes a whole double's exact digits.
        std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(*value));
        // -0.7 is cut to -0.0, which prints as "-0".
        return std::string(buffer) == "-0" ? "0" : buffer;
    }
    return "0";
}

// ---- scan

std::optional<ReportEntryPtr> summarise_report(const json::Value& report, const std::string& folder,
                                               const std::string& filename) {
    const json::Object* top = report.as_object();
    if (top == nullptr) throw ReportShapeError("the report is not a map");
    const json::Value* version = top->find("version");
    const std::optional<double> number = version != nullptr ? version->as_number() : std::nullopt;
    // A version that yields no number gives no row instead of an error; 3 and 3.0 both pass.
    if (!number || (*number != 3.0 && *number != 4.0)) return std::nullopt;

    auto entry = std::make_shared<_ReportEntry>();
    entry->filepath = (std::filesystem::path(folder) / filename).string();
    entry->filename = filename;
    // A stored null is refused here, whereas read_number takes it as missing.
    if (const json::Value* stamp = top->find("timestamp")) {
        if (!stamp->is_string()) throw ReportShapeError("timestamp is not a text");
        entry->timestamp = *stamp->as_string();
    }
    entry->duration = compute_combat_duration(report);
    // A missing or null value leaves the defaults, 0.0 and "0".
    auto read_number = [&](std::string_view key, double& value, std::string& digits) {
        const json::Value* stored = top->find(key);
        if (stored == nullptr || stored->is_null()) return;
        const std::optional<double> as_number = stored->as_number();
        if (!as_number) throw ReportShapeError(std::string(key) + " is not a number");
        value = *as_number;
        digits = integer_digits(*stored);
    };
    read_number("total_f0", entry->total_f0, entry->total_f0_digits);
    read_number("hit_count", entry->hit_count, entry->hit_count_digits);
    if (const json::Value* stats = top->find("char_stats")) {
        if (!stats->is_object()) throw ReportShapeError("char_stats is not a map");
        entry->char_stats = *stats->as_object();
        for (const auto& [name, value] : entry->char_stats) {
            if (name != "MOB") entry->char_names.push_back(name);
        }
    }
    // A non-empty text or true marks the report as uploaded; "", 0 and null do not.
    if (const json::Value* mark = top->find("uploaded_at")) entry->uploaded = truthy(*mark);
    if (const json::Value* session = top->find("session"); session != nullptr && !session->is_null()) {
        if (!session->is_object()) throw ReportShapeError("session is not a map");
        entry->session = *session->as_object();
    }
    entry->session_label = build_session_label(entry->session, get_locale());
    return entry;
}

ReportEntryList scan_report_folder(const std::string& folder, const ScanProgressFunction& progress) {
    ReportEntryList entries;
    const ReportRowSummary summarise = row_summary ? row_summary : summarise_report;
    // The returned text is the reason for a refusal; a report of another version adds no row, yet
    // returns nullopt like an accepted one.
    const auto take = [&](const std::filesystem::path&, const std::string& name,
                          const json::Value& report) -> std::optional<std::string> {
        try {
            if (auto entry = summarise(report, folder, name)) entries.push_back(std::move(*entry));
        } catch (const ReportShapeError& shape) {
            return shape.what();
        }
        return std::nullopt;
    };
    scan_report_files(folder, {ReportScanOrder::newest_first, "cannot read the file"}, take, progress);
    return entries;
}

// ---- batch upload

ReportBatchDelivery read_report_batch(const ReportEntryList& chosen, const ReportUploadIdentity& identity,
                                      const std::function<void(int)>& on_read) {
    ReportBatchDelivery delivery;
    delivery.items = std::make_shared<std::vector<ReportBatchItem>>();
    int read = 0;
    for (const ReportEntryPtr& entry : chosen) {
        // Parsed one at a time: only the payloads are kept.
        std::optional<json::Value> report;
        // A file that cannot be read or parsed leaves report empty and gets no item.
        if (const std::optional<std::string> bytes = read_file(entry->filepath)) {
            json::ParseResult parsed = json::parse(*bytes);
            if (parsed) report = std::move(parsed.value);
        }
        if (report) {
            try {
                // The option is read from the settings file, which is only
                // ever replaced whole: safe off the GUI thread.
                std::optional<json::Value> payload = build_report_payload(*report, identity);
                if (payload) delivery.items->push_back({std::move(payload), {}, entry});
            } catch (const ReportShapeError& error) {
                // This report fails alone, with its reason; the others go on.
                delivery.items->push_back({std::nullopt, error.what(), entry});
            }
        }
        // Called for skipped and failed reports too, so the count ends at chosen.size().
        on_read(++read);
    }
    delivery.eligible = static_cast<int>(delivery.items->size());
    // With 10 chosen, 1 unparsable, 2 without a payload and 1 of a wrong shape, items holds 7, the
    // failed one among them, and excluded is 3.
    delivery.excluded = static_cast<int>(chosen.size()) - delivery.eligible;
    return delivery;
}

}  // namespace vyx
