/*
 * Checks the small building blocks of the guide's cards one by one: the round picture, the
 * read-only table, the drop shadow and the section title. Pictures are judged by their pixels,
 * widgets by the properties they report. Tables and labels are made without a parent, so the test
 * owns them through a unique_ptr.
 */
#include "gui_qt/cultivation/cultivation_widgets.h"

#include "cultivation_fixture.h"
#include "gui_qt/theme/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace vyx::cultivation {
namespace {

TEST(CultivationRoundPixmap, SquareSourceIsCutToItsCircle) {
    QPixmap source(40, 40);
    source.fill(QColor(10, 200, 30));
    const QImage round = _round_pixmap(source).toImage();
    EXPECT_EQ(round.size(), QSize(40, 40));
    // A corner is about 28 pixels from the centre, well outside the radius of 20, so it must be
    // fully transparent.
    for (const QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39)}) {
        EXPECT_EQ(qAlpha(round.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(round.pixelColor(20, 20), QColor(10, 200, 30));
}

// The width sets the diameter: of 60 rows the upper 40, painted red, fill the circle and the 20
// blue ones below are cut off.
TEST(CultivationRoundPixmap, TallSourceKeepsOnlyItsTopRows) {
    QImage tall(40, 60, QImage::Format_ARGB32);
    tall.fill(Qt::blue);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&tall);
        painter.fillRect(0, 0, 40, 40, Qt::red);
    }
    const QImage round = _round_pixmap(QPixmap::fromImage(tall)).toImage();
    EXPECT_EQ(round.size(), QSize(40, 40));
    // Row 38 tells the crops apart: cut from the middle it would show source row 48, squeezed to
    // fit about row 57, and both are blue.
    EXPECT_EQ(round.pixelColor(20, 38), QColor(Qt::red));
    bool bottom_rows_shown = false;
    for (int y = 0; y < round.height(); ++y) {
        // Pure red has no blue part, so even a blended edge pixel would betray a lower row.
        for (int x = 0; x < round.width(); ++x) bottom_rows_shown |= qBlue(round.pixel(x, y)) > 0;
    }
    EXPECT_FALSE(bottom_rows_shown);
}

TEST(CultivationMakeTable, ReadOnlyTableWithHeadersAndTheThemeStyle) {
    std::unique_ptr<QTableWidget> table(_make_table(0, 3, {"A", "B", "C"}));
    EXPECT_EQ(table->parent(), nullptr);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 3);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), QString(QChar('A' + column)));
    }
    // isVisibleTo works although the table is never shown.
    EXPECT_FALSE(table->verticalHeader()->isVisibleTo(table.get()));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(table->showGrid());
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 30);
    EXPECT_EQ(table->horizontalHeader()->defaultAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(table->styleSheet(), table_style());
}

TEST(CultivationMakeTable, DoubleClicksAndKeysDoNotEdit) {
    std::unique_ptr<QTableWidget> table(_make_table(1, 1, {"A"}));
    table->setItem(0, 0, new QTableWidgetItem("text"));
    table->show();
    const QRect cell = table->visualItemRect(table->item(0, 0));
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // table.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    table->setCurrentCell(0, 0);
    QTest::keyClick(table.get(), Qt::Key_F2);
    QTest::keyClicks(table.get(), "x");
    // An open cell editor would appear as a QLineEdit below the table.
    EXPECT_TRUE(table->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(table->item(0, 0)->text(), "text");
    EXPECT_TRUE(table->selectedItems().isEmpty());
}

TEST(CultivationCardShadow, BlurOffsetAndColourOwnedByTheFrame) {
    QFrame frame;
    _apply_card_shadow(&frame);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(frame.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    // The frame owns the effect, so nothing here deletes it.
    EXPECT_EQ(shadow->parent(), &frame);
    EXPECT_EQ(shadow->blurRadius(), 12);
    EXPECT_EQ(shadow->offset(), QPointF(0, 2));
    EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 80));
}

TEST(CultivationSectionLabel, BoldTenPointAccentTitle) {
    std::unique_ptr<QLabel> label(_section_label("標題"));
    EXPECT_EQ(label->text(), "標題");
    EXPECT_EQ(label->font().family(), QString::fromUtf8(CJK_FAMILY.data(), CJK_FAMILY.size()));
    EXPECT_EQ(label->font().pointSize(), 10);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->styleSheet(), "color: #fcbe5c; padding: 4px 0px;");
}

}  // namespace
}  // namespace vyx::cultivation
