/*
 * Builds the announcement window in one pass from an announcement object that is either fetched
 * during construction or handed in. Both constructors end in _setup, which fixes the window's
 * properties, loads the picture and then calls _build_ui for the labels, changelog and buttons.
 * Greeting and changelog are chosen from that object by the stored locale. The enter button ends
 * the dialog through accept, while the update button starts a separate process and leaves the
 * dialog open.
 */
#include "gui_qt/online/announcement_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

#include "engine/online/announcement.h"
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/game_card.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

namespace vyx {

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// QColor::name() gives the #rrggbb form, which drops any alpha, so text and separator colours set
// through this rule are opaque.
QString colour_rule(const QColor& colour) { return QStringLiteral("color: %1;").arg(colour.name()); }

// A theme font that is not set falls back to the application's default font instead of failing.
QFont theme_font(const std::optional<QFont>& font) { return font.value_or(QFont()); }

}  // namespace

// The fetch runs in the initialiser list, so _latest is complete before _setup reads it, and the
// constructor blocks for as long as the fetch takes.
AnnouncementDialog::AnnouncementDialog(QWidget* parent) : QDialog(parent), _latest(fetch()) { _setup(); }

json::Object AnnouncementDialog::fetch() { return _fetch_latest(APP_VERSION); }

AnnouncementDialog::AnnouncementDialog(json::Object latest, QWidget* parent)
    : QDialog(parent), _latest(std::move(latest)) {
    _setup();
}

void AnnouncementDialog::_setup() {
    setWindowTitle(QStringLiteral("Vyx DPS Dizer"));
    setFixedSize(440, 620);
    // This replaces the window flags outright. It belongs before the window is shown, since
    // changing flags on a visible widget hides it.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    apply_dark_titlebar(this);
    // A picture that cannot be loaded leaves a null pixmap, which paintEvent tests for, so the
    // window still works without it.
    _bg_pixmap = QPixmap(to_qstring(ASSETS_DIR() / "announcement_bg_01.png"));
    _build_ui();
}

