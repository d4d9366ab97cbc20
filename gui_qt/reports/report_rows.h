#pragma once
// The report manager's rows, made without a window: the summary of each
// report of the folder (the manager's own row rules over the one folder
// scan) and the reading step of a batch upload. Non-visual (no QtWidgets or
// QtGui), so the scan and the batch run on worker threads.
//
// A report whose values are of the wrong kind is refused with its reason
// (ReportShapeError); any other exception (no memory, a fault of ours) is
// not taken for a broken report and reaches the caller.
#include "engine/json/json.h"

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyx {

// The summary of one report file, without its hits; shared by the entry
// lists of one window. uploaded may be set by the upload thread while the
// GUI thread reads it.
struct _ReportEntry {
    std::string filepath;
    std::string filename;
    std::string timestamp;
    double duration = 0.0;
    double total_f0 = 0.0;
    std::string total_f0_digits = "0";  // the integer part, exact
    double hit_count = 0.0;
    std::string hit_count_digits = "0";
    json::Object char_stats;
    std::vector<std::string> char_names;  // char_stats keys without "MOB"
    std::atomic<bool> uploaded{false};
    std::string session_label;
    std::optional<json::Object> session;
};
using ReportEntryPtr = std::shared_ptr<_ReportEntry>;
using ReportEntryList = std::vector<ReportEntryPtr>;

// What one checked report turned into when its batch was read.
struct ReportBatchItem {
    std::optional<json::Value> payload;  // nullopt: failed already, with error
    std::string error;
    ReportEntryPtr entry;
};

// A batch as its worker read it, tagged with the batch's number.
struct ReportBatchDelivery {
    quint64 generation = 0;
    std::shared_ptr<std::vector<ReportBatchItem>> items;  // the uploads to make, in check order
    // The size of items (those that already failed included): what the
    // consent names, the bar counts and the result tallies.
    int eligible = 0;
    int excluded = 0;  // checked reports minus eligible: unreadable and ineligible ones
};

struct ReportUploadIdentity;

// The batch's reading step (its worker): reads and parses each report
// whole and builds its payload; on_read(k) after the k-th report. A
// report whose payload meets a ReportShapeError fails alone, with its
// reason; any other exception ends the batch and reaches the caller.
ReportBatchDelivery read_report_batch(const ReportEntryList& chosen, const ReportUploadIdentity& identity,
                                      const std::function<void(int)>& on_read);

// The summary of one parsed report, or nullopt when its version is not 3
// or 4. Throws ReportShapeError (with its reason) on values of the wrong
// kind.
std::optional<ReportEntryPtr> summarise_report(const json::Value& report, const std::string& folder,
                                               const std::string& filename);
// Every "*.json" of folder, most recently modified first, summarised by the
// one report folder scan (engine/reports/report_scan.h); a file that
// vanishes or is no report is skipped (with its console line when it cannot
// be read or parsed, or is refused with a ReportShapeError). Only the ends
// of each hit list count; progress hears of each file done, with the count
// of files in all, on the scanning thread. Throws what the summary throws
// besides ReportShapeError.
using ScanProgressFunction = std::function<void(size_t done, size_t total)>;
ReportEntryList scan_report_folder(const std::string& folder, const ScanProgressFunction& progress = {});

// A number's integer part toward zero, exact, as plain digits.
std::string integer_digits(const json::Value& number);

}  // namespace vyx
