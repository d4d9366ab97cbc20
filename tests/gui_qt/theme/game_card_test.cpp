#include "gui_qt/theme/game_card.h"

#include "gui_qt/theme/theme.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// The card drawn alone into a transparent image, as a parent would see it.
QImage render(GameCard& card, QSize size) {
    card.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(GameCard, DefaultsAreTheThemeCardColours) {
    GameCard card;
    EXPECT_EQ(card.border_color(), QColor(70, 72, 82, 160));
    EXPECT_EQ(card.content_bg(), QColor(42, 43, 50));
    EXPECT_FALSE(card.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(card.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(GameCard::_INSET, 4);
}

TEST(GameCard, TranslucentOnlyBelowFullAlpha) {
    const std::pair<int, bool> cases[] = {{255, false}, {254, true}, {0, true}};
    for (const auto& [alpha, translucent] : cases) {
        GameCard card(nullptr, std::nullopt, QColor(10, 20, 30, alpha));
        EXPECT_EQ(card.testAttribute(Qt::WA_TranslucentBackground), translucent) << alpha;
    }
}

TEST(GameCard, PaintsRingOutlineAndFillInsideItsCorners) {
    GameCard card;
    const QImage image = render(card, QSize(100, 50));
    // Outside the outer rounded rectangle nothing is painted.
    for (QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49), QPoint(1, 1)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    // Between outline and content: the gap colour, opaque.
    for (QPoint gap : {QPoint(2, 25), QPoint(3, 25), QPoint(50, 2), QPoint(97, 25), QPoint(50, 47)}) {
        EXPECT_EQ(image.pixelColor(gap), GAME_GAP_COLOR) << gap.x() << "," << gap.y();
    }
    // The content fill from the inset on.
    for (QPoint fill : {QPoint(5, 25), QPoint(50, 25), QPoint(94, 25), QPoint(50, 5)}) {
        EXPECT_EQ(image.pixelColor(fill), CARD_BG) << fill.x() << "," << fill.y();
    }
    // The outline on the outermost pixels along the straight edges: grey
    // over the ring, lighter than the gap and not opaque.
    const QColor edge = image.pixelColor(0, 25);
    EXPECT_GT(edge.alpha(), 150);
    EXPECT_LT(edge.alpha(), 255);
    EXPECT_GT(edge.red(), GAME_GAP_COLOR.red() + 20);
}

TEST(GameCard, CustomColoursAndATranslucentFill) {
    GameCard card(nullptr, QColor(255, 0, 0), QColor(0, 0, 255, 128));
    const QImage image = render(card, QSize(60, 60));
    const QColor fill = image.pixelColor(30, 30);
    EXPECT_EQ(fill.alpha(), 128);
    EXPECT_EQ(fill.blue(), 255);
    EXPECT_EQ(fill.red(), 0);
    EXPECT_EQ(image.pixelColor(0, 30), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(2, 30), GAME_GAP_COLOR);
}

}  // namespace
}  // namespace vyx
