/*
 * Turns named widget factories into PNG files. run collects the entries, and for each requested
 * name it makes the widget, has render draw it off screen, then encodes the image in memory and
 * writes it out. Widgets are built only when asked for, so listing the names creates none. The
 * locale is shared by the whole process, so run switches it around a single entry and puts it
 * back.
 */
#include "tools/gallery/gallery.h"

#include "engine/base/file_io.h"
#include "engine/settings/i18n.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>

#include <algorithm>
#include <cstdio>

namespace vyx::gallery {

// The order of these calls is the order of the listing. run takes the first entry whose name
// matches, so names have to be unique across the subsystems.
std::vector<Entry> entries() {
    std::vector<Entry> list;
    add_theme_entries(list);
    add_panels_entries(list);
    add_main_window_entries(list);
    add_header_entries(list);
    add_cultivation_entries(list);
    add_menu_entries(list);
    add_online_entries(list);
    add_reports_entries(list);
    add_compare_entries(list);
    add_dashboard_entries(list);
    add_gacha_entries(list);
    add_overlays_entries(list);
    return list;
}

void prepare_application() {
    qApp->setStyleSheet(global_qss());
    init_locale();
    load_fonts();
}

QImage render(QWidget& widget) {
    // Shown off screen so that layouts and style sheets take effect.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Handles the pending layout and polish events before the size is read below.
    QCoreApplication::processEvents();
    const qreal ratio = widget.devicePixelRatioF();
    // The image is measured in device pixels: a widget of 1100 x 460 at ratio 2 needs 2200 x 920.
    // Setting the ratio on the image keeps painting in the widget's own units.
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Qt offsets a child drawn through its effect's drawSource twice when a
    // parent is rendered into an image; a press effect at rest draws the
    // widget unchanged, so it is switched off for the picture.
    std::vector<_ScaleEffect*> resting;
    for (_ScaleEffect* effect : widget.findChildren<_ScaleEffect*>()) {
        // Effects caught in mid-press keep their scaling in the picture. Effects that were already
        // disabled are not collected, so the loop after the drawing does not switch them on.
        if (effect->isEnabled() && effect->_get_scale() >= 0.999) {
            effect->setEnabled(false);
            resting.push_back(effect);
        }
    }
    // Leaving out DrawWindowBackground is what keeps unpainted areas transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (_ScaleEffect* effect : resting) effect->setEnabled(true);
    widget.hide();
    return image;
}

namespace {

void list_names(const std::vector<Entry>& list) {
    for (const Entry& entry : list) std::printf("%-16s %s\n", entry.name.c_str(), entry.description.c_str());
}

}  // namespace

int run(const QStringList& arguments) {
    const std::vector<Entry> list = entries();
    if (arguments.size() < 2) {
        if (arguments.isEmpty()) std::fprintf(stderr, "usage: vyx-gallery OUT_DIR [NAME...]\n");
        list_names(list);
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString out_dir = arguments.front();
    if (!QDir().mkpath(out_dir)) {
        std::fprintf(stderr, "[gallery] cannot create %s\n", out_dir.toUtf8().constData());
        return 1;
    }
    // Holds the worst outcome so far: a failed name does not stop the rest, and a later 1 cannot
    // replace a 2.
    int result = 0;
    for (const QString& name : arguments.mid(1)) {
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [&](const Entry& e) { return QString::fromStdString(e.name) == name; });
        if (entry == list.end()) {
            std::fprintf(stderr, "[gallery] unknown widget: %s\n", name.toUtf8().constData());
            result = std::max(result, 2);
            continue;
        }
        const std::string previous(get_locale());
        const bool english = entry->name.ends_with("_en");
        // The locale changes before make, because texts may be fixed while the widget is built,
        // and comes back only after the widget is destroyed.
        if (english) set_locale("en");
        std::unique_ptr<QWidget> widget = entry->make();
        const QImage image = render(*widget);
        widget.reset();
        if (english) set_locale(previous);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const std::string path = (QDir(out_dir).filePath(name + QStringLiteral(".png"))).toStdString();
        if (!image.save(&buffer, "PNG")) {
            std::fprintf(stderr, "[gallery] cannot encode %s\n", path.c_str());
            result = std::max(result, 1);
            continue;
        }
        const WriteResult written = write_file_atomic(path, std::string_view(bytes.constData(), bytes.size()));
        if (!written.ok) {
            std::fprintf(stderr, "[gallery] %s\n", written.error.c_str());
            result = std::max(result, 1);
            continue;
        }
        std::printf("[gallery] %s (%dx%d)\n", path.c_str(), image.width(), image.height());
    }
    return result;
}

}  // namespace vyx::gallery
