// Hotkey recording: key events to stored combinations, the row looks,
// clearing, and what Save, Clear and Cancel leave in the settings file.
#include "gui_qt/menu/hotkey_dialog.h"

#include "engine/bridge/hotkey_manager.h"
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "menu_fixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Feeds synthetic key events and button clicks to HotkeyDialog and checks three places where the
// outcome shows: the dialog's rows, the settings file and the hotkey manager. Recording starts
// through a row's button or _start_recording, press delivers the keys, and the row then holds a
// new combination, keeps recording or is cleared. Recorded keys live in the dialog until Save
// writes them, so the save tests build a second dialog to see what was really stored. Settings are
// read when a dialog is built, so a test must have its base folder or rig, and any settings text,
// ready before that.
struct Key {
    // A plain int, so the tables can list a raw code point such as 0x0416 beside Qt's enumerators.
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Delivers the event straight to the dialog and waits for it, so neither focus nor a shown window
// is needed. The result is what the dialog's event handling returned: true means the key was
// handled. No ShortcutOverride is sent first, as real typing would do; that has a test of its own.
bool press(HotkeyDialog& dialog, const Key& k) {
    QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers);
    return QCoreApplication::sendEvent(&dialog, &event);
}

struct KeyCase {
    const char* name;
    // Pressed in order on one dialog. In a case that stores something, the last entry must be the
    // key that completes the combination, because combination_of is checked with that entry alone.
    std::vector<Key> keys;
    const char* stored;  // nullptr: the row is still recording
    // Text of the row's key label, read only when stored is set.
    const char* shown;
};

TEST(HotkeyRecording, KeyEventsToStoredCombinations) {
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // In the first case Shift, Alt and Control each arrive as a key press of their own and leave
    // the row recording; F5 then arrives with all three modifiers and ends it. The stored order is
    // alt, ctrl, shift, whatever order the keys went down in.
    const KeyCase cases[] = {
        {"ctrl shift alt f5 in any order",
         {{Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier}, {Qt::Key_Control, all}, {Qt::Key_F5, all}},
         "alt+ctrl+shift+f5", "ALT+CTRL+SHIFT+F5"},
        {"shift a", {{Qt::Key_A, Qt::ShiftModifier}}, "shift+a", "SHIFT+A"},
        {"a alone", {{Qt::Key_A}}, "a", "A"},
        {"return", {{Qt::Key_Return}}, "enter", "ENTER"},
        {"keypad enter", {{Qt::Key_Enter, Qt::KeypadModifier}}, "enter", "ENTER"},
        {"keypad digit", {{Qt::Key_1, Qt::KeypadModifier}}, "1", "1"},
        {"escape while recording", {{Qt::Key_Escape}}, "esc", "ESC"},
        {"tab", {{Qt::Key_Tab}}, "tab", "TAB"},
        {"ctrl left", {{Qt::Key_Left, Qt::ControlModifier}}, "ctrl+left", "CTRL+LEFT"},
        {"alt space", {{Qt::Key_Space, Qt::AltModifier}}, "alt+space", "ALT+SPACE"},
        {"shifted symbol", {{Qt::Key_Exclam, Qt::ShiftModifier}}, "shift+!", "SHIFT+!"},
        {"meta is never recorded", {{Qt::Key_X, Qt::MetaModifier}}, "x", "X"},
        {"plus key", {{Qt::Key_Plus, Qt::ControlModifier}}, "ctrl++", "CTRL++"},
        {"modifiers alone", {{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Meta, Qt::MetaModifier}, {Qt::Key_Super_L}, {Qt::Key_Super_R}}, nullptr, nullptr},
        {"back-tab", {{Qt::Key_Backtab, Qt::ShiftModifier}}, nullptr, nullptr},
        {"caps lock", {{Qt::Key_CapsLock}}, nullptr, nullptr},
        {"print and pause", {{Qt::Key_Print}, {Qt::Key_Pause}}, nullptr, nullptr},
        {"f13", {{Qt::Key_F13}}, nullptr, nullptr},
        {"media key", {{Qt::Key_VolumeUp}}, nullptr, nullptr},
        {"non-latin letters", {{Qt::Key_Adiaeresis}, {0x0416}}, nullptr, nullptr},
        {"modifier held, then a letter", {{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_K, Qt::ControlModifier}}, "ctrl+k", "CTRL+K"},
    };
    for (const KeyCase& c : cases) {
        test::TempBaseDir base;
        HotkeyDialog dialog;
        // Escape normally rejects a QDialog and Enter can click its default button, so the spy
        // shows that a recording row gets these keys before the dialog acts on them.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog._start_recording("main");
        // Keys that record nothing, such as Caps Lock or F13, must count as handled too.
        for (const Key& k : c.keys) EXPECT_TRUE(press(dialog, k)) << c.name << ": handled while recording";
        if (c.stored == nullptr) {
            EXPECT_EQ(dialog.recording_target(), "main") << c.name;
            // alt+e is the default of main: the base folder is new for each case, so no earlier
            // case can have changed it.
            EXPECT_EQ(dialog.combination("main"), "alt+e") << c.name;
            EXPECT_EQ(dialog.key_label("main")->text().toStdString(), t("hotkey_recording")) << c.name;
        } else {
            EXPECT_EQ(dialog.recording_target(), "") << c.name;
            EXPECT_EQ(dialog.combination("main"), c.stored) << c.name;
            EXPECT_EQ(dialog.key_label("main")->text().toStdString(), c.shown) << c.name;
            EXPECT_TRUE(dialog.record_button("main")->styleSheet().isEmpty()) << c.name;
        }
        EXPECT_EQ(finished.count(), 0) << c.name << ": the dialog stays open";
        // The pure form agrees with the dialog.
        if (c.stored != nullptr) {
            // The last key is enough, since its event carries the modifiers held at that moment.
            EXPECT_EQ(combination_of(c.keys.back().key, c.keys.back().modifiers), c.stored) << c.name;
        }
    }
}

