/*
 * Drives the overlays by hand: events go straight into a bridge whose core has an inert engine.
 * Statistics and events are separate, as add() changes only the fake's snapshot and hit() only
 * emits, so a test needing both calls both. Painted results are rendered to an image and compared
 * pixel by pixel.
 */
#include "overlay_fixture.h"

#include <QImage>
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

// Call once per name: the entry is overwritten while the totals accumulate, so adding 2 hits twice
// leaves 2 in the entry but 4 in hit_count.
void FakeOverlayCore::add(const std::string& name, int64_t hits, double damage) {
    CharStats& stats = snapshot.char_stats[name];
    stats.hits = hits;
    stats.total_f0 = damage;
    if (name != "MOB") {
        snapshot.hit_count += hits;
        snapshot.total_f0 += damage;
    }
}

// The bridge refers to the core, so the core must be built first and destroyed last; the member
// order ensures both.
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
    // Points at a local, so a listener must copy whatever it needs beyond this call.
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
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, spots the widget leaves unpainted stay transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Alpha counts like the colour channels: with tolerance 6, an opaque colour needs a pixel alpha of
// at least 249.
bool near(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance && std::abs(qAlpha(pixel) - colour.alpha()) <= tolerance;
}

}  // namespace vyx::test
