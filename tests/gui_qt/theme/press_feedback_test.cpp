/*
 * Sends mouse events to a button and checks how the attached feedback animates its drawn scale:
 * down to 0.94 in 60 ms on a left press, back to 1.0 in 120 ms on the release. press_feedback
 * installs a graphics effect that holds the scale and an animation that drives it, and the tests
 * read both. Where the end state matters they let the event loop run; where a half-way state
 * matters they pause the animation and set its time by hand. The last test sets the scale directly
 * and looks at the pixels.
 */
#include "gui_qt/theme/press_feedback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vyx {
namespace {

class PressFeedback : public ::testing::Test {
protected:
    PressFeedback() {
        button_.resize(80, 30);
        button_.show();
        press_ = press_feedback(&button_);
    }

    qreal scale() const { return press_->effect()->_get_scale(); }
    QPropertyAnimation* anim() const { return press_->animation(); }

    // Lets the running animation finish on the event loop.
    void finish_animation() {
        // Polls with a limit of five seconds, so a stuck animation fails instead of hanging. A
        // paused animation is not Running, so it ends the loop at once and fails the check. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        QElapsedTimer timer;
        timer.start();
        while (anim()->state() == QAbstractAnimation::Running && timer.elapsed() < 5000) QTest::qWait(10);
        ASSERT_EQ(anim()->state(), QAbstractAnimation::Stopped);
    }