TEST(HotkeyRecording, ShortcutsAreHeldBackOnlyWhileARowRecords) {
    test::TempBaseDir base;
    HotkeyDialog dialog;
    QKeyEvent idle_override(QEvent::ShortcutOverride, Qt::Key_A, Qt::AltModifier);
    // A new event starts out accepted. It is ignored first so that an accepted flag afterwards can
    // only come from the dialog.
    idle_override.ignore();
    QCoreApplication::sendEvent(&dialog, &idle_override);
    EXPECT_FALSE(idle_override.isAccepted());

    dialog._start_recording("overlay");
    QKeyEvent recording_override(QEvent::ShortcutOverride, Qt::Key_A, Qt::AltModifier);
    recording_override.ignore();
    EXPECT_TRUE(QCoreApplication::sendEvent(&dialog, &recording_override));
    EXPECT_TRUE(recording_override.isAccepted());
    EXPECT_EQ(dialog.recording_target(), "overlay") << "an override records nothing";
}

TEST(HotkeyRecording, EscapeWithoutARecordingRowClosesWithoutSaving) {
    test::TempBaseDir base;
    HotkeyDialog dialog;
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    press(dialog, {Qt::Key_Escape});
    EXPECT_EQ(rejected.count(), 1);
    // The base folder starts without a settings file, so its absence proves that nothing was
    // written.
    EXPECT_FALSE(std::filesystem::exists(base.path() / "settings.json"));
}