void AnnouncementDialog::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);

    auto* title_row = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Vyx DPS Dizer"), this);
    title->setFont(theme_font(FONT_TITLE));
    title->setStyleSheet(colour_rule(ACCENT));
    auto* version = new QLabel(QStringLiteral("v") + q(APP_VERSION), this);
    version->setFont(theme_font(FONT_NUM_SM));
    version->setStyleSheet(colour_rule(TEXT_DIM));
    title_row->addWidget(title);
    title_row->addWidget(version, 0, Qt::AlignBottom);
    title_row->addStretch();
    layout->addLayout(title_row);

    auto* subtitle = new QLabel(QStringLiteral("DPS Dizer for ") + QString::fromUtf8(GAME_TITLE), this);
    subtitle->setFont(theme_font(FONT_NUM_SM));
    subtitle->setStyleSheet(colour_rule(TEXT_DIM));
    layout->addWidget(subtitle);

    _add_separator(layout);

    const std::string locale = read_locale();
    const std::optional<std::string> greeting = choose_greeting(_latest, locale);
    // The announcement's greeting wins when choose_greeting finds one for the locale; otherwise
    // the built-in translated text is used.
    _greeting_label = new QLabel(q(greeting ? *greeting : t("startup_greeting")), this);
    _greeting_label->setWordWrap(true);
    _greeting_label->setFont(theme_font(FONT_ZH));
    _greeting_label->setStyleSheet(colour_rule(TEXT_BRIGHT));
    layout->addWidget(_greeting_label);

    auto* card = new GameCard(this, std::nullopt, QColor(38, 39, 46, 140));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(GameCard::_INSET + 12, GameCard::_INSET + 8, GameCard::_INSET + 12,
                                    GameCard::_INSET + 8);
    auto* header = new QLabel(QStringLiteral("v") + q(APP_VERSION) + QStringLiteral(" ") +
                                  q(t("startup_changelog_header")),
                              card);
    header->setFont(theme_font(FONT_ZH));
    header->setStyleSheet(colour_rule(ACCENT));
    card_layout->addWidget(header);
    _changelog = new QTextBrowser(card);
    // Links are opened by hand, and only for http and https.
    _changelog->setOpenExternalLinks(false);
    // With navigation off, a click still emits anchorClicked but leaves the changelog on display
    // instead of trying to load the address in its place.
    _changelog->setOpenLinks(false);
    connect(_changelog, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { open_web_link(url); });
    _changelog->setFont(theme_font(FONT_NUM_SM));
    _changelog->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1;  border: none; }"
                                             "a { color: %2; }")
                                  .arg(TEXT_BRIGHT.name(), ACCENT.name()));
    // A widget style sheet does not reach the document's anchors.
    _changelog->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(ACCENT.name()));
    // This has to follow setDefaultStyleSheet: a document applies its default style sheet to HTML
    // inserted afterwards, so links set earlier would keep the standard colour.
    _changelog->setHtml(_build_changelog_html());
    card_layout->addWidget(_changelog);
    // The stretch of 1 gives the card the height left over in the fixed window; a longer changelog
    // scrolls inside the browser.
    layout->addWidget(card, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    _btn_update = new QPushButton(control_tr("startup_update_btn"), this);
    _btn_update->setFont(theme_font(FONT_ZH));
    _btn_update->setCursor(Qt::PointingHandCursor);
    _btn_update->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                              " padding: 6px 16px; border-radius: 3px; }"
                                              "QPushButton:hover { color: %3; }")
                                   .arg(TEXT_DIM.name(), BG_BORDER.name(), TEXT_BRIGHT.name()));
    // Return must never start the updater: only the enter button takes it.
    _btn_update->setAutoDefault(false);
    press_feedback(_btn_update);
    connect(_btn_update, &QPushButton::clicked, this, [this] { _launch_updater(); });
    _btn_enter = new QPushButton(control_tr("startup_enter"), this);
    _btn_enter->setFont(theme_font(FONT_ZH));
    _btn_enter->setCursor(Qt::PointingHandCursor);
    _btn_enter->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #232429; border: none;"
                                             " padding: 6px 28px; border-radius: 3px; font-weight: bold; }"
                                             "QPushButton:hover { background: #fdd07a; }")
                                  .arg(ACCENT.name()));
    _btn_enter->setDefault(true);
    press_feedback(_btn_enter);
    connect(_btn_enter, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(_btn_update);
    buttons->addStretch();
    buttons->addWidget(_btn_enter);
    layout->addLayout(buttons);
    // Focus starts on the enter button, so the keyboard acts on it and not on the update button,
    // which comes first in the row.
    _btn_enter->setFocus();
}

void AnnouncementDialog::_add_separator(QVBoxLayout* layout) {
    // Created without a parent: adding it to a layout already installed on the dialog makes it the
    // dialog's child, which then deletes it. A layout not yet installed would leave it without an
    // owner for the time being.
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(colour_rule(SEP_COLOR));
    layout->addWidget(line);
}

QString AnnouncementDialog::_build_changelog_html() const {
    return q(changelog_html(choose_changelog(_latest, read_locale())));
}

bool AnnouncementDialog::_launch_updater() {
    const std::filesystem::path program = SCRIPT_DIR() / "Vyx_Updater.exe";
    std::error_code ec;
    // A failed existence check returns false through ec and so selects the second path. That path
    // is not tested beforehand; if it cannot be started, startDetached reports false.
    const std::filesystem::path chosen =
        std::filesystem::exists(program, ec) ? program : SCRIPT_DIR() / "updater_app" / "main";
    return QProcess::startDetached(to_qstring(chosen), {}, to_qstring(SCRIPT_DIR()));
}

void AnnouncementDialog::paintEvent(QPaintEvent* event) {
    if (!_bg_pixmap.isNull()) {
        // Scaling keeps the proportions and covers the whole window, so one dimension may stick
        // out. A 1000x1000 picture in the 440x620 window becomes 620x620.
        const QPixmap scaled = _bg_pixmap.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // The overhang is split evenly and comes out negative: (440 - 620) / 2 gives x = -90,
        // cutting 90 pixels from each side, while y is 0. Rounding down matters for odd
        // differences, where -90.5 becomes -91.
        const int x = static_cast<int>(std::floor((width() - scaled.width()) / 2.0));
        const int y = static_cast<int>(std::floor((height() - scaled.height()) / 2.0));
        QPainter painter(this);
        painter.drawPixmap(x, y, scaled);
    }
    QDialog::paintEvent(event);
}

}  // namespace vyx
