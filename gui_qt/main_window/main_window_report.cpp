// The report view (a saved report in place of the live fight) and compare
// mode (the comparison widget in place of the panels).
#include "gui_qt/main_window/main_window.h"

#include "engine/reports/load_report.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/panels/report_hits.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace vyx {

// A path opens that report; an empty path returns to the live fight.
void VyxMainWindow::_on_report_changed(const std::filesystem::path& filepath) {
    if (!filepath.empty()) {
        std::optional<LoadedReport> result = load_report(filepath);
        // Nothing has been changed yet, so a report that fails to load leaves the current view
        // standing.
        if (!result) return;
        _report_mode = true;
        _report_hits = report_hit_records(result->hits);
        // The JSON is moved from here, so it is read through _report_data below. Mode and data
        // must both be set before _char_hps is called, or it would compute a live rate.
        _report_data = std::move(result->data);
        _report_char_stats = result->char_stats;
        const json::Value* stored_hps = _report_data->find("hps");
        const double report_hps = stored_hps != nullptr ? stored_hps->as_number().value_or(0.0) : 0.0;
        _header->update_stats(result->hit_count, result->total_f0, result->dps, report_hps);
        _rank_panel->update_data(result->char_stats, result->group_order, result->total_f0, result->dps,
                                 result->duration, report_hps);
        // The first name in the report's order replaces the live selection; a report without
        // characters empties both right-hand panels.
        if (!result->group_order.empty()) {
            _selected_char = result->group_order.front();
            _rank_panel->set_selected(_selected_char);
            const CharStats* entry = result->char_stats.find(*_selected_char);
            _detail_panel->show_char(*_selected_char, entry != nullptr ? &entry->skills : nullptr,
                                     _char_hps(*_selected_char));
            _ecg_panel->update_hits(_report_hit_store());
        } else {
            _detail_panel->clear();
            _ecg_panel->clear();
        }
        return;
    }

    // The flag must fall before _on_update, which returns at once in report view.
    _report_mode = false;
    _report_data.reset();
    _report_char_stats.reset();
    _report_hits.clear();
    _on_update();
    // The selection may still be a name from the report. If the live fight has no hits stored
    // under it, the details and the timeline are cleared.
    if (_selected_char && _hit_store.find(*_selected_char) != nullptr) {
        const StatsSnapshot snapshot = _core->get_stats_snapshot();
        const CharStats* entry = snapshot.char_stats.find(*_selected_char);
        _detail_panel->show_char(*_selected_char, entry != nullptr ? &entry->skills : nullptr,
                                 _char_hps(*_selected_char));
        _ecg_panel->update_hits(_hit_store);
    } else {
        _detail_panel->clear();
        _ecg_panel->clear();
    }
}

// Groups the report's hits by character in the shape the timeline takes from the live store. It is
// rebuilt on every call, but shares the records instead of copying them, and keeps file order
// within each character.
HitStore VyxMainWindow::_report_hit_store() const {
    HitStore store;
    if (!_report_data || _report_data->as_object() == nullptr || _report_data->as_object()->empty()) return store;
    for (const HitPtr& hit : _report_hits) store[hit_char_name(*hit)].push_back(hit);
    return store;
}

void VyxMainWindow::_toggle_compare() {
    if (!_compare_mode) {
        _compare_mode = true;
        _header->set_compare_mode(true);
        // Taken before the resize below, so leaving compare mode restores this position and size,
        // whatever the window was changed to meanwhile.
        _normal_geo = geometry();
        _splitter->hide();
        if (_compare_widget == nullptr) {
            _compare_widget = new CompareWidget();
            // Index 1 puts it right after the first item in the layout; it is created on first use
            // and afterwards only hidden and shown.
            _root->insertWidget(1, _compare_widget, 1);
        } else {
            _compare_widget->refresh();
            _compare_widget->show();
        }
        // Grows to at least 1100 x 500 and never shrinks: 900 x 700 becomes 1100 x 700.
        resize(std::max(1100, _normal_geo->width()), std::max(500, _normal_geo->height()));
        // Drawer and button are in no layout, so they must be placed for the new size and raised
        // over the widget just shown.
        _position_sidebar();
        return;
    }
    _compare_mode = false;
    _header->set_compare_mode(false);
    if (_compare_widget != nullptr) _compare_widget->hide();
    _splitter->show();
    if (_normal_geo) setGeometry(*_normal_geo);
    _position_sidebar();
}

}  // namespace vyx
