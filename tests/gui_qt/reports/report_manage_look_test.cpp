// The report manager's check boxes under the application's theme: an
// unchecked box is outlined on its dark row, a checked one filled with the
// accent, and each cell draws one box only.
#include "gui_qt/reports/report_manage.h"

#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "reports_fixture.h"
#include "support/test_support.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace vyx {
namespace {

int pixels_where(const QImage& image, const QRect& rect, const std::function<bool(const QColor&)>& wanted) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (wanted(image.pixelColor(x, y))) ++count;
        }
    }
    return count;
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
}

TEST(ReportManageLook, CheckBoxesAreOutlinedOrFilledAndDrawnOnce) {
    test::TempBaseDir base;
    std::filesystem::copy(test::reports_fixture_base() / "data", base.path() / "data",
                          std::filesystem::copy_options::recursive);
    base.write("reports/a.json", test::report_text("", {"雲霄"}));
    base.write("reports/b.json", test::report_text("", {"澤爾"}));
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(global_qss());
    {
        ReportManageDialog dialog(nullptr);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(test::wait_until(
            [&] { return dialog._status->text() != QString::fromStdString(t("rm_scanning")); }));
        ASSERT_EQ(dialog._table->rowCount(), 2);
        dialog._table->item(0, 0)->setCheckState(Qt::Checked);
        dialog.resize(980, 580);
        dialog.ensurePolished();
        const QImage image = dialog._table->viewport()->grab().toImage();
        const QRect checked = dialog._table->visualItemRect(dialog._table->item(0, 0));
        const QRect unchecked = dialog._table->visualItemRect(dialog._table->item(1, 0));
        EXPECT_GE(pixels_where(image, unchecked, [](const QColor& c) { return near(c, TEXT_DIM); }), 30)
            << "the unchecked box has no outline";
        EXPECT_GE(pixels_where(image, checked, [](const QColor& c) { return near(c, ACCENT); }), 60);
        // The base style's own box would add its light tick beside the accent box.
        EXPECT_EQ(pixels_where(image, checked, [](const QColor& c) { return std::min({c.red(), c.green(), c.blue()}) > 170; }), 0)
            << "a second check box is drawn in the cell";
    }
    qApp->setStyleSheet(sheet);
}

}  // namespace
}  // namespace vyx
