// Gallery entries of the report browser: the drawer with an index of
// fixture reports (all rows, then a search), and the report manager with a
// few summarised reports, one of them uploaded.
#include "tools/gallery/gallery.h"

#include "engine/base/file_io.h"
#include "engine/settings/i18n.h"
#include "gui_qt/reports/report_index.h"
#include "gui_qt/reports/report_manage.h"
#include "gui_qt/reports/report_sidebar.h"
#include "gui_qt/theme/theme.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QPalette>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <span>

namespace vyx::gallery {
namespace {

// Turns hard-coded fixture rows into report files and shows them in the real drawer and manager
// widgets. report_json renders a row, write_fixture_reports puts a set of rows into a temporary
// folder tied to a widget, and make_drawer or make_manager scans that folder on the calling
// thread. The result goes straight into the widget's own delivery handler under a freshly raised
// generation number, so the rows are in place before the search text, check mark or batch state is
// applied. add_reports_entries registers factories only; no widget exists until one is called.
struct FixtureReport {
    const char* stamp;
    const char* session;  // JSON, or empty
    const char* names;    // char_stats members
    // Becomes the elapsed value of the second of two hits; the first is fixed at 0.0, so this is
    // also the span between them.
    double last_elapsed;
    // Kept as text and pasted unquoted into the JSON, so a figure such as 18446744073709551617
    // reaches the reader digit for digit instead of being rounded through a double.
    const char* total_f0;
    // Decides whether the file gets an "uploaded_at" member; the time written there is the same
    // for every uploaded row.
    bool uploaded;
};

// Each stamp also names the file, so it must be unique within one array. The last row covers the
// sparse case: no session, a character called unknown and zero for both time and total.
const FixtureReport kReports[] = {
    {"20250612_213015", R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 3})",
     R"("雲霄": {}, "澤爾": {}, "MOB": {})", 182.4, "2471203.0", false},
    {"20250612_203344", R"({"mode": "weekly", "boss_key": "WeeklyClone_Boss2"})", R"("雲霄": {})", 95.5,
     "884512.5", true},
    {"20250611_224501", R"({"mode": "free"})", R"("澤爾": {}, "MOB": {})", 12.0, "40210.0", false},
    {"20250610_190000", R"({"mode": "advvision", "boss_key": "AdvVision_Boss02", "stage": 5})", R"("雲霄": {})",
     530.2, "12874003.0", true},
    {"20250609_120501", "", R"("unknown": {})", 0.0, "0.0", false},
};

// Long boss names in the 250 px drawer: two fights of one boss told apart by
// their stage, an abyss station and its half, one uploaded.
#define VYX_LONG_BOSS \
    R"("boss_key": "Unlisted_Colossus", "boss_name_zh": "碎裂北方鐵軌的遠古巨像守衛者", )" \
    R"("boss_name_en": "Ancient Colossus Warden of the Shattered Northern Rails")"
// The macro supplies the middle of a session object, without braces or outer commas. Each row that
// uses it therefore opens with its mode and a comma, and continues with a comma and its own stage
// or station.
const FixtureReport kLongReports[] = {
    {"20251219_113000", R"({"mode": "advvision", )" VYX_LONG_BOSS R"(, "stage": 3})", R"("雲霄": {})", 60.0, "1.0",
     false},
    {"20251219_112000", R"({"mode": "advvision", )" VYX_LONG_BOSS R"(, "stage": 7})", R"("雲霄": {})", 60.0, "1.0",
     true},
    {"20251219_111000", R"({"mode": "weekly", )" VYX_LONG_BOSS R"(, "stage": 12})", R"("雲霄": {})", 60.0, "1.0",
     false},
    {"20251219_110000", R"({"mode": "abyss", )" VYX_LONG_BOSS R"(, "station": 3, "half": 1})", R"("雲霄": {})", 60.0,
     "1.0", false},
    {"20251219_100000", R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 2})", R"("雲霄": {})", 60.0,
     "1.0", false},
};
// The manager's widest cells: the long boss, twelve digits, past 2^64 and
// past every double's integer digits, a fight past a day, a party of five.
const FixtureReport kHugeReports[] = {
    {"20251219_113000", R"({"mode": "advvision", )" VYX_LONG_BOSS R"(, "stage": 12})",
     R"("雲霄": {}, "澤爾": {}, "琳恩": {}, "諾瓦": {}, "劍鳴": {})", 98765.4, "987654321098.0", false},
    {"20251219_112000", R"({"mode": "abyss", )" VYX_LONG_BOSS R"(, "station": 12, "half": 2})",
     R"("雲霄": {}, "澤爾": {}, "MOB": {})", 86399.9, "18446744073709551617", true},
    {"20251219_111000", R"({"mode": "weekly", )" VYX_LONG_BOSS R"(, "stage": 12})", R"("諾瓦": {})", 3600.0,
     "34000000000000000000000000", false},
    {"20251219_100000", R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 2})", R"("雲霄": {})", 60.0,
     "123456789.0", false},
};
#undef VYX_LONG_BOSS

