/*
 * Runs the dashboard window: it shows a scanning text while a worker thread gathers the report,
 * then switches to four tabs and fills them one per event loop turn. Results and progress reach
 * the window only as queued calls on the GUI thread. A locale change rewrites the texts and sends
 * the report at hand through the same filling path again. A generation number tells the steps of
 * the current fill from those of one it replaced, and shared pointers keep reports alive until a
 * fill is finished.
 */
#include "gui_qt/dashboard/dashboard_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <thread>

#include "engine/base/console.h"
#include "engine/online/identity_store.h"
#include "gui_qt/dashboard/character_tab.h"
#include "gui_qt/dashboard/overview_tab.h"
#include "gui_qt/dashboard/progress_tab.h"
#include "gui_qt/dashboard/trend_tab.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/menu/app_menu.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

namespace vyx::dashboard {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The order is that of the tabs: _refresh_locale uses the position in this array as the tab index.
const char* kTabKeys[] = {"dashboard_tab_overview", "dashboard_tab_trend", "dashboard_tab_character",
                          "dashboard_tab_progress"};

QString plain_button_sheet() {
    return QString(
               "QPushButton { background: transparent; color: %1; border: none; padding: 2px 4px; }"
               "QPushButton:hover { color: %2; background: rgba(255,255,255,10); border-radius: 3px; }")
        .arg(TEXT_DIM.name(), TEXT_BRIGHT.name());
}

}  // namespace

namespace {

void open_web(const std::string& address) {
    // An address that web_address does not accept opens nothing.
    if (std::optional<QUrl> url = web_address(address)) open_web_link(*url);
}

}  // namespace

