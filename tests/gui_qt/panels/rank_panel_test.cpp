/*
 * Checks the ranking panel from its data to its pixels: which names each tab lists, how flashes
 * and the press animation run, what a click selects, which pictures load and what is painted
 * where. A typical test makes a panel, sizes it, feeds it a fight, then sends events or sets inner
 * state through the access struct. Results are read from that state, from the char_selected signal
 * or from a recording of the paint calls, where texts are looked up by baseline. Animations are
 * moved by setting their current time, so these tests need not wait. The locale and the base
 * directory are shared by the whole process, so a test that changes either has to put it back.
 */
#include "gui_qt/panels/rank_panel.h"

#include "engine/base/format.h"
#include "engine/settings/i18n.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"
#include "support/test_support.h"

#include "panel_fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vyx {

// Opens the panel's inner state to the tests. The tab, flash and pressed accessors return live
// references, so a test can write a state straight into the panel without running the code that
// normally leads there.
struct RankPanelAccess {
    static std::string& tab(RankPanel& panel) { return panel._tab; }
    static std::unordered_map<std::string, double>& flash(RankPanel& panel) { return panel._bar_flash; }
    static std::optional<std::string>& pressed(RankPanel& panel) { return panel._pressed_bar; }
    static QPropertyAnimation* anim(RankPanel& panel) { return panel._press_anim; }
    static void set_tab(RankPanel& panel, const std::string& tab) { panel._set_tab(tab); }
    static QPushButton* known_button(RankPanel& panel) { return panel._btn_known; }
    static QPushButton* unknown_button(RankPanel& panel) { return panel._btn_unknown; }
    static const std::optional<QPixmap>& background(RankPanel& panel) { return panel._bg_pixmap; }
    static const std::optional<QPixmap>& fallback(RankPanel& panel) { return panel._avatar_fallback; }
    // A null result means the name has no picture of its own. The returned address matters too:
    // the caching test compares it between two lookups.
    static const QPixmap* avatar(RankPanel& panel, const std::string& name) { return panel._load_avatar(name); }
    static void animate_press(RankPanel& panel) { panel._animate_press(); }
    static void animate_release(RankPanel& panel) { panel._animate_release(); }
    static double dps(RankPanel& panel) { return panel._dps; }
    static double duration(RankPanel& panel) { return panel._duration; }
    static double hps(RankPanel& panel) { return panel._hps; }
    static double total(RankPanel& panel) { return panel._total_f0; }
};

