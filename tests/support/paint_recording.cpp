/*
 * Renders a widget onto a paint device that makes no pixels and passes each drawing call to a
 * listener. The device answers size and resolution queries from the widget and hands out an
 * engine. The engine reads the active painter's state at each call, maps the geometry to device
 * coordinates and reports text, pictures and shapes in the order they are painted. A bundled
 * listener collects these into a record that tests can search by baseline or by string. The engine
 * remembers where the last text ended, so pieces drawn end to end can be joined.
 */
#include "support/paint_recording.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vyx::test {
namespace {

class RecordingEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating transforms or opacity itself, so
    // coordinates arrive untransformed and the handlers below must map them.
    RecordingEngine(const QPaintDevice& device, PaintListener& listener)
        : QPaintEngine(QPaintEngine::AllFeatures), device_(device), listener_(listener) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // What is drawn reads the painter's state itself.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF&) override {
        picture(target, pixmap.size());
    }
    // Only the source part of an image is drawn.
    void drawImage(const QRectF& target, const QImage&, const QRectF& source, Qt::ImageConversionFlags) override {
        picture(target, source.size().toSize());
    }
    // One picture over the whole target, not one per tile.
    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap, const QPointF&) override {
        picture(target, pixmap.size());
    }

    void drawPath(const QPainterPath& path) override { shape(path, false); }
    void drawRects(const QRectF* rects, int count) override {
        // Each rectangle is reported as a shape of its own, so a call with three gives three.
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            shape(path, false);
        }
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(QRectF(rects[i]));
            shape(path, false);
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        shape(path, mode == PolylineMode);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QList<QPointF> floats;
        for (int i = 0; i < count; ++i) floats.append(points[i]);
        drawPolygon(floats.constData(), count, mode);
    }

    void drawTextItem(const QPointF& point, const QTextItem& item) override {
        if (painter() == nullptr) return;
        const PaintState now = state();
        const QString text = item.text();
        // Measured against the recording device so that its resolution applies. The bounds are
        // relative to the baseline origin, hence the shift by point before mapping.
        QRectF ink = QFontMetricsF(item.font(), &device_).tightBoundingRect(text);
        ink = text.trimmed().isEmpty() || ink.isEmpty() ? QRectF() : now.transform.mapRect(ink.translated(point));
        const QPointF start = now.transform.map(point);
        // Compared in device coordinates, with a tolerance for rounding. Untransformed, a piece at
        // x 10 of width 30 ends at 40: the next one continues it if it starts at 40 on the same
        // baseline, but not at 40.5.
        const bool continues = last_was_text_ && std::abs(start.y() - pen_end_.y()) < 0.01 &&
                               std::abs(start.x() - pen_end_.x()) < 0.01;
        // Must follow the comparison above, which needs the previous item's end.
        pen_end_ = now.transform.map(point + QPointF(item.width(), 0));
        last_was_text_ = true;
        listener_.text(text, start, ink, continues, now);
    }

private:
    PaintState state() const {
        const QPainter* p = painter();
        PaintState now;
        now.transform = p->deviceTransform();
        now.pen = p->pen();
        now.brush = p->brush();
        now.font = p->font();
        now.opacity = p->opacity();
        // The painter gives its clip path in logical coordinates, so it is mapped like the
        // geometry; without clipping the rectangle stays null.
        if (p->hasClipping()) now.clip = now.transform.map(p->clipPath()).boundingRect();
        now.widget = dynamic_cast<QWidget*>(p->device());
        return now;
    }

    void picture(const QRectF& target, QSize size) {
        // Cleared before the early return, so that any picture breaks a run of text; shape() does
        // the same.
        last_was_text_ = false;
        if (painter() == nullptr) return;
        const PaintState now = state();
        listener_.picture(now.transform.mapRect(target), size, now);
    }

    void shape(const QPainterPath& path, bool polyline) {
        last_was_text_ = false;
        if (painter() == nullptr) return;
        const PaintState now = state();
        listener_.shape(now.transform.map(path), polyline, now);
    }

    const QPaintDevice& device_;
    PaintListener& listener_;
    bool last_was_text_ = false;
    QPointF pen_end_;  // where the last text item ended, device coordinates
};

