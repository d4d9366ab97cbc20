/*
 * Lists a folder's report files and takes each through read, parse and the caller's visit; a
 * separate listing gathers names from several folders without opening a file. A scan collects its
 * whole name list first, so files that appear later are not seen and the total told to progress
 * stays fixed. The reader is a thread-local pointer that ScopedReportScanReader swaps and a scan
 * picks up once at its start. File system errors are taken as error codes, not exceptions.
 */
#include "engine/reports/report_scan.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/console.h"
#include "engine/base/file_io.h"
#include "engine/reports/report_scan_internal.h"
#include "engine/reports/report_summary.h"

namespace vyx {
namespace {

thread_local ReportScanReader scan_reader = nullptr;  // nullptr: the summary pass

bool is_report_name(const std::string& name) { return name.ends_with(".json"); }

// The report files' names in the rules' order.
std::vector<std::string> list_report_files(const std::filesystem::path& folder, ReportScanOrder order) {
    std::vector<std::string> names;
    std::error_code ec;
    if (order == ReportScanOrder::by_name) {
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (is_report_name(name)) names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> timed;
    auto it = std::filesystem::directory_iterator(folder, ec);
    if (ec) return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return names;
        std::string name = it->path().filename().string();
        if (!is_report_name(name)) continue;
        // A code of its own, so that a failed time read leaves no error in ec, which stands for
        // the listing itself.
        std::error_code time_ec;
        const auto time = std::filesystem::last_write_time(it->path(), time_ec);
        if (time_ec) continue;  // gone since the listing: skipped, not the whole list
        timed.emplace_back(time, std::move(name));
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    names.reserve(timed.size());
    for (auto& entry : timed) names.push_back(std::move(entry.second));
    return names;
}

void refusal_line(const std::string& name, std::string_view reason) {
    console_line("[REPORT] 戰報解析失敗，跳過: " + name + " (" + std::string(reason) + ")");
}

}  // namespace

// The reader in force before is kept and put back on destruction, so scopes may nest, provided
// they end in reverse order on the thread that made them.
ScopedReportScanReader::ScopedReportScanReader(ReportScanReader read) : previous_(scan_reader) { scan_reader = read; }

ScopedReportScanReader::~ScopedReportScanReader() { scan_reader = previous_; }

void scan_report_files(const std::filesystem::path& folder, const ReportScanRules& rules, const ReportScanVisit& visit,
                       const ReportScanProgress& progress) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    const std::vector<std::string> names = list_report_files(folder, rules.order);
    const ReportScanReader read = scan_reader ? scan_reader : parse_report_summary;
    // The bytes of a file are a view into this buffer, so they hold until the next file is read
    // into it.
    std::vector<char> buffer;  // one allocation for every file
    size_t done = 0;
    for (const std::string& name : names) {
        // Told at the top of the next turn, so that files left by continue count as well. With
        // three files the calls are (1, 3) and (2, 3) here and (3, 3) after the loop.
        if (progress && done > 0) progress(done, names.size());
        ++done;
        const std::filesystem::path path = folder / name;
        const std::optional<std::string_view> bytes = read_file_into(path, buffer);
        if (!bytes) {
            refusal_line(name, rules.unreadable_reason);
            continue;
        }
        const json::ParseResult parsed = read(*bytes);
        if (!parsed) {
            refusal_line(name, parsed.error);
            continue;
        }
        if (const std::optional<std::string> refused = visit(path, name, *parsed.value)) refusal_line(name, *refused);
    }
    if (progress && done > 0) progress(done, names.size());
}

std::vector<ListedReportFile> list_named_report_files(const std::vector<std::filesystem::path>& folders,
                                                      std::string_view prefix, std::string_view suffix,
                                                      PartialListing partial) {
    std::vector<ListedReportFile> listed;
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        // An index, not an iterator, because push_back may move the vector's storage. It marks
        // where this folder's entries begin, so that a failed listing can be cut back without
        // touching earlier folders.
        const size_t folder_start = listed.size();
        std::filesystem::directory_iterator it(folder, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            // The length test keeps prefix and suffix from sharing characters: with "ab" and "bc"
            // the name "abc" has 3 characters, fewer than 4, and is passed over.
            if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
                continue;
            }
            listed.push_back({std::move(name), it->path()});
        }
        if (ec && partial == PartialListing::drop_folder) {
            listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(folder_start), listed.end());
        }
    }
    // Stable, so of equal names the earlier folder's stands first and stays.
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
    // unique drops only neighbours that are equal, so it relies on the sort above to bring equal
    // names together.
    listed.erase(std::unique(listed.begin(), listed.end(),
                             [](const auto& a, const auto& b) { return a.name == b.name; }),
                 listed.end());
    return listed;
}

}  // namespace vyx
