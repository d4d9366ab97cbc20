// Single and batch uploads with the services replaced: checks, consent
// counts, progress, the summary, the upload marks, and a report whose
// values are of the wrong kind failing alone.
#include "gui_qt/reports/report_manage.h"
#include "gui_qt/reports/report_sidebar.h"
#include "gui_qt/reports/report_upload.h"

#include "engine/base/file_io.h"
#include "engine/reports/report_rules.h"
#include "engine/settings/i18n.h"
#include "gui_qt/online/upload_consent_dialog.h"
#include "reports_fixture.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::report_text;

class ReportUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& o = report_upload_overrides();
        o.identity = [this](const IdentityStore*) {
            ReportUploadIdentity id;
            id.device_id = device_id_;
            return id;
        };
        // Eligible when total_f0 is at least 50000; a text total is a type error.
        o.payload = [this](const json::Value& report, const ReportUploadIdentity&) -> std::optional<json::Value> {
            if (std::this_thread::get_id() == gui_thread_) read_on_gui_thread_ = true;
            const json::Value* total = report.find("total_f0");
            if (total != nullptr && total->is_string()) throw ReportShapeError("total_f0 is not a number");
            if (total == nullptr || total->as_number().value_or(0) < 50000) return std::nullopt;
            return json::Value(json::Object{{"total", *total}});
        };
        o.upload = [this](const json::Value& payload) {
            ++uploads_;
            return reply_(payload);
        };
        o.consent = [this](int eligible, int excluded) {
            consent_calls_.emplace_back(eligible, excluded);
            return agree_;
        };
    }
    void TearDown() override {
        report_upload_overrides() = {};
        close_boxes();
    }
    static void close_boxes() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) w->close();
        }
        QCoreApplication::processEvents();
    }
    std::filesystem::path write_report(const std::string& name, const std::string& text) {
        base_.write(std::filesystem::path("reports") / name, text);
        const auto path = base_.path() / "reports" / name;
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                                   std::chrono::seconds(++written_));
        return path;
    }
    static QStringList visible_boxes() {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) texts << box->text();
        }
        return texts;
    }
    // Answers the next modal box, whenever it comes (the batch's boxes come
    // after its worker has read the files).
    static void close_next_modal_box() {
        last_modal_text().clear();
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                last_modal_text() = box->text();
                box->accept();
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(5);
    }
    static QString& last_modal_text() {
        static QString text;
        return text;
    }

    test::TempBaseDir base_;
    int written_ = 0;
    std::string device_id_ = "device-1";
    bool agree_ = true;
    std::atomic<int> uploads_{0};
    std::vector<std::pair<int, int>> consent_calls_;
    const std::thread::id gui_thread_ = std::this_thread::get_id();
    std::atomic<bool> read_on_gui_thread_{false};
    std::function<ReportUploadResult(const json::Value&)> reply_ = [](const json::Value&) {
        return ReportUploadResult{true, "r-1"};
    };
};

