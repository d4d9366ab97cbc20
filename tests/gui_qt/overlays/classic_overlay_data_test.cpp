// The classic overlay behind its paint: rows from hits and updates, shares
// and DPS over the span, resets, the freeze of a saved fight, the combat
// state with its 500 ms check, the mouse, showing and shutdown.
#include "gui_qt/overlays/classic_overlay.h"

#include "overlay_fixture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using C = ClassicOverlayAccess;
using Row = ClassicOverlay::Row;
using test::ClassicTest;
using test::FakeClock;
using test::KENMEI;
using test::LYNN;
using test::NOVA;
using test::YUNXIAO;

// Fixes the size preset, because the tests compare exact pixels: the panel is then 400 wide, and
// 56 high without rows, 80 with one row and 152 with three.
class ClassicDataTest : public ClassicTest {
protected:
    ClassicDataTest() { classic.set_size("normal"); }
};

TEST_F(ClassicDataTest, AMobHitChangesNothing) {
    world.hit("MOB", "None", 3.0);
    EXPECT_FALSE(C::click_through(classic));
    EXPECT_EQ(C::last_hit_realtime(classic), 0.0);
    EXPECT_FALSE(C::first_hit_t(classic));
    // Set by hand, without a saved fight, to show that a mob's hit does not lift the freeze as a
    // character's hit does.
    C::frozen(classic) = true;
    world.hit("MOB", "None", 4.0);
    EXPECT_TRUE(C::frozen(classic)) << "no unfreeze";
}

TEST_F(ClassicDataTest, BeforeAnyHitThePanelIsNotInCombat) {
    EXPECT_FALSE(classic._in_combat());
    classic._check_combat();
    EXPECT_FALSE(C::click_through(classic));
}

