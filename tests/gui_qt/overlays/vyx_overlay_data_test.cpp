// The card overlay's display model: which hits count and who becomes the
// current character, the figures an update pulls (shares, party rates,
// clear time, party rows and the card height), resets, and the freeze of a
// saved fight.
#include "gui_qt/overlays/vyx_overlay.h"

#include "overlay_fixture.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

using A = VyxOverlayAccess;
using O = VyxOverlay;
using Row = VyxOverlay::PartyRow;
using test::CardTest;
using test::FakeClock;
using test::KENMEI;
using test::LYNN;
using test::NOVA;
using test::YUNXIAO;
using test::ZEL;

// The three marks of a counted hit (shake, real time, first fight time) must stay at their initial
// values, and the card must not begin to open.
TEST_F(CardTest, AMobHitChangesNothing) {
    ticks(1);
    world.hit("MOB", "None", 1.0);
    EXPECT_EQ(state(), O::STATE_IDLE);
    EXPECT_EQ(A::dmg_shake_t(card), 0.0);
    EXPECT_EQ(A::last_hit_realtime(card), 0.0);
    EXPECT_FALSE(A::first_hit_t(card));
    // Not even a freeze ends.
    A::frozen(card) = true;
    world.hit("MOB", "None", 2.0);
    EXPECT_TRUE(A::frozen(card));
}

// Two clocks are at work: the hit carries its fight time, 3.25, while last_hit_realtime is taken
// from the faked monotonic clock, 1234.5. The values differ so that a mix-up shows. The avatar
// file is 120 x 80, yet the picture kept is a 90 x 90 square.
TEST_F(CardTest, TheFirstCountedHitOfAKnownCharacter) {
    FakeClock::set_monotonic(1234.5);
    world.hit(YUNXIAO, 3.25);
    EXPECT_EQ(A::current_char(card), YUNXIAO.name);
    EXPECT_EQ(A::current_codename(card), "yunxiao");
    ASSERT_TRUE(A::avatar_pix(card));
    EXPECT_EQ(A::avatar_pix(card)->size(), QSize(90, 90));
    EXPECT_EQ(A::switch_flash_t(card), 0.0) << "no codename before";
    EXPECT_EQ(A::dmg_shake_t(card), 1.0);
    EXPECT_EQ(A::last_hit_realtime(card), 1234.5);
    EXPECT_EQ(A::first_hit_t(card), 3.25);
    EXPECT_EQ(A::last_hit_t(card), 3.25);
    EXPECT_EQ(state(), O::STATE_EXPAND);
    EXPECT_EQ(A::name_to_codename(card).at(YUNXIAO.name), "yunxiao");
}

// The flash needs a codename to switch from, so it is the second character that sets it. The span
// of the fight belongs to the party: first_hit_t stays at Yunxiao's 1.0 while last_hit_t moves on
// to 2.0.
TEST_F(CardTest, ASecondKnownCharacterSwitchesTheCardWithAFlash) {
    world.hit(YUNXIAO, 1.0);
    world.hit(KENMEI, 2.0);
    EXPECT_EQ(A::current_char(card), KENMEI.name);
    EXPECT_EQ(A::switch_flash_t(card), 1.0);
    EXPECT_EQ(A::first_hit_t(card), 1.0);
    EXPECT_EQ(A::last_hit_t(card), 2.0);
    // Cleared by hand, so that a 1.0 afterwards could come from nothing but the next hit.
    A::switch_flash_t(card) = 0.0;
    world.hit(KENMEI, 3.0);
    EXPECT_EQ(A::switch_flash_t(card), 0.0) << "the same character: no flash";
}

