/*
 * Shows how often each character was used, as a card with a title and a chart of horizontal bars.
 * _CharacterTab::populate passes the report's counts to set_data, which sorts them, stores each
 * with its share of the highest count and requests a repaint; paintEvent then draws from the
 * stored rows alone. The title is translated at each populate and the unit text at each paint.
 */
#include "gui_qt/dashboard/character_tab.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/combat/characters.h"
#include "engine/settings/i18n.h"
#include "gui_qt/dashboard/dashboard_images.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/game_card.h"
#include "gui_qt/theme/theme.h"

namespace vyx::dashboard {
namespace {

constexpr int mx = 0;
constexpr int bar_h = 28;
constexpr int bar_gap = 3;
// Half of bar_h, so the ends of a bar are full half circles.
constexpr int bar_radius = 14;
constexpr int avatar_size = 22;
constexpr int col_pad = 10;
// drawText takes the y of the baseline, so this puts the text's baseline 20 px below the top of
// its bar.
constexpr int text_y_off = bar_h - 8;
constexpr QColor kTrack{40, 42, 48};

}  // namespace

_CharUsageBar::_CharUsageBar(QWidget* parent) : QWidget(parent) {
    // Bars start every 31 px, so 200 px hold six whole ones: the sixth ends at 155 + 28 = 183, and
    // a seventh would need 214.
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void _CharUsageBar::set_data(const OrderedMap<int64_t>& char_usage, int64_t total_fights) {
    _data.clear();
    // With no characters or no fights the rows stay empty and the widget paints nothing. The total
    // serves only for this test; the bars are not measured against it.
    if (!char_usage.empty() && total_fights != 0) {
        std::vector<std::pair<std::string, int64_t>> entries(char_usage.begin(), char_usage.end());
        // The stable sort keeps characters with equal counts in the order char_usage gives them.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        // After the sort the first entry has the highest count. Counts of 20, 10 and 5 give ratios
        // of 1.0, 0.5 and 0.25; a highest count of 0 gives 0.0 throughout instead of a division by
        // zero.
        const double max_count = static_cast<double>(entries.front().second);
        for (auto& [name, count] : entries)
            _data.push_back({name, count, max_count > 0 ? static_cast<double>(count) / max_count : 0.0});
    }
    update();
}

void _CharUsageBar::paintEvent(QPaintEvent*) {
    if (_data.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    int y = 0;
    QFont name_font(QStringLiteral("Microsoft JhengHei UI"));
    name_font.setPointSize(9);
    QFont count_font(QStringLiteral("JetBrains Mono"));
    count_font.setPointSize(9);
    const QString unit = QString::fromStdString(t("dashboard_fights_unit"));
    for (const Row& row : _data) {
        // Only whole bars are drawn. As the rows are sorted, those left out in a low window are
        // the least used.
        if (y + bar_h > height()) break;
        auto it = CHAR_COLORS().find(row.name);
        QColor color(QString::fromStdString(it != CHAR_COLORS().end() ? it->second : std::string("#ccc")));
        const int bar_w = w - 2 * mx;
        // Set again for every row, because the text of the row before leaves a coloured pen that
        // would outline the track.
        p.setPen(Qt::NoPen);
        p.setBrush(kTrack);
        p.drawRoundedRect(QRectF(mx, y, bar_w, bar_h), bar_radius, bar_radius);
        // A nonzero share is at least 28 px wide, the two rounded ends together. In a 400 px bar a
        // ratio of 0.5 fills 200 px, while 0.02 would give 8 and is raised to 28; a ratio of 0
        // draws no fill.
        int fill_w = row.ratio > 0 ? std::max(static_cast<int>(bar_w * row.ratio), 2 * bar_radius) : 0;
        if (fill_w > 0) {
            QLinearGradient g(mx, y, mx + fill_w, y);
            QColor c0 = color;
            c0.setAlpha(90);
            QColor c1 = color;
            c1.setAlpha(40);
            g.setColorAt(0, c0);
            g.setColorAt(1, c1);
            p.setBrush(g);
            p.drawRoundedRect(QRectF(mx, y, fill_w, bar_h), bar_radius, bar_radius);
        }
        // The text starts at 12 without an avatar and at 3 + 22 + 10 = 35 with one.
        int text_x = mx + 12;
        if (std::optional<QPixmap> pix = _get_avatar_pixmap(row.name, avatar_size)) {
            const int ax = mx + 3;
            const int ay = y + (bar_h - avatar_size) / 2;
            // The round clip must apply to the avatar alone; without save and restore it would
            // also cut off this row's texts and all later rows.
            p.save();
            QPainterPath clip;
            clip.addEllipse(ax, ay, avatar_size, avatar_size);
            p.setClipPath(clip);
            p.drawPixmap(ax, ay, *pix);
            p.restore();
            text_x = ax + avatar_size + 10;
        }
        const QString count_text = QString::number(row.count) + " " + unit;
        const int cw = QFontMetrics(count_font).horizontalAdvance(count_text);
        // The name gets what the count leaves free: in a 400 px bar with an avatar and a 60 px
        // count text, 400 - 35 - 60 - 20 = 285. At 12 px or less the name is dropped, while the
        // count is still drawn.
        const int name_avail = bar_w - (text_x - mx) - cw - 2 * col_pad;
        if (name_avail > 12) {
            p.setFont(name_font);
            p.setPen(color);
            QString name = QFontMetrics(name_font).elidedText(QString::fromStdString(display_char_name(row.name)),
                                                              Qt::ElideRight, name_avail);
            p.drawText(text_x, y + text_y_off, name);
        }
        p.setFont(count_font);
        p.setPen(TEXT_BRIGHT);
        // The count is right-aligned: it ends col_pad before the bar's right edge, so its start is
        // that point less its measured width.
        const int rx = mx + bar_w - col_pad;
        p.drawText(rx - cw, y + text_y_off, count_text);
        y += bar_h + bar_gap;
    }
    p.end();
}

_CharacterTab::_CharacterTab(QWidget* parent) : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(16, 16, 16, 16);
    _layout->setSpacing(12);
    auto* card = new GameCard;
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    card->setGraphicsEffect(shadow);
    auto* inner = new QVBoxLayout(card);
    // The card's inset is added to the padding so that the content keeps 12 px clear of it.
    const int m = GameCard::_INSET + 12;
    inner->setContentsMargins(m, m, m, m);
    inner->setSpacing(8);
    _title = new QLabel(QString::fromStdString(t("dashboard_char_usage_title")));
    QFont f(QStringLiteral("Microsoft JhengHei UI"));
    f.setPointSize(10);
    f.setBold(true);
    _title->setFont(f);
    _title->setStyleSheet(QString("color: %1; border: none;").arg(ACCENT.name()));
    inner->addWidget(_title);
    _bar = new _CharUsageBar;
    inner->addWidget(_bar);
    _layout->addWidget(card);
}

// Calling this again with the same data is how the title changes to a new locale.
void _CharacterTab::populate(const _DashboardData& data) {
    _title->setText(QString::fromStdString(t("dashboard_char_usage_title")));
    _bar->set_data(data.char_usage, data.total_fights);
}

}  // namespace vyx::dashboard
