// The report manager: scan order and acceptance, filter bounds, cell
// texts, sorting, check marks, delete rules, the error hint and the summary.
#include "gui_qt/reports/report_manage.h"

#include "engine/reports/report_reading_internal.h"
#include "engine/reports/report_scan_internal.h"
#include "engine/reports/report_summary.h"
#include "engine/settings/i18n.h"
#include "reports_fixture.h"
#include "support/each_locale.h"
#include "support/random_reports.h"
#include "support/test_support.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cmath>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::report_text;

class ReportManageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(test::reports_fixture_base() / "data", base_.path() / "data",
                              std::filesystem::copy_options::recursive);
    }
    void TearDown() override { set_locale("zh_TW"); }
    // Written in order with increasing modification times.
    void write_report(const std::string& name, const std::string& text) {
        base_.write(std::filesystem::path("reports") / name, text);
        const auto path = base_.path() / "reports" / name;
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                                   std::chrono::seconds(++written_));
    }
    // A window whose first scan has been delivered.
    std::unique_ptr<ReportManageDialog> open() {
        auto dialog = std::make_unique<ReportManageDialog>(nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_TRUE(test::wait_until([&] { return dialog->_status->text() != QString::fromStdString(t("rm_scanning")); }));
        return dialog;
    }
    static QStringList column(const ReportManageDialog& dialog, int col) {
        QStringList texts;
        for (int row = 0; row < dialog._table->rowCount(); ++row) texts << dialog._table->item(row, col)->text();
        return texts;
    }
    static void check(ReportManageDialog& dialog, int row) { dialog._table->item(row, 0)->setCheckState(Qt::Checked); }
    // Types over the box's text (an empty text empties it), ends the edit
    // and filters.
    static void type_bound(ReportManageDialog& dialog, _BoundSpinBox* box, const char* typed) {
        box->setFocus();
        box->selectAll();
        if (*typed == '\0') QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        dialog._btn_filter->click();
    }
    // Answers the next modal box with button.
    static void answer_next_box(QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(button)->click();
            }
        });
    }

    test::TempBaseDir base_;
    int written_ = 0;
};

std::string with_stamp(std::string text, const std::string& stamp) {
    const std::string from = "\"timestamp\": \"20250105_213045\"";
    text.replace(text.find(from), from.size(), "\"timestamp\": \"" + stamp + "\"");
    return text;
}

TEST_F(ReportManageTest, ScanAcceptsVersionsThreeAndFourNewestFirst) {
    test::ConsoleCapture console;
    write_report("fields_a.json", report_text("", {"雲霄"}, {1.0, 3.0}, "100.0", "", 3));
    write_report("broken.json", "{\"version\": 4,");
    write_report("v2.json", report_text("", {}, {}, "1.0", "", 2));
    write_report("v5.json", report_text("", {}, {}, "1.0", "", 5));
    write_report("text.json", "{\"version\": \"4\"}");
    write_report("no_version.json", "{}");
    write_report("bom.json", "\xEF\xBB\xBF" + report_text("", {}));
    write_report("upper.JSON", report_text("", {}));
    write_report("shape.json", "{\"version\": 4, \"char_stats\": [1]}");
    write_report("other_b.json", report_text(R"({"mode": "free"})", {"MOB"}, {}, "200.0",
                                             ",\n  \"uploaded_at\": \"\""));
    base_.write("reports/notes.txt", "x");
    auto dialog = open();
    ASSERT_EQ(dialog->_entries.size(), 2u);
    EXPECT_EQ(dialog->_entries[0]->filename, "other_b.json");
    EXPECT_EQ(dialog->_entries[1]->filename, "fields_a.json");
    EXPECT_FALSE(dialog->_entries[0]->uploaded);
    EXPECT_TRUE(dialog->_entries[0]->char_names.empty());
    EXPECT_EQ(dialog->_entries[1]->duration, 2.0);
    EXPECT_FALSE(dialog->_entries[1]->session.has_value());
    int lines = 0;
    for (const std::string& line : console.lines()) {
        if (line.starts_with("[REPORT] 戰報解析失敗，跳過: ")) ++lines;
    }
    EXPECT_EQ(lines, 3);  // broken, bom and shape; the wrong versions are silent
}

