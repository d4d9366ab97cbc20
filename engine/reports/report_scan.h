#pragma once
// The one scan of a report folder, shared by the report manager and the
// dashboard (and, below it, the one listing of report files by name): every "*.json" entry of the folder (no descent), in the
// caller's order, read into one buffer that serves every file, parsed by
// the summary pass (the hit list cut to its first and last item) and
// handed to the caller. A file that cannot be read or parsed, or that the
// caller refuses, costs one console line
// "[REPORT] 戰報解析失敗，跳過: <file name> (<reason>)" and the scan goes on.
//
// The scan only reads and keeps nothing between calls. Any thread (the
// windows run it on worker threads); the caller's functions run on the
// scanning thread.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json.h"

namespace vyx {

enum class ReportScanOrder {
    // File names ascending. A listing that fails part way reads the names
    // listed so far.
    by_name = 1,
    // Last modified first, the listing's order among equal times. A file
    // whose time cannot be read (gone since the listing) is passed over; a
    // listing that fails part way reads nothing.
    newest_first,
};

struct ReportScanRules {
    ReportScanOrder order = ReportScanOrder::by_name;
    // The reason the console line gives for a file that cannot be read.
    std::string_view unreadable_reason;
};

// What the caller makes of one parsed report (path is folder / name):
// nullopt when it took the report or passed over it silently, else the
// reason its refusal line gives.
using ReportScanVisit = std::function<std::optional<std::string>(const std::filesystem::path& path,
                                                                 const std::string& name, const json::Value& report)>;

// Told after each file: files done, files in all (nothing for a folder
// without report files).
using ReportScanProgress = std::function<void(size_t done, size_t total)>;

// Without a folder at folder, or with no "*.json" entry in it, nothing is
// visited and nothing is told. Throws only what visit or progress throw.
void scan_report_files(const std::filesystem::path& folder, const ReportScanRules& rules, const ReportScanVisit& visit,
                       const ReportScanProgress& progress = {});

// What a listing keeps of a folder whose listing fails part way.
enum class PartialListing {
    keep_read = 1,  // the names listed before the failure
    drop_folder,    // nothing of that folder
};

struct ListedReportFile {
    std::string name;
    std::filesystem::path path;  // the folder joined with the name, its bytes as listed
};

// The entries of folders whose names begin with prefix and end with suffix,
// the two apart (case-sensitive; nothing else of the name is tested), for
// the lists that name reports by their file names (the report drawer, the
// comparison). Folders are visited in order; one that is missing adds
// nothing; subfolders are not entered and an entry is not checked to be a
// file. Greatest name first in byte order (for the writer's names, newest
// first); of equal names only the earliest folder's is kept. Reads no
// file; any thread; never throws but for memory.
std::vector<ListedReportFile> list_named_report_files(const std::vector<std::filesystem::path>& folders,
                                                      std::string_view prefix, std::string_view suffix,
                                                      PartialListing partial);

}  // namespace vyx
