/*
 * Feeds hits grouped by character into a panel, which merges them by time, holds them until a
 * throttle timer fires and then hands them to its canvas, either as a whole list or as a tail
 * added to what the canvas holds. The tests look at the waiting list, fire the throttle by hand
 * and compare the result with a plain merge computed here. Others step the collapse animation tick
 * by tick, press the header and check layout and locale. One test waits on real time; the rest do
 * the timers' work directly, so they do not depend on the machine's speed.
 */
#include "gui_qt/panels/ecg_panel.h"

#include "engine/settings/i18n.h"

#include "panel_fixture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vyx {

// Opens the panel's internal timers, waiting lists and labels to the tests. The timers come back
// as plain references, so a test can stop one and then call the step or flush that its timeout
// would have run.
struct EcgPanelAccess {
    static QTimer& throttle(EcgPanel& panel) { return panel._throttle_timer; }
    static QTimer& anim(EcgPanel& panel) { return panel._anim_timer; }
    static void anim_step(EcgPanel& panel) { panel._anim_step(); }
    static void flush(EcgPanel& panel) { panel._flush_pending(); }
    static const std::optional<HitList>& pending(EcgPanel& panel) { return panel._pending_hits; }
    static const std::optional<HitList>& tail(EcgPanel& panel) { return panel._pending_tail; }
    // The list the canvas will hold after the next delivery.
    static HitList pending_list(EcgPanel& panel) {
        // A whole list replaces what the canvas holds, so it wins. Without one the tail goes after
        // the canvas's present hits, and with neither the canvas's list stands as it is.
        if (panel._pending_hits) return *panel._pending_hits;
        HitList list = panel.canvas()->hits();
        if (panel._pending_tail) list.insert(list.end(), panel._pending_tail->begin(), panel._pending_tail->end());
        return list;
    }
    static QLabel* title(EcgPanel& panel) { return panel._title; }
    static QLabel* sign(EcgPanel& panel) { return panel._toggle_lbl; }
};