TEST_F(CardTest, HitsWithoutACodenameCountButKeepTheCurrentCharacter) {
    world.hit(YUNXIAO, 1.0);
    // Moves the clock past Yunxiao's hit, so that the real-time check below fails unless these
    // hits renew the stamp.
    FakeClock::advance(2.0);
    A::dmg_shake_t(card) = 0.0;
    for (const auto& [name, id] : {std::pair{NOVA.name, NOVA.char_id},    // entry without a codename
                                   std::pair{"10423", "10423"},          // an id the table lacks
                                   std::pair{"6", "1006"},               // an entry that is not an object
                                   std::pair{"?", ""}}) {                // no id
        world.hit(name, id, 4.0);
        EXPECT_EQ(A::current_char(card), YUNXIAO.name) << name;
        EXPECT_EQ(A::dmg_shake_t(card), 1.0) << name;
        EXPECT_EQ(A::last_hit_realtime(card), FakeClock::monotonic()) << name;
        EXPECT_EQ(A::last_hit_t(card), 4.0);
        // Cleared again for the next round, which has to bring the shake back to 1.0 by itself.
        A::dmg_shake_t(card) = 0.0;
    }
    // A character without a codename leaves no entry at all, not an empty one.
    EXPECT_EQ(A::name_to_codename(card).count(NOVA.name), 0u);
}

// The switch is decided by comparing codenames. Pictures play no part in it: a missing avatar
// leaves avatar_pix empty but does not hold back the switch or its flash.
TEST_F(CardTest, ACodenameWithoutAvatarSwitchesOnlyWhenItDiffers) {
    // Lynn has a codename and no avatar: from nothing, she becomes current
    // without a picture and without a flash.
    world.hit(LYNN, 1.0);
    EXPECT_EQ(A::current_char(card), LYNN.name);
    EXPECT_FALSE(A::avatar_pix(card));
    EXPECT_EQ(A::switch_flash_t(card), 0.0);
    // The same codename again: nothing changes.
    A::current_char(card) = "renamed";
    // The planted name survives because the codename is still "lynn"; a comparison by name would
    // have written Lynn's name back.
    world.hit(LYNN, 2.0);
    EXPECT_EQ(A::current_char(card), "renamed");
    // Zel's avatar file is missing: a switch from Yunxiao, with a flash.
    world.hit(YUNXIAO, 3.0);
    // The switch from Lynn to Yunxiao has just set the flash; clearing it makes the 1.0 below
    // Zel's own.
    A::switch_flash_t(card) = 0.0;
    world.hit(ZEL, 4.0);
    EXPECT_EQ(A::current_char(card), ZEL.name);
    EXPECT_EQ(A::current_codename(card), "zel");
    EXPECT_FALSE(A::avatar_pix(card));
    EXPECT_EQ(A::switch_flash_t(card), 1.0);
}

// The MOB entry is left out of the totals, which are 50000 damage and 40 hits. Yunxiao therefore
// has 30000 / 50000 = 60 % of the damage and 30 / 40 = 75 % of the hits, and over the 10 s span
// the party makes 5000 damage and 4 hits per second.
TEST_F(CardTest, UpdatePullsSharesAndThePartyRates) {
    world.fake.add(YUNXIAO.name, 30, 30000.0);
    world.fake.add(KENMEI.name, 10, 20000.0);
    world.fake.add("MOB", 99, 99999.0);
    world.hit(YUNXIAO, 0.0);  // a fight time of 0.0 counts as set
    world.hit(YUNXIAO, 10.0);
    world.update();
    EXPECT_EQ(A::char_hits(card), 30);
    EXPECT_EQ(A::char_damage(card), 30000.0);
    EXPECT_DOUBLE_EQ(A::char_dmg_ratio(card), 60.0);
    EXPECT_DOUBLE_EQ(A::char_hit_ratio(card), 75.0);
    EXPECT_DOUBLE_EQ(A::dps(card), 5000.0) << "50000 over 10 s, the party's";
    EXPECT_DOUBLE_EQ(A::hps(card), 4.0);
}

// With a single hit the first and last times are equal, so the span is 0 s and cannot be divided
// by; both rates come out as 0.
TEST_F(CardTest, OneCountedHitGivesNoRates) {
    world.fake.add(YUNXIAO.name, 1, 500.0);
    world.hit(YUNXIAO, 4.0);
    world.update();
    EXPECT_EQ(A::dps(card), 0.0);
    EXPECT_EQ(A::hps(card), 0.0);
}