TEST_F(ClassicDataTest, ACharacterHitIsClickThroughAtOnceAndTeachesCodenames) {
    // Two clocks are at work: the monotonic clock, here 50.0, decides whether the panel is in
    // combat, while the time passed with the hit, here 0.0, only measures the span for DPS.
    FakeClock::set_monotonic(50.0);
    world.hit(YUNXIAO, 0.0);
    EXPECT_TRUE(C::click_through(classic));
    ASSERT_NE(classic.windowHandle(), nullptr) << "made first: the panel was never shown";
    EXPECT_TRUE(classic.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(C::last_hit_realtime(classic), 50.0);
    EXPECT_EQ(C::first_hit_t(classic), 0.0) << "a fight time of 0.0 counts as set";
    EXPECT_EQ(C::last_hit_t(classic), 0.0);
    EXPECT_EQ(C::name_to_codename(classic).at(YUNXIAO.name), "yunxiao");
    world.hit(NOVA, 2.0);  // an entry without codename
    world.hit("10423", "10423", 3.0);  // an id the table lacks
    // Neither of the two later hits teaches a codename, yet both count for the span, whose end
    // moves on to 3.0 while its start stays at 0.0.
    EXPECT_EQ(C::name_to_codename(classic).size(), 1u);
    EXPECT_EQ(C::first_hit_t(classic), 0.0);
    EXPECT_EQ(C::last_hit_t(classic), 3.0);
}

TEST_F(ClassicDataTest, RowsByDamageWithSharesAndDpsOverTheSpan) {
    world.fake.add(LYNN.name, 5, 1000.0);
    world.fake.add("MOB", 50, 99999.0);
    world.fake.add(YUNXIAO.name, 5, 3000.0);
    world.fake.add(KENMEI.name, 5, 1000.0);
    // The damage comes from the totals in world.fake; the hits only set the span, here 12.0 - 2.0
    // = 10 s. LYNN has no hit of her own and still gets a DPS, since all rows share one span.
    world.hit(YUNXIAO, 2.0);
    world.hit(KENMEI, 12.0);
    world.update();
    // The mob's damage is left out of the total, which is 5000, so YUNXIAO has 3000 / 5000 = 60 %
    // and 3000 / 10 = 300 DPS. The two rows tied at 1000 keep the order in which they were added.
    const std::vector<Row> expected = {
        {YUNXIAO.name, 3000.0, 60.0, 300.0}, {LYNN.name, 1000.0, 20.0, 100.0}, {KENMEI.name, 1000.0, 20.0, 100.0}};
    EXPECT_EQ(C::rows(classic), expected);
    EXPECT_EQ(classic.size(), QSize(400, 152));
}

// With a single hit the span starts and ends at 5.0, and a length of zero gives a DPS of 0 rather
// than a division by zero. Shares do not need the span: 600 / 800 = 75 %.
TEST_F(ClassicDataTest, OneHitGivesNoDpsButShares) {
    world.fake.add(YUNXIAO.name, 1, 600.0);
    world.fake.add(KENMEI.name, 1, 200.0);
    world.hit(YUNXIAO, 5.0);
    world.update();
    ASSERT_EQ(C::rows(classic).size(), 2u);
    EXPECT_EQ(C::rows(classic)[0].dps, 0.0);
    EXPECT_EQ(C::rows(classic)[1].dps, 0.0);
    EXPECT_EQ(C::rows(classic)[0].ratio, 75.0);
}

// The row stays although nothing can be divided by a total of zero.
TEST_F(ClassicDataTest, AZeroTotalGivesZeroShares) {
    world.fake.add(YUNXIAO.name, 3, 0.0);
    world.update();
    ASSERT_EQ(C::rows(classic).size(), 1u);
    EXPECT_EQ(C::rows(classic)[0].ratio, 0.0);
}

TEST_F(ClassicDataTest, OnlyMobHitsShowNoRow) {
    world.fake.add("MOB", 10, 5000.0);
    world.update();
    EXPECT_TRUE(C::rows(classic).empty());
    EXPECT_EQ(classic.size(), QSize(400, 56));
}

// An update compares only the height with what the rows need: 999 differs from 80, so the full
// size is set again, while at 123 x 80 the height fits and the odd width stays. A reset sets the
// size in any case.
TEST_F(ClassicDataTest, UpdatesResizeOnlyOnAHeightChangeAndResetsAlways) {
    world.fake.add(YUNXIAO.name, 1, 10.0);
    world.update();
    classic.resize(400, 999);  // as if someone had stretched it
    world.update();
    EXPECT_EQ(classic.size(), QSize(400, 80));
    classic.resize(123, 80);
    world.update();
    EXPECT_EQ(classic.size(), QSize(123, 80)) << "same height: left alone";
    world.reset();
    EXPECT_EQ(classic.size(), QSize(400, 56));
    EXPECT_TRUE(C::rows(classic).empty());
    EXPECT_FALSE(C::first_hit_t(classic));
    EXPECT_FALSE(C::last_hit_t(classic));
}

// A reset clears the rows and the span but not the time of the last hit, so it does not end combat
// and the panel stays click-through.
TEST_F(ClassicDataTest, AResetKeepsWhatWasLearnedAndTheCombatState) {
    world.hit(YUNXIAO, 1.0);
    const double realtime = C::last_hit_realtime(classic);
    world.reset();
    EXPECT_EQ(C::last_hit_realtime(classic), realtime);
    EXPECT_EQ(C::name_to_codename(classic).size(), 1u);
    EXPECT_TRUE(C::click_through(classic));
}

TEST_F(ClassicDataTest, ASavedFightStaysUpUntilTheNextFightsFirstHit) {
    world.fake.add(YUNXIAO.name, 10, 5000.0);
    world.hit(YUNXIAO, 0.0);
    world.hit(YUNXIAO, 10.0);
    world.update();
    const auto saved = C::rows(classic);
    world.session(SessionAction::save_and_new);
    EXPECT_TRUE(C::frozen(classic));
    EXPECT_FALSE(C::click_through(classic)) << "takes the mouse at once";
    // Saving is followed by a reset and further updates, and the frozen panel has to ignore both
    // to keep the saved rows on screen.
    world.reset();
    // Empties the data and sets the snapshot count back to 0, so the check below shows that a
    // frozen panel does not even ask for a snapshot.
    world.fake = {};
    world.update();
    EXPECT_EQ(C::rows(classic), saved);
    EXPECT_EQ(world.fake.snapshots, 0);
    // The clock has not moved since the last hit, so the panel still counts as in combat; the
    // freeze has to win over that.
    classic._check_combat();
    EXPECT_FALSE(C::click_through(classic)) << "frozen: not click-through although in combat";

    world.hit(KENMEI, 20.0);
    EXPECT_FALSE(C::frozen(classic));
    EXPECT_EQ(C::first_hit_t(classic), 20.0) << "the span restarts";
    EXPECT_EQ(C::rows(classic), saved) << "until the next update";
    world.fake.add(KENMEI.name, 2, 800.0);
    world.hit(KENMEI, 24.0);
    world.update();
    // The new span is 24.0 - 20.0 = 4 s, so 800 damage gives 200 DPS; nothing of the saved fight
    // is mixed in.
    EXPECT_EQ(C::rows(classic), (std::vector<Row>{{KENMEI.name, 800.0, 100.0, 200.0}}));
}

// The start action alone clears nothing; the rows go only with the reset that follows it.
TEST_F(ClassicDataTest, AStartChangesNothingAndItsResetClears) {
    world.fake.add(YUNXIAO.name, 1, 10.0);
    world.update();
    world.session(SessionAction::start);
    EXPECT_FALSE(C::frozen(classic));
    EXPECT_EQ(C::rows(classic).size(), 1u);
    world.reset();
    EXPECT_TRUE(C::rows(classic).empty());
}

TEST_F(ClassicDataTest, CombatEndsAtTheFirstCheckFiveSecondsAfterTheLastHit) {
    world.hit(YUNXIAO, 0.0);
    FakeClock::advance(4.0);
    world.hit(YUNXIAO, 4.0);
    // Counted from the second hit, which restarted the five seconds; from the first one 8.9 s have
    // passed.
    FakeClock::advance(4.9);
    classic._check_combat();
    EXPECT_TRUE(C::click_through(classic));
    // Set from the stored time and not advanced by another 0.1, because summed decimals could
    // round to just beside 5.0 and miss the boundary.
    FakeClock::set_monotonic(C::last_hit_realtime(classic) + 5.0);  // exactly 5.0 s: out of combat
    EXPECT_FALSE(classic._in_combat());
    classic._check_combat();
    EXPECT_FALSE(C::click_through(classic));
    EXPECT_FALSE(classic.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
}

TEST_F(ClassicDataTest, ShutdownStopsTheCheckForGood) {
    // Started by hand so that there is a running timer for the shutdown to stop.
    C::timer(classic).start(500);
    world.hit(YUNXIAO, 0.0);
    classic.shutdown();
    // A second shutdown has to be harmless, since closing the panel also shuts it down.
    classic.shutdown();
    EXPECT_TRUE(classic.is_shut_down());
    EXPECT_FALSE(C::timer(classic).isActive());
    // Ten seconds is past the five-second limit, so a working check would end the click-through
    // state here.
    FakeClock::advance(10.0);
    classic._check_combat();
    EXPECT_TRUE(C::click_through(classic)) << "the check does nothing once shut down";
    classic.show();
    EXPECT_TRUE(classic.close());
    EXPECT_FALSE(classic.isVisible());
}

TEST_F(ClassicDataTest, ClosingShutsThePanelDown) {
    classic.show();
    EXPECT_TRUE(classic.close());
    EXPECT_TRUE(C::shutting_down(classic));
}

// Delivers a mouse event straight to the widget, so the panel need not be shown and click-through
// does not swallow it. The local position is derived from the global one and the widget's current
// place. The argument button is the one that changed, and buttons are those held down.
void send_mouse(QWidget& widget, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(global - widget.frameGeometry().topLeft()), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST_F(ClassicDataTest, LeftDragFollowsFromTheFirstMoveAndAnyReleaseEndsIt) {
    // Pressing at (110, 110) grabs the panel 10 px in from its corner on both axes, and each move
    // puts the corner at the pointer minus that offset: (150, 160) gives (140, 150).
    classic.move(100, 100);
    send_mouse(classic, QEvent::MouseButtonPress, {110, 110}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(classic, QEvent::MouseMove, {111, 110}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(classic.pos(), QPoint(101, 100)) << "no threshold";
    send_mouse(classic, QEvent::MouseMove, {150, 160}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(classic.pos(), QPoint(140, 150));
    send_mouse(classic, QEvent::MouseMove, {170, 160}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(classic.pos(), QPoint(140, 150)) << "only with the left button held";
    // The right button is released while the left one is still held, and the drag must end all the
    // same.
    send_mouse(classic, QEvent::MouseButtonRelease, {150, 160}, Qt::RightButton, Qt::LeftButton);
    send_mouse(classic, QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(classic.pos(), QPoint(140, 150)) << "any release ends the drag";
}

TEST_F(ClassicDataTest, RightPressPopsTheMenuMiddlePressDoesNothing) {
    classic.move(100, 100);
    // Without a menu set, a right press must simply do nothing.
    send_mouse(classic, QEvent::MouseButtonPress, {110, 110}, Qt::RightButton, Qt::RightButton);  // no menu
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    classic.set_context_menu(&menu);
    EXPECT_EQ(classic.context_menu(), &menu);
    send_mouse(classic, QEvent::MouseButtonPress, {110, 110}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_FALSE(menu.isVisible());
    // Moves with the left button held, which would shift the panel if the middle press had
    // recorded a grab point.
    send_mouse(classic, QEvent::MouseMove, {150, 150}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(classic.pos(), QPoint(100, 100)) << "a middle press starts no drag";
    send_mouse(classic, QEvent::MouseButtonPress, {120, 130}, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(120, 130));
    menu.hide();
}

TEST_F(ClassicDataTest, ShowingPutsTheClickThroughStateBack) {
    world.hit(YUNXIAO, 0.0);
    // Replaces the whole set of window flags and so drops the click-through one, although the
    // panel is still in combat.
    classic.setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool);
    classic.show();
    ASSERT_NE(classic.windowHandle(), nullptr);
    // No combat check ran in between, so it must have been show() that restored the flag.
    EXPECT_TRUE(classic.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    classic.hide();
}

}  // namespace
}  // namespace vyx
