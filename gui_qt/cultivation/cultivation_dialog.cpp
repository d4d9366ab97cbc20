/*
 * Shows the guide for one character at a time: a column of avatar buttons on the left, header
 * images and three cards on the right. The constructor sorts the characters, builds the widgets
 * once and selects the first; after that a click or a language change goes through the same
 * function, which refills the existing widgets. Button ids are indexes into the sorted id list, so
 * that list must not change once the buttons exist. If loading failed, the dialog opens without
 * characters and shows the error.
 */
#include "gui_qt/cultivation/cultivation_dialog.h"

#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/cultivation/cultivation_texts.h"
#include "gui_qt/cultivation/bond_section.h"
#include "gui_qt/cultivation/breakthrough_section.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/cultivation/cultivation_widgets.h"
#include "gui_qt/cultivation/skill_section.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <system_error>

namespace vyx {

using namespace cultivation;

namespace {

constexpr int HEADER_ICON_SIZE = 120;

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// absent.
bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The label has no parent yet and gets one when the header layout joins the right frame's layout.
// The fixed size keeps the header steady whatever image is set.
QLabel* header_label() {
    auto* label = new QLabel;
    label->setFixedSize(HEADER_ICON_SIZE, HEADER_ICON_SIZE);
    return label;
}

// A hidden label takes no room in the layout, so the remaining icons close up.
void clear_and_hide(QLabel* label) {
    label->clear();
    label->setToolTip(QString());
    label->hide();
}

// The id cut before its last "_" (whole when it has none).
std::string material_base(const std::string& id) {
    // "a_b_lv1" becomes "a_b", ready for another tier's ending to be added.
    const size_t cut = id.rfind('_');
    return cut == std::string::npos ? id : id.substr(0, cut);
}

}  // namespace

CultivationDialog::CultivationDialog(QWidget* parent) : CultivationDialog(load_guide_data(), parent) {}

CultivationDialog::CultivationDialog(GuideLoad data, QWidget* parent)
    : QDialog(parent), _data(std::move(data.data)), _data_error(std::move(data.error)) {
    // An error outweighs any data that came with it: clearing it leaves no buttons and no
    // selection, so nothing partial is shown beside the message.
    if (!_data_error.empty()) _data = GuideData{};
    for (const CultivationCharacter& character : _data.characters) _sorted_cids.push_back(character.id);
    // Names are compared code point by code point (UTF-8 byte order), not
    // by any collation; equal names keep the file's order.
    std::vector<std::pair<std::string, std::string>> keyed;
    // The names are worked out once here rather than in each comparison. The lookup can be
    // dereferenced because the ids were taken from the same data.
    for (const std::string& cid : _sorted_cids) keyed.emplace_back(_char_display_name(*_data.find_character(cid)), cid);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the order of the ids is kept. It follows the names as they were in the language at
    // construction.
    for (size_t i = 0; i < keyed.size(); ++i) _sorted_cids[i] = keyed[i].second;
    _build();
}

// The callback captures this, so the subscription ends before any member it would touch is
// destroyed.
CultivationDialog::~CultivationDialog() { _locale_subscription.reset(); }

// Runs once, from the constructor, after the ids are sorted. Widgets come first, then the signal
// and the language subscription, and the first selection last, since showing a character touches
// nearly all of them.
void CultivationDialog::_build() {
    setWindowTitle(tr_key("cult_title"));
    setMinimumSize(960, 600);
    resize(1020, 680);
    setWindowFlags(windowFlags() | Qt::Window);
    apply_dark_titlebar(this);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(BG.name()));

