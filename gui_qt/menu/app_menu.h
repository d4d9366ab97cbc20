#pragma once
// The application menu: the one QMenu shared by the tray icon, both
// overlays and the main window's header, and the program's quit.
//
// XXX: a stand-in until the application menu lands: its menu holds only
// "show the main window" and "quit"; no overlay switching, dialogs,
// exports, web pages or gacha uploads, and it does not subscribe to the
// bridge.
#include <QObject>

#include <memory>

#include "engine/bridge/i18n.h"

class QAction;
class QApplication;
class QMenu;
class QSystemTrayIcon;

namespace vyx {

class ClassicOverlay;
class HotkeyManager;
class IdentityStore;
class StandInOverlay;
class VyxBridge;
class VyxCore;
class VyxMainWindow;
class VyxOverlay;

// What the menu works on; it owns none of them.
struct AppMenuParts {
    IdentityStore* identity = nullptr;
    VyxCore* core = nullptr;
    VyxBridge* bridge = nullptr;
    VyxMainWindow* main_win = nullptr;
    VyxOverlay* overlay = nullptr;
    ClassicOverlay* classic_overlay = nullptr;
    QSystemTrayIcon* tray = nullptr;
    QApplication* app = nullptr;
};

class AppMenu : public QObject {
    Q_OBJECT

public:
    // GUI thread, after every window it names exists.
    explicit AppMenu(AppMenuParts parts);
    ~AppMenu() override;

    // The shared menu; owned by this object.
    QMenu* qmenu() const { return _menu.get(); }
    // The classic overlay in classic mode, else the card overlay.
    StandInOverlay* active_overlay() const;
    // Hides the main window when it is visible and active, raises and
    // activates it when visible but not active, else shows it.
    void toggle_main();
    void set_hotkey_manager(HotkeyManager* manager);

    // The quit action: main window, overlays, hotkeys, bridge, core (which
    // saves the running fight), tray icon, then the end of the event loop
    // with code 0; every step runs even when one before it fails.
    void _shutdown();
    // Locale change: re-labels the menu and the tray tool tip, then the
    // main window and the overlays.
    void _refresh_locale();

private:
    AppMenuParts _parts;
    std::unique_ptr<QMenu> _menu;
    QAction* _show_main = nullptr;
    QAction* _quit = nullptr;
    HotkeyManager* _hotkeys = nullptr;
    bool _classic_mode = false;
    LocaleChangeSubscription _locale_subscription;
};

}  // namespace vyx
