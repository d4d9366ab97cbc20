// The card overlay's construction: the fresh window, its pictures at their
// sizes (and their absence), the digit fonts, the avatar loader and its
// cache, the bridge subscriptions, shutdown and close.
#include "gui_qt/overlays/vyx_overlay.h"

#include "overlay_fixture.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using A = VyxOverlayAccess;
using O = VyxOverlay;
using test::CardTest;

TEST_F(CardTest, AFreshCardIsAHiddenIdleBadgeThatTakesTheMouse) {
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(card.size(), QSize(80, 80));
    EXPECT_EQ(state(), O::STATE_IDLE);
    EXPECT_FALSE(A::click_through(card));
    // The native window is left alone: not even made.
    EXPECT_EQ(card.windowHandle(), nullptr);
    EXPECT_EQ(A::w_combat(card), 476);
    EXPECT_EQ(A::h_combat(card), 146);
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Vyx DPS"));
    EXPECT_EQ(card.objectName(), QStringLiteral("VyxOverlay"));
    // Compared for equality, so an extra flag such as Qt::WindowTransparentForInput fails the test
    // just as a missing one does.
    EXPECT_EQ(card.windowFlags(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(card.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(A::trans_duration(card), O::EXPAND_DURATION);
    EXPECT_EQ(A::last_hit_realtime(card), 0.0);
    EXPECT_EQ(card.context_menu(), nullptr);
}

// Nothing runs the event loop between the construction and the checks, so the timer is active but
// can't have fired, and the phase is still 0.
TEST(CardConstruction, TheAnimationTimerRunsAt33MsFromConstruction) {
    test::OverlayWorld world;
    VyxOverlay card(world.fake, *world.bridge);
    EXPECT_TRUE(A::timer(card).isActive());
    EXPECT_EQ(A::timer(card).interval(), 33);
    EXPECT_EQ(A::anim_phase(card), 0.0);
}

TEST_F(CardTest, PicturesAreScaledOnceToTheirSizes) {
    EXPECT_EQ(A::idle_particles(card).size(), QSize(100, 100)) << "stored as loaded";
    EXPECT_EQ(A::idle_circle(card).size(), QSize(100, 100));
    ASSERT_TRUE(A::avatar_unknown(card));
    EXPECT_EQ(A::avatar_unknown(card)->size(), QSize(90, 90));
    ASSERT_TRUE(A::switch_pix(card));
    // A factor of 3 in both directions, unlike the character avatars, where a 120 x 80 file is
    // stretched to 90 x 90.
    EXPECT_EQ(A::switch_pix(card)->size(), QSize(180, 90)) << "60 x 30, aspect kept";
    ASSERT_TRUE(A::avatar_head(card));
    EXPECT_EQ(A::avatar_head(card)->size(), QSize(110, 110));
    EXPECT_EQ(A::avatar_ring(card).size(), QSize(120, 120));
    for (const char* icon : {"dmg", "hit", "dps", "hps", "ect"}) {
        EXPECT_EQ(A::icon(card, icon).size(), QSize(33, 33)) << icon;
    }
    EXPECT_EQ(A::icon(card, "dmg_mini").size(), QSize(28, 28));
    EXPECT_EQ(A::sp_main(card).height(), 30);
    EXPECT_EQ(A::sp_main(card).kern(), -11);
    EXPECT_EQ(A::sp_wait(card).height(), 20);
    EXPECT_EQ(A::sp_wait(card).kern(), -7);
    // All ten digits of a font have the same size, so a running number doesn't shift when one
    // digit replaces another.
    for (int digit = 0; digit <= 9; ++digit) {
        EXPECT_EQ(A::sp_main(card).glyph(digit).size(), QSize(20, 30)) << digit;
        EXPECT_EQ(A::sp_wait(card).glyph(digit).size(), QSize(10, 20)) << digit;
    }
    EXPECT_EQ(A::font_stats(card).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(A::font_stats(card).pointSize(), 13);
    EXPECT_EQ(A::font_stats(card).weight(), QFont::Bold);
    EXPECT_EQ(A::font_label(card).pointSize(), 11);
    EXPECT_EQ(A::font_label(card).weight(), QFont::Normal);
    EXPECT_EQ(A::font_ratio(card).pointSize(), 11);
}

// The pictures are loaded in the constructor, so the empty base folder has to be in place before
// the card is made. A missing picture is no error: some members become an empty optional, others a
// null pixmap, and code that uses them has to test for the right one of the two.
TEST(CardConstruction, MissingPicturesNeverStopConstruction) {
    test::TempBaseDir empty;  // no assets folder at all
    test::OverlayWorld world;
    VyxOverlay card(world.fake, *world.bridge);
    EXPECT_TRUE(A::idle_particles(card).isNull());
    EXPECT_TRUE(A::idle_circle(card).isNull());
    EXPECT_FALSE(A::avatar_unknown(card));
    EXPECT_FALSE(A::switch_pix(card));
    EXPECT_FALSE(A::avatar_head(card));
    EXPECT_TRUE(A::avatar_ring(card).isNull());
    for (const char* icon : {"dmg", "dmg_mini", "hit", "dps", "hps", "ect"}) {
        EXPECT_TRUE(A::icon(card, icon).isNull()) << icon;
    }
    // Digit folders missing: every digit is drawn as text.
    for (int digit = 0; digit <= 9; ++digit) {
        EXPECT_TRUE(A::sp_main(card).glyph(digit).isNull());
        EXPECT_TRUE(A::sp_wait(card).glyph(digit).isNull());
    }
    EXPECT_EQ(card.size(), QSize(80, 80));
}

// A file that exists but can't be decoded must end up as a missing one does, whether it holds text
// under a .png name or no bytes at all.
TEST(CardConstruction, UnreadablePicturesCountAsMissing) {
    test::TempBaseDir base;
    base.write("assets/char/head.png", "not a picture");
    base.write("assets/char/switch.png", "");
    base.write("assets/YH_UI_juexingdi_Iteration_08.png", "garbage");
    test::OverlayWorld world;
    VyxOverlay card(world.fake, *world.bridge);
    EXPECT_FALSE(A::avatar_head(card));
    EXPECT_FALSE(A::switch_pix(card));
    EXPECT_TRUE(A::avatar_ring(card).isNull());
}

// The loader remembers both outcomes for a codename, the picture and the miss. The test shows this
// by moving, adding and removing files between calls, and it undoes each change because the folder
// belongs to the fixture.
TEST_F(CardTest, AvatarsAreReadOnceAndMissesAreKept) {
    const std::filesystem::path yunxiao = test::fixture_base_dir() / "assets" / "char" / "yunxiao.png";
    const std::filesystem::path zel = test::fixture_base_dir() / "assets" / "char" / "zel.png";
    const std::optional<QPixmap> first = card._load_avatar("yunxiao");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(90, 90)) << "120 x 80, stretched";
    // Gone from disk: the cached picture still comes back.
    const std::filesystem::path moved = yunxiao.string() + ".away";
    std::filesystem::rename(yunxiao, moved);
    const std::optional<QPixmap> second = card._load_avatar("yunxiao");
    // Put back before the result is asserted: a failing ASSERT leaves the test at once, and the
    // fixture folder would stay without the file.
    std::filesystem::rename(moved, yunxiao);
    ASSERT_TRUE(second);
    // Copies of one QPixmap share their cache key, while a second load from disk would have a new
    // one.
    EXPECT_EQ(second->cacheKey(), first->cacheKey());

    // A listed file that is missing gives none; added later, it stays none.
    EXPECT_FALSE(card._load_avatar("zel"));
    test::write_png(zel, 10, 10, Qt::red);
    EXPECT_FALSE(card._load_avatar("zel"));
    std::filesystem::remove(zel);
    // Codenames the avatar table lacks, or without an avatar.
    EXPECT_FALSE(card._load_avatar("lynn"));
    EXPECT_FALSE(card._load_avatar("nobody"));
    EXPECT_FALSE(card._load_avatar("nobody"));
}

// The world and its bridge outlive the card, which is destroyed at the end of the inner block.
// Inside the block each event is recognised by an effect of its own; after it, a subscription left
// behind would call into a destroyed object.
TEST(CardConstruction, SubscribesToFourEventsAndLetsGoWhenDestroyed) {
    test::OverlayWorld world;
    world.fake.add(test::YUNXIAO.name, 3, 900.0);
    {
        VyxOverlay card(world.fake, *world.bridge);
        A::timer(card).stop();
        world.hit(test::YUNXIAO, 0.0);
        EXPECT_EQ(A::state(card), O::STATE_EXPAND) << "hit";
        world.update();
        // The fake counts the snapshots asked of it: one update, one snapshot, from which the card
        // takes the 900.0 below.
        EXPECT_EQ(world.fake.snapshots, 1) << "update";
        EXPECT_EQ(A::char_damage(card), 900.0);
        world.session(SessionAction::save_and_end);
        EXPECT_TRUE(A::frozen(card)) << "session_event";
        // Cleared by hand, so that the reset meets a card that isn't holding a finished result.
        A::frozen(card) = false;
        world.reset();
        EXPECT_FALSE(A::current_char(card)) << "reset";
    }
    // Nothing is delivered to the card that is gone.
    world.hit(test::YUNXIAO, 1.0);
    world.update();
    world.reset();
    world.session(SessionAction::save_and_end);
    // Still 1 after a second update, so the destroyed card asked for nothing.
    EXPECT_EQ(world.fake.snapshots, 1);
}

TEST_F(CardTest, ShutdownStopsTheTimerAndCanBeRepeated) {
    A::timer(card).start(33);
    card.shutdown();
    EXPECT_TRUE(card.is_shut_down());
    EXPECT_FALSE(A::timer(card).isActive());
    card.shutdown();
    EXPECT_TRUE(card.is_shut_down());
    // Even with the timer started again nothing changes any more.
    world.hit(test::YUNXIAO, 0.0);
    const double phase = A::anim_phase(card);
    A::timer(card).start(33);
    // Called directly, so the tick has to check for the shutdown itself and can't rely on the
    // stopped timer. Had the hit started an expansion and this tick advanced it, transition_t
    // would be 0.033 and the window larger than 80 x 80.
    card._tick();
    EXPECT_EQ(A::anim_phase(card), phase);
    EXPECT_EQ(A::transition_t(card), 0.0);
    EXPECT_EQ(card.size(), QSize(80, 80));
}

TEST_F(CardTest, ClosingShutsTheCardDown) {
    card.show();
    // close() returns true only when the close event was accepted, so the shutdown has to happen
    // without refusing the close.
    EXPECT_TRUE(card.close());
    EXPECT_TRUE(card.is_shut_down());
    EXPECT_FALSE(card.isVisible());
}

// Here the close meets a card that is already shut down. It must still be accepted and hide the
// window, and the repeated shutdown must do no harm.
TEST_F(CardTest, ShutdownThenCloseAsTheQuitChainDoes) {
    card.show();
    card.shutdown();
    EXPECT_TRUE(card.close());
    EXPECT_TRUE(card.is_shut_down());
    EXPECT_FALSE(card.isVisible());
}

// The window changes visibility without a tick in between, so the expansion begun by the hit must
// be neither restarted nor dropped by it.
TEST_F(CardTest, ShowingAndHidingChangesNoMember) {
    world.hit(test::YUNXIAO, 0.0);
    card.show();
    card.hide();
    EXPECT_EQ(state(), O::STATE_EXPAND);
    EXPECT_EQ(A::current_char(card), test::YUNXIAO.name);
}

}  // namespace
}  // namespace vyx
