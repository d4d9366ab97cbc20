/*
 * Turns the fight reports into one progress page per game mode, each with a tag selector, a chart
 * of the best damage so far and a summary table. _ProgressTab::populate() groups the reports by
 * mode and session label and hands each page its share through set_tags(). A page creates its
 * widgets only when first shown, so set_tags() may come before that: the data is then stored and
 * applied at the end of the build. From there on, new data or a changed selection updates the
 * existing widgets.
 */
#include "gui_qt/dashboard/progress_tab.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/reports/session_labels.h"
#include "engine/settings/i18n.h"
#include "gui_qt/dashboard/dashboard_images.h"
#include "gui_qt/dashboard/line_chart.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/game_card.h"
#include "gui_qt/theme/theme.h"

namespace vyx::dashboard {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Empty when the tag is unknown, its session is empty or no icon path is found; callers then leave
// the entry without an icon.
std::optional<QIcon> session_icon(const TagSessions& sessions, const std::string& tag) {
    auto it = sessions.find(tag);
    if (it == sessions.end() || it->second.empty()) return std::nullopt;
    std::optional<std::filesystem::path> path = get_session_icon_path(it->second);
    if (!path) return std::nullopt;
    return QIcon(to_qstring(*path));
}

}  // namespace

_ModeSubTab::_ModeSubTab(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
}

// Whether this is the first showing has to be noted before _ensure_built(), which sets _combo.
void _ModeSubTab::showEvent(QShowEvent* event) {
    const bool building = _combo == nullptr;
    _ensure_built();
    // Children added while this page is already showing would only appear
    // a turn later.
    if (building)
        for (QWidget* w : {static_cast<QWidget*>(_combo), static_cast<QWidget*>(_chart),
                           static_cast<QWidget*>(_table_frame)})
            w->show();
    QWidget::showEvent(event);
}

// _combo doubles as the built flag, so repeated calls return at once. It is set early in the
// build, which is why the nested calls from _show_tag() and _build_table() do not build again.
void _ModeSubTab::_ensure_built() {
    if (_combo) return;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    _combo = new QComboBox;
    _combo->setMinimumWidth(260);
    connect(_combo, &QComboBox::currentIndexChanged, this, &_ModeSubTab::_on_changed);
    top->addWidget(_combo);
    top->addStretch();
    layout->addLayout(top);
    _chart = new _LineChart;
    layout->addWidget(_chart);
    _table_frame = new GameCard;
    auto* shadow = new QGraphicsDropShadowEffect(_table_frame);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    _table_frame->setGraphicsEffect(shadow);
    auto* inner = new QVBoxLayout(_table_frame);
    const int m = GameCard::_INSET + 12;
    inner->setContentsMargins(m, m, m, m);
    _table = _make_table(0, 3,
                         {qs(t("dashboard_col_mode")), qs(t("dashboard_col_max_dmg")), qs(t("dashboard_col_fights"))});
    QHeaderView* header = _table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    _table->setColumnWidth(1, 140);
    _table->setColumnWidth(2, 80);
    _table->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _table->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
    inner->addWidget(_table);
    layout->addWidget(_table_frame, 1);
    // Applies data that arrived before the page was first shown. It comes last because it needs
    // the chart and the table as well as the selector.
    if (_tags_set) _apply_tags();
}

// Replaces both maps. Before the build it only stores them; afterwards the widgets are refreshed
// right away.
void _ModeSubTab::set_tags(TagsData tags_data, TagSessions sessions_by_tag) {
    _tags_data = std::move(tags_data);
    _sessions_by_tag = std::move(sessions_by_tag);
    _tags_set = true;
    if (_combo) _apply_tags();
}

void _ModeSubTab::_apply_tags() {
    // Clearing and refilling move the current index, and each move would redraw the chart through
    // _on_changed(). With signals blocked, the chart is drawn once, below.
    _combo->blockSignals(true);
    _combo->clear();
    const QString unit = qs(t("dashboard_fights_unit"));
    for (const auto& [tag, points] : _tags_data) {
        QString text = qs(tag) + "  (" + QString::number(points.size()) + " " + unit + ")";
        // The visible text carries the fight count, so the bare tag is stored as item data and
        // serves as the lookup key in _show_tag().
        _combo->addItem(text, qs(tag));
        if (std::optional<QIcon> icon = session_icon(_sessions_by_tag, tag))
            _combo->setItemIcon(_combo->count() - 1, *icon);
    }
    _combo->blockSignals(false);
    if (_combo->count() > 0) _show_tag(_combo->currentData().toString().toStdString());
    _build_table();
}

void _ModeSubTab::_on_changed(int) {
    // Without a current item the data is invalid and converts to an empty string, which is
    // ignored.
    std::string tag = _combo->currentData().toString().toStdString();
    if (!tag.empty()) _show_tag(tag);
}

// Plots the best damage reached so far, not each fight's own value. An unknown or empty tag leaves
// the chart as it is.
void _ModeSubTab::_show_tag(const std::string& tag) {
    _ensure_built();
    auto it = _tags_data.find(tag);
    if (it == _tags_data.end() || it->second.empty()) return;
    ChartPoints running;
    running.reserve(it->second.size());
    double cur_max = 0.0;
    for (const auto& [ts, damage] : it->second) {
        // The running maximum makes the line level or rising: damages 100, 80, 150, 120 become
        // 100, 100, 150, 150. Points are taken in stored order, so the result depends on it.
        cur_max = std::max(cur_max, damage);
        running.emplace_back(ts, cur_max);
    }
    ChartSeries series;
    series.emplace_back(tag, std::move(running));
    _chart->set_data(std::move(series), {{tag, ACCENT.name().toStdString()}});
}