TEST_F(ReportManageTest, FilterBounds) {
    write_report("a.json", report_text("", {}, {0.0, 12.4}, "500.0"));
    write_report("b.json", report_text("", {}, {0.0}, "100000000.0"));
    write_report("c.json", report_text("", {}, {0.0, 100.0}, "1000.0"));
    auto dialog = open();
    EXPECT_EQ(dialog->_filtered.size(), 3u);  // the default hides nothing
    EXPECT_EQ(dialog->_spin_max_dmg->open_value(), 100000000.0);
    struct Case {
        double min_dmg, max_dmg, min_dur, max_dur;
        QStringList dates_of;  // filenames
    };
    const Case cases[] = {
        {0, 99999999, 12, 99999, {"c.json", "a.json"}},
        {0, 100000000, 0, 99999, {"c.json", "b.json", "a.json"}},
        {0, 99999999, 0, 12, {}},
        {500, 500, 0, 99999, {"a.json"}},
        {600, 500, 0, 99999, {}},
        {0, 99999999, 13, 100, {"c.json"}},
    };
    for (const Case& c : cases) {
        dialog->_spin_min_dmg->setValue(c.min_dmg);
        dialog->_spin_max_dmg->setValue(c.max_dmg);
        dialog->_spin_min_dur->setValue(c.min_dur);
        dialog->_spin_max_dur->setValue(c.max_dur);
        dialog->_btn_filter->click();
        QStringList names;
        for (const auto& entry : dialog->_filtered) names << QString::fromStdString(entry->filename);
        EXPECT_EQ(names, c.dates_of) << c.min_dmg << " " << c.max_dmg << " " << c.min_dur << " " << c.max_dur;
    }
    // Emptied upper bounds snap to their open value; the lower ones keep theirs.
    QString text;
    dialog->_spin_max_dmg->fixup(text);
    EXPECT_EQ(dialog->_spin_max_dmg->value(), 100000000.0);
    text = "s";
    dialog->_spin_max_dur->setValue(5);
    dialog->_spin_max_dur->fixup(text);
    EXPECT_EQ(dialog->_spin_max_dur->value(), 99999.0);
    EXPECT_EQ(text, "99999s");
}

