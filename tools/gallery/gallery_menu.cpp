// Gallery entries of the application menu's windows: the interface choice
// while probing and after its probes, the hotkey dialog at rest and while a
// row records, and the help window.
#include "tools/gallery/gallery.h"

#include "gui_qt/menu/app_menu.h"
#include "gui_qt/menu/hotkey_dialog.h"
#include "gui_qt/menu/interface_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace vyx::gallery {
namespace {

// Probes that take as long as real ones; the results the entries show are
// set by hand. Never destroyed: probe threads may outlive the widgets.
class GalleryEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}
    // Blocks the calling thread for the full timeout and then reports 0, so a dialog opened on
    // this engine stays in its probing state while its picture is taken. It touches no members, so
    // several probe threads can be inside it at once.
    int probe_interface(const std::string&, bool, int, double timeout_s) const override {
        std::this_thread::sleep_for(std::chrono::duration<double>(timeout_s));
        return 0;
    }
};

// The engine is built on the first call, and every dialog here shares that one object. It is held
// by a plain pointer that nothing deletes, so no destructor runs at exit under a thread still
// asleep in a probe.
CaptureEngine& gallery_engine() {
    static auto* engine = new GalleryEngine();
    return *engine;
}

// The dialogs' buttons draw through graphics effects (press feedback),
// which QWidget::render misplaces; grab() draws them as the screen does,
// and the dialogs are opaque, so their picture is the entry.
std::unique_ptr<QWidget> picture_of(QWidget& window) {
    // Has to be set before show(): the window then goes through its normal show and layout without
    // appearing on the desktop.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // Lets events already posted by the constructor and by show() run before the grab, so that
    // pending layout work is in the picture.
    QCoreApplication::processEvents();
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window.grab());
    // Pins the label to the window's size so that no layout can stretch or crop it. The label owns
    // a finished picture and keeps no tie to the window, which callers may destroy right after the
    // return.
    picture->setFixedSize(window.size());
    window.hide();
    return picture;
}

// The order of the rows matters: make_interface_dialog_probed addresses them by index. The second
// row repeats the name eth0 with the PPPoE flag set and no address, and the loopback row carries
// its own port.
std::vector<InterfaceEntry> sample_interfaces() {
    auto entry = [](const char* name, const char* description, const char* ip, bool pppoe, bool loopback, int port) {
        return InterfaceEntry{name, description, ip, pppoe, loopback, port};
    };
    return {entry("eth0", "Intel(R) Ethernet Connection I219-V", "192.168.1.23", false, false, 30031),
            entry("eth0", "Intel(R) Ethernet Connection I219-V (PPPoE)", "", true, false, 30031),
            entry("wlan0", "Intel(R) Wi-Fi 6 AX201", "10.0.0.8", false, false, 30031),
            entry("lo", "代理 port 7890 (Clash)", "127.0.0.1", false, true, 7890),
            entry("docker0", "Docker bridge", "172.17.0.1", false, false, 30031)};
}

std::unique_ptr<QWidget> make_interface_dialog() {
    InterfaceDialog dialog(sample_interfaces(), gallery_engine());
    return picture_of(dialog);
}

std::unique_ptr<QWidget> make_interface_dialog_probed() {
    InterfaceDialog dialog(sample_interfaces(), gallery_engine());
    // One count per row of sample_interfaces(), in the same order: 1284 goes to the first eth0
    // row, 37 to the loopback row and -1 to the Docker row. A row added there needs a count here
    // and a higher loop bound.
    const int counts[] = {1284, 0, 0, 37, -1};
    for (int i = 0; i < 5; ++i) dialog._on_probe_update(i, counts[i]);
    dialog._on_probe_done(true);
    // Selection, button and check box are set directly, after the probe results, so the picture
    // does not depend on what the dialog chooses when its probes end.
    dialog.list()->setCurrentRow(0);
    dialog.select_button()->setEnabled(true);
    dialog.lock_check()->setChecked(true);
    return picture_of(dialog);
}

std::unique_ptr<QWidget> make_hotkey_dialog() {
    HotkeyDialog dialog;
    return picture_of(dialog);
}

std::unique_ptr<QWidget> make_hotkey_dialog_recording() {
    HotkeyDialog dialog;
    // Clearing comes first, and the recording of the other row is left open because no key
    // follows, so both states are in one picture.
    dialog._clear("reset");
    dialog._start_recording("main");
    return picture_of(dialog);
}

std::unique_ptr<QWidget> make_hotkey_dialog_taken() {
    HotkeyDialog dialog;
    dialog._start_recording("main");
    QKeyEvent alt_d(QEvent::KeyPress, Qt::Key_D, Qt::AltModifier);
    // The event is passed straight to the handler, so the dialog needs neither focus nor a running
    // event loop.
    dialog._handle_key(&alt_d);  // the overlay's combination: refused
    return picture_of(dialog);
}

std::unique_ptr<QWidget> make_hotkey_dialog_longest() {
    HotkeyDialog dialog;
    // The long combination is recorded in the overlay row first; only then does the main row start
    // recording, so the picture holds a filled row beside a waiting one.
    dialog._start_recording("overlay");
    QKeyEvent longest(QEvent::KeyPress, Qt::Key_Backspace, Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
    dialog._handle_key(&longest);
    dialog._start_recording("main");
    return picture_of(dialog);
}

std::unique_ptr<QWidget> make_help_window() {
    std::unique_ptr<QWidget> dialog(make_help_dialog());
    // Fits the window to its contents before picture_of fixes the label to that size.
    dialog->adjustSize();
    return picture_of(*dialog);
}

}  // namespace

// Each entry stores a function, so no dialog exists until its entry is built. The entries ending
// in _en use makers that take no language, so the language has to be in force before the maker
// runs.
void add_menu_entries(std::vector<Entry>& list) {
    list.push_back({"interface_dialog", "interface choice while its probes run", make_interface_dialog});
    list.push_back({"interface_dialog_probed", "interface choice after its probes, a row chosen", make_interface_dialog_probed});
    list.push_back({"hotkey_dialog", "hotkey recording dialog with the stored keys", make_hotkey_dialog});
    list.push_back({"hotkey_recording", "hotkey dialog recording one row, another cleared", make_hotkey_dialog_recording});
    list.push_back({"hotkey_taken", "hotkey dialog refusing the overlay's combination for another row",
                    make_hotkey_dialog_taken});
    list.push_back({"hotkey_taken_en", "hotkey dialog in English refusing the overlay's combination", make_hotkey_dialog_taken});
    list.push_back({"hotkey_dialog_en", "hotkey dialog in English", make_hotkey_dialog});
    list.push_back({"hotkey_recording_en", "hotkey dialog in English, the longest combination in one row, another recording",
                    make_hotkey_dialog_longest});
    list.push_back({"help_window", "the menu's help window", make_help_window});
}

}  // namespace vyx::gallery
