/*
 * Checks the picture helpers against small images painted on the spot: cached avatars and
 * portraits, round cropping, edge fading, the hero frame's background, and the layout and table
 * helpers. Names resolve through the character tables loaded once at start-up, while the picture
 * files live in each test's own base directory. Caching is proved by differences in a shared count
 * of file reads, so a test takes its baseline just before the calls it measures.
 */
#include "gui_qt/dashboard/dashboard_images.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "gui_qt/theme/theme.h"
#include "support/test_support.h"

namespace vyx::dashboard {
namespace {

// Saving does not create missing folders, so they are made first. A failed save is fatal only to
// this helper; the calling test runs on.
void write_png(const std::filesystem::path& path, int w, int h, QColor color) {
    std::filesystem::create_directories(path.parent_path());
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    ASSERT_TRUE(img.save(to_qstring(path), "PNG"));
}

TEST(DashboardImages, AvatarCacheKeepsMissesAndSizes) {
    test::TempBaseDir base;
    // The counter spans the whole run, so only the difference from this baseline means anything.
    int reads = picture_file_reads();
    EXPECT_FALSE(_get_avatar_pixmap("晚到"));  // file not there yet
    write_png(CHAR_DIR() / "late.png", 10, 10, Qt::red);
    EXPECT_FALSE(_get_avatar_pixmap("晚到"));  // the miss is kept
    EXPECT_FALSE(_get_avatar_pixmap("Nobody"));
    EXPECT_FALSE(_get_avatar_icon("Nobody"));
    // Neither an absent file nor an unknown name counts as a read.
    EXPECT_EQ(picture_file_reads(), reads);

    write_png(CHAR_DIR() / "wide.png", 100, 50, Qt::blue);
    std::optional<QPixmap> a = _get_avatar_pixmap("寬圖", 28);
    ASSERT_TRUE(a);
    // The 100 x 50 picture comes out as a full 28 x 28 square, not 28 x 14.
    EXPECT_EQ(a->size(), QSize(28, 28));
    EXPECT_EQ(picture_file_reads(), reads + 1);
    EXPECT_TRUE(_get_avatar_pixmap("寬圖", 28));
    EXPECT_EQ(picture_file_reads(), reads + 1);
    // The size is part of the cache key: asking for 34 after 28 reads the file again.
    EXPECT_EQ(_get_avatar_pixmap("寬圖", 34)->size(), QSize(34, 34));
    EXPECT_EQ(picture_file_reads(), reads + 2);
    EXPECT_TRUE(_get_avatar_icon("寬圖", 34));
    // Same file under the English name: a separate entry.
    EXPECT_TRUE(_get_avatar_pixmap("Wide", 28));
    // Three reads in all: sizes 28 and 34 under the Chinese name, then 28 under the English one.
    // The icon at 34 cost none, as it reuses the cached pixmap.
    EXPECT_EQ(picture_file_reads(), reads + 3);

    base.write("assets/char/broken.png", "not a picture");
    EXPECT_FALSE(_get_avatar_pixmap("壞圖"));
}

TEST(DashboardImages, RoundPixmapClearsOutsideTheCircle) {
    QPixmap square(34, 34);
    square.fill(Qt::red);
    QImage r = _round_pixmap(square).toImage();
    EXPECT_EQ(r.size(), QSize(34, 34));
    // The four corners lie outside the circle and must be fully transparent, while the centre
    // keeps its colour.
    for (QPoint p : {QPoint(0, 0), QPoint(33, 0), QPoint(0, 33), QPoint(33, 33)}) EXPECT_EQ(qAlpha(r.pixel(p)), 0);
    EXPECT_EQ(QColor(r.pixel(17, 17)), QColor(Qt::red));
    QPixmap wide(40, 20);
    wide.fill(Qt::red);
    QImage w = _round_pixmap(wide).toImage();
    // The result is a square on the longer side. The 40 x 20 picture fills only the upper half, so
    // the rows below it stay clear.
    EXPECT_EQ(w.size(), QSize(40, 40));
    for (int y = 21; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(qAlpha(w.pixel(x, y)), 0) << x << "," << y;
}

TEST(DashboardImages, EdgeFade) {
    QPixmap opaque(100, 420);
    opaque.fill(Qt::white);
    QImage f = _apply_edge_fade(opaque).toImage();
    EXPECT_EQ(f.size(), QSize(100, 420));
    // The last pixel expected to be untouched by both default bands: fading may start only right
    // of column 49 and below row 389.
    EXPECT_EQ(qAlpha(f.pixel(49, 389)), 255);
    EXPECT_EQ(qAlpha(f.pixel(0, 0)), 255);
    EXPECT_LT(qAlpha(f.pixel(99, 100)), 10);
    EXPECT_LT(qAlpha(f.pixel(30, 419)), 10);
    // Column 75 is halfway between the opaque column 49 and the clear edge at 99, so its alpha
    // should be near 127.
    int mid_right = qAlpha(f.pixel(75, 100));
    EXPECT_GT(mid_right, 100);
    EXPECT_LT(mid_right, 155);
    int corner = qAlpha(f.pixel(75, 405));
    EXPECT_LT(corner, mid_right);  // faded by both bands
    // Zero or negative band widths switch the fade off, so even the bottom right pixel stays
    // opaque.
    QImage none = _apply_edge_fade(opaque, 0, -3).toImage();
    EXPECT_EQ(qAlpha(none.pixel(99, 419)), 255);
    QPixmap small(20, 20);
    small.fill(Qt::white);
    // A band wider than the picture reaches past its left edge, so column 0 is already partly
    // faded.
    EXPECT_LT(qAlpha(_apply_edge_fade(small, 50, 0).toImage().pixel(0, 10)), 255);
}

TEST(DashboardImages, FullBodyPortraitScaledFadedAndCached) {
    test::TempBaseDir base;
    write_png(CHAR_FULL_DIR() / "portrait.png", 200, 840, Qt::green);
    base.write("assets/char/full_body/broken.png", "x");
    std::optional<QPixmap> full = _get_char_full_pixmap("肖像");
    ASSERT_TRUE(full);
    // The 200 x 840 source is halved to a height of 420, keeping its proportions.
    EXPECT_EQ(full->size(), QSize(100, 420));
    EXPECT_LT(qAlpha(full->toImage().pixel(99, 10)), 10);
    int reads = picture_file_reads();
    EXPECT_FALSE(_get_char_full_pixmap("壞圖"));
    EXPECT_FALSE(_get_char_full_pixmap("壞圖"));
    // Two requests for the broken file cost one read, because the failure is cached too.
    EXPECT_EQ(picture_file_reads(), reads + 1);
    // This character has no full-body entry in the tables.
    EXPECT_FALSE(_get_char_full_pixmap("澤爾"));
}

TEST(DashboardImages, ClearLayoutEmptiesNestedLayoutsAndDeletesWidgetsLater) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Clearing an empty layout must be harmless.
    _clear_layout(layout);
    EXPECT_EQ(layout->count(), 0);
    // QPointer turns null once its widget is destroyed, which shows when the deletion really
    // happens.
    QPointer<QLabel> a = new QLabel("a");
    layout->addWidget(a);
    auto* nested = new QHBoxLayout;
    QPointer<QLabel> b = new QLabel("b");
    QPointer<QLabel> c = new QLabel("c");
    nested->addWidget(b);
    nested->addWidget(c);
    layout->addLayout(nested);
    // A stretch is a layout item without a widget, so clearing has to cope with that as well.
    layout->addStretch();
    _clear_layout(layout);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_TRUE(a && b && c);  // deferred
    // No event loop runs here, so the deferred deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
}

TEST(DashboardImages, TableFactory) {
    // The table is made without a parent, so the caller owns it.
    std::unique_ptr<QTableWidget> t(_make_table(0, 3, {"A", "B", "C"}));
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "B");
    EXPECT_FALSE(t->verticalHeader()->isVisible());
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(t->showGrid());
    EXPECT_EQ(t->iconSize(), QSize(20, 20));
    EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 32);
    EXPECT_EQ(t->horizontalHeader()->defaultAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    t->show();
    EXPECT_TRUE(t->styleSheet().startsWith(table_style()));
}

TEST(DashboardImages, HeroFramePlainPanelAndCoverScaledPicture) {
    test::TempBaseDir base;
    _HeroFrame plain;
    // This character has no hero picture, so the frame paints the plain card colour inside its
    // rounded, transparent corners.
    plain.set_background("澤爾");
    plain.resize(200, 100);
    QImage img = plain.grab().toImage();
    EXPECT_FALSE(plain.has_background());
    EXPECT_EQ(QColor(img.pixel(100, 50)), CARD_BG);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);

