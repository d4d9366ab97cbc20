// The main window's frame: construction, the animation clock, closing, the
// report drawer's placement and slide, and compare mode.
#include "gui_qt/main_window/main_window.h"

#include "gui_qt/compare/compare_group.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/reports/report_sidebar.h"
#include "main_window_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QPushButton>
#include <QSplitter>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using Access = MainWindowAccess;

// Drives a real main window through its frame behaviour: sizes, the animation clock, closing, the
// sliding report drawer and compare mode. Clock ticks and slide frames are mostly called by hand
// instead of waiting for their timers, so positions and phases can be checked frame by frame. Many
// expected positions follow from the starting size of 700 by 420, with the drawer 250 wide below a
// top strip of 36 and its button 32 wide. The window is declared last and so goes before the
// bridge and the core it was built with.
class MainWindowTest : public ::testing::Test {
protected:
    test::CallLog log;
    test::RecordingCore core{log};
    test::Bridged bridged;
    std::unique_ptr<VyxMainWindow> window = std::make_unique<VyxMainWindow>(core, *bridged.bridge);
};

TEST_F(MainWindowTest, StartsHiddenWithTheDrawerClosed) {
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(Access::drawer(*window)->isVisible());
    EXPECT_TRUE(Access::drawer(*window)->isHidden());
    EXPECT_FALSE(Access::drawer_button(*window)->icon().isNull());
    EXPECT_TRUE(Access::drawer_button(*window)->text().isEmpty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vyx DPS Dizer v5.10"));
    // 500 px at least, more where the header's pills and controls need it.
    const int header_needs = Access::header(*window)->minimumSizeHint().width();
    EXPECT_EQ(window->size(), QSize(std::max(700, header_needs), 420));
    EXPECT_EQ(window->minimumSize(), QSize(std::max(500, header_needs), 200));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(35, 36, 41));
    // The timer runs from the start, even though the window is hidden; it is the tick that does
    // nothing until the window is shown.
    EXPECT_TRUE(Access::anim_timer(*window).isActive());
    EXPECT_EQ(Access::anim_timer(*window).interval(), 33);
    EXPECT_EQ(Access::drawer(*window)->parentWidget(), window.get());
    EXPECT_EQ(Access::sidebar(*window)->parentWidget(), Access::drawer(*window));
}

// The window never gets narrower than the header needs, and no number makes
// it need more: the pills go compact instead, so the window keeps its size
// and no control of the header is drawn over a pill at any width it allows.
TEST_F(MainWindowTest, NumbersNeverWidenTheWindow) {
    HeaderBar* header = Access::header(*window);
    window->show();
    // Lets pending layout work finish, so that the size noted next is the settled one.
    QCoreApplication::processEvents();
    const QSize before = window->size();
    const int least = window->minimumWidth();
    EXPECT_EQ(least, std::max(500, header->minimumSizeHint().width()));
    // The starting width of 700 must be one the window allows; the fixed positions in the tests
    // below count on it.
    EXPECT_LE(least, 700);
    // The first value is the largest a signed 64-bit integer can hold, so the hit count is as long
    // as it can get.
    header->update_stats(9223372036854775807, 1e15, 1e12, 1e6);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), before);
    EXPECT_EQ(window->minimumWidth(), least);
    // Asks for far less than the minimum, so the window stops at its narrowest, where the pills
    // and the reset button are closest.
    window->resize(100, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->width(), least);
    EXPECT_EQ(header->width(), window->width());
    EXPECT_GT(header->btn_reset()->x(), header->pills_end());
    window->hide();
}

// A plain test instead of the fixture, because the fixture would build its window before the
// picture could be moved away.
TEST(MainWindowArrow, WithoutArrowPictureTheButtonShowsTextArrows) {
    const auto arrow = test::fixture_base_dir() / "assets" / "arrow.png";
    const auto aside = test::fixture_base_dir() / "assets" / "arrow.aside";
    std::filesystem::rename(arrow, aside);
    test::CallLog log;
    test::RecordingCore core{log};
    test::Bridged bridged;
    VyxMainWindow window(core, *bridged.bridge);
    // Put back as soon as the window is built, since other tests expect the picture. The checks
    // below still see the text arrows, so the choice was made during construction.
    std::filesystem::rename(aside, arrow);
    QPushButton* button = Access::drawer_button(window);
    EXPECT_EQ(button->text(), QStringLiteral("◀"));
    EXPECT_TRUE(button->icon().isNull());
    // The arrow turns at the toggle itself; no slide frame has run yet.
    Access::toggle_sidebar(window);
    EXPECT_EQ(button->text(), QStringLiteral("▶"));
    Access::toggle_sidebar(window);
    EXPECT_EQ(button->text(), QStringLiteral("◀"));
}