    QPushButton button_{"OK"};
    // Not owned here: the button is its parent and deletes it.
    PressEffect* press_ = nullptr;
};

TEST_F(PressFeedback, LivesOnTheWidgetAsItsGraphicsEffect) {
    EXPECT_EQ(press_->parent(), &button_);
    EXPECT_EQ(button_.graphicsEffect(), press_->effect());
    EXPECT_EQ(anim()->targetObject(), press_->effect());
    EXPECT_EQ(anim()->propertyName(), "scale");
    EXPECT_EQ(scale(), 1.0);

    QPushButton other;
    // A widget owns one graphics effect and deletes the old one when another is set. The QPointer
    // turns null when that happens, which proves the replacement.
    QPointer<QGraphicsEffect> earlier = new QGraphicsOpacityEffect;
    other.setGraphicsEffect(earlier);
    PressEffect* replaced = press_feedback(&other);
    EXPECT_EQ(other.graphicsEffect(), replaced->effect());
    EXPECT_TRUE(earlier.isNull());
}

TEST_F(PressFeedback, LeftPressShrinksToTheTargetAndHoldsIt) {
    QTest::mousePress(&button_, Qt::LeftButton);
    EXPECT_EQ(anim()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(anim()->startValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(anim()->endValue().toDouble(), 0.94);
    EXPECT_EQ(anim()->duration(), 60);
    EXPECT_EQ(anim()->easingCurve().type(), QEasingCurve::OutCubic);
    finish_animation();
    EXPECT_DOUBLE_EQ(scale(), 0.94);
    // The wait is longer than the press and the release animation together, so a spring-back that
    // started by itself would show.
    QTest::qWait(200);  // held: stays shrunk until the release
    EXPECT_DOUBLE_EQ(scale(), 0.94);

    QTest::mouseRelease(&button_, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(anim()->startValue().toDouble(), 0.94);
    EXPECT_EQ(anim()->endValue().toDouble(), 1.0);
    EXPECT_EQ(anim()->duration(), 120);
    // OutBack runs past its end value before settling, so the scale briefly exceeds 1.0; the
    // drawing test below covers that.
    EXPECT_EQ(anim()->easingCurve().type(), QEasingCurve::OutBack);
    finish_animation();
    EXPECT_DOUBLE_EQ(scale(), 1.0);
}

TEST_F(PressFeedback, InterruptedPressOrReleaseGoesOnFromTheScaleShown) {
    QTest::mousePress(&button_, Qt::LeftButton);
    // Pausing first keeps the real clock from moving the scale between the reads. At 30 of 60 ms
    // OutCubic has covered 1 - 0.5^3 = 0.875 of the way, so the scale is about 1 - 0.06 * 0.875 =
    // 0.9475.
    anim()->pause();
    anim()->setCurrentTime(30);  // half-way through the press
    const qreal reached = scale();
    EXPECT_GT(reached, 0.94);
    EXPECT_LT(reached, 1.0);

    QTest::mouseRelease(&button_, Qt::LeftButton);
    // Starting from the scale on show, not from 0.94, avoids a visible jump. The comparison is
    // exact because the value is taken over, not recomputed.
    EXPECT_EQ(anim()->startValue().toDouble(), reached);
    EXPECT_EQ(anim()->endValue().toDouble(), 1.0);

    anim()->pause();
    anim()->setCurrentTime(20);
    const qreal springing = scale();
    QTest::mousePress(&button_, Qt::LeftButton);
    EXPECT_EQ(anim()->startValue().toDouble(), springing);
    EXPECT_DOUBLE_EQ(anim()->endValue().toDouble(), 0.94);
    EXPECT_EQ(anim()->state(), QAbstractAnimation::Running);
}

TEST_F(PressFeedback, OtherButtonsAndDoubleClicksChangeNothing) {
    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(&button_, other);
        EXPECT_EQ(anim()->state(), QAbstractAnimation::Stopped);
        QTest::mouseRelease(&button_, other);
        EXPECT_EQ(anim()->state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(scale(), 1.0);
    }

    // Sent alone, with no plain press before it, so any change could come only from the
    // double-click event.
    QMouseEvent double_click(QEvent::MouseButtonDblClick, QPointF(10, 10), button_.mapToGlobal(QPointF(10, 10)),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button_, &double_click);
    EXPECT_EQ(anim()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(scale(), 1.0);

    // A right release while the left is held does not start the spring-back.
    QTest::mousePress(&button_, Qt::LeftButton);
    // The press has to finish first, or Running below could mean the press as well as a wrongly
    // started release.
    finish_animation();
    QTest::mouseRelease(&button_, Qt::RightButton);
    EXPECT_EQ(anim()->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(scale(), 0.94);
}

TEST_F(PressFeedback, TheWidgetStillGetsEveryEvent) {
    // A button emits clicked only after getting both press and release, so the count shows that
    // the feedback swallows neither.
    QSignalSpy clicked(&button_, &QPushButton::clicked);
    QTest::mouseClick(&button_, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(&button_, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
}

// A red square (40 x 40 at 30,30) on white, drawn through the effect.
struct Scene {
    Scene() {
        root.resize(100, 100);
        root.setAutoFillBackground(true);
        root.setPalette(QPalette(Qt::white));
        child.setGeometry(30, 30, 40, 40);
        child.setAutoFillBackground(true);
        child.setPalette(QPalette(Qt::red));
        effect = press_feedback(&child)->effect();
    }
    // Each call renders the root anew, so a changed scale is seen without running the event loop.
    QColor at(int x, int y) { return root.grab().toImage().pixelColor(x, y); }

    QWidget root;
    // Declared after root so that it is destroyed first and leaves its parent; in the other order
    // root would try to delete a member that is not on the heap.
    QWidget child{&root};
    _ScaleEffect* effect = nullptr;
};

TEST(ScaleEffect, DrawsShrunkAboutTheCentreAndNeverLarger) {
    Scene scene;
    EXPECT_EQ(scene.at(31, 31), QColor(Qt::red));

    scene.effect->_set_scale(0.5);  // 20 x 20 about (50, 50)
    // (31, 31) and (68, 68) lie inside the full square, 30 to 69, but outside the shrunk one, 40
    // to 59. The red points at 41 and 58 are one pixel inside the shrunk edges.
    EXPECT_EQ(scene.at(31, 31), QColor(Qt::white));
    EXPECT_EQ(scene.at(68, 68), QColor(Qt::white));
    EXPECT_EQ(scene.at(41, 41), QColor(Qt::red));
    EXPECT_EQ(scene.at(58, 58), QColor(Qt::red));
    EXPECT_EQ(scene.at(50, 50), QColor(Qt::red));

    // The spring-back's overshoot draws the widget at its own size.
    scene.effect->_set_scale(1.05);
    // Enlarged by 1.05 the square would be 42 pixels wide, from 29 to 71, and would colour both
    // white points below.
    EXPECT_EQ(scene.at(30, 30), QColor(Qt::red));
    EXPECT_EQ(scene.at(29, 29), QColor(Qt::white));
    EXPECT_EQ(scene.at(70, 70), QColor(Qt::white));
}

}  // namespace
}  // namespace vyx
