#pragma once
// The start-up announcement: the greeting and the current release's
// changelog from the update service's announcement file (or the built-in
// list) over a background picture, with an update button that starts the
// updater and an enter button. At start-up it is a gate: only the enter
// button accepts it; Escape and the title bar's close reject it, and the
// program then ends with code 0. From the menu it only informs.
//
// The start-up gate's construction fetches the file on the GUI thread (at
// most 5 s in all), before anything else exists; the menu fetches it on a
// worker and builds the window over the result. GUI thread only, but for
// fetch(); the creator owns the dialog (not deleted on close).
#include <QDialog>
#include <QPixmap>

#include "engine/json/json.h"

class QPushButton;
class QLabel;
class QTextBrowser;
class QVBoxLayout;

namespace vyx {

class AnnouncementDialog : public QDialog {
    Q_OBJECT

public:
    // Fetches the announcement file, then builds the window.
    explicit AnnouncementDialog(QWidget* parent = nullptr);
    // The announcement file as construction fetches it (empty on any
    // failure, after its console line); blocks up to 5 s. Any thread.
    static json::Object fetch();
    // Builds the window over an announcement file already at hand (tests,
    // the gallery); nothing is fetched.
    explicit AnnouncementDialog(json::Object latest, QWidget* parent = nullptr);

    // The game whose traffic is read, in the fixed subtitle.
    static constexpr const char* GAME_TITLE = "Neverness to Everness";

    const json::Object& _latest_file() const { return _latest; }
    QPushButton* _update_button() const { return _btn_update; }
    QPushButton* _enter_button() const { return _btn_enter; }
    QLabel* _greeting() const { return _greeting_label; }
    QTextBrowser* _changelog_area() const { return _changelog; }
    const QPixmap& _background() const { return _bg_pixmap; }

    // The changelog area's rich text for the stored locale.
    QString _build_changelog_html() const;
    // Starts Vyx_Updater.exe from the program folder when it exists, else
    // updater_app/main there; no shell, no arguments, not waited for.
    // Whether a process was started.
    bool _launch_updater();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _setup();
    void _build_ui();
    static void _add_separator(QVBoxLayout* layout);

    json::Object _latest;
    QPixmap _bg_pixmap;
    QPushButton* _btn_update = nullptr;
    QPushButton* _btn_enter = nullptr;
    QLabel* _greeting_label = nullptr;
    QTextBrowser* _changelog = nullptr;
};

}  // namespace vyx