// The order inside matters: the widgets are built first, then the result signal and the locale
// subscription are connected, and the scan starts last, when everything its result touches exists.
// identity is kept and called at each click, so a token that appears later is picked up. app_menu
// may be null.
DashboardDialog::DashboardDialog(IdentityReader identity, QMenu* app_menu, QWidget* parent, ScanFunction scan)
    : QDialog(parent), _identity(std::move(identity)), _app_menu(app_menu) {
    setWindowTitle(qs(t("dashboard_title")));
    setMinimumSize(780, 660);
    resize(830, 720);
    setWindowFlags(windowFlags() | Qt::Window);
    apply_dark_titlebar(this);


    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(36);
    header->setStyleSheet(
        QString("QWidget { background: transparent; border-bottom: 1px solid %1; }").arg(CARD_BORDER.name()));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(12, 0, 8, 0);
    hl->setSpacing(6);
    // The stretch comes before the buttons and pushes them to the right edge.
    hl->addStretch();

    _btn_pairings = new QPushButton(control_tr("rm_btn_pairings"));
    QFont pf(QStringLiteral("Microsoft JhengHei UI"));
    pf.setPointSize(9);
    _btn_pairings->setFont(pf);
    _btn_pairings->setFixedHeight(20);
    _btn_pairings->setCursor(Qt::PointingHandCursor);
    // 2 px above and below: at 20 px a 4 px padding leaves the Chinese
    // glyphs a box lower than they are.
    _btn_pairings->setStyleSheet(
        QString("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; padding: 2px 12px; "
                "font-weight: bold; }"
                "QPushButton:hover { opacity: 0.9; }")
            .arg(ACCENT.name(), BG.name()));
    connect(_btn_pairings, &QPushButton::clicked, this, [this] { _open_analytics("compositions"); });
    press_feedback(_btn_pairings);
    hl->addWidget(_btn_pairings);

    _lang_combo = new QComboBox;
    _lang_combo->setFixedHeight(20);
    _lang_combo->setCursor(Qt::PointingHandCursor);
    _lang_combo->setStyleSheet(
        QString("QComboBox { background: transparent; border: 1px solid %1; color: %2; font-size: 10px; "
                "padding: 2px 6px; border-radius: 3px; min-width: 72px; min-height: 0px; }"
                "QComboBox:hover { border-color: %3; }"
                "QComboBox::drop-down { border: none; width: 14px; }"
                "QComboBox::down-arrow { image: none; border: none; }"
                "QComboBox QAbstractItemView { background: %4; color: %3; border: 1px solid %1; "
                "selection-background-color: rgba(252, 190, 92, 40); }")
            .arg(BG_BORDER.name(), TEXT_DIM.name(), TEXT_BRIGHT.name(), BG.name()));
    // Pairs of locale key and the language's name for itself. The combo box is filled in the same
    // order, so its index is also the index into this list.
    _lang_items = {{"zh_TW", "繁體中文"}, {"zh_CN", "简体中文"}, {"en", "English"}};
    for (const auto& [key, name] : _lang_items) _lang_combo->addItem(qs(name), qs(key));
    const std::string current(get_locale());
    // A locale that is not in the list leaves the combo box on its first entry.
    for (size_t i = 0; i < _lang_items.size(); ++i) {
        if (_lang_items[i].first == current) {
            _lang_combo->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    // Connected after the current entry is selected, so opening the window does not count as
    // choosing a language.
    connect(_lang_combo, &QComboBox::currentIndexChanged, this, &DashboardDialog::_on_lang_changed);
    hl->addWidget(_lang_combo);

    _btn_discord = new QPushButton;
    _btn_discord->setFixedHeight(20);
    _btn_discord->setCursor(Qt::PointingHandCursor);
    _btn_discord->setStyleSheet(plain_button_sheet());
    const QString logo = to_qstring(ASSETS_DIR() / "Discord-Logo-Blurple.png");
    if (QFileInfo::exists(logo)) {
        _btn_discord->setIcon(QIcon(logo));
        _btn_discord->setIconSize(QSize(80, 16));
    }
    connect(_btn_discord, &QPushButton::clicked, this, [] { open_web(DISCORD_URL()); });
    press_feedback(_btn_discord);
    hl->addWidget(_btn_discord);

    _btn_menu = new QPushButton(QString::fromUtf8("\u22ee"));
    QFont mf(QStringLiteral("JetBrains Mono"));
    mf.setPointSize(10);
    mf.setBold(true);
    _btn_menu->setFont(mf);
    _btn_menu->setFixedSize(22, 20);
    _btn_menu->setCursor(Qt::PointingHandCursor);
    _btn_menu->setStyleSheet(plain_button_sheet());
    connect(_btn_menu, &QPushButton::clicked, this, &DashboardDialog::_show_header_menu);
    press_feedback(_btn_menu);
    hl->addWidget(_btn_menu);

    main_layout->addWidget(header);
    _pages = new QStackedWidget;
    main_layout->addWidget(_pages);
    _scan_label = new QLabel(qs(t("dashboard_scanning")));
    _scan_label->setAlignment(Qt::AlignCenter);
    _scan_label->setStyleSheet(QString("QLabel { color: %1; font-size: 11pt; }").arg(TEXT_DIM.name()));
    // The first page added is the one shown, so the scanning text stands until _on_data_ready
    // switches to the tabs.
    _pages->addWidget(_scan_label);
    _tabs = new QTabWidget;
    _pages->addWidget(_tabs);
    _overview_tab = new _OverviewTab;
    _trend_tab = new _TrendTab;
    _char_tab = new _CharacterTab;
    _progress_tab = new _ProgressTab;
    // _fill_step does not go by tab index, but these four calls must keep the order of kTabKeys.
    _tabs->addTab(_overview_tab, control_tr(kTabKeys[0]));
    _tabs->addTab(_trend_tab, control_tr(kTabKeys[1]));
    _tabs->addTab(_char_tab, control_tr(kTabKeys[2]));
    _tabs->addTab(_progress_tab, control_tr(kTabKeys[3]));

    // The window's sheet goes on last: set first, it would restyle every
    // child once as it is added, which costs more than one frame.
    setStyleSheet(QString("QDialog { background: %1; }"
                          "QTabWidget::pane { border: none; background: %1; }"
                          "QTabBar::tab { background: transparent; color: %2; padding: 10px 20px; margin-right: 4px; "
                          "border-bottom: 2px solid transparent; font-size: 10pt; }"
                          "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }"
                          "QTabBar::tab:hover { color: %4; }"
                          "QComboBox { background: %5; color: %4; border: 1px solid %6; border-radius: 4px; "
                          "padding: 6px 12px; min-height: 24px; }"
                          "QComboBox::drop-down { border: none; }"
                          "QComboBox QAbstractItemView { background: %5; color: %4; selection-background-color: %3; }")
                      .arg(BG.name(), TEXT_DIM.name(), ACCENT.name(), TEXT_BRIGHT.name(), CARD_BG.name(),
                           CARD_BORDER.name()));

    connect(this, &DashboardDialog::_scan_done, this, &DashboardDialog::_on_data_ready);
    // The callback captures this. The subscription is a member, and reject and closeEvent release
    // it earlier, when the window is closed.
    _locale_subscription = LocaleChangeSubscription([this] { _refresh_locale(); });
    _start_scan(std::move(scan));
}

// The identity store is read through the pointer at each click, not copied, so it must outlive the
// window. A null store yields an empty identity, with which _open_analytics does nothing; a null
// app_menu leaves the menu button without effect.
DashboardDialog::DashboardDialog(IdentityStore* identity, AppMenu* app_menu, QWidget* parent)
    : DashboardDialog(
          [identity]() -> DashboardIdentity {
              if (!identity) return {};
              return {identity->analytics_token().value_or(""), identity->device_id()};
          },
          app_menu ? app_menu->qmenu() : nullptr, parent) {}

DashboardDialog::~DashboardDialog() = default;

void DashboardDialog::_start_scan(ScanFunction scan) {
    // The worker never touches the window: the result goes to the
    // application object as a queued call, which hands it over only while
    // the window still exists (the guard is read on the GUI thread).
    QPointer<DashboardDialog> guard(this);
    // Without a scan function no thread starts, and the window stays on the scanning text until
    // data arrives some other way.
    if (!scan) return;
    // The thread is detached, so closing the window neither waits for the scan nor stops it; the
    // scan runs to its end and its result is dropped once the guard is null.
    std::thread([guard, scan = std::move(scan)]() mutable {
        // A few updates a second are enough to show the count moving.
        auto last_told = std::chrono::steady_clock::now();
        const ScanProgress tell = [&guard, &last_told](size_t done, size_t total) {
            const auto now = std::chrono::steady_clock::now();
            // Progress less than 100 ms after the last one sent is skipped, except when done has
            // reached total. 5 of 200 after 40 ms is dropped, while 200 of 200 gets through at any
            // time, so the final count is not lost.
            if (done < total && now - last_told < std::chrono::milliseconds(100)) return;
            last_told = now;
            // While the program shuts down the application object may be gone already, and then
            // there is nothing to post to.
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return;
            QMetaObject::invokeMethod(
                app, [guard, done = static_cast<int>(done), total = static_cast<int>(total)] {
                    if (guard) guard->_on_scan_progress(done, total);
                },
                Qt::QueuedConnection);
        };
        DataPtr data;
        try {
            // The report is made const and shared, so it passes from thread to thread and from
            // fill to fill without being copied, and no tab can change it under another.
            data = std::make_shared<const _DashboardData>(scan(tell));
        } catch (const std::exception& e) {
            // Both handlers are needed because an exception leaving the thread function would end
            // the whole program. After a failure no result is posted.
            console_line(std::string("[dashboard] scan failed: ") + e.what());
            return;
        } catch (...) {
            console_line("[dashboard] scan failed");
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app, [guard = std::move(guard), data = std::move(data)] {
                // The signal is emitted on the GUI thread, so _on_data_ready runs there and may
                // touch the widgets.
                if (guard) emit guard->_scan_done(data);
            },
            Qt::QueuedConnection);
    }).detach();
}

void DashboardDialog::_on_scan_progress(int done, int total) {
    if (_pages->currentWidget() != _scan_label) return;  // a result is shown already
    // Kept so that _refresh_locale can write the same numbers again in another language.
    _scan_done_count = done;
    _scan_total = total;
    _scan_label->setText(qs(t("dashboard_scanning_count"))
                             .replace("{count}", QString::number(done))
                             .replace("{total}", QString::number(total)));
}

// Serves new scan results and, after a locale change, a report already shown. The pointer is taken
// by value on purpose: _refresh_locale passes _filling_data itself, which is moved away below
// while this copy keeps the report.
void DashboardDialog::_on_data_ready(DataPtr data) {
    if (!data) return;
    _pages->setCurrentWidget(_tabs);
    // Tabs may already have been given a reference to the unfinished report, so it is set aside
    // and released only when the new fill has reached every tab.
    if (_filling_data) _held_data.push_back(std::move(_filling_data));
    _filling_data = std::move(data);
    _fill_next = 0;
    // The new number makes waiting steps of an earlier fill stale. If fill 1 has done two tabs
    // when fill 2 begins, the timer of fill 1 finds 2 instead of 1 and returns, and fill 2 starts
    // from the first tab. The first step runs at once, without a timer.
    _fill_step(++_fill_generation);
}

// The overview tab is asked as well, because it can still be filling after its populate has
// returned.
bool DashboardDialog::filling() const { return _filling_data != nullptr || _overview_tab->filling(); }

void DashboardDialog::_fill_step(unsigned generation) {
    // One tab per step: all four at once hold the GUI thread for more than
    // a frame with a large report folder.
    if (generation != _fill_generation || !_filling_data) return;
    const _DashboardData& data = *_filling_data;
    // The counter moves on before the tab is filled, so afterwards it holds the number of tabs
    // done: 1 after the overview, 4 after the progress tab.
    switch (_fill_next++) {
    case 0: _overview_tab->populate(data); break;
    case 1: _trend_tab->populate(data); break;
    case 2: _char_tab->populate(data); break;
    default: _progress_tab->populate(data); break;
    }
    if (_fill_next < 4) {
        // A zero timer lets the event loop handle painting and input before the next tab. It is
        // tied to this, so it does not fire once the window is destroyed.
        QTimer::singleShot(0, this, [this, generation] { _fill_step(generation); });
        return;
    }
    // Only a completed fill becomes the last report. Until then _filling_data is the one a locale
    // change starts over with.
    _last_data = std::move(_filling_data);
    _filling_data.reset();
    _held_data.clear();
}

void DashboardDialog::_on_lang_changed(int index) {
    // Qt reports -1 when a combo box has no current entry.
    if (index < 0 || index >= static_cast<int>(_lang_items.size())) return;
    const std::string& key = _lang_items[static_cast<size_t>(index)].first;
    // Choosing the locale already in force is ignored, which spares a full refill of the tabs.
    if (key != get_locale()) set_locale(key);
}

void DashboardDialog::_refresh_locale() {
    setWindowTitle(qs(t("dashboard_title")));
    for (int i = 0; i < 4; ++i) _tabs->setTabText(i, control_tr(kTabKeys[i]));
    _btn_pairings->setText(control_tr("rm_btn_pairings"));
    // A negative count selects the text without numbers. Otherwise the stored numbers go through
    // _on_scan_progress, which does nothing when the tabs are already shown.
    if (_scan_done_count < 0) {
        _scan_label->setText(qs(t("dashboard_scanning")));
    } else {
        _on_scan_progress(_scan_done_count, _scan_total);
    }
    const std::string current(get_locale());
    // The locale may have been changed elsewhere, so the combo box has to follow. Its signals are
    // blocked meanwhile, so that moving the entry does not call _on_lang_changed.
    _lang_combo->blockSignals(true);
    for (size_t i = 0; i < _lang_items.size(); ++i) {
        if (_lang_items[i].first == current) {
            _lang_combo->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    _lang_combo->blockSignals(false);
    // The tabs take on the new language by being filled again. A fill in progress starts over from
    // the first tab, a finished one is repeated, and before the first result there is nothing to
    // refill.
    if (_filling_data) _on_data_ready(_filling_data);
    else if (_last_data) _on_data_ready(_last_data);
}

void DashboardDialog::_open_analytics(std::string_view page) {
    if (!_identity) return;
    const DashboardIdentity id = _identity();
    // The analytics token comes first and the device id stands in when it is empty; with both
    // empty no page opens. The reference points into the local id, which therefore has to live
    // until the link is built.
    const std::string& token = !id.analytics_token.empty() ? id.analytics_token : id.device_id;
    if (token.empty()) return;
    open_web(connect_link(token, page));
}

void DashboardDialog::_show_header_menu() {
    if (!_app_menu) return;
    // Opens with its corner at the button's lower left. popup returns at once and does not wait
    // for a choice.
    _app_menu->popup(_btn_menu->mapToGlobal(QPoint(0, _btn_menu->height())));
}

// Escape ends a dialog through reject without a close event, so the subscription is dropped here
// as well as in closeEvent. From then on a locale change no longer refills a window that has been
// dismissed.
void DashboardDialog::reject() {
    _locale_subscription.reset();
    QDialog::reject();
}

// Covers closing by the title bar or by close(); the subscription goes before the base class
// handles the event.
void DashboardDialog::closeEvent(QCloseEvent* event) {
    _locale_subscription.reset();
    QDialog::closeEvent(event);
}

}  // namespace vyx::dashboard
