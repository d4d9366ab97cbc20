#pragma once
// The strip of three tab-like buttons above the gacha window's category
// pages: All, Character, Weapon. GUI thread only.
#include <QWidget>

#include <string_view>
#include <vector>

class QPushButton;

namespace vyx {

class _CategoryBar : public QWidget {
    Q_OBJECT

public:
    static constexpr std::string_view _KEYS[] = {"gacha_tab_all", "gacha_cat_char", "gacha_cat_weapon"};

    explicit _CategoryBar(QWidget* parent = nullptr);

    int current() const { return _current; }
    // Texts again in the current locale; selection and style unchanged.
    void refresh_labels();
    void _select(int index);
    void _apply_style();
    const std::vector<QPushButton*>& _buttons() const { return _btns; }

signals:
    // After the user picked another category (0 All, 1 Character, 2 Weapon).
    void changed(int index);

private:
    int _current = 0;
    std::vector<QPushButton*> _btns;
};

}  // namespace vyx