namespace {

using test::LYNN;
using test::YUNXIAO;
using test::ZEL;
using Access = RankPanelAccess;

CharStats stats(int64_t hits, double total) {
    CharStats s;
    s.hits = hits;
    s.total_f0 = total;
    return s;
}

// The names in order are the keys of data. The panel shows the rows in this order as given and
// does not sort by damage itself, which lets a test reorder rows without touching the figures.
struct Fight {
    CharStatsMap data;
    std::vector<std::string> order;
};

// Three known characters, MOB and an unresolved id, by damage.
Fight fixture_fight() {
    // The damages add up to 1080, but the tests mostly pass 1000 as the fight total. That gives
    // round shares: 60 %, 30 %, 10 %, 5 % and 3 %.
    Fight fight;
    fight.data[YUNXIAO] = stats(112, 600);
    fight.data[ZEL] = stats(50, 300);
    fight.data[LYNN] = stats(20, 100);
    fight.data["MOB"] = stats(5, 50);
    fight.data["10423"] = stats(3, 30);
    fight.order = {YUNXIAO, ZEL, LYNN, "MOB", "10423"};
    return fight;
}

// Spells out all the figures of the strip; update_data can also be called without the last three,
// which then become zero.
void feed(RankPanel& panel, const Fight& fight, double total, double dps, double duration, double hps) {
    panel.update_data(fight.data, fight.order, total, dps, duration, hps);
}

// The event goes straight to the widget and is handled before the call returns. Positions outside
// the widget arrive as well, as they do in Qt while a pressed button holds the mouse grab.
void send_mouse(QWidget& widget, QEvent::Type type, QPointF pos, Qt::MouseButton button) {
    // Qt reports the buttons still held after the event, so a release must no longer contain its
    // own button while a press does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// Takes two positions so that a drag from one bar to another, or out of the widget, can be played
// as well as a plain click.
void click(QWidget& widget, QPointF press, QPointF release, Qt::MouseButton button = Qt::LeftButton) {
    send_mouse(widget, QEvent::MouseButtonPress, press, button);
    send_mouse(widget, QEvent::MouseButtonRelease, release, button);
}

// Bars are 28 px high with a 3 px gap, below a 32 px strip: row 0 covers 32 to 60, row 1 starts at
// 63 and row 2 at 94. The texts of a row sit on the baseline 20 px below its top, so on 52 for row
// 0.
double row_top(int row) { return 32 + 31 * row; }

QString s(const std::string& text) { return QString::fromStdString(text); }

// ---- data, tabs, flashes ----

TEST(RankPanelTabs, PartitionTheOrderIntoKnownAndUnknown) {
    // Both tabs are filters over one order and keep its sequence: with the unknown names placed
    // between the known ones, each tab still lists its own names in the order they came.
    RankPanel panel;
    const Fight fight = fixture_fight();
    // A name without statistics is still listed.
    std::vector<std::string> order = {YUNXIAO, "MOB", "10423", ZEL, LYNN};
    panel.update_data(fight.data, order, 1000);
    EXPECT_EQ(panel._visible_groups(), (std::vector<std::string>{YUNXIAO, ZEL, LYNN}));
    Access::set_tab(panel, "unknown");
    EXPECT_EQ(panel._visible_groups(), (std::vector<std::string>{"MOB", "10423"}));
    // MOB is in the colour table but never on the known tab.
    ASSERT_TRUE(CHAR_COLORS().contains("MOB"));

    // The unknown tab is still active here, so the new order shows only "ghost" until the tab is
    // switched. Neither name has statistics, which shows that the tab is chosen by name and not by
    // data.
    panel.update_data({}, {LYNN, "ghost"}, 0);
    EXPECT_EQ(panel._visible_groups(), (std::vector<std::string>{"ghost"}));
    Access::set_tab(panel, "known");
    EXPECT_EQ(panel._visible_groups(), (std::vector<std::string>{LYNN}));

    panel.update_data({}, {}, 0);
    EXPECT_TRUE(panel._visible_groups().empty());
    Access::set_tab(panel, "unknown");
    EXPECT_TRUE(panel._visible_groups().empty());
}

TEST(RankPanelTabs, ButtonsSwitchAndShowTheActiveIconFull) {
    RankPanel panel;
    QPushButton* known = Access::known_button(panel);
    QPushButton* unknown = Access::unknown_button(panel);
    // The second button starts 4 px after the first one ends: 8 + 22 + 4 = 34.
    EXPECT_EQ(known->geometry(), QRect(8, 3, 22, 22));
    EXPECT_EQ(unknown->geometry(), QRect(34, 3, 22, 22));
    EXPECT_EQ(known->iconSize(), QSize(18, 18));
    EXPECT_TRUE(known->text().isEmpty());
    EXPECT_TRUE(known->toolTip().isEmpty());
    EXPECT_EQ(known->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(known->graphicsEffect(), nullptr);  // press feedback

    // Samples the centre of the 18 x 18 icon. The fixture's tab pictures are opaque single
    // colours, so any alpha below 255 comes from the panel dimming the inactive tab; the tolerance
    // of 1 allows for rounding.
    const auto alpha_of = [](QPushButton* button) {
        return button->icon().pixmap(18, 18).toImage().pixelColor(9, 9).alpha();
    };
    EXPECT_EQ(alpha_of(known), 255);
    EXPECT_NEAR(alpha_of(unknown), 90, 1);
    unknown->click();
    EXPECT_EQ(Access::tab(panel), "unknown");
    EXPECT_NEAR(alpha_of(known), 90, 1);
    EXPECT_EQ(alpha_of(unknown), 255);
    known->click();
    EXPECT_EQ(Access::tab(panel), "known");
    // Setting the active tab again only re-sets the icons.
    known->click();
    EXPECT_EQ(Access::tab(panel), "known");
    EXPECT_EQ(alpha_of(known), 255);
}

TEST(RankPanelData, UpdateKeepsSelectionFlashesAndTabAndDefaultsTheRates) {
    RankPanel panel;
    const Fight fight = fixture_fight();
    // Selection and flash are set before the panel has any data, so they cannot depend on the name
    // being listed at that time.
    panel.set_selected(ZEL);
    panel.flash_bar(YUNXIAO);
    Access::set_tab(panel, "unknown");
    feed(panel, fight, 1000, 5, 6, 7);
    // Leaves out the rates on purpose: they must fall back to zero instead of keeping the 5, 6 and
    // 7 of the previous call.
    panel.update_data(fight.data, fight.order, 900);
    EXPECT_EQ(Access::total(panel), 900);
    EXPECT_EQ(Access::dps(panel), 0.0);
    EXPECT_EQ(Access::duration(panel), 0.0);
    EXPECT_EQ(Access::hps(panel), 0.0);
    EXPECT_EQ(panel.selected(), ZEL);
    EXPECT_TRUE(Access::flash(panel).contains(YUNXIAO));
    EXPECT_EQ(Access::tab(panel), "unknown");
}

TEST(RankPanelData, ResetKeepsTheTabAndEmitsNothing) {
    RankPanel panel;
    // The spy is attached before the selection is set and cleared, so a signal from set_selected
    // or from reset would be counted.
    QSignalSpy spy(&panel, &RankPanel::char_selected);
    feed(panel, fixture_fight(), 1000, 1, 2, 3);
    panel.set_selected(YUNXIAO);
    panel.flash_bar(ZEL);
    Access::set_tab(panel, "unknown");
    panel.reset();
    EXPECT_EQ(Access::tab(panel), "unknown");
    EXPECT_TRUE(panel._visible_groups().empty());
    EXPECT_FALSE(panel.selected().has_value());
    EXPECT_TRUE(Access::flash(panel).empty());
    EXPECT_EQ(Access::total(panel), 0.0);
    EXPECT_EQ(Access::dps(panel), 0.0);
    EXPECT_EQ(Access::duration(panel), 0.0);
    EXPECT_EQ(Access::hps(panel), 0.0);
    EXPECT_EQ(spy.count(), 0);
}

TEST(RankPanelFlash, FadesOverTwentyTicksAndRestarts) {
    RankPanel panel;
    panel.flash_bar(YUNXIAO);
    panel.flash_bar("no bar");  // kept and decayed like any other
    // A flash starts at 1.0 and loses a twentieth per tick, so after 19 ticks about 0.05 is left.
    // The twentieth tick must remove the entry itself, even if repeated subtraction leaves a tiny
    // remainder instead of an exact zero.
    for (int i = 0; i < 19; ++i) panel.tick();
    // Must come before the lookups below: operator[] on a missing name would insert it with 0.0.
    ASSERT_TRUE(Access::flash(panel).contains(YUNXIAO));
    EXPECT_GT(Access::flash(panel)[YUNXIAO], 0.0);
    EXPECT_GT(Access::flash(panel)["no bar"], 0.0);
    panel.tick();
    EXPECT_TRUE(Access::flash(panel).empty());

    panel.flash_bar(ZEL);
    for (int i = 0; i < 10; ++i) panel.tick();
    EXPECT_NEAR(Access::flash(panel)[ZEL], 0.5, 1e-9);
    // A second flash sets the level back to 1.0 rather than adding to the 0.5 that is left. The 19
    // ticks after it show that the full fade starts over, since the old flash would have been gone
    // after 10.
    panel.flash_bar(ZEL);
    EXPECT_EQ(Access::flash(panel)[ZEL], 1.0);
    for (int i = 0; i < 19; ++i) panel.tick();
    EXPECT_TRUE(Access::flash(panel).contains(ZEL));
}

TEST(RankPanelFlash, EveryTickRepaintsFlashBarDoesNot) {
    RankPanel panel;
    panel.resize(300, 200);
    auto counter = test::count_paints(panel);
    // The panel has to be shown, as Qt delivers no update paints to a hidden widget. The paints
    // caused by showing it are processed first and then dropped from the count.
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QApplication::processEvents();
    counter->count = 0;
    panel.flash_bar(YUNXIAO);
    QApplication::processEvents();
    EXPECT_EQ(counter->count, 0);
    panel.tick();
    QApplication::processEvents();
    EXPECT_EQ(counter->count, 1);
    panel.reset();
    // Events are processed between reset and tick because Qt merges pending updates into one
    // paint. Handled apart, they give one paint for the first tick, one for the reset and one for
    // the tick without flashes: 3.
    QApplication::processEvents();
    panel.tick();  // no flash left
    QApplication::processEvents();
    EXPECT_EQ(counter->count, 3);
}

// ---- press animation ----

TEST(RankPanelPress, ReleaseAnimatesFromTheCurrentScaleAndClearsThePressedBar) {
    RankPanel panel;
    QPropertyAnimation* anim = Access::anim(panel);
    Access::pressed(panel) = YUNXIAO;
    // A scale between 1.0 and the full press of 0.94 stands for a press let go half-way. The
    // release has to start from it, or the bar would jump.
    panel._set_press_scale(0.97);
    Access::animate_release(panel);
    EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(anim->startValue().toDouble(), 0.97);
    EXPECT_DOUBLE_EQ(anim->endValue().toDouble(), 1.0);
    EXPECT_EQ(anim->duration(), 120);
    EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::OutBack);
    // Half of the 120 ms. The bar is already growing, but it must stay marked as pressed, since
    // painting applies the scale only to the pressed bar.
    anim->setCurrentTime(60);
    EXPECT_GT(panel._get_press_scale(), 0.97);
    EXPECT_EQ(Access::pressed(panel), YUNXIAO);
    // Reaching the end stops the animation and emits finished, and this is where the pressed bar
    // is cleared.
    anim->setCurrentTime(120);  // completes
    EXPECT_EQ(anim->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(panel._get_press_scale(), 1.0);
    EXPECT_FALSE(Access::pressed(panel).has_value());
}

TEST(RankPanelPress, PressAnimationEndKeepsThePressedBar) {
    RankPanel panel;
    QPropertyAnimation* anim = Access::anim(panel);
    // One animation object serves both press and release, so the end of an animation alone does
    // not mean that the bar was let go. If the end of a press cleared the pressed bar, a held bar
    // would spring back to full size at once and its release would select nothing.
    Access::pressed(panel) = ZEL;
    Access::animate_press(panel);
    EXPECT_DOUBLE_EQ(anim->startValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(anim->endValue().toDouble(), 0.94);
    EXPECT_EQ(anim->duration(), 60);
    EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::OutCubic);
    anim->setCurrentTime(60);
    EXPECT_DOUBLE_EQ(panel._get_press_scale(), 0.94);
    EXPECT_EQ(Access::pressed(panel), ZEL);
}

TEST(RankPanelPress, APressStoppingAReleaseGetsNoFinished) {
    RankPanel panel;
    panel.resize(300, 200);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    QPropertyAnimation* anim = Access::anim(panel);
    QSignalSpy finished(anim, &QPropertyAnimation::finished);
    send_mouse(panel, QEvent::MouseButtonPress, {50, row_top(0) + 5}, Qt::LeftButton);
    anim->setCurrentTime(60);
    ASSERT_EQ(finished.count(), 1);  // the press animation's own end
    send_mouse(panel, QEvent::MouseButtonRelease, {50, row_top(0) + 5}, Qt::LeftButton);
    // Stops a third of the way through the release, so the next press interrupts a running
    // animation.
    anim->setCurrentTime(40);
    const double mid_release = panel._get_press_scale();
    send_mouse(panel, QEvent::MouseButtonPress, {50, row_top(1) + 5}, Qt::LeftButton);
    // In Qt, stopping a running animation by hand emits no finished. The count therefore stays at
    // the one from the first press, and the clean-up of the interrupted release cannot clear ZEL,
    // which is the pressed bar by now.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Access::pressed(panel), ZEL);
    EXPECT_DOUBLE_EQ(anim->startValue().toDouble(), mid_release);
    EXPECT_DOUBLE_EQ(anim->endValue().toDouble(), 0.94);
}

// ---- hit-test ----

struct ClickCase {
    // One click and its outcome. An empty selected means that nothing is selected and no signal is
    // sent.
    const char* name;
    QPointF press;
    QPointF release;
    Qt::MouseButton button;
    std::optional<std::string> selected;
};

TEST(RankPanelClick, SelectsOnlyWhenReleasedOnThePressedBar) {
    const double h = 200;
    // Only the height picks a bar: x = 2 and x = -60 lie outside the 8 px margin and still hit. A
    // bar includes its top edge but not the one 28 px below: 121.9 is still in row 2 (94 to 122),
    // while 60 is already the gap under row 0. The known tab has three bars, so 130, where a
    // fourth would be, hits nothing.
    const ClickCase cases[] = {
        {"same bar", {100, row_top(0) + 10}, {120, row_top(0) + 20}, Qt::LeftButton, YUNXIAO},
        {"top edge of a bar", {100, row_top(1)}, {100, row_top(1)}, Qt::LeftButton, ZEL},
        {"last pixel row of a bar", {100, row_top(2) + 27.5}, {100, row_top(2) + 27.9}, Qt::LeftButton, LYNN},
        {"press on bar 2, release on bar 3", {100, row_top(1) + 5}, {100, row_top(2) + 5}, Qt::LeftButton, std::nullopt},
        {"press in a gap", {100, row_top(0) + 29}, {100, row_top(0) + 29}, Qt::LeftButton, std::nullopt},
        {"release in a gap", {100, row_top(0) + 5}, {100, row_top(0) + 28}, Qt::LeftButton, std::nullopt},
        {"press on the tab strip", {100, 20}, {100, 20}, Qt::LeftButton, std::nullopt},
        {"below the last bar", {100, row_top(3) + 5}, {100, row_top(3) + 5}, Qt::LeftButton, std::nullopt},
        {"inside the left margin", {2, row_top(1) + 5}, {2, row_top(1) + 5}, Qt::LeftButton, ZEL},
        {"dragged out sideways", {100, row_top(0) + 5}, {-60, row_top(0) + 5}, Qt::LeftButton, YUNXIAO},
        {"dragged out below", {100, row_top(0) + 5}, {100, h + 40}, Qt::LeftButton, std::nullopt},
        {"right button", {100, row_top(0) + 5}, {100, row_top(0) + 5}, Qt::RightButton, std::nullopt},
        {"middle button", {100, row_top(0) + 5}, {100, row_top(0) + 5}, Qt::MiddleButton, std::nullopt},
    };
    for (const ClickCase& c : cases) {
        // A fresh panel for each case, so that no selection, pressed bar or running animation
        // carries over from the one before.
        RankPanel panel;
        panel.resize(300, static_cast<int>(h));
        feed(panel, fixture_fight(), 1000, 0, 0, 0);
        QSignalSpy spy(&panel, &RankPanel::char_selected);
        click(panel, c.press, c.release, c.button);
        EXPECT_EQ(panel.selected(), c.selected) << c.name;
        // Asserted rather than expected, because reading the first signal below needs at least one
        // to be there.
        ASSERT_EQ(spy.count(), c.selected ? 1 : 0) << c.name;
        if (c.selected) {
            EXPECT_EQ(spy.at(0).at(0).toString(), s(*c.selected)) << c.name;
        }
    }
}

TEST(RankPanelClick, PressOnAGapOrAnotherButtonShrinksNothing) {
    RankPanel panel;
    panel.resize(300, 200);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    // Row 1 starts at 63, so this press lands at 61, inside the gap between 60 and 63.
    send_mouse(panel, QEvent::MouseButtonPress, {100, row_top(1) - 2}, Qt::LeftButton);
    EXPECT_FALSE(Access::pressed(panel).has_value());
    EXPECT_NE(Access::anim(panel)->state(), QAbstractAnimation::Running);
    send_mouse(panel, QEvent::MouseButtonPress, {100, row_top(1) + 2}, Qt::RightButton);
    EXPECT_FALSE(Access::pressed(panel).has_value());
}

TEST(RankPanelClick, SelectionIsEmittedWhileTheReleaseAnimationRuns) {
    RankPanel panel;
    panel.resize(300, 200);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    QAbstractAnimation::State state_at_signal = QAbstractAnimation::Stopped;
    double end_value = 0;
    // Sender and receiver live in the same thread, so the lambda runs inside the release event and
    // sees the animation exactly as it is when the signal goes out. An end value of 1.0 tells the
    // release animation from the press, which would end at 0.94.
    QObject::connect(&panel, &RankPanel::char_selected, &panel, [&] {
        state_at_signal = Access::anim(panel)->state();
        end_value = Access::anim(panel)->endValue().toDouble();
    });
    click(panel, {100, row_top(0) + 5}, {100, row_top(0) + 5});
    EXPECT_EQ(state_at_signal, QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(end_value, 1.0);
    EXPECT_EQ(Access::pressed(panel), YUNXIAO);  // until the release animation ends
}

TEST(RankPanelClick, ReorderedRankingBetweenPressAndReleaseSelectsNothing) {
    RankPanel panel;
    panel.resize(300, 200);
    Fight fight = fixture_fight();
    feed(panel, fight, 1000, 0, 0, 0);
    send_mouse(panel, QEvent::MouseButtonPress, {100, row_top(0) + 5}, Qt::LeftButton);
    // The damages stay the same and only the order changes, so the point that showed YUNXIAO at
    // the press shows ZEL at the release. The panel must compare the names: with row numbers, both
    // would be row 0 and a bar the user never pressed would be selected.
    fight.order = {ZEL, YUNXIAO, LYNN};
    feed(panel, fight, 1000, 0, 0, 0);
    QSignalSpy spy(&panel, &RankPanel::char_selected);
    send_mouse(panel, QEvent::MouseButtonRelease, {100, row_top(0) + 5}, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(panel.selected().has_value());
}

TEST(RankPanelClick, LeavingWhilePressedSpringsBackWithoutSelecting) {
    RankPanel panel;
    panel.resize(300, 200);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    QSignalSpy spy(&panel, &RankPanel::char_selected);
    send_mouse(panel, QEvent::MouseButtonPress, {100, row_top(0) + 5}, Qt::LeftButton);
    // Half of the 60 ms press, so the bar has not reached 0.94 yet. Springing back has to start
    // from the scale it really has.
    Access::anim(panel)->setCurrentTime(30);
    const double scale = panel._get_press_scale();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&panel, &leave);
    EXPECT_DOUBLE_EQ(Access::anim(panel)->startValue().toDouble(), scale);
    EXPECT_DOUBLE_EQ(Access::anim(panel)->endValue().toDouble(), 1.0);
    EXPECT_EQ(Access::pressed(panel), YUNXIAO);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(panel.selected().has_value());
}

TEST(RankPanelSelection, SetSelectedEmitsNothing) {
    RankPanel panel;
    QSignalSpy spy(&panel, &RankPanel::char_selected);
    // Selecting from code stays silent, so a slot on char_selected may call set_selected without
    // starting a loop.
    panel.set_selected(ZEL);
    EXPECT_EQ(panel.selected(), ZEL);
    panel.set_selected(std::nullopt);
    EXPECT_FALSE(panel.selected().has_value());
    EXPECT_EQ(spy.count(), 0);
}

// ---- pictures ----

TEST(RankPanelPictures, BackgroundTakesTheFirstReadableExtension) {
    // Has to exist before the panel is made, because the panel loads its background, tab icons and
    // fallback avatar while it is constructed.
    test::TempBaseDir base;
    // The PNG exists but cannot be decoded, so finding a file is not enough to end the search.
    // Both remaining files are valid and differ in size: 64 x 48 instead of 10 x 10 shows that
    // .jpg is tried before .jpeg.
    base.write("assets/rank_bg.png", "not a picture");
    test::write_png(base.path() / "assets" / "rank_bg.jpeg", 10, 10, Qt::red);
    QImage jpg(64, 48, QImage::Format_RGB32);
    jpg.fill(Qt::blue);
    jpg.save(QString::fromStdString((base.path() / "assets" / "rank_bg.jpg").string()), "JPEG");
    RankPanel panel;
    ASSERT_TRUE(Access::background(panel).has_value());
    EXPECT_EQ(Access::background(panel)->size(), QSize(64, 48));
}

TEST(RankPanelPictures, MissingPicturesDegradeSilently) {
    test::TempBaseDir base;  // no assets at all
    RankPanel panel;
    EXPECT_FALSE(Access::background(panel).has_value());
    EXPECT_FALSE(Access::fallback(panel).has_value());
    EXPECT_TRUE(Access::known_button(panel)->icon().isNull());
    EXPECT_TRUE(Access::unknown_button(panel)->icon().isNull());
    // The buttons have no icons here but must still switch the tab.
    Access::unknown_button(panel)->click();
    EXPECT_EQ(Access::tab(panel), "unknown");
}

TEST(RankPanelPictures, AvatarLookupsAreCachedMissesIncluded) {
    test::TempBaseDir base;
    test::write_png(base.path() / "assets" / "char" / "yunxiao.png", 40, 40, Qt::cyan);
    RankPanel panel;
    const QPixmap* avatar = Access::avatar(panel, YUNXIAO);
    ASSERT_NE(avatar, nullptr);
    // The 40 x 40 file is kept scaled down to the 22 px size in which the row paints it.
    EXPECT_EQ(avatar->size(), QSize(22, 22));
    EXPECT_EQ(Access::avatar(panel, LYNN), nullptr);  // not listed
    EXPECT_EQ(Access::avatar(panel, ZEL), nullptr);   // listed, file missing
    // Added later: not picked up during the panel's life; a new panel sees it.
    test::write_png(base.path() / "assets" / "char" / "zel.png", 40, 40, Qt::red);
    // The failed lookup was remembered, so the file is not searched for again. Painting therefore
    // does not go back to the disk for every character without a picture.
    EXPECT_EQ(Access::avatar(panel, ZEL), nullptr);
    base.write("assets/char/yunxiao.png", "broken now");
    // The same address shows that the kept picture is served, although the file behind it can no
    // longer be read.
    EXPECT_EQ(Access::avatar(panel, YUNXIAO), avatar);
    // A new panel starts with an empty cache and reads the files as they are now, so both answers
    // turn round: ZEL has a picture and YUNXIAO has none.
    RankPanel later;
    EXPECT_NE(Access::avatar(later, ZEL), nullptr);
    EXPECT_EQ(Access::avatar(later, YUNXIAO), nullptr);  // unreadable
}

// ---- painting ----

QColor alpha_copy(QColor colour, int alpha) {
    // The colour is passed by value, so the shared theme colours handed in stay unchanged.
    colour.setAlpha(alpha);
    return colour;
}

// Fill shapes: those with a linear gradient brush, in paint order.
std::vector<test::RecordedShape> fills(const test::PaintRecord& record) {
    // The gradient brush is what tells a fill from the other shapes of a bar: track, flash and
    // outline are painted with plain brushes or none.
    std::vector<test::RecordedShape> found;
    for (const auto& shape : record.shapes) {
        if (shape.brush.style() == Qt::LinearGradientPattern) found.push_back(shape);
    }
    return found;
}

TEST(RankPanelPaint, HeaderNumbersRightToLeft) {
    RankPanel panel;
    panel.resize(400, 300);
    // The double 3.45 lies slightly above the tie, so it shows as 3.5 and not as the even 3.4.
    feed(panel, fixture_fight(), 1000, 840.5, 65.3, 3.45);
    const test::PaintRecord record = test::record_paint(panel);
    const auto header = record.texts_on(19);
    ASSERT_EQ(header.size(), 4u);
    EXPECT_EQ(header[0].text, "1000");
    EXPECT_EQ(header[1].text, "840/s");  // 840.5 is a tie: to even
    EXPECT_EQ(header[2].text, "3.5hps");
    EXPECT_EQ(header[3].text, "1:05");
    EXPECT_EQ(header[0].pen, TEXT_BRIGHT);
    EXPECT_EQ(header[1].pen, ACCENT);
    EXPECT_EQ(header[2].pen, TEXT_DIM);
    EXPECT_EQ(header[3].pen, TEXT_DIM);
    // The last text ends at the 8 px margin, 400 - 8 = 392. Each text before it ends 8 px left of
    // the start of the next one, so the whole line shifts with the width of its texts.
    EXPECT_EQ(header[3].right(), 392);
    for (size_t i = 0; i + 1 < header.size(); ++i) {
        EXPECT_EQ(header[i].right(), header[i + 1].baseline.x() - 8) << i;
        EXPECT_EQ(header[i].font.family(), FONT_NUM_SM->family());
    }
}

struct HeaderCase {
    double total;
    double dps;
    double duration;
    double hps;
    std::vector<QString> texts;  // left to right
};

TEST(RankPanelPaint, HeaderTextCases) {
    // A total of zero hides the whole line even when the other figures are set, and a healing rate
    // of zero drops only its own text. Seconds are cut off, not rounded: 59.9 gives "59s". From 60
    // on the form is minutes and seconds without hours, so 3725 = 62 * 60 + 5 gives "62:05". Exact
    // ties go to the even digit: 2.5 gives "2", 99.5 gives "100" and 3.25 gives "3.2".
    const HeaderCase cases[] = {
        {0, 840, 65, 3, {}},
        {1, 0, 59.9, 0, {"1", "0/s", "59s"}},
        {1, 0, 60.0, 0, {"1", "0/s", "1:00"}},
        {1, 0, 3725, 0, {"1", "0/s", "62:05"}},
        {2.5, 12.5, 0, 0.05, {"2", "12/s", "0.1hps", "0s"}},
        {1234567.5, 99.5, 45.99, 3.25, {"1234568", "100/s", "3.2hps", "45s"}},
    };
    for (const HeaderCase& c : cases) {
        RankPanel panel;
        panel.resize(400, 100);
        feed(panel, fixture_fight(), c.total, c.dps, c.duration, c.hps);
        const auto header = test::record_paint(panel).texts_on(19);
        std::vector<QString> texts;
        for (const auto& text : header) texts.push_back(text.text);
        EXPECT_EQ(texts, c.texts) << c.total << " " << c.duration;
    }
}

TEST(RankPanelPaint, RowsInOrderWithFillWidthsAndTexts) {
    RankPanel panel;
    panel.resize(400, 300);
    feed(panel, fixture_fight(), 1000, 840.5, 65.3, 3.45);
    const test::PaintRecord record = test::record_paint(panel);

    struct Row {
        std::string name;
        QString pct;
        QString dmg;
        QString hits;
        int fill_w;
    };
    // bar_w 384: 60 % -> 230 px, 30 % -> 115 px, 10 % -> 38 px.
    const Row rows[] = {
        {YUNXIAO, "60%", "600", "112x", 230},
        {ZEL, "30%", "300", "50x", 115},
        {LYNN, "10%", "100", "20x", 38},
    };
    const auto fill_shapes = fills(record);
    ASSERT_EQ(fill_shapes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        const auto texts = record.texts_on(row_top(i) + 20);
        // Left to right these are name, hits, damage and share. The three figures are aligned by
        // their right ends, at fixed distances from the panel's right edge, so the columns line up
        // between rows whatever the numbers are.
        ASSERT_EQ(texts.size(), 4u) << i;
        EXPECT_EQ(texts[0].text, s(row.name));
        // The bar starts at 8, the avatar covers 11 to 33, and the name follows 10 px after it.
        EXPECT_EQ(texts[0].baseline.x(), 43);  // behind the avatar (own or fallback)
        EXPECT_EQ(texts[0].pen, char_color(row.name));
        EXPECT_EQ(texts[0].font.family(), FONT_ZH->family());
        EXPECT_EQ(texts[1].text, row.hits);
        EXPECT_EQ(texts[1].right(), 400 - 114);
        EXPECT_EQ(texts[1].pen, TEXT_DIM);
        EXPECT_EQ(texts[2].text, row.dmg);
        EXPECT_EQ(texts[2].right(), 400 - 56);
        EXPECT_EQ(texts[2].pen, TEXT_BRIGHT);
        EXPECT_EQ(texts[3].text, row.pct);
        EXPECT_EQ(texts[3].right(), 400 - 18);
        EXPECT_EQ(texts[3].pen, ACCENT);

        const auto& fill = fill_shapes[static_cast<size_t>(i)];
        EXPECT_EQ(fill.bounds, QRectF(8, row_top(i), row.fill_w, 28)) << i;
        const auto* gradient = static_cast<const QLinearGradient*>(fill.brush.gradient());
        // The gradient spans the fill and not the track, so a short bar also fades all the way
        // from alpha 90 to alpha 40.
        EXPECT_EQ(gradient->start(), QPointF(8, row_top(i)));
        EXPECT_EQ(gradient->finalStop(), QPointF(8 + row.fill_w, row_top(i)));
        EXPECT_EQ(gradient->stops().front().second, alpha_copy(char_color(row.name), 90));
        EXPECT_EQ(gradient->stops().back().second, alpha_copy(char_color(row.name), 40));
        EXPECT_EQ(fill.pen.style(), Qt::NoPen);
    }
    // MOB and the raw id are in the data too, but the known tab must not paint a fourth row for
    // them.
    EXPECT_TRUE(record.texts_on(row_top(3) + 20).empty());
    // The separator under the strip and a track per row.
    int tracks = 0;
    bool separator = false;
    for (const auto& shape : record.shapes) {
        // The y is compared with itself on purpose: a track is recognised by its colour, left
        // edge, width and height in whichever row it lies.
        if (shape.brush.color() == BAR_BG && shape.bounds == QRectF(8, shape.bounds.y(), 384, 28)) ++tracks;
        if (shape.brush.color() == SEP_COLOR && shape.bounds == QRectF(8, 28, 384, 1)) separator = true;
        EXPECT_EQ(shape.pen.style(), Qt::NoPen);
    }
    EXPECT_EQ(tracks, 3);
    EXPECT_TRUE(separator);
    // Avatars: Yunxiao's own, the fallback for the others, at (11, y + 3).
    ASSERT_EQ(record.pixmaps.size(), 3u);
    // 3 px above and below the 22 px picture centre it in the 28 px bar.
    EXPECT_EQ(record.pixmaps[0].target, QRectF(11, row_top(0) + 3, 22, 22));
}

// The damage and hits texts a bar shows ("" for a column left out).
std::vector<std::pair<QString, QString>> bar_figures(RankPanel& panel, size_t rows) {
    const test::PaintRecord record = test::record_paint(panel);
    std::vector<std::pair<QString, QString>> figures;
    for (size_t i = 0; i < rows; ++i) {
        std::pair<QString, QString> bar;
        // The columns are told apart by pen colour and not by position, because the position no
        // longer identifies them once the hits are left out. The name and the share have other
        // pens and are passed over.
        for (const auto& text : record.texts_on(row_top(static_cast<int>(i)) + 20)) {
            if (text.pen == TEXT_BRIGHT) bar.first = text.text;
            if (text.pen == TEXT_DIM) bar.second = text.text;
        }
        figures.push_back(bar);
    }
    return figures;
}

// The forms (damage whole or compact; hits whole, compact or left out)
// that every bar's texts agree with: empty when the bars differ.
std::vector<std::pair<int, int>> shared_forms(const std::vector<std::pair<QString, QString>>& figures,
                                              const std::vector<CharStats>& bars) {
    // Tries the 2 x 3 combinations and keeps those that fit every bar. The result is a list
    // because a figure that reads the same whole and compact fits more than one of them.
    std::vector<std::pair<int, int>> forms;
    for (int damage = 0; damage < 2; ++damage) {
        for (int hits = 0; hits < 3; ++hits) {
            bool all = true;
            for (size_t i = 0; i < bars.size(); ++i) {
                const double total = bars[i].total_f0;
                const double count = static_cast<double>(bars[i].hits);
                const QString damage_text = s(damage == 0 ? format_fixed(total, 0) : format_compact(total));
                // A hits column that is left out is expected as an empty string, which is what
                // bar_figures gives for a text it did not find.
                const QString hits_text = hits == 2 ? QString()
                                                    : s(hits == 0 ? std::to_string(bars[i].hits) : format_compact(count)) + "x";
                all = all && figures[i].first == damage_text && figures[i].second == hits_text;
            }
            if (all) forms.emplace_back(damage, hits);
        }
    }
    return forms;
}

// A long first bar over short ones: at every width the bars share one form,
// so a column shows in every bar or in none.
TEST(RankPanelPaint, EveryBarShowsTheSameColumnsInTheSameForms) {
    // One bar with long figures and two with short ones: chosen bar by bar, the forms would differ
    // as soon as the long figures no longer fit.
    const std::vector<CharStats> bars = {stats(1234567, 987654321098.0), stats(12345, 4321), stats(3, 99)};
    Fight fight;
    fight.order = {YUNXIAO, ZEL, LYNN};
    for (size_t i = 0; i < bars.size(); ++i) fight.data[fight.order[i]] = bars[i];
    // Starts at the panel's minimum width, where room is shortest, and goes up in small steps to
    // catch the widths at which the form changes.
    for (int width = 200; width <= 420; width += 10) {
        RankPanel panel;
        panel.resize(width, 300);
        // The total is the sum of the three bars, so the shares stay true.
        feed(panel, fight, 987654325518.0, 1e6, 600, 2.5);
        const auto figures = bar_figures(panel, bars.size());
        EXPECT_FALSE(shared_forms(figures, bars).empty())
            << width << " px: " << figures[0].second.toStdString() << " / " << figures[1].second.toStdString();
    }
}

// Two panels whose columns are shared (the sides of a comparison) choose
// one form for the bars of both, whichever of them changes; either one
// going undoes the link.
TEST(RankPanelPaint, PartnersShowTheSameColumnsInTheSameForms) {
    const CharStats wide_bar = stats(1234567, 987654321098.0);
    const CharStats narrow_bar = stats(12, 4321);
    Fight wide;
    wide.data[YUNXIAO] = wide_bar;
    wide.order = {YUNXIAO};
    Fight narrow;
    narrow.data[ZEL] = narrow_bar;
    narrow.order = {ZEL};
    const std::pair<int, int> whole{0, 0};
    // The pair 0, 0 must be among the forms that fit. It need not be the only one, as short
    // figures may also fit others.
    const auto reads_whole = [&](RankPanel& panel) {
        const auto forms = shared_forms(bar_figures(panel, 1), {narrow_bar});
        return std::find(forms.begin(), forms.end(), whole) != forms.end();
    };
    RankPanel a;
    RankPanel b;
    a.resize(270, 300);
    b.resize(270, 300);
    feed(b, narrow, 4321, 7, 600, 0.02);
    EXPECT_TRUE(reads_whole(b)) << "alone, the short figures read whole";
    // Only a is fed from here on. Any change in how b reads therefore comes through the link and
    // not from b's own data, which stays as short as before.
    a.share_columns_with(b);
    feed(a, wide, 987654321098.0, 1e6, 600, 2.5);
    auto both = bar_figures(a, 1);
    both.push_back(bar_figures(b, 1).front());
    const auto forms = shared_forms(both, {wide_bar, narrow_bar});
    EXPECT_FALSE(forms.empty()) << both[0].first.toStdString() << " / " << both[1].first.toStdString();
    EXPECT_FALSE(reads_whole(b)) << "the long figures need a shorter form at 270 px";

    // Linking c to b takes the place of the link between a and b. Once c is gone, b stands alone
    // again, and feeding a the long figures once more no longer shortens b.
    auto c = std::make_unique<RankPanel>();
    c->resize(270, 300);
    c->share_columns_with(b);
    // This is the reset of the unique_ptr: it destroys the panel, unlike the panel's own reset.
    // The survivor b has to drop the link and choose its form anew without being fed.
    c.reset();
    EXPECT_TRUE(reads_whole(b));
    feed(a, wide, 987654321098.0, 1e6, 600, 2.5);
    EXPECT_TRUE(reads_whole(b));
}

TEST(RankPanelPaint, UnknownTabShowsMobAndRawIds) {
    RankPanel panel;
    panel.resize(400, 300);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    Access::set_tab(panel, "unknown");
    const test::PaintRecord record = test::record_paint(panel);
    const auto first = record.texts_on(row_top(0) + 20);
    const auto second = record.texts_on(row_top(1) + 20);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(first[0].text, "MOB");
    // Names without a character use fixed colours: red for MOB and a light grey for raw ids.
    EXPECT_EQ(first[0].pen, QColor("#f55"));
    EXPECT_EQ(first[3].text, "5%");
    EXPECT_EQ(second[0].text, "10423");
    EXPECT_EQ(second[0].pen, QColor("#ccc"));
    EXPECT_EQ(second[3].text, "3%");
}

struct FillCase {
    const char* name;
    int width;
    double share_total;  // of a fight total of 1000
    std::optional<QRectF> fill;
    QString pct;
};

TEST(RankPanelPaint, FillWidthFromTheShareOfTheTotal) {
    // At 300 px the track is 300 - 16 = 284 wide. A share of 1 % would be 2.84 px, so it is raised
    // to 28, the bar height, below which the rounded ends would not fit. There is no upper limit:
    // 150 % of the 384 px track is 576. The text is rounded on its own, so 0.5 % reads "0%" beside
    // a visible fill.
    const FillCase cases[] = {
        {"1 % raised to a whole pill", 300, 10, QRectF(8, 32, 28, 28), "1%"},
        {"all the damage fills the track", 300, 1000, QRectF(8, 32, 284, 28), "100%"},
        {"above the total runs past the track", 400, 1500, QRectF(8, 32, 576, 28), "150%"},
        {"no damage, no fill", 300, 0, std::nullopt, "0%"},
        {"negative damage, no fill", 300, -20, std::nullopt, "-2%"},
        {"a tie at 0.5 % rounds to even", 300, 5, QRectF(8, 32, 28, 28), "0%"},
        {"a tie at 2.5 % rounds to even", 300, 25, QRectF(8, 32, 28, 28), "2%"},
    };
    for (const FillCase& c : cases) {
        RankPanel panel;
        panel.resize(c.width, 100);
        CharStatsMap data;
        data[YUNXIAO] = stats(1, c.share_total);
        panel.update_data(data, {YUNXIAO}, 1000);
        const test::PaintRecord record = test::record_paint(panel);
        const auto fill_shapes = fills(record);
        if (c.fill) {
            ASSERT_EQ(fill_shapes.size(), 1u) << c.name;
            EXPECT_EQ(fill_shapes[0].bounds, *c.fill) << c.name;
        } else {
            EXPECT_TRUE(fill_shapes.empty()) << c.name;
        }
        // The share is the rightmost text of the row and therefore the last one on its baseline,
        // 52.
        EXPECT_EQ(record.texts_on(52).back().text, c.pct) << c.name;
    }
}

TEST(RankPanelPaint, EmptyFightHasNoHeaderAndNoFills) {
    RankPanel panel;
    panel.resize(400, 200);
    Fight fight = fixture_fight();
    // Names and hits stay, so the rows are still painted. With a total of zero the share cannot be
    // worked out by division and has to read "0%".
    for (auto& [name, entry] : fight.data) entry.total_f0 = 0;
    feed(panel, fight, 0, 0, 12, 0);
    const test::PaintRecord record = test::record_paint(panel);
    EXPECT_TRUE(record.texts_on(19).empty());
    EXPECT_TRUE(fills(record).empty());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record.texts_on(row_top(i) + 20).back().text, "0%");
}

TEST(RankPanelPaint, NameHiddenAtTwoHundredSeventeenPixelsElidedAtTwoHundredEighteen) {
    // The name starts at 43, and at 218 px there are 13 px left for it before the figures. One
    // pixel less and it is dropped entirely, while the figures stay.
    RankPanel narrow;
    narrow.resize(217, 100);
    narrow.update_data({}, {YUNXIAO}, 0);
    auto texts = test::record_paint(narrow).texts_on(52);
    ASSERT_EQ(texts.size(), 3u);  // numbers only
    // The first text is now the hits count. It reads zero because the name is listed without
    // statistics.
    EXPECT_EQ(texts[0].text, "0x");

    RankPanel wider;
    wider.resize(218, 100);
    wider.update_data({}, {YUNXIAO}, 0);
    texts = test::record_paint(wider).texts_on(52);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].baseline.x(), 43);
    EXPECT_LE(QFontMetrics(*FONT_ZH).horizontalAdvance(texts[0].text), 13);
    EXPECT_EQ(texts[0].text, QFontMetrics(*FONT_ZH).elidedText(s(YUNXIAO), Qt::ElideRight, 13));
}

TEST(RankPanelPaint, WithoutAnyAvatarTheNameStartsAtTwenty) {
    // The empty base directory takes away the fallback picture as well, and LYNN has no avatar.
    // The name then moves into the free space, from 43 to 20.
    test::TempBaseDir base;  // no unknown.png: no fallback
    RankPanel panel;
    panel.resize(300, 100);
    panel.update_data({}, {LYNN}, 0);
    const test::PaintRecord record = test::record_paint(panel);
    EXPECT_TRUE(record.pixmaps.empty());
    ASSERT_EQ(record.texts_on(52).size(), 4u);
    EXPECT_EQ(record.texts_on(52).front().baseline.x(), 20);
}

TEST(RankPanelPaint, NamesFollowTheLocale) {
    RankPanel panel;
    panel.resize(400, 200);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    set_locale("en");
    // Changing the locale alone is not relied on to reach the panel: it is told to take over the
    // new names before painting.
    panel.refresh_locale();
    const auto texts = test::record_paint(panel).texts_on(52);
    // The locale is put back before the first assertion, because a failed ASSERT leaves the test
    // at once and later tests would run in English. The painted texts are already captured.
    set_locale("zh_TW");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "Yunxiao");
}

