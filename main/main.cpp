// The program entry: no command-line options of its own. The desktop file
// name groups the program's windows, as the application id does on Windows.
#include "main/startup.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    QGuiApplication::setDesktopFileName(QStringLiteral("Vyx.DPSMeter.v4"));
    vyx::main(argc, argv);
}