// A span that does not exist is handled differently from a span of 0 s: without hit times the
// update leaves the rates alone, so the planted 12.0 and 3.0 remain.
TEST_F(CardTest, RatesKeepTheirValueWithoutASpan) {
    world.fake.add(YUNXIAO.name, 1, 500.0);
    A::dps(card) = 12.0;
    A::hps(card) = 3.0;
    world.update();  // no hit yet: no span
    EXPECT_EQ(A::dps(card), 12.0);
    EXPECT_EQ(A::hps(card), 3.0);
}

// 40000 damage over 10 s is 4000 per second, and 120000 / 4000 gives 30 s. A rate that is zero or
// negative has no meaningful quotient, so the result is then empty, just as it is without
// clear-time data.
TEST_F(CardTest, TheClearTimeIsTheRemainingHealthOverTheRate) {
    struct Case {
        const char* name;
        std::optional<double> f1;
        double total;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"f1 120000 at 4000 per second", 120000.0, 40000.0, 30.0},
        {"no clear-time data", std::nullopt, 40000.0, std::nullopt},
        {"no damage yet", 120000.0, 0.0, std::nullopt},
        {"negative damage, negative rate", 120000.0, -500.0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty fake; otherwise the first case's clear-time data and
        // damage would carry over into the next.
        world.fake = {};
        if (c.f1) world.fake.ect = EctData{*c.f1};
        world.fake.add(YUNXIAO.name, 10, c.total);
        // The span is written directly, which gives 10 s without any hit and keeps the current
        // character out of this test.
        A::first_hit_t(card) = 0.0;
        A::last_hit_t(card) = 10.0;
        world.update();
        EXPECT_EQ(A::ect(card), c.expected) << c.name;
    }
}

// Both totals are 0, so a plain division would be 0 / 0. That gives NaN, which compares unequal to
// 0.0 and would fail every check here.
TEST_F(CardTest, ZeroTotalsGiveZeroShares) {
    world.fake.add(YUNXIAO.name, 0, 0.0);
    world.fake.add(KENMEI.name, 0, 0.0);
    world.hit(YUNXIAO, 1.0);
    world.update();
    EXPECT_EQ(A::char_dmg_ratio(card), 0.0);
    EXPECT_EQ(A::char_hit_ratio(card), 0.0);
    for (const Row& row : A::party_stats(card)) EXPECT_EQ(row.share, 0.0) << row.name;
}

// The total is 5000 without the MOB's 90000, which gives 60, 20 and 20 %. Lynn and Kenmei tie at
// 1000, and Lynn comes first because she was added first.
TEST_F(CardTest, PartyRowsByDamageWithTiesInSnapshotOrderAndTheCardHeight) {
    world.fake.add(LYNN.name, 5, 1000.0);
    world.fake.add("MOB", 5, 90000.0);
    world.fake.add(YUNXIAO.name, 5, 3000.0);
    world.fake.add(KENMEI.name, 5, 1000.0);
    world.hit(YUNXIAO, 1.0);
    world.update();
    const std::vector<Row> expected = {
        {YUNXIAO.name, 3000.0, 60.0}, {LYNN.name, 1000.0, 20.0}, {KENMEI.name, 1000.0, 20.0}};
    EXPECT_EQ(A::party_stats(card), expected);
    // 146 px for the card itself plus 40 px per party row: 146 + 2 x 40 = 226.
    EXPECT_EQ(A::h_combat(card), 226) << "two rows other than the current character";
    EXPECT_EQ(card.size(), QSize(80, 80)) << "not resized outside combat";

    // Without a current character every row counts.
    A::current_char(card).reset();
    world.update();
    // Now Yunxiao's row counts as well: 146 + 3 x 40 = 266.
    EXPECT_EQ(A::h_combat(card), 266);
}

// No tick runs between the update and the size check, so the update itself has to resize the open
// card. Kenmei is the one other character: 146 + 40 = 186.
TEST_F(CardTest, AHeightChangeInCombatResizesAtOnce) {
    world.hit(YUNXIAO, 1.0);
    ticks(40);
    ASSERT_EQ(state(), O::STATE_COMBAT);
    world.fake.add(YUNXIAO.name, 5, 3000.0);
    world.fake.add(KENMEI.name, 5, 1000.0);
    world.update();
    EXPECT_EQ(card.size(), QSize(476, 186));
}

