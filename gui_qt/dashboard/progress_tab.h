#pragma once
// The dashboard's stage growth: per game mode, the player's damage on each
// stage tag (session label) from fight to fight as a running best, and a
// table of every tag's best and fight count.
#include <QWidget>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dashboard/dashboard_data.h"

class QComboBox;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

namespace vyx {
class GameCard;
}

namespace vyx::dashboard {

class _LineChart;

struct ModeEntry {
    std::string_view mode;
    const char* title_key;
};
inline constexpr ModeEntry _MODE_ORDER[] = {
    {"advvision", "dashboard_mode_advvision"},
    {"weekly", "dashboard_mode_weekly"},
    {"anomaly_hunt", "dashboard_mode_anomaly_hunt"},
    {"abyss", "dashboard_mode_abyss"},
};

// Tag -> points, in tag (code point) order.
using TagsData = std::map<std::string, std::vector<TagPoint>>;
using TagSessions = std::map<std::string, json::Object>;

class _ModeSubTab : public QWidget {
    Q_OBJECT

public:
    explicit _ModeSubTab(QWidget* parent = nullptr);
    void set_tags(TagsData tags_data, TagSessions sessions_by_tag = {});
    void _on_changed(int index);
    void _show_tag(const std::string& tag);
    void _build_table();

    // The widgets are built on first show or first access: a hidden mode
    // costs the window nothing while it opens.
    QComboBox* combo() {
        _ensure_built();
        return _combo;
    }
    _LineChart* chart() {
        _ensure_built();
        return _chart;
    }
    QTableWidget* table() {
        _ensure_built();
        return _table;
    }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _ensure_built();
    void _apply_tags();

    QComboBox* _combo = nullptr;
    _LineChart* _chart = nullptr;
    GameCard* _table_frame = nullptr;
    QTableWidget* _table = nullptr;
    TagsData _tags_data;
    TagSessions _sessions_by_tag;
    bool _tags_set = false;
};

class _ProgressTab : public QWidget {
    Q_OBJECT

public:
    explicit _ProgressTab(QWidget* parent = nullptr);
    void populate(const _DashboardData& data);

    QTabWidget* mode_tabs() const { return _mode_tabs; }
    _ModeSubTab* sub_tab(std::string_view mode) const;

private:
    QVBoxLayout* _layout = nullptr;
    QTabWidget* _mode_tabs = nullptr;
    std::vector<std::pair<std::string, _ModeSubTab*>> _sub_tabs;
};

}  // namespace vyx::dashboard
