#include "gui_qt/gacha/gacha_dialog.h"

#include "engine/core/vyx_core.h"
#include "engine/online/identity_store.h"
#include "engine/online/upload_client.h"
#include "engine/online/upload_payload.h"
#include "gui_qt/gacha/category_bar.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/gacha/gacha_consent_dialog.h"
#include "gui_qt/gacha/gacha_uploader.h"
#include "gui_qt/gacha/pool_tab.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/menu/app_menu.h"
#include "gui_qt/online/upload_consent_dialog.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vyx {

GachaUploader& gacha_uploader() {
    static GachaUploader uploader = [](const GachaStore& store, const UploadIdentity& identity) {
        upload_gacha_background(store, identity);
    };
    return uploader;
}

namespace {

QString tr_text(std::string_view key) { return QString::fromStdString(t(key)); }

}  // namespace

GachaDialog::GachaDialog(VyxCore& core, VyxBridge& bridge, IdentityStore* identity, AppMenu* app_menu, QWidget* parent)
    : QDialog(parent), _core(core), _bridge(bridge), _identity(identity), _app_menu(app_menu) {
    setWindowTitle(tr_text("gacha_title"));
    setMinimumSize(720, 540);
    resize(780, 650);
    apply_dark_titlebar(this);
    setStyleSheet(QStringLiteral("QDialog { background: %1; } "
                                 "QTabWidget::pane { border: none; background: %1; } "
                                 "QTabBar::tab { background: transparent; color: %2; padding: 8px 18px; margin-right: 4px; "
                                 "border-bottom: 2px solid transparent; font-size: 10pt; } "
                                 "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; } "
                                 "QTabBar::tab:hover { color: %4; }")
                      .arg(BG.name(), TEXT_DIM.name(), ACCENT.name(), TEXT_BRIGHT.name()));
    _run_consent = [this](QWidget* owner) {
        GachaConsentDialog dialog(owner, _account_linked());
        return dialog.exec();
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_build_header());
    _stack = new QStackedWidget(this);
    _stack->addWidget(_build_gate_page());
    _stack->addWidget(_build_content_page());
    layout->addWidget(_stack, 1);

    if (load_gacha_consent()) {
        _stack->setCurrentIndex(1);
        _refresh_data();
    } else {
        _stack->setCurrentIndex(0);
    }
    _gacha_token = _bridge.on_gacha_event([this](const GachaEvent& evt) { _on_gacha_event(evt); });
    _locale_subscription = LocaleChangeSubscription([this] { _refresh_locale(); });
}

// Closing by Esc (done()) or deleting the window never sends a close event,
// so the subscriptions end here too.
GachaDialog::~GachaDialog() { _unsubscribe(); }

void GachaDialog::_unsubscribe() {
    _bridge.off(_gacha_token);
    _gacha_token = {};
    _locale_subscription.reset();
}

void GachaDialog::closeEvent(QCloseEvent* event) {
    _unsubscribe();
    QDialog::closeEvent(event);
}

QWidget* GachaDialog::_build_header() {
    auto* header = new QWidget(this);
    header->setFixedHeight(36);
    header->setStyleSheet(QStringLiteral("QWidget { background: transparent; border-bottom: 1px solid %1; }")
                              .arg(CARD_BORDER.name()));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);
    row->addStretch();

    _btn_community = new QPushButton(control_tr("gacha_btn_community"), header);
    _btn_community->setFont(QFont(QString::fromLatin1(CJK_FAMILY.data(), static_cast<int>(CJK_FAMILY.size())), 9));
    _btn_community->setFixedHeight(20);
    _btn_community->setCursor(Qt::PointingHandCursor);
    press_feedback(_btn_community);
    // 2 px above and below: at 20 px a 4 px padding leaves the Chinese
    // glyphs a box lower than they are.
    _btn_community->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; "
                                                 "padding: 2px 12px; font-weight: bold; }")
                                      .arg(ACCENT.name(), BG.name()));
    connect(_btn_community, &QPushButton::clicked, this,
            [] { open_web_link(QUrl(QString::fromStdString(STATS_SITE_URL() + "/gacha"))); });
    row->addWidget(_btn_community);

    _lang_combo = new QComboBox(header);
    for (const auto& [code, name] : _lang_items) {
        _lang_combo->addItem(QString::fromUtf8(name.data(), static_cast<int>(name.size())),
                             QString::fromLatin1(code.data(), static_cast<int>(code.size())));
    }
    _lang_combo->setFixedHeight(20);
    _lang_combo->setCursor(Qt::PointingHandCursor);
    _lang_combo->setStyleSheet(
        QStringLiteral("QComboBox { background: transparent; border: 1px solid %1; color: %2; font-size: 10px; "
                       "padding: 2px 6px; border-radius: 3px; min-width: 72px; min-height: 0px; } "
                       "QComboBox:hover { border-color: %3; } "
                       "QComboBox::drop-down { border: none; width: 14px; } QComboBox::down-arrow { image: none; } "
                       "QComboBox QAbstractItemView { background: %4; color: %3; border: 1px solid %1; "
                       "selection-background-color: rgba(252, 190, 92, 40); }")
            .arg(BG_BORDER.name(), TEXT_DIM.name(), TEXT_BRIGHT.name(), BG.name()));
    for (int i = 0; i < static_cast<int>(std::size(_lang_items)); ++i) {
        if (_lang_items[i].first == get_locale()) {
            _lang_combo->setCurrentIndex(i);
            break;
        }
    }
    connect(_lang_combo, &QComboBox::currentIndexChanged, this, &GachaDialog::_on_lang_changed);
    row->addWidget(_lang_combo);

    _btn_menu = new QPushButton(QStringLiteral("\u22ee"), header);
    QFont menu_font(QStringLiteral("JetBrains Mono"), 10);
    menu_font.setBold(true);
    _btn_menu->setFont(menu_font);
    _btn_menu->setFixedSize(22, 20);
    _btn_menu->setCursor(Qt::PointingHandCursor);
    press_feedback(_btn_menu);
    _btn_menu->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 2px 4px; } "
                                            "QPushButton:hover { color: %2; background: rgba(255,255,255,10); "
                                            "border-radius: 3px; }")
                                 .arg(TEXT_DIM.name(), TEXT_BRIGHT.name()));
    connect(_btn_menu, &QPushButton::clicked, this, &GachaDialog::_show_header_menu);
    row->addWidget(_btn_menu);
    return header;
}

