/*
 * Checks how item icons and avatars are found on disk, scaled and cached. Tests write small
 * single-colour pictures under a temporary base directory, and for icons the colour at the centre
 * tells which file was used. The caches are shared between tests, so the fixture empties them
 * before and after each one.
 */
#include "gui_qt/cultivation/cultivation_images.h"

#include "cultivation_fixture.h"
#include "support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vyx::cultivation {
namespace {

class CultivationImagesTest : public ::testing::Test {
protected:
    CultivationImagesTest() { _clear_image_caches(); }
    ~CultivationImagesTest() override { _clear_image_caches(); }

    std::filesystem::path item(const std::string& relative) const { return base_.path() / "assets" / "item" / relative; }
    // The colour at the centre of an icon drawn at its size.
    static QColor centre_of(const QIcon& icon, int size) {
        // An icon may return a pixmap smaller than the size asked for, so the centre is taken from
        // the real image.
        const QImage image = icon.pixmap(size, size).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    test::TempBaseDir base_;
};

TEST_F(CultivationImagesTest, TheFolderItselfComesBeforeItsSubFoldersAndSubFoldersAreSearched) {
    test::write_png(item("Gift_A.png"), 10, 10, Qt::red);
    test::write_png(item("gifts/Gift_A.png"), 10, 10, Qt::green);
    test::write_png(item("gifts/deeper/Gift_B.png"), 10, 10, Qt::blue);
    EXPECT_EQ(centre_of(_get_item_icon("Gift_A"), 24), QColor(Qt::red));
    EXPECT_EQ(centre_of(_get_item_icon("Gift_B"), 24), QColor(Qt::blue));
}

TEST_F(CultivationImagesTest, OnlyTheExactNameMatchesElseTheUnknownIconElseANullIcon) {
    test::write_png(item("gift_a.png"), 10, 10, Qt::red);
    test::write_png(item("Gift_C.PNG"), 10, 10, Qt::red);
    std::filesystem::create_directories(item("Gift_D.png"));  // a folder, not a file
    EXPECT_TRUE(_get_item_icon("Gift_A").isNull());
    // The miss for Gift_A is cached by now and would hide the unknown.png written next.
    _clear_image_caches();
    test::write_png(item("unknown.png"), 10, 10, Qt::gray);
    // "../item/gift_a" would reach the existing gift_a.png if it were simply joined to the folder,
    // so an id has to match as a file name and not as a path.
    for (const char* id : {"Gift_A", "Gift_C", "Gift_D", "../item/gift_a", ""}) {
        EXPECT_EQ(centre_of(_get_item_icon(id), 24), QColor(Qt::gray)) << id;
    }
}

TEST_F(CultivationImagesTest, IconsFitTheirSquareKeepingTheirShape) {
    test::write_png(item("Wide.png"), 40, 20, Qt::red);
    const QIcon icon = _get_item_icon("Wide", 120);
    ASSERT_FALSE(icon.isNull());
    // 40 by 20 grows by 3 until the width fills the square of 120, which leaves a height of 60.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(120, 60));
}

TEST_F(CultivationImagesTest, EachIdAndSizeIsSearchedOnceMissesIncluded) {
    test::write_png(item("M.png"), 10, 10, Qt::red);
    const QIcon small = _get_item_icon("M", 24);
    const QIcon large = _get_item_icon("M", 120);
    EXPECT_EQ(small.availableSizes().value(0), QSize(24, 24));
    EXPECT_EQ(large.availableSizes().value(0), QSize(120, 120));
    // With the file gone, a later hit can come from nowhere but the cache.
    std::filesystem::remove(item("M.png"));
    EXPECT_FALSE(_get_item_icon("M", 24).isNull());   // from the cache
    EXPECT_TRUE(_get_item_icon("M", 48).isNull());    // a new size looks again
    test::write_png(item("M.png"), 10, 10, Qt::red);
    EXPECT_TRUE(_get_item_icon("M", 48).isNull());    // the miss is kept
}

TEST_F(CultivationImagesTest, AvatarsByCodenameScaledToTheSquareAndMissesCached) {
    const std::filesystem::path chars = base_.path() / "assets" / "char";
    test::write_png(chars / "yunxiao.png", 50, 30, Qt::cyan);
    base_.write("assets/char/broken.png", "not a picture");
    const std::optional<QPixmap> yunxiao = _get_avatar_pixmap("yunxiao");
    ASSERT_TRUE(yunxiao);
    // The 50 by 30 source comes back as a full square, whereas an item icon keeps its proportions.
    EXPECT_EQ(yunxiao->size(), QSize(_AVATAR_SIZE, _AVATAR_SIZE));
    EXPECT_EQ(_get_avatar_pixmap("yunxiao", _AVATAR_NAV_SIZE)->size(), QSize(40, 40));
    EXPECT_FALSE(_get_avatar_pixmap("zel"));     // listed, no file
    EXPECT_FALSE(_get_avatar_pixmap("broken"));  // does not decode
    EXPECT_FALSE(_get_avatar_pixmap("nobody"));  // not in the table

    // The two files swap state: the one found before is removed and the one missed before now
    // exists. Both earlier answers must still stand.
    std::filesystem::remove(chars / "yunxiao.png");
    test::write_png(chars / "zel.png", 10, 10, Qt::red);
    EXPECT_TRUE(_get_avatar_pixmap("yunxiao"));
    EXPECT_FALSE(_get_avatar_pixmap("zel"));
}

}  // namespace
}  // namespace vyx::cultivation