TEST_F(MainWindowTest, SplitterStartsAt280To420AndNeverCollapses) {
    window->show();
    QSplitter* splitter = Access::splitter(*window);
    const QList<int> sizes = splitter->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The tolerance covers the handle, whose 4 px are taken from the 700 before the two sides
    // share the rest.
    EXPECT_NEAR(static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]), 280.0 / 700.0, 0.01);
    EXPECT_EQ(splitter->handleWidth(), 4);
    EXPECT_FALSE(splitter->isCollapsible(0));
    EXPECT_FALSE(splitter->isCollapsible(1));
    // Asks for a left side of zero width; as the side is not collapsible, the splitter has to
    // leave it some.
    splitter->setSizes({0, 700});
    EXPECT_GT(splitter->sizes()[0], 0);
    window->resize(100, 100);
    EXPECT_GE(window->width(), 500);
    EXPECT_GE(window->height(), 200);
}

TEST_F(MainWindowTest, ClockDoesNothingWhileHidden) {
    RankPanel* rank = Access::rank(*window);
    // The flash starts at 1.0 and fades with each tick that counts, so an unchanged 1.0 shows that
    // the hidden window passed nothing on to the panel.
    rank->flash_bar("A");
    Access::tick(*window);
    EXPECT_EQ(Access::pulse_phase(*window), 0.0);
    EXPECT_EQ(Access::header(*window)->anim_phase(), 0.0);
    EXPECT_EQ(RankPanelAccess::flash(*rank, "A"), 1.0);

    window->show();
    Access::tick(*window);
    // One tick adds 0.07 to the pulse and 0.05 to the header's phase. No events are processed in
    // this test, so the timer adds no ticks of its own.
    EXPECT_DOUBLE_EQ(Access::pulse_phase(*window), 0.07);
    EXPECT_DOUBLE_EQ(Access::header(*window)->anim_phase(), 0.05);
    EXPECT_LT(RankPanelAccess::flash(*rank, "A"), 1.0);
    // Maps the sine from -1..1 to 0.4..1.0. For 0.07 the sine is about 0.0699, which gives an
    // opacity of about 0.721.
    EXPECT_NEAR(Access::opacity(*window), 0.4 + (std::sin(0.07) + 1.0) * 0.5 * 0.6, 1e-9);

    // The pulse swings between 0.4 and 1.0 and is never wrapped.
    double lowest = 1.0;
    double highest = 0.0;
    // 201 ticks in all bring the phase to 14.07, more than two full turns of 2π, so both ends of
    // the swing are passed.
    for (int i = 0; i < 200; ++i) {
        Access::tick(*window);
        lowest = std::min(lowest, Access::opacity(*window));
        highest = std::max(highest, Access::opacity(*window));
    }
    EXPECT_NEAR(lowest, 0.4, 0.01);
    EXPECT_NEAR(highest, 1.0, 0.01);
    EXPECT_NEAR(Access::pulse_phase(*window), 0.07 * 201, 1e-9);
}

TEST_F(MainWindowTest, ShutdownStopsTheClockForGood) {
    window->show();
    window->shutdown();
    EXPECT_TRUE(window->shutting_down());
    EXPECT_FALSE(Access::anim_timer(*window).isActive());
    // Called by hand, this gets past the stopped timer: the tick itself must also refuse once the
    // window is shutting down.
    Access::tick(*window);
    EXPECT_EQ(Access::pulse_phase(*window), 0.0);
    EXPECT_EQ(Access::header(*window)->anim_phase(), 0.0);
}

