#pragma once
// The cultivation guide: a column of round avatar buttons, one per
// character the data lists (sorted by name in the locale current at
// opening), and for the chosen character a header (portrait, the two
// signature upgrade materials, up to two boss icons) above the
// breakthrough, bond gift and skill upgrade cards.
//
// The application menu makes it on request (no parent, delete on close,
// at most one). It reads the data files once, in the constructor, and
// writes nothing. An unusable data file gives an empty guide with one
// message saying why, never a failed window. GUI thread only.
#include "engine/cultivation/cultivation_data.h"
#include "engine/settings/i18n.h"

#include <QDialog>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCloseEvent;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vyx {

namespace cultivation {
class _BondSection;
class _BreakthroughSection;
class _SkillSection;
}  // namespace cultivation

class CultivationDialog : public QDialog {
    Q_OBJECT

public:
    // Loads DATA_DIR's cultivation files and shows the first listed
    // character.
    explicit CultivationDialog(QWidget* parent = nullptr);
    // Shows data as loaded elsewhere (fixtures): no file is read; a set
    // error is shown as a file failure would be.
    explicit CultivationDialog(cultivation::GuideLoad data, QWidget* parent = nullptr);
    ~CultivationDialog() override;

    // The header's two material ids (either may be absent): the last
    // "OrdinaryMon" id of the breakthrough levels and the last "SkillUp" id
    // of the skill steps (every skill type, file order), each cut before its
    // last "_" and given the tier "_lv3".
    static std::array<std::optional<std::string>, 2> _get_signature_mats(
        const cultivation::CultivationCharacter& character);

    // The navigation group's click: the character at idx of the button
    // order; any other index is ignored. A failure is reported on the
    // console and leaves the window as far as it got.
    void _on_char_selected(int idx);
    // Fills the header and the three cards for one character id (an id the
    // guide does not list is ignored) and scrolls to the top.
    void _show_char(const std::string& cid);
    // Title, button tool tips, the message and the shown character again in
    // the new locale; the button order stays.
    void _refresh_locale();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct CultivationDialogAccess;  // tests

    void _build();
    QString _error_text() const;

    cultivation::GuideData _data;
    std::string _data_error;
    std::vector<std::string> _sorted_cids;
    QButtonGroup* _nav_group = nullptr;
    std::map<std::string, QToolButton*> _nav_buttons;
    QLabel* _char_portrait = nullptr;
    QLabel* _mat_icon_1 = nullptr;
    QLabel* _mat_icon_2 = nullptr;
    QLabel* _boss_icon_1 = nullptr;
    QLabel* _boss_icon_2 = nullptr;
    QLabel* _error_label = nullptr;
    QScrollArea* _content_scroll = nullptr;
    QWidget* _content_widget = nullptr;
    QVBoxLayout* _content_layout = nullptr;
    cultivation::_BreakthroughSection* _bt_section = nullptr;
    cultivation::_BondSection* _bond_section = nullptr;
    cultivation::_SkillSection* _skill_section = nullptr;
    std::optional<std::string> _current_cid;
    LocaleChangeSubscription _locale_subscription;
};

}  // namespace vyx