TEST_F(ReportUploadTest, BatchCountsConsentProgressAndMarks) {
    write_report("gone1.json", report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    write_report("gone2.json", report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    write_report("small.json", report_text("", {"雲霄"}, {0.0, 1.0}, "100.0"));
    const auto dup = write_report("dup.json", report_text("", {"雲霄"}, {0.0, 1.0}, "70000.0"));
    const auto ok = write_report("ok.json", report_text("", {"雲霄"}, {0.0, 1.0}, "80000.0"));
    auto dialog = std::make_unique<ReportManageDialog>(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 5; }));
    std::filesystem::remove(base_.path() / "reports" / "gone1.json");
    std::filesystem::remove(base_.path() / "reports" / "gone2.json");
    reply_ = [](const json::Value& payload) {
        return *payload.find("total")->as_double() == 70000.0 ? ReportUploadResult{true, "duplicate"}
                                                               : ReportUploadResult{true, "r-1"};
    };
    std::atomic<bool> release{false};
    const auto answer = reply_;
    reply_ = [&](const json::Value& payload) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return answer(payload);
    };
    dialog->_btn_select_all->click();
    dialog->_btn_upload->click();
    // The files are read on the batch's worker, the bar counting the five.
    EXPECT_TRUE(dialog->_uploading);
    EXPECT_FALSE(dialog->_btn_upload->isEnabled());
    EXPECT_EQ(dialog->_progress->maximum(), 5);
    EXPECT_FALSE(dialog->_progress->isHidden());
    ASSERT_TRUE(test::wait_until([&] { return !consent_calls_.empty(); }));
    EXPECT_FALSE(read_on_gui_thread_);
    ASSERT_EQ(consent_calls_, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_TRUE(dialog->_uploading);
    EXPECT_EQ(dialog->_progress->maximum(), 2);
    EXPECT_FALSE(dialog->_progress->isHidden());
    dialog->_refresh();  // refused while the batch runs
    dialog->_upload_selected();  // and so is a second batch
    release = true;
    ASSERT_TRUE(test::wait_until([&] { return !dialog->_uploading; }));
    EXPECT_EQ(consent_calls_.size(), 1u);
    EXPECT_EQ(dialog->_progress->value(), 2);
    EXPECT_TRUE(dialog->_progress->isHidden());
    EXPECT_TRUE(dialog->_result_bubble->text().contains("✓ 1 "));
    EXPECT_TRUE(dialog->_result_bubble->text().contains("⟳ 1 "));
    EXPECT_TRUE(dialog->_result_bubble->text().contains("✗ 0 "));
    EXPECT_FALSE(dialog->_result_bubble->text().contains("<br>"));
    EXPECT_NE(read_file(ok)->find("\"uploaded_at\""), std::string::npos);
    EXPECT_NE(read_file(dup)->find("\"uploaded_at\""), std::string::npos);
    // The table shows both as uploaded, every box unchecked.
    EXPECT_TRUE(dialog->_table->item(0, 1)->text().startsWith("✓ "));
    EXPECT_TRUE(dialog->_table->item(1, 1)->text().startsWith("✓ "));
    EXPECT_TRUE(dialog->_get_checked_indices().empty());
}

TEST_F(ReportUploadTest, FailuresTypeErrorsAndRefusals) {
    test::ConsoleCapture console;
    const auto a = write_report("a.json", report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    write_report("b.json", report_text("", {"雲霄"}, {0.0, 1.0}, "\"lots\""));
    write_report("c.json", report_text("", {"雲霄"}, {0.0, 1.0}, "90000.0"));
    auto dialog = std::make_unique<ReportManageDialog>(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // b.json has a text total: the scan cannot sum it up and leaves it out,
    // so check the rows of a and c and put b back by hand.
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 2; }));
    auto bad = std::make_shared<_ReportEntry>();
    bad->filepath = (base_.path() / "reports" / "b.json").string();
    bad->filename = "b.json";
    dialog->_entries = {dialog->_entries[0], bad, dialog->_entries[1]};
    dialog->_apply_filter();
    ASSERT_EQ(dialog->_filtered.size(), 3u);

    // Nothing checked: nothing at all.
    dialog->_upload_selected();
    EXPECT_TRUE(consent_calls_.empty());
    // No device id: the warning, and no file read.
    device_id_.clear();
    dialog->_btn_select_all->click();
    close_next_modal_box();
    dialog->_upload_selected();
    EXPECT_EQ(last_modal_text(), QString::fromStdString(t("rm_upload_no_device")));
    device_id_ = "device-1";
    // Refused consent changes nothing. The type error is one of the batch:
    // it fails with its reason.
    agree_ = false;
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return !dialog->_uploading; }));
    EXPECT_EQ(consent_calls_, (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_TRUE(dialog->_btn_upload->isEnabled());
    EXPECT_TRUE(dialog->_progress->isHidden());
    // Every upload times out; the type error fails alone with its reason.
    agree_ = true;
    reply_ = [](const json::Value&) { return ReportUploadResult{false, "timeout"}; };
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return !dialog->_uploading; }));
    EXPECT_EQ(uploads_.load(), 2);
    EXPECT_TRUE(dialog->_result_bubble->text().contains("✗ 3 "));
    EXPECT_TRUE(dialog->_result_bubble->text().contains(QString::fromStdString(t("rm_err_network"))));
    EXPECT_EQ(read_file(a)->find("uploaded_at"), std::string::npos);
    int failed_lines = 0;
    bool reason = false;
    for (const std::string& line : console.lines()) {
        if (line.starts_with("[!] Upload failed: ")) ++failed_lines;
        if (line == "[!] Upload failed: b.json — total_f0 is not a number") reason = true;
    }
    EXPECT_EQ(failed_lines, 3);
    EXPECT_TRUE(reason);
    // Only ineligible reports: the information box, no consent.
    const auto calls = consent_calls_.size();
    dialog->_deselect_all();
    dialog->_table->item(0, 0)->setCheckState(Qt::Checked);  // c.json
    reply_ = [](const json::Value&) { return ReportUploadResult{true, "x"}; };
    report_upload_overrides().payload = [](const json::Value&, const ReportUploadIdentity&) {
        return std::optional<json::Value>();
    };
    close_next_modal_box();
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return !last_modal_text().isEmpty(); }));
    EXPECT_EQ(last_modal_text(), QString::fromStdString(t("rm_upload_no_eligible")));
    EXPECT_EQ(consent_calls_.size(), calls);
    EXPECT_FALSE(dialog->_uploading);
    EXPECT_TRUE(dialog->_btn_upload->isEnabled());
}

