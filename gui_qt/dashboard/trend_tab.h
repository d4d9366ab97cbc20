#pragma once
// The dashboard's damage growth: the total damage of every report (ALL) or
// one character's damage in the reports where it dealt damage, over time;
// an avatar row of ALL and the twelve most used characters picks the view.
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dashboard/dashboard_data.h"

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vyx::dashboard {

class _LineChart;

class _TrendTab : public QWidget {
    Q_OBJECT

public:
    explicit _TrendTab(QWidget* parent = nullptr);
    void populate(const _DashboardData& data);
    void _select_char(std::optional<std::string> char_name);
    void _refresh_chart();
    static QString _btn_style(bool active);

    _LineChart* chart() const { return _chart; }
    const std::vector<std::pair<std::string, QToolButton*>>& char_buttons() const { return _char_buttons; }
    const std::optional<std::string>& active_char() const { return _active_char; }

private:
    QVBoxLayout* _layout = nullptr;
    QHBoxLayout* _avatar_row = nullptr;
    QLabel* _filter_label = nullptr;
    _LineChart* _chart = nullptr;
    const _DashboardData* _data = nullptr;
    std::optional<std::string> _active_char;
    std::vector<std::pair<std::string, QToolButton*>> _char_buttons;
};

}  // namespace vyx::dashboard
