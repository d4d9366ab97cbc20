// The report drawer: its index of both report folders, the list with its
// limits and hint row, the search, the selection signals and the upload's
// early refusals.
#include "gui_qt/reports/report_sidebar.h"

#include "engine/settings/i18n.h"
#include "engine/reports/report_session.h"
#include "gui_qt/theme/theme.h"
#include "reports_fixture.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::report_text;

// A session whose label reads "熔岩巨像 II" in zh_TW and "Magma Colossus II" in English: stage 2
// becomes the numeral.
const std::string kAdvvision = R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 2})";

// Gives each test its own temporary base folder with a copy of the fixture's data, so reports
// written by one test are not listed in another. The tests reach into the drawer's members and
// drive them directly.
class ReportSidebarTest : public ::testing::Test {
protected:
    // The recursive option is needed for subfolders; without it the copy takes only the files
    // directly inside the folder.
    void SetUp() override {
        std::filesystem::copy(test::reports_fixture_base() / "data", base_.path() / "data",
                              std::filesystem::copy_options::recursive);
    }
    // The locale and the top-level widgets belong to the whole process and outlive a test, so a
    // test that switched to English or left a message box open would change the next one.
    void TearDown() override {
        set_locale("zh_TW");
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) w->close();
        }
    }
    void write_report(const std::string& folder, const std::string& name, const std::string& text) {
        base_.write(std::filesystem::path(folder) / name, text);
    }
    // Builds the index and waits for it.
    void build(ReportSidebar& sidebar) {
        // refresh_list sets _index_building before it returns, so the wait cannot end before the
        // build has begun. If it times out, the assertion leaves only this helper and the calling
        // test goes on.
        sidebar.refresh_list();
        ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building; }));
    }
    // Texts in the order shown, with the hint row among them if there is one.
    static QStringList rows(const ReportSidebar& sidebar) {
        QStringList texts;
        for (int i = 0; i < sidebar._list->count(); ++i) texts << sidebar._list->item(i)->text();
        return texts;
    }

    test::TempBaseDir base_;
};

// One scan over both folders with names chosen to differ in one respect each. The result is sorted
// by file name from high to low across the folders, not folder by folder.
TEST_F(ReportSidebarTest, IndexOrderDuplicatesLabelsAndMarks) {
    write_report("reports", "fields_20250105_213045.json", report_text(kAdvvision, {"雲霄", "MOB"}));
    write_report("reports", "fields_20250101_080000.json", report_text("", {"澤爾"}));
    // The same name in the legacy folder gives no second entry.
    write_report("workspace/captures", "fields_20250105_213045.json", report_text("", {"other"}));
    write_report("workspace/captures", "fields_20250103_000000.json", report_text("", {}));
    // The mark in the head, and one only in the tail of a large report.
    write_report("reports", "fields_20250102_000000.json",
                 report_text("", {"雲霄"}, {}, "1.0", ",\n  \"uploaded_at\": \"20250102_010101\""));
    std::string big = report_text("", {"雲霄"}, std::vector<double>(900, 1.0), "1.0",
                                  ",\n  \"uploaded_at\": \"20250102_010101\"");
    // The head is 65536 characters long. Were the report to shrink below that, the mark would lie
    // in the head and the reading of the tail would go untested.
    ASSERT_GT(big.size(), 70000u);
    write_report("reports", "fields_20250104_000000.json", big);
    // Neither UTF-8 nor JSON, and a stamp with no time part: still listed, with the stamp itself
    // as its label.
    write_report("reports", "fields_20250106.json", "{\xff\xfe broken");
    // An empty stamp is accepted and sorts last. The two names after it are left out: one lacks
    // the prefix, the other has it in capitals, as the match is case sensitive.
    write_report("reports", "fields_.json", "{}");
    write_report("reports", "other.json", "{}");
    write_report("reports", "FIELDS_20990101_000000.json", "{}");

    // Called directly in the test's thread, without a drawer or a worker, so there is nothing to
    // wait for.
    const ReportIndex index = ReportSidebar::_scan_reports();
    QStringList paths, labels;
    for (const auto& entry : index) {
        paths << QString::fromStdString(entry.fpath.filename().string());
        labels << entry.label;
    }
    EXPECT_EQ(paths, QStringList({"fields_20250106.json", "fields_20250105_213045.json", "fields_20250104_000000.json",
                                  "fields_20250103_000000.json", "fields_20250102_000000.json",
                                  "fields_20250101_080000.json", "fields_.json"}));
    // Of the two files with this name the one in reports wins; the other holds the character
    // "other", which must not turn up in the search text either.
    EXPECT_EQ(index[1].fpath.parent_path().filename(), "reports");
    // The stamp 20250105_213045 becomes "01/05 21:30", without year and seconds, then two spaces
    // and the session's name. With no session the label is the time alone.
    EXPECT_EQ(labels, QStringList({"20250106", "01/05 21:30  熔岩巨像 II", "01/04 00:00", "01/03 00:00",
                                   "01/02 00:00", "01/01 08:00", ""}));
    // Stamp, session name and character names, joined by single spaces and in lower case: "II"
    // becomes "ii" and "MOB" becomes "mob". The label's formatted time is not part of it.
    EXPECT_EQ(index[1].searchable, "20250105_213045 熔岩巨像 ii 雲霄 mob");
    EXPECT_EQ(index[6].searchable, "  ");  // empty stamp, label and names
    // In the order of the index: 2 is the large report marked in its tail, 4 the small one marked
    // in its head.
    const bool marks[] = {false, false, true, false, true, false, false};
    for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(index[i].uploaded, marks[i]) << i;
    // An icon may be missing, but a path that is set must not be empty.
    EXPECT_FALSE(index[1].icon_path.has_value() && index[1].icon_path->isEmpty());
}

