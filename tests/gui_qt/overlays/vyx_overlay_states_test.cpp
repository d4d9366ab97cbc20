// The card overlay in time: the easing functions, the window sizes per
// tick while it opens and closes, the combat time-out, the click preview,
// the drag threshold, click-through, the timer interval and shutdown.
#include "gui_qt/overlays/vyx_overlay.h"

#include "overlay_fixture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using A = VyxOverlayAccess;
using O = VyxOverlay;
using test::CardTest;
using test::FakeClock;

// Fixes the two curves the size tests below rely on. _stage maps blend from start..end to 0..1 in
// a straight line and clamps outside it: (0.45 - 0.25) / (0.65 - 0.25) = 0.5. With start equal to
// end it becomes a step, still 0 at the bound itself and 1 past it.
TEST(CardEasing, StageAndEaseOut) {
    struct Case {
        double blend, start, end, expected;
    };
    const Case stages[] = {
        {0.5, 0.5, 0.5, 0.0},  // bounds tested before dividing
        {0.6, 0.5, 0.5, 1.0},  {0.4, 0.5, 0.5, 0.0}, {0.0, 0.0, 0.15, 0.0},  {0.15, 0.0, 0.15, 1.0},
        {0.075, 0.0, 0.15, 0.5}, {0.45, 0.25, 0.65, 0.5}, {-1.0, 0.0, 1.0, 0.0}, {2.0, 0.0, 1.0, 1.0},
    };
    for (const Case& c : stages) {
        EXPECT_DOUBLE_EQ(_stage(c.blend, c.start, c.end), c.expected) << c.blend << " " << c.start << " " << c.end;
    }
    // These values fit 1 - (1 - x)^2. An argument past 1 makes the result fall again, so it has to
    // be clamped beforehand, as _stage does.
    EXPECT_DOUBLE_EQ(_ease_out(0.5), 0.75);
    EXPECT_DOUBLE_EQ(_ease_out(0.0), 0.0);
    EXPECT_DOUBLE_EQ(_ease_out(1.0), 1.0);
    EXPECT_DOUBLE_EQ(_ease_out(2.0), 0.0) << "not clamped";
}

// Each tick adds the timer interval to transition_t, and the window grows during the first 0.15 of
// the progress. At 0.1 the stage is 0.667, eased 0.889, so the width is 80 + 396 x 0.889 = 432 and
// the height 138.67, cut to 138.
TEST_F(CardTest, ExpansionSizesPerTick) {
    ticks(1);  // an idle card ticks at 100 ms
    ASSERT_EQ(A::timer(card).interval(), 100);
    world.hit(test::YUNXIAO, 0.0);
    ASSERT_EQ(state(), O::STATE_EXPAND);
    // The first tick still counts the idle interval.
    ticks(1);
    EXPECT_EQ(card.size(), QSize(432, 138));
    EXPECT_DOUBLE_EQ(A::transition_t(card), 0.1);
    EXPECT_EQ(A::timer(card).interval(), 33);
    // 0.133 / 0.15 = 0.887 eases to 0.987, which gives 470.9 x 145.2 before the cut to whole
    // pixels.
    ticks(1);
    EXPECT_EQ(card.size(), QSize(470, 145));
    ticks(1);  // progress 0.166: past 15 %
    EXPECT_EQ(card.size(), QSize(476, 146));
    // The window keeps its full size while the content fades in; at
    // progress 1.0 (0.1 + 28 x 0.033 = 1.024) the card is in combat.
    ticks(25);
    // 28 ticks make 0.1 + 27 x 0.033 = 0.991, one tick short of the end.
    EXPECT_EQ(state(), O::STATE_EXPAND);
    ticks(1);
    EXPECT_EQ(state(), O::STATE_COMBAT);
    EXPECT_EQ(card.size(), QSize(476, 146));
}