// Fights past eight digits, past 64 bits and past every finite double, and
// a duration past a day: the default bounds show all of them, each upper box
// reaches the folder's largest value, and a rescan moves a box that stands
// at its open value while a box set lower keeps its value.
TEST_F(ReportManageTest, UpperBoundsReachTheLargestReport) {
    write_report("big.json", report_text("", {}, {0.0, 1.0}, "354856177"));
    write_report("wide.json", report_text("", {}, {0.0, 1.0}, "36893488147419103232"));
    write_report("long.json", report_text("", {}, {0.5, 150001.0}, "1.0"));  // 150000.5 s
    write_report("small.json", report_text("", {}, {0.0, 1.0}, "10.0"));
    auto dialog = open();
    ASSERT_EQ(dialog->_entries.size(), 4u);
    EXPECT_EQ(dialog->_filtered.size(), 4u);
    EXPECT_EQ(dialog->_spin_max_dmg->open_value(), 36893488147419103232.0);
    EXPECT_EQ(dialog->_spin_max_dmg->value(), dialog->_spin_max_dmg->open_value());
    EXPECT_EQ(dialog->_spin_max_dur->open_value(), 150001.0);  // rounded up
    // The box shows and takes back every digit of its open value.
    const QString shown = dialog->_spin_max_dmg->text();
    EXPECT_EQ(dialog->_spin_max_dmg->valueFromText(shown), dialog->_spin_max_dmg->open_value()) << shown.toStdString();
    // A bound between the two largest fights keeps the 354 856 177 one.
    dialog->_spin_max_dmg->setValue(1e12);
    dialog->_apply_filter();
    EXPECT_EQ(dialog->_filtered.size(), 3u);
    dialog->_spin_max_dmg->setValue(354856177);
    dialog->_apply_filter();
    EXPECT_EQ(dialog->_filtered.size(), 3u);
    dialog->_spin_max_dmg->setValue(354856176);
    dialog->_apply_filter();
    EXPECT_EQ(dialog->_filtered.size(), 2u);

    write_report("huge.json", report_text("", {}, {0.0, 1.0}, "1e308"));
    dialog->_spin_max_dur->setValue(dialog->_spin_max_dur->open_value());
    dialog->_refresh();
    ASSERT_TRUE(test::wait_until([&] { return dialog->_entries.size() == 5; }));
    EXPECT_EQ(dialog->_spin_max_dmg->value(), 354856176.0);  // set lower: kept
    EXPECT_EQ(dialog->_spin_max_dmg->open_value(), 1e308);
    EXPECT_EQ(dialog->_spin_max_dur->value(), 150001.0);
    EXPECT_EQ(dialog->_filtered.size(), 2u);
    QString emptied;
    dialog->_spin_max_dmg->fixup(emptied);
    dialog->_apply_filter();
    EXPECT_EQ(dialog->_filtered.size(), 5u);
}

// What is typed into the upper damage box stays as typed, past the folder's
// largest fight too (the box used to reject every keystroke past it, so
// "3000000000" over a 2.4 B fight became 300 000 000 and hid the 602 M and
// 2.4 B fights); a bound above the largest fight hides nothing.
TEST_F(ReportManageTest, TypedUpperBoundsStayAsTyped) {
    write_report("small.json", report_text("", {}, {0.0, 1.0}, "1000.0"));
    write_report("602m.json", report_text("", {}, {0.0, 1.0}, "602000000"));
    write_report("2.4b.json", report_text("", {}, {0.0, 1.0}, "2400000000"));
    auto dialog = open();
    dialog->show();
    _MaxResetSpinBox* box = dialog->_spin_max_dmg;
    struct Case {
        const char* typed;
        double value;
        const char* shown;
        size_t rows;
    };
    const Case cases[] = {
        {"3000000000", 3e9, "3,000,000,000", 3},
        {"99999999999999", 99999999999999.0, "99,999,999,999,999", 3},
        {"2400000000", 2.4e9, "2,400,000,000", 3},
        {"2399999999", 2399999999.0, "2,399,999,999", 2},
        {"1000000000", 1e9, "1,000,000,000", 2},
        {"600000000", 6e8, "600,000,000", 1},
    };
    for (const Case& c : cases) {
        type_bound(*dialog, box, c.typed);
        EXPECT_EQ(box->value(), c.value) << c.typed;
        EXPECT_EQ(box->text(), c.shown) << c.typed;
        EXPECT_EQ(dialog->_filtered.size(), c.rows) << c.typed;
        // Seen whole: the box grows past its least width for a long bound.
        const int text_width = box->fontMetrics().horizontalAdvance(box->text());
        EXPECT_GE(box->width(), std::max(110, text_width + 2 * 6 + 2)) << c.typed;
    }
    EXPECT_EQ(box->width(), 110);
    // A rescan keeps a bound typed above the largest fight.
    box->setValue(3e9);
    dialog->_refresh();
    ASSERT_TRUE(test::wait_until([&] { return dialog->_scan_shown == dialog->_scan_generation; }));
    EXPECT_EQ(box->value(), 3e9);
    EXPECT_EQ(dialog->_filtered.size(), 3u);
    // The longest-duration box takes any number of seconds alike.
    dialog->_spin_max_dur->setFocus();
    dialog->_spin_max_dur->selectAll();
    QTest::keyClicks(dialog->_spin_max_dur, "1234567");
    dialog->_spin_max_dur->interpretText();
    EXPECT_EQ(dialog->_spin_max_dur->value(), 1234567.0);
}

