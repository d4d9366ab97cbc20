// Entries that act by themselves, the two exports, and what the menu hands
// to the desktop: connect links, the community page and sibling programs.
#include "gui_qt/menu/app_menu.h"

#include "engine/base/console.h"
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "engine/json/json.h"
#include "gui_qt/desktop/desktop_open.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/menu/sibling_programs.h"
#include "gui_qt/theme/theme.h"
#include "menu_fixture.h"
#include "support/desktop_opener.h"
#include "support/each_locale.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::MenuRig;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string instead of an
// error, so callers look at the parse result before they use the content.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists the entries directly in the folder whose name begins with the prefix. The error_code form
// of the iterator makes a missing folder give an empty list instead of an exception. Directory
// order is unspecified, so callers check the count before they take an element.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}

// --- Show-name option, device id, help, language ---------------------------

TEST(AppMenuActions, ShowNameOptionStoresEachClick) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    // Trigger flips the check mark, so the expected sequence true, then false, holds only from an
    // unchecked start.
    ASSERT_FALSE(menu._show_discord_name_action->isChecked());
    menu._show_discord_name_action->trigger();
    // Looks at the stored setting as well as the check mark, because a click that changed the menu
    // alone would be lost at the next start.
    EXPECT_EQ(read_setting("show_discord_name"), json::Value(true));
    menu._show_discord_name_action->trigger();
    EXPECT_EQ(read_setting("show_discord_name"), json::Value(false));
    EXPECT_FALSE(menu._show_discord_name_action->isChecked());
}

TEST(AppMenuActions, CopyDeviceIdPutsTheIdAloneOnTheClipboard) {
    test::LocaleGuard guard;
    test::in_each_locale([&](const std::string& locale) {
        // A fresh rig for each locale starts with no balloons. With a shared one the count would
        // be 2 in the second locale and the size check would fail.
        MenuRig rig;
        rig.base.write("settings.json", R"({"device_id": "3f2a1b4c-0d9e-4f6a-8b7c-1234567890ab"})");
        AppMenu& menu = rig.make_menu();
        menu._copy_device_action->trigger();
        // Compares the whole clipboard text, so a label, a space or a line break around the id
        // would fail here.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("3f2a1b4c-0d9e-4f6a-8b7c-1234567890ab"));
        ASSERT_EQ(rig.desktop.balloons.size(), 1u) << locale;
        const test::Balloon& balloon = rig.desktop.balloons.front();
        // The title is the same literal in each locale, while the text below goes through t() and
        // follows the current one.
        EXPECT_EQ(balloon.title, QStringLiteral("Vyx DPS Dizer")) << locale;
        EXPECT_EQ(balloon.text.toStdString(), t("tray_copied")) << locale;
        EXPECT_EQ(balloon.icon, QSystemTrayIcon::Information);
        EXPECT_EQ(balloon.ms, 2000);
    });
}

// Help is not a single-instance window: a second request makes another dialog beside the first,
// and help_dialog() then gives the newer one. Texts are fixed when the window is made, so a later
// locale change shows only in the next window.
TEST(AppMenuActions, EveryHelpRequestOpensANewWindowInTheCurrentLocale) {
    test::LocaleGuard guard;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    menu._help_action->trigger();
    // A QPointer turns null when its dialog is deleted, which is how the end of the test can prove
    // the deletion. A raw pointer would dangle there.
    QPointer<QDialog> first = menu.help_dialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("使用說明"));
    EXPECT_EQ(first->minimumWidth(), 420);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    auto* body = first->findChild<QLabel*>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text().toStdString(), t("help_body"));
    EXPECT_TRUE(body->wordWrap());
    // Equality, not a bit test: any further flag, such as selection by keyboard or clickable
    // links, would fail.
    EXPECT_EQ(body->textInteractionFlags(), Qt::TextSelectableByMouse);

    set_locale("en");
    EXPECT_EQ(first->windowTitle(), QStringLiteral("使用說明")) << "an open one keeps its texts";
    menu._help_action->trigger();
    QPointer<QDialog> second = menu.help_dialog();
    // The first dialog is still alive here, so two different addresses really mean two windows.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("How to Use"));
    auto* close = second->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    // One window is closed by its button and the other by close(), so both ways have to end in
    // deletion.
    close->click();
    first->close();
    // WA_DeleteOnClose deletes through the event loop. Until the deferred deletes have run, both
    // pointers would still be set.
    test::run_deferred_deletes();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

