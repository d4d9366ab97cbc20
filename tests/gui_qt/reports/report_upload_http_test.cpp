// Uploads against the local HTTP server with the real payloads and upload
// client (only the consent is answered by the test): accepted, duplicate and
// refused reports, their marks and the summary's hint.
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

#include <atomic>

#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(ReportUploadHttp, BatchAgainstTheLocalServer) {
    test::TempBaseDir base;
    std::filesystem::copy(test::reports_fixture_base() / "data", base.path() / "data",
                          std::filesystem::copy_options::recursive);
    test::LocalHttpServer server;
    ASSERT_TRUE(server.running());
    // The batch goes newest first: c.json, b.json, a.json.
    std::atomic<int> served{0};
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
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 3; }));
    dialog->_btn_select_all->click();
    dialog->_btn_upload->click();
    ASSERT_TRUE(test::wait_until([&] { return !dialog->_uploading; }, 20000));
    report_upload_overrides() = {};
    EXPECT_EQ(consent, (std::vector<std::pair<int, int>>{{3, 0}}));
    ASSERT_EQ(server.request_count(), 3u);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.target, "/api/upload");
        EXPECT_EQ(request.header("x-api-key"), "k-1");
        EXPECT_NE(request.body.find(identity.device_id()), std::string::npos);
    }
    const QString bubble = dialog->_result_bubble->text();
    EXPECT_TRUE(bubble.contains("✓ 1 ")) << bubble.toStdString();
    EXPECT_TRUE(bubble.contains("⟳ 1 "));
    EXPECT_TRUE(bubble.contains("✗ 1 "));
    EXPECT_TRUE(bubble.contains(QString::fromStdString(t("rm_err_server"))));
    EXPECT_NE(read_file(accepted)->find("\"uploaded_at\""), std::string::npos);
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
    report_upload_overrides().consent = [](int eligible, int excluded) { return eligible == 1 && excluded == 0; };
    ReportSidebar sidebar(&identity);
    sidebar.refresh_list();
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building && sidebar._list->count() == 1; }));
    sidebar._list->setCurrentRow(0);
    sidebar._upload();
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._uploading && !sidebar._index_building; }, 20000));
    report_upload_overrides() = {};
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_NE(read_file(path)->find("\"uploaded_at\""), std::string::npos);
    EXPECT_TRUE(sidebar._list->item(0)->text().startsWith("✓ "));
    QStringList boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            boxes << box->text();
            box->close();
        }
    }
    EXPECT_EQ(boxes, QStringList({QStringLiteral("✓ ") + QString::fromStdString(t("sb_upload_ok"))}));
}

}  // namespace
}  // namespace vyx
