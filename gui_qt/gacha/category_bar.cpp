/*
 * Makes a row of checkable buttons, one per entry of _KEYS, that act as tabs. A click runs
 * _select(), which moves the checked state and _current to the new button, restyles the row and
 * then emits changed(). Buttons, keys and signal values share one index, so their order must stay
 * the same.
 */
#include "gui_qt/gacha/category_bar.h"

#include "engine/settings/i18n.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vyx {

_CategoryBar::_CategoryBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(0);
    int index = 0;
    for (std::string_view key : _KEYS) {
        auto* button = new QPushButton(control_tr(key), this);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        // The first button starts checked to agree with _current, which starts at 0.
        button->setChecked(index == 0);
        // The index is captured by value, because the counter moves on with the loop.
        connect(button, &QPushButton::clicked, this, [this, index](bool) { _select(index); });
        press_feedback(button);
        _btns.push_back(button);
        layout->addWidget(button);
        ++index;
    }
    layout->addStretch();
    _apply_style();
}

void _CategoryBar::refresh_labels() {
    for (size_t i = 0; i < _btns.size(); ++i) _btns[i]->setText(control_tr(_KEYS[i]));
}

void _CategoryBar::_select(int index) {
    if (index == _current) {
        // A checkable button unchecks itself on the click.
        _btns[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    // Set before _apply_style(), which reads it, and before the signal, so that a slot calling
    // current() gets the new category.
    _current = index;
    for (size_t i = 0; i < _btns.size(); ++i) _btns[i]->setChecked(static_cast<int>(i) == index);
    _apply_style();
    emit changed(index);
}

void _CategoryBar::_apply_style() {
    for (size_t i = 0; i < _btns.size(); ++i) {
        const bool selected = static_cast<int>(i) == _current;
        // The unselected buttons keep a transparent border of the same 2 pixels, so the height
        // does not change with the selection.
        _btns[i]->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: none; border-bottom: %1; color: %2; "
                           "font-weight: %3; padding: 8px 18px; font-size: 11pt; } "
                           "QPushButton:hover { color: %4; }")
                .arg(selected ? QStringLiteral("2px solid %1").arg(ACCENT.name()) : QStringLiteral("2px solid transparent"),
                     selected ? ACCENT.name() : TEXT_DIM.name(), selected ? QStringLiteral("bold") : QStringLiteral("normal"),
                     TEXT_BRIGHT.name()));
    }
}

}  // namespace vyx
