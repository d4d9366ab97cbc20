/*
 * Shrinks a widget on a left press and springs it back on release. PressEffect filters the
 * widget's mouse events and runs one reusable animation over the "scale" property of a
 * _ScaleEffect, whose draw paints the widget's picture scaled about its centre. The widget owns
 * both objects, so they go when it goes.
 */
#include "gui_qt/theme/press_feedback.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWidget>

namespace vyx {

_ScaleEffect::_ScaleEffect(QObject* parent) : QGraphicsEffect(parent) {}

void _ScaleEffect::_set_scale(qreal value) {
    _scale = value;
    update();
}

void _ScaleEffect::draw(QPainter* painter) {
    // Values above 1, which OutBack passes through on release, also take this path, so the widget
    // is never drawn enlarged.
    if (_scale >= 0.999) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    if (pixmap.isNull()) return;
    // Logical size: on a display scaled above 1 the pixmap has more device
    // pixels than the widget has logical ones.
    const qreal ratio = pixmap.devicePixelRatio();
    // With a ratio of 2, a pixmap 200 pixels wide is 100 logical units wide, so the centre lies 50
    // right of the offset.
    const QPointF centre(offset.x() + pixmap.width() / ratio / 2.0, offset.y() + pixmap.height() / ratio / 2.0);
    painter->save();
    painter->translate(centre);
    painter->scale(_scale, _scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

PressEffect::PressEffect(QWidget* widget, qreal scale, int press_ms, int release_ms)
    : QObject(widget), _widget(widget), _target_scale(scale), _press_ms(press_ms), _release_ms(release_ms) {
    _effect = new _ScaleEffect(widget);
    // The widget takes ownership, and an effect set on it earlier is deleted.
    widget->setGraphicsEffect(_effect);
    _anim = new QPropertyAnimation(_effect, "scale", this);
    widget->installEventFilter(this);
}

bool PressEffect::eventFilter(QObject* obj, QEvent* event) {
    if (obj != _widget) return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                _animate(_target_scale, _press_ms, QEasingCurve::OutCubic);
            } else {
                _animate(1.0, _release_ms, QEasingCurve::OutBack);
            }
        }
    }
    // Returning false passes the event on, so the widget still handles its clicks.
    return false;
}

void PressEffect::_animate(qreal target, int duration_ms, QEasingCurve::Type easing) {
    _anim->stop();
    _anim->setDuration(duration_ms);
    // Starts from the current scale, so a release in the middle of the press animation turns back
    // without a jump.
    _anim->setStartValue(_effect->property("scale"));
    _anim->setEndValue(target);
    _anim->setEasingCurve(QEasingCurve(easing));
    _anim->start();
}

PressEffect* press_feedback(QWidget* widget, qreal scale, int press_ms, int release_ms) {
    return new PressEffect(widget, scale, press_ms, release_ms);
}

}  // namespace vyx