// A device the size of the widget, at its resolution, whose engine only
// records.
class RecordingDevice : public QPaintDevice {
public:
    // The engine gets a reference to a device still under construction, which works because its
    // constructor only stores it.
    RecordingDevice(QWidget& widget, PaintListener& listener) : widget_(widget), engine_(*this, listener) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return widget_.width();
            case PdmHeight: return widget_.height();
            case PdmWidthMM: return widget_.widthMM();
            case PdmHeightMM: return widget_.heightMM();
            case PdmNumColors: return 0x7fffffff;
            case PdmDepth: return 32;
            case PdmDpiX: return widget_.logicalDpiX();
            case PdmDpiY: return widget_.logicalDpiY();
            case PdmPhysicalDpiX: return widget_.physicalDpiX();
            case PdmPhysicalDpiY: return widget_.physicalDpiY();
            // A ratio of 1 keeps one device unit equal to one widget unit; the scaled metric below
            // is the same 1.0 in Qt's fixed-point form.
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QWidget& widget_;
    // Mutable because paintEngine() is const yet must return a non-const pointer.
    mutable RecordingEngine engine_;
};

class RecordListener : public PaintListener {
public:
    explicit RecordListener(PaintRecord& record) : record_(record) {}

    void text(const QString& text, QPointF baseline, QRectF, bool continues, const PaintState& state) override {
        // A joined string keeps the baseline, pen and font of its first piece. The empty check
        // protects back().
        if (continues && !record_.texts.empty()) {
            record_.texts.back().text += text;
            return;
        }
        record_.texts.push_back({text, baseline, state.pen.color(), state.font});
    }
    void picture(const QRectF& target, QSize size, const PaintState& state) override {
        record_.pixmaps.push_back({target, size, state.opacity});
    }
    void shape(const QPainterPath& path, bool, const PaintState& state) override {
        // The bounds are those of the path alone; the pen's width is not added.
        record_.shapes.push_back({path.boundingRect(), state.brush, state.pen, path, state.opacity});
    }

private:
    PaintRecord& record_;
};

}  // namespace

void record_painting(QWidget& widget, PaintListener& listener, QWidget::RenderFlags flags) {
    RecordingDevice device(widget, listener);
    // An empty region means the whole widget. The listener is called during this render, and the
    // device is gone once it returns.
    widget.render(&device, QPoint(), QRegion(), flags);
}

double RecordedText::right() const { return baseline.x() + QFontMetrics(font).horizontalAdvance(text); }

// Returns copies, so sorting leaves the record in painting order. A baseline of 20.005 matches 20,
// one of 20.02 does not.
std::vector<RecordedText> PaintRecord::texts_on(double baseline_y) const {
    std::vector<RecordedText> found;
    for (const RecordedText& text : texts) {
        if (std::abs(text.baseline.y() - baseline_y) < 0.01) found.push_back(text);
    }
    std::sort(found.begin(), found.end(),
              [](const RecordedText& a, const RecordedText& b) { return a.baseline.x() < b.baseline.x(); });
    return found;
}

// Needs the whole joined string to match and returns the first in painting order, or null. The
// pointer refers into texts, so it lasts only while the record lives and that vector is unchanged.
const RecordedText* PaintRecord::find_text(const QString& text) const {
    for (const RecordedText& recorded : texts) {
        if (recorded.text == text) return &recorded;
    }
    return nullptr;
}

PaintRecord record_paint(QWidget& widget) {
    PaintRecord record;
    RecordListener listener(record);
    // The default empty flags leave out child widgets as well as the background, since
    // DrawChildren is not set.
    record_painting(widget, listener);
    return record;
}

}  // namespace vyx::test
