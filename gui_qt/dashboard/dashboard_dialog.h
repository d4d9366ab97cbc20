#pragma once
// The personal dashboard window: a slim header (more data, language,
// community, menu) over four tabs filled from one report scan that runs on
// a detached worker when the window is built. A locale change re-labels the
// window and refills the tabs from the kept result, never scanning again.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dashboard/dashboard_data.h"
#include "engine/settings/i18n.h"

class QComboBox;
class QMenu;
class QUrl;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace vyx {
class AppMenu;
class IdentityStore;
}  // namespace vyx

namespace vyx::dashboard {

class _OverviewTab;
class _TrendTab;
class _CharacterTab;
class _ProgressTab;

// The two identity fields the "more data" page needs, read at each click.
struct DashboardIdentity {
    std::string analytics_token;
    std::string device_id;
};
using IdentityReader = std::function<DashboardIdentity()>;

using DataPtr = std::shared_ptr<const _DashboardData>;
// What the worker runs: the report folder's scan, or a fixture's; it tells
// progress of the files it has read.
using ScanFunction = std::function<_DashboardData(const ScanProgress& progress)>;


class DashboardDialog : public QDialog {
    Q_OBJECT

public:
    // app_menu: the application's shared menu (owned by the application),
    // or null. Returns before the scan has finished.
    explicit DashboardDialog(IdentityReader identity, QMenu* app_menu = nullptr, QWidget* parent = nullptr,
                             ScanFunction scan = _scan_reports);
    // As the application menu opens it: the identity holder and the menu
    // outlive the window; the two identity fields are read at each click.
    explicit DashboardDialog(IdentityStore* identity, AppMenu* app_menu = nullptr, QWidget* parent = nullptr);
    ~DashboardDialog() override;

    void _on_lang_changed(int index);
    void _refresh_locale();
    void _on_data_ready(DataPtr data);
    // The page shown while the scan runs: files read so far of all.
    void _on_scan_progress(int done, int total);
    void _open_analytics(std::string_view page);
    void _show_header_menu();
    // Esc closes a dialog without a close event; it unsubscribes as well.
    void reject() override;

    QTabWidget* tabs() const { return _tabs; }
    // The page in the tabs' place until the first result arrives.
    QLabel* scan_label() const { return _scan_label; }
    QComboBox* lang_combo() const { return _lang_combo; }
    QPushButton* pairings_button() const { return _btn_pairings; }
    QPushButton* discord_button() const { return _btn_discord; }
    QPushButton* menu_button() const { return _btn_menu; }
    _OverviewTab* overview_tab() const { return _overview_tab; }
    _TrendTab* trend_tab() const { return _trend_tab; }
    _CharacterTab* char_tab() const { return _char_tab; }
    _ProgressTab* progress_tab() const { return _progress_tab; }
    // The result the tabs show, set once all four have filled from it.
    const DataPtr& last_data() const { return _last_data; }
    // True while the tabs are still filling, one tab (or one chunk of a
    // large table) per event-loop turn.
    bool filling() const;

signals:
    void _scan_done(vyx::dashboard::DataPtr data);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _start_scan(ScanFunction scan);
    void _fill_step(unsigned generation);

    IdentityReader _identity;
    QMenu* _app_menu = nullptr;
    QPushButton* _btn_pairings = nullptr;
    QComboBox* _lang_combo = nullptr;
    std::vector<std::pair<std::string, std::string>> _lang_items;
    QPushButton* _btn_discord = nullptr;
    QPushButton* _btn_menu = nullptr;
    QStackedWidget* _pages = nullptr;
    QLabel* _scan_label = nullptr;
    int _scan_done_count = -1;  // -1 before the first progress report
    int _scan_total = 0;
    QTabWidget* _tabs = nullptr;
    _OverviewTab* _overview_tab = nullptr;
    _TrendTab* _trend_tab = nullptr;
    _CharacterTab* _char_tab = nullptr;
    _ProgressTab* _progress_tab = nullptr;
    DataPtr _last_data;
    // The fill under way: a newer one bumps the generation, so a step queued
    // for an older one does nothing. Results a tab may still point into stay
    // held until the fill ends.
    DataPtr _filling_data;
    std::vector<DataPtr> _held_data;
    unsigned _fill_generation = 0;
    int _fill_next = 0;
    LocaleChangeSubscription _locale_subscription;
};

}  // namespace vyx::dashboard
