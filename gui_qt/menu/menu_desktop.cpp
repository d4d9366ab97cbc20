/*
 * Passes the menu's balloons to the tray icon and its programs to QProcess; a program started
 * detached keeps running after this one ends.
 */
#include "gui_qt/menu/menu_desktop.h"

#include <QProcess>

namespace vyx {

void SystemDesktop::show_balloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                                 int milliseconds) {
    if (_tray != nullptr) _tray->showMessage(title, text, icon, milliseconds);
}

bool SystemDesktop::start_program(const QString& program, const QStringList& arguments, const QString& working_dir) {
    return QProcess::startDetached(program, arguments, working_dir);
}

}  // namespace vyx