// What is typed into a lower box stays as typed too (the damage box used to
// refuse every keystroke past 99 999 999, so "3000000000" became 300 000 000
// and showed the 602 M fight; the duration box cut past 9999 s); an emptied
// lower box keeps its value.
TEST_F(ReportManageTest, TypedLowerBoundsStayAsTyped) {
    write_report("602m.json", report_text("", {}, {0.0, 1.0}, "602000000"));
    write_report("2.4b.json", report_text("", {}, {0.0, 1.0}, "2400000000"));
    write_report("3.1b_long.json", report_text("", {}, {0.0, 12001.0}, "3100000000"));
    auto dialog = open();
    dialog->show();
    struct Case {
        _BoundSpinBox* box;
        const char* typed;
        double value;
        const char* shown;
        size_t rows;
    };
    const Case cases[] = {
        {dialog->_spin_min_dmg, "3000000000", 3e9, "3,000,000,000", 1},
        {dialog->_spin_min_dmg, "99999999999999", 99999999999999.0, "99,999,999,999,999", 0},
        {dialog->_spin_min_dmg, "", 99999999999999.0, "99,999,999,999,999", 0},
        {dialog->_spin_min_dmg, "602000000", 6.02e8, "602,000,000", 3},
        {dialog->_spin_min_dur, "12000", 12000, "12000s", 1},
        {dialog->_spin_min_dur, "123456", 123456, "123456s", 0},
        {dialog->_spin_min_dur, "0", 0, "0s", 3},
    };
    for (const Case& c : cases) {
        type_bound(*dialog, c.box, c.typed);
        EXPECT_EQ(c.box->value(), c.value) << c.typed;
        EXPECT_EQ(c.box->text(), c.shown) << c.typed;
        EXPECT_EQ(dialog->_filtered.size(), c.rows) << c.typed;
        const int text_width = c.box->fontMetrics().horizontalAdvance(c.box->text());
        EXPECT_GE(c.box->width(), text_width + 2 * 6 + 2) << c.typed;
    }
}

// A boss name of 55 letters beside a damage past 2^64 at the default size:
// the stage column used to take the whole width and leave the characters a
// 14 px column with its title cut; now the stage texts give way (whole in
// their tool tips) while the characters keep their title's width, and a
// wider window gives the stage its whole width back.
TEST_F(ReportManageTest, LongStagesLeaveTheCharactersTheirColumn) {
    const std::string session = R"({"mode": "weekly", "boss_key": "Unlisted_Colossus", "stage": 12, )"
                                R"("boss_name_zh": "碎裂北方鐵軌的遠古巨像守衛者", )"
                                R"("boss_name_en": "Ancient Colossus Warden of the Shattered Northern Rails"})";
    write_report("huge.json", report_text(session, {"雲霄", "澤爾"}, {0.0, 98765.4}, "34000000000000000000000000"));
    test::in_each_locale([&](const std::string&) {
        auto dialog = open();
        dialog->resize(980, 580);
        dialog->show();
        QCoreApplication::processEvents();
        QHeaderView* header = dialog->_table->horizontalHeader();
        const QTableWidgetItem* stage = dialog->_table->item(0, 2);
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->toolTip(), stage->text());
        EXPECT_GE(header->sectionSize(3), header->sectionSizeHint(3));
        const int used = header->length();
        EXPECT_LE(used, dialog->_table->viewport()->width());
        dialog->resize(2400, 580);
        QCoreApplication::processEvents();
        const QAbstractItemView* view = dialog->_table;
        EXPECT_GE(header->sectionSize(2), view->sizeHintForColumn(2));
        EXPECT_GE(header->sectionSize(3), header->sectionSizeHint(3));
        dialog->hide();
    });
}

