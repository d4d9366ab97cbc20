/*
 * Paints the capture dot and the value pills by hand and lays out real controls to the right of
 * them. A leading spacer ties the two together: _reserve_pills sizes it from the labels, then
 * _choose_forms decides how short each value must be, and painting, pills_end() and the tool tip
 * read that stored choice. Whatever changes a value, a label or the width has to run _choose_forms
 * again; update_stats, refresh_locale and resizeEvent do. New numbers and the capture state show
 * at the next repaint, which tick() requests.
 */
#include "gui_qt/main_window/header_bar.h"

#include "engine/base/format.h"
#include "engine/settings/i18n.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/text_fit.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace vyx {

namespace {

constexpr double kPhaseStep = 0.05;
// A whole number of turns of sin(2 * phase): 200 pi gives 400 pi, where the sine is 0 as at phase
// 0, so starting over shows no jump. One breath takes pi / 0.05, about 63 ticks.
constexpr double kPhaseWrap = 200.0 * std::numbers::pi;
constexpr int kControlHeight = 20;
constexpr int kPillHeight = 18;
// Just right of the dot's glow, which is painted from x = 5 to x = 19.
constexpr int kPillsLeft = 24;
constexpr int kPillGap = 6;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The theme's fonts are optional; an empty one falls back to the application's default font.
// Measuring and painting the pills must use the same font, or the widths would not fit the text.
QFont theme_font(const std::optional<QFont>& font) { return font.value_or(QFont()); }

QString icon_style() {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: none; padding: 2px 4px; }"
               "QPushButton:hover { color: %2; background: rgba(255,255,255,10); border-radius: 3px; }")
        .arg(TEXT_DIM.name(), TEXT_BRIGHT.name());
}

QString language_box_style() {
    return QStringLiteral(
               "QComboBox { background: transparent; border: 1px solid %1; color: %2; font-size: 10px;"
               " padding: 2px 6px; border-radius: 3px; min-width: 72px; }"
               "QComboBox:hover { border-color: %3; }"
               "QComboBox::drop-down { border: none; width: 14px; }"
               "QComboBox::down-arrow { image: none; border: none; }"
               "QComboBox QAbstractItemView { background: %4; color: %3; border: 1px solid %1;"
               " selection-background-color: rgba(252, 190, 92, 40); }")
        .arg(BG_BORDER.name(), TEXT_DIM.name(), TEXT_BRIGHT.name(), BG.name());
}

QIcon asset_icon(const char* file) { return QIcon(to_qstring(ASSETS_DIR() / file)); }

// The community link without its scheme: everything up to its last "//".
QString without_scheme(const QString& url) {
    // The result is -1 when there is no "//", and the text is then kept whole. The + 2 steps over
    // both slashes.
    const qsizetype slashes = url.lastIndexOf(QStringLiteral("//"));
    return slashes < 0 ? url : url.mid(slashes + 2);
}

}  // namespace

// The row order is also the combo box's index order: _build_buttons, refresh_locale and
// _on_lang_changed use the same index for the box and this table, so the two must not be ordered
// differently.
const std::array<std::pair<std::string, QString>, 3>& HeaderBar::lang_items() {
    static const std::array<std::pair<std::string, QString>, 3> items{{
        {"zh_TW", QStringLiteral("繁體中文")},
        {"zh_CN", QStringLiteral("简体中文")},
        {"en", QStringLiteral("English")},
    }};
    return items;
}

QString HeaderBar::bordered_style() {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: 1px solid %2;"
               " padding: 0px 5px; border-radius: 3px; }"
               "QPushButton:hover { color: %3; border-color: %1; }")
        .arg(TEXT_DIM.name(), BG_BORDER.name(), TEXT_BRIGHT.name());
}

// Keeps the border width and padding of bordered_style(), so switching compare mode recolours the
// button without changing its size or the room left for the pills.
QString HeaderBar::compare_active_style() {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: 1px solid %1;"
               " padding: 0px 5px; border-radius: 3px; }"
               "QPushButton:hover { background: rgba(252,190,92,15); }")
        .arg(ACCENT.name());
}