TEST(RankPanelPaint, FlashAlphaFromItsLevel) {
    // The alpha is 150 times the level with the fraction cut off: 0.05 gives 7.5 and so 7.
    const std::pair<double, int> cases[] = {{1.0, 150}, {0.5, 75}, {0.05, 7}};
    for (const auto& [level, alpha] : cases) {
        RankPanel panel;
        panel.resize(300, 100);
        panel.update_data({}, {YUNXIAO}, 0);
        panel.flash_bar(YUNXIAO);
        // Writes the level directly instead of ticking down to it, so the paint is checked without
        // depending on the fade.
        Access::flash(panel)[YUNXIAO] = level;
        int found = 0;
        for (const auto& shape : test::record_paint(panel).shapes) {
            // The colour is compared with its alpha, which separates the flash from other shapes
            // in the character's colour. It covers the whole track and not just the filled part.
            if (shape.brush.color() == alpha_copy(char_color(YUNXIAO), alpha)) {
                EXPECT_EQ(shape.bounds, QRectF(8, 32, 284, 28));
                ++found;
            }
        }
        EXPECT_EQ(found, 1) << level;
    }
}

TEST(RankPanelPaint, SelectionOutlineIsTheOnlyLineOnABar) {
    RankPanel panel;
    panel.resize(300, 200);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    panel.set_selected(ZEL);
    std::vector<test::RecordedShape> outlines;
    for (const auto& shape : test::record_paint(panel).shapes) {
        if (shape.pen.style() != Qt::NoPen) outlines.push_back(shape);
    }
    ASSERT_EQ(outlines.size(), 1u);
    // The outline lies 1 px inside the bar on each side: 284 - 2 = 282 wide and 28 - 2 = 26 high.
    // This keeps the 1.5 px line within the bar.
    EXPECT_EQ(outlines[0].bounds, QRectF(9, row_top(1) + 1, 282, 26));
    EXPECT_EQ(outlines[0].pen.color(), alpha_copy(char_color(ZEL), 160));
    EXPECT_DOUBLE_EQ(outlines[0].pen.widthF(), 1.5);
    EXPECT_EQ(outlines[0].brush.style(), Qt::NoBrush);

    // A selection not on this tab outlines nothing.
    panel.set_selected("MOB");
    for (const auto& shape : test::record_paint(panel).shapes) EXPECT_EQ(shape.pen.style(), Qt::NoPen);

    // On the image: the outline's left edge in the selected row only.
    panel.set_selected(ZEL);
    const QImage image = test::render_image(panel);
    // Both samples are taken at the outline's left edge, half-way down a 28 px bar. Row 0 is not
    // selected and serves as the comparison.
    const QColor outlined = image.pixelColor(9, static_cast<int>(row_top(1)) + 14);
    const QColor plain = image.pixelColor(9, static_cast<int>(row_top(0)) + 14);
    EXPECT_GT(std::abs(outlined.red() - plain.red()) + std::abs(outlined.green() - plain.green()), 30);
}