// A FIFO by a report's name, or a link to one or to a device, would block or
// feed a plain open: the index lists each as a file it cannot read (its
// time label, no names, no mark), and the drawer builds again afterwards.
TEST_F(ReportSidebarTest, IndexNeverOpensFifosOrDevices) {
    // The one regular file, to show that the scan still reads what it can among the others.
    write_report("reports", "fields_20250101_000000.json", report_text("", {"雲霄"}));
    const auto folder = base_.path() / "reports";
    const auto fifo = folder / "fields_20250102_000000.json";
    // Opening a FIFO for reading normally blocks until something opens it for writing, which
    // nobody does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, folder / "fields_20250103_000000.json");
    // Reading this link would never reach an end, and the next one leads to the test process's own
    // standard input.
    std::filesystem::create_symlink("/dev/zero", folder / "fields_20250104_000000.json");
    std::filesystem::create_symlink("/proc/self/fd/0", folder / "fields_20250105_000000.json");
    ReportIndex index;
    ASSERT_TRUE(test::ends_despite_fifos([&] { index = ReportSidebar::_scan_reports(); }, {fifo}))
        << "the index waited on a FIFO";
    QStringList labels, searchable;
    for (const auto& entry : index) {
        labels << entry.label;
        searchable << entry.searchable;
        EXPECT_FALSE(entry.uploaded);
    }
    EXPECT_EQ(labels, QStringList({"01/05 00:00", "01/04 00:00", "01/03 00:00", "01/02 00:00", "01/01 00:00"}));
    // For the unreadable files only the stamp and the two separators remain; the regular file adds
    // its character name.
    EXPECT_EQ(searchable, QStringList({"20250105_000000  ", "20250104_000000  ", "20250103_000000  ",
                                       "20250102_000000  ", "20250101_000000  雲霄"}));
    ReportSidebar sidebar;
    for (int round = 0; round < 2; ++round) {
        build(sidebar);
        // The second round must give 5 again and not 10: a build replaces the rows.
        EXPECT_EQ(sidebar._list->count(), 5) << round;
    }
}