TEST_F(ReportManageTest, CellTexts) {
    write_report("a.json", report_text(R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 2})",
                                       {"雲霄", "MOB", "unknown"}, {0.0, 2.5}, "98765.9"));
    write_report("b.json", with_stamp(report_text("", {}, {0.0, 3.5}, "1234567",
                                                  ",\n  \"uploaded_at\": \"x\""), "2025"));
    write_report("c.json", with_stamp(report_text("", {}, {}, "0.0", ",\n  \"uploaded_at\": \"x\""), ""));
    auto dialog = open();
    EXPECT_EQ(column(*dialog, 1), QStringList({"✓ ", "✓ 2025", "01/05 21:30"}));
    EXPECT_EQ(dialog->_table->item(0, 1)->foreground().color(), QColor("#8c8e96"));
    EXPECT_EQ(column(*dialog, 2), QStringList({"—", "—", "熔岩巨像 II"}));
    EXPECT_EQ(column(*dialog, 3), QStringList({"", "", "雲霄, unknown"}));
    EXPECT_EQ(column(*dialog, 4), QStringList({"0", "1,234,567", "98,765"}));
    EXPECT_EQ(column(*dialog, 6), QStringList({"0s", "4s", "2s"}));
    EXPECT_EQ(dialog->_table->item(0, 0)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    set_locale("en");
    dialog->_populate_table(dialog->_filtered);
    EXPECT_EQ(dialog->_table->item(2, 3)->text(), "Yunxiao, unknown");
    EXPECT_EQ(group_digits("-1234567"), "-1,234,567");
    // Damage past 64 bits keeps every digit.
    EXPECT_EQ(group_digits(integer_digits(*json::parse("36893488147419103232").value)), "36,893,488,147,419,103,232");
    EXPECT_EQ(integer_digits(*json::parse("-98765.9").value), "-98765");
    EXPECT_EQ(duration_text(0.5), "0s");
    EXPECT_EQ(duration_text(1.5), "2s");
}

// The fill makes each session icon once and quietly: rows sharing an icon
// file show the same picture, rows of another file theirs, and the status
// line counts the rows once the fill is done, checks made afterwards too.
TEST_F(ReportManageTest, FilledRowsCarryTheirIconsAndTheStatusFollows) {
    // The pictures go into the base directory every test of the run shares.
    struct Removed {
        std::filesystem::path path;
        ~Removed() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } assets{test::reports_fixture_base() / "assets"};
    const auto mob = assets.path / "mob";
    std::filesystem::create_directories(mob);
    const std::pair<const char*, QColor> pictures[] = {{"high_risk.png", QColor(255, 0, 0)},
                                                       {"Beyond_the_Rails.png", QColor(0, 0, 255)}};
    for (const auto& [file, colour] : pictures) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((mob / file).string())));
    }
    write_report("a.json", report_text(R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 2})", {}));
    write_report("b.json", report_text(R"({"mode": "abyss", "route": 1})", {}));
    write_report("c.json", report_text("", {}));
    write_report("d.json", report_text(R"({"mode": "advvision", "boss_key": "AdvVision_Boss02", "stage": 1})", {}));
    auto dialog = open();
    auto colour_of = [&](int row) {
        const QIcon icon = dialog->_table->item(row, 2)->icon();
        return icon.isNull() ? QColor() : icon.pixmap(8, 8).toImage().pixelColor(4, 4);
    };
    ASSERT_EQ(dialog->_table->rowCount(), 4);
    EXPECT_EQ(colour_of(0), QColor(255, 0, 0));  // d
    EXPECT_FALSE(colour_of(1).isValid());        // c, free
    EXPECT_EQ(colour_of(2), QColor(0, 0, 255));  // b
    EXPECT_EQ(colour_of(3), QColor(255, 0, 0));  // a
    const auto status = [](int total, int selected) {
        return QString::fromStdString(t("rm_status"))
            .replace("{total}", QString::number(total))
            .replace("{selected}", QString::number(selected));
    };
    EXPECT_EQ(dialog->_status->text(), status(4, 0));
    check(*dialog, 1);
    EXPECT_EQ(dialog->_status->text(), status(4, 1));
    dialog->_on_header_clicked(1);  // a sort fills anew, every box unchecked
    EXPECT_EQ(dialog->_status->text(), status(4, 0));
    const std::map<std::string, QColor> by_file = {
        {"a.json", QColor(255, 0, 0)}, {"b.json", QColor(0, 0, 255)}, {"c.json", QColor()}, {"d.json", QColor(255, 0, 0)}};
    for (int row = 0; row < 4; ++row) {
        const std::string& file = dialog->_filtered[static_cast<size_t>(row)]->filename;
        EXPECT_EQ(colour_of(row), by_file.at(file)) << file;
    }
}