TEST(RankPanelPaint, PressedRowIsScaledAboutItsCentre) {
    RankPanel panel;
    panel.resize(300, 200);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    // The state is set by hand and not through a mouse press, so no animation is running that
    // could change the scale during the test.
    Access::pressed(panel) = ZEL;
    panel._set_press_scale(0.94);
    const test::PaintRecord record = test::record_paint(panel);
    std::vector<QRectF> tracks;
    for (const auto& shape : record.shapes) {
        if (shape.brush.color() == BAR_BG) tracks.push_back(shape.bounds);
    }
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0], QRectF(8, row_top(0), 284, 28));
    // For row 1 the centre is at 150, 77. The bar shrinks there from 284 x 28 to 266.96 x 26.32,
    // while the rows above and below keep their exact bounds.
    const QPointF centre(8 + 142.0, row_top(1) + 14.0);
    EXPECT_NEAR(tracks[1].width(), 284 * 0.94, 1e-9);
    EXPECT_NEAR(tracks[1].height(), 28 * 0.94, 1e-9);
    EXPECT_NEAR(tracks[1].center().x(), centre.x(), 1e-9);
    EXPECT_NEAR(tracks[1].center().y(), centre.y(), 1e-9);
    EXPECT_EQ(tracks[2], QRectF(8, row_top(2), 284, 28));

    // At 0.999 and above (the release overshoot) the row is drawn unscaled.
    panel._set_press_scale(1.006);
    for (const auto& shape : test::record_paint(panel).shapes) {
        if (shape.brush.color() == BAR_BG) {
            EXPECT_EQ(shape.bounds.width(), 284);
        }
    }
}

