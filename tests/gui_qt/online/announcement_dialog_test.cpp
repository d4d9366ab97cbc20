#include "gui_qt/online/announcement_dialog.h"

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/desktop/web_links.h"
#include "support/desktop_opener.h"
#include "engine/online/announcement.h"
#include "support/http_test_server.h"
#include "support/stand_in_resolver.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::HttpReply;
using test::LocalHttpServer;

// The announcement file served by a local server, the locale stored.
class Announcement : public ::testing::Test {
protected:
    // Sets what the server answers from now on; it has to run before the dialog is constructed,
    // because that is when the request goes out.
    void serve(const std::string& body, int status = 200) {
        HttpReply reply;
        reply.status = status;
        reply.body = body;
        server_.set_reply(reply);
    }
    // Writes the locale and the address into settings.json and also switches the running
    // translation table, so that the file and the texts agree. Without a url the address is this
    // fixture's own server. The strings go into the JSON unescaped, so they must hold no quotes or
    // backslashes.
    void use_locale(const std::string& locale, const std::string& url = "") {
        base_.write("settings.json", "{\"locale\": \"" + locale + "\", \"announcement_url\": \"" +
                                         (url.empty() ? server_.origin() + "/latest.json" : url) + "\"}");
        set_locale(locale);
    }
    // The locale is process-wide and outlives the fixture; without this a test that ended in
    // English would leak it into the next one.
    ~Announcement() override { set_locale("zh_TW"); }

    test::TempBaseDir base_;
    LocalHttpServer server_;
    test::ConsoleCapture console_;
};

// There is a changelog for each of the three locales but no greeting_cn, so the zh_CN case has to
// fall back to the plain greeting while still finding its own list.
constexpr const char* kFull =
    R"({"announcement": {"greeting": "歡迎回來", "greeting_en": "Welcome back", "changelog": ["繁中一", "繁中二"],)"
    R"( "changelog_en": ["English one"], "changelog_cn": ["简中一"]}})";

// Each text is looked up in the locale's own field, then in the plain one, and last in the
// built-in texts. A value of the wrong type, such as a list for the greeting, counts as missing,
// and greeting and changelog fall back independently of each other.
TEST_F(Announcement, GreetingAndChangelogFollowTheStoredLocale) {
    const struct {
        const char* file;
        const char* locale;
        const char* greeting;
        // Null means that the built-in list is expected instead of text from the file.
        const char* changelog;
    } cases[] = {
        {kFull, "zh_TW", "歡迎回來", "繁中一<br/>繁中二<br/>"},
        {kFull, "zh_CN", "歡迎回來", "简中一<br/>"},
        {kFull, "en", "Welcome back", "English one<br/>"},
        {R"({"announcement": {"greeting": "只有這個", "changelog": ["行"]}})", "en", "只有這個", "行<br/>"},
        {R"({"announcement": {"greeting": "只有這個", "changelog": ["行"]}})", "zh_CN", "只有這個", "行<br/>"},
        {R"({"announcement": {"greeting": "嗨", "greeting_en": ""}})", "en", "嗨", nullptr},
        {R"({"announcement": {"greeting": "嗨", "changelog": []}})", "zh_TW", "嗨", nullptr},
        {R"({"announcement": {"greeting": ["x"], "changelog": {"a": 1}}})", "en", "Welcome to Vyx DPS Dizer", nullptr},
        {R"({"announcement": 3})", "zh_TW", "歡迎使用 Vyx DPS Dizer", nullptr},
        {R"({"version": "99.0"})", "zh_TW", "歡迎使用 Vyx DPS Dizer", nullptr},
    };
    for (const auto& c : cases) {
        serve(c.file);
        use_locale(c.locale);
        AnnouncementDialog dialog;
        EXPECT_EQ(dialog._greeting()->text().toStdString(), c.greeting) << c.file << " " << c.locale;
        const std::string html = dialog._build_changelog_html().toStdString();
        if (c.changelog != nullptr) {
            EXPECT_EQ(html, c.changelog) << c.file << " " << c.locale;
        } else {
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means that the text begins with the first built-in entry.
            EXPECT_EQ(html.rfind("<ul style=\"margin: 4px 0;\"><li>DPS 浮窗卡片</li>", 0), 0u) << html;
        }
        // The update button is always there and enabled, whatever the file says.
        EXPECT_TRUE(dialog._update_button()->isEnabled());
    }
    // A reply that parses but has the wrong shape is not a failed fetch, so none of the cases
    // above prints a line.
    EXPECT_TRUE(console_.lines().empty());
}