TEST_F(CardTest, CollapseSizesPerTick) {
    A::state(card) = O::STATE_COMBAT;
    card.resize(476, 146);
    ticks(1);  // interval 33 in combat
    ASSERT_EQ(A::timer(card).interval(), 33);
    A::last_hit_realtime(card) = FakeClock::monotonic();
    FakeClock::advance(5.01);
    ticks(1);
    // This tick only switches the state. The shrinking starts with the next one, so the three
    // sizes below belong to 1, 2 and 3 intervals.
    ASSERT_EQ(state(), O::STATE_COLLAPSE);
    // The sizes fit 476 - 396 p^2 and 146 - 66 p^2 with p = elapsed / 0.4, the mirror image of the
    // expansion's curve. The second tick has p = 0.165 and p^2 = 0.0272, which gives 465.2 x
    // 144.2.
    const QSize expected[] = {{473, 145}, {465, 144}, {451, 141}};
    for (const QSize& size : expected) {
        ticks(1);
        EXPECT_EQ(card.size(), size);
    }
    ticks(9);
    EXPECT_EQ(state(), O::STATE_COLLAPSE) << "12 ticks: 0.396 s";
    // The 13th interval reaches 0.429 s. The same tick sets the exact badge size and slows the
    // timer down.
    ticks(1);
    EXPECT_EQ(state(), O::STATE_IDLE);
    EXPECT_EQ(card.size(), QSize(80, 80));
    EXPECT_EQ(A::timer(card).interval(), 100);
}

TEST_F(CardTest, CombatTimesOutOnlyAfterMoreThanFiveSeconds) {
    world.hit(test::YUNXIAO, 0.0);
    // No idle tick came first, so these count 33 ms each: 1.32 s, enough to finish the expansion.
    ticks(40);
    ASSERT_EQ(state(), O::STATE_COMBAT);
    // Set relative to the recorded hit, so that the boundary itself is tested: the comparison with
    // 5 seconds is strict.
    FakeClock::set_monotonic(A::last_hit_realtime(card) + 5.0);
    ticks(1);
    EXPECT_EQ(state(), O::STATE_COMBAT) << "exactly 5.0 s";
    FakeClock::advance(0.001);
    ticks(1);
    EXPECT_EQ(state(), O::STATE_COLLAPSE);
}

// A hit during EXPAND must leave transition_t alone, or a steady stream of hits would keep the
// card from reaching combat. A hit during COLLAPSE starts a new expansion at 0.
TEST_F(CardTest, HitsDuringAnExpansionDoNotRestartItAndHitsDuringACollapseReopen) {
    ticks(1);
    world.hit(test::YUNXIAO, 0.0);
    ticks(3);
    const double progress = A::transition_t(card);
    world.hit(test::YUNXIAO, 0.5);
    EXPECT_EQ(state(), O::STATE_EXPAND);
    EXPECT_EQ(A::transition_t(card), progress);
    ticks(40);
    FakeClock::advance(6.0);
    // The first of these ticks notices the time-out, the other two shrink the window.
    ticks(3);
    ASSERT_EQ(state(), O::STATE_COLLAPSE);
    world.hit(test::YUNXIAO, 7.0);
    EXPECT_EQ(state(), O::STATE_EXPAND);
    EXPECT_EQ(A::transition_t(card), 0.0);
    ticks(1);
    // The size interpolation starts again from the idle size.
    EXPECT_EQ(card.size(), QSize(int(80 + 396 * _ease_out(0.033 / 0.15)), int(80 + 66 * _ease_out(0.033 / 0.15))));
}

TEST_F(CardTest, PartyRowsChangeTheTargetOfARunningExpansion) {
    ticks(1);
    world.hit(test::YUNXIAO, 0.0);
    // Raised after the expansion has begun, so a tick has to read h_combat afresh. A target copied
    // at the hit would end at 146.
    A::h_combat(card) = 226;
    ticks(3);
    EXPECT_EQ(card.size(), QSize(476, 226));
}