// Joins the pieces without escaping or checking them, so session, names and total_f0 must already
// be valid JSON fragments. For the row 20250611_224501 the hits end at 12.000000, since
// std::to_string writes six decimals.
std::string report_json(const FixtureReport& report) {
    std::string text = std::string("{\n  \"version\": 4,\n  \"timestamp\": \"") + report.stamp +
                       "\",\n  \"hit_count\": 2,\n  \"total_f0\": " + report.total_f0 + ",\n";
    // An empty session leaves the whole member out; writing the key with nothing after it would
    // make the file invalid JSON.
    if (*report.session) text += std::string("  \"session\": ") + report.session + ",\n";
    text += std::string("  \"char_stats\": {") + report.names + "},\n  \"hits\": [{\"elapsed\": 0.0}, {\"elapsed\": " +
            std::to_string(report.last_elapsed) + "}]";
    // The comma leads here because the hits array before it ends without one, which keeps the text
    // valid for both kinds of row.
    if (report.uploaded) text += ",\n  \"uploaded_at\": \"20250613_080000\"";
    return text + "\n}";
}

// The fixture reports in a fresh folder that lives as long as the widget.
std::filesystem::path write_fixture_reports(QObject* owner, std::span<const FixtureReport> reports = kReports) {
    // QTemporaryDir removes its folder in its destructor, so a local object would delete the files
    // on return. It lives on the heap and the owner's destroyed signal frees it.
    auto* dir = new QTemporaryDir();
    QObject::connect(owner, &QObject::destroyed, [dir] { delete dir; });
    const std::filesystem::path folder = dir->path().toStdString();
    for (const FixtureReport& report : reports) {
        // A second row with the same stamp would replace the first one's file.
        write_file_atomic(folder / (std::string("fields_") + report.stamp + ".json"), report_json(report));
    }
    return folder;
}

// The order matters: the files must exist before the scan, the index must be delivered before the
// search text is set, and the sidebar is a child of the frame, so returning the frame hands over
// everything.
std::unique_ptr<QWidget> make_drawer(const QString& keyword, std::span<const FixtureReport> reports = kReports) {
    auto frame = std::make_unique<QWidget>();
    frame->setFixedSize(SIDEBAR_WIDTH, 420);
    // A plain QWidget paints no background of its own, so the frame gets the window colour and
    // fills itself behind the sidebar.
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, BG);
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new ReportSidebar(nullptr, frame.get());
    layout->addWidget(sidebar);
    const std::filesystem::path folder = write_fixture_reports(frame.get(), reports);
    ReportIndexDelivery delivery;
    // The scan uses the locale in force at this moment, so a language has to be chosen before the
    // factory runs.
    delivery.entries = scan_report_index({folder}, MOB_ICON_DIR(), get_locale());
    {
        // Marks an index build as running and takes the next generation for the delivery, so the
        // two numbers agree when _on_index_built receives it. The braces release the lock before
        // that call.
        std::lock_guard lock(sidebar->_index_lock);
        sidebar->_index_building = true;
        delivery.generation = ++sidebar->_index_generation;
    }
    sidebar->_on_index_built(delivery);
    sidebar->_search->setText(keyword);
    return frame;
}

// What a batch upload shows in the window.
enum class Batch { none, reading, uploading, done, not_sent };