// _reserve_pills needs the spacer and the controls, so the buttons come first. The
// minimum_width_changed it emits here reaches nobody yet; an owner has to read minimumSizeHint()
// once after construction.
HeaderBar::HeaderBar() : QWidget(nullptr) {
    setFixedHeight(kHeight);
    _build_buttons();
    _reserve_pills();
}

void HeaderBar::_build_buttons() {
    auto* layout = new QHBoxLayout(this);
    // No left margin: the dot and the pills are painted at fixed distances from the widget's edge,
    // and the spacer has to start there too.
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(6);
    // The stretch before the controls is never narrower than the pills.
    _pill_space = new QSpacerItem(0, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    layout->addSpacerItem(_pill_space);

    _btn_reset = new QPushButton(control_tr("header_reset"), this);
    _btn_reset->setFont(theme_font(FONT_NUM_SM));
    _btn_reset->setFixedHeight(kControlHeight);
    _btn_reset->setStyleSheet(bordered_style());
    connect(_btn_reset, &QPushButton::clicked, this, &HeaderBar::reset_clicked);

    _btn_compare = new QPushButton(control_tr("header_compare"), this);
    _btn_compare->setFont(theme_font(FONT_ZH));
    _btn_compare->setFixedHeight(kControlHeight);
    _update_compare_style();
    connect(_btn_compare, &QPushButton::clicked, this, &HeaderBar::compare_clicked);

    _btn_about = new QPushButton(this);
    _btn_about->setIcon(asset_icon("tooltip.png"));
    _btn_about->setIconSize(QSize(14, 14));
    _btn_about->setFixedSize(kControlHeight, kControlHeight);
    _btn_about->setStyleSheet(icon_style());
    connect(_btn_about, &QPushButton::clicked, this, &HeaderBar::_show_about);

    _lang_combo = new QComboBox(this);
    _lang_combo->setFixedHeight(kControlHeight);
    _lang_combo->setStyleSheet(language_box_style());
    for (const auto& [key, name] : lang_items()) {
        _lang_combo->addItem(name, q(key));
    }
    // Selects the current locale's row; a locale that is not in the table leaves the first row
    // selected.
    for (size_t i = 0; i < lang_items().size(); ++i) {
        if (lang_items()[i].first == get_locale()) {
            _lang_combo->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    // Connected only now, so building the header never switches the locale.
    connect(_lang_combo, &QComboBox::currentIndexChanged, this, &HeaderBar::_on_lang_changed);

    _btn_discord = new QPushButton(this);
    _btn_discord->setIcon(asset_icon("Discord-Logo-Blurple.png"));
    _btn_discord->setIconSize(QSize(80, 16));
    _btn_discord->setFixedHeight(kControlHeight);
    _btn_discord->setStyleSheet(icon_style());
    connect(_btn_discord, &QPushButton::clicked, this, &HeaderBar::_open_discord);

    _btn_menu = new QPushButton(QStringLiteral("⋮"), this);
    _btn_menu->setFont(theme_font(FONT_NUM));
    _btn_menu->setFixedSize(22, kControlHeight);
    _btn_menu->setStyleSheet(icon_style());
    connect(_btn_menu, &QPushButton::clicked, this, &HeaderBar::_show_menu);

    for (QWidget* control : std::initializer_list<QWidget*>{_btn_reset, _btn_compare, _btn_about, _lang_combo,
                                                            _btn_discord, _btn_menu}) {
        control->setCursor(Qt::PointingHandCursor);
        layout->addWidget(control);
    }
    for (QPushButton* button : {_btn_reset, _btn_compare, _btn_about, _btn_discord, _btn_menu}) {
        press_feedback(button);
    }
}

void HeaderBar::_update_compare_style() {
    _btn_compare->setStyleSheet(_compare_mode ? compare_active_style() : bordered_style());
}

void HeaderBar::set_menu(QMenu* menu) { _menu = menu; }

// Restyles the button at once, unlike the capture state and the numbers, which wait for a repaint.
// A click only emits compare_clicked; the mode changes when the owner calls this.
void HeaderBar::set_compare_mode(bool active) {
    _compare_mode = active;
    _update_compare_style();
}

void HeaderBar::set_sniffer_active(bool active) { _sniffer_active = active; }

// The reserved width depends on the labels and the font, not on these numbers, so new values alone
// leave the minimum width as it is. The call is still needed because longer or shorter values can
// need other forms.
void HeaderBar::update_stats(int64_t hit_count, double total_f0, double dps, double hps) {
    _hit_count = hit_count;
    _total_f0 = total_f0;
    _dps = dps;
    _hps = hps;
    _reserve_pills();
}

void HeaderBar::tick() {
    _anim_phase += kPhaseStep;
    if (_anim_phase > kPhaseWrap) _anim_phase = 0.0;
    update();
}

// The order is a contract by index: the values in _pill_texts_in, the colours in paintEvent and
// PillForms all follow it.
std::array<std::pair<QString, QString>, 4> HeaderBar::pill_texts() const {
    return {{
        {QString::number(_hit_count), q(t("pill_hit"))},
        {q(format_fixed(_total_f0, 0)), q(t("pill_dmg"))},
        {q(format_fixed(_dps, 0)), q(t("pill_dps"))},
        {q(format_fixed(_hps, 1)), q(t("pill_hps"))},
    }};
}

std::array<std::pair<QString, QString>, 4> HeaderBar::shown_pill_texts() const { return _pill_texts_in(_form); }

// Starts from the full texts and replaces only the values whose form asks for it; the labels stay
// the same in each form.
std::array<std::pair<QString, QString>, 4> HeaderBar::_pill_texts_in(const PillForms& forms) const {
    auto pills = pill_texts();
    const double values[4] = {static_cast<double>(_hit_count), _total_f0, _dps, _hps};
    for (size_t i = 0; i < pills.size(); ++i) {
        // Matches pill_texts(): one decimal for the last pill, none for the others.
        const int decimals = i == 3 ? 1 : 0;
        if (forms[i] == PillForm::compact) pills[i].first = q(format_compact(values[i], decimals));
        if (forms[i] == PillForm::shortest) pills[i].first = q(format_short(values[i], decimals));
    }
    return pills;
}

// The 12 is 6 px of padding on each side, and paintEvent insets the value by the same 6 px. A text
// 40 px wide gives a pill of 52 px.
std::array<int, 4> HeaderBar::_pill_widths(const std::array<std::pair<QString, QString>, 4>& pills) {
    const QFontMetrics metrics(theme_font(FONT_NUM_SM));
    std::array<int, 4> widths{};
    for (size_t i = 0; i < pills.size(); ++i) {
        widths[i] = metrics.horizontalAdvance(pills[i].first + QLatin1Char(' ') + pills[i].second) + 12;
    }
    return widths;
}

// Each pill adds its width and a gap, and the last gap is taken off again: four pills of 50 px end
// at 24 + 4 * 56 - 6 = 242.
int HeaderBar::_pills_end_in(const PillForms& forms) const {
    int end = kPillsLeft;
    for (const int width : _pill_widths(_pill_texts_in(forms))) end += width + kPillGap;
    return end - kPillGap;
}

int HeaderBar::pills_end() const { return _pills_end_in(_form); }

// Measures the widest shape from format_short_shapes() in place of the real value, so the result
// stays put while the numbers grow. With 30 px for the shape and 30 px for a label and its space,
// each pill takes 30 + 30 + 12 + 6 = 78 px and the spacer 24 + 4 * 78 = 336 px.
void HeaderBar::_reserve_pills() {
    // Each pill as wide as the widest shortest value.
    const QFontMetrics metrics(theme_font(FONT_NUM_SM));
    int widest = 0;
    for (const std::string_view shape : format_short_shapes()) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1String(shape.data(), static_cast<qsizetype>(shape.size()))));
    }
    int end = kPillsLeft;
    for (const auto& [value, label] : pill_texts()) {
        end += widest + metrics.horizontalAdvance(QLatin1Char(' ') + label) + 12 + kPillGap;
    }
    // The layout adds no spacing next to a spacer: keep the pills' own gap.
    const int width = end;
    // _reserved_width starts at -1, so the first call gets in. Skipping an equal width spares a
    // layout pass and a signal for each new set of numbers.
    if (width != _reserved_width) {
        // Stored before _choose_forms runs, which subtracts it from the layout's size hint; a
        // stale value would give a wrong width for the controls.
        _reserved_width = width;
        _pill_space->changeSize(width, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
        // A spacer resized after it joined a layout takes effect only once the layout is
        // invalidated. updateGeometry then tells the parent's layout that the size hint changed.
        layout()->invalidate();
        updateGeometry();
        emit minimum_width_changed();
    }
    // Outside the condition, because values can outgrow their room while the reserved width stays
    // the same.
    _choose_forms();
}

void HeaderBar::_choose_forms() {
    // The controls keep their own width; the leading space takes the rest.
    const int controls = layout()->sizeHint().width() - _reserved_width;
    // The size hint counts the spacer at its reserved width, so a hint of 650 with 300 reserved
    // leaves 350 for controls, gaps and right margin. In a header 700 px wide the pills may then
    // reach 700 - 350 - 6 = 344. The minimum hint takes over while the widget is still narrower
    // than it, before a layout pass has widened it.
    const int limit = std::max(width(), minimumSizeHint().width()) - controls - kPillGap;
    // All full; then the compact form, then the shortest, one pill more at
    // a time in the order of what it saves.
    std::vector<PillForms> candidates{PillForms{}};
    // Both rounds measure savings against the full widths, so the second round may shorten the
    // pills in another order than the first.
    const auto full_widths = _pill_widths(pill_texts());
    for (const PillForm form : {PillForm::compact, PillForm::shortest}) {
        PillForms all{};
        all.fill(form);
        const auto widths = _pill_widths(_pill_texts_in(all));
        std::array<size_t, 4> order{0, 1, 2, 3};
        // Biggest saving first; on a tie the stable sort keeps the left pill first. Savings of 0,
        // 30, 10 and 10 px give the order 1, 2, 3, 0, so the first candidate of this round changes
        // pill 1 alone.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return full_widths[a] - widths[a] > full_widths[b] - widths[b];
        });
        // Goes on from where the last round ended: the shortest round starts with every pill
        // compact. Together with the all-full start this makes 1 + 4 + 4 = 9 candidates.
        PillForms forms = candidates.back();
        for (const size_t i : order) {
            forms[i] = form;
            candidates.push_back(forms);
        }
    }
    // The measure handed over is the sum that pills_end() also reports, so the choice and the
    // reported end cannot disagree.
    _form = first_fitting(candidates, limit, [this](const PillForms& forms) { return _pills_end_in(forms); });
}