TEST_F(ReportManageTest, SortingIsStableBothWays) {
    write_report("a.json", report_text("", {"B"}, {0.0, 1.0}, "300.0"));
    write_report("b.json", report_text("", {"A"}, {0.0, 1.0}, "100.0"));
    write_report("c.json", report_text("", {"C"}, {0.0, 5.0}, "100.0"));
    auto dialog = open();
    auto order = [&] {
        QStringList names;
        for (const auto& entry : dialog->_filtered) names << QString::fromStdString(entry->filename);
        return names;
    };
    EXPECT_EQ(order(), QStringList({"c.json", "b.json", "a.json"}));
    dialog->_on_header_clicked(4);
    EXPECT_EQ(order(), QStringList({"c.json", "b.json", "a.json"}));
    dialog->_on_header_clicked(4);
    EXPECT_EQ(order(), QStringList({"a.json", "c.json", "b.json"}));  // ties keep their order
    dialog->_on_header_clicked(3);
    EXPECT_EQ(order(), QStringList({"b.json", "a.json", "c.json"}));
    dialog->_btn_filter->click();
    EXPECT_EQ(order(), QStringList({"c.json", "b.json", "a.json"}));
    dialog->_on_header_clicked(3);  // the remembered direction turns
    EXPECT_EQ(order(), QStringList({"c.json", "a.json", "b.json"}));
}

TEST_F(ReportManageTest, CheckMarksAndStatus) {
    write_report("a.json", report_text("", {}));
    write_report("b.json", report_text("", {}, {}, "1.0", ",\n  \"uploaded_at\": \"20250101_000000\""));
    write_report("c.json", report_text("", {}));
    auto dialog = open();
    auto status = [](int total, int selected) {
        return QString::fromStdString(t("rm_status"))
            .replace("{total}", QString::number(total))
            .replace("{selected}", QString::number(selected));
    };
    dialog->_btn_select_all->click();
    EXPECT_EQ(dialog->_get_checked_indices(), (std::vector<int>{0, 2}));
    EXPECT_EQ(dialog->_status->text(), status(3, 2));
    dialog->_on_header_clicked(0);
    EXPECT_EQ(dialog->_get_checked_indices(), (std::vector<int>{0, 2}));
    check(*dialog, 1);
    EXPECT_EQ(dialog->_status->text(), status(3, 3));
    dialog->_on_header_clicked(0);
    EXPECT_TRUE(dialog->_get_checked_indices().empty());
}