// The planted 7 and 70 stand for figures of an earlier update. A lookup that finds nothing has to
// overwrite them with zero, not leave them standing.
TEST_F(CardTest, TheCurrentCharacterMissingFromTheSnapshotHasZeroCounts) {
    world.hit(YUNXIAO, 1.0);
    A::char_hits(card) = 7;
    A::char_damage(card) = 70.0;
    world.fake.add(KENMEI.name, 5, 1000.0);
    world.update();
    EXPECT_EQ(A::char_hits(card), 0);
    EXPECT_EQ(A::char_damage(card), 0.0);
}

// Three characters hitting in turn between two updates: each new face shows
// its own counts and shares from the last update at once (it used to keep
// the previous character's until the next update), with no snapshot pulled.
TEST_F(CardTest, ASwitchShowsTheNewCharactersFiguresAtOnce) {
    world.fake.add(YUNXIAO.name, 30, 30000.0);
    world.fake.add(KENMEI.name, 10, 20000.0);
    world.hit(YUNXIAO, 1.0);
    world.update();
    ticks(40);
    ASSERT_EQ(state(), O::STATE_COMBAT);
    // Compared again after the steps: the count must not have moved, which shows that the figures
    // come from what the last update kept.
    const int pulled = world.fake.snapshots;
    struct Step {
        test::FixtureCharacter who;
        int64_t hits;
        double damage;
        double dmg_ratio;
        double hit_ratio;
        QSize card_size;  // one row per other character of the last update
    };
    // Kenmei has 20000 of 50000 damage (40 %) and 10 of 40 hits (25 %). Lynn was not in the last
    // update, so with her as the current character both Yunxiao and Kenmei are other rows and the
    // height goes from 186 to 226, then back with the next switch.
    const Step steps[] = {
        {KENMEI, 10, 20000.0, 40.0, 25.0, {476, 186}},
        {YUNXIAO, 30, 30000.0, 60.0, 75.0, {476, 186}},
        {LYNN, 0, 0.0, 0.0, 0.0, {476, 226}},  // not counted yet at the last update
        {KENMEI, 10, 20000.0, 40.0, 25.0, {476, 186}},
    };
    for (const Step& step : steps) {
        world.hit(step.who, 2.0);
        EXPECT_EQ(A::current_char(card), step.who.name);
        EXPECT_EQ(A::char_hits(card), step.hits) << step.who.name;
        EXPECT_EQ(A::char_damage(card), step.damage) << step.who.name;
        EXPECT_DOUBLE_EQ(A::char_dmg_ratio(card), step.dmg_ratio) << step.who.name;
        EXPECT_DOUBLE_EQ(A::char_hit_ratio(card), step.hit_ratio) << step.who.name;
        EXPECT_EQ(card.size(), step.card_size) << step.who.name;
    }
    EXPECT_EQ(world.fake.snapshots, pulled);

    // After a reset nothing of the old fight comes back with a switch.
    world.reset();
    world.hit(YUNXIAO, 1.0);
    world.hit(KENMEI, 2.0);
    EXPECT_EQ(A::char_hits(card), 0);
    EXPECT_EQ(A::char_damage(card), 0.0);
}