namespace {

using Access = EcgPanelAccess;
using test::LYNN;
using test::make_hit;
using test::YUNXIAO;
using test::ZEL;

// The sign label uses U+2212, the true minus sign; comparing it with an ASCII hyphen would fail.
const QString MINUS = QString(QChar(0x2212));

HitStore store_of(std::initializer_list<std::pair<std::string, HitList>> entries) {
    HitStore store;
    for (const auto& [name, hits] : entries) store[name] = hits;
    return store;
}

// One hit whose time doubles as a tag: after a delivery the elapsed value on the canvas tells
// which of several updates got through.
HitStore small_store(double at = 1.0) { return store_of({{YUNXIAO, {make_hit(YUNXIAO, at, 100)}}}); }

// sendEvent delivers before it returns, so the caller can check the effect on the next line. It
// also goes through Qt's usual dispatch, where a mouse event that a child widget ignores travels
// on to its parent.
void press(QWidget& widget, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress) {
    const QPointF pos(5, 5);
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// QLabel is a QFrame as well, so this relies on findChild looking at direct children before it
// descends: the header has to be found before the labels inside it.
QFrame* header_of(EcgPanel& panel) { return panel.findChild<QFrame*>(); }

// What the single-shot throttle's timeout does.
void fire_throttle(EcgPanel& panel) {
    // A single-shot timer is already inactive when its timeout runs. Stopping it first gives the
    // flush the same state and keeps the real timeout from delivering a second time later.
    Access::throttle(panel).stop();
    Access::flush(panel);
}

// Steps the animation by hand until the panel stops its own timer, noting the canvas height after
// each step, the stopping one included. The limit of 50 ends the loop if the timer is never
// stopped.
std::vector<int> run_animation(EcgPanel& panel) {
    std::vector<int> heights;
    while (Access::anim(panel).isActive() && heights.size() < 50) {
        Access::anim_step(panel);
        heights.push_back(panel.canvas()->height());
    }
    return heights;
}

// The times are A 1 and 3, B 2 and 1, and one B record with no time, which counts as 0. B's list
// is out of order, so appending lists is not enough. At 1.0 the A hit comes before the B hit
// because A stands first in the store.
TEST(EcgPanelMerge, AllButMobByTimeWithTiesInStoreOrder) {
    EcgPanel panel;
    const HitPtr a1 = make_hit("A", 1.0, 10);
    const HitPtr a2 = make_hit("A", 3.0, 10);
    const HitPtr m = make_hit("MOB", 2.0, 10);
    const HitPtr b1 = make_hit("B", 2.0, 10);
    const HitPtr b2 = make_hit("B", 1.0, 10);
    auto untimed = std::make_shared<HitRecord>();  // read back without elapsed
    untimed->char_name = "B";
    untimed->f0_bits = 0x41200000;  // 10.0f
    panel.update_hits(store_of({{"A", {a1, a2}}, {"MOB", {m}}, {"B", {b1, b2, untimed}}}));
    ASSERT_TRUE(Access::pending(panel).has_value());
    // The records themselves, not copies.
    EXPECT_EQ(*Access::pending(panel), (HitList{untimed, a1, b2, b1, a2}));
    fire_throttle(panel);
    EXPECT_EQ(panel.canvas()->hits(), (HitList{untimed, a1, b2, b1, a2}));
    EXPECT_FALSE(Access::pending(panel).has_value());
}

// A damaged report may carry a time that is not a number: it sorts as 0
// instead of breaking the sort's order.
TEST(EcgPanelMerge, TimesThatAreNotNumbersCountAsZero) {
    EcgPanel panel;
    const HitPtr late = make_hit("A", 5.0, 10);
    // A comparison with NaN is false both ways, so NaN would look equal to 1.0 and to 5.0 at once.
    // std::stable_sort needs a consistent order, which is why such times have to become a number
    // first.
    const HitPtr broken = make_hit("A", std::nan(""), 10);
    const HitPtr early = make_hit("B", 1.0, 10);
    const HitPtr endless = make_hit("B", std::numeric_limits<double>::infinity(), 10);
    HitList many;
    // Every third time is NaN and the others fall from 199 down to 1, so the list is both damaged
    // and in reverse order. With 200 entries a sort has ample room to go wrong.
    for (int i = 0; i < 200; ++i) many.push_back(make_hit("C", i % 3 == 0 ? std::nan("") : 200.0 - i, 10));
    panel.update_hits(store_of({{"A", {late, broken}}, {"B", {early, endless}}, {"C", many}}));
    fire_throttle(panel);
    const HitList& shown = panel.canvas()->hits();
    ASSERT_EQ(shown.size(), 204u);
    EXPECT_EQ(shown[0], broken);
    EXPECT_EQ(shown[1], endless);  // infinity too, in store order
    EXPECT_EQ(shown.back(), many[1]);  // 199 s
    for (const auto& bar : panel.canvas()->bars()) ASSERT_TRUE(std::isfinite(bar.x));
    EXPECT_EQ(panel.canvas()->bars().front().x, 40);
    // The span runs from the broken times at 0 to the latest hit at 199 s. At 30 px per second
    // with 40 px on either side that gives 6050 px.
    EXPECT_EQ(panel.canvas()->content_width(), 40 + 199 * 30 + 40);
}

// What a whole merge gives: every character but MOB, stably by time.
HitList whole_merge(const HitStore& store) {
    // The yardstick for the panel's shortcuts: it concatenates the lists in store order, skips
    // null records and sorts once, with no memory of earlier stores.
    HitList merged;
    for (const auto& [name, hits] : store) {
        if (name == "MOB") continue;
        for (const HitPtr& hit : hits) {
            if (hit) merged.push_back(hit);
        }
    }
    // Stability carries the tie rule. Equal times keep the order of concatenation, which is store
    // order first and then the order within a character's list.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const HitPtr& a, const HitPtr& b) { return hit_elapsed(*a) < hit_elapsed(*b); });
    return merged;
}

HitStore without(const HitStore& store, const std::string& name) {
    HitStore rest;
    for (const auto& [key, hits] : store) {
        if (key != name) rest[key] = hits;
    }
    return rest;
}

// A live fight: each store is the one before with hits added, dropped or
// changed. Stores that only add hits after every hit merged so far take the
// appending road; whatever the change, the canvas ends with the list a
// whole merge gives.
TEST(EcgPanelMerge, LiveStoresReachTheCanvasAsWholeMerges) {
    EcgPanel panel;
    HitStore store = store_of({{YUNXIAO, {make_hit(YUNXIAO, 1.0, 10), make_hit(YUNXIAO, 2.0, 10)}},
                               {"MOB", {make_hit("MOB", 1.2, 10)}},
                               {ZEL, {make_hit(ZEL, 1.5, 10), make_hit(ZEL, 1.5, 0)}}});
    panel.update_hits(store);
    // Nothing has been merged before, so there is no list to append to and the first store has to
    // wait as a whole list.
    EXPECT_FALSE(Access::tail(panel).has_value());
    fire_throttle(panel);
    // One change to the running store. The appends flag says whether the panel should hold a tail
    // afterwards; with deliver false the throttle is not fired, so the next step meets hits that
    // are still waiting.
    struct Step {
        const char* name;
        std::function<void(HitStore&)> change;
        bool appends;
        bool deliver = true;
    };
    // The order of the steps matters, as each builds on the last. Before the tie step the newest
    // merged hit is Zel's at 3.6; the MOB hit at 4.0 does not count because MOB is left out. A
    // further hit at 3.6 could belong before Zel's by store order, so it cannot simply be
    // appended, while one at 5.0 can.
    const Step steps[] = {
        {"newer hits of two characters",
         [](HitStore& s) {
             s[ZEL].push_back(make_hit(ZEL, 3.1, 10));
             s[YUNXIAO].push_back(make_hit(YUNXIAO, 3.0, 10));
             s[YUNXIAO].push_back(make_hit(YUNXIAO, 3.1, 10));  // a tie among the new: store order
         },
         true},
        {"nothing new", [](HitStore&) {}, true},
        {"a new character, not yet delivered", [](HitStore& s) { s[LYNN].push_back(make_hit(LYNN, 3.5, 10)); }, true,
         false},
        {"more before the delivery", [](HitStore& s) { s["MOB"].push_back(make_hit("MOB", 4.0, 10)); s[ZEL].push_back(make_hit(ZEL, 3.6, 1)); }, true},
        {"a hit as old as the newest", [](HitStore& s) { s[YUNXIAO].push_back(make_hit(YUNXIAO, 3.6, 10)); }, false},
        {"an earlier hit", [](HitStore& s) { s[LYNN].push_back(make_hit(LYNN, 0.5, 10)); }, false},
        {"appending again", [](HitStore& s) { s[LYNN].push_back(make_hit(LYNN, 5.0, 10)); }, true},
        {"the oldest hits dropped", [](HitStore& s) { s[YUNXIAO].erase(s[YUNXIAO].begin()); }, false},
        {"a character gone", [](HitStore& s) { s = without(s, ZEL); }, false},
        {"a list of other records", [](HitStore& s) { s[LYNN] = {make_hit(LYNN, 0.5, 10), make_hit(LYNN, 5.0, 10)}; },
         false},
        {"a missing record", [](HitStore& s) { s[LYNN].push_back(nullptr); s[LYNN].push_back(make_hit(LYNN, 6, 3)); },
         true},
    };
    for (const Step& step : steps) {
        step.change(store);
        panel.update_hits(store);
        EXPECT_EQ(Access::tail(panel).has_value(), step.appends) << step.name;
        // Checked before the delivery too, so that an error in the waiting list shows apart from
        // one made while handing it over. After the step with nothing new this means an empty tail
        // behind the canvas's present list.
        EXPECT_EQ(Access::pending_list(panel), whole_merge(store)) << step.name;
        EXPECT_TRUE(Access::throttle(panel).isActive()) << step.name;
        if (!step.deliver) continue;
        fire_throttle(panel);
        EXPECT_EQ(panel.canvas()->hits(), whole_merge(store)) << step.name;
        const HitList merged = whole_merge(store);
        // The canvas keeps the whole merged list but makes bars just for hits that count as shown.
        // Zel's zero-damage hit at 1.5, for example, is in hits() and has no bar.
        const auto shown = std::count_if(merged.begin(), merged.end(), [](const HitPtr& hit) { return is_shown_hit(*hit); });
        EXPECT_EQ(panel.canvas()->bars().size(), static_cast<size_t>(shown)) << step.name;
    }
}

// The canvas empties itself when nothing in its list is shown, and may be
// changed behind the panel's back: then the next store is merged whole.
TEST(EcgPanelMerge, ACanvasThatChangedGetsTheWholeMerge) {
    EcgPanel panel;
    // With zero damage there is nothing to draw, so the canvas drops the list it was given. The
    // panel cannot append to a list that is no longer there.
    HitStore store = store_of({{YUNXIAO, {make_hit(YUNXIAO, 1.0, 0)}}});
    panel.update_hits(store);
    fire_throttle(panel);
    ASSERT_TRUE(panel.canvas()->hits().empty());  // nothing to show
    store[YUNXIAO].push_back(make_hit(YUNXIAO, 2.0, 10));
    panel.update_hits(store);
    EXPECT_FALSE(Access::tail(panel).has_value());
    fire_throttle(panel);
    EXPECT_EQ(panel.canvas()->hits(), whole_merge(store));

    store[YUNXIAO].push_back(make_hit(YUNXIAO, 3.0, 10));
    panel.update_hits(store);
    ASSERT_TRUE(Access::tail(panel).has_value());
    // Replaces the canvas's list between the merge and the delivery. The waiting tail was computed
    // against the old list and would give a mixture if it were added to this one.
    panel.canvas()->set_hits({make_hit(LYNN, 1, 1)});
    fire_throttle(panel);
    EXPECT_EQ(panel.canvas()->hits().size(), 1u);  // not the tail after a stranger's list
    store[YUNXIAO].push_back(make_hit(YUNXIAO, 4.0, 10));
    panel.update_hits(store);
    // The panel sees that the canvas does not hold what it delivered last and falls back to a
    // whole merge, which brings the picture back in step.
    EXPECT_FALSE(Access::tail(panel).has_value());
    fire_throttle(panel);
    EXPECT_EQ(panel.canvas()->hits(), whole_merge(store));
}

// Lists in time order are merged as they stand, others sorted: the same
// order either way, ties in the store's order.
TEST(EcgPanelMerge, ListsInOrderOrNot) {
    // Four of the hits share the time 2.0: two of A, one of B and one of C. They test ties within
    // a list as well as across lists.
    const HitPtr a1 = make_hit("A", 1.0, 10);
    const HitPtr a2 = make_hit("A", 2.0, 10);
    const HitPtr a3 = make_hit("A", 2.0, 10);
    const HitPtr b1 = make_hit("B", 0.5, 10);
    const HitPtr b2 = make_hit("B", 2.0, 10);
    const HitPtr b3 = make_hit("B", 9.0, 10);
    const HitPtr c1 = make_hit("C", 2.0, 10);
    for (const bool sorted : {true, false}) {
        EcgPanel panel;
        HitStore store = store_of({{"A", {a1, a2, a3}}, {"B", {b1, b2, b3}}, {"C", {c1}}});
        // B now reads 9.0, 0.5, 2.0. Merging it as if it were in order would let the 9.0 hold back
        // the two earlier hits.
        if (!sorted) store["B"] = {b3, b1, b2};
        panel.update_hits(store);
        EXPECT_EQ(*Access::pending(panel), whole_merge(store)) << sorted;
        EXPECT_EQ(*Access::pending(panel), (HitList{b1, a1, a2, a3, b2, c1, b3})) << sorted;
    }
}

TEST(EcgPanelThrottle, OneDeliveryPerHalfSecondOfTheNewestList) {
    EcgPanel panel;
    QTimer& throttle = Access::throttle(panel);
    EXPECT_TRUE(throttle.isSingleShot());
    EXPECT_EQ(throttle.interval(), 500);
    panel.update_hits(small_store(1));
    ASSERT_TRUE(throttle.isActive());
    // Starting a running QTimer again registers it under a new id, so an unchanged id shows that
    // later updates left the countdown alone. If each update restarted it, a steady stream of hits
    // would put off the delivery for ever.
    const int armed = throttle.timerId();
    panel.update_hits(small_store(2));
    panel.update_hits(small_store(3));
    EXPECT_EQ(throttle.timerId(), armed);  // not restarted
    EXPECT_TRUE(panel.canvas()->hits().empty());  // never at once
    fire_throttle(panel);
    ASSERT_EQ(panel.canvas()->hits().size(), 1u);
    EXPECT_EQ(panel.canvas()->hits()[0]->elapsed, 3);
    EXPECT_FALSE(throttle.isActive());
    panel.update_hits(small_store(4));
    EXPECT_TRUE(throttle.isActive());  // armed again
}

TEST(EcgPanelThrottle, TheTimerDeliversWithinRealTime) {
    EcgPanel panel;
    panel.update_hits(small_store(1));
    QTest::qWait(100);
    panel.update_hits(small_store(2));
    // Not restarted (coarse timers may fire up to 5 % late).
    EXPECT_LE(Access::throttle(panel).remainingTime(), 450);
    QTest::qWait(150);
    EXPECT_TRUE(panel.canvas()->hits().empty());
    // The limit of two seconds is slack for a busy machine; the wait ends as soon as the canvas
    // has hits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.canvas()->hits().empty(); }, 2000));
    EXPECT_EQ(panel.canvas()->hits()[0]->elapsed, 2);
}

TEST(EcgPanelThrottle, EmptyStoreClearsAShowingCanvasAtOnce) {
    EcgPanel panel;
    panel.update_hits(small_store(1));
    fire_throttle(panel);
    panel.update_hits(small_store(2));  // armed, pending
    // This store has entries, but the merge is empty: MOB is left out and Zel's list has no hits.
    // It counts as empty all the same, and the list armed one line earlier must go with the shown
    // one.
    panel.update_hits(store_of({{"MOB", {make_hit("MOB", 1, 5)}}, {ZEL, {}}}));
    EXPECT_TRUE(panel.canvas()->hits().empty());
    EXPECT_TRUE(panel.canvas()->bars().empty());
    EXPECT_FALSE(Access::throttle(panel).isActive());
    EXPECT_FALSE(Access::pending(panel).has_value());
}

// The counterpart of the test before: with a bare canvas there is nothing to clear, so an empty
// store is passed over and the first list still arrives.
TEST(EcgPanelThrottle, EmptyStoreWhileNothingIsShownKeepsThePendingList) {
    EcgPanel panel;
    panel.update_hits(small_store(1));
    panel.update_hits(HitStore{});
    EXPECT_TRUE(Access::throttle(panel).isActive());
    ASSERT_TRUE(Access::pending(panel).has_value());
    fire_throttle(panel);
    EXPECT_EQ(panel.canvas()->hits().size(), 1u);
}

TEST(EcgPanelThrottle, ClearDropsThePendingList) {
    EcgPanel panel;
    panel.update_hits(small_store(1));
    fire_throttle(panel);
    panel.update_hits(small_store(2));
    panel.clear();
    EXPECT_TRUE(panel.canvas()->hits().empty());
    EXPECT_FALSE(Access::throttle(panel).isActive());
    Access::flush(panel);  // a late timeout would deliver nothing
    EXPECT_TRUE(panel.canvas()->hits().empty());
}

TEST(EcgPanelThrottle, CloseStopsBothTimers) {
    EcgPanel panel;
    // Gets both timers running first, the throttle through the update and the animation through
    // the collapse, so that close has something to stop.
    panel.update_hits(small_store(1));
    panel.collapse();
    panel.close();
    EXPECT_FALSE(Access::throttle(panel).isActive());
    EXPECT_FALSE(Access::anim(panel).isActive());
}

TEST(EcgPanelCollapse, HeightsPerTick) {
    EcgPanel panel;
    EXPECT_EQ(panel.canvas()->height(), 120);
    EXPECT_EQ(Access::anim(panel).interval(), 16);
    panel.collapse();
    EXPECT_EQ(Access::sign(panel)->text(), "+");
    EXPECT_FALSE(panel.is_expanded());
    // The heights follow 120 * (1 - t)^3 cut to whole pixels, with t growing by 0.1 per tick:
    // 0.9^3 * 120 = 87.48 gives 87 and 0.8^3 * 120 = 61.44 gives 61. One more tick at the final
    // height ends the animation.
    EXPECT_EQ(run_animation(panel), (std::vector<int>{87, 61, 41, 25, 15, 7, 3, 0, 0, 0, 0}));
    panel.collapse();  // already collapsed: no restart
    EXPECT_FALSE(Access::anim(panel).isActive());
    panel.expand();
    EXPECT_EQ(Access::sign(panel)->text(), MINUS);
    // The same curve mirrored, 120 * (1 - (1 - t)^3): the first tick gives 120 - 87.48 = 32.52,
    // cut to 32.
    EXPECT_EQ(run_animation(panel), (std::vector<int>{32, 58, 78, 94, 105, 112, 116, 119, 119, 120, 120}));
    panel.expand();
    EXPECT_FALSE(Access::anim(panel).isActive());
}

TEST(EcgPanelCollapse, ReversalsMidAnimation) {
    EcgPanel panel;
    panel.collapse();
    run_animation(panel);
    panel.toggle();  // expand
    for (int i = 0; i < 4; ++i) Access::anim_step(panel);
    ASSERT_EQ(panel.canvas()->height(), 94);
    panel.toggle();  // collapses from where it stands
    // The curve is scaled to the height at the moment of the reversal: 94 * 0.729 = 68.5 gives 68
    // and 94 * 0.512 = 48.1 gives 48.
    EXPECT_EQ(run_animation(panel), (std::vector<int>{68, 48, 32, 20, 11, 6, 2, 0, 0, 0, 0}));
    // An expansion during a collapse starts again from 0.
    panel.expand();
    run_animation(panel);
    panel.collapse();
    Access::anim_step(panel);
    ASSERT_EQ(panel.canvas()->height(), 87);
    panel.expand();
    Access::anim_step(panel);
    // 32 is the first height of an expansion from nothing, although the canvas stood at 87 a tick
    // earlier.
    EXPECT_EQ(panel.canvas()->height(), 32);
}

TEST(EcgPanelCollapse, AnyPressOnTheHeaderToggles) {
    EcgPanel panel;
    QFrame* header = header_of(panel);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 24);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        const bool before = panel.is_expanded();
        press(*header, button);
        EXPECT_NE(panel.is_expanded(), before) << button;
    }
    // A press on a label reaches the header once.
    const bool before = panel.is_expanded();
    // If the label and the header both acted on one press, the two toggles would cancel out and
    // the state would look untouched. Checking for a change after a single press rules that out.
    press(*Access::title(panel), Qt::LeftButton);
    EXPECT_NE(panel.is_expanded(), before);
    press(*Access::sign(panel), Qt::LeftButton);
    EXPECT_EQ(panel.is_expanded(), before);
}