// A copied-in file whose name is not UTF-8: listed with U+FFFD, and its
// row hands over the name's own bytes.
TEST_F(ReportSidebarTest, NameThatIsNotUtf8KeepsItsBytes) {
    // The literal is split because a hex escape takes in every hex digit after it: "\xff101" would
    // be one escape too large for a char.
    const std::string name = "fields_2025\xff" "101_000000.json";
    write_report("reports", name, report_text("", {"雲霄"}));
    ReportSidebar sidebar;
    build(sidebar);
    ASSERT_EQ(rows(sidebar), QStringList({QStringLiteral("\uFFFD1/01 00:00")}));
    QSignalSpy changed(&sidebar, &ReportSidebar::report_changed);
    sidebar._list->setCurrentRow(0);
    ASSERT_EQ(changed.count(), 1);
    const auto chosen = changed.at(0).at(0).value<std::filesystem::path>();
    // The path must come from the file system's bytes; one rebuilt from the label would hold
    // U+FFFD and name no file.
    EXPECT_EQ(chosen, base_.path() / "reports" / name);
    EXPECT_TRUE(std::filesystem::is_regular_file(chosen));
}

// A complete char_stats object gives only its direct keys, so "skills" and "1" are left out. One
// that is cut off cannot be parsed, and the fallback takes each key that opens an object, whatever
// its depth.
TEST_F(ReportSidebarTest, NamesFromTheHeadWithTheCutOffFallback) {
    EXPECT_EQ(head_char_names(R"({"char_stats": {"A": {"skills": {"1": {}}}, "B": {}}, "hits": [)"),
              (std::vector<std::string>{"A", "B"}));
    // Cut off at the head's end: every key opening an object, nested ones too.
    EXPECT_EQ(head_char_names(R"({"char_stats": {"A": {"hits": 1, "skills": {"4660": {"hits": 1)"),
              (std::vector<std::string>{"A", "skills", "4660"}));
    // Without char_stats the list is empty, not an error.
    EXPECT_TRUE(head_char_names(R"({"session": {}})").empty());
    // Chinese text at the 65536-character boundary: characters, not bytes, count.
    std::string filler(65536 - 40, 'x');
    // The filler ends at character 9 + 65496 = 65505 and the object of 雲霄 opens at 65530, so the
    // cut at 65536 falls just before its closing brace. The fallback then finds 雲霄; "a" opens no
    // object and the second name lies past the cut.
    std::string head = "{\"pad\": \"" + filler + "\", \"char_stats\": {\"雲霄\": {\"a\": 1}, \"澤爾雲霄雲霄雲霄\": {}}}";
    auto cut = report_head(head);
    ASSERT_TRUE(cut);
    EXPECT_EQ(head_char_names(*cut), (std::vector<std::string>{"雲霄"}));
}

TEST_F(ReportSidebarTest, HeadEndsAfter65536CharactersNotBytes) {
    // 30000 Chinese characters (90000 bytes) of padding: the head spans
    // several read pieces and ends by characters.
    std::string pad;
    // By bytes the head would end inside this padding, before char_stats, and the index would show
    // no name at all.
    for (int i = 0; i < 30000; ++i) pad += "霄";
    const std::string before = "{\"pad\": \"" + pad + "\", \"x\": \"";
    // The two nines are the characters of {"pad": " and of ", "x": " around the padding.
    const size_t chars_before = 9 + 30000 + 9;
    // ASCII up to 27 characters before the boundary, then the statistics
    // object, cut by the boundary inside its second name.
    std::string text = before + std::string(65536 - 27 - chars_before - 3, 'a') + "\", ";
    // The 27 characters up to the boundary: 12 for the quoted key, 2 for colon and space, 1 for
    // the brace, 4 for "雲霄" in quotes, 2 for colon and space, 2 for {}, 2 for comma and space,
    // then the quote and 澤.
    text += "\"char_stats\": {\"雲霄\": {}, \"澤爾\": {}}, \"uploaded_at\": \"1\"";
    text += ", \"tail\": \"" + std::string(2000, 'z') + "\"}";
    write_report("reports", "fields_20250101_000000.json", text);
    const ReportIndex index = ReportSidebar::_scan_reports();
    ASSERT_EQ(index.size(), 1u);
    // The head ends after "澤 of the second name: the fallback finds the
    // first name only; the mark lies beyond the head and before the tail.
    EXPECT_EQ(index[0].searchable, "20250101_000000  雲霄");
    EXPECT_FALSE(index[0].uploaded);
}