    auto* main_layout = new QHBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    auto* nav_frame = new QFrame;
    nav_frame->setFixedWidth(64);
    nav_frame->setStyleSheet(QStringLiteral("QFrame { background: %1; border-right: 1px solid %2; }")
                                 .arg(CARD_BG.name(), CARD_BORDER.name()));
    auto* nav_frame_layout = new QVBoxLayout(nav_frame);
    nav_frame_layout->setContentsMargins(0, 0, 0, 0);
    auto* nav_scroll = new QScrollArea;
    nav_scroll->setWidgetResizable(true);
    nav_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar does not stop the wheel from scrolling, so a long list stays reachable in the
    // narrow column.
    nav_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    nav_scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    auto* nav_list = new QWidget;
    // The scroll area fills its widget with the palette's light window
    // colour; the frame's card colour should show through.
    nav_list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* nav_layout = new QVBoxLayout(nav_list);
    nav_layout->setContentsMargins(8, 12, 8, 12);
    nav_layout->setSpacing(6);
    // Set after the list has its layout, as QScrollArea requires for the widget to show properly.
    // Buttons added later are picked up because the area resizes its widget.
    nav_scroll->setWidget(nav_list);
    nav_frame_layout->addWidget(nav_scroll);

    _nav_group = new QButtonGroup(this);
    // One button stays checked at a time, and clicking the checked one does not release it.
    _nav_group->setExclusive(true);
    // The extra 8 is the 2 pixel border and 2 pixel padding of the style below, counted on both
    // sides: 2 * (2 + 2).
    constexpr int button_size = _AVATAR_NAV_SIZE + 8;
    for (size_t i = 0; i < _sorted_cids.size(); ++i) {
        const std::string& cid = _sorted_cids[i];
        const CultivationCharacter& character = *_data.find_character(cid);
        auto* button = new QToolButton;
        button->setFixedSize(button_size, button_size);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(qtext(_char_display_name(character)));
        // Without an avatar the button stays blank but works, and its tool tip still names the
        // character.
        if (const std::optional<QPixmap> avatar = _get_avatar_pixmap(character.codename, _AVATAR_NAV_SIZE)) {
            button->setIcon(QIcon(_round_pixmap(*avatar)));
            button->setIconSize(QSize(_AVATAR_NAV_SIZE, _AVATAR_NAV_SIZE));
        }
        // A radius of half the button's size makes it a circle. The hover rule sets just the
        // background, so the ring of a checked button survives hovering.
        button->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: %1px; "
                                             "background: transparent; padding: 2px; }\n"
                                             "QToolButton:checked { border: 2px solid %2; }\n"
                                             "QToolButton:hover { background: rgba(255, 255, 255, 15); }")
                                  .arg(button_size / 2)
                                  .arg(ACCENT.name()));
        // The id is the index that a click delivers to _on_char_selected.
        _nav_group->addButton(button, static_cast<int>(i));
        // Also kept by character id, for the first selection and for renewing the tool tips.
        _nav_buttons[cid] = button;
        nav_layout->addWidget(button, 0, Qt::AlignCenter);
    }
    nav_layout->addStretch();
    main_layout->addWidget(nav_frame);

    auto* right_frame = new QFrame;
    right_frame->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }").arg(BG.name()));
    auto* right_layout = new QVBoxLayout(right_frame);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 8);
    header->setSpacing(12);
    _char_portrait = header_label();
    _mat_icon_1 = header_label();
    _mat_icon_2 = header_label();
    _boss_icon_1 = header_label();
    _boss_icon_2 = header_label();
    header->addWidget(_char_portrait);
    // This stretch separates the portrait on the left from the four item icons on the right.
    header->addStretch();
    for (QLabel* label : {_mat_icon_1, _mat_icon_2, _boss_icon_1, _boss_icon_2}) header->addWidget(label);
    right_layout->addLayout(header);

    _content_scroll = new QScrollArea;
    _content_scroll->setWidgetResizable(true);
    _content_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _content_scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    _content_widget = new QWidget;
    _content_widget->setStyleSheet(QStringLiteral("background: transparent;"));
    _content_layout = new QVBoxLayout(_content_widget);
    _content_layout->setContentsMargins(20, 8, 20, 16);
    _content_layout->setSpacing(16);

    _error_label = new QLabel;
    _error_label->setWordWrap(true);
    // Lets the user select the message and copy it.
    _error_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _error_label->setStyleSheet(QStringLiteral("color: %1; font-size: 10pt;").arg(RED.name()));
    _error_label->setText(_error_text());
    _error_label->setVisible(!_data_error.empty());
    _content_layout->addWidget(_error_label);

    // The three cards live as long as the dialog; selecting a character refills them and creates
    // no new ones.
    _bt_section = new _BreakthroughSection;
    _bond_section = new _BondSection;
    _skill_section = new _SkillSection;
    _content_layout->addWidget(_bt_section);
    _content_layout->addWidget(_bond_section);
    _content_layout->addWidget(_skill_section);
    // Takes up spare height below the cards, so short cards stay at the top.
    _content_layout->addStretch();
    _content_scroll->setWidget(_content_widget);
    right_layout->addWidget(_content_scroll);
    main_layout->addWidget(right_frame);

    connect(_nav_group, &QButtonGroup::idClicked, this, [this](int idx) { _on_char_selected(idx); });
    // Subscribed once the widgets exist, because the callback writes to them.
    _locale_subscription = LocaleChangeSubscription([this] { _refresh_locale(); });

    if (!_sorted_cids.empty()) {
        // setChecked does not emit idClicked, so the first character has to be shown by an
        // explicit call. With no characters both steps are skipped and the cards stay unfilled.
        _nav_buttons[_sorted_cids.front()]->setChecked(true);
        _show_char(_sorted_cids.front());
    }
}

