#include "gui_qt/gacha/gacha_consent_dialog.h"

#include "engine/settings/i18n.h"
#include "gui_qt/online/upload_consent_dialog.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vyx {
namespace {

QString tr_text(const std::string& key) { return QString::fromStdString(t(key)); }

QString button_qss(const QString& fg) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 6px 16px; "
                          "border-radius: 3px; } QPushButton:hover { border-color: %4; }")
        .arg(CARD_BG.name(), fg, CARD_BORDER.name(), ACCENT.name());
}

}  // namespace

_GachaAgreeLabel::_GachaAgreeLabel(const QString& text, QCheckBox* box, QWidget* parent)
    : QLabel(text, parent), _box(box) {}

void _GachaAgreeLabel::mousePressEvent(QMouseEvent* event) {
    _box->toggle();
    event->accept();
}

GachaConsentDialog::GachaConsentDialog(QWidget* parent, bool account_linked)
    : QDialog(parent), _account_linked(account_linked) {
    setWindowTitle(tr_text("gacha_consent_title"));
    setMinimumWidth(500);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);
    apply_dark_titlebar(this);
    setStyleSheet(QStringLiteral("QDialog { background: %1; } "
                                 "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %2; "
                                 "border-radius: 3px; background: %3; } "
                                 "QCheckBox::indicator:checked { background: %4; border-color: %4; }")
                      .arg(BG.name(), CARD_BORDER.name(), CARD_BG.name(), ACCENT.name()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    if (_account_linked) {
        _linked_label = new QLabel(tr_text("consent_linked_account"), this);
        _linked_label->setWordWrap(true);
        _linked_label->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
        layout->addWidget(_linked_label);
    }

    auto* agree_row = new QHBoxLayout();
    agree_row->setSpacing(8);
    _agree_check = new QCheckBox(this);
    press_feedback(_agree_check);
    agree_row->addWidget(_agree_check, 0, Qt::AlignTop);
    _agree_label = new _GachaAgreeLabel(tr_text("gacha_consent_agree_label"), _agree_check, this);
    _agree_label->setWordWrap(true);
    _agree_label->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_BRIGHT.name()));
    _agree_label->setCursor(Qt::PointingHandCursor);
    agree_row->addWidget(_agree_label, 1);
    layout->addLayout(agree_row);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    _btn_read = new QPushButton(control_tr("consent_btn_read"), this);
    _btn_read->setStyleSheet(button_qss(ACCENT.name()));
    _btn_ok = new QPushButton(control_tr("gacha_consent_btn_ok"), this);
    _btn_ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #ffffff; border: none; padding: 6px 16px; "
                                          "border-radius: 3px; font-weight: bold; } "
                                          "QPushButton:disabled { background: %2; color: %3; }")
                               .arg(ACCENT.name(), CARD_BORDER.name(), TEXT_DIM.name()));
    _btn_ok->setEnabled(false);
    _btn_cancel = new QPushButton(control_tr("consent_btn_cancel"), this);
    _btn_cancel->setStyleSheet(button_qss(TEXT_BRIGHT.name()));
    for (QPushButton* button : {_btn_read, _btn_ok, _btn_cancel}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        press_feedback(button);
    }
    buttons->addWidget(_btn_read);
    buttons->addStretch();
    buttons->addWidget(_btn_ok);
    buttons->addWidget(_btn_cancel);
    layout->addLayout(buttons);

    connect(_btn_read, &QPushButton::clicked, this, &GachaConsentDialog::_show_terms);
    connect(_btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(_btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_agree_check, &QCheckBox::toggled, _btn_ok, &QPushButton::setEnabled);
}

void GachaConsentDialog::_show_terms() {
    ConsentTextDialog terms(this, "gacha_consent_body", "gacha_consent_title", _account_linked);
    terms.exec();
}

}  // namespace vyx
