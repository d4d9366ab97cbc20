// Entries that act by themselves: the show-name option, the device id copy,
// the help window and the language switch.
#include "gui_qt/menu/app_menu.h"

#include "engine/settings/settings.h"
#include "gui_qt/menu/menu_identity.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/window_effects.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vyx {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The stored value is read again by GachaAutoUpload at each upload, so a change here applies from
// the next upload on without rebuilding anything.
void AppMenu::_toggle_show_discord_name() {
    // The click has already toggled the check mark.
    update_setting("show_discord_name", _show_discord_name_action->isChecked());
}

void AppMenu::_copy_device_id() {
    // Same lookup that _connect_token falls back on, so the copied id is the one a connect link
    // carries when there is no analytics token.
    QGuiApplication::clipboard()->setText(qs(identity_device_id(_identity)));
    _balloon(t("tray_copied"), QSystemTrayIcon::Information, 2000);
}

// The caller owns the result: it has no parent and does not delete itself until someone sets
// WA_DeleteOnClose, as _show_help does.
QDialog* make_help_dialog() {
    auto* dialog = new QDialog();
    dialog->setWindowTitle(qs(t("help_title")));
    dialog->setMinimumWidth(420);
    apply_dark_titlebar(dialog);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: #1e1f25; } QLabel { color: #d2d4dc; }"));
    // Built on the dialog, so the label and the button, made without a parent, become its children
    // when added and are freed with it.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* body = new QLabel(qs(t("help_body")));
    body->setWordWrap(true);
    // Fixed to plain text because QLabel otherwise guesses the format, and a help text containing
    // tags would be rendered as markup.
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setStyleSheet(QStringLiteral("font-size: 13px; line-height: 1.5;"));
    layout->addWidget(body);
    auto* close = new QPushButton(control_tr("about_close"));
    close->setStyleSheet(QStringLiteral(
        "QPushButton { background: #353740; color: #d2d4dc; border: 1px solid #4b4d58; border-radius: 4px; "
        "padding: 6px 18px; font-size: 12px; }"
        "QPushButton:hover { border-color: #fcbe5c; color: #eaecf2; }"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    return dialog;
}

// Unlike the single-instance openers, each call makes another window. _help_dlg follows the
// newest; earlier ones stay open and free themselves when closed.
void AppMenu::_show_help() {
    QDialog* dialog = make_help_dialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    _help_dlg = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AppMenu::_do_toggle_locale() { toggle_locale(); }

}  // namespace vyx