TEST(RankPanelPaint, BackgroundPictureReplacesTheTracks) {
    test::TempBaseDir base;
    test::write_png(base.path() / "assets" / "rank_bg.png", 100, 50, Qt::red);
    test::write_png(base.path() / "assets" / "unknown.png", 30, 30, Qt::magenta);
    RankPanel panel;
    // The height leaves exactly 200 px for the picture below the 32 px strip.
    panel.resize(300, 232);
    feed(panel, fixture_fight(), 1000, 0, 0, 0);
    panel.set_selected(YUNXIAO);
    const test::PaintRecord record = test::record_paint(panel);
    for (const auto& shape : record.shapes) EXPECT_NE(shape.brush.color(), BAR_BG);
    EXPECT_EQ(fills(record).size(), 3u);
    ASSERT_FALSE(record.pixmaps.empty());
    // The background has to be the first picture painted, or it would lie over the avatars.
    EXPECT_EQ(record.pixmaps[0].target, QRectF(0, 32, 300, 200));
    // Covering scale: 100 x 50 to cover 300 x 200 is 400 x 200, centred.
    const QImage image = test::render_image(panel);
    // The last bar ends at 122, so at 230 nothing but the background is painted. Its alpha is 0.15
    // * 255, about 38.
    const QColor behind = image.pixelColor(150, 230);
    EXPECT_EQ(behind.red(), 255);
    EXPECT_NEAR(behind.alpha(), 38, 2);  // opacity 0.15
    EXPECT_EQ(image.pixelColor(150, 10).alpha(), 0);  // no background of its own above
}

TEST(RankPanelPaint, PanelMinimumWidth) {
    RankPanel panel;
    // The width sweep over the shared columns starts at this value, so a smaller minimum would
    // leave widths that it does not try.
    EXPECT_EQ(panel.minimumWidth(), 200);
}

}  // namespace
}  // namespace vyx
