#pragma once
// What the menu hands over to the desktop: tray balloons and started
// programs (web pages open through open_web_link). The program uses
// SystemDesktop; tests pass a fake that records the requests. GUI thread
// only.
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

namespace vyx {

class MenuDesktop {
public:
    virtual ~MenuDesktop() = default;

    // A balloon of the tray icon.
    virtual void show_balloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                              int milliseconds) = 0;
    // A detached process from an absolute program path with an argument
    // list (no shell); false when it could not be started.
    virtual bool start_program(const QString& program, const QStringList& arguments, const QString& working_dir) = 0;
};

// Balloons on the given tray icon (none: nothing is shown) and
// QProcess::startDetached.
class SystemDesktop final : public MenuDesktop {
public:
    explicit SystemDesktop(QSystemTrayIcon* tray) : _tray(tray) {}

    void show_balloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                      int milliseconds) override;
    bool start_program(const QString& program, const QStringList& arguments, const QString& working_dir) override;

private:
    QSystemTrayIcon* _tray;
};

}  // namespace vyx
