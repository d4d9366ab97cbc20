/*
 * Supplies the panel tests with solid-colour PNG files, hit records, widget images and a paint
 * counter. The counter is an event filter that lets events through, so the watched widget still
 * paints.
 */
#include "panel_fixture.h"

#include <QEvent>
#include <QWidget>

#include <bit>

namespace vyx::test {

void write_png(const std::filesystem::path& path, int width, int height, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(QString::fromStdString(path.string()), "PNG");
}

HitPtr make_hit(const std::string& char_name, double elapsed, double damage, HitEvent event) {
    auto hit = std::make_shared<HitRecord>();
    // Damage is kept as the bits of a 32-bit float, so 1.0 becomes 0x3F800000 and finer double
    // digits are lost.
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

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) ++count;
    return false;
}

std::unique_ptr<PaintCounter> count_paints(QWidget& widget) {
    auto counter = std::make_unique<PaintCounter>();
    // The widget does not own the filter: counting ends when the caller drops the returned
    // pointer.
    widget.installEventFilter(counter.get());
    return counter;
}

}  // namespace vyx::test