QWidget* GachaDialog::_build_gate_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(48, 24, 48, 24);
    layout->addStretch();
    _gate_desc = new QLabel(_gate_text(), page);
    _gate_desc->setWordWrap(true);
    _gate_desc->setAlignment(Qt::AlignCenter);
    _gate_desc->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(TEXT_BRIGHT.name()));
    layout->addWidget(_gate_desc);
    layout->addSpacing(24);
    _gate_btn = new QPushButton(control_tr("gacha_gate_btn"), page);
    _gate_btn->setCursor(Qt::PointingHandCursor);
    press_feedback(_gate_btn);
    _gate_btn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; "
                                            "padding: 10px 28px; font-weight: bold; font-size: 13px; }")
                                 .arg(ACCENT.name(), BG.name()));
    connect(_gate_btn, &QPushButton::clicked, this, &GachaDialog::_open_consent);
    layout->addWidget(_gate_btn, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

bool GachaDialog::_account_linked() const {
    return _identity != nullptr && carries_linked_account(_identity->discord_id(), _identity->analytics_token());
}

QString GachaDialog::_gate_text() const {
    QString text = tr_text("gacha_gate_desc");
    if (_account_linked()) text += QStringLiteral("\n\n") + tr_text("consent_linked_account");
    return text;
}

QWidget* GachaDialog::_build_content_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 0);
    layout->setSpacing(6);
    _hint = new QLabel(tr_text("gacha_hint"), page);
    _hint->setWordWrap(true);
    _hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(TEXT_DIM.name()));
    layout->addWidget(_hint);
    _status = new QLabel(page);
    _status->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(ACCENT.name()));
    _status->hide();
    layout->addWidget(_status);
    _sess_added = 0;
    _sess_dup = 0;
    _cat_bar = new _CategoryBar(page);
    connect(_cat_bar, &_CategoryBar::changed, this, &GachaDialog::_on_category_changed);
    layout->addWidget(_cat_bar);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(CARD_BORDER.name()));
    line->setFixedHeight(1);
    layout->addWidget(line);
    _cat_stack = new QStackedWidget(page);
    _all_tab = new _PoolTab();
    _char_tabs = new QTabWidget();
    _weapon_tabs = new QTabWidget();
    _cat_stack->addWidget(_all_tab);
    _cat_stack->addWidget(_char_tabs);
    _cat_stack->addWidget(_weapon_tabs);
    layout->addWidget(_cat_stack, 1);
    _char_pool_keys.clear();
    _weapon_pool_keys.clear();
    return page;
}

void GachaDialog::_open_consent() {
    if (_run_consent(this) != QDialog::Accepted) return;
    save_gacha_consent(true);
    _stack->setCurrentIndex(1);
    _refresh_data();
    _trigger_initial_upload();
}

void GachaDialog::_trigger_initial_upload() {
    if (_identity == nullptr) return;
    const GachaUploader& uploader = gacha_uploader();
    // upload_identity reads show_discord_name from the settings now.
    if (uploader) uploader(_core.gacha_store(), upload_identity(*_identity));
}

void GachaDialog::_on_category_changed(int index) { _cat_stack->setCurrentIndex(index); }

void GachaDialog::_show_header_menu() {
    if (_app_menu == nullptr || _app_menu->qmenu() == nullptr) return;
    _app_menu->qmenu()->popup(_btn_menu->mapToGlobal(QPoint(0, _btn_menu->height())));
}

}  // namespace vyx