bool HeaderBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Over the pills, and only while one shows a compact value.
        const auto* help = static_cast<QHelpEvent*>(event);
        const bool compact = _form != PillForms{};
        // Both sides are in the header's own coordinates. The dot's area left of the pills counts
        // as well.
        if (compact && help->pos().x() < pills_end()) {
            QStringList lines;
            for (const auto& [value, label] : pill_texts()) lines << value + QLatin1Char(' ') + label;
            QToolTip::showText(help->globalPos(), lines.join(QLatin1Char('\n')), this);
        } else {
            QToolTip::hideText();
        }
        // Handled in either case, so QWidget does not go on to show a tool tip of its own.
        return true;
    }
    return QWidget::event(event);
}

// A new width moves the limit for the pills, so their forms are picked again. The reserved width
// does not depend on the header's width and stays.
void HeaderBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _choose_forms();
}

void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();

    // Runs from 130 - 125 = 5 to 130 + 125 = 255, so the dot never fades out completely and the
    // alpha stays within 0 to 255.
    const int breath = static_cast<int>(130.0 + 125.0 * std::sin(2.0 * _anim_phase));
    QColor dot = _sniffer_active ? GREEN : RED;
    dot.setAlpha(breath);
    const int dot_y = h / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    // Dot and glow share a centre: 8 + 8 / 2 and 5 + 14 / 2 both give x = 12, and in a header 36
    // px high both sit on y = 18.
    painter.drawEllipse(8, dot_y - 4, 8, 8);
    QColor glow = dot;
    glow.setAlpha(breath / 4);
    painter.setBrush(glow);
    painter.drawEllipse(5, dot_y - 7, 14, 14);

    const QFont font = theme_font(FONT_NUM_SM);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor colours[4] = {ACCENT, TEXT_BRIGHT, ACCENT, TEXT_DIM};
    const int pill_y = dot_y - kPillHeight / 2;
    // Half the height as corner radius makes the ends half circles: a pill 18 px high gets a
    // radius of 9.
    const int radius = kPillHeight / 2;
    int tx = kPillsLeft;
    // Texts and widths come from the same stored forms, so the painted pills end where pills_end()
    // says.
    const auto pills = shown_pill_texts();
    const auto widths = _pill_widths(pills);
    for (size_t i = 0; i < pills.size(); ++i) {
        const auto& [value, label] = pills[i];
        const int value_w = metrics.horizontalAdvance(value);
        const int pill_w = widths[i];
        QColor fill = colours[i];
        fill.setAlpha(25);
        // The previous pill's label left a text pen set; without this the next shape would get an
        // outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRect(tx, pill_y, pill_w, kPillHeight), radius, radius);
        painter.setPen(colours[i]);
        // drawText takes the baseline, not the top, so it lies 4 px below the middle line to make
        // the text look centred.
        painter.drawText(QPoint(tx + 6, dot_y + 4), value);
        painter.setPen(TEXT_DIM);
        painter.drawText(QPoint(tx + 6 + value_w + 2, dot_y + 4), label);
        tx += pill_w + kPillGap;
    }

    // Clears the last label's pen, which would otherwise add an outline to the one pixel high
    // separator.
    painter.setPen(Qt::NoPen);
    painter.setBrush(SEP_COLOR);
    painter.drawRect(8, h - 1, w - 16, 1);
}

