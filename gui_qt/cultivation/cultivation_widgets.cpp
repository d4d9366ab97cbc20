/*
 * Makes the styled parts the guide's cards are put together from, and the card base class that
 * arranges them. The free helpers return parentless widgets, which pass to the card once they are
 * added to its layout. A subclass fills its card in a fixed order: _begin_fill empties the layout
 * and puts in the title, then _add_no_data or _add_table appends the body below it.
 */
#include "gui_qt/cultivation/cultivation_widgets.h"

#include "engine/settings/i18n.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/theme/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vyx::cultivation {

QPixmap _round_pixmap(const QPixmap& source) {
    const int edge = source.width();
    QPixmap result(edge, edge);
    // A new pixmap starts with undefined content, so without this fill the area outside the circle
    // would show whatever was in memory.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, edge, edge));
    painter.setClipPath(clip);
    painter.drawPixmap(0, 0, source);
    // Ended by hand so that no painter is still active on the pixmap when it is returned.
    painter.end();
    return result;
}

QTableWidget* _make_table(int rows, int cols, const QStringList& headers) {
    auto* table = new QTableWidget(rows, cols);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setShowGrid(false);
    table->verticalHeader()->setDefaultSectionSize(30);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setStyleSheet(table_style());
    return table;
}

void _apply_card_shadow(QFrame* frame) {
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    // The frame takes ownership of the effect and deletes any effect it had before.
    frame->setGraphicsEffect(shadow);
}

QLabel* _section_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(QFont(QString::fromUtf8(CJK_FAMILY.data(), static_cast<qsizetype>(CJK_FAMILY.size())), 10,
                         QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: %1; padding: 4px 0px;").arg(ACCENT.name()));
    return label;
}

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString tr_key(std::string_view key) { return qtext(t(key)); }

SectionCard::SectionCard(QWidget* parent) : GameCard(parent) {
    _apply_card_shadow(this);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(_INSET + 12, _INSET + 8, _INSET + 12, _INSET + 8);
    _layout->setSpacing(4);
}

void SectionCard::_begin_fill(std::string_view title_key) {
    // takeAt(0) shifts the remaining items down, so asking for index 0 until it returns null
    // empties the layout.
    while (QLayoutItem* item = _layout->takeAt(0)) {
        // Hidden at once: until the event loop deletes it, a taken-out
        // widget would still paint over the new content.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt gives up ownership of the item, and deleting a widget's item leaves the widget
        // itself alone, which is why the two are released separately.
        delete item;
    }
    _layout->addWidget(_section_label(tr_key(title_key)));
}

void SectionCard::_add_no_data() {
    auto* label = new QLabel(tr_key("cult_no_data"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
    _layout->addWidget(label);
}

// The fixed height makes the table show every row without scrolling: 2 rows under a 30 px header
// give 30 + 2 * 32 + 4 = 98. The sum counts 32 per row while _make_table sets 30, so the caller
// must first set the table's default section size to the icon size plus 8, as
// _SkillSection::populate does.
void SectionCard::_add_table(QTableWidget* table, int rows) {
    constexpr int row_height = _ITEM_ICON_SIZE + 8;
    int header_height = table->horizontalHeader()->height();
    if (header_height == 0) header_height = 30;
    table->setFixedHeight(header_height + rows * row_height + 4);
    _layout->addWidget(table);
}

}  // namespace vyx::cultivation