// Unreachable, an error page, not JSON: the default greeting, the built-in
// list and one console line each; opening twice fetches twice.
TEST_F(Announcement, FailedFetchShowsTheBuiltInTexts) {
    // The 404 case carries a usable greeting to show that the status alone rules the body out. In
    // the last case a byte order mark stands before valid JSON, and that too ends as a failed
    // fetch.
    const struct {
        const char* locale;
        int status;
        const char* body;
        const char* greeting;
    } cases[] = {
        {"en", 404, R"({"announcement": {"greeting": "x"}})", "Welcome to Vyx DPS Dizer"},
        {"zh_TW", 200, "not json", "歡迎使用 Vyx DPS Dizer"},
        {"zh_TW", 200, "\xEF\xBB\xBF{}", "歡迎使用 Vyx DPS Dizer"},
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        serve(c.body, c.status);
        use_locale(c.locale);
        // The captured lines add up over the cases, so each one is measured against the count just
        // before its dialog.
        const size_t before = console_.lines().size();
        AnnouncementDialog dialog;
        ++requests;
        EXPECT_EQ(server_.request_count(), requests);
        EXPECT_EQ(dialog._greeting()->text().toStdString(), c.greeting);
        EXPECT_EQ(dialog._build_changelog_html().toStdString(),
                  "<ul style=\"margin: 4px 0;\"><li>DPS 浮窗卡片</li><li>三語系 i18n（繁中 / 简中 / EN）</li>"
                  "<li>自訂快捷鍵</li></ul>");
        // An assert and not an expectation, because the next line calls back(), which is undefined
        // on an empty list.
        ASSERT_EQ(console_.lines().size(), before + 1);
        EXPECT_EQ(console_.lines().back().rfind("[Announcement] latest.json fetch failed: ", 0), 0u);
    }
    // No server at all.
    use_locale("en", "http://127.0.0.1:1/latest.json");
    QElapsedTimer timer;
    timer.start();
    AnnouncementDialog dialog;
    // The fetch runs inside the constructor, so the elapsed time covers the whole failed
    // connection attempt.
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_EQ(dialog._greeting()->text(), QStringLiteral("Welcome to Vyx DPS Dizer"));
}

// On a network whose name look-ups go unanswered the window is there within
// the fetch's bound, with the built-in texts (it used to wait for the
// system resolver's own time-outs first).
TEST_F(Announcement, UnansweredNameStillShowsTheWindowWithinTheBound) {
    use_locale("en", std::string("https://") + test::UNANSWERED_HOST + "/latest.json");
    // A baseline for the check below, which asks only for growth, so the number of look-ups a
    // single fetch makes does not matter.
    const int lookups = test::unanswered_lookups();
    QElapsedTimer timer;
    timer.start();
    AnnouncementDialog dialog;
    // Read before the held look-ups are released, so that the time covers the construction alone.
    const qint64 took_ms = timer.elapsed();
    test::release_unanswered_lookups();
    EXPECT_GT(test::unanswered_lookups(), lookups) << "the look-up went to the stand-in";
    // One second of slack on top of the fetch's own limit leaves room for building the widgets.
    EXPECT_LT(took_ms, ANNOUNCEMENT_TIMEOUT_MS + 1000);
    EXPECT_EQ(dialog._greeting()->text(), QStringLiteral("Welcome to Vyx DPS Dizer"));
    EXPECT_EQ(dialog._build_changelog_html().toStdString().rfind("<ul style=\"margin: 4px 0;\"><li>DPS 浮窗卡片</li>", 0),
              0u);
    ASSERT_FALSE(console_.lines().empty());
    EXPECT_EQ(console_.lines().back().rfind("[Announcement] latest.json fetch failed: ", 0), 0u);
}

