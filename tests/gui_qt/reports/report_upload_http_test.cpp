// Uploads against the local HTTP server with the real payloads and upload
// client (only the consent is answered by the test): accepted, duplicate and
// refused reports, their marks and the summary's hint, and the words both
// windows give each failure.
#include "gui_qt/reports/report_manage.h"
#include "gui_qt/reports/report_sidebar.h"
#include "gui_qt/reports/report_upload.h"

#include "engine/base/file_io.h"
#include "engine/settings/i18n.h"
#include "engine/online/identity_store.h"
#include "reports_fixture.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Drives the report manager and the report drawer through whole uploads against a loopback server,
// then checks three sides of each result: the requests that arrived, the text the window shows,
// and whether the report file gained an uploaded_at mark. The fixture data, settings.json and the
// reports are written before a window is built, because its list is filled from them. Listing and
// uploading both finish later than the call that starts them, so the tests wait on _filtered,
// _index_building and _uploading before they go on. The consent answer is a process-wide override,
// put in place before the upload and reset to empty after it.
TEST(ReportUploadHttp, BatchAgainstTheLocalServer) {
    test::TempBaseDir base;
    std::filesystem::copy(test::reports_fixture_base() / "data", base.path() / "data",
                          std::filesystem::copy_options::recursive);
    test::LocalHttpServer server;
    ASSERT_TRUE(server.running());
    // The batch goes newest first: c.json, b.json, a.json.
    std::atomic<int> served{0};
    // The reply depends only on arrival order: request 0 gets 503, request 1 gets 409 and request
    // 2 gets 200 with a report id. A retry would shift the later replies onto the wrong reports,
    // which the exact count of three requests below would show.
    server.set_handler([&served](const test::HttpExchange&) {
        test::HttpReply reply;
        const int index = served++;
        reply.status = index == 0 ? 503 : index == 1 ? 409 : 200;
        reply.body = index == 2 ? "{\"report_id\": \"r-1\"}" : "{}";
        return reply;
    });
    base.write("settings.json", "{\"analytics_url\": \"" + server.origin() + "\", \"analytics_api_key\": \"k-1\"}");
    IdentityStore identity;
    int written = 0;
    auto write = [&](const std::string& name, const std::string& total) {
        base.write("reports/" + name, test::report_text("", {"雲霄"}, {0.0, 30.0}, total));
        // Each file is stamped a second further ahead than the one before, a.json at +1, b.json at
        // +2 and c.json at +3. Files written within the same clock tick would otherwise have no
        // certain order, and the replies could not be matched to reports.
        std::filesystem::last_write_time(base.path() / "reports" / name,
                                         std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++written));
        return base.path() / "reports" / name;
    };
    const auto accepted = write("a.json", "60000.0");
    const auto duplicate = write("b.json", "70000.0");
    const auto refused = write("c.json", "90000.0");
    std::vector<std::pair<int, int>> consent;
    report_upload_overrides().consent = [&](int eligible, int excluded) {
        consent.emplace_back(eligible, excluded);
        return true;
    };
    auto dialog = std::make_unique<ReportManageDialog>(&identity);
    // The unique_ptr owns the dialog, so Qt must not delete it on close as well.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Select all can tick only rows that exist, so the scan has to finish first.
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 3; }));
    dialog->_btn_select_all->click();
    dialog->_btn_upload->click();
    ASSERT_TRUE(test::wait_until([&] { return !dialog->_uploading; }, 20000));
    report_upload_overrides() = {};
    // One question covers the whole batch: three eligible, none excluded.
    EXPECT_EQ(consent, (std::vector<std::pair<int, int>>{{3, 0}}));
    ASSERT_EQ(server.request_count(), 3u);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.target, "/api/upload");
        EXPECT_EQ(request.header("x-api-key"), "k-1");
        // The device id comes from the same store the dialog was given, so this shows that the
        // real payload carries it.
        EXPECT_NE(request.body.find(identity.device_id()), std::string::npos);
    }
    const QString bubble = dialog->_result_bubble->text();
    EXPECT_TRUE(bubble.contains("✓ 1 ")) << bubble.toStdString();
    EXPECT_TRUE(bubble.contains("⟳ 1 "));
    EXPECT_TRUE(bubble.contains("✗ 1 "));
    // The 503 is worded as the server's failure; the 409 is counted under its own sign and not as
    // a failure.
    EXPECT_TRUE(bubble.contains(QString::fromStdString(t("rm_err_server"))));
    EXPECT_NE(read_file(accepted)->find("\"uploaded_at\""), std::string::npos);
    // A 409 means the service already holds the report, so this file is marked like the accepted
    // one. Only the refused file stays unmarked and can be told apart as still to be sent.
    EXPECT_NE(read_file(duplicate)->find("\"uploaded_at\""), std::string::npos);
    EXPECT_EQ(read_file(refused)->find("\"uploaded_at\""), std::string::npos);
}

