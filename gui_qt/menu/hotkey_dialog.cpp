/*
 * Edits working copies of three hotkey texts and writes them to the settings only on Save. The
 * constructor fills the copies with defaults, lays the stored texts over them, builds one row per
 * kRows entry and then measures the columns; each step needs the one before it. While
 * _recording_target is not empty, event() hands key presses to _handle_key, which turns a press
 * into text, compares it with the other rows and stores or refuses it. _grabs_suspended pairs the
 * hotkey manager's suspend() with one resume(), whichever way the recording or the dialog ends.
 */
#include "gui_qt/menu/hotkey_dialog.h"

#include "engine/bridge/hotkey_manager.h"
#include "engine/bridge/hotkey_settings.h"
#include "engine/settings/i18n.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vyx {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QFont cjk_font(int points, bool bold = false) {
    QFont font(qs(std::string(CJK_FAMILY)), points);
    font.setBold(bold);
    return font;
}

// A row: its target, settings key and label key.
struct RowSpec {
    // Key of the dialog's widget maps and the name _working() chooses a text by.
    const char* target;
    const char* settings_key;
    const char* label_key;
};
// Also the order of the rows on screen. A further row needs its own branch in _working(), a line
// in the constructor's defaults loop and an entry in _on_save(), as those name the three texts one
// by one.
constexpr RowSpec kRows[] = {
    {"overlay", "hotkey_overlay", "hotkey_overlay_label"},
    {"main", "hotkey_main", "hotkey_main_label"},
    {"reset", "hotkey_reset", "hotkey_reset_label"},
};

QString dialog_sheet() {
    return QStringLiteral(
               "QDialog { background: %1; color: %2; }"
               "QLabel { background: transparent; color: %2; }"
               "QPushButton { background: #2a2b30; color: %2; border: 1px solid %3; border-radius: 4px; "
               "padding: 6px 16px; }"
               "QPushButton:hover { background: #35363c; }")
        .arg(HotkeyDialog::BG, HotkeyDialog::TEXT, HotkeyDialog::BORDER);
}

// With a null colour the sheet sets no text colour, so the QLabel rule of the dialog's own sheet
// still decides it.
QString key_label_sheet(const char* border, const char* colour) {
    QString sheet = QStringLiteral("background: %1; border: 1px solid %2; border-radius: 4px; padding: 4px;")
                        .arg(HotkeyDialog::BG_INPUT, border);
    if (colour != nullptr) sheet += QStringLiteral(" color: %1;").arg(colour);
    return sheet;
}
QString normal_look() { return key_label_sheet(HotkeyDialog::BORDER, nullptr); }
QString recording_look() { return key_label_sheet(HotkeyDialog::ACCENT_HEX, HotkeyDialog::ACCENT_HEX); }
QString recorded_look() { return key_label_sheet(HotkeyDialog::BORDER, HotkeyDialog::TEXT); }

QString recording_button_sheet() {
    return QStringLiteral(
               "QPushButton { background: #8b4513; color: %1; border: 1px solid %2; border-radius: 4px; "
               "padding: 6px 16px; }")
        .arg(HotkeyDialog::TEXT, HotkeyDialog::BORDER);
}

// The zero padding matters: the button is fixed at 28 px, and the 16 px that dialog_sheet() puts
// on each side would take 32.
const QString kClearSheet = QStringLiteral(
    "QPushButton { background: rgba(180,60,60,30); color: #b04040; border: 1px solid rgba(180,60,60,80); "
    "border-radius: 4px; font-size: 11px; padding: 0; }"
    "QPushButton:hover { color: #e06060; background: rgba(180,60,60,60); border-color: rgba(180,60,60,140); }");

// Upper case is for display only; the working text stays as recorded, so "ctrl+f1" is shown as
// "CTRL+F1".
QString shown(const std::string& combination) { return qs(combination).toUpper(); }

// The dialog's and the row columns' sizes when every text fits in them.
constexpr int kWidth = 420;
constexpr int kHeight = 260;
// Lower bounds for the three columns: _build_row starts with them and _fit_columns may only widen
// them.
constexpr int kLabelWidth = 120;
constexpr int kKeyWidth = 140;
constexpr int kRecordWidth = 80;

}  // namespace

