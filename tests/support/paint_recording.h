// The widget tests' one recording paint device: it draws nothing and tells a
// listener what a widget tree paints on it, in painting order and in the
// painted top widget's coordinates. The layout check listens for marks; the
// panel and overlay tests take the paint record below.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <vector>

namespace vyx::test {

// The painter's state when something was drawn.
struct PaintState {
    QTransform transform;  // logical to device coordinates
    QPen pen;
    QBrush brush;
    QFont font;
    double opacity = 1.0;
    QRectF clip;                // bounds of the painter's clip, device coordinates; null for none
    QWidget* widget = nullptr;  // the widget whose painter drew; null for another device
};

class PaintListener {
public:
    virtual ~PaintListener() = default;
    // Glyphs in one font from baseline (device coordinates), their ink the
    // tight bounds (empty for a blank piece). `continues`: the text drawn
    // just before this, with nothing else between, ended on the same
    // baseline where this begins: the pieces one string of mixed scripts is
    // split into (one per font).
    virtual void text(const QString& text, QPointF baseline, QRectF ink, bool continues, const PaintState& state) = 0;
    // A pixmap or image of `size` drawn into target (device coordinates),
    // tiled or not.
    virtual void picture(const QRectF& target, QSize size, const PaintState& state) = 0;
    // A path, rectangles, an ellipse, a polygon or lines, in device
    // coordinates; `polyline`: an open line, never filled.
    virtual void shape(const QPainterPath& path, bool polyline, const PaintState& state) = 0;
};

// Renders widget with flags onto a device of its size and resolution.
void record_painting(QWidget& widget, PaintListener& listener, QWidget::RenderFlags flags = {});

// The panel and overlay tests' record of one painting, the pieces of one
// string joined again.
struct RecordedText {
    QString text;
    QPointF baseline;  // device coordinates of the baseline's left end
    QColor pen;
    QFont font;
    double right() const;  // baseline x + advance in font
};

struct RecordedPixmap {
    QRectF target;  // device coordinates
    QSize size;
    double opacity = 1.0;
};

struct RecordedShape {
    QRectF bounds;  // device coordinates
    QBrush brush;
    QPen pen;
    QPainterPath path;  // device coordinates
    double opacity = 1.0;
};

struct PaintRecord {
    std::vector<RecordedText> texts;
    std::vector<RecordedPixmap> pixmaps;
    std::vector<RecordedShape> shapes;

    // Texts whose baseline lies at y, left to right.
    std::vector<RecordedText> texts_on(double baseline_y) const;
    const RecordedText* find_text(const QString& text) const;
};

// Paints widget (without its background) onto a recording device of its size.
PaintRecord record_paint(QWidget& widget);

}  // namespace vyx::test
