#pragma once
// HotkeyDialog: records new combinations for the three global hotkeys. Each
// row shows its combination; its record button makes the next key press
// (with Alt, Ctrl and Shift as held) the row's new combination, its clear
// button empties it. Save writes all three to the settings file and has the
// hotkey manager register them again; Cancel, Escape and the close button
// store nothing. While a row records, the manager's system grabs are
// released (else pressing a current hotkey would fire it instead of being
// recorded), and they come back when the recording ends or the dialog
// closes. A combination that another row has is refused with a message.
// GUI thread only.
#include <QDialog>

#include <map>
#include <optional>
#include <string>

class QKeyEvent;
class QLabel;
class QHBoxLayout;
class QPushButton;

namespace vyx {

class HotkeyManager;

// Qt key code to key token ("f1", "enter", ...).
const std::map<int, std::string>& _QT_KEY_MAP();
// Keys that never complete a combination alone.
bool _is_modifier_key(int key);
// The combination a key press records, or nullopt when the key yields no
// token (a modifier alone, Back-Tab, Caps Lock, media keys...).
std::optional<std::string> combination_of(int key, Qt::KeyboardModifiers modifiers);

class HotkeyDialog : public QDialog {
    Q_OBJECT

public:
    // The dialog's own colours (the theme's, as #rrggbb texts).
    static constexpr const char* BG = "#232429";
    static constexpr const char* BG_INPUT = "#1c1d22";
    static constexpr const char* BORDER = "#3c3e46";
    static constexpr const char* TEXT = "#d2d4dc";
    static constexpr const char* TEXT_DIM = "#8c8e96";
    static constexpr const char* ACCENT_HEX = "#fcbe5c";

    // Built with the stored combinations, not shown. hotkey_manager may be
    // null: Save then restarts nothing.
    explicit HotkeyDialog(QWidget* parent = nullptr, HotkeyManager* hotkey_manager = nullptr);
    ~HotkeyDialog() override;

    // Every way out (Save, Cancel, Escape, the close button) ends a
    // recording first, so the grabs come back.
    void done(int result) override;

    bool event(QEvent* e) override;

    // Targets: "overlay", "main", "reset".
    void _start_recording(const std::string& target);
    void _clear(const std::string& target);
    void _handle_key(QKeyEvent* event);
    void _on_save();

    // The row recording now ("" when none), and a row's working combination.
    const std::string& recording_target() const { return _recording_target; }
    const std::string& combination(const std::string& target) const;
    QLabel* key_label(const std::string& target) const { return _key_labels.at(target); }
    QPushButton* record_button(const std::string& target) const { return _record_buttons.at(target); }
    QPushButton* clear_button(const std::string& target) const { return _clear_buttons.at(target); }
    QPushButton* save_button() const { return _save_btn; }
    QPushButton* cancel_button() const { return _cancel_btn; }
    // The refusal of a combination another row has (hidden when none).
    QLabel* message_label() const { return _message; }

private:
    void _load_current();
    void _build_ui();
    void _fit_columns();
    QHBoxLayout* _build_row(const QString& label_text, const std::string& current, const std::string& target);
    std::string& _working(const std::string& target);
    void _end_recording();
    // The row other than target whose combination is the same, if any.
    const char* _row_holding(const std::string& target, const std::string& recorded) const;
    void _show_message(const QString& text);

    HotkeyManager* _hotkey_manager = nullptr;
    std::string _recording_target;  // empty: none
    std::string _hotkey_overlay;
    std::string _hotkey_main;
    std::string _hotkey_reset;
    std::map<std::string, QLabel*> _row_labels;
    std::map<std::string, QLabel*> _key_labels;
    std::map<std::string, QPushButton*> _record_buttons;
    std::map<std::string, QPushButton*> _clear_buttons;
    QPushButton* _save_btn = nullptr;
    QPushButton* _cancel_btn = nullptr;
    QLabel* _message = nullptr;
    bool _grabs_suspended = false;  // by this dialog, for its recording
};

}  // namespace vyx