TEST_F(MainWindowTest, CloseOnlyHides) {
    window->show();
    // close() returns false when the close event is refused; the window hides all the same, and
    // shutdown does not change that.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    window->show();
    window->shutdown();
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    // The fixture owns the window through a unique_ptr. If closing also deleted it, it would be
    // destroyed twice.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(MainWindowTest, DrawerButtonAndDrawerFollowTheRightEdge) {
    window->show();
    QPushButton* button = Access::drawer_button(*window);
    QFrame* drawer = Access::drawer(*window);
    // x is 700 - 32. y centres the button on the area below the top strip: 36 + 384 / 2 - 16 =
    // 212.
    EXPECT_EQ(button->pos(), QPoint(668, 212));

    Access::toggle_sidebar(*window);
    // Thirteen frames are one whole slide, so the drawer is at rest when its geometry is read.
    for (int i = 0; i < 13; ++i) Access::slide_step(*window);
    EXPECT_EQ(drawer->geometry(), QRect(450, 36, 250, 384));
    EXPECT_EQ(button->pos(), QPoint(418, 212));

    // With the drawer open, its right edge and the button move along: 900 - 250 = 650, and 650 -
    // 32 = 618.
    window->resize(900, 500);
    EXPECT_EQ(drawer->geometry(), QRect(650, 36, 250, 464));
    EXPECT_EQ(button->pos(), QPoint(618, 36 + 464 / 2 - 16));

    Access::toggle_sidebar(*window);
    for (int i = 0; i < 13; ++i) Access::slide_step(*window);
    EXPECT_TRUE(drawer->isHidden());
    // With the drawer closed, the button sits at the window's edge again: 800 - 32 = 768.
    window->resize(800, 300);
    EXPECT_EQ(button->pos(), QPoint(768, 36 + 264 / 2 - 16));
}

TEST_F(MainWindowTest, OpeningSlidesInThirteenFrames) {
    window->show();
    QFrame* drawer = Access::drawer(*window);
    Access::toggle_sidebar(*window);
    EXPECT_TRUE(drawer->isVisible());
    // The slide starts just outside the right edge, with the drawer already shown.
    EXPECT_EQ(drawer->x(), 700);
    QTimer* timer = Access::slide_timer(*window);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 16);
    EXPECT_TRUE(timer->isActive());
    // The positions fit 450 + 250 * (1 - 0.08 * n)^3, cut to whole pixels, for frame n. Frame 1
    // gives 450 + 250 * 0.7787 = 644.67, so 644. After 12 frames the factor is still just above
    // zero; the thirteenth ends the slide.
    const int expected[] = {644, 598, 559, 528, 504, 485, 471, 461, 455, 452, 450, 450, 450};
    for (size_t i = 0; i < std::size(expected); ++i) {
        Access::slide_step(*window);
        EXPECT_EQ(drawer->x(), expected[i]) << "frame " << i + 1;
        EXPECT_EQ(Access::drawer_button(*window)->x(), expected[i] - 32);
        // The timer must stop with the last frame, not before it and not one later.
        EXPECT_EQ(timer->isActive(), i + 1 < std::size(expected)) << "frame " << i + 1;
    }
}

TEST_F(MainWindowTest, ReversingMidSlide) {
    window->show();
    QFrame* drawer = Access::drawer(*window);
    Access::toggle_sidebar(*window);
    for (int i = 0; i < 5; ++i) Access::slide_step(*window);
    EXPECT_EQ(drawer->x(), 504);

    // Closing goes on from where the drawer is; it hides only at the end.
    Access::toggle_sidebar(*window);
    EXPECT_EQ(drawer->x(), 504);
    // The way back is only 196 px, from 504 to 700, but it takes the full thirteen frames.
    for (int i = 0; i < 12; ++i) {
        Access::slide_step(*window);
        EXPECT_TRUE(drawer->isVisible()) << i;
    }
    Access::slide_step(*window);
    EXPECT_EQ(drawer->x(), 700);
    EXPECT_TRUE(drawer->isHidden());

    // Opening during a closing slide jumps outside and slides in again.
    Access::toggle_sidebar(*window);
    // Lets the drawer open fully first, so the closing slide that gets interrupted starts from
    // 450.
    for (int i = 0; i < 13; ++i) Access::slide_step(*window);
    Access::toggle_sidebar(*window);
    for (int i = 0; i < 3; ++i) Access::slide_step(*window);
    EXPECT_GT(drawer->x(), 450);
    Access::toggle_sidebar(*window);
    EXPECT_EQ(drawer->x(), 700);
    for (int i = 0; i < 13; ++i) Access::slide_step(*window);
    EXPECT_EQ(drawer->x(), 450);
}

TEST_F(MainWindowTest, ResizeDuringASlideIsUndoneByTheNextFrame) {
    window->show();
    QFrame* drawer = Access::drawer(*window);
    Access::toggle_sidebar(*window);
    Access::slide_step(*window);
    // The resize puts the drawer at its open place for the new width, 800 - 250, though the slide
    // has only done one frame.
    window->resize(800, 420);
    EXPECT_EQ(drawer->x(), 550);  // placed for the new size
    Access::slide_step(*window);
    EXPECT_EQ(drawer->x(), 598);  // back on the path computed at the start
    // With the two frames above this makes thirteen. The end point was fixed at the toggle, for a
    // width of 700.
    for (int i = 0; i < 11; ++i) Access::slide_step(*window);
    EXPECT_EQ(drawer->x(), 450);
}