    // A picture twice as wide as the frame: left half red, right half blue,
    // scaled to the frame's height and cut equally on both sides.
    QImage bg(400, 100, QImage::Format_ARGB32);
    bg.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 200; x < 400; ++x) bg.setPixel(x, y, qRgb(0, 0, 255));
    std::filesystem::create_directories(CHAR_DIR() / "hero");
    ASSERT_TRUE(bg.save(to_qstring(CHAR_DIR() / "hero" / "portrait_bg.png")));
    _HeroFrame hero;
    hero.set_background("肖像");
    ASSERT_TRUE(hero.has_background());
    hero.resize(100, 50);
    QImage h = hero.grab().toImage();
    // Visible part: x 50..150 of the 200-wide scaled picture.
    QColor left(h.pixel(10, 25));
    // Frame x 10 is scaled x 60 and source x 120, in the red half; frame x 90 is scaled x 140 and
    // source x 280, in the blue half.
    QColor right(h.pixel(90, 25));
    // A black veil of alpha 130 leaves 255 - 130 = 125 of the full red.
    EXPECT_GT(left.red(), 100);
    EXPECT_LT(left.red(), 130);  // 255 under the veil (alpha 130)
    EXPECT_EQ(left.blue(), 0);
    EXPECT_GT(right.blue(), 100);
    EXPECT_EQ(qAlpha(h.pixel(0, 0)), 0);
    // The miss of a broken file is kept.
    base.write("assets/char/hero/broken.png", "x");
    _HeroFrame broken;
    broken.set_background("壞圖");
    // The baseline comes after the first attempt, so any read by the second frame would show. The
    // kept miss is shared between frames.
    int reads = picture_file_reads();
    _HeroFrame again;
    again.set_background("壞圖");
    EXPECT_FALSE(again.has_background());
    EXPECT_EQ(picture_file_reads(), reads);
}

}  // namespace
}  // namespace vyx::dashboard
