/*
 * Assembles the main window and connects it to the program. User actions arrive as Qt signals from
 * the header, rank panel and sidebar, combat events as bridge callbacks, and requests to the
 * combat core go out through _core. One timer drives the animations of the header, the rank panel
 * and the sidebar arrow. Closing only hides the window, so its connections last until the
 * destructor, while shutdown() ends the animation for good.
 */
#include "gui_qt/main_window/main_window.h"

#include "engine/settings/i18n.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/reports/report_sidebar.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vyx {

namespace {

constexpr double kPulseStep = 0.07;
constexpr int kMinimumWidth = 500;

}  // namespace

// The window owns the adapter made by core_access(), but not the VyxCore behind it, which has to
// outlive the window.
VyxMainWindow::VyxMainWindow(VyxCore& core, VyxBridge& bridge, IdentityStore* identity)
    : VyxMainWindow(core_access(core), nullptr, bridge, identity) {}

// The caller keeps ownership of core and must keep it alive as long as the window uses it.
VyxMainWindow::VyxMainWindow(MainWindowCore& core, VyxBridge& bridge, IdentityStore* identity)
    : VyxMainWindow(nullptr, &core, bridge, identity) {}

// One of owned and external is null. _core reads _owned_core because owned has already been moved
// from; this works only while _owned_core is declared before _core, as members are initialised in
// declaration order.
VyxMainWindow::VyxMainWindow(std::unique_ptr<MainWindowCore> owned, MainWindowCore* external, VyxBridge& bridge,
                             IdentityStore* identity)
    : QWidget(nullptr),
      _owned_core(std::move(owned)),
      _core(_owned_core ? _owned_core.get() : external),
      _bridge(bridge) {
    _title();
    setWindowIcon(QIcon(to_qstring(ASSETS_DIR() / "UI_icon_noitems.png")));
    QPalette window_palette = palette();
    window_palette.setColor(QPalette::Window, BG);
    setPalette(window_palette);
    setAutoFillBackground(true);
    resize(700, 420);
    setMinimumSize(kMinimumWidth, 200);
    apply_dark_titlebar(this);

    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);

    _header = new HeaderBar();
    connect(_header, &HeaderBar::reset_clicked, this, &VyxMainWindow::reset);
    connect(_header, &HeaderBar::compare_clicked, this, &VyxMainWindow::_toggle_compare);
    // The window is never narrower than the header's pills and controls.
    const auto follow_header = [this] { setMinimumWidth(std::max(kMinimumWidth, _header->minimumSizeHint().width())); };
    connect(_header, &HeaderBar::minimum_width_changed, this, follow_header);
    // Called once by hand, because the header emitted its first signal in its constructor, before
    // the connection existed. A hint of 560 gives a minimum of 560; a hint of 430 leaves it at
    // 500.
    follow_header();
    _root->addWidget(_header);

    _splitter = new QSplitter(Qt::Horizontal);
    _splitter->setHandleWidth(4);
    _splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgba(60,62,70,100); }"));
    _rank_panel = new RankPanel();
    _detail_panel = new DetailPanel();
    _ecg_panel = new EcgPanel();
    auto* right = new QWidget();
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    // Stretch 1 against 0 gives the spare height to the detail panel, while the ECG panel keeps to
    // its own size hint.
    right_layout->addWidget(_detail_panel, 1);
    right_layout->addWidget(_ecg_panel, 0);
    _splitter->addWidget(_rank_panel);
    _splitter->addWidget(right);
    // Adds up to the starting width of 700; at another width the splitter uses the two numbers as
    // proportions.
    _splitter->setSizes({280, 420});
    _splitter->setCollapsible(0, false);
    _splitter->setCollapsible(1, false);
    _root->addWidget(_splitter, 1);

    _sidebar_expanded = false;
    // A child of the window but in no layout, so it can float over the content. Made after the
    // splitter joined the window, it stacks above it.
    _sidebar_btn = new QPushButton(this);
    _sidebar_btn->setFixedSize(32, 32);
    _sidebar_btn->setCursor(Qt::PointingHandCursor);
    _sidebar_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 0.08); border-radius: 16px; }"));
    const QPixmap arrow(to_qstring(ASSETS_DIR() / "arrow.png"));
    // An image that fails to load gives a null pixmap; a text arrow then takes its place and
    // neither arrow image is set. The right arrow is the left one mirrored by a horizontal scale
    // of -1.
    if (!arrow.isNull()) {
        _arrow_icon_left = arrow.scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        _arrow_icon_right = _arrow_icon_left->transformed(QTransform().scale(-1, 1));
        _sidebar_btn->setIcon(QIcon(*_arrow_icon_left));
        _sidebar_btn->setIconSize(QSize(28, 28));
    } else {
        _sidebar_btn->setText(QStringLiteral("◀"));
    }
    connect(_sidebar_btn, &QPushButton::clicked, this, &VyxMainWindow::_toggle_sidebar);
    _sidebar_opacity = new QGraphicsOpacityEffect(_sidebar_btn);
    _sidebar_btn->setGraphicsEffect(_sidebar_opacity);
    _sidebar_anim_phase = 0.0;
    _sidebar_width = SIDEBAR_WIDTH;

    // Also outside the layout, so opening it covers the panels instead of squeezing them. It
    // starts hidden, in step with _sidebar_expanded.
    _report_drawer = new QFrame(this);
    _report_drawer->setStyleSheet(
        QStringLiteral("background: rgb(28, 29, 34);border-left: 1px solid rgba(60, 62, 70, 180);"));
    auto* drawer_layout = new QVBoxLayout(_report_drawer);
    drawer_layout->setContentsMargins(0, 0, 0, 0);
    _sidebar_panel = new ReportSidebar(identity, _report_drawer);
    connect(_sidebar_panel, &ReportSidebar::report_changed, this, &VyxMainWindow::_on_report_changed);
    drawer_layout->addWidget(_sidebar_panel);
    _report_drawer->hide();

    connect(_rank_panel, &RankPanel::char_selected, this, &VyxMainWindow::_on_char_selected);

    // Taken back by the destructor, so a closed window is never called.
    _bridge_tokens.push_back(_bridge.on_hit([this](const HitRecord& hit, double elapsed) { _on_hit(hit, elapsed); }));
    _bridge_tokens.push_back(_bridge.on_status([this](const std::string& text) { _on_status(text); }));
    _bridge_tokens.push_back(_bridge.on_update([this] { _on_update(); }));
    _bridge_tokens.push_back(
        _bridge.on_session_event([this](const SessionTransition& transition) { _on_session_event(transition); }));

    connect(&_anim_timer, &QTimer::timeout, this, &VyxMainWindow::_tick);
    // Started last, when the widgets that _tick() uses exist.
    _anim_timer.start(kTickMs);
}