// Built once, on the first call, and never changed after that, so the returned reference stays
// good for the rest of the run.
const std::map<int, std::string>& _QT_KEY_MAP() {
    static const std::map<int, std::string> map = [] {
        std::map<int, std::string> m;
        for (int n = 1; n <= 12; ++n) {
            std::string name(1, 'f');
            name += std::to_string(n);
            // Qt numbers the function keys consecutively: n = 12 gives Key_F1 + 11, which is
            // Key_F12, under the name "f12".
            m[Qt::Key_F1 + n - 1] = name;
        }
        m[Qt::Key_Space] = "space";
        // The main Return key and the keypad's Enter share one token, so a recorded text cannot
        // tell them apart.
        m[Qt::Key_Return] = "enter";
        m[Qt::Key_Enter] = "enter";
        m[Qt::Key_Tab] = "tab";
        m[Qt::Key_Escape] = "esc";
        m[Qt::Key_Backspace] = "backspace";
        m[Qt::Key_Delete] = "delete";
        m[Qt::Key_Insert] = "insert";
        m[Qt::Key_Home] = "home";
        m[Qt::Key_End] = "end";
        m[Qt::Key_PageUp] = "pageup";
        m[Qt::Key_PageDown] = "pagedown";
        m[Qt::Key_Up] = "up";
        m[Qt::Key_Down] = "down";
        m[Qt::Key_Left] = "left";
        m[Qt::Key_Right] = "right";
        return m;
    }();
    return map;
}