TEST_F(ReportSidebarTest, SearchTextFollowsTheLocale) {
    write_report("reports", "fields_20250105_213045.json", report_text(kAdvvision, {"雲霄", "unknown"}));
    // Set before the scan, since the labels and search texts are made while scanning and not when
    // shown.
    set_locale("en");
    const ReportIndex english = ReportSidebar::_scan_reports();
    ASSERT_EQ(english.size(), 1u);
    // In English a known character can be found by both names, 雲霄 and yunxiao; a name without a
    // translation stands once.
    EXPECT_EQ(english[0].searchable, "20250105_213045 magma colossus ii 雲霄 yunxiao unknown");
    EXPECT_EQ(english[0].label, "01/05 21:30  Magma Colossus II");
}

TEST_F(ReportSidebarTest, ListLimitsHintRowAndSearch) {
    for (int i = 0; i < 120; ++i) {
        char name[64];
        // The day runs from 01 to 28 and the time is the counter itself, so no two names are
        // equal: 30 gives fields_20250103_000030.json.
        std::snprintf(name, sizeof name, "fields_202501%02d_%06d.json", 1 + i % 28, i);
        // Reports 0 to 56 hold 雲霄, 57 in all, and the other 63 hold 澤爾: both above the limit of 50
        // and below that of 100.
        write_report("reports", name, report_text("", {i < 57 ? "雲霄" : "澤爾"}));
    }
    ReportSidebar sidebar;
    build(sidebar);
    ASSERT_EQ(sidebar._report_index.size(), 120u);
    struct Case {
        QString keyword;
        int rows;        // report rows
        int more;        // the hint's count, 0: no hint
    };
    // Without a keyword 50 rows are shown and 120 - 50 = 70 are left to the hint; blanks alone
    // count as no keyword. A search shows up to 100, so "2025", which is in every stamp, leaves
    // 20. "01/05" finds nothing because the search text holds the stamp and not the formatted
    // time.
    const Case cases[] = {{"", 50, 70}, {"   ", 50, 70}, {"雲霄", 57, 0}, {"澤爾", 63, 0}, {"2025", 100, 20},
                          {"ZZZ", 0, 0}, {"01/05", 0, 0}};
    for (const Case& c : cases) {
        sidebar._search->setText(c.keyword);
        const int hint = c.more > 0 ? 1 : 0;
        // Checked right after setText without running the event loop, so the list has to be
        // refilled within that call.
        ASSERT_EQ(sidebar._list->count(), c.rows + hint) << c.keyword.toStdString();
        // One path for each row, the hint included, whose path is empty: the row number is the
        // index into both, and a missing entry would shift the two against each other.
        ASSERT_EQ(static_cast<int>(sidebar._listbox_paths.size()), c.rows + hint);
        if (hint) {
            QListWidgetItem* item = sidebar._list->item(c.rows);
            EXPECT_EQ(item->text(), QString::fromStdString(t("sb_more")).replace("{count}", QString::number(c.more)));
            EXPECT_FALSE(item->flags() & Qt::ItemIsSelectable);
            EXPECT_TRUE(sidebar._listbox_paths.back().empty());
        }
    }
}