// --- Diagnostics and the packet dump ---------------------------------------

// Console lines with the thread that printed them.
struct ThreadedConsole {
    // Installs a sink that holds a pointer to this object, so the object has to stay in place
    // until the destructor takes the sink out again. Tests make it after the menu, which keeps
    // lines printed during set-up out of the record.
    ThreadedConsole() {
        set_console_sink([this](std::string_view line) {
            // Lines can come from the export's worker while the GUI thread takes a snapshot, so
            // both sides lock.
            std::lock_guard<std::mutex> guard(mutex);
            // The view is copied into a string because its characters need not outlive this call.
            // The thread id is taken here, inside the sink, since this runs on the printing
            // thread.
            lines.emplace_back(std::string(line), std::this_thread::get_id());
        });
    }
    // Runs before the members are destroyed, so the sink is replaced while the mutex and the list
    // still exist.
    ~ThreadedConsole() { set_console_sink({}); }
    // Returns a copy made under the lock. The caller can then walk it without holding the mutex
    // while other threads go on printing.
    std::vector<std::pair<std::string, std::thread::id>> snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> lines;
};

// Delivers frames whose payloads grow by one byte, so a count of 3 gives 40, 41 and 42 bytes and
// no two frames have the same length. The tests start the core before they call this.
void feed_packets(MenuRig& rig, int count) {
    for (int i = 0; i < count; ++i) {
        test::OwnedFrame frame = test::frame_with_payload(40 + static_cast<size_t>(i));
        rig.engine->deliver(frame.packet);
    }
}

// With nothing buffered the export stops at a single warning: no progress balloon, no file and no
// console line.
TEST(AppMenuExports, DumpOfAnEmptyBufferOnlyWarns) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    ThreadedConsole console;
    menu._dump_action->trigger();
    ASSERT_EQ(rig.desktop.balloons.size(), 1u);
    EXPECT_EQ(rig.desktop.balloons[0].text.toStdString(), t("tray_dump_empty"));
    EXPECT_EQ(rig.desktop.balloons[0].icon, QSystemTrayIcon::Warning);
    EXPECT_EQ(rig.desktop.balloons[0].ms, 2000);
    // files_in gives an empty list for a missing folder too, so this holds whether or not the
    // folder exists.
    EXPECT_TRUE(files_in(rig.base.path() / "workspace" / "captures", "rawdump_").empty());
    EXPECT_TRUE(console.snapshot().empty());
}

// Follows one dump through its stages: a progress balloon with the packet count as soon as the
// entry is triggered, the file written and logged on another thread, then a closing balloon back
// on the GUI thread.
TEST(AppMenuExports, DumpIsWrittenOnAWorkerAndReportedOnTheGuiThread) {
    // Fixes the time that goes into the file name, which lets the test spell out the full path
    // below.
    test::FakeClock clock;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    rig.core.start();
    feed_packets(rig, 3);
    ThreadedConsole console;
    menu._dump_action->trigger();
    // Just a lower bound, enough to read the first balloon. The exact count of two is waited for
    // further down.
    ASSERT_GE(rig.desktop.balloons.size(), 1u);
    EXPECT_EQ(rig.desktop.balloons[0].text, QStringLiteral("正在匯出 3 個封包..."));
    EXPECT_EQ(rig.desktop.balloons[0].icon, QSystemTrayIcon::Information);
    EXPECT_EQ(rig.desktop.balloons[0].ms, 2000);
    // The second balloon marks the end of the export. Reading the file before it arrives would
    // race with the worker that writes it.
    ASSERT_TRUE(test::wait_until([&] { return rig.desktop.balloons.size() == 2; }));

    // The fake clock's local time is its wall time taken as UTC.
    const std::filesystem::path path = rig.base.path() / "workspace" / "captures" / "rawdump_20250615_150640.json";
    const test::Balloon& done = rig.desktop.balloons[1];
    EXPECT_EQ(done.text.toStdString(), "封包 Dump 已匯出:\n" + path.string());
    EXPECT_EQ(done.icon, QSystemTrayIcon::Information);
    EXPECT_EQ(done.ms, 3000);
    // The file is written on a worker, but the balloon has to be shown from the GUI thread, so the
    // result must be handed back across threads.
    EXPECT_TRUE(done.on_gui_thread);
    const auto parsed = json::parse(slurp(path));
    ASSERT_TRUE(parsed);
    // as_array gives null when the top-level value is not an array, so this must hold before the
    // size is read.
    ASSERT_NE(parsed.value->as_array(), nullptr);
    EXPECT_EQ(parsed.value->as_array()->size(), 3u);

    const auto lines = console.snapshot();
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const auto& entry) { return entry.first.starts_with("[+] 封包 dump: "); });
    // An ASSERT because the iterator is dereferenced next; without the line it would be the end
    // iterator.
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->first, "[+] 封包 dump: " + path.string() + " (3 packets)");
    EXPECT_NE(line->second, std::this_thread::get_id()) << "written off the GUI thread";
}

