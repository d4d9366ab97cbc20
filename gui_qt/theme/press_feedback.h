#pragma once
// Press feedback: while the left button is held on a widget it shrinks a
// little about its centre, and springs back on release. The widget's own
// behaviour is untouched: the feedback only watches its mouse events (never
// consumes one) and draws it through a graphics effect, which replaces any
// effect the widget had. GUI thread only.
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QObject>

class QPropertyAnimation;
class QWidget;

namespace vyx {

// Draws its source scaled about the source's centre; at 0.999 or more it
// draws the source unchanged, so the spring-back's overshoot never shows
// the widget larger than it is.
class _ScaleEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ _get_scale WRITE _set_scale)

public:
    explicit _ScaleEffect(QObject* parent = nullptr);

    qreal _get_scale() const { return _scale; }
    // Stores the value and asks for a repaint, on every write.
    void _set_scale(qreal value);

protected:
    void draw(QPainter* painter) override;

private:
    qreal _scale = 1.0;
};

// A child object of the widget it serves, living as long as the widget.
class PressEffect : public QObject {
    Q_OBJECT

public:
    PressEffect(QWidget* widget, qreal scale = 0.94, int press_ms = 60, int release_ms = 120);

    bool eventFilter(QObject* obj, QEvent* event) override;

    _ScaleEffect* effect() const { return _effect; }
    QPropertyAnimation* animation() const { return _anim; }

private:
    // From the scale shown now, so an interrupted press or release goes on
    // from there.
    void _animate(qreal target, int duration_ms, QEasingCurve::Type easing);

    QWidget* _widget = nullptr;
    qreal _target_scale = 0.94;
    _ScaleEffect* _effect = nullptr;
    QPropertyAnimation* _anim = nullptr;
    int _press_ms = 60;
    int _release_ms = 120;
};

// Call right after making the widget; the result may be dropped.
PressEffect* press_feedback(QWidget* widget, qreal scale = 0.94, int press_ms = 60, int release_ms = 120);

}  // namespace vyx
