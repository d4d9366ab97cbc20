#pragma once
// The dashboard's battle overview: an avatar row picks one character; the
// hero frame shows its full-body picture beside its best damage, best DPS
// and fight count, and two tables list its fights by damage and the ten
// newest.
#include <QIcon>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dashboard/dashboard_data.h"

class QHBoxLayout;
class QLabel;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace vyx {
class GameCard;
}

namespace vyx::dashboard {

class _OverviewTab : public QWidget {
    Q_OBJECT

public:
    explicit _OverviewTab(QWidget* parent = nullptr);
    void populate(const _DashboardData& data);
    void _select_char(const std::string& char_name);
    void _rebuild_content();
    static QString _btn_style(bool active);

    GameCard* _build_damage_card(double damage, const _CharFight* fight);
    // val: the card's value label, which the card takes.
    static GameCard* _build_stat_card(const QString& title, QLabel* val);
    static GameCard* _build_fight_table(const QString& title, const std::vector<const _CharFight*>& fights);
    // True while a fight table still has rows to fill.
    bool filling() const;
    static constexpr int _ROWS_PER_STEP = 150;

    const std::optional<std::string>& active_char() const { return _active_char; }
    const std::vector<std::pair<std::string, QToolButton*>>& char_buttons() const { return _char_buttons; }
    QVBoxLayout* content_layout() const { return _content; }

private:
    static void _fill_rows(QTableWidget* table, std::shared_ptr<const std::vector<_CharFight>> fights,
                           std::shared_ptr<std::map<std::filesystem::path, QIcon>> icons, int from);

    QVBoxLayout* _layout = nullptr;
    QHBoxLayout* _avatar_row = nullptr;
    QVBoxLayout* _content = nullptr;
    const _DashboardData* _data = nullptr;
    std::optional<std::string> _active_char;
    std::vector<std::pair<std::string, QToolButton*>> _char_buttons;
};

}  // namespace vyx::dashboard