TEST_F(ReportManageTest, DeleteRemovesOnlyTheChosenRegularReports) {
    write_report("a.json", report_text("", {}));
    write_report("b.json", report_text("", {}));
    write_report("c.json", report_text("", {}));
    const auto folder = base_.path() / "reports";
    auto dialog = open();
    ASSERT_EQ(dialog->_filtered.size(), 3u);
    // No row checked: no box at all.
    dialog->_delete_selected();
    check(*dialog, 0);  // c.json
    check(*dialog, 2);  // a.json
    answer_next_box(QMessageBox::No);
    dialog->_delete_selected();
    EXPECT_EQ(dialog->_get_checked_indices().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(folder / "c.json"));
    // a.json becomes a link to a file outside while the box is open; a scan
    // delivered meanwhile reorders the rows.
    const auto outside = base_.path() / "outside.json";
    base_.write("outside.json", "{}");
    std::filesystem::remove(folder / "a.json");
    std::filesystem::create_symlink(outside, folder / "a.json");
    QTimer::singleShot(0, [&] {
        ReportScanDelivery reordered;
        reordered.generation = dialog->_scan_generation;
        reordered.entries = {dialog->_entries[2], dialog->_entries[1], dialog->_entries[0]};
        dialog->_on_scan_done(reordered);
        answer_next_box(QMessageBox::Yes);
    });
    dialog->_delete_selected();
    EXPECT_FALSE(std::filesystem::exists(folder / "c.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / "b.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "a.json"));
    EXPECT_TRUE(std::filesystem::exists(outside));
    ASSERT_EQ(dialog->_filtered.size(), 2u);
    EXPECT_TRUE(dialog->_get_checked_indices().empty());
}

TEST_F(ReportManageTest, ScansCarryGenerations) {
    auto dialog = open();
    ReportScanDelivery old;
    old.generation = dialog->_scan_generation;
    dialog->_refresh();
    EXPECT_EQ(dialog->_status->text(), QString::fromStdString(t("rm_scanning")));
    old.entries.push_back(std::make_shared<_ReportEntry>());
    dialog->_on_scan_done(old);  // overtaken by the refresh's scan
    EXPECT_TRUE(dialog->_entries.empty());
    ASSERT_TRUE(test::wait_until([&] { return dialog->_status->text() != QString::fromStdString(t("rm_scanning")); }));
    // A window closed while its scan runs is never called.
    for (int i = 0; i < 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "r%d.json", i);
        write_report(name, report_text("", {"雲霄"}));
    }
    auto* closing = new ReportManageDialog(nullptr);
    closing->close();
    test::wait_until([] { return false; }, 300);
}

// The summary pass against every file read whole: the same rows, in the
// same order, and the same console lines, over random and broken files.
TEST_F(ReportManageTest, SummaryPassGivesTheRowsOfTheWholeRead) {
    test::RandomReports reports(11);
    for (int i = 0; i < 300; ++i) write_report(reports.name(i), reports.next());
    const std::string folder = ReportManageDialog::_reports_dir();
    test::ConsoleCapture console;
    size_t told = 0;
    const ReportEntryList fast = scan_report_folder(folder, [&](size_t done, size_t total) {
        EXPECT_EQ(done, ++told);
        EXPECT_EQ(total, 300u);
    });
    const std::vector<std::string> fast_lines = console.lines();
    const ReportEntryList whole = [&] {
        const ScopedReportScanReader read_whole(parse_report_whole);
        return scan_report_folder(folder);
    }();
    const std::vector<std::string> lines = console.lines();
    EXPECT_EQ(told, 300u);
    EXPECT_GT(fast.size(), 30u);
    EXPECT_GT(fast_lines.size(), 20u);
    ASSERT_EQ(lines.size(), 2 * fast_lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(fast_lines.size()), lines.end()),
              fast_lines);
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    ASSERT_EQ(fast.size(), whole.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        const _ReportEntry& a = *fast[i];
        const _ReportEntry& b = *whole[i];
        EXPECT_EQ(a.filepath, b.filepath);
        EXPECT_EQ(a.filename, b.filename);
        EXPECT_EQ(a.timestamp, b.timestamp);
        EXPECT_TRUE(same(a.duration, b.duration)) << a.filename;
        EXPECT_TRUE(same(a.total_f0, b.total_f0)) << a.filename;
        EXPECT_EQ(a.total_f0_digits, b.total_f0_digits);
        EXPECT_TRUE(same(a.hit_count, b.hit_count)) << a.filename;
        EXPECT_EQ(a.hit_count_digits, b.hit_count_digits);
        EXPECT_EQ(json::Value(a.char_stats), json::Value(b.char_stats));
        EXPECT_EQ(a.char_names, b.char_names);
        EXPECT_EQ(a.uploaded.load(), b.uploaded.load());
        EXPECT_EQ(a.session_label, b.session_label);
        EXPECT_EQ(a.session, b.session);
    }
}