TEST_F(ReportSidebarTest, SelectionSignalsAndUploadedRows) {
    write_report("reports", "fields_20250102_000000.json",
                 report_text("", {"雲霄"}, {}, "1.0", ",\n  \"uploaded_at\": \"20250102_010101\""));
    write_report("reports", "fields_20250101_000000.json", report_text("", {"雲霄"}));
    ReportSidebar sidebar;
    build(sidebar);
    // Attached after the build, so the counts below start with the first selection.
    QSignalSpy changed(&sidebar, &ReportSidebar::report_changed);
    ASSERT_EQ(rows(sidebar), QStringList({"✓ 01/02 00:00", "01/01 00:00"}));
    // An uploaded report is set apart twice, by the mark in its text and by the dimmed colour.
    EXPECT_EQ(sidebar._list->item(0)->foreground().color(), TEXT_DIM);
    sidebar._list->setCurrentRow(1);
    ASSERT_EQ(changed.count(), 1);
    const auto chosen = changed.at(0).at(0).value<std::filesystem::path>();
    EXPECT_EQ(chosen.filename(), "fields_20250101_000000.json");
    EXPECT_EQ(sidebar._selected_filepath(), chosen);
    // Back: one empty signal, no current row; the same row signals again.
    sidebar._btn_back->click();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed.at(1).at(0).value<std::filesystem::path>().empty());
    EXPECT_EQ(sidebar._list->currentRow(), -1);
    EXPECT_EQ(sidebar._selected_filepath(), std::nullopt);
    // The list signals only a change of the current row. This works for the same row because going
    // back had set it to -1.
    sidebar._list->setCurrentRow(1);
    EXPECT_EQ(changed.count(), 3);
    // A refill clears the row without a signal.
    sidebar._search->setText("0101");
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(sidebar._list->currentRow(), -1);
    sidebar.show_live();
    // show_live signals even though no row was current, so a caller can rely on it after a refill.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ReportSidebarTest, RefreshDuringABuildRunsOnceAfterIt) {
    ReportSidebar sidebar;
    sidebar.refresh_list();
    EXPECT_TRUE(sidebar._index_building);
    // Saved while the first build may have listed the folder already.
    write_report("reports", "fields_20250101_000000.json", report_text("", {}));
    // Both calls fall into the running build and only leave a refresh pending. The file was saved
    // after the first build began, so only the build that follows is sure to list it.
    sidebar.refresh_list();
    sidebar.refresh_list();
    // Both flags are needed: when the first build has ended, the pending refresh may still have to
    // run.
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building && !sidebar._refresh_pending; }));
    EXPECT_EQ(sidebar._report_index.size(), 1u);
    // An older build's result is not applied.
    ReportIndexDelivery stale;
    // Only the generation is set, one below the current, so the delivery brings no entries:
    // applied, it would empty the index, and the count of 1 shows that it was dropped.
    stale.generation = sidebar._index_generation - 1;
    sidebar._on_index_built(stale);
    EXPECT_EQ(sidebar._report_index.size(), 1u);
}

TEST_F(ReportSidebarTest, DrawerDestroyedWhileItsBuildRuns) {
    // Thirty files give the worker something to do, so that the drawer can go while it runs. The
    // counter at the end keeps the names apart: 10 gives fields_20250101_10.json.
    for (int i = 0; i < 30; ++i) write_report("reports", "fields_2025010" + std::to_string(i % 9) + "_" +
                                                             std::to_string(i) + ".json", report_text("", {"雲霄"}));
    auto sidebar = std::make_unique<ReportSidebar>();
    sidebar->refresh_list();
    sidebar.reset();
    // The worker's delivery goes nowhere.
    test::wait_until([] { return false; }, 300);
    // There is nothing to compare; the test passes if the events handled during the wait never
    // touch the deleted drawer.
    SUCCEED();
}

