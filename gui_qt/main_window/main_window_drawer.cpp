// The report drawer: a frame that slides in over the panels from the
// window's right edge (16 ms frames, ease-out cubic, 13 frames), with the
// arrow button riding on its left edge. Neither is in a layout.
#include "gui_qt/main_window/main_window.h"

#include "gui_qt/main_window/header_bar.h"

#include <QFrame>
#include <QIcon>
#include <QPushButton>

namespace vyx {

namespace {

// Timer interval and progress per tick: progress runs from 0 to 1, so these two alone set how long
// a slide takes, whatever the drawer's width.
constexpr int kSlideFrameMs = 16;
constexpr double kSlideStep = 0.08;

}  // namespace

// Centres the button in the area below the header, not in the whole window: header 60, window 660
// and button 80 give 60 + 300 - 40 = 320.
int VyxMainWindow::_btn_y() const {
    const int y0 = _header->height();
    return y0 + (height() - y0) / 2 - _sidebar_btn->height() / 2;
}

// The flag is flipped first because _animate_sidebar reads it to choose the direction. The arrow
// shows where the next click sends the drawer: right while open, left while closed. Without a
// pixmap a text arrow stands in.
void VyxMainWindow::_toggle_sidebar() {
    _sidebar_expanded = !_sidebar_expanded;
    const std::optional<QPixmap>& icon = _sidebar_expanded ? _arrow_icon_right : _arrow_icon_left;
    if (icon) {
        _sidebar_btn->setIcon(QIcon(*icon));
    } else {
        _sidebar_btn->setText(_sidebar_expanded ? QStringLiteral("▶") : QStringLiteral("◀"));
    }
    if (_sidebar_expanded) _report_drawer->show();
    _animate_sidebar();
}

// Only sets the two end points and the starting position; the timer does the moving. In a window
// 1000 wide with a 300 wide drawer, opening runs x from 1000 to 700. A click during a slide resets
// the progress and restarts the same timer.
void VyxMainWindow::_animate_sidebar() {
    const int pw = width();
    const int ph = height();
    const int y0 = _header->height();
    // Opening always starts outside the window; closing from where it is.
    const int start = _sidebar_expanded ? pw : _report_drawer->x();
    const int end = _sidebar_expanded ? pw - _sidebar_width : pw;
    _sidebar_slide_start = start;
    _sidebar_slide_end = end;
    _sidebar_slide_progress = 0.0;
    // Made and connected once, then reused: a second connection would advance the slide twice per
    // tick.
    if (_sidebar_slide_timer == nullptr) {
        _sidebar_slide_timer = new QTimer(this);
        _sidebar_slide_timer->setInterval(kSlideFrameMs);
        connect(_sidebar_slide_timer, &QTimer::timeout, this, &VyxMainWindow::_sidebar_slide_step);
    }
    _report_drawer->setGeometry(start, y0, _sidebar_width, ph - y0);
    _report_drawer->show();
    _report_drawer->raise();
    _sidebar_btn->raise();
    _sidebar_slide_timer->start();
}

void VyxMainWindow::_sidebar_slide_step() {
    _sidebar_slide_progress += kSlideStep;
    // The 13th step reaches 1.04 and is cut to 1, so the easing yields exactly 1 and the drawer
    // lands on its end point. A closed drawer is hidden only now, when it has left the window.
    if (_sidebar_slide_progress >= 1.0) {
        _sidebar_slide_progress = 1.0;
        _sidebar_slide_timer->stop();
        if (!_sidebar_expanded) _report_drawer->hide();
    }
    // First frame of the 1000 to 700 slide: remaining 0.92, eased about 0.221, x = 933. Steps
    // shrink towards the end.
    const double remaining = 1.0 - _sidebar_slide_progress;
    const double eased = 1.0 - remaining * remaining * remaining;
    const int x = static_cast<int>(_sidebar_slide_start + (_sidebar_slide_end - _sidebar_slide_start) * eased);
    const int y0 = _header->height();
    _report_drawer->setGeometry(x, y0, _sidebar_width, height() - y0);
    _sidebar_btn->move(x - _sidebar_btn->width(), _btn_y());
    _report_drawer->raise();
    _sidebar_btn->raise();
}

// Puts drawer and button in their resting places without a slide, for when the window's size
// changed. While closed only the button moves, since the next opening gives the drawer a new
// geometry anyway.
void VyxMainWindow::_position_sidebar() {
    const int pw = width();
    const int y0 = _header->height();
    if (_sidebar_expanded) {
        const int drawer_x = pw - _sidebar_width;
        _report_drawer->setGeometry(drawer_x, y0, _sidebar_width, height() - y0);
        _sidebar_btn->move(drawer_x - _sidebar_btn->width(), _btn_y());
        _report_drawer->raise();
    } else {
        _sidebar_btn->move(pw - _sidebar_btn->width(), _btn_y());
    }
    _sidebar_btn->raise();
}

}  // namespace vyx
