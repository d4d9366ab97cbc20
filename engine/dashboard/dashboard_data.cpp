/*
 * Builds the dashboard's figures from a folder of report files and formats numbers for display.
 * _scan_reports_in passes scan_report_files a callback that filters by version, checks shapes and
 * copies the needed fields into summaries. The summaries are then sorted by timestamp and walked
 * to gather totals, trend points, histories and bests. The shape check has to come first, because
 * later steps dereference optionals on the strength of it.
 */
#include "engine/dashboard/dashboard_data.h"

#include <algorithm>
#include <cmath>

#include "engine/base/format.h"
#include "engine/base/paths.h"
#include "engine/reports/report_rules.h"
#include "engine/reports/report_scan.h"

namespace vyx::dashboard {
namespace {

constexpr std::string_view kMob = "MOB";

// A number, or 0 for absent and null; nullopt for any other type.
std::optional<double> number_or_zero(const json::Value* v) {
    // Keeps an absent figure apart from a malformed one: absent gives 0, while a text such as "12"
    // gives nullopt, which shape_error reports.
    if (!v || v->is_null()) return 0.0;
    return v->as_number();
}

// The reason a parsed document lacks the report file's shapes, or empty.
std::string shape_error(const json::Value& doc) {
    const json::Object* obj = doc.as_object();
    if (!obj) return "not a JSON object";
    if (const json::Value* ts = obj->find("timestamp"); ts && !ts->is_null() && !ts->is_string())
        return "timestamp is not a text";
    if (!number_or_zero(obj->find("total_f0"))) return "total_f0 is not a number";
    if (const json::Value* hc = obj->find("hit_count"); hc && !hc->is_null() && !hc->as_int64())
        return "hit_count is not an integer";
    if (const json::Value* cs = obj->find("char_stats"); cs && !cs->is_null()) {
        const json::Object* stats = cs->as_object();
        if (!stats) return "char_stats is not an object";
        // Every entry is checked, the kMob one included, although the figures per character leave
        // that one out.
        for (const auto& [name, entry] : *stats) {
            if (!entry.is_object()) return "char_stats entry is not an object";
            if (!number_or_zero(entry.find("total_f0"))) return "char_stats total_f0 is not a number";
        }
    }
    if (const json::Value* s = obj->find("session"); s && !s->is_null() && !s->is_object())
        return "session is not an object";
    if (const json::Value* hits = obj->find("hits"); hits && !hits->is_null()) {
        const json::Array* list = hits->as_array();
        if (!list) return "hits is not a list";
        if (!list->empty()) {
            // Looks at the first and last hit only, so a long list costs no more than a short one.
            // A list of one hit has it checked twice, which does no harm.
            for (const json::Value* h : {&list->front(), &list->back()}) {
                if (!h->is_object()) return "hit is not an object";
                if (!number_or_zero(h->find("elapsed"))) return "elapsed is not a number";
            }
        }
    }
    return {};
}

}  // namespace

std::optional<double> TrendPoint::value(std::string_view char_name) const {
    // nullopt means the character has no entry in that report, which differs from an entry with 0
    // damage.
    for (const auto& [name, dmg] : chars)
        if (name == char_name) return dmg;
    return std::nullopt;
}

double combat_duration(const json::Value& report) {
    try {
        return compute_combat_duration(report);
    } catch (const ReportShapeError&) {
        // The scan checks the shapes first; a caller that did not gets 0.
        return 0.0;
    }
}

double player_damage(const json::Object& char_stats) {
    double sum = 0.0;
    for (const auto& [name, entry] : char_stats) {
        if (name == kMob) continue;
        std::optional<double> v = number_or_zero(entry.find("total_f0"));
        // A figure of the wrong type adds nothing, so this also works on an object that has not
        // been through shape_error.
        if (v) sum += *v;
    }
    return sum;
}

double best_damage(const std::vector<TagPoint>& points) {
    if (points.empty()) return 0.0;
    // Starts from the first point and not from 0, so that values of -5 and -2 give -2.
    double best = points.front().second;
    for (const auto& p : points) best = std::max(best, p.second);
    return best;
}

_DashboardData _scan_reports(const ScanProgress& progress) { return _scan_reports_in(reports_dir(), progress); }

_DashboardData _scan_reports_in(const std::filesystem::path& folder, const ScanProgress& progress) {
    _DashboardData data;
    std::vector<_ReportSummary> summaries;
    // Returns nullopt both for a report that was taken and for one of another version that is
    // passed over; a text is the reason a report was refused.
    const auto take = [&summaries](const std::filesystem::path& path, const std::string&,
                                   const json::Value& doc) -> std::optional<std::string> {
        const json::Value* ver = doc.find("version");
        std::optional<int64_t> version = ver ? ver->as_int64() : std::nullopt;
        // Covers a version stored as a double: exactly 3.0 or 4.0 becomes 3 or 4.
        if (!version && ver && ver->as_double() && (*ver->as_double() == 3.0 || *ver->as_double() == 4.0))
            version = static_cast<int64_t>(*ver->as_double());
        // Comes before the shape check, so a report of another version is passed over without an
        // error even if its shape differs.
        if (!version || (*version != 3 && *version != 4)) return std::nullopt;
        if (std::string err = shape_error(doc); !err.empty()) return err;
        _ReportSummary r;
        try {
            r.duration = compute_combat_duration(doc);
        } catch (const ReportShapeError& e) {
            return e.what();
        }
        r.filepath = path;
        if (const json::Value* ts = doc.find("timestamp"); ts && ts->as_string()) r.timestamp = *ts->as_string();
        // shape_error has refused every total_f0 that is not a number, absent or null, so the
        // optional holds a value here.
        r.total_f0 = *number_or_zero(doc.find("total_f0"));
        if (const json::Value* hc = doc.find("hit_count"); hc && hc->as_int64()) r.hit_count = *hc->as_int64();
        if (const json::Value* cs = doc.find("char_stats"); cs && cs->as_object()) r.char_stats = *cs->as_object();
        // Held through a shared pointer so that the history entries and bests of all characters in
        // the report can refer to one session object. It stays unset when the report has none.
        if (const json::Value* s = doc.find("session"); s && s->as_object())
            r.session = std::make_shared<const json::Object>(*s->as_object());
        r.version = static_cast<int>(*version);
        // Added last, so a report refused on the way leaves no half-filled summary.
        summaries.push_back(std::move(r));
        return std::nullopt;
    };
    scan_report_files(folder, {ReportScanOrder::by_name, "cannot be read"}, take, progress);
    // Timestamps are compared as texts, which gives time order as long as they share one
    // fixed-width form with the largest unit first. Equal ones keep the order of the scan, and
    // empty ones come first.
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const _ReportSummary& a, const _ReportSummary& b) { return a.timestamp < b.timestamp; });
    data.reports = std::move(summaries);
    data.total_fights = static_cast<int64_t>(data.reports.size());
    for (const auto& r : data.reports) data.total_damage += r.total_f0;

    OrderedMap<_CharMax> bests;
    data.trend_points.reserve(data.reports.size());
    for (const auto& r : data.reports) {
        TrendPoint point;
        point._ts = r.timestamp;
        point._total = r.total_f0;
        for (const auto& [name, entry] : r.char_stats) {
            // Kept out of the trend, usage, history and bests, while _total stays the report's own
            // total_f0; the point's characters need not add up to it.
            if (name == kMob) continue;
            double damage = *number_or_zero(entry.find("total_f0"));
            point.chars.emplace_back(name, damage);
            data.char_usage[name] += 1;
            // Without a duration the rate is 0 instead of a division by zero; 9000 damage in 60
            // seconds gives 150.
            double dps = r.duration > 0.0 ? damage / r.duration : 0.0;
            data.char_fight_history[name].push_back({r.timestamp, damage, r.duration, dps, r.session});
            // Has to be asked before bests[name], which inserts the name. It lets a character's
            // first fight in whatever its damage.
            bool first = !bests.contains(name);
            _CharMax& best = bests[name];
            // The comparison is strict and the reports run in timestamp order, so of several equal
            // bests the earliest stays.
            if (first || damage > best.max_damage) best = {name, damage, r.timestamp, r.session};
        }
        data.trend_points.push_back(std::move(point));
    }

    for (const auto& [name, count] : data.char_usage) {
        // Strict as well: on a tie the name that comes first in the order of char_usage stays.
        if (count > data.most_used_count) {
            data.most_used_char = name;
            data.most_used_count = count;
        }
    }
    for (const auto& entry : bests) data.char_maxes.push_back(entry.second);
    std::stable_sort(data.char_maxes.begin(), data.char_maxes.end(),
                     [](const _CharMax& a, const _CharMax& b) { return a.max_damage > b.max_damage; });
    // Sorted as a copy, so char_usage keeps its order and its names when they are moved out below.
    // Equal counts stay in that order.
    std::vector<std::pair<std::string, int64_t>> usage(data.char_usage.begin(), data.char_usage.end());
    std::stable_sort(usage.begin(), usage.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (auto& u : usage) data.trend_chars.push_back(std::move(u.first));
    return data;
}

