// The menu's entries, their order, check and enabled states from the
// settings file, the locale refresh, the overlay switch and classic size,
// the main-window toggle and the quit sequence.
#include "gui_qt/menu/app_menu.h"

#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "support/hit_fixture_helpers.h"
#include "gui_qt/theme/theme.h"
#include "menu_fixture.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>

#include <fstream>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::MenuRig;
using test::menu_texts;

// The list is the whole menu flattened: "---" is a separator, a text ending in ">" opens a
// submenu, and "<" closes it. So "經典浮窗>" is followed by its four items and "<" before the main
// level goes on. The texts are literals rather than t() lookups, so a changed translation fails
// here as well as a moved entry or separator.
const std::vector<std::string> kZhTwMenu = {
    "主視窗", "---", "戰報管理", "熱鍵設定", "選擇網卡", "經典浮窗>", "啟用", "---", "Normal", "Mini", "<", "---",
    "個人數據中心", "更多數據", "影片搜尋", "角色養成", "抽卡紀錄", "複製 Device ID", "---", "使用說明", "公告",
    "Discord 社群", "排行榜顯示 Discord 名稱", "---", "匯出封包 DUMP", "匯出網卡診斷", "檢查更新", "切換為简体中文",
    "---", "退出"};

// Same shape as the Traditional list, entry for entry. The language entry is the one text that is
// not English, because it names the locale it would switch to.
const std::vector<std::string> kEnMenu = {
    "Main Window", "---", "Report Manager", "Hotkey Settings", "Select Interface", "Classic Overlay>", "Enable",
    "---", "Normal", "Mini", "<", "---", "Personal Dashboard", "More Data", "Video Search",
    "Character Growth Guide", "Gacha History", "Copy Device ID", "---", "Help", "Announcement",
    "Discord Community", "Show Discord Name on Rankings", "---", "Export Packet DUMP",
    "Export Network Diagnostics", "Check for Updates", "切換為繁體中文", "---", "Quit"};

// Every labelled entry with its key, in menu order (the submenu's inside).
std::vector<std::pair<QAction*, std::string>> keyed_entries(AppMenu& m) {
    // A new labelled entry has to be added here too, or the loops over this list pass it by. The
    // submenu's title belongs to a QMenu and not to a QAction, so the tests check it separately.
    return {{m._show_action, "tray_show_main"},
            {m._report_action, "tray_report_manage"},
            {m._hotkey_action, "tray_hotkey"},
            {m._iface_action, "tray_iface"},
            {m._classic_enable_action, "tray_classic_enable"},
            {m._classic_normal_action, "tray_classic_normal"},
            {m._classic_mini_action, "tray_classic_mini"},
            {m._dashboard_action, "tray_dashboard"},
            {m._sponsor_action, "tray_sponsor_analytics"},
            {m._youtube_action, "tray_youtube_search"},
            {m._cultivation_action, "tray_cultivation"},
            {m._gacha_action, "tray_gacha"},
            {m._copy_device_action, "tray_copy_device_id"},
            {m._help_action, "tray_help"},
            {m._announcement_action, "tray_announcement"},
            {m._discord_action, "tray_discord"},
            {m._show_discord_name_action, "tray_show_discord_name"},
            {m._dump_action, "tray_dump"},
            {m._diag_action, "tray_diag"},
            {m._update_action, "tray_check_update"},
            {m._lang_action, "lang_toggle"},
            {m._quit_action, "tray_quit"}};
}

// The field order matters, because the expected values in the table below are written as bare
// lists in this order. The defaulted comparison lets one EXPECT_EQ cover all the flags.
struct States {
    bool enable_checked;
    bool sizes_enabled;
    bool normal_checked;
    bool mini_checked;
    bool name_checked;
    friend bool operator==(const States&, const States&) = default;
};

// GoogleTest finds this operator when a comparison fails and prints the named flags with it
// instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const States& s) {
    return out << "{enable " << s.enable_checked << ", sizes " << s.sizes_enabled << ", normal " << s.normal_checked
               << ", mini " << s.mini_checked << ", name " << s.name_checked << "}";
}