TEST(HotkeyRecording, RowLooksWhileRecordingClearingAndSwitchingRows) {
    test::TempBaseDir base;
    HotkeyDialog dialog;
    // Taken before any click. It also serves as the expected look of the main row further down, as
    // rows at rest share one style.
    const QString normal = dialog.key_label("overlay")->styleSheet();
    EXPECT_EQ(normal, QStringLiteral("background: #1c1d22; border: 1px solid #3c3e46; border-radius: 4px; padding: 4px;"));
    EXPECT_EQ(dialog.key_label("overlay")->text(), QStringLiteral("ALT+D"));
    EXPECT_EQ(dialog.key_label("reset")->text(), QStringLiteral("F6"));

    dialog.record_button("overlay")->click();
    EXPECT_EQ(dialog.recording_target(), "overlay");
    EXPECT_EQ(dialog.key_label("overlay")->styleSheet(),
              QStringLiteral("background: #1c1d22; border: 1px solid #fcbe5c; border-radius: 4px; padding: 4px; color: #fcbe5c;"));
    // Only the start of the sheet is compared, so the rest of the button's style can change
    // without touching this test.
    EXPECT_TRUE(dialog.record_button("overlay")->styleSheet().startsWith(QStringLiteral("QPushButton { background: #8b4513;")));

    // Another row takes over; the earlier one shows its combination again.
    dialog.record_button("main")->click();
    EXPECT_EQ(dialog.recording_target(), "main");
    EXPECT_EQ(dialog.key_label("overlay")->text(), QStringLiteral("ALT+D"));
    EXPECT_EQ(dialog.key_label("overlay")->styleSheet(), normal);
    EXPECT_TRUE(dialog.record_button("overlay")->styleSheet().isEmpty());

    // Clearing another row leaves the recording alone.
    dialog.clear_button("reset")->click();
    EXPECT_EQ(dialog.combination("reset"), "");
    EXPECT_EQ(dialog.key_label("reset")->text(), QString());
    EXPECT_EQ(dialog.recording_target(), "main");

    // Clearing the recording row ends the recording.
    dialog.clear_button("main")->click();
    EXPECT_EQ(dialog.recording_target(), "");
    EXPECT_EQ(dialog.key_label("main")->styleSheet(), normal);
    EXPECT_TRUE(dialog.record_button("main")->styleSheet().isEmpty());
    // With no row recording, a letter key must not land in the row that recorded last.
    press(dialog, {Qt::Key_Q});
    EXPECT_EQ(dialog.combination("main"), "");

    dialog.record_button("overlay")->click();
    press(dialog, {Qt::Key_G, Qt::AltModifier});
    // A row that has just recorded a key gets an explicit text colour, so its sheet differs from
    // the untouched look in normal.
    EXPECT_EQ(dialog.key_label("overlay")->styleSheet(),
              QStringLiteral("background: #1c1d22; border: 1px solid #3c3e46; border-radius: 4px; padding: 4px; color: #d2d4dc;"));
}

TEST(HotkeyRecording, LayoutAndTexts) {
    test::LocaleGuard guard;
    // Set before the dialog is built, because the texts below are compared with English literals.
    set_locale("en");
    test::TempBaseDir base;
    HotkeyDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hotkey Settings"));
    // At least its 420 x 260, wider where the English texts need it (hotkey_dialog_layout_test).
    EXPECT_GE(dialog.width(), 420);
    EXPECT_GE(dialog.height(), 260);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog.save_button()->text(), QStringLiteral("Save"));
    EXPECT_EQ(dialog.cancel_button()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.record_button("reset")->text(), QStringLiteral("Record"));
    EXPECT_EQ(dialog.clear_button("reset")->text(), QStringLiteral("\u25A0"));
    EXPECT_EQ(dialog.clear_button("reset")->size(), QSize(28, 28));
    // The row names and the hint are looked up among all the labels, so their order does not
    // matter.
    std::vector<QString> labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels.push_back(label->text());
    for (const char* text : {"Toggle Card", "Toggle Main Window", "Reset Stats", "Click \"Record\" then press a key combo"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), QString::fromUtf8(text)), labels.end()) << text;
    }
}

// --- The settings file ------------------------------------------------------

json::Value stored(const char* key) { return read_setting(key, "absent"); }

TEST(HotkeySave, SaveWritesAllThreeAndRestartsTheManager) {
    test::MenuRig rig;
    rig.make_menu();
    HotkeyManager& manager = rig.give_hotkey_manager();
    // The tests compare against this starting count, so sessions opened while the rig was set up
    // do not matter.
    const int sessions = rig.hotkey_platform->sessions();
    {
        HotkeyDialog dialog(nullptr, &manager);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.save_button()->click();
        EXPECT_EQ(accepted.count(), 1);
    }
    EXPECT_EQ(stored("hotkey_overlay"), json::Value("alt+d")) << "unchanged keys are rewritten too";
    EXPECT_EQ(stored("hotkey_main"), json::Value("alt+e"));
    EXPECT_EQ(stored("hotkey_reset"), json::Value("f6"));
    EXPECT_EQ(rig.hotkey_platform->sessions(), sessions + 1) << "registered again";

    {
        HotkeyDialog dialog(nullptr, &manager);
        dialog._start_recording("reset");
        press(dialog, {Qt::Key_F9, Qt::ControlModifier});
        dialog._clear("overlay");
        dialog._start_recording("main");  // Save while recording keeps the old value
        dialog.save_button()->click();
    }
    // Clearing keeps the key in the file. A missing key would read as "absent" here and bring the
    // default back in the next dialog.
    EXPECT_EQ(stored("hotkey_overlay"), json::Value(""));
    EXPECT_EQ(stored("hotkey_main"), json::Value("alt+e"));
    EXPECT_EQ(stored("hotkey_reset"), json::Value("ctrl+f9"));
    // Registered again after the recorded key and at the end.
    EXPECT_EQ(rig.hotkey_platform->sessions(), sessions + 3);
    EXPECT_FALSE(manager.suspended());

    // A cleared row stays empty next time; the default does not come back.
    HotkeyDialog reopened(nullptr, &manager);
    EXPECT_EQ(reopened.combination("overlay"), "");
    EXPECT_EQ(reopened.key_label("overlay")->text(), QString());
    EXPECT_EQ(reopened.key_label("reset")->text(), QStringLiteral("CTRL+F9"));
}

