/*
 * Builds dashboard data from short lists of reports, with no report file read. Each report becomes
 * a summary, a trend point and fight entries per character, while bests and usage counts gather
 * alongside and are sorted into the character lists at the end. Reports keep the order they come
 * in, so callers list them oldest first.
 */
#pragma once
// Scan results built by hand the way the scan builds them, for the
// dashboard's widget tests.
#include "engine/dashboard/dashboard_data.h"
#include "engine/json/json.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vyx::dashboard::fixture {

// The argument steps the seconds and moves the date on after 60 steps: 24 gives 20250101_120024,
// 60 gives 20250102_120000. The strings sort in step order.
inline std::string ts_of(int day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "202501%02d_1200%02d", 1 + day / 60, day % 60);
    return buf;
}

// The text must hold a JSON object, since the parse result is used directly.
inline SessionPtr session(const char* json_text) {
    return std::make_shared<const json::Object>(*json::parse(json_text).value->as_object());
}

// A scan result built the way the scan builds it, from (timestamp, chars).
inline _DashboardData data_of(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>>& reps,
                              const std::vector<SessionPtr>& sessions = {}) {
    _DashboardData d;
    OrderedMap<_CharMax> bests;
    for (size_t i = 0; i < reps.size(); ++i) {
        _ReportSummary r;
        r.timestamp = reps[i].first;
        r.duration = 10;
        // Sessions pair with reports by index; reports past the end of the list keep a null
        // session.
        if (i < sessions.size()) r.session = sessions[i];
        TrendPoint p{r.timestamp, 0, {}};
        for (const auto& [name, dmg] : reps[i].second) {
            json::Object e;
            e.set("total_f0", json::Value(dmg));
            r.char_stats.set(name, json::Value(std::move(e)));
            r.total_f0 += dmg;
            // MOB damage counts in the report's total but gives no usage, history, best or trend
            // entry.
            if (name == "MOB") continue;
            p.chars.emplace_back(name, dmg);
            d.char_usage[name] += 1;
            d.char_fight_history[name].push_back({r.timestamp, dmg, r.duration, dmg / r.duration, r.session});
            bool first = !bests.contains(name);
            // The strict comparison keeps the earlier fight on a tie, and the first-time check
            // lets in a character whose damage is 0.
            if (first || dmg > bests[name].max_damage) bests[name] = {name, dmg, r.timestamp, r.session};
        }
        p._total = r.total_f0;
        d.trend_points.push_back(p);
        d.reports.push_back(std::move(r));
    }
    d.total_fights = static_cast<int64_t>(d.reports.size());
    for (const auto& e : bests) d.char_maxes.push_back(e.second);
    std::stable_sort(d.char_maxes.begin(), d.char_maxes.end(),
                     [](const _CharMax& a, const _CharMax& b) { return a.max_damage > b.max_damage; });
    std::vector<std::pair<std::string, int64_t>> u(d.char_usage.begin(), d.char_usage.end());
    std::stable_sort(u.begin(), u.end(), [](auto& a, auto& b) { return a.second > b.second; });
    for (auto& e : u) d.trend_chars.push_back(e.first);
    return d;
}

}  // namespace vyx::dashboard::fixture