// Runs before the members and child widgets go, so no callback can reach a half-destroyed window.
// The bridge is held by reference and must outlive it.
VyxMainWindow::~VyxMainWindow() {
    for (const VyxBridge::Token& token : _bridge_tokens) _bridge.off(token);
}

void VyxMainWindow::_title() {
    setWindowTitle(QString::fromStdString(t("app_title") + " v" + std::string(APP_VERSION)));
}

// While the window is hidden the timer may run but the phases stand still, and they go on from the
// same point once it is shown.
void VyxMainWindow::_tick() {
    if (_shutting_down || !isVisible()) return;
    _header->tick();
    _rank_panel->tick();
    _sidebar_anim_phase += kPulseStep;
    // Maps the sine from -1..1 to 0..1, and the opacity then to 0.4..1.0: phase 0 gives a pulse of
    // 0.5 and an opacity of 0.7. One cycle takes 2 pi / 0.07, about 90 ticks.
    const double pulse = (std::sin(_sidebar_anim_phase) + 1.0) * 0.5;
    _sidebar_opacity->setOpacity(0.4 + pulse * 0.6);
}

void VyxMainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _position_sidebar();
}

// The layout does not manage the arrow button and the drawer, so they need placing again after
// each size change.
void VyxMainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _position_sidebar();
}

// Ignoring the event stops Qt from closing the window itself. The bridge callbacks stay
// registered, so a hidden window still receives hits and updates.
void VyxMainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

// Neither hides the window nor removes the bridge callbacks; the latter is the destructor's work.
void VyxMainWindow::shutdown() {
    _shutting_down = true;
    _anim_timer.stop();
}

// The header may emit minimum_width_changed during this, which adjusts the window's minimum width
// to the new labels. The compare widget is skipped while there is none.
void VyxMainWindow::refresh_locale() {
    _title();
    _sidebar_panel->refresh_locale();
    _header->refresh_locale();
    _rank_panel->refresh_locale();
    _detail_panel->refresh_locale();
    if (_compare_widget != nullptr) _compare_widget->refresh_locale();
}

void VyxMainWindow::refresh_reports() {
    _sidebar_panel->refresh_list();
    if (_compare_widget != nullptr) _compare_widget->refresh();
}

// The header keeps the menu without owning it; the openers are moved on to the sidebar.
void VyxMainWindow::set_app_menu(QMenu* menu, ReportSidebarOpeners sidebar_openers) {
    _header->set_menu(menu);
    _sidebar_panel->set_openers(std::move(sidebar_openers));
}

}  // namespace vyx