TEST_F(MainWindowTest, DrawerKeepsTheReportListWhileClosed) {
    window->show();
    ReportSidebar* sidebar = Access::sidebar(*window);
    Access::toggle_sidebar(*window);
    for (int i = 0; i < 13; ++i) Access::slide_step(*window);
    Access::toggle_sidebar(*window);
    for (int i = 0; i < 13; ++i) Access::slide_step(*window);
    // A full open and close must leave the list inside the drawer, ready for the next opening.
    EXPECT_EQ(sidebar->parentWidget(), Access::drawer(*window));
    EXPECT_TRUE(Access::drawer(*window)->isHidden());
}

TEST_F(MainWindowTest, CompareModeGrowsTheWindowAndRestoresIt) {
    // A place away from the origin, so that restoring the position can be told apart from
    // resetting it.
    window->move(40, 30);
    window->show();
    const QRect before = window->geometry();
    Access::toggle_compare(*window);
    EXPECT_TRUE(Access::compare_mode(*window));
    EXPECT_TRUE(Access::header(*window)->compare_mode());
    // Compare mode needs at least 1100 by 500; the window grows to that and keeps its top left
    // corner.
    EXPECT_EQ(window->size(), QSize(1100, 500));
    EXPECT_EQ(window->geometry().topLeft(), before.topLeft());
    EXPECT_TRUE(Access::splitter(*window)->isHidden());
    CompareWidget* compare = Access::compare(*window);
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->group_a()->_combo_box()->currentIndex(), 0);  // both sides start live
    EXPECT_EQ(compare->group_b()->_combo_box()->currentIndex(), 0);
    // Puts a total into the live side, which also serves further down: the second entry has to
    // clear it.
    compare->feed_live({}, {}, 5.0, 1.0, 5.0, {});
    EXPECT_EQ(compare->group_a()->total_f0(), 5.0);
    QCoreApplication::processEvents();  // a widget added to a shown layout appears at the next turn
    EXPECT_TRUE(compare->isVisible());
    EXPECT_EQ(Access::drawer_button(*window)->pos(), QPoint(1100 - 32, 36 + 464 / 2 - 16));

    // Moved meanwhile: leaving still restores the old place and size.
    window->move(200, 100);
    Access::toggle_compare(*window);
    EXPECT_FALSE(Access::compare_mode(*window));
    EXPECT_FALSE(Access::header(*window)->compare_mode());
    EXPECT_EQ(window->geometry(), before);
    EXPECT_TRUE(compare->isHidden());
    EXPECT_FALSE(Access::splitter(*window)->isHidden());
    EXPECT_EQ(Access::drawer_button(*window)->pos(), QPoint(668, 212));

    // A large window keeps its size; the widget is refreshed and shown again.
    window->resize(1300, 800);
    Access::toggle_compare(*window);
    EXPECT_EQ(window->size(), QSize(1300, 800));
    // The widget is made at the first entry and kept hidden afterwards, so the pointer taken
    // earlier is still good.
    EXPECT_EQ(Access::compare(*window), compare);
    EXPECT_EQ(compare->group_a()->total_f0(), 0.0);  // refreshed: back to live, waiting for an update
    EXPECT_TRUE(compare->isVisible());
}

TEST_F(MainWindowTest, LocaleAndReportRefreshReachTheCompareWidgetOnlyOnceItExists) {
    ReportSidebar* sidebar = Access::sidebar(*window);
    const int refreshes = sidebar->refresh_count();
    window->refresh_reports();
    window->refresh_locale();
    // One list rebuild from each of the two calls; both must also work while there is no compare
    // widget.
    EXPECT_EQ(sidebar->refresh_count(), refreshes + 2);  // refresh_locale rebuilds the list too
    EXPECT_EQ(Access::compare(*window), nullptr);

    // In and out again: the widget now exists but is hidden, and a refresh must reach it in that
    // state too.
    Access::toggle_compare(*window);
    Access::toggle_compare(*window);
    CompareWidget* compare = Access::compare(*window);
    compare->feed_live({}, {}, 5.0, 1.0, 5.0, {});
    window->refresh_reports();
    EXPECT_EQ(compare->group_a()->total_f0(), 0.0);  // refreshed: back to live
}

}  // namespace
}  // namespace vyx