void _ModeSubTab::_build_table() {
    _ensure_built();
    // Header texts follow a language change as the rows do.
    const char* header_keys[] = {"dashboard_col_mode", "dashboard_col_max_dmg", "dashboard_col_fights"};
    for (int c = 0; c < 3; ++c)
        if (QTableWidgetItem* h = _table->horizontalHeaderItem(c)) h->setText(qs(t(header_keys[c])));
    // Rows beyond the new count are discarded, and setItem() deletes the item it replaces, so the
    // table can be refilled in place. Rows follow the same map order as the selector.
    _table->setRowCount(static_cast<int>(_tags_data.size()));
    _table->setIconSize(QSize(20, 20));
    QFont mono(QStringLiteral("JetBrains Mono"));
    mono.setPointSize(10);
    int row = 0;
    for (const auto& [tag, points] : _tags_data) {
        auto* tag_item = new QTableWidgetItem(qs(tag));
        if (std::optional<QIcon> icon = session_icon(_sessions_by_tag, tag)) tag_item->setIcon(*icon);
        _table->setItem(row, 0, tag_item);
        _table->setItem(row, 1, _number_item(best_damage(points), mono, _table->columnWidth(1)));
        auto* fights = new QTableWidgetItem(QString::number(points.size()));
        fights->setTextAlignment(Qt::AlignCenter);
        _table->setItem(row, 2, fights);
        ++row;
    }
}

// Creates one page per _MODE_ORDER entry in that order. populate() relies on this when it
// addresses tabs by their index.
_ProgressTab::_ProgressTab(QWidget* parent) : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(8, 8, 8, 8);
    _layout->setSpacing(0);
    _mode_tabs = new QTabWidget;

    for (const ModeEntry& m : _MODE_ORDER) {
        auto* sub = new _ModeSubTab;
        _mode_tabs->addTab(sub, control_tr(m.title_key));
        _sub_tabs.emplace_back(std::string(m.mode), sub);
    }
    // After the sub-tabs: a sheet set first restyles each one as it is added.
    _mode_tabs->setStyleSheet(
        QString("QTabBar::tab { background: transparent; color: %1; padding: 6px 14px; margin-right: 2px; "
                "border-bottom: 2px solid transparent; font-size: 9pt; }"
                "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }"
                "QTabBar::tab:hover { color: %3; }")
            .arg(TEXT_DIM.name(), ACCENT.name(), TEXT_BRIGHT.name()));
    _layout->addWidget(_mode_tabs);
}

_ModeSubTab* _ProgressTab::sub_tab(std::string_view mode) const {
    for (const auto& [key, sub] : _sub_tabs)
        if (key == mode) return sub;
    return nullptr;
}

// Collects everything in local maps first and then hands it out, so each page is updated once
// however many reports it has.
void _ProgressTab::populate(const _DashboardData& data) {
    const std::string locale(get_locale());
    std::map<std::string, TagsData> by_mode;
    std::map<std::string, TagSessions> sessions_by_mode_tag;
    for (const _ReportSummary& r : data.reports) {
        if (!r.session || r.session->empty()) continue;
        const json::Value* mode_value = r.session->find("mode");
        // A missing or non-text mode becomes an empty string and is skipped below along with
        // "free".
        std::string mode = mode_value && mode_value->as_string() ? *mode_value->as_string() : std::string();
        if (mode == "free" || mode.empty()) continue;
        // Works on a copy, because the mode may be rewritten and the report itself must stay
        // unchanged.
        json::Object session = *r.session;
        // Reports of this mode are counted under "advvision". The session is changed too, before
        // its label is built, so label and icon lookup see the same mode as the grouping.
        if (mode == "high_risk") {
            mode = "advvision";
            session.set("mode", json::Value("advvision"));
        }
        std::string tag = build_session_label(session, locale);
        if (tag.empty()) continue;
        TagsData& tags = by_mode[mode];
        TagSessions& sessions = sessions_by_mode_tag[mode];
        // The first report with a tag supplies the session used for its icon; later ones only add
        // a point. Points keep the order of data.reports, which the chart's running maximum builds
        // on.
        auto [it, inserted] = tags.try_emplace(tag);
        if (inserted) sessions.emplace(tag, std::move(session));
        it->second.emplace_back(r.timestamp, player_damage(r.char_stats));
    }
    // Pages without reports receive empty maps, so tags from an earlier call do not linger. A mode
    // that has no page is left out here.
    for (auto& [mode, sub] : _sub_tabs) {
        auto tags = by_mode.find(mode);
        auto sessions = sessions_by_mode_tag.find(mode);
        sub->set_tags(tags != by_mode.end() ? std::move(tags->second) : TagsData{},
                      sessions != sessions_by_mode_tag.end() ? std::move(sessions->second) : TagSessions{});
    }
    // Titles are looked up again on each call, so they follow a language change.
    for (size_t i = 0; i < std::size(_MODE_ORDER); ++i)
        _mode_tabs->setTabText(static_cast<int>(i), control_tr(_MODE_ORDER[i].title_key));
}

}  // namespace vyx::dashboard