TEST_F(CardTest, TickStepsPhaseFlashesAndShake) {
    A::switch_flash_t(card) = 1.0;
    A::dmg_shake_t(card) = 1.0;
    A::click_flash(card) = true;
    A::state(card) = O::STATE_COMBAT;
    // The decay per tick is a rate times this interval, 3 per second for the flash and 5 for the
    // shake, so the expected numbers need it at 33.
    A::timer(card).setInterval(33);
    ticks(1);
    EXPECT_FALSE(A::click_flash(card));
    EXPECT_DOUBLE_EQ(A::anim_phase(card), 0.03);
    EXPECT_DOUBLE_EQ(A::switch_flash_t(card), 1.0 - 3 * 0.033);
    EXPECT_DOUBLE_EQ(A::dmg_shake_t(card), 1.0 - 5 * 0.033);
    // After 11 ticks the plain sums would be 1 - 1.089 and 1 - 1.815. Both values stop at 0
    // instead of turning negative.
    ticks(10);
    EXPECT_EQ(A::switch_flash_t(card), 0.0);
    EXPECT_EQ(A::dmg_shake_t(card), 0.0);
    // The phase wraps once past 200 pi.
    A::anim_phase(card) = 200 * std::numbers::pi - 0.01;
    ticks(1);
    // The phase goes to 0 itself, not to the 0.02 left over.
    EXPECT_EQ(A::anim_phase(card), 0.0);
}

