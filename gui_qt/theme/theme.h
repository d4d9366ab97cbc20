#pragma once
// The look and the folders every window shares: colours, the version text,
// the community link, fonts and the two style sheets.
//
// Folders and colours are fixed before the Qt application exists; the fonts
// only exist once load_fonts has run (after the application, its style
// sheet and the locale), so read them when building or painting, never
// into a copy made earlier.
#include <QColor>
#include <QFont>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyx {

// Folders (absolute; nothing here creates them). SCRIPT_DIR is the program's
// base directory (base_dir(): the executable's folder or VYX_BASE_DIR).
std::filesystem::path SCRIPT_DIR();
std::filesystem::path ASSETS_DIR();           // SCRIPT_DIR / assets
std::filesystem::path FONT_DIR();             // ASSETS_DIR / fonts
std::filesystem::path MOB_ICON_DIR();         // ASSETS_DIR / mob: session icons
std::filesystem::path REPORTS_DIR();          // SCRIPT_DIR / reports
std::filesystem::path LEGACY_CAPTURES_DIR();  // SCRIPT_DIR / workspace / captures

// A path for Qt's file APIs (UTF-8 on Linux).
QString to_qstring(const std::filesystem::path& path);

// Colours; style sheets write them as QColor::name(): #rrggbb, alpha dropped.
inline constexpr QColor BG{35, 36, 41};
inline constexpr QColor BG_BORDER{60, 62, 70, 180};
inline constexpr QColor ACCENT{252, 190, 92};
inline constexpr QColor TEXT_DIM{140, 142, 150};
inline constexpr QColor TEXT_BRIGHT{210, 212, 220};
inline constexpr QColor GREEN{80, 220, 120};
inline constexpr QColor RED{220, 70, 70};
inline constexpr QColor BAR_BG{28, 29, 34, 200};
inline constexpr QColor SEP_COLOR{60, 62, 70, 100};
inline constexpr QColor CARD_BG{42, 43, 50};
inline constexpr QColor CARD_BORDER{70, 72, 82, 160};
inline constexpr QColor GRID_COLOR{55, 57, 65};
inline constexpr QColor GAME_GAP_COLOR{20, 21, 26};

// Shown after the program's name (titles, tray tooltip, start-up notice) and
// sent in the announcement request's user agent.
inline constexpr std::string_view APP_VERSION = "5.10";

// The community chat server's invitation address: the setting
// "discord_url" when it holds an http or https address, else this default.
// Read from the settings file on each call (GUI thread).
inline constexpr std::string_view DEFAULT_DISCORD_URL = "https://discord.gg/vyxdps";
std::string DISCORD_URL();

// Font files of FONT_DIR registered by load_fonts, in this order.
inline constexpr std::string_view FONT_FILES[] = {"JetBrainsMono-Bold.ttf", "JetBrainsMono-Regular.ttf"};
// The Windows UI family the Chinese fonts name has no file on Linux; Noto
// Sans CJK TC stands in for it (from FONT_DIR when present, else the
// system's).
inline constexpr std::string_view CJK_FAMILY = "Microsoft JhengHei UI";
inline constexpr std::string_view CJK_STAND_IN_FAMILY = "Noto Sans CJK TC";
inline constexpr std::string_view CJK_STAND_IN_FILES[] = {"NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc"};

// Unset until load_fonts. GUI thread.
extern std::optional<QFont> FONT_NUM;     // JetBrains Mono 10 bold: numbers
extern std::optional<QFont> FONT_NUM_SM;  // JetBrains Mono 9: small numbers
extern std::optional<QFont> FONT_ZH;      // CJK_FAMILY 10 bold: labels
extern std::optional<QFont> FONT_TITLE;   // CJK_FAMILY 11 bold: titles

// Needs the Qt application. Registers the font files that exist in
// FONT_DIR (a missing or unusable file is skipped silently), maps
// CJK_FAMILY to its stand-in, then (re)creates the four fonts.
void load_fonts();

// The application style sheet: scroll bars, tool tips, menus, message boxes
// and text selection only (no rule for plain QWidget, so no panel's own
// sheet is overridden). Built anew on each call.
QString global_qss();
// The sheet of read-only QTableWidgets. Built anew on each call.
QString table_style();
// The left and right padding of table_style's items; a cell widget is
// placed inside it, so its column is this much wider on each side.
inline constexpr int TABLE_ITEM_PADDING_X = 8;

}  // namespace vyx
