/*
 * Stacks the summary bar over a splitter with two equal comparison groups and passes calls on to
 * them. Live data, refreshes and language changes go down to both groups; their stats_changed
 * signals come back up, and either one makes the bar take the totals of both sides afresh. No
 * figures are kept here, so the bar follows whatever the groups report.
 */
#include "gui_qt/compare/compare_widget.h"

#include "gui_qt/compare/compare_group.h"
#include "gui_qt/compare/compare_summary_bar.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace vyx {

CompareWidget::CompareWidget() : QWidget(nullptr) { _build(std::nullopt); }

CompareWidget::CompareWidget(std::vector<std::filesystem::path> report_folders) : QWidget(nullptr) {
    _build(std::move(report_folders));
}

// No value leaves the choice of folders to the groups, while an empty list is still a value and is
// passed on as one.
void CompareWidget::_build(std::optional<std::vector<std::filesystem::path>> report_folders) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _summary = new CompareSummaryBar();
    layout->addWidget(_summary);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(4);
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgba(80,82,95,150); width: 4px; }"));
    _group_a = new _CompareGroup(QStringLiteral("A"), report_folders);
    // Side A was given a copy on the line before; the list may be moved from only here, at its
    // last use.
    _group_b = new _CompareGroup(QStringLiteral("B"), std::move(report_folders));
    // Side by side, the two sides read alike: a skill name cut on one side
    // is cut on the other, a column shown on one is shown on the other.
    _group_a->share_columns_with(*_group_b);
    splitter->addWidget(_group_a);
    splitter->addWidget(_group_b);
    // Neither side can be dragged down to nothing, so the comparison keeps both in view.
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    layout->addWidget(splitter, 1);

    // Connected once the bar and both groups exist, since the slot reads all three. Until the
    // first signal the bar holds its initial zeros and shows the hint.
    connect(_group_a, &_CompareGroup::stats_changed, this, &CompareWidget::_update_summary);
    connect(_group_b, &_CompareGroup::stats_changed, this, &CompareWidget::_update_summary);
}

void CompareWidget::feed_live(const CharStatsMap& char_stats, const std::vector<std::string>& group_order,
                              double total_f0, double dps, double duration, const HitStore& hit_store) {
    _group_a->feed_live(char_stats, group_order, total_f0, dps, duration, hit_store);
    _group_b->feed_live(char_stats, group_order, total_f0, dps, duration, hit_store);
}

void CompareWidget::refresh() {
    _group_a->refresh();
    _group_b->refresh();
}

void CompareWidget::refresh_locale() {
    // The bar looks its words up while painting, so a repaint is enough for it; the groups have to
    // re-label themselves.
    _summary->update();
    _group_a->refresh_locale();
    _group_b->refresh_locale();
}

void CompareWidget::_update_summary() {
    _summary->update_stats(_group_a->total_f0(), _group_a->dps(), _group_b->total_f0(), _group_b->dps());
}

}  // namespace vyx
