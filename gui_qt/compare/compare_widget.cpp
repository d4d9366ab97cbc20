#include "gui_qt/compare/compare_widget.h"

#include "engine/bridge/i18n.h"
#include "gui_qt/theme/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vyx {

CompareWidget::CompareWidget() : QWidget(nullptr) {
    auto* layout = new QVBoxLayout(this);
    _label = new QLabel(this);
    _label->setAlignment(Qt::AlignCenter);
    _label->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
    layout->addWidget(_label);
    refresh_locale();
}

void CompareWidget::refresh() { ++_refresh_count; }

void CompareWidget::feed_live(const CharStatsMap&, const std::vector<std::string>&, double total_f0, double, double,
                              const HitStore&) {
    ++_feed_count;
    _last_total_f0 = total_f0;
}

void CompareWidget::refresh_locale() { _label->setText(QString::fromStdString(t("compare_empty"))); }

}  // namespace vyx
