/*
 * Shows damage over time as one line, with a row of round filter buttons above the chart.
 * populate() stores a pointer to the caller's data and rebuilds the buttons; a click goes to
 * _select_char(), which records the choice and restyles the row. Both end in _refresh_chart(),
 * which turns the stored points into at most one series. The data is not copied, so the object
 * given to populate() must stay alive while the tab can still be clicked, or until another
 * populate() replaces it.
 */
#include "gui_qt/dashboard/trend_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/combat/characters.h"
#include "engine/settings/i18n.h"
#include "gui_qt/dashboard/dashboard_images.h"
#include "gui_qt/dashboard/line_chart.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

namespace vyx::dashboard {

_TrendTab::_TrendTab(QWidget* parent) : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(16, 16, 16, 16);
    _layout->setSpacing(12);
    _avatar_row = new QHBoxLayout;
    _avatar_row->setSpacing(6);
    _avatar_row->setContentsMargins(0, 0, 0, 0);
    _filter_label = new QLabel(QString::fromStdString(t("dashboard_trend_filter")));
    QFont f(QStringLiteral("Microsoft JhengHei UI"));
    f.setPointSize(9);
    _filter_label->setFont(f);
    _filter_label->setStyleSheet(QString("color: %1;").arg(TEXT_DIM.name()));
    _avatar_row->addWidget(_filter_label);
    _avatar_row->addStretch();
    _layout->addLayout(_avatar_row);
    _chart = new _LineChart;
    _layout->addWidget(_chart);
}

// The radius of 17 is half of the 34 pixel button size set in populate(), which makes the buttons
// circles; change both together.
QString _TrendTab::_btn_style(bool active) {
    if (active)
        return QString("QToolButton { background: %1; border: 2px solid %1; border-radius: 17px; }").arg(ACCENT.name());
    return QString(
               "QToolButton { background: %1; border: 1px solid %2; border-radius: 17px; }"
               "QToolButton:hover { border: 1px solid %3; }")
        .arg(CARD_BG.name(), CARD_BORDER.name(), ACCENT.name());
}

void _TrendTab::populate(const _DashboardData& data) {
    _data = &data;
    // Back to the ALL view, in step with the ALL button that is created checked below.
    _active_char.reset();
    // The label follows a language change too, since the window refills the
    // tab after every change.
    _filter_label->setText(QString::fromStdString(t("dashboard_trend_filter")));
    // deleteLater() frees a button only once control is back in the event loop, so it is taken out
    // of the row and hidden first, or old and new buttons would show together.
    for (auto& [key, button] : _char_buttons) {
        _avatar_row->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    _char_buttons.clear();
    auto* all = new QToolButton;
    all->setText("ALL");
    all->setFixedSize(34, 34);
    all->setCheckable(true);
    all->setChecked(true);
    all->setStyleSheet(_btn_style(true));
    connect(all, &QToolButton::clicked, this, [this] { _select_char(std::nullopt); });
    // Position 0 holds the label, so ALL goes to 1 and character i to i + 2 (the third one, i = 2,
    // to 4). The stretch stays last and keeps the row to the left.
    _avatar_row->insertWidget(1, all);
    _char_buttons.emplace_back("_all", all);
    const size_t count = std::min<size_t>(data.trend_chars.size(), 12);
    for (size_t i = 0; i < count; ++i) {
        // A copy, because the click handler captures the name and runs long after this loop.
        const std::string c = data.trend_chars[i];
        auto* button = new QToolButton;
        button->setFixedSize(34, 34);
        button->setCheckable(true);
        QString display = QString::fromStdString(display_char_name(c));
        button->setToolTip(display);
        if (std::optional<QPixmap> pix = _get_avatar_pixmap(c, 28)) {
            button->setIcon(QIcon(_round_pixmap(*pix)));
            button->setIconSize(QSize(28, 28));
        } else {
            // Without an avatar the first two characters of the display name stand in for it.
            button->setText(display.left(2));
        }
        button->setStyleSheet(_btn_style(false));
        connect(button, &QToolButton::clicked, this, [this, c] { _select_char(c); });
        _avatar_row->insertWidget(static_cast<int>(i) + 2, button);
        _char_buttons.emplace_back(c, button);
    }
    _refresh_chart();
}

// An empty optional selects ALL. Clicking a checkable button toggles it, so the checked state is
// set again on every button; a second click on the active one therefore leaves it checked.
void _TrendTab::_select_char(std::optional<std::string> char_name) {
    _active_char = std::move(char_name);
    for (auto& [key, button] : _char_buttons) {
        bool active = (key == "_all" && !_active_char) || (_active_char && key == *_active_char);
        button->setChecked(active);
        button->setStyleSheet(_btn_style(active));
    }
    _refresh_chart();
}

void _TrendTab::_refresh_chart() {
    if (!_data || _data->trend_points.empty()) return;
    ChartSeries series;
    ChartColors colors;
    if (!_active_char) {
        ChartPoints pts;
        pts.reserve(_data->trend_points.size());
        for (const TrendPoint& p : _data->trend_points) pts.emplace_back(p._ts, p._total);
        series.emplace_back("_total", std::move(pts));
        colors["_total"] = ACCENT.name().toStdString();
    } else {
        const std::string& a = *_active_char;
        ChartPoints pts;
        for (const TrendPoint& p : _data->trend_points) {
            // A report without a value for this character counts as 0 and is left out: 500, none,
            // 700 gives two points, not a dip to zero.
            double v = p.value(a).value_or(0.0);
            if (v > 0) pts.emplace_back(p._ts, v);
        }
        // With no points left, the chart is handed an empty series list instead of a series
        // without points.
        if (!pts.empty()) {
            series.emplace_back(a, std::move(pts));
            auto it = CHAR_COLORS().find(a);
            colors[a] = it != CHAR_COLORS().end() ? it->second : "#ccc";
        }
    }
    _chart->set_data(std::move(series), std::move(colors));
}

}  // namespace vyx::dashboard
