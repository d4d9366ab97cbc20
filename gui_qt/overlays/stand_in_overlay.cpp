/*
 * Draws a fixed-size badge and reacts to a right press; everything else is left to QWidget. The
 * tag given at construction goes into the label at each paint, and the menu given later is popped
 * up by the mouse handler. Shutting down only raises a flag: it neither hides nor closes the
 * window.
 */
#include "gui_qt/overlays/stand_in_overlay.h"

#include "engine/bridge/i18n.h"
#include "gui_qt/theme/theme.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace vyx {

StandInOverlay::StandInOverlay(QString tag) : QWidget(nullptr), _tag(std::move(tag)) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(132, 30);
}

void StandInOverlay::set_context_menu(QMenu* menu) { _context_menu = menu; }

void StandInOverlay::shutdown() { _shut_down = true; }

void StandInOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = BG;
    fill.setAlpha(220);
    painter.setPen(QPen(BG_BORDER, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the 1 px border whole inside the 132 x 30 widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(ACCENT);
    painter.setFont(FONT_ZH.value_or(QFont()));
    painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(t("ovl_title")) + QStringLiteral(" · ") + _tag);
}

void StandInOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && _context_menu != nullptr) {
        _context_menu->popup(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace vyx