TEST_F(Announcement, WindowShapeAndTexts) {
    serve(kFull);
    use_locale("zh_TW");
    AnnouncementDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vyx DPS Dizer"));
    // A dialog with the standard title bar and close button, above other windows.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::FramelessWindowHint);
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(dialog.minimumSize(), QSize(440, 620));
    EXPECT_EQ(dialog.maximumSize(), QSize(440, 620));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog._update_button()->text(), QStringLiteral("檢查更新"));
    EXPECT_EQ(dialog._enter_button()->text(), QStringLiteral("進入"));
    EXPECT_TRUE(dialog._enter_button()->isDefault());
    // Push buttons in a dialog are auto-default unless told otherwise; with the focus on it, this
    // one would then take Return away from the enter button.
    EXPECT_FALSE(dialog._update_button()->autoDefault());
    EXPECT_TRUE(dialog._greeting()->wordWrap());
    EXPECT_EQ(dialog._greeting()->styleSheet(), QStringLiteral("color: #d2d4dc;"));
    // If the browser widget opened links itself, they would bypass the handler on anchorClicked
    // that filters addresses.
    EXPECT_FALSE(dialog._changelog_area()->openExternalLinks());
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("v5.10")));
    EXPECT_TRUE(labels.contains(QStringLiteral("v5.10 當前版本")));
    EXPECT_TRUE(labels.contains(QStringLiteral("DPS Dizer for Neverness to Everness")));
}