bool _is_modifier_key(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The modifiers go in front in the fixed order alt, ctrl, shift, whatever order they were pressed
// in. Ctrl+Shift+A arrives as key 65 with two modifier bits and becomes "ctrl+shift+a". A held
// Meta key adds nothing to the text.
std::optional<std::string> combination_of(int key, Qt::KeyboardModifiers modifiers) {
    if (_is_modifier_key(key)) return std::nullopt;
    std::string token;
    const auto& map = _QT_KEY_MAP();
    // The named keys come before the printable range because Key_Space is 32 and lies in both;
    // here it becomes "space" and not a blank.
    if (const auto found = map.find(key); found != map.end()) {
        token = found->second;
    } else if (key >= 32 && key <= 126) {
        char c = static_cast<char>(key);
        // Qt's codes for letter keys are the capital letters' ASCII codes with or without Shift:
        // 65 becomes 97, 'a'.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        token = std::string(1, c);
    } else {
        return std::nullopt;
    }
    std::string combination;
    if (modifiers & Qt::AltModifier) combination += "alt+";
    if (modifiers & Qt::ControlModifier) combination += "ctrl+";
    if (modifiers & Qt::ShiftModifier) combination += "shift+";
    return combination + token;
}

HotkeyDialog::HotkeyDialog(QWidget* parent, HotkeyManager* hotkey_manager)
    : QDialog(parent), _hotkey_manager(hotkey_manager) {
    setWindowTitle(qs(t("hotkey_title")));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    apply_dark_titlebar(this);
    setStyleSheet(dialog_sheet());
    // Defaults go in first, so that a key _load_current() finds no stored text for keeps its
    // default.
    for (const auto& [key, value] : DEFAULTS()) {
        if (key == "hotkey_overlay") _hotkey_overlay = value;
        if (key == "hotkey_main") _hotkey_main = value;
        if (key == "hotkey_reset") _hotkey_reset = value;
    }
    _load_current();
    _build_ui();
    _fit_columns();
}

// Runs once, after the widgets exist. It tries the candidate texts in the real labels, puts the
// shown texts back and fixes a dialog size that is never below kWidth by kHeight.
void HotkeyDialog::_fit_columns() {
    // The widest text each column may show, measured in the fonts and
    // padding the dialog draws it with: a longer label (English) or
    // combination widens its column, and the dialog grows just enough.
    ensurePolished();
    // Measures in the label itself, so that its own font and style sheet padding count. The width
    // fixed earlier does not distort the result, as a QLabel's size hint follows its text.
    auto widest = [](QLabel* label, const QStringList& texts) {
        const QString kept = label->text();
        int width = 0;
        for (const QString& text : texts) {
            label->setText(text);
            width = std::max(width, label->sizeHint().width());
        }
        label->setText(kept);
        return width;
    };
    QStringList row_labels;
    for (const RowSpec& row : kRows) row_labels << qs(t(row.label_key));
    QStringList keys{qs(t("hotkey_recording"))};
    QStringList tokens;
    // Together with the next loop this covers every token combination_of() can return; 32 is
    // missing from the loop because space is in the map. The loop's last value, 127, still fits a
    // signed char, so it ends.
    for (const auto& [code, token] : _QT_KEY_MAP()) tokens << qs(token);
    for (char c = 33; c < 127; ++c) tokens << QString(QChar(c));
    // All three modifiers in front of each token give the longest text that token can be recorded
    // with.
    for (const QString& token : tokens) keys << shown("alt+ctrl+shift+" + token.toStdString());
    for (const RowSpec& row : kRows) {
        const std::string target = row.target;
        QLabel* name = _row_labels.at(target);
        name->setFixedWidth(std::max(kLabelWidth, widest(name, row_labels)));
        QLabel* key = _key_labels.at(target);
        key->setFixedWidth(std::max(kKeyWidth, widest(key, keys)));
        QPushButton* record = _record_buttons.at(target);
        record->setFixedWidth(std::max(kRecordWidth, record->sizeHint().width()));
    }
    // The refusal under the rows has its room at rest too, its longest text
    // wrapped to the dialog's width: when it shows, nothing moves or shrinks.
    QString longest_refusal;
    for (const RowSpec& row : kRows) {
        const QString text = qs(t("hotkey_taken")).replace(QStringLiteral("{action}"), qs(t(row.label_key)));
        if (text.size() > longest_refusal.size()) longest_refusal = text;
    }
    // The longest refusal has to be in the label while the layout is measured below; the text
    // shown before goes back afterwards.
    const QString kept = _message->text();
    _message->setText(longest_refusal);
    QSizePolicy policy = _message->sizePolicy();
    // A layout gives a hidden widget no room by default; this keeps the message's place while it
    // is hidden.
    policy.setRetainSizeWhenHidden(true);
    _message->setSizePolicy(policy);
    // The width is settled first because the height depends on it: the message wraps, and a wider
    // dialog may need fewer lines.
    const int width = std::max(kWidth, layout()->sizeHint().width());
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height();
    _message->setText(kept);
    setFixedSize(width, std::max(kHeight, height));
}

// Covers a dialog destroyed in mid-recording without passing through done(). After done() the flag
// is false, so resume() is not called twice. The manager is a plain pointer and must outlive the
// dialog.
HotkeyDialog::~HotkeyDialog() {
    if (_grabs_suspended && _hotkey_manager != nullptr) _hotkey_manager->resume();
}

// QDialog's accept() and reject() both end here, so one override serves every button. The base
// call comes last: it hides the dialog and emits its finished signals, by which time the grabs are
// back.
void HotkeyDialog::done(int result) {
    _end_recording();
    QDialog::done(result);
}

// Only rows with a stored string are overwritten; the others keep the default the constructor gave
// them.
void HotkeyDialog::_load_current() {
    const HotkeySettings stored = load_hotkey_settings();
    for (const RowSpec& row : kRows) {
        if (auto value = hotkey_string(stored, row.settings_key)) _working(row.target) = *value;
    }
}

// The widgets are made without a parent; the layout installed on the dialog makes them its
// children, and Qt deletes them with it.
void HotkeyDialog::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    auto* heading = new QLabel(qs(t("hotkey_title")));
    heading->setFont(cjk_font(13, true));
    layout->addWidget(heading);
    auto* hint = new QLabel(qs(t("hotkey_hint")));
    hint->setFont(cjk_font(9));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM));
    layout->addWidget(hint);
    layout->addSpacing(4);

    for (const RowSpec& row : kRows) {
        layout->addLayout(_build_row(qs(t(row.label_key)), combination(row.target), row.target));
    }
    _message = new QLabel;
    _message->setFont(cjk_font(9));
    _message->setWordWrap(true);
    _message->setStyleSheet(QStringLiteral("color: #e06060;"));
    _message->hide();
    layout->addWidget(_message);
    // Takes up the spare height when kHeight is more than the rows need, so the buttons stay at
    // the bottom.
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _save_btn = new QPushButton(control_tr("hotkey_save"));
    _save_btn->setFont(cjk_font(10, true));
    _save_btn->setStyleSheet(QStringLiteral("QPushButton { background: #3a3020; color: %1; border: 1px solid %1; "
                                            "border-radius: 4px; padding: 6px 24px; }"
                                            "QPushButton:hover { background: #5a4a2f; }")
                                 .arg(ACCENT_HEX));
    connect(_save_btn, &QPushButton::clicked, this, &HotkeyDialog::_on_save);
    press_feedback(_save_btn);
    buttons->addWidget(_save_btn);
    _cancel_btn = new QPushButton(control_tr("hotkey_cancel"));
    _cancel_btn->setFont(cjk_font(10));
    connect(_cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    press_feedback(_cancel_btn);
    buttons->addWidget(_cancel_btn);
    layout->addLayout(buttons);
}