QString CultivationDialog::_error_text() const {
    if (_data_error.empty()) return QString();
    // The placeholder is filled after translation, so each language can put the error where its
    // sentence needs it.
    return tr_key("cult_data_error").replace(QStringLiteral("{error}"), qtext(_data_error));
}

// Finds the two materials that stand for a character, by searching ids in the breakthrough costs
// and in the skill costs. Either can be missing independently of the other; the result keeps fixed
// places, monster first and skill second, matching the two header labels.
std::array<std::optional<std::string>, 2> CultivationDialog::_get_signature_mats(
    const CultivationCharacter& character) {
    std::optional<std::string> monster;
    for (const BreakthroughLevel& level : character.breakthrough) {
        for (const MaterialEntry& material : level.materials) {
            // There is no early exit, so the last match in the data's order wins. The id's ending
            // is dropped, so which tier matched makes no difference.
            if (material.id.find("OrdinaryMon") != std::string::npos) monster = material_base(material.id);
        }
    }
    std::optional<std::string> skill;
    for (const auto& [type, record] : character.skills) {
        for (const SkillStep& step : record.levels) {
            for (const MaterialEntry& material : step.materials) {
                // The last match over all skills and steps, as with the monster material.
                if (material.id.find("SkillUp") != std::string::npos) skill = material_base(material.id);
            }
        }
    }
    const auto tier = [](const std::optional<std::string>& base) -> std::optional<std::string> {
        // An id whose only "_" is its first character leaves an empty base; it counts as missing
        // instead of becoming a bare "_lv3".
        if (!base || base->empty()) return std::nullopt;
        return *base + "_lv3";
    };
    // A base "a_b" becomes "a_b_lv3" whichever tier the costs named, even if they never list that
    // tier.
    return {tier(monster), tier(skill)};
}

void CultivationDialog::_on_char_selected(int idx) {
    // The sign is tested first, since a negative index cast to size_t would turn into a huge
    // number.
    if (idx < 0 || static_cast<size_t>(idx) >= _sorted_cids.size()) return;
    const std::string cid = _sorted_cids[static_cast<size_t>(idx)];
    // Qt does not support exceptions that leave a slot, so a failure ends here as a console line.
    // Widgets updated before the failure keep their new content.
    try {
        _show_char(cid);
    } catch (...) {
        console_line("[cultivation] cannot show " + cid + ": " + failure_text(std::current_exception()));
    }
}