// Offline, with one report whose payload cannot be made among the checked
// ones: the consent, the bar and the result count the same reports (the
// consent used to leave that report out and the result to count it as
// failed, "1772 (25 excluded)" then "1773 failed"), and the bar behind the
// consent stands at none of them sent (it used to show the files read,
// 100 %).
TEST_F(ReportUploadTest, OfflineBatchCountsAgreeFromConsentToResult) {
    write_report("a.json", report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    write_report("b.json", report_text("", {"雲霄"}, {0.0, 1.0}, "\"lots\""));
    write_report("small.json", report_text("", {"雲霄"}, {0.0, 1.0}, "100.0"));
    write_report("gone.json", report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    write_report("c.json", report_text("", {"雲霄"}, {0.0, 1.0}, "90000.0"));
    auto dialog = std::make_unique<ReportManageDialog>(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 4; }));
    auto bad = std::make_shared<_ReportEntry>();  // the scan leaves the text total out
    bad->filepath = (base_.path() / "reports" / "b.json").string();
    bad->filename = "b.json";
    dialog->_entries.push_back(bad);
    dialog->_apply_filter();
    ASSERT_EQ(dialog->_filtered.size(), 5u);
    std::filesystem::remove(base_.path() / "reports" / "gone.json");

    struct BarAtConsent {
        int value = -1;
        int maximum = -1;
    } bar;
    report_upload_overrides().consent = [&](int eligible, int excluded) {
        consent_calls_.emplace_back(eligible, excluded);
        bar = {dialog->_progress->value(), dialog->_progress->maximum()};
        return true;
    };
    std::vector<int> totals;
    QObject::connect(dialog.get(), &ReportManageDialog::_upload_progress, dialog.get(),
                     [&](int, int total, bool, const QString&) { totals.push_back(total); });
    reply_ = [](const json::Value&) { return ReportUploadResult{false, "network_error"}; };
    dialog->_btn_select_all->click();
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return !consent_calls_.empty() && !dialog->_uploading; }));
    // a, b and c go; small (not eligible) and gone (unreadable) are excluded.
    ASSERT_EQ(consent_calls_, (std::vector<std::pair<int, int>>{{3, 2}}));
    EXPECT_EQ(bar.maximum, 3);
    EXPECT_EQ(bar.value, 0);
    EXPECT_EQ(totals, (std::vector<int>{3, 3, 3}));
    EXPECT_TRUE(dialog->_result_bubble->text().contains("✗ 3 "));
    EXPECT_TRUE(dialog->_result_bubble->text().contains("✓ 0 "));
}

// While the checked files are read the bar says so ("Reading n / N"); it is
// hidden while the consent is asked and counts the uploads only after the
// answer (it used to run to nearly 100 % on the reading and then fall to
// 0 % as the question came, as if uploading had begun).
TEST_F(ReportUploadTest, BarTellsTheReadingAndWaitsForTheConsent) {
    set_locale("en");
    struct Back {
        ~Back() { set_locale("zh_TW"); }
    } back;
    for (const char* name : {"a.json", "b.json", "c.json"}) {
        write_report(name, report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    }
    auto dialog = std::make_unique<ReportManageDialog>(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 3; }));
    std::atomic<int> reads{0};
    std::atomic<bool> release_read{false};
    report_upload_overrides().payload = [&](const json::Value&, const ReportUploadIdentity&) {
        if (++reads == 2) {
            while (!release_read) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::optional<json::Value>(json::Value(json::Object{{"total", 1}}));
    };
    struct Bar {
        bool visible = true;
        QString text;
    } at_consent;
    report_upload_overrides().consent = [&](int eligible, int excluded) {
        consent_calls_.emplace_back(eligible, excluded);
        at_consent = {dialog->_progress->isVisible(), dialog->_progress->text()};
        return true;
    };
    std::atomic<bool> release_upload{false};
    reply_ = [&](const json::Value&) {
        while (!release_upload) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ReportUploadResult{true, "r-1"};
    };
    dialog->show();
    dialog->_btn_select_all->click();
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return dialog->_progress->value() == 1; }));
    EXPECT_TRUE(dialog->_progress->isVisible());
    EXPECT_EQ(dialog->_progress->text(), QStringLiteral("Reading 1 / 3"));
    release_read = true;
    ASSERT_TRUE(test::wait_until([&] { return !consent_calls_.empty(); }));
    EXPECT_FALSE(at_consent.visible);
    // Agreed: the bar counts the uploads, none made yet.
    EXPECT_TRUE(dialog->_progress->isVisible());
    EXPECT_EQ(dialog->_progress->text(), QStringLiteral("0%"));
    release_upload = true;
    ASSERT_TRUE(test::wait_until([&] { return !dialog->_uploading; }));
    EXPECT_TRUE(dialog->_result_bubble->text().contains("✓ 3 "));
}

