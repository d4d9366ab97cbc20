/*
 * Compares two pairs of damage and DPS figures and paints the result as one strip. The four
 * numbers are stored as they come, and every paint derives the texts from them again through a
 * function that needs no widget. That function also decides which pill is highlighted and which
 * way the verdict goes; the painting maps those flags to colours and translated words.
 */
#include "gui_qt/compare/compare_summary_bar.h"

#include "engine/base/format.h"
#include "engine/settings/i18n.h"
#include "gui_qt/panels/paint_util.h"
#include "gui_qt/theme/theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace vyx {

namespace {

// "+" for a difference of 0 or more; a negative one brings its own "-".
std::string signed_whole(double value, bool non_negative) {
    // The caller passes the flag so that a percentage carries the sign of its difference: the
    // baseline it was divided by is above 0, so the two agree.
    std::string text = non_negative ? "+" : "";
    return text.append(format_fixed(value, 0));
}

}  // namespace

CompareSummaryTexts compare_summary_texts(double dmg_a, double dps_a, double dmg_b, double dps_b) {
    CompareSummaryTexts texts;
    // DPS has no say here: with no damage on either side the pills stay empty, whatever the DPS
    // values are.
    texts.empty = dmg_a <= 0 && dmg_b <= 0;
    if (texts.empty) return texts;
    // Adding 0.0 turns a negative zero into zero, so no "+-0" is written.
    const double dmg_diff = (dmg_a - dmg_b) + 0.0;
    const double dps_diff = (dps_a - dps_b) + 0.0;
    // With A at 1500 and B at 1000 the difference is 500 and the percentage 500 / 1000 * 100 = 50,
    // written "DMG +500 (+50%)".
    const double dmg_pct = dmg_b > 0 ? dmg_diff / dmg_b * 100 + 0.0 : 0.0;
    const double dps_pct = dps_b > 0 ? dps_diff / dps_b * 100 + 0.0 : 0.0;
    const bool dmg_up = dmg_diff >= 0;
    const bool dps_up = dps_diff >= 0;
    // Sizes are compared before rounding and without their sign, so -30% outranks +20%. A tie goes
    // to DPS, which includes the case where both baselines are 0 and both percentages are
    // therefore 0.
    texts.dmg_highlighted = std::abs(dmg_pct) > std::abs(dps_pct);
    texts.dmg_pill = "DMG " + signed_whole(dmg_diff, dmg_up) + " (" + signed_whole(dmg_pct, dmg_up) + "%)";
    texts.dps_pill = "DPS " + signed_whole(dps_diff, dps_up) + "/s (" + signed_whole(dps_pct, dps_up) + "%)";
    texts.efficiency_up = dps_up;
    return texts;
}

CompareSummaryBar::CompareSummaryBar() : QWidget(nullptr) { setFixedHeight(HEIGHT); }

void CompareSummaryBar::update_stats(double dmg_a, double dps_a, double dmg_b, double dps_b) {
    _dmg_a = dmg_a;
    _dps_a = dps_a;
    _dmg_b = dmg_b;
    _dps_b = dps_b;
    // Queues a paint instead of painting now, so several updates in one pass of the event loop can
    // merge into one repaint.
    update();
}

void CompareSummaryBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(BAR_BG);
    painter.drawRect(0, 0, w, h);

    const CompareSummaryTexts texts = compare_summary_texts(_dmg_a, _dps_a, _dmg_b, _dps_b);
    if (texts.empty) {
        painter.setFont(theme_font(FONT_NUM_SM));
        painter.setPen(TEXT_DIM);
        // The y of drawText is the text's baseline, not its top, hence the few pixels below the
        // middle.
        painter.drawText(12, h / 2 + 4, QString::fromStdString(t("compare_empty")));
        return;
    }

    struct Pill {
        QString text;
        QFont font;
        QColor colour;
    };
    const QFont pill_font(QStringLiteral("JetBrains Mono"), 10, QFont::Normal);
    // Exactly one of the first two pills gets the accent colour; the verdict is coloured by its
    // own flag.
    const Pill pills[] = {
        {QString::fromStdString(texts.dmg_pill), pill_font, texts.dmg_highlighted ? ACCENT : TEXT_DIM},
        {QString::fromStdString(texts.dps_pill), pill_font, texts.dmg_highlighted ? TEXT_DIM : ACCENT},
        {QString::fromStdString(t(texts.efficiency_up ? "compare_up" : "compare_down")), theme_font(FONT_ZH),
         texts.efficiency_up ? GREEN : RED},
    };
    int x = 12;
    for (const Pill& pill : pills) {
        // The 14 is 7 pixels of padding on each side, matching the x + 7 where the text starts.
        // Measuring needs the font the pill is drawn with, or the text would not fit its
        // background.
        const int pill_w = QFontMetrics(pill.font).horizontalAdvance(pill.text) + 14;
        QColor fill = pill.colour;
        // An alpha of 25 out of 255, about a tenth, makes the background a faint tint of the text
        // colour.
        fill.setAlpha(25);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(x, h / 2 - 11, pill_w, 22), 11, 11);
        painter.setFont(pill.font);
        painter.setPen(pill.colour);
        painter.drawText(x + 7, h / 2 + 5, pill.text);
        x += pill_w + 10;
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(SEP_COLOR);
    // The separator takes the bar's last pixel row, inset by 12 on both sides; the hint state
    // returns before it.
    painter.drawRect(12, h - 1, w - 24, 1);
}

}  // namespace vyx