// Shows the current locale without setting it. The button texts change before _reserve_pills,
// because the controls' width enters the limit for the pills.
void HeaderBar::refresh_locale() {
    _btn_reset->setText(control_tr("header_reset"));
    _btn_compare->setText(control_tr("header_compare"));
    _reserve_pills();
    // The buttons' texts changed the controls' width.
    emit minimum_width_changed();
    if (_about_dlg != nullptr) _fill_about_texts();
    // The box follows a locale that was set elsewhere. Blocking its signals keeps this from
    // counting as a choice by the user; the block lasts to the end of the function.
    const QSignalBlocker blocker(_lang_combo);
    for (size_t i = 0; i < lang_items().size(); ++i) {
        if (lang_items()[i].first == get_locale()) {
            _lang_combo->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
}

// Only switches the locale; the header's own texts change when refresh_locale() is called. Qt
// reports no selection as index -1, which is dropped here.
void HeaderBar::_on_lang_changed(int index) {
    if (index < 0 || index >= static_cast<int>(lang_items().size())) return;
    const std::string& key = lang_items()[static_cast<size_t>(index)].first;
    if (key == get_locale()) return;
    set_locale(key);
}

void HeaderBar::_open_discord() { open_web_link(QUrl(q(DISCORD_URL())), window()); }

// The dialog does not block the window. Closing it only hides it, and its parent window destroys
// it; the QPointer then turns null instead of dangling.
void HeaderBar::_show_about() {
    // One dialog for the header's life: a press shows it again (in the
    // texts of the current locale) instead of making another.
    if (_about_dlg != nullptr) {
        _fill_about_texts();
        _about_dlg->show();
        _about_dlg->raise();
        _about_dlg->activateWindow();
        return;
    }
    auto* dialog = new QDialog(window());
    dialog->setFixedSize(320, 220);
    // Set before the first show, because changing the flags of a visible window hides it.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: rgb(35,36,41); color: %1; }").arg(TEXT_BRIGHT.name()));
    apply_dark_titlebar(dialog);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Vyx DPS Dizer  v") + q(std::string(APP_VERSION)), dialog);
    title->setObjectName(QStringLiteral("about_title"));
    title->setFont(theme_font(FONT_TITLE));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ACCENT.name()));
    layout->addWidget(title);

    auto* description = new QLabel(dialog);
    // _fill_about_texts finds this label by its object name, as it does the link and the close
    // button. A name changed in one place only would leave that text unfilled, without an error.
    description->setObjectName(QStringLiteral("about_desc"));
    description->setWordWrap(true);
    description->setFont(theme_font(FONT_NUM_SM));
    description->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
    layout->addWidget(description);

    auto* line = new QFrame(dialog);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(60,62,70,100);"));
    layout->addWidget(line);

    auto* community = new QLabel(dialog);
    community->setObjectName(QStringLiteral("about_discord"));
    community->setTextFormat(Qt::RichText);
    community->setOpenExternalLinks(true);
    community->setFont(theme_font(FONT_NUM_SM));
    community->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
    layout->addWidget(community);
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* close = new QPushButton(dialog);
    close->setObjectName(QStringLiteral("about_close"));
    close->setFont(theme_font(FONT_ZH));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral(
                             "QPushButton { background: transparent; color: %1; border: 1px solid rgba(60,62,70,180);"
                             " padding: 5px 14px; border-radius: 3px; }"
                             "QPushButton:hover { color: %2; }")
                             .arg(TEXT_DIM.name(), TEXT_BRIGHT.name()));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    press_feedback(close);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Stored before the fill, which works on _about_dlg and not on the local pointer.
    _about_dlg = dialog;
    _fill_about_texts();
    dialog->show();
}