TEST_F(ReportSidebarTest, UploadRefusalsAndButtonsWithoutMenu) {
    write_report("reports", "fields_20250101_000000.json", report_text("", {"雲霄"}));
    ReportSidebar sidebar;
    build(sidebar);
    // Only visible boxes count, because a closed one can stay among the top-level widgets until it
    // is deleted.
    auto boxes = [] {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) texts << box->text();
        }
        return texts;
    };
    // Without openers the three hand-over buttons do nothing.
    sidebar._btn_manage->click();
    sidebar._btn_dashboard->click();
    sidebar._btn_platform->click();
    EXPECT_TRUE(boxes().isEmpty());
    // The box must not block: _upload has to return while it is open, or the check after it would
    // never run.
    sidebar._upload();
    EXPECT_EQ(boxes(), QStringList({QString::fromStdString(t("sb_no_selection"))}));
    // The first box has to be gone before the second refusal, as the next check expects exactly
    // one text.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w)) w->close();
    }
    QCoreApplication::processEvents();
    sidebar._list->setCurrentRow(0);
    sidebar._upload();  // no identity record
    EXPECT_EQ(boxes(), QStringList({QString::fromStdString(t("rm_upload_no_device"))}));
    // A refusal ends before the upload begins, so the button stays usable for another try.
    EXPECT_FALSE(sidebar._uploading);
    EXPECT_TRUE(sidebar._btn_upload->isEnabled());
}

TEST_F(ReportSidebarTest, ButtonsHandOverToTheMenu) {
    std::vector<std::string> calls;
    ReportSidebar sidebar;
    sidebar.set_openers({.report_manage = [&] { calls.push_back("manage"); },
                         .dashboard = [&] { calls.push_back("dashboard"); },
                         .rankings =
                             [&] {
                                 // The dialog is closed before the page opens.
                                 calls.push_back(QApplication::activeModalWidget() ? "rankings, dialog open"
                                                                                   : "rankings");
                             },
                         .sponsor_analytics = [&] { calls.push_back("more data"); }});
    sidebar._btn_manage->click();
    sidebar._btn_dashboard->click();
    // The click on the platform button stays in the dialog's own event loop until it closes. The
    // timer is therefore queued first and fires inside that loop, where the dialog is the active
    // modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = QApplication::activeModalWidget();
        // An ASSERT in here leaves only the lambda, which is enough to keep the null pointer from
        // being used.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromStdString(t("sb_platform")));
        dialog->findChildren<QPushButton*>().value(0)->click();
    });
    sidebar._btn_platform->click();
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    sidebar._btn_platform->click();  // closed without a choice
    // Closing the dialog without a choice adds no entry, so the platform button accounts for one
    // call out of two clicks.
    EXPECT_EQ(calls, (std::vector<std::string>{"manage", "dashboard", "rankings"}));
}

TEST_F(ReportSidebarTest, LocaleRefreshRelabelsAndRebuilds) {
    ReportSidebar sidebar;
    // Typed before the switch, to show that new labels do not clear what the user has entered.
    sidebar._search->setText("kept");
    set_locale("en");
    sidebar.refresh_locale();
    EXPECT_EQ(sidebar._title_label->text(), "Reports");
    EXPECT_EQ(sidebar._btn_back->text(), "Live");
    EXPECT_EQ(sidebar._search->placeholderText(), "Search reports (stage / character / date)");
    EXPECT_EQ(sidebar._search->text(), "kept");
    // The index holds texts in the old language, so new labels alone are not enough and a build
    // must start at once.
    EXPECT_TRUE(sidebar._index_building);
    ASSERT_TRUE(test::wait_until([&] { return !sidebar._index_building; }));
}

TEST_F(ReportSidebarTest, ListIconsAreCachedEvenWhenMissing) {
    // No file has this name yet, so the first lookup fails and that failure is what gets cached.
    const QString missing = QString::fromStdString((base_.path() / "nope.png").string());
    EXPECT_TRUE(_get_list_icon(missing).isNull());
    // Twice as wide as high, so the size checked at the end also shows whether the proportions are
    // kept.
    QImage image(128, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.save(missing);
    EXPECT_TRUE(_get_list_icon(missing).isNull());  // not tried again
    const QString present = QString::fromStdString((base_.path() / "yes.png").string());
    image.save(present);
    const QIcon icon = _get_list_icon(present);
    ASSERT_FALSE(icon.isNull());
    // Scaled to a width of 18 with the proportions kept: 64 * 18 / 128 = 9.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(18, 9));
}

}  // namespace
}  // namespace vyx
