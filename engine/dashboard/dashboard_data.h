#pragma once
// The personal dashboard's data: one scan of the report folder condensed
// into per-character usage, best fights, fight lists and trend points, and
// the small formatters and rules its tabs share.
//
// The scan only reads. It runs on the dashboard window's worker thread; its
// result is read-only once returned, so the GUI thread may read it freely.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace vyx::dashboard {

// A report's session map, shared by its summary, its fights and maybe a
// best fight; null when the report has none.
using SessionPtr = std::shared_ptr<const json::Object>;

// Keys in first-insertion order with a hash index beside them.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;
    V& operator[](const std::string& key) {
        auto it = index_.find(key);
        if (it != index_.end()) return entries_[it->second].second;
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, V{});
        return entries_.back().second;
    }
    const V* find(std::string_view key) const {
        auto it = index_.find(std::string(key));
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    const Entry& at(size_t i) const { return entries_[i]; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

struct _ReportSummary {
    std::filesystem::path filepath;
    std::string timestamp;
    double total_f0 = 0.0;
    double duration = 0.0;
    int64_t hit_count = 0;
    json::Object char_stats;  // as stored, "MOB" included, file order
    SessionPtr session;
    int version = 3;
};

struct _CharFight {
    std::string timestamp;
    double damage = 0.0;
    double duration = 0.0;
    double dps = 0.0;
    SessionPtr session;
};

struct _CharMax {
    std::string char_name;
    double max_damage = 0.0;
    std::string report_timestamp;
    SessionPtr session;
};

// One report's point: "_ts", "_total", then its characters in file order.
struct TrendPoint {
    std::string _ts;
    double _total = 0.0;
    std::vector<std::pair<std::string, double>> chars;
    // The character's damage in this report, nullopt when it has no entry.
    std::optional<double> value(std::string_view char_name) const;
};

struct _DashboardData {
    std::vector<_ReportSummary> reports;
    int64_t total_fights = 0;
    double total_damage = 0.0;
    std::string most_used_char;
    int64_t most_used_count = 0;
    std::vector<_CharMax> char_maxes;
    OrderedMap<int64_t> char_usage;
    OrderedMap<std::vector<_CharFight>> char_fight_history;
    std::vector<TrendPoint> trend_points;
    std::vector<std::string> trend_chars;
};

// The fight length of a parsed report (the online services' rule: `elapsed`
// of the last hit minus that of the first, a hit without it counting 0,
// never below 0; 0 with fewer than two hits); 0 for a mis-shaped one.
double combat_duration(const json::Value& report);

// Told after each file a scan has read: files done, files in all (called on
// the scanning thread).
using ScanProgress = std::function<void(size_t done, size_t total)>;

// Scans REPORTS_DIR (reports_dir()) or the given folder through the one
// report folder scan (engine/reports/report_scan.h). Entries are taken in
// name order, so the result never depends on the file system's order.
// Unreadable, invalid or mis-shaped ".json" files are skipped with one
// console line each; other versions than 3 and 4 silently. Only the ends of
// each file's hit list count.
_DashboardData _scan_reports(const ScanProgress& progress = {});
_DashboardData _scan_reports_in(const std::filesystem::path& folder, const ScanProgress& progress = {});

// Player damage of a report: total_f0 summed over its characters other
// than "MOB" (missing or null counts 0).
double player_damage(const json::Object& char_stats);
using TagPoint = std::pair<std::string, double>;
// Largest damage of a tag's points, 0 without points.
double best_damage(const std::vector<TagPoint>& points);

// Compact axis text: 1.2M, 345K, 999 (half to even on the exact value).
std::string _fmt_number(double val);
// "20250301_143022" -> "03/01 14:30"; shorter than 13 characters unchanged.
std::string _fmt_ts(std::string_view ts);
// Whole seconds as m:ss; "—" for 0 or less and for non-finite values.
std::string _fmt_duration(double seconds);
// Truncated toward zero, "," between groups of three: 1234567.9 -> 1,234,567.
std::string fmt_int_grouped(double value);

}  // namespace vyx::dashboard