// Qt reports the second press of a double click as MouseButtonDblClick, not as another press. The
// header has to toggle on it as well, or a fast second click would be lost.
TEST(EcgPanelCollapse, DoubleClickTogglesTwice) {
    EcgPanel panel;
    QFrame* header = header_of(panel);
    press(*header, Qt::LeftButton);
    press(*header, Qt::LeftButton, QEvent::MouseButtonRelease);
    press(*header, Qt::LeftButton, QEvent::MouseButtonDblClick);
    press(*header, Qt::LeftButton, QEvent::MouseButtonRelease);
    EXPECT_TRUE(panel.is_expanded());
    EXPECT_TRUE(Access::anim(panel).isActive());
    EXPECT_EQ(Access::sign(panel)->text(), MINUS);
}

TEST(EcgPanelCollapse, ListsFedWhileCollapsedAreShownAfterwards) {
    EcgPanel panel;
    panel.collapse();
    run_animation(panel);
    // A collapsed panel goes on taking and delivering lists, so expanding it needs no new data.
    panel.update_hits(small_store(7));
    fire_throttle(panel);
    EXPECT_EQ(panel.canvas()->hits().size(), 1u);
    panel.expand();
    run_animation(panel);
    EXPECT_EQ(panel.canvas()->height(), 120);
    EXPECT_EQ(panel.canvas()->bars().size(), 1u);
}

