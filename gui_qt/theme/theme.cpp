/*
 * Supplies the shared look and the folder paths: paths derived from one base directory, a link
 * taken from the settings with a fallback, and style sheets filled from the colour constants, all
 * worked out anew on each call. The four fonts are the state held here. They stay empty until
 * load_fonts has registered the font files and mapped the CJK family, so code that reads them has
 * to run after it.
 */
#include "gui_qt/theme/theme.h"

#include "engine/base/paths.h"
#include "engine/settings/settings.h"

#include <QFontDatabase>

#include <system_error>

namespace vyx {

// Optional because a QFont needs the Qt application, which does not exist yet when globals are
// initialised. Dereferencing one before load_fonts is undefined behaviour.
std::optional<QFont> FONT_NUM;
std::optional<QFont> FONT_NUM_SM;
std::optional<QFont> FONT_ZH;
std::optional<QFont> FONT_TITLE;

// Functions rather than global paths, so no caller depends on the order in which globals are
// initialised. With a base of /opt/app, FONT_DIR gives /opt/app/assets/fonts.
std::filesystem::path SCRIPT_DIR() { return base_dir(); }
std::filesystem::path ASSETS_DIR() { return SCRIPT_DIR() / "assets"; }
std::filesystem::path FONT_DIR() { return ASSETS_DIR() / "fonts"; }
std::filesystem::path MOB_ICON_DIR() { return ASSETS_DIR() / "mob"; }
std::filesystem::path REPORTS_DIR() { return SCRIPT_DIR() / "reports"; }
std::filesystem::path LEGACY_CAPTURES_DIR() { return SCRIPT_DIR() / "workspace" / "captures"; }

QString to_qstring(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::string DISCORD_URL() {
    const json::Value stored = read_setting("discord_url");
    if (const std::string* url = stored.as_string()) {
        // Only a web address: the link is handed to the system's opener, which
        // would as readily run a file: or custom-scheme target.
        if (url->starts_with("https://") || url->starts_with("http://")) return *url;
    }
    return std::string(DEFAULT_DISCORD_URL);
}

namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void register_font_file(const std::filesystem::path& path) {
    // With an error code the check returns false instead of throwing, so an unreadable folder
    // counts as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    // A file Qt cannot use gives -1; Qt's font matching substitutes then.
    QFontDatabase::addApplicationFont(to_qstring(path));
}

}  // namespace

void load_fonts() {
    const std::filesystem::path dir = FONT_DIR();
    for (std::string_view file : FONT_FILES) register_font_file(dir / file);
    for (std::string_view file : CJK_STAND_IN_FILES) register_font_file(dir / file);
    QFont::insertSubstitution(qs(CJK_FAMILY), qs(CJK_STAND_IN_FAMILY));

    FONT_NUM = QFont(QStringLiteral("JetBrains Mono"), 10, QFont::Bold);
    FONT_NUM_SM = QFont(QStringLiteral("JetBrains Mono"), 9, QFont::Normal);
    FONT_ZH = QFont(qs(CJK_FAMILY), 10, QFont::Bold);
    FONT_TITLE = QFont(qs(CJK_FAMILY), 11, QFont::Bold);
}

QString global_qss() {
    // name() turns CARD_BG{42, 43, 50} into #2a2b32. Translucent borders are written out as rgba()
    // in the sheet because name() drops alpha; they repeat the numbers of CARD_BORDER and
    // BG_BORDER and must be edited by hand when those change.
    const QString card_bg = CARD_BG.name();
    const QString bright = TEXT_BRIGHT.name();
    return QStringLiteral(
               "QToolTip { background: %1; color: %2; border: 1px solid rgba(70,72,82,160); padding: 4px; }\n"
               "QMenu { background: %1; color: %2; border: 1px solid rgba(60,62,70,180); }\n"
               "QMenu::item { padding: 5px 24px 5px 12px; }\n"
               "QMenu::item:selected { background: rgb(50,52,60); }\n"
               "QMenu::separator { height: 1px; background: rgba(60,62,70,100); margin: 4px 8px; }\n"
               // Unchecked boxes keep a light outline, so they read as boxes on dark rows.
               "QMenu::indicator:non-exclusive, QAbstractItemView::indicator { width: 12px; height: 12px; "
               "border: 1px solid %4; border-radius: 3px; background: %3; }\n"
               "QMenu::indicator:non-exclusive:checked, QAbstractItemView::indicator:checked { background: %5; "
               "border-color: %5; }\n"
               "QMenu::indicator:non-exclusive { margin-left: 6px; }\n"
               "QMessageBox { background: %3; }\n"
               "QMessageBox QLabel { color: %2; }\n"
               "QMessageBox QPushButton { background: rgb(28,29,34); color: %2; "
               "border: 1px solid rgba(60,62,70,180); border-radius: 4px; padding: 5px 16px; min-width: 56px; }\n"
               "QMessageBox QPushButton:hover { background: %1; }\n"
               "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }\n"
               "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0; }\n"
               "QScrollBar::handle:vertical { background: rgb(60,62,70); border-radius: 3px; min-height: 20px; }\n"
               "QScrollBar::handle:horizontal { background: rgb(60,62,70); border-radius: 3px; min-width: 20px; }\n"
               "QScrollBar::handle:hover { background: %4; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
               "QLineEdit, QTextEdit, QTextBrowser, QSpinBox { selection-background-color: %5; "
               "selection-color: %3; }\n")
        .arg(card_bg, bright, BG.name(), TEXT_DIM.name(), ACCENT.name());
}

// The arguments fill %1 to %5 in order. The padding goes through QString::number because this form
// of arg takes only strings: "%5px" becomes "8px". CARD_BORDER loses its alpha here and is drawn
// as opaque #464852.
QString table_style() {
    return QStringLiteral(
               "QTableWidget { background: transparent; border: none; color: %1; }\n"
               "QTableWidget::item { padding: 4px %5px; border-bottom: 1px solid %2; }\n"
               "QHeaderView::section { background: transparent; color: %3; border: none; "
               "border-bottom: 1px solid %4; padding: 4px 8px; font-size: 9pt; }\n")
        .arg(TEXT_BRIGHT.name(), GRID_COLOR.name(), TEXT_DIM.name(), CARD_BORDER.name(),
             QString::number(TABLE_ITEM_PADDING_X));
}

}  // namespace vyx