std::string _fmt_number(double val) {
    if (val >= 1000000.0) return format_fixed(val / 1000000.0, 1) + "M";
    // The unit is chosen before rounding, so 999,999 gives "1000K" and not "1.0M".
    if (val >= 1000.0) return format_fixed(val / 1000.0, 0) + "K";
    // NaN and negative infinity get here, since they fail both comparisons; positive infinity has
    // already left through the first branch.
    if (!std::isfinite(val)) return format_fixed(val, 0);
    // trunc(-0.5) is negative zero; adding 0.0 makes it positive, so no minus sign is shown.
    return format_fixed(std::trunc(val) + 0.0, 0);
}

std::string _fmt_ts(std::string_view ts) {
    // Thirteen characters are the least that reach the last digit used, at index 12.
    // YYYYMMDD_hhmmss becomes MM/DD hh:mm; the character at index 8 is skipped whatever it is, and
    // a shorter text is returned as it stands.
    if (ts.size() < 13) return std::string(ts);
    std::string out;
    out.append(ts.substr(4, 2)).append("/").append(ts.substr(6, 2)).append(" ");
    out.append(ts.substr(9, 2)).append(":").append(ts.substr(11, 2));
    return out;
}

std::string _fmt_duration(double seconds) {
    // The finite test keeps infinity away from the cast to int64_t below, which is undefined for
    // it. Zero, negative and NaN durations show the dash too.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return "\u2014";
    // Cuts the fraction instead of rounding: 125.9 counts as 125 seconds.
    return format_m_ss(static_cast<int64_t>(std::trunc(seconds)));
}

std::string fmt_int_grouped(double value) {
    // Kept away from the grouping below; a finite value loses its fraction there, so 1999.9 is
    // grouped as 1999.
    if (!std::isfinite(value)) return format_fixed(value, 0);
    return format_grouped(std::trunc(value) + 0.0, 0);
}

}  // namespace vyx::dashboard