// While a row records, the system grabs are released (so Alt+D reaches the
// dialog instead of toggling the overlay); every way the recording or the
// dialog ends brings them back.
TEST(HotkeySave, RecordingReleasesTheGrabsUntilItEnds) {
    test::MenuRig rig;
    rig.make_menu();
    HotkeyManager& manager = rig.give_hotkey_manager();
    const struct {
        const char* name;
        std::function<void(HotkeyDialog&)> end;
    } cases[] = {
        {"a key recorded", [](HotkeyDialog& d) { press(d, {Qt::Key_G, Qt::AltModifier}); }},
        {"the row cleared", [](HotkeyDialog& d) { d.clear_button("overlay")->click(); }},
        {"save", [](HotkeyDialog& d) { d.save_button()->click(); }},
        {"cancel", [](HotkeyDialog& d) { d.cancel_button()->click(); }},
        {"the close button", [](HotkeyDialog& d) { d.close(); }},
        {"reject", [](HotkeyDialog& d) { d.reject(); }},
    };
    for (const auto& c : cases) {
        // All cases share one manager, so each must leave it resumed for the next one's first
        // check to hold.
        HotkeyDialog dialog(nullptr, &manager);
        dialog.show();
        EXPECT_FALSE(manager.suspended()) << c.name;
        dialog.record_button("overlay")->click();
        EXPECT_TRUE(manager.suspended()) << c.name;
        dialog.record_button("main")->click();  // switching rows keeps them released
        EXPECT_TRUE(manager.suspended()) << c.name;
        // Recording returns to overlay because the clearing case presses that row's button, and it
        // must hit the row that records.
        dialog._start_recording("overlay");
        // Counted after the row switches, so the difference of one belongs to the ending alone.
        // Save both ends the recording and applies the settings, yet may register only once.
        const int sessions = rig.hotkey_platform->sessions();
        c.end(dialog);
        EXPECT_FALSE(manager.suspended()) << c.name;
        EXPECT_EQ(rig.hotkey_platform->sessions(), sessions + 1) << c.name << ": registered once";
    }
    {
        // Held by pointer so that the dialog can be destroyed in mid-recording, with no close or
        // reject before it, and the manager checked afterwards.
        auto dialog = std::make_unique<HotkeyDialog>(nullptr, &manager);
        dialog->_start_recording("reset");
        EXPECT_TRUE(manager.suspended());
        dialog.reset();
        EXPECT_FALSE(manager.suspended()) << "destroyed while recording";
    }
}

