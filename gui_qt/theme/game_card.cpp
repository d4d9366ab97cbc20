/*
 * Holds two colours and paints the card in three steps on each paint event: gap ring, outline,
 * content fill. The shapes are derived from the widget's current size, so a resize needs no stored
 * geometry.
 */
#include "gui_qt/theme/game_card.h"

#include "gui_qt/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vyx {

GameCard::GameCard(QWidget* parent, std::optional<QColor> border_color, std::optional<QColor> content_bg)
    : QFrame(parent), _gc_border(border_color.value_or(CARD_BORDER)), _gc_bg(content_bg.value_or(CARD_BG)) {
    setFrameShape(QFrame::NoFrame);
    if (_gc_bg.alpha() < 255) setAttribute(Qt::WA_TranslucentBackground);
}

void GameCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel outline falls on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // For a card 100 pixels wide, r runs from 0.5 to 99.5 and inner from 4.5 to 95.5.
    const QRectF inner = r.adjusted(_INSET, _INSET, -_INSET, -_INSET);

    QPainterPath outer_path;
    outer_path.addRoundedRect(r, OUTER_RADIUS, OUTER_RADIUS);
    QPainterPath inner_path;
    inner_path.addRoundedRect(inner, INNER_RADIUS, INNER_RADIUS);

    painter.setPen(Qt::NoPen);
    painter.setBrush(GAME_GAP_COLOR);
    // The inner shape is cut out so that a translucent content fill shows what lies behind the
    // card, not the gap colour.
    painter.drawPath(outer_path.subtracted(inner_path));

    painter.setPen(QPen(_gc_border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, OUTER_RADIUS, OUTER_RADIUS);

    painter.setPen(Qt::NoPen);
    painter.setBrush(_gc_bg);
    painter.drawRoundedRect(inner, INNER_RADIUS, INNER_RADIUS);
}

}  // namespace vyx