// A reset clears the figures, the hit times and the current character, and starts the collapse.
// The learned codenames, the real time of the last hit and a running flash are not part of the
// fight and stay. The stored combat height drops to 146 at once, although the widget keeps its
// 186.
TEST_F(CardTest, AResetClearsTheFightButKeepsWhatWasLearned) {
    world.fake.add(YUNXIAO.name, 5, 3000.0);
    world.fake.add(KENMEI.name, 5, 1000.0);
    world.hit(YUNXIAO, 1.0);
    world.hit(YUNXIAO, 3.0);
    world.update();
    ticks(40);
    // A flash caught halfway, so that both a cleared and a restarted one would show.
    A::switch_flash_t(card) = 0.5;
    const double last_real = A::last_hit_realtime(card);
    world.reset();
    EXPECT_FALSE(A::first_hit_t(card));
    EXPECT_FALSE(A::last_hit_t(card));
    EXPECT_EQ(A::dps(card), 0.0);
    EXPECT_EQ(A::hps(card), 0.0);
    EXPECT_FALSE(A::ect(card));
    EXPECT_EQ(A::char_hits(card), 0);
    EXPECT_EQ(A::char_damage(card), 0.0);
    EXPECT_EQ(A::char_dmg_ratio(card), 0.0);
    EXPECT_EQ(A::char_hit_ratio(card), 0.0);
    EXPECT_FALSE(A::current_char(card));
    EXPECT_FALSE(A::current_codename(card));
    EXPECT_FALSE(A::avatar_pix(card));
    EXPECT_TRUE(A::party_stats(card).empty());
    EXPECT_EQ(A::h_combat(card), 146);
    EXPECT_EQ(card.size(), QSize(476, 186)) << "not resized by the reset itself";
    EXPECT_EQ(state(), O::STATE_COLLAPSE);
    EXPECT_EQ(A::name_to_codename(card).size(), 1u);
    EXPECT_EQ(A::last_hit_realtime(card), last_real);
    EXPECT_EQ(A::switch_flash_t(card), 0.5);
}

// The order matters: the session action freezes the card before the reset arrives, and the frozen
// flag is what makes the reset and the update leave it as it is.
TEST_F(CardTest, ASavedFightStaysOnTheCardThroughTheResetAndUpdatesThatFollow) {
    world.fake.add(YUNXIAO.name, 10, 5000.0);
    world.fake.add(KENMEI.name, 10, 5000.0);
    world.hit(YUNXIAO, 0.0);
    world.hit(KENMEI, 10.0);
    world.update();
    ticks(40);
    const auto party = A::party_stats(card);
    const double dps = A::dps(card);
    world.session(SessionAction::save_and_new);
    EXPECT_TRUE(A::frozen(card));
    EXPECT_FALSE(A::click_through(card));
    world.reset();
    // Emptying the fake also sets its snapshot count to zero, so the check below counts the
    // following update alone.
    world.fake = {};
    world.update();
    EXPECT_EQ(world.fake.snapshots, 0) << "a frozen card pulls no snapshot";
    EXPECT_EQ(A::party_stats(card), party);
    EXPECT_EQ(A::dps(card), dps);
    EXPECT_EQ(A::current_char(card), KENMEI.name);
    EXPECT_EQ(state(), O::STATE_COMBAT);
    ticks(1);
    // Checked again after a tick, so that the per-tick work is shown not to turn click-through
    // back on.
    EXPECT_FALSE(A::click_through(card));

    // The next fight's first counted hit unfreezes; its span starts there.
    world.hit(YUNXIAO, 2.0);
    EXPECT_FALSE(A::frozen(card));
    EXPECT_EQ(A::first_hit_t(card), 2.0);
    EXPECT_EQ(A::party_stats(card), party) << "the old fight's figures until the next update";
    world.fake.add(YUNXIAO.name, 1, 100.0);
    world.update();
    // One row with the whole damage, so nothing of the saved fight is mixed in. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(A::party_stats(card), (std::vector<Row>{{YUNXIAO.name, 100.0, 100.0}}));
}

// The counterpart of the saved fight: a start leaves the frozen flag off, so the reset that
// follows clears the card and collapses it.
TEST_F(CardTest, AStartResetsWithoutFreezing) {
    world.hit(YUNXIAO, 1.0);
    ticks(40);
    world.session(SessionAction::start);
    EXPECT_FALSE(A::frozen(card));
    world.reset();
    EXPECT_FALSE(A::current_char(card));
    EXPECT_EQ(state(), O::STATE_COLLAPSE);
}

// The state is set to idle by hand to show that a reset is held off by the frozen flag and not by
// the card being open.
TEST_F(CardTest, SaveAndEndFreezesTooAndAClickedFrozenCardIgnoresResets) {
    world.hit(YUNXIAO, 1.0);
    ticks(40);
    world.session(SessionAction::save_and_end);
    A::state(card) = O::STATE_IDLE;  // as after a click
    world.reset();
    EXPECT_EQ(A::current_char(card), YUNXIAO.name);
}

}  // namespace
}  // namespace vyx