// Callers make sure the dialog exists, as it is used without a check. The heading with the version
// is not translated and is left alone.
void HeaderBar::_fill_about_texts() {
    QDialog* dialog = _about_dlg;
    dialog->setWindowTitle(q(t("about_title")));
    if (auto* description = dialog->findChild<QLabel*>(QStringLiteral("about_desc"))) {
        description->setText(q(t("about_desc")));
    }
    // The link is a setting: escaped so that it can only ever be a link.
    if (auto* community = dialog->findChild<QLabel*>(QStringLiteral("about_discord"))) {
        const QString url = q(DISCORD_URL());
        // All texts go in with one arg() call. Chained calls would search the text already
        // inserted, and a percent escape such as %20 in the link could be taken for a place
        // marker.
        community->setText(QStringLiteral("%1:  <a href=\"%2\" style=\"color: %3;\">%4</a>")
                               .arg(q(t("about_discord")).toHtmlEscaped(), url.toHtmlEscaped(), ACCENT.name(),
                                    without_scheme(url).toHtmlEscaped()));
    }
    if (auto* close = dialog->findChild<QPushButton*>(QStringLiteral("about_close"))) {
        close->setText(control_tr("about_close"));
    }
}

// Opens below the button's lower left corner and returns at once. The header does not own the
// menu; the pointer is null before set_menu() and after the menu is deleted, and a press then does
// nothing.
void HeaderBar::_show_menu() {
    if (_menu == nullptr) return;
    _menu->popup(_btn_menu->mapToGlobal(QPoint(0, _btn_menu->height())));
}

}  // namespace vyx