// The returned layout has no owner until _build_ui adds it to the dialog's layout, which also
// gives its widgets their parent.
QHBoxLayout* HotkeyDialog::_build_row(const QString& label_text, const std::string& current, const std::string& target) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* label = new QLabel(label_text);
    label->setFont(cjk_font(10));
    label->setFixedWidth(kLabelWidth);
    row->addWidget(label);

    auto* key = new QLabel(shown(current));
    key->setFont(QFont(QStringLiteral("JetBrains Mono"), 10));
    key->setFixedWidth(kKeyWidth);
    key->setAlignment(Qt::AlignCenter);
    key->setStyleSheet(normal_look());
    row->addWidget(key);

    auto* record = new QPushButton(control_tr("hotkey_record"));
    record->setFont(cjk_font(9));
    record->setFixedWidth(kRecordWidth);
    press_feedback(record);
    // The target is captured by value: the parameter is a reference that is gone by the time the
    // button is clicked.
    connect(record, &QPushButton::clicked, this, [this, target] { _start_recording(target); });
    row->addWidget(record);

    auto* clear = new QPushButton(QStringLiteral("\u25A0"));
    clear->setFixedSize(28, 28);
    press_feedback(clear);
    clear->setStyleSheet(kClearSheet);
    connect(clear, &QPushButton::clicked, this, [this, target] { _clear(target); });
    row->addWidget(clear);

    // Other methods look these up with at(), which throws for a target that no row was built for.
    _row_labels[target] = label;
    _key_labels[target] = key;
    _record_buttons[target] = record;
    _clear_buttons[target] = clear;
    return row;
}

// Any name other than "overlay" and "main" leads to the reset text; an unknown target is not
// reported here.
std::string& HotkeyDialog::_working(const std::string& target) {
    if (target == "overlay") return _hotkey_overlay;
    if (target == "main") return _hotkey_main;
    return _hotkey_reset;
}

// The cast only lets the const reader share _working()'s choice; nothing is written through it.
// The reference is to the live member and shows later changes.
const std::string& HotkeyDialog::combination(const std::string& target) const {
    return const_cast<HotkeyDialog*>(this)->_working(target);
}

// Clicking the recording row's button again just starts it afresh. Moving to another row resets
// the first one's looks but leaves the grabs released throughout.
void HotkeyDialog::_start_recording(const std::string& target) {
    if (!_recording_target.empty() && _recording_target != target) {
        // The earlier row keeps its combination and its normal looks.
        _key_labels.at(_recording_target)->setText(shown(combination(_recording_target)));
        _key_labels.at(_recording_target)->setStyleSheet(normal_look());
        _record_buttons.at(_recording_target)->setStyleSheet(QString());
    }
    _recording_target = target;
    _show_message(QString());
    // The flag keeps this to one suspend() for the one resume() in _end_recording(), however many
    // rows are tried in between.
    if (_hotkey_manager != nullptr && !_grabs_suspended) {
        _hotkey_manager->suspend();
        _grabs_suspended = true;
    }
    _key_labels.at(target)->setText(qs(t("hotkey_recording")));
    _key_labels.at(target)->setStyleSheet(recording_look());
    _record_buttons.at(target)->setStyleSheet(recording_button_sheet());
    // Takes the focus off the clicked button; otherwise key presses would go to the button, where
    // Space means another click, and not to event().
    setFocus();
}

