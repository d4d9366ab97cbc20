#pragma once
// The strip across the top of the main window: a breathing capture dot and
// four value pills painted on the left, the window's controls (reset,
// compare, about, language, community link, menu) at the right end. The
// layout reserves the width of the pills in their shortest form ("355M")
// at any value, so no control ever covers a pill and the header's minimum
// width never grows with the numbers: a pill whose full value does not fit
// before the controls shows its compact form ("354.86M"), or its shortest,
// the full values in a tool tip.
//
// The header reads no combat data: the main window pushes the capture
// state, the four numbers and the animation tick in. The setters only
// store; the next tick repaints. GUI thread only.
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

class QComboBox;
class QPushButton;
class QSpacerItem;

namespace vyx {

class HeaderBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 36;

    // No parent: the main window's layout adopts it.
    HeaderBar();

    void set_menu(QMenu* menu);
    void set_compare_mode(bool active);
    void set_sniffer_active(bool active);
    void update_stats(int64_t hit_count, double total_f0, double dps, double hps = 0.0);
    // 33 ms animation step: advances the breathing phase, repaints.
    void tick();
    void refresh_locale();

    // The four pills with their full values: (value text, label) each.
    std::array<std::pair<QString, QString>, 4> pill_texts() const;
    // The four pills as painted now: a value that does not fit the header's
    // width in its compact form.
    std::array<std::pair<QString, QString>, 4> shown_pill_texts() const;
    // The x just past the last pill as painted now; the controls start to
    // the right of it.
    int pills_end() const;

    bool sniffer_active() const { return _sniffer_active; }
    int64_t hit_count() const { return _hit_count; }
    double total_f0() const { return _total_f0; }
    double dps() const { return _dps; }
    double hps() const { return _hps; }
    double anim_phase() const { return _anim_phase; }
    bool compare_mode() const { return _compare_mode; }
    QMenu* menu() const { return _menu; }
    QDialog* about_dialog() const { return _about_dlg; }

    QPushButton* btn_reset() const { return _btn_reset; }
    QPushButton* btn_compare() const { return _btn_compare; }
    QPushButton* btn_about() const { return _btn_about; }
    QComboBox* lang_combo() const { return _lang_combo; }
    QPushButton* btn_discord() const { return _btn_discord; }
    QPushButton* btn_menu() const { return _btn_menu; }

    // (locale key, display name), in the language box's order.
    static const std::array<std::pair<std::string, QString>, 3>& lang_items();

    // The compare button's two styles; the inactive one is the reset
    // button's.
    static QString bordered_style();
    static QString compare_active_style();

signals:
    void reset_clicked();
    void compare_clicked();
    // The space the pills need changed (their labels); the header's
    // minimumSizeHint() follows it.
    void minimum_width_changed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A pill's value as shown.
    enum class PillForm {
        full,
        compact,   // "354.86M"
        shortest,  // "355M"
    };
    using PillForms = std::array<PillForm, 4>;

    void _build_buttons();
    void _update_compare_style();
    void _on_lang_changed(int index);
    void _open_discord();
    void _show_about();
    void _show_menu();
    // The four pills with their values in these forms.
    std::array<std::pair<QString, QString>, 4> _pill_texts_in(const PillForms& forms) const;
    // Widths of four pills with these texts in the pills' font.
    static std::array<int, 4> _pill_widths(const std::array<std::pair<QString, QString>, 4>& pills);
    // The x just past the last pill with these forms.
    int _pills_end_in(const PillForms& forms) const;
    // Makes the layout's leading space as wide as the pills at their widest
    // shortest values, then picks each pill's form.
    void _reserve_pills();
    // Full values where they fit before the controls; else the pills that
    // save the most go compact first, then shortest.
    void _choose_forms();
    void _fill_about_texts();

    bool _sniffer_active = false;
    int64_t _hit_count = 0;
    double _total_f0 = 0.0;
    double _dps = 0.0;
    double _hps = 0.0;
    double _anim_phase = 0.0;
    bool _compare_mode = false;
    QPointer<QMenu> _menu;

    QPushButton* _btn_reset = nullptr;
    QPushButton* _btn_compare = nullptr;
    QPushButton* _btn_about = nullptr;
    QComboBox* _lang_combo = nullptr;
    QPushButton* _btn_discord = nullptr;
    QPushButton* _btn_menu = nullptr;
    QSpacerItem* _pill_space = nullptr;
    int _reserved_width = -1;
    PillForms _form{};
    QPointer<QDialog> _about_dlg;
};

}  // namespace vyx