// The consent of both report windows says when the linked account goes
// along with the reports.
TEST_F(ReportUploadTest, ConsentSaysWhenTheLinkedAccountGoesAlong) {
    report_upload_overrides().consent = {};
    const struct {
        std::optional<std::string> discord_id;
        std::optional<std::string> analytics_token;
        bool linked;
    } cases[] = {{std::nullopt, std::nullopt, false}, {"4711", std::nullopt, true}, {std::nullopt, "tok", true}};
    for (const auto& c : cases) {
        ReportUploadIdentity identity;
        identity.device_id = "device-1";
        identity.discord_id = c.discord_id;
        identity.analytics_token = c.analytics_token;
        bool seen = false;
        bool said = false;
        QTimer::singleShot(0, [&] {
            if (auto* consent = qobject_cast<UploadConsentDialog*>(QApplication::activeModalWidget())) {
                seen = true;
                said = consent->_linked_account() != nullptr;
                consent->reject();
            }
        });
        EXPECT_FALSE(ask_upload_consent(1, 0, identity, nullptr));
        EXPECT_TRUE(seen);
        EXPECT_EQ(said, c.linked) << c.discord_id.value_or("-") << " " << c.analytics_token.value_or("-");
    }
}

TEST_F(ReportUploadTest, WindowClosedDuringABatch) {
    const auto path = write_report("a.json", report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    std::atomic<bool> release{false};
    reply_ = [&](const json::Value&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ReportUploadResult{true, "ok"};
    };
    auto* dialog = new ReportManageDialog(nullptr);
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 1; }));
    dialog->_btn_select_all->click();
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return !consent_calls_.empty(); }));
    dialog->close();  // deletes itself
    QCoreApplication::processEvents();
    release = true;
    // The batch goes on with the file; nothing reaches the closed window.
    ASSERT_TRUE(test::wait_until([&] { return read_file(path)->find("uploaded_at") != std::string::npos; }));
    test::wait_until([] { return false; }, 100);
}

// Closed while the worker still reads the checked files: the batch's
// delivery reaches nothing, no consent is asked, nothing is uploaded.
TEST_F(ReportUploadTest, WindowClosedWhileTheBatchIsRead) {
    write_report("a.json", report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    std::atomic<bool> release{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> read_done{false};
    report_upload_overrides().payload = [&](const json::Value&, const ReportUploadIdentity&) {
        reading = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        read_done = true;
        return std::optional<json::Value>(json::Value(json::Object{{"total", 1}}));
    };
    auto* dialog = new ReportManageDialog(nullptr);
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 1; }));
    dialog->_btn_select_all->click();
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return reading.load(); }));
    QPointer<ReportManageDialog> alive(dialog);
    dialog->close();  // deletes itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive.isNull());
    release = true;
    ASSERT_TRUE(test::wait_until([&] { return read_done.load(); }));
    test::wait_until([] { return false; }, 200);
    EXPECT_TRUE(consent_calls_.empty());
    EXPECT_EQ(uploads_.load(), 0);
}