// Refills the header and the three cards for one character. An unknown id changes nothing, not
// even the remembered selection. Each image is optional by itself: a missing one clears its own
// label and the rest goes on.
void CultivationDialog::_show_char(const std::string& cid) {
    const CultivationCharacter* character = _data.find_character(cid);
    if (character == nullptr) return;
    // Remembered before any widget is filled, so a later language change shows this character
    // again even if filling fails part way.
    _current_cid = cid;

    QPixmap portrait;
    // An empty name has to be ruled out first: joined to the folder it gives the folder itself,
    // which exists.
    if (!character->avatar.empty() && file_exists(cultivation::CHAR_DIR() / character->avatar)) {
        const QPixmap image(to_qstring(cultivation::CHAR_DIR() / character->avatar));
        if (!image.isNull()) {
            portrait = _round_pixmap(image.scaled(HEADER_ICON_SIZE, HEADER_ICON_SIZE, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation));
        }
    }
    if (portrait.isNull()) {
        // Cleared but not hidden, unlike the icons, so the portrait keeps its place at the left.
        _char_portrait->clear();
    } else {
        _char_portrait->setPixmap(portrait);
    }

    const std::array<std::optional<std::string>, 2> signature = _get_signature_mats(*character);
    const std::array<QLabel*, 2> mat_labels = {_mat_icon_1, _mat_icon_2};
    for (size_t i = 0; i < mat_labels.size(); ++i) {
        QLabel* label = mat_labels[i];
        // A missing material gives a null icon and so takes the same path as one without an image.
        const QIcon icon = signature[i] ? _get_item_icon(*signature[i], HEADER_ICON_SIZE) : QIcon();
        if (icon.isNull()) {
            clear_and_hide(label);
            continue;
        }
        label->setPixmap(icon.pixmap(HEADER_ICON_SIZE, HEADER_ICON_SIZE));
        // The value can be read here: a non-null icon means signature[i] was set.
        label->setToolTip(qtext(_mat_name(_data.materials, *signature[i])));
        label->show();
    }

    std::vector<std::string> bosses;
    // The first id with each prefix is taken, in this order. A character without a "Worldboss" id
    // gets its "weeklyclone" one in the first label, since matches are appended without gaps.
    for (std::string_view prefix : {"Worldboss", "weeklyclone"}) {
        const auto match = std::find_if(character->boss_materials.begin(), character->boss_materials.end(),
                                        [&](const std::string& id) { return id.starts_with(prefix); });
        if (match != character->boss_materials.end()) bosses.push_back(*match);
    }
    const std::array<QLabel*, 2> boss_labels = {_boss_icon_1, _boss_icon_2};
    for (size_t i = 0; i < boss_labels.size(); ++i) {
        QLabel* label = boss_labels[i];
        std::string file;
        if (i < bosses.size()) {
            // An id without an entry leaves file empty, which hides the label below, as does an
            // index past the matches.
            if (const auto icon = _data.boss_icons.find(bosses[i]); icon != _data.boss_icons.end()) file = icon->second;
        }
        if (file.empty() || !file_exists(MOB_ICON_DIR() / file)) {
            clear_and_hide(label);
            continue;
        }
        // A file that does not decode leaves the label blank.
        const QPixmap image(to_qstring(MOB_ICON_DIR() / file));
        // Keeps the proportions, unlike the portrait: a 200 x 100 image becomes 120 x 60.
        label->setPixmap(image.isNull() ? QPixmap()
                                        : image.scaled(HEADER_ICON_SIZE, HEADER_ICON_SIZE, Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
        label->setToolTip(QString());
        label->show();
    }

    _bt_section->populate(*character, _data.materials);
    _bond_section->populate(*character, _data.materials, _data.gift_sources);
    _skill_section->populate(*character, _data.materials);
    // Starts each character at the top instead of at the previous one's scroll position. A
    // language change passes here too and also returns to the top.
    _content_scroll->verticalScrollBar()->setValue(0);
}

// Renews the texts set at build time, then shows the current character again, because the cards
// take their words when they are filled. The buttons keep their places, so their ids still match
// the sorted list.
void CultivationDialog::_refresh_locale() {
    setWindowTitle(tr_key("cult_title"));
    for (const auto& [cid, button] : _nav_buttons) {
        button->setToolTip(qtext(_char_display_name(*_data.find_character(cid))));
    }
    _error_label->setText(_error_text());
    // Nothing is selected when the guide has no characters; title and error text are then all that
    // changes.
    if (_current_cid) _show_char(*_current_cid);
}

void CultivationDialog::closeEvent(QCloseEvent* event) {
    // Closing a dialog hides it without necessarily destroying it, so the subscription is ended
    // here and does not wait for the destructor.
    _locale_subscription.reset();
    QDialog::closeEvent(event);
}

}  // namespace vyx
