// Gallery entries of the personal dashboard: the window on each of its four
// tabs, filled from a fixture report folder (written to a temporary folder
// and scanned as the window scans the real one), and the window of an
// empty folder. The fixture names the shipped characters, so the binary
// shows their drawn avatars and portraits.
#include "tools/gallery/gallery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <string>
#include <filesystem>

#include "engine/dashboard/dashboard_data.h"
#include "engine/json/json.h"
#include "gui_qt/dashboard/dashboard_dialog.h"

namespace vyx::gallery {
namespace {

// One report in short form; scan_fixture expands it into a whole JSON file. The texts are pasted
// in unescaped, so they must already be valid JSON pieces.
struct FixtureReport {
    const char* ts;
    const char* session;  // JSON object text, or empty
    const char* chars;    // char_stats members
    double elapsed;
};

// The same boss at stage 2 comes four times with falling elapsed values (182.4, 171.0, 160.8,
// 150.2) and once at stage 3, which gives the growth tabs a series to show. The other rows vary
// the session: no boss, a boss without a stage, station and half in place of a stage, and no
// session at all.
const FixtureReport kReports[] = {
    {"20250301_201500", R"({"mode": "weekly", "boss_name_zh": "鐘樓守衛", "boss_name_en": "Clocktower Warden", "stage": 2})",
     R"("雲霄": {"total_f0": 1250000}, "澤爾": {"total_f0": 830000}, "琳恩": {"total_f0": 410000}, "MOB": {"total_f0": 5000})", 182.4},
    {"20250303_211000", R"({"mode": "weekly", "boss_name_zh": "鐘樓守衛", "boss_name_en": "Clocktower Warden", "stage": 2})",
     R"("雲霄": {"total_f0": 1410000}, "澤爾": {"total_f0": 790000}, "劍鳴": {"total_f0": 520000})", 171.0},
    {"20250305_193000", R"({"mode": "advvision", "boss_name_zh": "雷鳴龍", "boss_name_en": "Thunder Wyrm", "stage": 4})",
     R"("雲霄": {"total_f0": 2240000}, "諾瓦": {"total_f0": 960000}, "琳恩": {"total_f0": 350000})", 240.2},
    {"20250306_220500", R"({"mode": "free"})", R"("澤爾": {"total_f0": 310000}, "艾蕾": {"total_f0": 120000})", 64.0},
    {"20250308_180000", R"({"mode": "abyss", "boss_name_zh": "軌外之境", "boss_name_en": "Beyond the Rails", "station": 3, "half": 0})",
     R"("雲霄": {"total_f0": 1720000}, "劍鳴": {"total_f0": 1030000}, "諾瓦": {"total_f0": 640000})", 205.5},
    {"20250310_201000", R"({"mode": "weekly", "boss_name_zh": "鐘樓守衛", "boss_name_en": "Clocktower Warden", "stage": 2})",
     R"("雲霄": {"total_f0": 1330000}, "澤爾": {"total_f0": 1080000}, "琳恩": {"total_f0": 450000})", 160.8},
    {"20250312_203000", R"({"mode": "anomaly_hunt", "boss_name_zh": "深淵巨像", "boss_name_en": "Abyssal Colossus"})",
     R"("澤爾": {"total_f0": 1490000}, "劍鳴": {"total_f0": 880000}, "艾蕾": {"total_f0": 300000})", 198.0},
    {"20250315_190000", R"({"mode": "weekly", "boss_name_zh": "鐘樓守衛", "boss_name_en": "Clocktower Warden", "stage": 3})",
     R"("雲霄": {"total_f0": 1650000}, "諾瓦": {"total_f0": 720000})", 188.3},
    {"20250318_214500", R"({"mode": "weekly", "boss_name_zh": "鐘樓守衛", "boss_name_en": "Clocktower Warden", "stage": 2})",
     R"("雲霄": {"total_f0": 1580000}, "澤爾": {"total_f0": 1010000}, "琳恩": {"total_f0": 520000})", 150.2},
    {"20250320_200000", "", R"("雲霄": {"total_f0": 420000}, "MOB": {"total_f0": 12000})", 45.5},
};

// The wide folder: every damage times this, past 2^64 at the top (report
// files hold any number), and a boss with a long name.
constexpr double kWideScale = 1.5e13;
// Two adjacent literals that join into one JSON object; the first must keep its trailing comma. It
// replaces a row's whole session, not just the boss name.
const char* const kLongBoss =
    R"({"mode": "weekly", "boss_name_zh": "碎裂北方鐵軌的遠古巨像守衛者", )"
    R"("boss_name_en": "Ancient Colossus Warden of the Shattered Northern Rails", "stage": 12})";

// Writes each row as a report file and scans the folder. The temporary folder is deleted when this
// function returns, so the scan has to be finished with the files by then.
dashboard::_DashboardData scan_fixture(bool wide) {
    QTemporaryDir dir;
    // Without a temporary folder the result is the empty data, which looks like the empty folder's
    // entry and not like an error.
    if (!dir.isValid()) return {};
    const std::filesystem::path folder = dir.path().toStdString();
    int i = 0;
    for (const FixtureReport& r : kReports) {
        // The report's total: every entry's damage, "MOB" included.
        double total = 0;
        std::string chars;
        // The row holds bare members, so braces are put round them to make an object that can be
        // parsed. Damage is read back as numbers so that it can be scaled and summed.
        if (json::ParseResult stats = json::parse(std::string("{") + r.chars + "}"); stats && stats.value->as_object())
            for (const auto& [name, entry] : *stats.value->as_object()) {
                // A missing or non-numeric total_f0 counts as 0. In the wide folder 1250000
                // becomes 1250000 * 1.5e13 = 1.875e19, just above 2^64 (about 1.845e19).
                const double damage = (entry.find("total_f0") ? entry.find("total_f0")->as_number().value_or(0) : 0) *
                                      (wide ? kWideScale : 1.0);
                total += damage;
                chars += std::string(chars.empty() ? "" : ", ") + "\"" + name + "\": {\"total_f0\": " +
                         json::format_double(damage) + "}";
            }
        // Rows 1, 4 and 7 get the long boss name, so it stands among ordinary ones. The last row,
        // index 9, keeps its empty session in the wide folder too.
        const char* session = wide && i % 3 == 1 ? kLongBoss : r.session;
        std::string text = std::string("{\"version\": 4, \"timestamp\": \"") + r.ts + "\", \"total_f0\": " +
                           json::format_double(total);
        // An empty text leaves the key out altogether; writing it with no value would make the
        // file invalid JSON.
        if (*session) text += std::string(", \"session\": ") + session;
        // Two hits are enough to give the fight its length: one at 0 and one at the row's elapsed
        // value. They carry no damage; that stands only in the totals.
        text += ", \"char_stats\": {" + chars + "}, \"hits\": [{\"elapsed\": 0.0}, {\"elapsed\": " +
                std::to_string(r.elapsed) + "}]}";
        // The stream is a temporary, closed at the end of this statement, so each file is complete
        // before the scan begins. The index moves on only here, after the session choice above has
        // used it.
        std::ofstream(folder / ("report_" + std::to_string(i++) + ".json"), std::ios::binary) << text;
    }
    return dashboard::_scan_reports_in(folder);
}

// The window as the menu opens it, held until its scan has arrived.
enum class Folder { fixture, empty, wide };
std::unique_ptr<QWidget> make_window(int tab, Folder folder) {
    // The folder is captured by value because the wait below can give up, and the function may
    // then outlive this call.
    dashboard::ScanFunction scan = [folder](const dashboard::ScanProgress&) {
        return folder == Folder::empty ? dashboard::_DashboardData{} : scan_fixture(folder == Folder::wide);
    };
    auto dialog = std::make_unique<dashboard::DashboardDialog>(dashboard::IdentityReader{}, nullptr, nullptr, scan);
    QDeadlineTimer deadline(5000);
    // Nothing else runs the event loop while this function blocks, so events are processed here.
    // The short sleep keeps the loop from spinning when none are pending. After 5000 ms the window
    // is returned even without data, so a stuck scan cannot hang the gallery.
    while (!dialog->last_data() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    dialog->tabs()->setCurrentIndex(tab);
    return dialog;
}

}  // namespace

// The tab numbers follow the order overview 0, trend 1, characters 2, progress 3.
void add_dashboard_entries(std::vector<Entry>& list) {
    list.push_back({"dashboard_overview", "DashboardDialog: battle overview of a fixture report folder",
                    [] { return make_window(0, Folder::fixture); }});
    list.push_back({"dashboard_trend", "DashboardDialog: damage growth of a fixture report folder",
                    [] { return make_window(1, Folder::fixture); }});
    list.push_back({"dashboard_characters", "DashboardDialog: appearance count of a fixture report folder",
                    [] { return make_window(2, Folder::fixture); }});
    list.push_back({"dashboard_progress", "DashboardDialog: stage growth of a fixture report folder",
                    [] { return make_window(3, Folder::fixture); }});
    list.push_back({"dashboard_empty", "DashboardDialog: the window of an empty report folder",
                    [] { return make_window(0, Folder::empty); }});
    // The position in this array is the tab index given to make_window, so the order must match
    // the window's tabs and the loop bound must match the array's length. Index 1 gives
    // "dashboard_trend_wide".
    const char* const tabs[] = {"overview", "trend", "characters", "progress"};
    for (int tab = 0; tab < 4; ++tab) {
        list.push_back({std::string("dashboard_") + tabs[tab] + "_wide",
                        std::string("DashboardDialog: the ") + tabs[tab] +
                            " tab of a folder with damage past 2^64 and a long boss name",
                        [tab] { return make_window(tab, Folder::wide); }});
    }
    list.push_back({"dashboard_overview_wide_en",
                    "DashboardDialog in English: the overview of a folder with damage past 2^64",
                    [] { return make_window(0, Folder::wide); }});
    list.push_back({"dashboard_scanning", "DashboardDialog: while its scan has read 120 of 2000 reports",
                    []() -> std::unique_ptr<QWidget> {
                        // make_window is not used because it waits for the scan's data, and this
                        // entry shows the window before any has come.
                        auto dialog = std::make_unique<dashboard::DashboardDialog>(dashboard::IdentityReader{},
                                                                                   nullptr, nullptr,
                                                                                   dashboard::ScanFunction{});
                        // The progress handler is called directly with fixed numbers, so the
                        // picture does not depend on timing.
                        dialog->_on_scan_progress(120, 2000);
                        return dialog;
                    }});
}

}  // namespace vyx::gallery