TEST(EcgPanelLayout, HeaderAndCanvasHeights) {
    EcgPanel panel;
    panel.resize(400, 300);
    panel.show();
    // Lets the pending layout run, so that the label positions compared at the end are real ones.
    QApplication::processEvents();
    EXPECT_EQ(panel.layout()->minimumSize().height(), 148);
    EXPECT_EQ(panel.layout()->contentsMargins(), QMargins(0, 2, 0, 0));
    panel.collapse();
    run_animation(panel);
    // What is left of 148 once the 120 px canvas has shrunk to nothing; the 24 px header and the 2
    // px top margin are part of it.
    EXPECT_EQ(panel.layout()->minimumSize().height(), 28);
    QLabel* title = Access::title(panel);
    EXPECT_EQ(title->font().pointSize(), 9);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_EQ(title->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_LT(title->x(), Access::sign(panel)->x());
}

TEST(EcgPanelLocale, TitleFollowsTheLocaleAndTheRegistrationEndsWithThePanel) {
    auto panel = std::make_unique<EcgPanel>();
    EXPECT_EQ(Access::title(*panel)->text(), "心電圖");
    // Collapsed first, so that the locale change can be seen to replace the title and leave the
    // sign alone.
    panel->collapse();
    set_locale("en");
    EXPECT_EQ(Access::title(*panel)->text(), "ECG");
    EXPECT_EQ(Access::sign(*panel)->text(), "+");
    panel.reset();
    // A destroyed panel is not called (the sanitizer build would see it).
    set_locale("zh_TW");
    EcgPanel later;
    EXPECT_EQ(Access::title(later)->text(), "心電圖");
}

}  // namespace
}  // namespace vyx
