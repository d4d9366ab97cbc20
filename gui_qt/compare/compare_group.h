#pragma once
// _CompareGroup: one side of the comparison, the live fight or one saved
// report in its own rank, detail and timeline panels, with the source list
// under them. Item 0 of the list is the live fight; item k is the report at
// position k - 1 of the listed paths. While the live item is selected the
// side follows feed_live; a chosen report fills the panels once and live
// updates are ignored. GUI thread only; lists folders, reads report heads
// and loads the chosen report synchronously.
#include "engine/hits/char_stats.h"
#include "engine/json/json.h"
#include "gui_qt/panels/hit_store.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QComboBox;

namespace vyx {

class DetailPanel;
class EcgPanel;
class RankPanel;

class _CompareGroup : public QWidget {
    Q_OBJECT

public:
    // label: the side's name at the head of the live item ("A", "B").
    // report_folders: where reports are listed from, in order; nullopt is
    // REPORTS_DIR then LEGACY_CAPTURES_DIR, as they are at each listing.
    // Starts live with empty panels; loads and emits nothing.
    explicit _CompareGroup(QString label,
                           std::optional<std::vector<std::filesystem::path>> report_folders = std::nullopt);

    // One live update; only while the live item is selected.
    void feed_live(const CharStatsMap& char_stats, const std::vector<std::string>& group_order, double total_f0,
                   double dps, double duration, const HitStore& hit_store);
    // Lists the reports again and returns to live (emits stats_changed).
    void refresh();
    // Re-labels the panels and lists the reports again in the current
    // language; a side that shows a report returns to live.
    void refresh_locale();
    // The ranking and the skill table of both sides show the same columns
    // in the same forms from now on.
    void share_columns_with(_CompareGroup& other);

    double total_f0() const { return _total_f0; }
    double dps() const { return _dps; }

    // Internals, public for the owner's tests.
    void _on_combo_changed(int index);
    void _on_char_selected(const QString& name);
    void _refresh_combo();
    void _load_live();
    void _load_report(const std::filesystem::path& filepath);
    HitStore _build_hit_store() const;

    const std::vector<std::filesystem::path>& _paths() const { return _report_paths; }
    const std::optional<json::Value>& _data() const { return _loaded_data; }
    RankPanel* _rank_panel() const { return _rank; }
    DetailPanel* _detail_panel() const { return _detail; }
    EcgPanel* _ecg_panel() const { return _ecg; }
    QComboBox* _combo_box() const { return _combo; }

signals:
    // total_f0 or dps may have changed.
    void stats_changed();

private:
    bool _report_loaded() const;

    QString _label;
    std::optional<std::vector<std::filesystem::path>> _report_folders;
    std::vector<std::filesystem::path> _report_paths;
    std::optional<json::Value> _loaded_data;
    std::optional<CharStatsMap> _loaded_char_stats;
    HitList _loaded_hits;  // the loaded report's hits as records, file order
    double _total_f0 = 0.0;
    double _dps = 0.0;
    RankPanel* _rank = nullptr;
    DetailPanel* _detail = nullptr;
    EcgPanel* _ecg = nullptr;
    QComboBox* _combo = nullptr;
};

}  // namespace vyx