// Reads the live actions, not the settings, so a menu that stored a value but forgot to update its
// entries is caught. Only the Normal entry is asked whether the sizes are enabled; the overlay
// switch test looks at Mini as well.
States states_of(const AppMenu& m) {
    return States{m._classic_enable_action->isChecked(), m._classic_normal_action->isEnabled(),
                  m._classic_normal_action->isChecked(), m._classic_mini_action->isChecked(),
                  m._show_discord_name_action->isChecked()};
}

TEST(AppMenuEntries, OrderSeparatorsAndSubmenuInEveryLocale) {
    test::LocaleGuard guard;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    EXPECT_EQ(menu_texts(menu.qmenu()), kZhTwMenu);

    // Only the global locale is changed. The menu is not rebuilt or told, so the new texts must
    // arrive through its own refresh.
    set_locale("zh_CN");
    std::vector<std::string> zh_cn = menu_texts(menu.qmenu());
    // The Simplified texts are the converted Traditional ones; the language
    // entry names the next locale.
    for (const auto& [entry, key] : keyed_entries(menu)) {
        // The language entry is compared with a literal, which pins the label to the next locale
        // in the cycle instead of to whatever t() returns.
        EXPECT_EQ(entry->text().toStdString(), key == "lang_toggle" ? "Switch to English" : t(key)) << key;
    }
    // The loop above compares the entries with t(), which would also pass if the locale change had
    // altered neither side. This makes sure the texts really are different now.
    EXPECT_NE(zh_cn, kZhTwMenu);
    EXPECT_EQ(menu._classic_menu->title().toStdString(), t("tray_classic_overlay"));

    set_locale("en");
    EXPECT_EQ(menu_texts(menu.qmenu()), kEnMenu);
    // Only these plain entries are checkable.
    for (const auto& [entry, key] : keyed_entries(menu)) {
        const bool checkable = key == "tray_classic_enable" || key == "tray_classic_normal" ||
                               key == "tray_classic_mini" || key == "tray_show_discord_name";
        EXPECT_EQ(entry->isCheckable(), checkable) << key;
        // The checkable entries are left out because the size entries are enabled only in classic
        // mode, which is off here. All the others must be usable whatever the settings say.
        if (!checkable) {
            EXPECT_TRUE(entry->isEnabled()) << key;
        }
    }
    // With the submenu as its parent the group is deleted together with it. Exclusivity is what
    // unchecks one size when the other is chosen.
    EXPECT_EQ(menu._classic_size_group->parent(), menu._classic_menu);
    EXPECT_TRUE(menu._classic_size_group->isExclusive());
}

TEST(AppMenuEntries, CheckAndEnabledStatesComeFromTheSettingsFile) {
    struct Case {
        const char* name;
        std::optional<std::string> settings;  // nullopt: no file
        States expected;
    };
    // Expected flags run enable, sizes, normal, mini, name. For "size normal" they are {false,
    // false, true, false, false}: Normal is checked though both sizes are disabled, since classic
    // mode is off. Any size other than "normal", including a number or a missing value, ends as
    // mini, and a file that does not parse gives the same result as no file.
    const Case cases[] = {
        {"no settings file", std::nullopt, {false, false, false, true, false}},
        {"size normal", R"({"classic_overlay_size": "normal"})", {false, false, true, false, false}},
        {"size mini", R"({"classic_overlay_size": "mini"})", {false, false, false, true, false}},
        {"size large", R"({"classic_overlay_size": "large"})", {false, false, false, true, false}},
        {"size not text", R"({"classic_overlay_size": 3})", {false, false, false, true, false}},
        {"classic mode on", R"({"classic_overlay": true, "classic_overlay_size": "normal"})", {true, true, true, false, false}},
        {"name option on", R"({"show_discord_name": true})", {false, false, false, true, true}},
        {"name option not a bool", R"({"show_discord_name": "yes"})", {false, false, false, true, false}},
        {"broken file", R"({"classic_overlay": true, )", {false, false, false, true, false}},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps one case's file out of the next. The file is written
        // before make_menu(), because the states are compared right after the menu is built, with
        // no refresh between.
        MenuRig rig;
        if (c.settings) rig.base.write("settings.json", *c.settings);
        AppMenu& menu = rig.make_menu();
        EXPECT_EQ(states_of(menu), c.expected) << c.name;
        EXPECT_EQ(menu.classic_mode(), c.expected.enable_checked) << c.name;
        // Both arms are cast to QWidget* because the conditional operator needs one common type
        // for the two overlays.
        EXPECT_EQ(menu.active_overlay(), c.expected.enable_checked ? static_cast<QWidget*>(&rig.classic_overlay)
                                                                   : static_cast<QWidget*>(&rig.overlay))
            << c.name;
    }
}