// Only the enter button accepts: Return (the enter button is the default),
// a click on it; Escape rejects.
TEST_F(Announcement, OnlyTheEnterButtonAccepts) {
    serve(kFull);
    use_locale("en");
    const struct {
        const char* name;
        std::function<void(AnnouncementDialog&)> act;
        int result;
    } cases[] = {
        {"click enter", [](AnnouncementDialog& d) { d._enter_button()->click(); }, QDialog::Accepted},
        {"Return", [](AnnouncementDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, QDialog::Accepted},
        {"Escape", [](AnnouncementDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
        {"close", [](AnnouncementDialog& d) { d.close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        AnnouncementDialog dialog;
        // exec() blocks until the dialog ends, so the action is queued beforehand and runs once
        // the dialog's own event loop turns. The dialog is the timer's context object, so a timer
        // still pending when it is destroyed never touches the captured reference.
        QTimer::singleShot(0, &dialog, [&] { c.act(dialog); });
        // Ends a dialog that the action failed to close. The result -1 matches none of the cases,
        // so the test fails instead of hanging.
        QTimer::singleShot(3000, &dialog, [&] { dialog.done(-1); });
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
    }
}

// Makes an executable shell script that appends a line to the marker when it runs. The temporary
// stream closes at the end of its statement, so the script is complete on disk before anyone
// starts it. The marker path is put in single quotes and so must not contain one.
void write_script(const std::filesystem::path& path, const std::filesystem::path& marker) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\necho started >> '" << marker.string() << "'\n";
    ::chmod(path.c_str(), 0755);
}

// The updater is a process of its own and may write its marker after the launch has returned, so
// this polls every 20 ms for up to 5 s while Qt events keep being handled.
bool wait_for_file(const std::filesystem::path& path) {
    QElapsedTimer timer;
    timer.start();
    while (!std::filesystem::exists(path) && timer.elapsed() < 5000) QTest::qWait(20);
    return std::filesystem::exists(path);
}

TEST_F(Announcement, UpdaterStartsFromTheProgramFolder) {
    serve(kFull);
    use_locale("en");
    AnnouncementDialog dialog;
    dialog.show();
    // Neither program: nothing starts, the dialog stays.
    dialog._update_button()->click();
    // A click gives no result to look at, so the launch function is also called directly for its
    // return value.
    EXPECT_FALSE(dialog._launch_updater());
    EXPECT_TRUE(dialog.isVisible());

    const auto script_marker = base_.path() / "script.txt";
    write_script(base_.path() / "updater_app" / "main", script_marker);
    EXPECT_TRUE(dialog._launch_updater());
    EXPECT_TRUE(wait_for_file(script_marker));

    // The script under updater_app is still there, so the click now has to prefer Vyx_Updater.exe;
    // separate markers tell which of the two ran.
    const auto program_marker = base_.path() / "program.txt";
    write_script(base_.path() / "Vyx_Updater.exe", program_marker);
    dialog._update_button()->click();
    EXPECT_TRUE(wait_for_file(program_marker));
    EXPECT_TRUE(dialog.isVisible());
    // Starting the updater must neither accept nor close the dialog, so the result is still its
    // initial 0.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(Announcement, BackgroundCoversTheDialogCentred) {
    serve(kFull);
    use_locale("en");
    // A wide picture: left half red, right half blue, a green middle band.
    QImage picture(1000, 200, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 500, 200, Qt::red);
    painter.fillRect(500, 0, 500, 200, Qt::blue);
    painter.fillRect(480, 0, 40, 200, Qt::green);
    // The painter has to let go of the picture before it is saved.
    painter.end();
    std::filesystem::create_directories(base_.path() / "assets");
    ASSERT_TRUE(picture.save(QString::fromStdString((base_.path() / "assets" / "announcement_bg_01.png").string())));
    AnnouncementDialog dialog;
    ASSERT_FALSE(dialog._background().isNull());
    QImage shot(dialog.size(), QImage::Format_RGB32);
    // Black has 0 in every channel, so a spot the dialog leaves unpainted fails the colour checks.
    shot.fill(Qt::black);
    {
        QPainter onto(&shot);
        // Only the dialog's own painting is drawn; without DrawChildren in the flags no label or
        // button can cover the sampled pixels.
        dialog.render(&onto, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    // Scaled to 620 px high, 3100 px wide: the middle band lands in the
    // centre, the outer colours are cut off at the sides.
    EXPECT_EQ(QColor(shot.pixel(220, 2)).green(), 255);
    // The scale is 620 / 200 = 3.1, and (3100 - 440) / 2 = 1330 px are cut off on each side. So x
    // = 5 shows picture column 1335 / 3.1 = 430, which is red, x = 220 column 500 in the green
    // band, and x = 434 column 569, which is blue.
    EXPECT_EQ(QColor(shot.pixel(5, 2)).red(), 255);
    EXPECT_EQ(QColor(shot.pixel(434, 617)).blue(), 255);
}

// Links reach the browser only for http and https.
TEST_F(Announcement, ChangelogLinksOpenOnlyWebAddresses) {
    serve(R"({"announcement": {"changelog": ["https://example.com/notes", "plain <b>bold</b>"]}})");
    use_locale("zh_TW");
    AnnouncementDialog dialog;
    EXPECT_EQ(dialog._build_changelog_html(),
              QStringLiteral("<a href=\"https://example.com/notes\">https://example.com/notes</a><br/>"
                             "plain &lt;b&gt;bold&lt;/b&gt;<br/>"));
    EXPECT_TRUE(dialog._changelog_area()->toPlainText().contains(QStringLiteral("plain <b>bold</b>")));
    test::OpenerOnPath opener(test::OpenerOnPath::Kind::records);
    for (const char* url : {"https://example.com/notes", "javascript:alert(1)", "file:///etc/passwd",
                            "ftp://example.com/x", "http://example.com/", "https:///nohost"}) {
        const size_t before = opener.calls().size();
        // Emitting the signal stands for a click on a link, so addresses that the changelog itself
        // would not turn into links reach the handler as well.
        emit dialog._changelog_area()->anchorClicked(QUrl(QString::fromLatin1(url)));
        // An address that goes is recorded before the next is tried.
        (void)QTest::qWaitFor([&] { return opener.calls().size() > before; }, 300);
    }
    // The https address without a host is refused like the other schemes. Comparing the whole list
    // also shows that each accepted address was opened once, with the address as the only
    // argument.
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{"https://example.com/notes"},
                                                                     {"http://example.com/"}}));
}

}  // namespace
}  // namespace vyx

