/*
 * Asks for agreement before an upload and shows the full terms on request. In UploadConsentDialog
 * the agree box controls the upload button; upload accepts the dialog and cancel rejects it, and
 * the caller acts on that result. The read button opens a ConsentTextDialog over it, whose body
 * passes through with_linked_account_note when an account is linked and then through
 * consent_text_html. The linked-account flag is handed on to the terms, so both windows mention
 * the link or neither does.
 */
#include "gui_qt/online/upload_consent_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "engine/settings/i18n.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

namespace vyx {

// These hold #rrggbb text, ready to be pasted into the style sheets below.
const QString _BG = BG.name();
const QString _BG_CARD = QStringLiteral("#2a2b32");
const QString _TEXT = TEXT_BRIGHT.name();
const QString _TEXT_DIM = TEXT_DIM.name();
const QString _BORDER = BG_BORDER.name();
const QString _ACCENT = ACCENT.name();

namespace {

QString tr_text(const std::string& key) { return QString::fromStdString(t(key)); }

}  // namespace

// The box is borrowed, not owned; it has to exist before the label that points to it.
_AgreeLabel::_AgreeLabel(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), _box(box) {}

// click() behaves like a user's click on the box: it toggles the state and emits toggled, so the
// upload button follows. It acts on the press, and accepting the event keeps it from travelling on
// to the parent widget.
void _AgreeLabel::mousePressEvent(QMouseEvent* event) {
    if (_box != nullptr) _box->click();
    event->accept();
}

UploadConsentDialog::UploadConsentDialog(int eligible_count, int excluded_count, QWidget* parent,
                                         bool account_linked)
    : QDialog(parent), _eligible(eligible_count), _excluded(excluded_count), _account_linked(account_linked) {
    setWindowTitle(tr_text("consent_title"));
    setMinimumWidth(500);
    // Adds to the flags QDialog already has instead of replacing them.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);
    apply_dark_titlebar(this);
    setStyleSheet(_dialog_qss());
    _build_ui();
}

// ConsentTextDialog widens its close button by replacing the exact text "padding: 6px 16px" in
// this result. If the padding is reworded here, that replacement finds nothing and has no effect.
QString UploadConsentDialog::_btn_qss(const QString& fg) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 6px 16px;"
                          " border-radius: 3px; }"
                          "QPushButton:hover { border-color: %4; }")
        .arg(_BG_CARD, fg, _BORDER, _ACCENT);
}

// The disabled rule matters from the start, because the upload button opens disabled and has to
// look it.
QString UploadConsentDialog::_btn_accent_qss() {
    return QStringLiteral("QPushButton { background: %1; color: #ffffff; border: none; padding: 6px 16px;"
                          " border-radius: 3px; font-weight: bold; }"
                          "QPushButton:hover { opacity: 0.9; }"
                          "QPushButton:disabled { background: %2; color: %3; }")
        .arg(_ACCENT, _BORDER, _TEXT_DIM);
}

QString UploadConsentDialog::_dialog_qss() {
    return QStringLiteral("QDialog { background: %1; }"
                          "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %2;"
                          " border-radius: 3px; background: %3; }"
                          "QCheckBox::indicator:checked { background: %4; border-color: %4; }")
        .arg(_BG, _BORDER, _BG_CARD, _ACCENT);
}

void UploadConsentDialog::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    // With 5 eligible and 2 excluded the longer text is chosen and its {count} and {excluded}
    // become 5 and 2. With 0 excluded the plain text is used, and a placeholder it does not
    // contain is simply not replaced.
    QString info = _excluded > 0 ? tr_text("consent_info_excluded") : tr_text("consent_info");
    info.replace(QStringLiteral("{count}"), QString::number(_eligible));
    info.replace(QStringLiteral("{excluded}"), QString::number(_excluded));
    _info_label = new QLabel(info, this);
    // The sentence stays on one line; the dialog has a minimum width but no fixed one, so a long
    // translation can widen it.
    _info_label->setWordWrap(false);
    _info_label->setStyleSheet(QStringLiteral("color: %1;").arg(_TEXT_DIM));
    layout->addWidget(_info_label);
    // The label is created just for a linked account, so code that uses _linked_label must allow
    // for its absence.
    if (_account_linked) {
        _linked_label = new QLabel(tr_text("consent_linked_account"), this);
        _linked_label->setWordWrap(true);
        _linked_label->setStyleSheet(QStringLiteral("color: %1;").arg(_TEXT));
        layout->addWidget(_linked_label);
    }

    auto* agree_row = new QHBoxLayout();
    agree_row->setSpacing(8);
    _agree_check = new QCheckBox(this);
    _agree_check->setChecked(false);
    _agree_check->setStyleSheet(_dialog_qss());
    // The slot uses _btn_upload, which is created further down, so the box must not change state
    // before then. Ticking it in advance would have to wait until the buttons exist.
    connect(_agree_check, &QCheckBox::toggled, this, &UploadConsentDialog::_on_agree_changed);
    press_feedback(_agree_check);
    agree_row->addWidget(_agree_check, 0, Qt::AlignTop);
    _agree_label = new _AgreeLabel(tr_text("consent_agree_label"), _agree_check, this);
    _agree_label->setWordWrap(true);
    _agree_label->setStyleSheet(QStringLiteral("color: %1;").arg(_TEXT));
    _agree_label->setCursor(Qt::PointingHandCursor);
    agree_row->addWidget(_agree_label, 1);
    layout->addLayout(agree_row);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    _btn_read = new QPushButton(control_tr("consent_btn_read"), this);
    _btn_read->setStyleSheet(_btn_qss(_ACCENT));
    _btn_read->setCursor(Qt::PointingHandCursor);
    connect(_btn_read, &QPushButton::clicked, this, &UploadConsentDialog::_show_terms);
    press_feedback(_btn_read);
    _btn_upload = new QPushButton(control_tr("consent_btn_upload"), this);
    _btn_upload->setStyleSheet(_btn_accent_qss());
    _btn_upload->setCursor(Qt::PointingHandCursor);
    // Set by hand because toggled fires on a change, and an untouched box emits nothing. A
    // disabled button emits no clicked signal, so it cannot accept the dialog until the box is
    // ticked; unticking disables it again.
    _btn_upload->setEnabled(false);
    connect(_btn_upload, &QPushButton::clicked, this, &QDialog::accept);
    press_feedback(_btn_upload);
    _btn_cancel = new QPushButton(control_tr("consent_btn_cancel"), this);
    _btn_cancel->setStyleSheet(_btn_qss(_TEXT));
    _btn_cancel->setCursor(Qt::PointingHandCursor);
    connect(_btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    press_feedback(_btn_cancel);
    buttons->addWidget(_btn_read);
    buttons->addStretch();
    buttons->addWidget(_btn_upload);
    buttons->addWidget(_btn_cancel);
    layout->addLayout(buttons);
}