TEST(AppMenuLocale, RefreshRelabelsEverythingAndRepaintsBothOverlays) {
    test::LocaleGuard guard;
    MenuRig rig;
    // Both options are on, unlike the defaults, so a refresh that reset the check marks would show
    // up in the comparison with the earlier states.
    rig.base.write("settings.json", R"({"classic_overlay": true, "show_discord_name": true})");
    AppMenu& menu = rig.make_menu();
    // A wrong tooltip is planted first, so the later check can pass only if the refresh writes the
    // text again.
    rig.tray.setToolTip(QStringLiteral("stale"));
    // Both overlays are shown by hand, although the menu itself has just one active at a time,
    // because Qt sends no paint events to a hidden widget.
    rig.overlay.show();
    rig.classic_overlay.show();
    struct PaintCounter : QObject {
        int paints = 0;
        // Returning false passes the event on, so the overlays still paint as usual while they are
        // counted.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } card_paints, classic_paints;
    rig.overlay.installEventFilter(&card_paints);
    rig.classic_overlay.installEventFilter(&classic_paints);
    // Showing the overlays causes paints of its own. They are let through here and the counters
    // are then set to zero, so what is counted later comes after the locale change.
    QCoreApplication::processEvents();
    card_paints.paints = classic_paints.paints = 0;
    const States before = states_of(menu);

    set_locale("en");
    // Scheduled repaints are delivered only when events are processed, and no event loop runs in
    // the test to do that.
    QCoreApplication::processEvents();
    for (const auto& [entry, key] : keyed_entries(menu)) {
        EXPECT_EQ(entry->text().toStdString(), t(key)) << key;
    }
    EXPECT_EQ(menu._classic_menu->title(), QStringLiteral("Classic Overlay"));
    EXPECT_EQ(rig.tray.toolTip(), QStringLiteral("Vyx DPS Dizer v5.10"));
    bool back_relabelled = false;
    // One button reading "Live" is enough proof that the main window took the new locale; which
    // button carries it does not matter.
    for (QPushButton* button : rig.main_win.findChildren<QPushButton*>()) {
        back_relabelled = back_relabelled || button->text() == QStringLiteral("Live");
    }
    EXPECT_TRUE(back_relabelled) << "the main window follows the locale";
    EXPECT_GT(card_paints.paints, 0);
    EXPECT_GT(classic_paints.paints, 0);
    EXPECT_EQ(states_of(menu), before);
    rig.overlay.removeEventFilter(&card_paints);
    rig.classic_overlay.removeEventFilter(&classic_paints);
}

TEST(AppMenuLocale, LanguageEntryCyclesThroughTheThreeLocales) {
    test::LocaleGuard guard;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    // The fourth step repeats the first, which shows that the cycle wraps round: zh_TW to zh_CN to
    // en, back to zh_TW and on to zh_CN again.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"zh_CN", "Switch to English"}, {"en", "切換為繁體中文"}, {"zh_TW", "切換為简体中文"}, {"zh_CN", "Switch to English"}};
    EXPECT_EQ(menu._lang_action->text(), QStringLiteral("切換為简体中文"));
    for (const auto& [locale, label] : steps) {
        // Each trigger has to change three places together: the locale in use, the stored one, and
        // the entry's label, which already names the locale after that.
        menu._lang_action->trigger();
        EXPECT_EQ(std::string(get_locale()), locale);
        EXPECT_EQ(read_locale(), locale) << "stored";
        EXPECT_EQ(menu._lang_action->text().toStdString(), label);
    }
}

// --- Overlay mode, classic size and the main window ------------------------

TEST(AppMenuOverlay, SwitchFromAVisibleOverlayCarriesItsPosition) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    // The two overlays start at different places, so the classic one standing at (120, 80) after
    // the switch can only mean that it took over the card overlay's position.
    rig.overlay.move(120, 80);
    rig.classic_overlay.move(600, 500);
    rig.overlay.show();

    menu._classic_enable_action->trigger();
    EXPECT_TRUE(menu.classic_mode());
    EXPECT_EQ(menu.active_overlay(), &rig.classic_overlay);
    EXPECT_FALSE(rig.overlay.isVisible());
    EXPECT_TRUE(rig.classic_overlay.isVisible());
    EXPECT_EQ(rig.classic_overlay.pos(), QPoint(120, 80));
    EXPECT_EQ(read_setting("classic_overlay"), json::Value(true));
    EXPECT_TRUE(menu._classic_enable_action->isChecked());
    EXPECT_TRUE(menu._classic_normal_action->isEnabled());
    EXPECT_TRUE(menu._classic_mini_action->isEnabled());

    // The classic overlay is moved before switching back, so the return trip must carry (300,
    // 200). A menu that merely restored the card overlay's old (120, 80) would fail.
    rig.classic_overlay.move(300, 200);
    menu._classic_enable_action->trigger();
    EXPECT_FALSE(menu.classic_mode());
    EXPECT_TRUE(rig.overlay.isVisible());
    EXPECT_FALSE(rig.classic_overlay.isVisible());
    EXPECT_EQ(rig.overlay.pos(), QPoint(300, 200));
    EXPECT_EQ(read_setting("classic_overlay"), json::Value(false));
    EXPECT_FALSE(menu._classic_enable_action->isChecked());
    EXPECT_FALSE(menu._classic_normal_action->isEnabled());
}