TEST_F(ReportManageTest, ScanProgressShowsInTheStatusLine) {
    auto dialog = open();
    test::in_each_locale([&](const std::string& locale) {
        dialog->_refresh();
        dialog->_on_scan_progress(dialog->_scan_generation, 120, 2000);
        const QString expected = QString::fromStdString(t("rm_scanning_count"))
                                     .replace("{count}", "120")
                                     .replace("{total}", "2000");
        EXPECT_EQ(dialog->_status->text(), expected) << locale;
        EXPECT_TRUE(expected.contains("120 / 2000")) << locale;
        EXPECT_NE(expected, QString::fromStdString(t("rm_scanning"))) << locale;
        // An older scan's count, or one after the result is in, is not shown.
        dialog->_on_scan_progress(dialog->_scan_generation - 1, 5, 6);
        EXPECT_EQ(dialog->_status->text(), expected) << locale;
        ASSERT_TRUE(test::wait_until([&] { return dialog->_status->text() != expected; }));
        const QString done = dialog->_status->text();
        dialog->_on_scan_progress(dialog->_scan_generation, 7, 8);
        EXPECT_EQ(dialog->_status->text(), done) << locale;
    });
}

TEST(FriendlyError, OneHintForTheBatch) {
    struct Case {
        std::set<std::string> errors;
        const char* key;  // nullptr: empty
    };
    const Case cases[] = {
        {{}, nullptr},
        {{"timeout"}, "rm_err_network"},
        {{"network_error", "HTTP 404"}, "rm_err_network"},
        {{"Rate limit exceeded"}, "rm_err_rate_limit"},
        {{"HTTP 429"}, "rm_err_invalid"},
        {{"HTTP 404"}, "rm_err_invalid"},
        {{"HTTP 503", "HTTP 599"}, "rm_err_server"},
        {{"reply_too_large"}, "rm_err_server"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_friendly_error(c.errors), c.key ? t(c.key) : "") << (c.key ? c.key : "empty");
    }
}

TEST_F(ReportManageTest, SummaryOfABatch) {
    auto dialog = open();
    dialog->_uploading = true;
    dialog->_btn_upload->setEnabled(false);
    dialog->_progress->setVisible(true);
    dialog->_on_upload_done(12, 1, 0, "");
    EXPECT_FALSE(dialog->_uploading);
    EXPECT_TRUE(dialog->_btn_upload->isEnabled());
    EXPECT_TRUE(dialog->_progress->isHidden());
    EXPECT_EQ(dialog->_result_bubble->text(),
              "<span style=\"color:#6bcf6b\">✓ 12 成功</span>&nbsp;&nbsp;&nbsp;<span style=\"color:#e8c94a\">⟳ 1 重複"
              "</span>&nbsp;&nbsp;&nbsp;<span style=\"color:#e87070\">✗ 0 失敗</span>");
    dialog->_on_upload_done(0, 0, 3, QString::fromStdString(t("rm_err_network")));
    EXPECT_TRUE(dialog->_result_bubble->text().endsWith(
        "<br><span style=\"color:#8c8e96; font-size: 11px;\">無法連線，請檢查網路</span>"));
    // A refresh hides the bubble.
    dialog->_refresh();
    EXPECT_TRUE(dialog->_result_bubble->isHidden());
    ASSERT_TRUE(test::wait_until([&] { return dialog->_status->text() != QString::fromStdString(t("rm_scanning")); }));
}

}  // namespace
}  // namespace vyx
