#pragma once
// The two small dialogs in front of uploads. UploadConsentDialog asks for
// agreement before each report upload (never remembered: every dialog
// starts unticked, Upload disabled until the box is ticked); only its
// Upload button accepts it. ConsentTextDialog shows a full consent text
// from the translation table; closing it agrees to nothing.
//
// GUI thread only. Texts are looked up when a dialog is built.
#include <QDialog>
#include <QLabel>

#include <optional>
#include <string>

class QCheckBox;
class QPushButton;
class QTextBrowser;

namespace vyx {

// Colours of these dialogs, as #rrggbb.
extern const QString _BG;
extern const QString _BG_CARD;
extern const QString _TEXT;
extern const QString _TEXT_DIM;
extern const QString _BORDER;
extern const QString _ACCENT;

// A label whose mouse press (any button) toggles the agree box as a click
// on the box would, and does nothing else.
class _AgreeLabel : public QLabel {
    Q_OBJECT

public:
    _AgreeLabel(const QString& text, QCheckBox* box, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCheckBox* _box;
};

class UploadConsentDialog : public QDialog {
    Q_OBJECT

public:
    // account_linked: the upload carries a linked account's id or token,
    // which the dialog and its terms then say.
    explicit UploadConsentDialog(int eligible_count, int excluded_count = 0, QWidget* parent = nullptr,
                                 bool account_linked = false);

    QCheckBox* _agree_box() const { return _agree_check; }
    QPushButton* _upload_button() const { return _btn_upload; }
    QPushButton* _read_button() const { return _btn_read; }
    QPushButton* _cancel_button() const { return _btn_cancel; }
    QLabel* _info() const { return _info_label; }
    QLabel* _linked_account() const { return _linked_label; }  // null when no account goes along
    QLabel* _agree_text() const { return _agree_label; }

    static QString _btn_qss(const QString& fg);
    static QString _btn_accent_qss();
    static QString _dialog_qss();

    // Opens the consent text over this dialog, modally.
    void _show_terms();

private:
    void _build_ui();
    void _on_agree_changed(bool checked);

    int _eligible = 0;
    int _excluded = 0;
    bool _account_linked = false;
    QCheckBox* _agree_check = nullptr;
    QPushButton* _btn_upload = nullptr;
    QPushButton* _btn_read = nullptr;
    QPushButton* _btn_cancel = nullptr;
    QLabel* _info_label = nullptr;
    QLabel* _linked_label = nullptr;
    QLabel* _agree_label = nullptr;
};

class ConsentTextDialog : public QDialog {
    Q_OBJECT

public:
    // account_linked: the text says, beside its line on the device
    // identifier, that the linked account goes along.
    explicit ConsentTextDialog(QWidget* parent = nullptr, const std::string& body_key = "consent_body",
                               const std::string& title_key = "consent_title", bool account_linked = false);

    QTextBrowser* _text_browser() const { return _browser; }
    QPushButton* _close_button() const { return _btn_close; }

private:
    QTextBrowser* _browser = nullptr;
    QPushButton* _btn_close = nullptr;
};

// A consent text as the text window's HTML: every "{link:ADDRESS}" marker
// (http or https, something after "//") becomes an anchor with the address,
// attribute-escaped, as target and text; then every newline becomes
// "<br>". Nothing else is changed, so markup in the text is taken as HTML.
QString consent_text_html(const QString& body);

// Whether an upload carries a linked account: its id or its token is set
// (a non-empty text), as the payload then holds them.
bool carries_linked_account(const std::optional<std::string>& discord_id,
                            const std::optional<std::string>& analytics_token);
// The consent text with the linked-account sentence on a line of its own
// after the line that names the device identifier (its "UUID"), or at the
// end when no line does.
QString with_linked_account_note(const QString& body);

}  // namespace vyx