TEST(AppMenuOverlay, SwitchWhileHiddenShowsNeitherAndKeepsPositions) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    rig.overlay.move(120, 80);
    rig.classic_overlay.move(600, 500);

    // The entry's own check flag plays no part: the stored mode decides.
    menu._classic_enable_action->setChecked(true);
    // Called directly because trigger() would flip the check flag of a checkable action first. The
    // flag already says on while the stored mode is off, and the toggle must still switch the mode
    // on.
    menu._toggle_classic();
    EXPECT_TRUE(menu.classic_mode());
    EXPECT_TRUE(menu._classic_enable_action->isChecked());
    EXPECT_FALSE(rig.overlay.isVisible());
    EXPECT_FALSE(rig.classic_overlay.isVisible());
    // With neither overlay visible there is no position worth carrying over, so the classic
    // overlay stays where it was put.
    EXPECT_EQ(rig.classic_overlay.pos(), QPoint(600, 500));
    EXPECT_EQ(read_setting("classic_overlay"), json::Value(true));

    menu._toggle_classic();
    EXPECT_FALSE(menu.classic_mode());
    EXPECT_EQ(read_setting("classic_overlay"), json::Value(false));
    EXPECT_EQ(menu.active_overlay(), &rig.overlay);
}

TEST(AppMenuOverlay, SizeEntriesStoreAndApplyTheSize) {
    MenuRig rig;
    // Classic mode is on from the file, so the size entries are enabled, as they are when a user
    // can pick one.
    rig.base.write("settings.json", R"({"classic_overlay": true})");
    AppMenu& menu = rig.make_menu();
    // The widths tell the sizes apart: 340 for mini and 400 for normal. The starting width is
    // asserted so that the change to 400 means something.
    ASSERT_EQ(rig.classic_overlay.width(), 340) << "mini at first";

    menu._classic_normal_action->trigger();  // while the classic overlay is hidden
    EXPECT_EQ(read_setting("classic_overlay_size"), json::Value("normal"));
    EXPECT_EQ(rig.classic_overlay.width(), 400);
    EXPECT_TRUE(menu._classic_normal_action->isChecked());
    EXPECT_FALSE(menu._classic_mini_action->isChecked());

    // The checked entry again: the same value is stored, nothing changes.
    std::filesystem::remove(rig.base.path() / "settings.json");
    // In an exclusive group, triggering the checked action leaves it checked but still emits
    // triggered(). The settings file was just removed, so reading "normal" back proves that the
    // handler ran and stored the value again.
    menu._classic_normal_action->trigger();
    EXPECT_EQ(read_setting("classic_overlay_size"), json::Value("normal"));
    EXPECT_EQ(rig.classic_overlay.width(), 400);
    EXPECT_TRUE(menu._classic_normal_action->isChecked());

    menu._classic_mini_action->trigger();
    EXPECT_EQ(read_setting("classic_overlay_size"), json::Value("mini"));
    EXPECT_EQ(rig.classic_overlay.width(), 340);
}

