#pragma once
// The consent to gacha record uploads: a tick box with its label and three
// buttons (read the terms, agree, cancel). Only the agree button accepts;
// storing the consent is the caller's step. GUI thread only.
#include <QDialog>
#include <QLabel>

#include <string>

class QCheckBox;
class QPushButton;

namespace vyx {

// A label whose mouse press toggles the box, as a click on it would.
class _GachaAgreeLabel : public QLabel {
    Q_OBJECT

public:
    _GachaAgreeLabel(const QString& text, QCheckBox* box, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCheckBox* _box;
};

class GachaConsentDialog : public QDialog {
    Q_OBJECT

public:
    // account_linked: the upload carries a linked account's id or token,
    // which the dialog and its terms then say.
    explicit GachaConsentDialog(QWidget* parent = nullptr, bool account_linked = false);

    void _show_terms();

    QCheckBox* _agree_check_() const { return _agree_check; }
    QPushButton* _btn_ok_() const { return _btn_ok; }
    QPushButton* _btn_read_() const { return _btn_read; }
    QPushButton* _btn_cancel_() const { return _btn_cancel; }
    QLabel* _agree_label_() const { return _agree_label; }
    QLabel* _linked_account_() const { return _linked_label; }  // null when no account goes along

private:
    bool _account_linked = false;
    QLabel* _linked_label = nullptr;
    QCheckBox* _agree_check = nullptr;
    QPushButton* _btn_ok = nullptr;
    QPushButton* _btn_read = nullptr;
    QPushButton* _btn_cancel = nullptr;
    QLabel* _agree_label = nullptr;
};

}  // namespace vyx