void UploadConsentDialog::_on_agree_changed(bool checked) { _btn_upload->setEnabled(checked); }

void UploadConsentDialog::_show_terms() {
    // The terms dialog lives on the stack and exec() blocks until it closes. Its result is
    // ignored: reading the terms does not tick the box.
    ConsentTextDialog terms(this, "consent_body", "consent_title", _account_linked);
    terms.exec();
}

// Turns each {link:...} marker with an http or https address into an anchor and each newline into
// a <br>. Other text passes through as it stands, so it is read as HTML, and a marker with another
// scheme stays visible as plain text.
QString consent_text_html(const QString& body) {
    static const QRegularExpression marker(QStringLiteral("\\{link:(https?://[^}]+)\\}"));
    QString html;
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = marker.globalMatch(body);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // from is the first character not yet copied. In a 50-character body with a marker at
        // positions 10 to 39, this copies 10 characters, the anchor follows, from becomes 40, and
        // the last 10 are added after the loop.
        html += body.mid(from, match.capturedStart() - from);
        // Escaping turns quotes and ampersands into entities, so the address cannot end the href
        // attribute early and displays as written.
        const QString address = match.captured(1).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%1</a>").arg(address);
        from = match.capturedEnd();
    }
    // With no marker this is the whole body; with a marker at the very end it is empty.
    html += body.mid(from);
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

bool carries_linked_account(const std::optional<std::string>& discord_id,
                            const std::optional<std::string>& analytics_token) {
    // An identifier that is present but empty counts as missing: an empty id with no token gives
    // false, an empty id with the token "abc" gives true.
    return (discord_id && !discord_id->empty()) || (analytics_token && !analytics_token->empty());
}

// Puts the note on its own line below the first line that contains "UUID", matched
// case-sensitively. Without such a line it goes to the end after a blank line; if that line is the
// last and has no newline, one is added first.
QString with_linked_account_note(const QString& body) {
    const QString note = tr_text("consent_linked_account");
    const qsizetype named = body.indexOf(QStringLiteral("UUID"));
    if (named < 0) return body + QStringLiteral("\n\n") + note;
    const qsizetype line_end = body.indexOf(QLatin1Char('\n'), named);
    if (line_end < 0) return body + QLatin1Char('\n') + note;
    QString text = body;
    // For "a\nUUID x\nb" the match is at 2 and the line ends at 8, so the note goes in at 9,
    // between "UUID x" and "b".
    text.insert(line_end + 1, note + QLatin1Char('\n'));
    return text;
}

ConsentTextDialog::ConsentTextDialog(QWidget* parent, const std::string& body_key, const std::string& title_key,
                                     bool account_linked)
    : QDialog(parent) {
    setWindowTitle(tr_text(title_key));
    setFixedSize(560, 640);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);
    apply_dark_titlebar(this);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(_BG));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    _browser = new QTextBrowser(this);
    // The browser never navigates; a clicked link goes to the default
    // browser, and only when it is http or https.
    _browser->setOpenExternalLinks(false);
    _browser->setOpenLinks(false);
    connect(_browser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { open_web_link(url); });
    _browser->setStyleSheet(QStringLiteral("QTextBrowser { background: %1; color: %2; border: none; padding: 10px; }"
                                           "a { color: %3; }")
                                .arg(_BG_CARD, _TEXT, _ACCENT));
    // A widget style sheet does not reach the document's anchors.
    _browser->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(_ACCENT));
    const QString body = tr_text(body_key);
    // The note has to be added first, since its placement looks for newlines that
    // consent_text_html turns into <br>. The default style sheet is already set at this point,
    // because it applies to HTML inserted after it.
    _browser->setHtml(consent_text_html(account_linked ? with_linked_account_note(body) : body));
    layout->addWidget(_browser);

    auto* row = new QHBoxLayout();
    row->addStretch();
    _btn_close = new QPushButton(control_tr("rm_close"), this);
    // The copy is changed, not the shared style: the side padding grows from 16 to 20 pixels for
    // this button alone.
    _btn_close->setStyleSheet(QString(UploadConsentDialog::_btn_qss(_TEXT)).replace(
        QStringLiteral("padding: 6px 16px"), QStringLiteral("padding: 6px 20px")));
    _btn_close->setCursor(Qt::PointingHandCursor);
    connect(_btn_close, &QPushButton::clicked, this, &QDialog::accept);
    press_feedback(_btn_close);
    row->addWidget(_btn_close);
    layout->addLayout(row);
}

}  // namespace vyx