// Activation is confirmed by the window system some time after it is requested, so the state is
// polled instead of read once.
bool wait_active(QWidget* widget) {
    return test::wait_until([widget] { return widget->isActiveWindow(); });
}

TEST(AppMenuMainWindow, ToggleHidesShowsOrBringsToTheFront) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    // Hidden: shown, raised and activated.
    menu._show_action->trigger();
    EXPECT_TRUE(rig.main_win.isVisible());
    // Asserted, not just expected: the toggle's choice between hiding and bringing forward depends
    // on which window is active, so the later steps mean nothing if this one fails.
    ASSERT_TRUE(wait_active(&rig.main_win));
    // Visible behind another window: brought to the front, not hidden.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(wait_active(&other));
    menu.toggle_main();
    EXPECT_TRUE(rig.main_win.isVisible());
    EXPECT_TRUE(wait_active(&rig.main_win));
    // Visible and active: hidden.
    menu.toggle_main();
    EXPECT_FALSE(rig.main_win.isVisible());
    menu.toggle_main();
    EXPECT_TRUE(rig.main_win.isVisible());
    rig.main_win.hide();
}

// --- Quit -------------------------------------------------------------------

// Records the order of the quit's observable effects, and what had already
// happened at each one.
struct QuitLog : QObject {
    std::vector<std::string> events;
    // Must be set before the filter is installed, since a Close event uses it without a null
    // check. The log does not own the rig.
    MenuRig* rig = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Whatever is not the card overlay is logged as the classic one, so the filter belongs
            // on these two widgets only.
            const bool card = watched == &rig->overlay;
            // The text is put together from the state at the moment of closing. "card closed after
            // main shut down" means that the main window was already shutting down and that this
            // overlay had done its own shutdown before its close event came.
            events.push_back(std::string(card ? "card" : "classic") + " closed" +
                             (rig->main_win.shutting_down() ? " after main" : "") +
                             ((card ? rig->overlay.is_shut_down() : rig->classic_overlay.is_shut_down())
                                  ? " shut down"
                                  : ""));
        }
        return false;
    }
};