// Builds the dialog without a parent, fills it from the fixture folder, checks the first row and
// then, if asked, puts it into one stage of a batch upload by calling its handlers directly. No
// upload is started here. The fixture set must not be empty, as the first row is used without a
// test.
std::unique_ptr<QWidget> make_manager(std::span<const FixtureReport> reports = kReports, Batch batch = Batch::none) {
    auto dialog = std::make_unique<ReportManageDialog>(nullptr);
    // The unique_ptr owns the dialog. With delete-on-close left on, closing it would free it once
    // and the pointer would free it again.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    const std::filesystem::path folder = write_fixture_reports(dialog.get(), reports);
    ReportScanDelivery delivery;
    delivery.generation = ++dialog->_scan_generation;  // the window's own scan comes too late
    delivery.entries = scan_report_folder(folder.string());
    dialog->_on_scan_done(delivery);
    dialog->_table->item(0, 0)->setCheckState(Qt::Checked);
    // The largest batch the counts take: a folder of a hundred thousand reports.
    if (batch == Batch::reading) {
        // The flag and the button are set by hand because the progress handlers are called without
        // the step that normally starts a batch. The bar is given 1796 reports and then moved to
        // 1234, about 69 percent.
        dialog->_uploading = true;
        dialog->_btn_upload->setEnabled(false);
        dialog->_show_reading_bar(1796);
        // Passing the dialog's current batch generation marks this progress as belonging to the
        // present batch.
        dialog->_on_batch_read_progress(dialog->_batch_generation, 1234);
    } else if (batch == Batch::uploading) {
        dialog->_uploading = true;
        dialog->_btn_upload->setEnabled(false);
        // The range is set before the progress call. 61727 of 123456 is one short of the exact
        // half, 61728.
        dialog->_progress->setRange(0, 123456);
        dialog->_progress->setVisible(true);
        dialog->_on_upload_progress(61727, 123456, true, {});
    } else if (batch == Batch::done) {
        // The three counts add up to the batch of the uploading sample: 98765 + 12345 + 12346 =
        // 123456.
        dialog->_on_upload_done(98765, 12345, 12346, QString::fromStdString(t("rm_err_network")));
    } else if (batch == Batch::not_sent) {
        // Only the third count is non-zero, and the hint is the local error text instead of the
        // network one.
        dialog->_on_upload_done(0, 0, 3, QString::fromStdString(t("rm_err_local")));
    }
    return dialog;
}

}  // namespace

// Entries whose names differ only by _en hold identical factories: nothing in them picks a
// language, so the caller must set it before calling one. Lambdas are used because the makers take
// arguments, and default arguments are lost through a plain function pointer.
void add_reports_entries(std::vector<Entry>& list) {
    list.push_back({"report_sidebar", "ReportSidebar with an index of fixture reports", [] { return make_drawer(""); }});
    list.push_back({"report_sidebar_search", "ReportSidebar searching a character name",
                    [] { return make_drawer(QStringLiteral("雲霄")); }});
    list.push_back({"report_sidebar_long_en", "ReportSidebar in English with long boss names, shortened in their middle",
                    [] { return make_drawer("", kLongReports); }});
    list.push_back({"report_sidebar_long", "ReportSidebar with long boss names, shortened in their middle",
                    [] { return make_drawer("", kLongReports); }});
    list.push_back({"report_manage", "ReportManageDialog with fixture reports, one checked",
                    [] { return make_manager(); }});
    list.push_back({"report_manage_huge", "ReportManageDialog: long boss names, figures past 2^64, a fight past a day",
                    [] { return make_manager(kHugeReports); }});
    list.push_back({"report_manage_huge_en", "ReportManageDialog in English with the same reports",
                    [] { return make_manager(kHugeReports); }});
    list.push_back({"report_manage_reading", "ReportManageDialog reading the 1 796 checked reports of a batch",
                    [] { return make_manager(kHugeReports, Batch::reading); }});
    list.push_back({"report_manage_reading_en", "ReportManageDialog in English reading the same batch",
                    [] { return make_manager(kHugeReports, Batch::reading); }});
    list.push_back({"report_manage_uploading", "ReportManageDialog halfway through a batch of 123 456 reports",
                    [] { return make_manager(kHugeReports, Batch::uploading); }});
    list.push_back({"report_manage_uploaded", "ReportManageDialog after a batch: six-digit counts and a hint",
                    [] { return make_manager(kHugeReports, Batch::done); }});
    list.push_back({"report_manage_uploaded_en", "ReportManageDialog in English after the same batch",
                    [] { return make_manager(kHugeReports, Batch::done); }});
    list.push_back({"report_manage_not_sent", "ReportManageDialog after a batch whose payloads could not be built",
                    [] { return make_manager(kHugeReports, Batch::not_sent); }});
    list.push_back({"report_manage_not_sent_en", "ReportManageDialog in English after the same batch",
                    [] { return make_manager(kHugeReports, Batch::not_sent); }});
}

}  // namespace vyx::gallery
