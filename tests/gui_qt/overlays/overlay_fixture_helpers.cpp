#include "overlay_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace vyx::test {

namespace {

class IdleEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}
};

}  // namespace

void write_png(const std::filesystem::path& path, int width, int height, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(QString::fromStdString(path.string()), "PNG");
}

void FakeOverlayCore::add(const std::string& name, int64_t hits, double damage) {
    CharStats& stats = snapshot.char_stats[name];
    stats.hits = hits;
    stats.total_f0 = damage;
    if (name != "MOB") {
        snapshot.hit_count += hits;
        snapshot.total_f0 += damage;
    }
}

OverlayWorld::OverlayWorld()
    : core(std::make_unique<VyxCore>([](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
          return std::unique_ptr<CaptureEngine>(new IdleEngine());
      })),
      bridge(std::make_unique<VyxBridge>(*core)) {}

OverlayWorld::~OverlayWorld() = default;

void OverlayWorld::hit(const std::string& name, const std::string& char_id, double elapsed) {
    HitRecord record;
    record.has_core_fields = true;
    record.char_name = name;
    record.elapsed = elapsed;
    record.set_char_id(char_id);
    BridgeEvent event;
    event.hit = &record;
    event.elapsed = elapsed;
    bridge->_emit("hit", event);
}

void OverlayWorld::update() { bridge->_emit("update", BridgeEvent{}); }

void OverlayWorld::reset() { bridge->_emit("reset", BridgeEvent{}); }

void OverlayWorld::session(SessionAction action) {
    SessionTransition transition;
    transition.action = action;
    BridgeEvent event;
    event.session_event = &transition;
    bridge->_emit("session_event", event);
}

QImage render_image(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance && std::abs(qAlpha(pixel) - colour.alpha()) <= tolerance;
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
        if (flags & DirtyOpacity) opacity_ = state.opacity();
    }

    void drawPath(const QPainterPath& path) override { add_shape(transform_.map(path).boundingRect()); }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) add_shape(transform_.mapRect(rects[i]));
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) add_shape(transform_.mapRect(QRectF(rects[i])));
    }
    void drawEllipse(const QRectF& rect) override { add_shape(transform_.mapRect(rect)); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) polygon << points[i];
        add_shape(transform_.map(polygon).boundingRect());
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF&) override {
        record_.pixmaps.push_back({transform_.mapRect(target), pixmap.size(), opacity_});
    }
    void drawTextItem(const QPointF& point, const QTextItem& item) override {
        record_.texts.push_back({item.text(), transform_.map(point), pen_.color(), font_});
    }

private:
    void add_shape(const QRectF& bounds) { record_.shapes.push_back({bounds, brush_, pen_, opacity_}); }

    PaintRecord& record_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    QTransform transform_;
    double opacity_ = 1.0;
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

}  // namespace vyx::test