// A mouse event with its global position (the card sits at 100, 100).
void send_mouse(QWidget& widget, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The local position is worked out from where the widget is now, so both positions still agree
    // after a drag has moved the card. sendEvent delivers at once and needs no shown window.
    QMouseEvent event(type, QPointF(global - widget.frameGeometry().topLeft()), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void press(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    send_mouse(w, QEvent::MouseButtonPress, at, button, button);
}
// The left button is reported as held whether or not a press came before. Where a test expects no
// movement, the card must therefore go by its own record of the press.
void move_to(QWidget& w, QPoint at) { send_mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void release(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    send_mouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// The click acts on release and jumps straight to the full size, with no EXPAND in between.
// Opening and closing both raise click_flash, which the next tick clears.
TEST_F(CardTest, AClickOnTheBadgeShowsAPreviewAndASecondOneReturnsToIdle) {
    card.move(100, 100);
    ticks(1);
    press(card, {120, 120});
    release(card, {120, 120});
    EXPECT_EQ(state(), O::STATE_COMBAT);
    EXPECT_TRUE(A::preview_active(card));
    EXPECT_TRUE(A::click_flash(card));
    EXPECT_EQ(card.size(), QSize(476, 146));
    ticks(1);
    EXPECT_FALSE(A::click_flash(card));
    EXPECT_FALSE(A::click_through(card)) << "a preview takes the mouse";
    // No time-out for a preview.
    FakeClock::advance(60.0);
    ticks(5);
    EXPECT_EQ(state(), O::STATE_COMBAT);
    press(card, {120, 120});
    release(card, {120, 120});
    EXPECT_EQ(state(), O::STATE_IDLE);
    EXPECT_FALSE(A::preview_active(card));
    EXPECT_TRUE(A::click_flash(card));
    EXPECT_EQ(card.size(), QSize(80, 80));
}

// The threshold is taken on each axis by itself: (5, 5) is about 7 px along the diagonal and still
// counts as a click.
TEST_F(CardTest, DragThresholdIsMoreThanFivePixels) {
    card.move(100, 100);
    ticks(1);
    press(card, {110, 110});
    move_to(card, {115, 115});
    EXPECT_EQ(card.pos(), QPoint(100, 100)) << "5 px on both axes is no drag";
    release(card, {115, 115});
    EXPECT_EQ(state(), O::STATE_COMBAT) << "and the release is a click";
    // Closes the preview that the first click opened, so the drag starts from the idle badge.
    press(card, {110, 110});
    release(card, {110, 110});
    ASSERT_EQ(state(), O::STATE_IDLE);

    press(card, {110, 110});
    // Once a drag starts, the card follows by the whole offset from the press, the first 6 px
    // included. Later (150, 90) - (110, 110) = (40, -20) takes it from (100, 100) to (140, 80).
    move_to(card, {116, 110});
    EXPECT_EQ(card.pos(), QPoint(106, 100)) << "6 px starts the drag";
    move_to(card, {150, 90});
    EXPECT_EQ(card.pos(), QPoint(140, 80));
    release(card, {150, 90});
    EXPECT_EQ(state(), O::STATE_IDLE) << "a drag's release changes no state";
    // Moves without a held press do nothing.
    move_to(card, {300, 300});
    EXPECT_EQ(card.pos(), QPoint(140, 80));
}

TEST_F(CardTest, ClicksDuringTransitionsDoNothingAndOtherButtonsEndThePress) {
    card.move(100, 100);
    ticks(1);
    world.hit(test::YUNXIAO, 0.0);
    ticks(2);
    press(card, {110, 110});
    release(card, {110, 110});
    EXPECT_EQ(state(), O::STATE_EXPAND);
    // A middle release ends the held left press.
    press(card, {110, 110});
    release(card, {110, 110}, Qt::MiddleButton);
    move_to(card, {200, 200});
    EXPECT_EQ(card.pos(), QPoint(100, 100));
}

// The press must open the menu without blocking, since the checks run while it is still up. Both
// menus live on the test's stack, so the card may keep a pointer but must not delete them.
TEST_F(CardTest, RightPressPopsTheMenuUpWhenThereIsOne) {
    card.move(100, 100);
    press(card, {120, 130}, Qt::RightButton);  // no menu: nothing
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    card.set_context_menu(&menu);
    EXPECT_EQ(card.context_menu(), &menu);
    press(card, {120, 130}, Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(120, 130));
    menu.hide();
    QMenu other;
    card.set_context_menu(&other);
    EXPECT_EQ(card.context_menu(), &other) << "replaced";
}

TEST_F(CardTest, ClickThroughExactlyWhileAFightRunsAndNotFrozenOrPreviewed) {
    struct Case {
        int state;
        bool frozen;
        bool preview;
        bool expected;
    };
    const Case cases[] = {
        {O::STATE_IDLE, false, false, false},    {O::STATE_EXPAND, false, false, true},
        {O::STATE_COMBAT, false, false, true},   {O::STATE_COLLAPSE, false, false, true},
        {O::STATE_COMBAT, true, false, false},   {O::STATE_COMBAT, false, true, false},
        {O::STATE_EXPAND, true, false, false},   {O::STATE_COLLAPSE, false, true, false},
    };
    // A fresh hit time keeps the COMBAT rows from timing out.
    A::last_hit_realtime(card) = FakeClock::monotonic();
    for (const Case& c : cases) {
        A::state(card) = c.state;
        A::frozen(card) = c.frozen;
        A::preview_active(card) = c.preview;
        // Restarted for each row, so that the single tick can't finish an expansion or a collapse
        // and change the state under test.
        A::transition_t(card) = 0.0;
        ticks(1);
        EXPECT_EQ(A::click_through(card), c.expected) << c.state << c.frozen << c.preview;
        // The native window is made at the first change, the card never shown.
        if (card.windowHandle() == nullptr) {
            // The leading idle row gets here, as nothing has changed yet. Once a row has turned
            // click-through on, the window exists, and the later false rows check that the flag is
            // taken off again.
            EXPECT_FALSE(c.expected);
            continue;
        }
        EXPECT_EQ(card.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput), c.expected);
    }
}

// No tick runs after setWindowFlags, so showing the card has to restore the input flag.
// click_through is still true by then, and code that acts only on a changed value would skip it.
TEST_F(CardTest, ClickThroughIsPutBackOnANewNativeWindow) {
    world.hit(test::YUNXIAO, 0.0);
    ticks(1);
    ASSERT_TRUE(A::click_through(card));
    card.show();
    EXPECT_TRUE(card.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    // A new native window made from flags without it (as a flag change by
    // anyone else makes) gets it back when shown.
    card.setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool);
    card.show();
    ASSERT_NE(card.windowHandle(), nullptr);
    EXPECT_TRUE(card.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
}

// The hit ends the preview but keeps COMBAT, as the card already has its full size. From then on
// the ordinary rules hold, and the five seconds run from this hit.
TEST_F(CardTest, APreviewBecomesALiveCardOnAHitAndTimesOutAfterIt) {
    card.move(100, 100);
    ticks(1);
    press(card, {110, 110});
    release(card, {110, 110});
    ASSERT_TRUE(A::preview_active(card));
    world.hit(test::YUNXIAO, 0.0);
    EXPECT_FALSE(A::preview_active(card));
    EXPECT_EQ(state(), O::STATE_COMBAT) << "no expansion";
    ticks(1);
    EXPECT_TRUE(A::click_through(card));
    FakeClock::advance(5.5);
    ticks(1);
    EXPECT_EQ(state(), O::STATE_COLLAPSE);
}

// A reset collapses a live card in COMBAT, but lets an expansion run to its end and leaves a
// preview open, although a preview is in COMBAT too.
TEST_F(CardTest, ResetsLeaveExpansionsAndPreviewsAlone) {
    ticks(1);
    world.hit(test::YUNXIAO, 0.0);
    ticks(2);
    world.reset();
    EXPECT_EQ(state(), O::STATE_EXPAND);
    ticks(40);
    EXPECT_EQ(state(), O::STATE_COMBAT);
    world.reset();
    EXPECT_EQ(state(), O::STATE_COLLAPSE) << "a reset in combat collapses";

    // 20 x 0.033 = 0.66 s ends the collapse, so the click below meets an idle badge.
    ticks(20);
    card.move(0, 0);
    press(card, {5, 5});
    release(card, {5, 5});
    ASSERT_TRUE(A::preview_active(card));
    world.reset();
    EXPECT_EQ(state(), O::STATE_COMBAT);
    EXPECT_TRUE(A::preview_active(card));
}

TEST_F(CardTest, AFrozenCardHoldsItsResultTakesClicksAndStaysFrozenInIdle) {
    card.move(100, 100);
    world.hit(test::YUNXIAO, 0.0);
    ticks(40);
    world.session(SessionAction::save_and_end);
    // No tick has run since the session event, so its handler must make the card clickable itself.
    EXPECT_FALSE(A::click_through(card)) << "off at once";
    FakeClock::advance(3600.0);
    ticks(10);
    EXPECT_EQ(state(), O::STATE_COMBAT);
    press(card, {110, 110});
    release(card, {110, 110});
    EXPECT_EQ(state(), O::STATE_IDLE);
    EXPECT_TRUE(A::frozen(card));
    EXPECT_FALSE(A::preview_active(card));
}

TEST_F(CardTest, TheIntervalFollowsTheState) {
    EXPECT_EQ(A::timer(card).interval(), 33);
    ticks(1);
    EXPECT_EQ(A::timer(card).interval(), 100);
    world.hit(test::YUNXIAO, 0.0);
    ticks(1);
    EXPECT_EQ(A::timer(card).interval(), 33);
    // A running timer keeps its schedule in a steady state.
    A::timer(card).start();
    const int remaining = A::timer(card).remainingTime();
    // Setting the interval of a running QTimer restarts its countdown, so a tick may do so only
    // when the value differs.
    ticks(1);
    EXPECT_TRUE(A::timer(card).isActive());
    EXPECT_LE(A::timer(card).remainingTime(), remaining) << "not restarted";
    A::timer(card).stop();
}

}  // namespace
}  // namespace vyx