TEST(ReportUploadHttp, SingleUploadAgainstTheLocalServer) {
    test::TempBaseDir base;
    std::filesystem::copy(test::reports_fixture_base() / "data", base.path() / "data",
                          std::filesystem::copy_options::recursive);
    test::LocalHttpServer server;
    ASSERT_TRUE(server.running());
    server.set_reply(test::HttpReply{.body = "{\"report_id\": \"r-9\"}"});
    base.write("settings.json", "{\"analytics_url\": \"" + server.origin() + "\", \"analytics_api_key\": \"k-1\"}");
    base.write("reports/fields_20250101_000000.json", test::report_text("", {"雲霄"}, {0.0, 30.0}, "60000.0"));
    const auto path = base.path() / "reports" / "fields_20250101_000000.json";
    IdentityStore identity;
    // The answer doubles as a check: any counts other than one eligible and none excluded refuse
    // the upload, and the request count below would then be 0.
    report_upload_overrides().consent = [](int eligible, int excluded) { return eligible == 1 && excluded == 0; };
    ReportSidebar sidebar(&identity);
    sidebar.refresh_list();
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building && sidebar._list->count() == 1; }));
    sidebar._list->setCurrentRow(0);
    sidebar._upload();
    // The mark changes the row's text, so the list has to be rebuilt as well before item(0) is
    // read.
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._uploading && !sidebar._index_building; }, 20000));
    report_upload_overrides() = {};
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_NE(read_file(path)->find("\"uploaded_at\""), std::string::npos);
    EXPECT_TRUE(sidebar._list->item(0)->text().startsWith("✓ "));
    QStringList boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The visibility test skips boxes that are closed but not yet deleted. Closing each one
        // found keeps it from being picked up by a later test in the same process.
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            boxes << box->text();
            box->close();
        }
    }
    EXPECT_EQ(boxes, QStringList({QStringLiteral("✓ ") + QString::fromStdString(t("sb_upload_ok"))}));
}

