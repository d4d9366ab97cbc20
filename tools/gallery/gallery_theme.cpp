// Gallery entries of the theme: cards, the global style sheet on standard
// controls, session labels with icons, the character tables, press feedback
// and every drawn asset.
#include "tools/gallery/gallery.h"

#include "engine/combat/characters.h"
#include "engine/json/json.h"
#include "engine/reports/session_labels.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/game_card.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"

#include <QDirIterator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vyx::gallery {
namespace {

// Builds small sample widgets that show the theme's colours, fonts, cards, style sheets and
// pictures. Each maker creates a parentless root, fills it through layouts that take over the
// child widgets, and returns it in a unique_ptr, so destroying the root frees the whole tree. Text
// mostly goes through text_label and framed content through card_with_layout; font_of lets both
// work before the theme's fonts are loaded. Fonts and the asset folder are read when a maker runs,
// so the application has to be prepared before a factory from add_theme_entries is called.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The theme's font, or the application's before load_fonts.
QFont font_of(const std::optional<QFont>& font) { return font.value_or(QFont()); }

// The label has no parent yet; the layout it is added to must take ownership. The transparent
// background lets the card's fill show through, and colour.name() writes #rrggbb, so an alpha
// value in the colour is dropped.
QLabel* text_label(const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

// A card whose content sits inside its ring.
GameCard* card_with_layout(QLayout* layout, std::optional<QColor> border = std::nullopt,
                           std::optional<QColor> fill = std::nullopt) {
    // The card starts without a parent, so the caller has to place it in a layout. The card takes
    // ownership of the given layout, which may still be empty: widgets added to it afterwards
    // become children of the card.
    auto* card = new GameCard(nullptr, border, fill);
    // Margins count from the card's inset, 10 px further in at the sides and 8 px at top and
    // bottom, so the content keeps its distance from the ring if the inset changes.
    layout->setContentsMargins(GameCard::_INSET + 10, GameCard::_INSET + 8, GameCard::_INSET + 10, GameCard::_INSET + 8);
    card->setLayout(layout);
    return card;
}

// Shows three cards side by side that differ in outline and fill only.
std::unique_ptr<QWidget> make_game_cards() {
    auto root = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    // An empty optional is passed on to GameCard as it is, which leaves that colour to the card's
    // default.
    struct Sample {
        const char* title;
        const char* value;
        std::optional<QColor> border;
        std::optional<QColor> fill;
    };
    // The last fill has alpha 150 of 255, about 59 percent opaque, so what lies behind the card
    // shows through.
    const Sample samples[] = {
        {"總傷害", "1,284,905", std::nullopt, std::nullopt},
        {"DPS", "13,497", ACCENT, std::nullopt},
        {"半透明", "42.0%", std::nullopt, QColor(42, 43, 50, 150)},
    };
    for (const Sample& sample : samples) {
        auto* column = new QVBoxLayout;
        column->addWidget(text_label(QString::fromUtf8(sample.title), font_of(FONT_TITLE), TEXT_DIM));
        column->addWidget(text_label(QString::fromUtf8(sample.value), font_of(FONT_NUM), ACCENT));
        GameCard* card = card_with_layout(column, sample.border, sample.fill);
        // With fixed cards the root's size follows by sum: 8 + 3 * 150 + 2 * 12 + 8 = 490 px wide
        // and 8 + 84 + 8 = 100 px high.
        card->setFixedSize(150, 84);
        row->addWidget(card);
    }
    // The root has not been shown, so no layout pass has sized it; adjustSize takes the size from
    // the layout's hint.
    root->adjustSize();
    return root;
}

// Puts one of each standard control on a single card. The root has a fixed size, unlike the makers
// that end in adjustSize, because the text edit and the table are meant to overflow or stretch
// inside a known area.
std::unique_ptr<QWidget> make_controls() {
    auto root = std::make_unique<QWidget>();
    root->setFixedSize(460, 330);
    auto* outer = new QVBoxLayout(root.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    // The grid is installed in the card while still empty; the controls added below are then
    // parented to the card at once.
    outer->addWidget(card_with_layout(grid, std::nullopt, BG));

    auto* edit = new QLineEdit(QStringLiteral("selected text 已選取"));
    // In the font of the program's one line edit (the drawer's search box):
    // the default font's line is lower than the Chinese glyphs.
    if (FONT_ZH) edit->setFont(*FONT_ZH);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 3px; }")
                            .arg(CARD_BG.name(), TEXT_BRIGHT.name(), GRID_COLOR.name()));
    // Selects the first eight characters, the word "selected", so the picture contains both
    // selected and plain text.
    edit->setSelection(0, 8);
    grid->addWidget(edit, 0, 0);
    auto* spin = new QSpinBox;
    spin->setRange(0, 999);
    spin->setValue(120);
    grid->addWidget(spin, 0, 1);

    auto* text = new QTextEdit;
    text->setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: none; }")
                            .arg(CARD_BG.name(), TEXT_BRIGHT.name()));
    // Without wrapping, the long lines run past the right edge and bring up the horizontal scroll
    // bar; thirty of them in a height of 110 px bring up the vertical one too.
    text->setLineWrapMode(QTextEdit::NoWrap);
    QString long_text;
    for (int i = 1; i <= 30; ++i) {
        long_text += QStringLiteral("第 %1 行：滾動條只有 6 像素寬 · a long line that needs a horizontal scroll bar\n").arg(i);
    }
    text->setPlainText(long_text);
    text->setFixedHeight(110);
    // Row 1, column 0, one row high and two columns wide, so the text spans the line edit and the
    // spin box above it. The table in row 2 does the same.
    grid->addWidget(text, 1, 0, 1, 2);

    auto* table = new QTableWidget(3, 3);
    // The windows that hold such tables keep their header row transparent.
    table->setStyleSheet(table_style() + QStringLiteral("QHeaderView { background: transparent; }"));
    table->setHorizontalHeaderLabels({QStringLiteral("角色"), QStringLiteral("傷害"), QStringLiteral("佔比")});
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    // The figures agree with each other: the damage adds up to 1,284,905, the total on the first
    // game card, and the shares to 100.0 percent.
    const char* rows[][3] = {{"雲霄", "612,004", "47.6%"}, {"澤爾", "401,877", "31.3%"}, {"琳恩", "271,024", "21.1%"}};
    for (int r = 0; r < 3; ++r) {
        // The table takes ownership of each item passed to setItem.
        for (int c = 0; c < 3; ++c) table->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    }
    // The last column takes up the remaining width, so no empty strip is left at the right of the
    // header.
    table->horizontalHeader()->setStretchLastSection(true);
    grid->addWidget(table, 2, 0, 1, 2);
    return root;
}