// Both exports get the same name, since the name is only as fine as a second. The later one must
// replace the earlier one as a whole: an array of exactly 200 entries shows that the two writers
// did not mix their output.
TEST(AppMenuExports, TwoDumpsInOneSecondLeaveOneWholeFile) {
    test::FakeClock clock;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    rig.core.start();
    feed_packets(rig, 200);
    menu._export_dump();
    menu._export_dump();
    // Two balloons for each export, progress and result, make 4. Waiting for all of them makes
    // sure both writers are done before the folder is listed.
    ASSERT_TRUE(test::wait_until([&] { return rig.desktop.balloons.size() == 4; }));
    const auto dumps = files_in(rig.base.path() / "workspace" / "captures", "rawdump_");
    ASSERT_EQ(dumps.size(), 1u);
    const auto parsed = json::parse(slurp(dumps[0]));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value->as_array()->size(), 200u);
    // The prefix "." picks up names that begin with a dot, the kind a staged file would leave
    // behind after an unfinished replacement.
    EXPECT_TRUE(files_in(rig.base.path() / "workspace" / "captures", ".").empty()) << "no staged file left";
}

TEST(AppMenuExports, DumpIntoAMissingFolderFailsWithItsReason) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    rig.core.start();
    feed_packets(rig, 2);
    // Removed after the rig and the menu are made and the packets are buffered, so the export gets
    // as far as writing and fails there.
    std::filesystem::remove_all(rig.base.path() / "workspace" / "captures");
    ThreadedConsole console;
    menu._export_dump();
    // The failure arrives as the second balloon, because the progress balloon is shown before the
    // write is tried.
    ASSERT_TRUE(test::wait_until([&] { return rig.desktop.balloons.size() == 2; }));
    const test::Balloon& failed = rig.desktop.balloons[1];
    EXPECT_TRUE(failed.text.startsWith(QStringLiteral("匯出失敗: "))) << failed.text.toStdString();
    // Being longer than the bare prefix proves that a reason follows it. The wording of the reason
    // is left open.
    EXPECT_GT(failed.text.size(), QStringLiteral("匯出失敗: ").size());
    EXPECT_EQ(failed.icon, QSystemTrayIcon::Critical);
    EXPECT_EQ(failed.ms, 3000);
    const auto lines = console.snapshot();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& entry) { return entry.first.starts_with("[!] dump 寫入失敗: "); }));
}

// The balloon is checked straight after the trigger, without a wait: unlike the dump, this export
// is finished when the trigger returns.
TEST(AppMenuExports, DiagnosticBalloonNamesTheFile) {
    test::LocaleGuard guard;
    set_locale("en");
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    menu._diag_action->trigger();
    ASSERT_EQ(rig.desktop.balloons.size(), 1u);
    // No fixed clock here, so the name cannot be predicted. The test finds the file by its prefix
    // and then expects the balloon to name that very path.
    const auto diags = files_in(rig.base.path() / "workspace" / "captures", "diag_");
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(rig.desktop.balloons[0].text.toStdString(), "Diagnostics exported:\n" + diags[0].string());
    EXPECT_EQ(rig.desktop.balloons[0].icon, QSystemTrayIcon::Information);
    EXPECT_EQ(rig.desktop.balloons[0].ms, 3000);
}

TEST(AppMenuExports, AFailedDiagnosticShowsNoBalloonAndSaysWhyOnTheConsole) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    std::filesystem::remove_all(rig.base.path() / "workspace" / "captures");
    // An ordinary file now has the folder's name, so the folder can be neither used nor created
    // anew. The temporary stream closes at the end of this statement, before the export runs.
    std::ofstream(rig.base.path() / "workspace" / "captures") << "a file in the way";
    menu._diag_action->trigger();
    // A failed diagnostic is reported on the console alone, where a failed dump also shows a
    // critical balloon.
    EXPECT_TRUE(rig.desktop.balloons.empty());
    const auto lines = rig.console.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("[!] 網卡診斷匯出失敗: "); }));
}

