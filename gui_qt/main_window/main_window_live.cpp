// The live view: hits are stored, timed and flashed as they arrive; every
// number comes from one fresh snapshot per "update".
#include "gui_qt/main_window/main_window.h"

#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"

#include <algorithm>

namespace vyx {

namespace {

// Names by total_f0, highest first; equal totals keep the snapshot's order.
std::vector<std::string> order_by_damage(const CharStatsMap& stats) {
    std::vector<std::pair<std::string, double>> ranked;
    ranked.reserve(stats.size());
    for (const auto& [name, entry] : stats) ranked.emplace_back(name, entry.total_f0);
    // The sort must be the stable one, or characters with equal totals could swap rows between
    // updates.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> order;
    order.reserve(ranked.size());
    for (auto& [name, total] : ranked) order.push_back(std::move(name));
    return order;
}

}  // namespace

// Seconds between the first and the last counted hit, so waiting before or after the fight does
// not lower the rates. Hits at 12.0 and 42.0 give 30; a single hit gives 0, which callers must
// test before dividing.
double VyxMainWindow::_live_duration() const {
    if (_first_hit_t && _last_hit_t) return *_last_hit_t - *_first_hit_t;
    return 0.0;
}

// Storing and timing come before the view check, so the live fight stays complete while a report
// is shown.
void VyxMainWindow::_on_hit(const HitRecord& hit, double elapsed) {
    const std::string name(hit_char_name(hit));
    const bool marker = hit.event != HitEvent::none;
    // The bridge's record lives only for this call; the store keeps one
    // shared, immutable copy.
    HitList& list = _hit_store[name];
    list.push_back(std::make_shared<const HitRecord>(hit));
    // Trimming in blocks keeps it rare: the 2201st record drops the oldest 200 and leaves 2001, so
    // the next trim is 200 records away.
    if (list.size() > kHitStoreLimit) list.erase(list.begin(), list.begin() + kHitStoreTrim);

    // Event records and those named MOB are stored but do not move the fight's clock.
    if (!marker && name != "MOB") {
        if (!_first_hit_t) _first_hit_t = elapsed;
        _last_hit_t = elapsed;
    }
    if (_report_mode) return;
    _rank_panel->flash_bar(name);
    // With nothing selected, this record's name becomes the selection, which lets the next
    // _on_update fill the detail table.
    if (!_selected_char) {
        _selected_char = name;
        _rank_panel->set_selected(name);
    }
}

// Any other status text switches the indicator off.
void VyxMainWindow::_on_status(const std::string& text) { _header->set_sniffer_active(text == "sniff:monitoring"); }

// Redraws the live panels from one snapshot, so header, ranking and details agree with each other.
// Totals come from the core, the duration from this window's own hit times: 90000 over 30 s shows
// as 3000.
void VyxMainWindow::_on_update() {
    if (_report_mode) return;
    StatsSnapshot snapshot = _core->get_stats_snapshot();
    const CharStatsMap& group_data = snapshot.char_stats;
    std::vector<std::string> group_order = order_by_damage(group_data);

    const double dt = _live_duration();
    double dps = 0.0;
    double hps = 0.0;
    if (dt > 0) {
        dps = snapshot.total_f0 / dt;
        // hps here is hits per second: 60 hits in 30 s give 2.
        hps = static_cast<double>(snapshot.hit_count) / dt;
    }
    _header->update_stats(snapshot.hit_count, snapshot.total_f0, dps, hps);
    _rank_panel->update_data(group_data, group_order, snapshot.total_f0, dps, dt, hps);
    if (_selected_char && !_selected_char->empty()) {
        // The entry points into the local snapshot, so it is valid only until this method returns.
        // A selected name the snapshot lacks leaves the detail table as it was.
        if (const CharStats* entry = group_data.find(*_selected_char)) {
            const double char_hps = dt > 0 ? static_cast<double>(entry->hits) / dt : 0.0;
            _detail_panel->show_char(*_selected_char, &entry->skills, char_hps);
        }
    }
    _ecg_panel->update_hits(_hit_store);
    if (_compare_mode && _compare_widget != nullptr) {
        _compare_widget->feed_live(group_data, group_order, snapshot.total_f0, dps, dt, _hit_store);
    }
}

// In report view the rate is the one stored in the report's JSON, under char_stats, the name, then
// hps; a missing step or a value that is no number gives 0. Otherwise it is the character's hits
// over the live duration.
double VyxMainWindow::_char_hps(const std::string& name) {
    if (_report_mode && _report_data && _report_data->as_object() != nullptr && !_report_data->as_object()->empty()) {
        const json::Value* stats = _report_data->find("char_stats");
        const json::Value* entry = stats != nullptr ? stats->find(name) : nullptr;
        const json::Value* hps = entry != nullptr ? entry->find("hps") : nullptr;
        return hps != nullptr ? hps->as_number().value_or(0.0) : 0.0;
    }
    const double dt = _live_duration();
    if (dt <= 0) return 0.0;
    const StatsSnapshot snapshot = _core->get_stats_snapshot();
    const CharStats* entry = snapshot.char_stats.find(name);
    return entry != nullptr ? static_cast<double>(entry->hits) / dt : 0.0;
}

// Remembers the name in both views, then fills the details from the report or from a fresh
// snapshot. A name without statistics is still shown, with a null skill table.
void VyxMainWindow::_on_char_selected(const QString& qname) {
    const std::string name = qname.toStdString();
    _selected_char = name;
    if (_report_mode && _report_data && _report_data->as_object() != nullptr && !_report_data->as_object()->empty()) {
        const CharStats* entry = _report_char_stats ? _report_char_stats->find(name) : nullptr;
        _detail_panel->show_char(name, entry != nullptr ? &entry->skills : nullptr, _char_hps(name));
        _ecg_panel->update_hits(_report_hit_store());
        return;
    }
    // Kept in a local because entry points into it while the panel is being filled.
    const StatsSnapshot snapshot = _core->get_stats_snapshot();
    const CharStats* entry = snapshot.char_stats.find(name);
    _detail_panel->show_char(name, entry != nullptr ? &entry->skills : nullptr, _char_hps(name));
    _ecg_panel->update_hits(_hit_store);
}

}  // namespace vyx