// Harmless when nothing records, which done() relies on. It leaves the key label alone: a caller
// that keeps the dialog open sets its text and look itself.
void HotkeyDialog::_end_recording() {
    if (!_recording_target.empty()) {
        _record_buttons.at(_recording_target)->setStyleSheet(QString());
        _recording_target.clear();
    }
    _show_message(QString());  // a refusal speaks of the recording only
    if (_grabs_suspended) {
        _grabs_suspended = false;
        if (_hotkey_manager != nullptr) _hotkey_manager->resume();
    }
}

// Returns the holder's label key, for use in the refusal text, or null when the combination is
// free. The pointer is to a literal in kRows and stays valid.
const char* HotkeyDialog::_row_holding(const std::string& target, const std::string& recorded) const {
    const std::optional<ParsedHotkey> wanted = _parse_hotkey_string(recorded);
    for (const RowSpec& row : kRows) {
        // A row never conflicts with itself, so recording its present combination again is
        // accepted.
        if (row.target == target) continue;
        const std::string& held = combination(row.target);
        // Cleared rows hold nothing, so several may be empty at once.
        if (held.empty()) continue;
        // The same keys, whatever order or case the stored text has them in.
        const std::optional<ParsedHotkey> other = _parse_hotkey_string(held);
        // If either text cannot be parsed, only an exact match of the two texts counts as the
        // same.
        const bool same = wanted && other ? *wanted == *other : held == recorded;
        if (same) return row.label_key;
    }
    return nullptr;
}

void HotkeyDialog::_show_message(const QString& text) {
    _message->setText(text);
    _message->setVisible(!text.isEmpty());
}

// Changes the working text only; the settings keep the old one until Save. Clearing the recording
// row also ends its recording, while a recording in another row goes on.
void HotkeyDialog::_clear(const std::string& target) {
    _working(target).clear();
    _key_labels.at(target)->setText(QString());
    _key_labels.at(target)->setStyleSheet(normal_look());
    if (_recording_target == target) _end_recording();
}

void HotkeyDialog::_handle_key(QKeyEvent* event) {
    const std::optional<std::string> recorded = combination_of(event->key(), event->modifiers());
    // A modifier pressed alone yields no text and leaves the row recording, so Ctrl followed by A
    // is still caught as "ctrl+a" on the second press.
    if (!recorded || _recording_target.empty()) return;
    const std::string target = _recording_target;
    if (const char* holder = _row_holding(target, *recorded)) {
        // Refused; the row goes on recording.
        _show_message(qs(t("hotkey_taken")).replace(QStringLiteral("{action}"), qs(t(holder))));
        return;
    }
    _working(target) = *recorded;
    _key_labels.at(target)->setText(shown(*recorded));
    _key_labels.at(target)->setStyleSheet(recorded_look());
    // Brings the grabs back. The manager is not told of the new text here; that waits for
    // _on_save().
    _end_recording();
}

// Keys are caught here and not in keyPressEvent because Qt's own event() would use Tab to move the
// focus, and QDialog would close on Escape. While a row records, both can become its combination.
bool HotkeyDialog::event(QEvent* e) {
    if (!_recording_target.empty()) {
        if (e->type() == QEvent::KeyPress) {
            _handle_key(static_cast<QKeyEvent*>(e));
            // Consumed even if nothing was recorded, so a refused or unknown key cannot reach the
            // dialog's normal handling.
            return true;
        }
        // Accepting this tells Qt not to treat the key as a shortcut, so it arrives as an ordinary
        // key press next.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
    }
    return QDialog::event(e);
}

// The settings are written before restart(), which is passed no combinations. A row still
// recording is saved with its earlier text, and accept() then ends that recording through done().
void HotkeyDialog::_on_save() {
    save_hotkey_settings({{"hotkey_overlay", _hotkey_overlay}, {"hotkey_main", _hotkey_main}, {"hotkey_reset", _hotkey_reset}});
    if (_hotkey_manager != nullptr) _hotkey_manager->restart();
    accept();
}

}  // namespace vyx