// A copied-in report whose file name is not UTF-8: the drawer lists it
// (with U+FFFD) and uploads and marks that very file, the manager uploads
// and deletes it.
TEST_F(ReportUploadTest, NameThatIsNotUtf8IsUploadedMarkedAndDeleted) {
    const std::string name = "fields_2025\xff" "101_000000.json";
    const auto path = write_report(name, report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    ReportSidebar sidebar;
    sidebar.refresh_list();
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building && sidebar._list->count() == 1; }));
    EXPECT_EQ(sidebar._list->item(0)->text(), QStringLiteral("\uFFFD1/01 00:00"));
    sidebar._list->setCurrentRow(0);
    sidebar._upload();
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._uploading && !sidebar._index_building; }));
    EXPECT_EQ(uploads_.load(), 1);
    EXPECT_NE(read_file(path)->find("\"uploaded_at\""), std::string::npos);
    EXPECT_EQ(sidebar._list->item(0)->text(), QStringLiteral("✓ \uFFFD1/01 00:00"));
    close_boxes();

    auto dialog = std::make_unique<ReportManageDialog>(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(test::wait_until([&] { return dialog->_filtered.size() == 1; }));
    EXPECT_EQ(dialog->_filtered[0]->filepath, path.string());
    dialog->_table->item(0, 0)->setCheckState(Qt::Checked);
    dialog->_upload_selected();
    ASSERT_TRUE(test::wait_until([&] { return !consent_calls_.empty() && !dialog->_uploading; }));
    EXPECT_EQ(uploads_.load(), 2);
    EXPECT_TRUE(dialog->_result_bubble->text().contains("✓ 1 "));
    dialog->_table->item(0, 0)->setCheckState(Qt::Checked);
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(QMessageBox::Yes)->click();
    });
    dialog->_delete_selected();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(dialog->_filtered.empty());
}

TEST_F(ReportUploadTest, SingleUploadFromTheDrawer) {
    const auto path = write_report("fields_20250101_000000.json",
                                   report_text("", {"雲霄"}, {0.0, 1.0}, "60000.0"));
    write_report("fields_20250102_000000.json", "{\"version\": 4,");
    ReportSidebar sidebar;
    sidebar.refresh_list();
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building && sidebar._list->count() == 2; }));

    // A failure is worded by where it failed, as the report manager words it.
    const QString failed = QStringLiteral("✗ ") + QString::fromStdString(t("sb_upload_fail")) + ": ";
    // A broken report: prepared here, nothing sent.
    sidebar._list->setCurrentRow(0);
    sidebar._upload();
    EXPECT_EQ(visible_boxes(), QStringList({failed + QString::fromStdString(t("rm_err_local"))}));
    close_boxes();

    // Consent refused: nothing.
    sidebar._list->setCurrentRow(1);
    agree_ = false;
    sidebar._upload();
    EXPECT_TRUE(visible_boxes().isEmpty());
    EXPECT_TRUE(sidebar._btn_upload->isEnabled());
    agree_ = true;

    // A time-out: the message, the file untouched, the button back.
    reply_ = [](const json::Value&) { return ReportUploadResult{false, "timeout"}; };
    const std::string before = *read_file(path);
    sidebar._upload();
    EXPECT_FALSE(sidebar._btn_upload->isEnabled());
    sidebar._upload();  // a second click while it runs does nothing
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._uploading; }));
    EXPECT_EQ(uploads_.load(), 1);
    EXPECT_EQ(visible_boxes(), QStringList({failed + QString::fromStdString(t("rm_err_network"))}));
    EXPECT_EQ(read_file(path), before);
    EXPECT_TRUE(sidebar._btn_upload->isEnabled());
    close_boxes();

    // "duplicate" is a success: the mark, the rebuilt list, the box.
    reply_ = [](const json::Value&) { return ReportUploadResult{true, "duplicate"}; };
    sidebar._list->setCurrentRow(1);
    sidebar._upload();
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._uploading && !sidebar._index_building; }));
    EXPECT_EQ(visible_boxes(), QStringList({QStringLiteral("⟳ ") + QString::fromStdString(t("sb_upload_dup"))}));
    EXPECT_NE(read_file(path)->find("\"uploaded_at\""), std::string::npos);
    EXPECT_TRUE(sidebar._list->item(1)->text().startsWith("✓ "));
    // A type error in the payload fails this upload here, its reason on the
    // console.
    close_boxes();
    test::ConsoleCapture console;
    report_upload_overrides().payload = [](const json::Value&, const ReportUploadIdentity&) -> std::optional<json::Value> {
        throw std::invalid_argument("char_stats is not a map");
    };
    sidebar._list->setCurrentRow(1);
    sidebar._upload();
    EXPECT_EQ(visible_boxes(), QStringList({failed + QString::fromStdString(t("rm_err_local"))}));
    const std::vector<std::string> lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[!] Upload failed: fields_20250101_000000.json — char_stats is not a map"),
              lines.end());
    EXPECT_FALSE(sidebar._uploading);
}

}  // namespace
}  // namespace vyx
