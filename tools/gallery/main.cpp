// vyx-gallery OUT_DIR [NAME...]: see gallery.h.
#include "tools/gallery/gallery.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Headless where there is no display (tests, build machines).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    vyx::gallery::prepare_application();
    return vyx::gallery::run(QApplication::arguments().mid(1));
}