// --- Web pages --------------------------------------------------------------

struct LinkCase {
    const char* name;
    const char* settings;
    const char* rankings;      // nullptr: nothing opened
    // Expected from the sponsor entry, which opens its page in all of the cases, so there is no
    // nullptr form.
    const char* compositions;
};

TEST(AppMenuWeb, ConnectLinksAreBuiltExactlyAndNeverPrinted) {
    // The token is percent-encoded, the redirect path is not: in tok/en+x= the slash becomes %2F,
    // the plus %2B and the equals sign %3D. An empty token counts as none and gives way to the
    // device id. A trailing slash on the site is dropped, so the link has no double slash, and a
    // site that is not a web address gives way to the default one.
    const LinkCase cases[] = {
        {"device id only", R"({"device_id": "3f2a1b4c-0d9e-4f6a-8b7c-1234567890ab"})",
         "https://stats.vyx-dps.example/connect?token=3f2a1b4c-0d9e-4f6a-8b7c-1234567890ab&redirect=/rankings",
         "https://stats.vyx-dps.example/connect?token=3f2a1b4c-0d9e-4f6a-8b7c-1234567890ab&redirect=/compositions"},
        {"token wins over the device id", R"({"device_id": "dev-1", "analytics_token": "tok/en+x="})",
         "https://stats.vyx-dps.example/connect?token=tok%2Fen%2Bx%3D&redirect=/rankings",
         "https://stats.vyx-dps.example/connect?token=tok%2Fen%2Bx%3D&redirect=/compositions"},
        {"empty token falls back", R"({"device_id": "dev-1", "analytics_token": ""})",
         "https://stats.vyx-dps.example/connect?token=dev-1&redirect=/rankings",
         "https://stats.vyx-dps.example/connect?token=dev-1&redirect=/compositions"},
        {"site setting without its slash", R"({"device_id": "d", "stats_site_url": "https://my.site/"})",
         "https://my.site/connect?token=d&redirect=/rankings", "https://my.site/connect?token=d&redirect=/compositions"},
        {"a site setting that is no web address", R"({"device_id": "d", "stats_site_url": "file:///tmp"})",
         "https://stats.vyx-dps.example/connect?token=d&redirect=/rankings",
         "https://stats.vyx-dps.example/connect?token=d&redirect=/compositions"},
    };
    for (const LinkCase& c : cases) {
        MenuRig rig;
        rig.base.write("settings.json", c.settings);
        AppMenu& menu = rig.make_menu();
        rig.links.result = false;  // a failed opener says so without the address
        menu.open_rankings();
        menu._sponsor_action->trigger();
        std::vector<QString> expected;
        if (c.rankings != nullptr) expected.push_back(QString::fromUtf8(c.rankings));
        // The list is in call order, rankings before compositions, and is compared as a whole, so
        // an extra or swapped link fails.
        expected.push_back(QString::fromUtf8(c.compositions));
        EXPECT_EQ(rig.links.urls, expected) << c.name;
        if (c.rankings == nullptr) {
            ASSERT_EQ(rig.desktop.balloons.size(), 1u) << c.name;
            EXPECT_EQ(rig.desktop.balloons[0].text.toStdString(), t("rm_no_token"));
            EXPECT_EQ(rig.desktop.balloons[0].icon, QSystemTrayIcon::Information);
            EXPECT_EQ(rig.desktop.balloons[0].ms, 3000);
        } else {
            // The opener reports failure in this test, and still the menu puts up no balloon of
            // its own.
            EXPECT_TRUE(rig.desktop.balloons.empty()) << c.name;
        }
        for (const std::string& line : rig.console.lines()) {
            // Two fragments are searched for: the start of the query, which any connect link
            // contains, and the encoded token, which could be printed without its link.
            EXPECT_EQ(line.find("connect?token"), std::string::npos) << line;
            EXPECT_EQ(line.find("tok%2F"), std::string::npos) << line;
        }
    }
}

