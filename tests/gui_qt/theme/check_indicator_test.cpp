// The theme's check boxes of item views and menus: an unchecked box keeps a
// light outline on the dark rows, a checked one is filled with the accent.
#include "gui_qt/theme/theme.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace vyx {
namespace {

int pixels_like(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <= 12) {
                ++count;
            }
        }
    }
    return count;
}

// A dark table with one check box row, as the report manager shows it.
QImage table_row(Qt::CheckState state) {
    QWidget host;
    host.setStyleSheet(global_qss());
    QTableWidget table(1, 1, &host);
    table.setStyleSheet(QStringLiteral("QTableWidget { background: %1; color: %2; border: none; }")
                            .arg(BG.name(), TEXT_BRIGHT.name()));
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(state);
    table.setItem(0, 0, item);
    table.resize(120, 80);
    return table.grab().toImage();
}

QImage menu_entry(bool checked) {
    QMenu menu;
    menu.setStyleSheet(global_qss());
    QAction* entry = menu.addAction(QStringLiteral("Show name"));
    entry->setCheckable(true);
    entry->setChecked(checked);
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    return menu.grab().toImage();
}

TEST(ThemeCheckBoxes, UncheckedBoxesAreOutlinedCheckedOnesFilled) {
    const QImage unchecked_row = table_row(Qt::Unchecked);
    EXPECT_GE(pixels_like(unchecked_row, TEXT_DIM), 30) << "no outline of the unchecked box in the table";
    EXPECT_GE(pixels_like(table_row(Qt::Checked), ACCENT), 60);

    EXPECT_GE(pixels_like(menu_entry(false), TEXT_DIM), 30) << "no box for the unchecked menu entry";
    EXPECT_GE(pixels_like(menu_entry(true), ACCENT), 60);
}

}  // namespace
}  // namespace vyx
