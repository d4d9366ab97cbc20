// Gallery entry of the main window's header at its narrowest width, at
// zero and with long numbers (in the current locale), so a reviewer sees the
// controls start after the last pill.
#include "tools/gallery/gallery.h"

#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/theme/theme.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

namespace vyx::gallery {
namespace {

// One header on the window background, shrunk to its minimum, as a picture.
QPixmap narrow_header(bool long_numbers) {
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, BG);
    frame.setPalette(palette);
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new HeaderBar();
    layout->addWidget(header);
    header->set_sniffer_active(true);
    if (long_numbers) header->update_stats(1234567, 9876543210.0, 123456789.0, 1234.5);
    frame.show();
    QCoreApplication::processEvents();
    frame.resize(1, HeaderBar::kHeight);
    QCoreApplication::processEvents();
    QPixmap picture = frame.grab();
    frame.hide();
    return picture;
}

std::unique_ptr<QWidget> make_narrow_headers() {
    auto widget = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(widget.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const bool long_numbers : {false, true}) {
        auto* picture = new QLabel();
        picture->setPixmap(narrow_header(long_numbers));
        layout->addWidget(picture, 0, Qt::AlignLeft);
    }
    return widget;
}

}  // namespace

void add_header_entries(std::vector<Entry>& list) {
    list.push_back({"header_bar_narrow", "HeaderBar at its narrowest, at zero and with long numbers",
                    [] { return make_narrow_headers(); }});
}

}  // namespace vyx::gallery
