#pragma once
// The gacha history window: a gate page until the user has agreed to gacha
// uploads, then the statistics: a hint, a status line of the records seen
// while open, the category bar and the pages (all pools, one tab per
// character pool, one per weapon pool). It refreshes on every gacha event
// and follows locale changes; both subscriptions end with the window,
// however it ends. GUI thread only.
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/bridge/vyx_bridge.h"
#include "engine/settings/i18n.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace vyx {

class AppMenu;
class IdentityStore;
class VyxCore;
class _CategoryBar;
class _PoolTab;
struct GachaEvent;

class GachaDialog : public QDialog {
    Q_OBJECT

public:
    // core and bridge must outlive the window; identity none: no upload;
    // app_menu none: the menu button does nothing.
    GachaDialog(VyxCore& core, VyxBridge& bridge, IdentityStore* identity = nullptr, AppMenu* app_menu = nullptr,
                QWidget* parent = nullptr);
    ~GachaDialog() override;

    void _open_consent();
    void _trigger_initial_upload();
    void _on_category_changed(int index);
    void _refresh_data();
    void _on_gacha_event(const GachaEvent& evt);
    void _refresh_locale();
    void _on_lang_changed(int index);
    void _show_header_menu();

    // Test hook: the dialog _open_consent runs; default a GachaConsentDialog
    // run modally, returning its result.
    std::function<int(QWidget* parent)> _run_consent;

    QStackedWidget* _stack_() const { return _stack; }
    QStackedWidget* _cat_stack_() const { return _cat_stack; }
    _CategoryBar* _cat_bar_() const { return _cat_bar; }
    _PoolTab* _all_tab_() const { return _all_tab; }
    QTabWidget* _char_tabs_() const { return _char_tabs; }
    QTabWidget* _weapon_tabs_() const { return _weapon_tabs; }
    QLabel* _status_() const { return _status; }
    QLabel* _hint_() const { return _hint; }
    QLabel* _gate_desc_() const { return _gate_desc; }
    QPushButton* _gate_btn_() const { return _gate_btn; }
    QPushButton* _btn_community_() const { return _btn_community; }
    QPushButton* _btn_menu_() const { return _btn_menu; }
    QComboBox* _lang_combo_() const { return _lang_combo; }
    const std::vector<std::string>& _char_pool_keys_() const { return _char_pool_keys; }
    const std::vector<std::string>& _weapon_pool_keys_() const { return _weapon_pool_keys; }
    int64_t _sess_added_() const { return _sess_added; }
    int64_t _sess_dup_() const { return _sess_dup; }

    static constexpr std::pair<std::string_view, std::string_view> _lang_items[] = {
        {"zh_TW", "繁體中文"}, {"zh_CN", "简体中文"}, {"en", "English"}};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* _build_header();
    QWidget* _build_gate_page();
    QWidget* _build_content_page();
    // The upload carries the identity's linked account (its id or token).
    bool _account_linked() const;
    // The gate's description, with the linked-account sentence when one goes along.
    QString _gate_text() const;
    void _unsubscribe();
    // Rebuilds one category's tabs when its key list changed, keeping the
    // selected pool selected.
    void _sync_tabs(QTabWidget* tabs, std::vector<std::string>& keys, std::vector<std::string> fresh);

    VyxCore& _core;
    VyxBridge& _bridge;
    IdentityStore* _identity = nullptr;
    AppMenu* _app_menu = nullptr;

    QStackedWidget* _stack = nullptr;
    QPushButton* _btn_community = nullptr;
    QComboBox* _lang_combo = nullptr;
    QPushButton* _btn_menu = nullptr;
    QLabel* _gate_desc = nullptr;
    QPushButton* _gate_btn = nullptr;
    QLabel* _hint = nullptr;
    QLabel* _status = nullptr;
    int64_t _sess_added = 0;
    int64_t _sess_dup = 0;
    _CategoryBar* _cat_bar = nullptr;
    QStackedWidget* _cat_stack = nullptr;
    _PoolTab* _all_tab = nullptr;
    QTabWidget* _char_tabs = nullptr;
    QTabWidget* _weapon_tabs = nullptr;
    std::vector<std::string> _char_pool_keys;
    std::vector<std::string> _weapon_pool_keys;

    VyxBridge::Token _gacha_token;
    LocaleChangeSubscription _locale_subscription;
};

}  // namespace vyx
