#pragma once
// CompareWidget: the view of compare mode, which the main window shows in
// place of its panels. The summary bar on top rates side A against side B
// (the baseline); below it the two comparison sides, A left and B right,
// each showing the live fight or one saved report. All state lives in the
// sides and the bar. GUI thread only.
#include "engine/hits/char_stats.h"
#include "gui_qt/panels/hit_store.h"

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyx {

class CompareSummaryBar;
class _CompareGroup;

class CompareWidget : public QWidget {
    Q_OBJECT

public:
    // Both sides list the reports of REPORTS_DIR and LEGACY_CAPTURES_DIR.
    CompareWidget();
    // Both sides list the reports of these folders instead (fixtures).
    explicit CompareWidget(std::vector<std::filesystem::path> report_folders);

    // The main window's live statistics, to side A and then side B; a side
    // takes them only while it shows the live fight.
    void feed_live(const CharStatsMap& char_stats, const std::vector<std::string>& group_order, double total_f0,
                   double dps, double duration, const HitStore& hit_store);
    // Both sides list their reports again and return to live.
    void refresh();
    // Repaints the bar in the current language, then re-labels both sides
    // (a side that shows a report returns to live).
    void refresh_locale();

    CompareSummaryBar* summary() const { return _summary; }
    _CompareGroup* group_a() const { return _group_a; }
    _CompareGroup* group_b() const { return _group_b; }

private:
    void _build(std::optional<std::vector<std::filesystem::path>> report_folders);
    // Both sides' current totals to the bar.
    void _update_summary();

    CompareSummaryBar* _summary = nullptr;
    _CompareGroup* _group_a = nullptr;
    _CompareGroup* _group_b = nullptr;
};

}  // namespace vyx