// The menu's own desktop on a machine without a web browser: the window
// says so, and no output of the program holds the token, the key or the
// address (Qt's own opener printed the whole link there).
TEST(AppMenuWeb, NoBrowserIsToldInAWindowAndNothingPrintsTheSecrets) {
    // Letters, digits and hyphens pass through percent-encoding unchanged, so one search finds the
    // value both in plain text and inside a link.
    const std::string token = "tOkEn-0451-private";
    const std::string key = "kEy-7788-private";
    MenuRig rig;
    rig.base.write("settings.json", R"({"device_id": "dev-1", "analytics_token": ")" + token +
                                        R"(", "analytics_api_key": ")" + key + R"("})");
    // The identity has to exist before its address goes into the parts below, and it comes after
    // the settings file that holds the values under test.
    rig.identity.emplace();
    // Declared after the rig, so it is destroyed first, while the core, bridge and windows it
    // points to are still there.
    AppMenu menu(AppMenuParts{.identity = &*rig.identity,
                              .core = &rig.core,
                              .bridge = &rig.bridge,
                              .main_win = &rig.main_win,
                              .overlay = &rig.overlay,
                              .classic_overlay = &rig.classic_overlay,
                              .tray = &rig.tray,
                              .app = qApp,
                              .desktop = nullptr,
                              .end_process = [](int) {}});
    // The real opener, in place of the rig's recorder.
    WebLinkStandIn real_opener(&desktop_open);
    test::QtMessageCapture qt;
    std::string printed;
    size_t boxes = 0;
    {
        // The block limits the missing opener and the output capture to the two requests. The
        // captured text is copied out before the block ends, because the capture object is gone
        // after it.
        test::OpenerOnPath opener(test::OpenerOnPath::Kind::none);
        test::OutputCapture output;
        menu._sponsor_action->trigger();
        menu.open_rankings();
        for (QMessageBox* box : test::not_opened_boxes()) {
            EXPECT_EQ(box->text().toStdString(), t("open_url_failed"));
            ++boxes;
        }
        test::close_not_opened_boxes();
        printed = output.text();
    }
    // One box for each of the two requests; a second failure is not swallowed because a box is
    // already open.
    EXPECT_EQ(boxes, 2u);
    std::string everything = printed + qt.messages.join('\n').toStdString();
    // Process output, Qt messages and console lines are joined, so a single search covers all
    // three ways out.
    for (const std::string& line : rig.console.lines()) everything += line + "\n";
    // The query start and the host name are searched for as well, since a link could be printed
    // with its token cut out.
    for (const std::string& secret : {token, key, std::string("connect?token"), std::string("stats.vyx-dps")}) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " in: " << everything;
    }
}

// A first start makes the device id, which then serves as the token; only a
// menu without an identity record has no token at all.
TEST(AppMenuWeb, FirstStartUsesTheMadeDeviceIdAndNoRecordOpensNothing) {
    {
        // No settings file is written, so the identity has to make an id itself. The inner block
        // ends this rig before the second one is made.
        MenuRig rig;
        AppMenu& menu = rig.make_menu();
        menu.open_rankings();
        ASSERT_EQ(rig.links.urls.size(), 1u);
        // The id is generated, so the expected link is built from the identity and not from a
        // literal.
        EXPECT_EQ(rig.links.urls[0].toStdString(), "https://stats.vyx-dps.example/connect?token=" +
                                                         rig.identity->device_id() + "&redirect=/rankings");
    }
    MenuRig rig;
    // The identity is left out of the parts, which is what leaves this menu without a token.
    AppMenu menu(AppMenuParts{.core = &rig.core,
                              .bridge = &rig.bridge,
                              .main_win = &rig.main_win,
                              .overlay = &rig.overlay,
                              .classic_overlay = &rig.classic_overlay,
                              .tray = &rig.tray,
                              .app = qApp,
                              .desktop = &rig.desktop,
                              .end_process = [](int) {}});
    menu.open_rankings();
    menu._sponsor_action->trigger();
    // The two entries differ without a token: rankings opens nothing and shows the balloon, while
    // the sponsor entry still opens its page with an empty token. Hence one link and one balloon.
    EXPECT_EQ(rig.links.urls, std::vector<QString>{QStringLiteral(
                                    "https://stats.vyx-dps.example/connect?token=&redirect=/compositions")});
    ASSERT_EQ(rig.desktop.balloons.size(), 1u);
    EXPECT_EQ(rig.desktop.balloons[0].text.toStdString(), t("rm_no_token"));
    EXPECT_EQ(rig.desktop.balloons[0].icon, QSystemTrayIcon::Information);
    EXPECT_EQ(rig.desktop.balloons[0].ms, 3000);
}