TEST(AppMenuQuit, StepsRunInOrderAndTheProcessEnds) {
    EXPECT_EQ(AppMenu::quit_step_names(), (std::vector<std::string>{"main window", "card overlay", "classic overlay",
                                                                      "hotkeys", "bridge", "core", "tray",
                                                                      "event loop"}));
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    // The rig has no hotkey manager unless it is given one; the next test leaves it out on
    // purpose.
    rig.give_hotkey_manager();
    QuitLog log;
    log.rig = &rig;
    // Only the card overlay is visible. The classic one stays hidden, yet its close must appear in
    // the log too.
    rig.overlay.show();
    rig.overlay.installEventFilter(&log);
    rig.classic_overlay.installEventFilter(&log);
    rig.hotkey_platform->on_stop = [&] { log.events.push_back("hotkeys stopped"); };
    rig.engine->on_stop = [&] {
        // The bridge's state is read while the core is stopping, so " after bridge" appears only
        // when the bridge was stopped first.
        log.events.push_back(std::string("core stopped") + (rig.bridge.is_running() ? "" : " after bridge"));
    };
    rig.tray.show();
    rig.bridge.start();
    rig.core.start();

    menu._quit_action->trigger();
    rig.overlay.removeEventFilter(&log);
    rig.classic_overlay.removeEventFilter(&log);
    // The log is declared after the rig and so is destroyed before it. Clearing the hook keeps a
    // later stop of the hotkeys from writing to a log that is gone.
    rig.hotkey_platform->on_stop = nullptr;
    EXPECT_EQ(log.events, (std::vector<std::string>{"card closed after main shut down",
                                                    "classic closed after main shut down", "hotkeys stopped",
                                                    "core stopped after bridge"}));
    EXPECT_FALSE(rig.tray.isVisible());
    EXPECT_FALSE(rig.core.running());
    // No event loop runs here, so the quit ends the process itself.
    EXPECT_EQ(rig.ended, std::vector<int>{0});
}

TEST(AppMenuQuit, WithoutAHotkeyManagerOrWithAFailingStepEveryOtherStepRuns) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    // The core's step comes after the bridge and before the tray, so a throw here shows whether
    // the steps behind it still run.
    rig.engine->on_stop = [] { throw std::runtime_error("capture wedged"); };
    rig.tray.show();
    rig.bridge.start();
    rig.core.start();
    menu._shutdown();
    EXPECT_TRUE(rig.main_win.shutting_down());
    EXPECT_TRUE(rig.overlay.is_shut_down());
    EXPECT_TRUE(rig.classic_overlay.is_shut_down());
    EXPECT_FALSE(rig.bridge.is_running());
    EXPECT_FALSE(rig.tray.isVisible());
    EXPECT_EQ(rig.ended, std::vector<int>{0});
    const auto lines = rig.console.lines();
    // A failed step is reported as its name from the step list followed by the exception's text,
    // here "core" and "capture wedged".
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[!] core: capture wedged"), lines.end());
}

TEST(AppMenuQuit, TheRunningFightIsSavedOnlyWhenItHasAKeptHit) {
    const auto report_count = [](const MenuRig& rig) {
        size_t count = 0;
        std::error_code ec;
        // The error code overload yields an empty range when the reports directory does not exist,
        // so a fight that was never saved counts as 0 instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(rig.base.path() / "reports", ec)) {
            count += entry.path().extension() == ".json";
        }
        return count;
    };
    {
        MenuRig rig;  // not capturing
        rig.make_menu()._shutdown();
        EXPECT_EQ(report_count(rig), 0u);
    }
    {
        MenuRig rig;  // capturing, nothing kept
        rig.core.start();
        rig.make_menu()._shutdown();
        EXPECT_EQ(report_count(rig), 0u);
    }
    {
        MenuRig rig;
        rig.core.start();
        test::RecordSpec spec;
        spec.char_id = "1012";
        const Bytes payload = test::payload_with(spec);
        rig.core.packet_callback(Packet{true, true, 0xC0A80102, payload, payload});
        // Makes sure the packet was kept as one hit before the quit. Otherwise a missing report
        // could not be told from a packet that was never counted.
        ASSERT_EQ(rig.core.get_stats_snapshot().hit_count, 1);
        rig.make_menu()._shutdown();
        EXPECT_EQ(report_count(rig), 1u);
    }
}

}  // namespace
}  // namespace vyx
