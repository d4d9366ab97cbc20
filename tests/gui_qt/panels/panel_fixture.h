#pragma once
// Shared by the panel tests: the fixture base directory, hit records, and
// what a widget paints (support/paint_recording.h).
#include <QColor>
#include <QEvent>
#include <QObject>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QBrush>
#include <QRectF>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui_qt/panels/hit_store.h"
#include "support/paint_recording.h"

class QWidget;

namespace vyx::test {

// Characters of the fixture (internal names and their colours).
inline const std::string YUNXIAO = "雲霄";  // avatar file present, #5B9BF0
inline const std::string ZEL = "澤爾";      // avatar listed, file missing, #E0604F
inline const std::string LYNN = "琳恩";     // no avatar, #7BD88F

// The base directory all panel tests run in, made by main before any table
// is read: data/characters.json, data/ge_handles.json, assets/known.png,
// assets/unknown.png (a 30 x 30 magenta square) and assets/char/yunxiao.png
// (a 40 x 40 cyan square).
std::filesystem::path fixture_base_dir();
void write_png(const std::filesystem::path& path, int width, int height, QColor colour);

// A kept hit as the core hands it out.
HitPtr make_hit(const std::string& char_name, double elapsed, double damage,
                HitEvent event = HitEvent::none);

// The widget painted onto a transparent image (nothing behind it).
QImage render_image(QWidget& widget);

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
std::unique_ptr<PaintCounter> count_paints(QWidget& widget);

}  // namespace vyx::test