TEST(AppMenuWeb, CommunityPageOpensTheInvitationSetting) {
    // The setting wins when it is a web address. A missing one, or one with another scheme such as
    // file:, gives the default invitation.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "https://discord.gg/vyxdps"},
        {R"({"discord_url": "https://discord.gg/other"})", "https://discord.gg/other"},
        {R"({"discord_url": "file:///etc/passwd"})", "https://discord.gg/vyxdps"},
    };
    for (const auto& [settings, url] : cases) {
        MenuRig rig;
        rig.base.write("settings.json", settings);
        rig.make_menu()._discord_action->trigger();
        EXPECT_EQ(rig.links.urls, std::vector<QString>{QString::fromUtf8(url)}) << settings;
    }
}

// --- Sibling programs -------------------------------------------------------

struct SiblingCase {
    const char* name;
    std::vector<std::string> files;    // relative paths made as files
    std::vector<std::string> folders;  // relative paths made as folders
    const char* updater;               // expected program (relative) or nullptr; "python3" for the script
    // As for the updater, but for the video entry, whose script is a different one.
    const char* video;
};

TEST(AppMenuSiblings, TheProgramOrItsScriptIsStartedFromTheProgramFolder) {
    // Empty on a machine without a runtime for scripts. The script cases then expect no start, so
    // the test passes on both kinds of machine.
    const std::optional<std::filesystem::path> runtime = script_runtime();
    // The two entries judge a path differently. The updater takes whatever exists, even a folder,
    // so a folder named Vyx_Updater.exe is started. The video entry wants a real file: it passes
    // over the folder Orvane_YouTube.exe for its script, and with a folder for a script too it
    // starts nothing.
    const SiblingCase cases[] = {
        {"both executables", {"Vyx_Updater.exe", "Orvane_YouTube.exe"}, {}, "Vyx_Updater.exe", "Orvane_YouTube.exe"},
        {"scripts only", {"updater_app/main", "addons/youtube_player"}, {}, "python3", "python3"},
        {"executables as folders",
         {"updater_app/main", "addons/youtube_player"},
         {"Vyx_Updater.exe", "Orvane_YouTube.exe"},
         "Vyx_Updater.exe",
         "python3"},
        {"script folders", {}, {"updater_app/main", "addons/youtube_player"}, "python3", nullptr},
        {"nothing", {}, {}, nullptr, nullptr},
    };
    for (const SiblingCase& c : cases) {
        MenuRig rig;
        for (const std::string& file : c.files) rig.base.write(file, "#!/bin/false\n");
        for (const std::string& folder : c.folders) std::filesystem::create_directories(rig.base.path() / folder);
        AppMenu& menu = rig.make_menu();
        // Every start is recorded but reported as failed, so this one run checks both the command
        // and the console line about the failure.
        rig.desktop.start_result = false;
        menu._update_action->trigger();
        menu._youtube_action->trigger();

        std::vector<std::pair<std::string, QStringList>> expected;
        // Turns an expectation into a command: an executable runs by its full path without
        // arguments, a script runs through the runtime with its full path as the one argument.
        const auto expect = [&](const char* program, const char* script) {
            if (program == nullptr) return;
            if (std::string(program) == "python3") {
                if (!runtime) return;  // no runtime: the fall-back is not offered
                expected.emplace_back(runtime->string(), QStringList{QString::fromStdString((rig.base.path() / script).string())});
            } else {
                expected.emplace_back((rig.base.path() / program).string(), QStringList{});
            }
        };
        expect(c.updater, "updater_app/main");
        expect(c.video, "addons/youtube_player");
        ASSERT_EQ(rig.desktop.programs.size(), expected.size()) << c.name;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rig.desktop.programs[i].program.toStdString(), expected[i].first) << c.name;
            EXPECT_EQ(rig.desktop.programs[i].arguments, expected[i].second) << c.name;
            // The working folder is the program folder for scripts as well, although those lie in
            // subfolders of it.
            EXPECT_EQ(rig.desktop.programs[i].working_dir.toStdString(), rig.base.path().string()) << c.name;
        }
        const auto lines = rig.console.lines();
        const auto failures = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("[!] menu: could not start");
        });
        EXPECT_EQ(failures, static_cast<long>(expected.size())) << c.name << ": a failed start is one console line";
    }
}

}  // namespace
}  // namespace vyx
