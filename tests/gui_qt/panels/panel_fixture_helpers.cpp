#include "panel_fixture.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTextItem>
#include <QWidget>

#include <bit>
#include <cmath>

namespace vyx::test {

void write_png(const std::filesystem::path& path, int width, int height, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(QString::fromStdString(path.string()), "PNG");
}

HitPtr make_hit(const std::string& char_name, double elapsed, double damage, HitEvent event) {
    auto hit = std::make_shared<HitRecord>();
    hit->f0_bits = std::bit_cast<uint32_t>(static_cast<float>(damage));
    hit->event = event;
    hit->has_core_fields = true;
    hit->elapsed = elapsed;
    hit->char_name = char_name;
    return hit;
}

QImage render_image(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

double RecordedText::right() const { return baseline.x() + QFontMetrics(font).horizontalAdvance(text); }

std::vector<RecordedText> PaintRecord::texts_on(double baseline_y) const {
    std::vector<RecordedText> found;
    for (const RecordedText& text : texts) {
        if (std::abs(text.baseline.y() - baseline_y) < 0.01) found.push_back(text);
    }
    std::sort(found.begin(), found.end(),
              [](const RecordedText& a, const RecordedText& b) { return a.baseline.x() < b.baseline.x(); });
    return found;
}

const RecordedText* PaintRecord::find_text(const QString& text) const {
    for (const RecordedText& recorded : texts) {
        if (recorded.text == text) return &recorded;
    }
    return nullptr;
}

namespace {

class RecordingEngine : public QPaintEngine {
public:
    explicit RecordingEngine(PaintRecord& record) : QPaintEngine(QPaintEngine::AllFeatures), record_(record) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        const auto flags = state.state();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        if (flags & DirtyFont) font_ = state.font();
        if (flags & DirtyTransform) transform_ = state.transform();
    }

    void drawPath(const QPainterPath& path) override { add_shape(transform_.map(path)); }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            add_shape(transform_.map(path));
        }
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(QRectF(rects[i]));
            add_shape(transform_.map(path));
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) polygon << points[i];
        QPainterPath path;
        path.addPolygon(polygon);
        add_shape(transform_.map(path));
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF&) override {
        record_.pixmaps.push_back({transform_.mapRect(target), pixmap.size()});
        last_text_ = 0;
    }
    // One drawText of mixed scripts arrives as several items side by side:
    // they are joined back into one text.
    void drawTextItem(const QPointF& point, const QTextItem& item) override {
        const QPointF at = transform_.map(point);
        if (!record_.texts.empty() && last_text_ == record_.texts.size()) {
            RecordedText& previous = record_.texts.back();
            if (previous.baseline.y() == at.y() && std::abs(previous.baseline.x() + run_width_ - at.x()) < 0.01) {
                previous.text += item.text();
                run_width_ += item.width();
                return;
            }
        }
        record_.texts.push_back({item.text(), at, pen_.color(), font_});
        run_width_ = item.width();
        last_text_ = record_.texts.size();
    }

private:
    void add_shape(const QPainterPath& path) {
        record_.shapes.push_back({path.boundingRect(), brush_, pen_, path});
        last_text_ = 0;
    }

    PaintRecord& record_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    QTransform transform_;
    size_t last_text_ = 0;  // texts.size() right after the last text item, 0 after anything else
    double run_width_ = 0.0;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(QSize size, PaintRecord& record) : size_(size), engine_(record) {}
    QPaintEngine* paintEngine() const override { return const_cast<RecordingEngine*>(&engine_); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        switch (metric) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmWidthMM: return size_.width() * 254 / 960;
            case PdmHeightMM: return size_.height() * 254 / 960;
            case PdmNumColors: return 0x7fffffff;
            case PdmDepth: return 32;
            case PdmDpiX:
            case PdmPhysicalDpiX: return static_cast<int>(screen->logicalDotsPerInchX());
            case PdmDpiY:
            case PdmPhysicalDpiY: return static_cast<int>(screen->logicalDotsPerInchY());
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    RecordingEngine engine_;
};

}  // namespace

PaintRecord record_paint(QWidget& widget) {
    PaintRecord record;
    RecordingDevice device(widget.size(), record);
    widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return record;
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) ++count;
    return false;
}

std::unique_ptr<PaintCounter> count_paints(QWidget& widget) {
    auto counter = std::make_unique<PaintCounter>();
    widget.installEventFilter(counter.get());
    return counter;
}

}  // namespace vyx::test