// A combination another row has is refused with a message; the row goes on
// recording, and the next free combination is taken.
TEST(HotkeyRecording, CombinationOfAnotherRowIsRefused) {
    const struct {
        const char* name;
        // Written to settings.json before the dialog is built, which is when the rows are filled.
        const char* settings;
        const char* target;
        Key key;
        const char* holder;  // label key of the row that has it
    } cases[] = {
        {"the overlay's alt+d for main", "{}", "main", {Qt::Key_D, Qt::AltModifier}, "hotkey_overlay_label"},
        {"reset's f6 for the overlay", "{}", "overlay", {Qt::Key_F6}, "hotkey_reset_label"},
        {"hand-written text of the same keys", R"({"hotkey_reset": "Shift + Ctrl + K"})", "main",
         {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier}, "hotkey_reset_label"},
    };
    for (const auto& c : cases) {
        test::TempBaseDir base;
        base.write("settings.json", c.settings);
        HotkeyDialog dialog;
        const std::string before = dialog.combination(c.target);
        dialog._start_recording(c.target);
        press(dialog, c.key);
        EXPECT_EQ(dialog.recording_target(), c.target) << c.name;
        EXPECT_EQ(dialog.combination(c.target), before) << c.name;
        // isHidden rather than isVisible: the dialog is never shown here, and a child of an
        // unshown window is not visible even when it is meant to be seen.
        EXPECT_FALSE(dialog.message_label()->isHidden()) << c.name;
        // The expected text is built from the same translations, with the holder's row label put
        // in for {action}, so it fits whichever locale is active.
        EXPECT_EQ(dialog.message_label()->text().toStdString(),
                  QString::fromStdString(t("hotkey_taken"))
                      .replace("{action}", QString::fromStdString(t(c.holder)))
                      .toStdString())
            << c.name;
        // No row holds ctrl+f10 in these cases, so it is accepted and the message goes.
        press(dialog, {Qt::Key_F10, Qt::ControlModifier});
        EXPECT_EQ(dialog.combination(c.target), "ctrl+f10") << c.name;
        EXPECT_TRUE(dialog.message_label()->isHidden()) << c.name;
        // Clearing the row after a refusal takes the message away too.
        dialog._start_recording(c.target);
        // The holder's row has not changed, so the same key is refused a second time.
        press(dialog, c.key);
        EXPECT_FALSE(dialog.message_label()->isHidden()) << c.name;
        dialog._clear(c.target);
        EXPECT_TRUE(dialog.message_label()->isHidden()) << c.name;
    }
    // The row's own combination, and one of a cleared row, are free.
    test::TempBaseDir base;
    HotkeyDialog dialog;
    dialog._start_recording("overlay");
    press(dialog, {Qt::Key_D, Qt::AltModifier});
    EXPECT_EQ(dialog.combination("overlay"), "alt+d");
    // Frees f6 at once, without a Save: a new combination is checked against the rows as they
    // stand in the dialog, not against the file.
    dialog._clear("reset");
    dialog._start_recording("main");
    press(dialog, {Qt::Key_F6});
    EXPECT_EQ(dialog.combination("main"), "f6");
    EXPECT_TRUE(dialog.message_label()->isHidden());
}

TEST(HotkeySave, CancelStoresNothing) {
    test::TempBaseDir base;
    // One value in a spelling the recorder would not produce, one that is not text, and no entry
    // for overlay.
    base.write("settings.json", R"({"hotkey_main": "Ctrl+Shift+X", "hotkey_reset": 5})");
    {
        HotkeyDialog dialog;
        EXPECT_EQ(dialog.key_label("main")->text(), QStringLiteral("CTRL+SHIFT+X")) << "hand-written, shown as is";
        EXPECT_EQ(dialog.key_label("reset")->text(), QStringLiteral("F6")) << "a stored non-text keeps the default";
        dialog._start_recording("overlay");
        // Both recordings succeed but stay in the dialog; Cancel must drop them.
        press(dialog, {Qt::Key_Z});
        dialog._start_recording("main");
        press(dialog, {Qt::Key_Y});
        dialog.cancel_button()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // "absent" is the fallback that stored passes to read_setting, so it means the file has no
    // such key.
    EXPECT_EQ(stored("hotkey_overlay"), json::Value("absent"));
    EXPECT_EQ(stored("hotkey_main"), json::Value("Ctrl+Shift+X"));
    HotkeyDialog reopened;
    EXPECT_EQ(reopened.combination("overlay"), "alt+d");
    EXPECT_EQ(reopened.combination("main"), "Ctrl+Shift+X");

    // Without a manager Save only stores, hand-written text unchanged.
    reopened.save_button()->click();
    // Save does not rewrite a row nobody recorded into the recorder's own form, which would be
    // "ctrl+shift+x".
    EXPECT_EQ(stored("hotkey_main"), json::Value("Ctrl+Shift+X"));
    // The stored 5 is replaced: the row fell back to its default f6, and Save writes what each row
    // holds.
    EXPECT_EQ(stored("hotkey_reset"), json::Value("f6"));
}

}  // namespace
}  // namespace vyx