// Builds the menu without popping it up, so polishing, sizing and highlighting, which normally
// come with showing and hovering, are done by hand.
std::unique_ptr<QWidget> make_menu() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("顯示主視窗"));
    QAction* active = menu->addAction(QStringLiteral("切換經典浮窗"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("語言：繁體中文"));
    // Disabled to show the style sheet's look for an entry that cannot be chosen.
    menu->addAction(QStringLiteral("Disabled entry"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(QStringLiteral("結束"));
    // Applies the style sheet before the size is computed; paddings and fonts from the sheet would
    // otherwise be missing from the measured size.
    menu->ensurePolished();
    menu->adjustSize();
    // Highlights the second entry as if the mouse were over it, without a pointer event.
    menu->setActiveAction(active);
    return menu;
}

// The box is never executed, so no event loop waits for an answer. It is sized only after both
// texts and the buttons are set, since all of them count towards its size.
std::unique_ptr<QWidget> make_message_box() {
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(QStringLiteral("Vyx DPS Dizer"));
    box->setText(QStringLiteral("確定要刪除選取的 3 份戰報嗎？"));
    box->setInformativeText(QStringLiteral("This cannot be undone."));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->adjustSize();
    return box;
}

// Text that fails to parse, or parses to something other than an object, gives an empty object
// instead of an error. The object is returned as a copy, so it does not depend on the local parse
// result.
json::Object session_of(std::string_view text) {
    auto parsed = json::parse(text);
    return parsed && parsed.value->is_object() ? *parsed.value->as_object() : json::Object{};
}

// Lays out one session per row: the icon in column 0 and the label in each locale in columns 1 to
// 3, under a heading row of locale names.
std::unique_ptr<QWidget> make_session_labels() {
    auto root = std::make_unique<QWidget>();
    auto* outer = new QVBoxLayout(root.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    outer->addWidget(card_with_layout(grid));

    // The samples cover the variants of a session: a null stage next to a base HP, a boss key with
    // its names supplied in the session, a route given as a number or as the word common, and a
    // mode with no boss at all.
    const char* sessions[] = {
        R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 3})",
        R"({"mode": "advvision", "boss_key": "AdvVision_Boss02", "stage": null, "hp_max_base": 6100000.0})",
        R"({"mode": "advvision", "boss_key": "AdvVision_New", "boss_name_zh": "未知首領", "boss_name_en": "Unknown Boss", "stage": 9})",
        R"({"mode": "weekly", "boss_key": "WeeklyClone_Boss1", "stage": 2})",
        R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_7"})",
        R"({"mode": "anomaly_hunt", "boss_key": "WorldBoss_Boss12"})",
        R"({"mode": "abyss", "boss_key": "Abyss_1_2_0", "route": 1, "station": 2, "half": 0})",
        R"({"mode": "abyss", "boss_key": "Abyss_Common_1_1", "route": "common", "station": 1, "half": 1})",
        R"({"mode": "free"})",
    };
    const char* locales[] = {"zh_TW", "zh_CN", "en"};
    // Stands in for sessions that get no icon path, so column 0 keeps a picture in those rows.
    const QString placeholder = to_qstring(MOB_ICON_DIR() / "none_256.png");
    for (int column = 0; column < 3; ++column) {
        grid->addWidget(text_label(qs(locales[column]), font_of(FONT_NUM_SM), TEXT_DIM), 0, column + 1);
    }
    // Row 0 holds the headings, so the sessions start at 1.
    int row = 1;
    for (const char* text : sessions) {
        const json::Object session = session_of(text);
        const auto icon = get_session_icon_path(session);
        QPixmap pixmap(icon ? to_qstring(*icon) : placeholder);
        auto* icon_label = new QLabel;
        icon_label->setPixmap(pixmap.scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        grid->addWidget(icon_label, row, 0);
        for (int column = 0; column < 3; ++column) {
            // The locale is an argument here, which lets one picture show three languages whatever
            // the current setting is.
            const std::string label = build_session_label(session, locales[column]);
            // An empty label would look like a gap in the grid, so it is replaced by a dim
            // "(none)".
            grid->addWidget(text_label(label.empty() ? QStringLiteral("(none)") : qs(label), font_of(FONT_ZH),
                                       label.empty() ? TEXT_DIM : TEXT_BRIGHT),
                            row, column + 1);
        }
        ++row;
    }
    root->adjustSize();
    return root;
}

// Makes one row per character: avatar, Chinese name in the character's colour, English name and
// skill names. The Chinese name is the link between the tables, used to find the avatar, the
// colour and the skills, so a spelling that differs in one table loses that part of the row.
std::unique_ptr<QWidget> make_characters() {
    auto root = std::make_unique<QWidget>();
    auto* outer = new QVBoxLayout(root.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    outer->addWidget(card_with_layout(grid));
    int row = 0;
    for (const auto& [id, entry] : CHARACTERS()) {
        // A member that is missing or not a string becomes an empty string, so an incomplete entry
        // still gets its row.
        const auto text = [&](std::string_view key) {
            const json::Value* value = entry.find(key);
            return value != nullptr && value->as_string() != nullptr ? *value->as_string() : std::string();
        };
        const std::string name = text("name_zh");
        auto* avatar = new QLabel;
        const auto it = CHAR_NAME_AVATARS().find(name);
        // Without an avatar the label stays empty but is still added to the grid.
        if (it != CHAR_NAME_AVATARS().end()) {
            avatar->setPixmap(QPixmap(to_qstring(ASSETS_DIR() / "char" / it->second))
                                  .scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        grid->addWidget(avatar, row, 0);
        grid->addWidget(text_label(qs(name), font_of(FONT_ZH), char_color(name)), row, 1);
        grid->addWidget(text_label(qs(text("name_en")), font_of(FONT_NUM_SM), TEXT_DIM), row, 2);
        QStringList skills;
        // The whole skill table is walked for every character, keeping the entries whose "char"
        // string equals the name. Entries without such a string are skipped.
        for (const auto& [handle, skill] : GE_HANDLES()) {
            const json::Value* owner = skill.find("char");
            if (owner != nullptr && owner->as_string() != nullptr && *owner->as_string() == name) {
                // Both names are asked for by explicit locale, so each skill reads as Chinese /
                // English under any current language.
                skills << qs(ge_display_name_in(display_tables(), handle, "zh_TW")) + QStringLiteral(" / ") +
                              qs(ge_display_name_in(display_tables(), handle, "en"));
            }
        }
        // Puts the skills in text order instead of table order. The Chinese name leads each
        // string, so it decides first.
        skills.sort();
        grid->addWidget(text_label(skills.join(QStringLiteral("   ")), font_of(FONT_NUM_SM), TEXT_BRIGHT), row, 3);
        ++row;
    }
    // Added by hand after the loop, with a name only. The row counter already points one past the
    // last character.
    grid->addWidget(text_label(QStringLiteral("MOB"), font_of(FONT_ZH), char_color("MOB")), row, 1);
    root->adjustSize();
    return root;
}

// Shows three buttons with one shared style sheet that differ only in the scale of their press
// effect.
std::unique_ptr<QWidget> make_press_feedback() {
    auto root = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(8, 8, 8, 8);
    const QString sheet = QStringLiteral(
                              "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                              "padding: 8px 18px; }")
                              .arg(CARD_BG.name(), TEXT_BRIGHT.name(), ACCENT.name());
    const std::pair<const char*, qreal> buttons[] = {{"At rest 1.00", 1.0}, {"Pressed 0.94", 0.94}, {"Half 0.5", 0.5}};
    for (const auto& [title, scale] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(title));
        button->setFont(font_of(FONT_ZH));
        button->setStyleSheet(sheet);
        // Sets the scale directly on the effect, so the pressed look is there without a mouse
        // press or an animation to wait for.
        press_feedback(button)->effect()->_set_scale(scale);
        row->addWidget(button);
    }
    root->adjustSize();
    return root;
}

// Collects the PNG and ICO files below the assets folder and shows each above its path, five to a
// row.
std::unique_ptr<QWidget> make_assets() {
    auto root = std::make_unique<QWidget>();
    auto* outer = new QVBoxLayout(root.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    outer->addWidget(card_with_layout(grid));
    const QString assets = to_qstring(ASSETS_DIR());
    QStringList files;
    for (QDirIterator it(assets, {QStringLiteral("*.png"), QStringLiteral("*.ico")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        // Paths are relative to the assets folder, so the caption names the subfolder and files of
        // the same name in different folders stay apart.
        files << QDir(assets).relativeFilePath(it.next());
    }
    // The directory iterator promises no order; sorting keeps the grid the same from run to run
    // and between machines.
    files.sort();
    int index = 0;
    for (const QString& file : files) {
        auto* cell = new QVBoxLayout;
        auto* picture = new QLabel;
        picture->setAlignment(Qt::AlignCenter);
        // Fits the picture into 72 by 72 without distortion: 256 by 128 becomes 72 by 36. Pictures
        // smaller than that are enlarged.
        picture->setPixmap(QPixmap(QDir(assets).filePath(file)).scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        cell->addWidget(picture);
        QLabel* name = text_label(file, font_of(FONT_NUM_SM), TEXT_DIM);
        name->setAlignment(Qt::AlignCenter);
        cell->addWidget(name);
        // Quotient and remainder give row and column: the picture with index 7 goes to row 1,
        // column 2.
        grid->addLayout(cell, index / 5, index % 5);
        ++index;
    }
    // With no files the card would be blank, so a red line names the folder that was searched.
    if (files.isEmpty()) grid->addWidget(text_label(QStringLiteral("no assets in ") + assets, font_of(FONT_ZH), RED), 0, 0);
    root->adjustSize();
    return root;
}

}  // namespace

// The makers take no arguments, so the functions themselves are stored; each builds its widget
// only when the entry is called.
void add_theme_entries(std::vector<Entry>& list) {
    list.push_back({"game_card", "GameCard: default, gold outline, translucent fill", make_game_cards});
    list.push_back({"controls", "global style sheet on a line edit, spin box, text edit and table", make_controls});
    list.push_back({"menu", "global style sheet on a menu", make_menu});
    list.push_back({"message_box", "global style sheet on a message box", make_message_box});
    list.push_back({"session_labels", "session labels and icons in the three locales", make_session_labels});
    list.push_back({"characters", "character colours, avatars and skill names", make_characters});
    list.push_back({"press_feedback", "buttons at rest, pressed and half scale", make_press_feedback});
    list.push_back({"assets", "every drawn picture of the assets folder", make_assets});
}

}  // namespace vyx::gallery