// Each outcome in the report drawer's box and in the report manager's
// result, both against the local server: a failure is worded by where it
// failed, the same in both windows, and one that never left this machine
// reaches no server and is never blamed on it.
TEST(ReportUploadHttp, BothWindowsWordEachFailureByWhereItFailed) {
    // What becomes of the report after it is chosen, before the upload.
    enum class Spoil { none, wrong_values, removed };
    // Rows that must fail locally still carry a success reply, so a report sent by mistake would
    // show up as a success and not pass for the expected failure.
    const struct Outcome {
        const char* name;
        test::HttpReply reply;
        Spoil spoil;
        const char* words;  // the failure's words; nullptr: the service already has the report
        bool sent;          // a request reached the server
    } outcomes[] = {
        {"payload not built", test::HttpReply{.body = R"({"report_id": "r-1"})"}, Spoil::wrong_values,
         "rm_err_local", false},
        {"HTTP 500 with an error text", test::HttpReply{.status = 500, .body = R"({"error": "database unavailable"})"},
         Spoil::none, "rm_err_server", true},
        {"409", test::HttpReply{.status = 409, .body = R"({"error": "already there"})"}, Spoil::none, nullptr, true},
        {"network failure", test::HttpReply{.mode = test::HttpReply::Mode::close, .body = ""}, Spoil::none,
         "rm_err_network", true},
        {"unreadable after it was ticked", test::HttpReply{.body = R"({"report_id": "r-1"})"}, Spoil::removed,
         "rm_err_local", false},
    };
    const std::string name = "fields_20250101_000000.json";
    const std::string good = test::report_text("", {"雲霄"}, {0.0, 30.0}, "60000.0");
    // A new folder and server for each outcome start the request count at 0 and leave no mark from
    // the round before.
    for (const Outcome& c : outcomes) {
        SCOPED_TRACE(c.name);
        test::TempBaseDir base;
        std::filesystem::copy(test::reports_fixture_base() / "data", base.path() / "data",
                              std::filesystem::copy_options::recursive);
        test::LocalHttpServer server;
        ASSERT_TRUE(server.running());
        server.set_reply(c.reply);
        base.write("settings.json", "{\"analytics_url\": \"" + server.origin() + "\", \"analytics_api_key\": \"k-1\"}");
        const auto path = base.path() / "reports" / name;
        // Called once for each window, after the report is listed and chosen but before the
        // upload, so the listing sees a good file and only the upload meets the damage.
        auto spoil = [&] {
            // The text is still valid JSON; only char_stats has the wrong kind, a number. The
            // failure therefore comes from building the payload and not from parsing.
            if (c.spoil == Spoil::wrong_values) {
                base.write("reports/" + name, R"({"version": 4, "total_f0": 60000.0, "char_stats": 5,)"
                                              R"( "hits": [{"elapsed": 0.0}, {"elapsed": 30.0}]})");
            }
            if (c.spoil == Spoil::removed) std::filesystem::remove(path);
        };
        base.write("reports/" + name, good);
        IdentityStore identity;
        std::vector<std::pair<int, int>> consent;
        report_upload_overrides().consent = [&](int eligible, int excluded) {
            consent.emplace_back(eligible, excluded);
            return true;
        };
        // Any box the windows show (the manager's runs modally), by text.
        QStringList boxes;
        // A modal box holds up the click that opened it until it is closed, so the test cannot
        // answer it in line. The timer still fires inside the box's own event loop.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    boxes << box->text();
                    // Once closed the box is no longer visible, so the next tick does not record
                    // it twice.
                    box->close();
                }
            }
        });
        answer.start(5);

        ReportSidebar sidebar(&identity);
        sidebar.refresh_list();
        ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building && sidebar._list->count() == 1; }));
        sidebar._list->setCurrentRow(0);
        spoil();
        sidebar._upload();
        // A report that fails before sending may leave _uploading false throughout, so the wait
        // also needs a recorded box.
        ASSERT_TRUE(test::wait_until([&] { return !sidebar._uploading && !boxes.isEmpty(); }, 20000));
        const QString drawer = boxes.value(0);
        const QString words = c.words != nullptr ? QString::fromStdString(t(c.words)) : QString();
        if (c.words != nullptr) {
            EXPECT_EQ(drawer, QStringLiteral("✗ ") + QString::fromStdString(t("sb_upload_fail")) + ": " + words);
        } else {
            EXPECT_EQ(drawer, QStringLiteral("⟳ ") + QString::fromStdString(t("sb_upload_dup")));
        }
        EXPECT_EQ(server.request_count(), c.sent ? 1u : 0u);

        // Undoes the spoiling, or the mark the drawer wrote after a 409, so that the manager
        // starts from the same good report.
        base.write("reports/" + name, good);
        boxes.clear();
        auto dialog = std::make_unique<ReportManageDialog>(&identity);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 1; }));
        dialog->_btn_select_all->click();
        spoil();
        dialog->_btn_upload->click();
        ASSERT_TRUE(test::wait_until([&] { return !dialog->_uploading; }, 20000));
        // The condition is never true, so this waits out its 50 ms and gives the 5 ms timer time
        // to catch a late box.
        test::wait_until([] { return false; }, 50);  // a box shown as the batch ends
        answer.stop();
        report_upload_overrides() = {};
        // The server is shared by both windows in a round, so a sent report counts 1 from the
        // drawer plus 1 from the manager.
        EXPECT_EQ(server.request_count(), c.sent ? 2u : 0u);
        const QString bubble = dialog->_result_bubble->text();
        EXPECT_FALSE(bubble.contains(QString::fromStdString(t("rm_err_invalid")))) << bubble.toStdString();
        if (c.spoil == Spoil::removed) {
            // The manager leaves a report it cannot read out of the batch,
            // as one of the excluded; with none left it asks nothing.
            EXPECT_TRUE(consent.empty());
            // No batch ran, so there is no result to show, only the one information box.
            EXPECT_TRUE(dialog->_result_bubble->isHidden());
            EXPECT_EQ(boxes, QStringList({QString::fromStdString(t("rm_upload_no_eligible"))}));
        } else if (c.words != nullptr) {
            // The drawer may have asked before, so only the last entry belongs to the manager. A
            // payload that cannot be built still counts as eligible here, (1, 0), and fails
            // afterwards.
            EXPECT_EQ(consent.back(), std::make_pair(1, 0));
            EXPECT_TRUE(bubble.contains("✗ 1 ")) << bubble.toStdString();
            // The bubble holds HTML, so the words are compared in escaped form; matching the end
            // shows that nothing follows the reason.
            EXPECT_TRUE(bubble.endsWith("; font-size: 11px;\">" + words.toHtmlEscaped() + "</span>"))
                << bubble.toStdString();
        } else {
            EXPECT_TRUE(bubble.contains("⟳ 1 ")) << bubble.toStdString();
            // A duplicate is no failure, so no line with a reason is added below the counts.
            EXPECT_FALSE(bubble.contains("<br>"));
        }
    }
}

}  // namespace
}  // namespace vyx
