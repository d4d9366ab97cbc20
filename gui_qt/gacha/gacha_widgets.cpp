/*
 * Paints the pity map and the item table of a gacha page and fills its stat pills. The two painted
 * widgets store their data in a setter, fix their height there and draw later from the stored
 * copy, while the pills are real labels rebuilt on each call. The height sums in the setters and
 * the steps of y in the paint methods rest on the same constants, so a change to one side needs
 * the matching change on the other.
 */
#include "gui_qt/gacha/gacha_widgets.h"

#include "engine/base/format.h"
#include "engine/settings/i18n.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/theme/theme.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vyx {
namespace {

QFont cjk_font(int points, bool bold = false) {
    // The family name is read by pointer and length, so it needs no terminating zero.
    QFont font(QString::fromLatin1(CJK_FAMILY.data(), static_cast<int>(CJK_FAMILY.size())), points);
    font.setBold(bold);
    return font;
}

QFont mono_font(int points, bool bold = false) {
    QFont font(QStringLiteral("JetBrains Mono"), points);
    font.setBold(bold);
    return font;
}

// The widget takes ownership of the effect, and setting another one later would delete this one.
void add_shadow(QWidget* widget) {
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    widget->setGraphicsEffect(shadow);
}

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Figures go through our own formatting (plain digits, halves to even),
// never through Qt's number formatting.

// ---- pity map ----

_PityMap::_PityMap(QWidget* parent) : GameCard(parent) {
    // The fixed vertical policy makes a layout respect the height from set_data. The card stays
    // hidden until hits arrive.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    add_shadow(this);
    hide();
}

void _PityMap::set_data(const QString& title, std::vector<PityHit> hits) {
    _title_text = title;
    _hit_list = std::move(hits);
    double sum = 0.0;
    for (const PityHit& hit : _hit_list) sum += static_cast<double>(hit.second);
    // Distances 60 and 80 average to 70.0; an empty list gets 0.0 instead of a division by zero.
    _average = _hit_list.empty() ? 0.0 : sum / static_cast<double>(_hit_list.size());
    const int count = static_cast<int>(_hit_list.size());
    // Rounds up to whole rows: 10 hits give (10 + 9) / 10 = 1 row, and 23 hits give 32 / 10 = 3.
    const int rows = (count + _NODES_PER_ROW - 1) / _NODES_PER_ROW;
    // For 23 hits this is 22 + 3 * 46 = 160 plus the inset and padding at top and bottom.
    setFixedHeight(count == 0 ? 0 : _INSET + _PAD + _TITLE_H + rows * _ROW_H + _PAD + _INSET);
    setVisible(count > 0);
    update();
}

void _PityMap::paintEvent(QPaintEvent* event) {
    if (_hit_list.empty()) return;
    // The base class paints before the painter below is opened, since a widget takes one active
    // painter at a time and the nodes must land on top.
    GameCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont title_font = cjk_font(9, true);
    const QFont dist_font = mono_font(8, true);
    const QFont avg_font = mono_font(8);
    const int w = width();
    const int pad = _INSET + _PAD;
    int y = pad;

    painter.setFont(title_font);
    painter.setPen(ACCENT);
    painter.drawText(pad + 6, y + 14, _title_text);
    // With a single hit the average would only repeat its distance, so it is left out.
    if (_hit_list.size() > 1) {
        painter.setFont(avg_font);
        painter.setPen(TEXT_DIM);
        const QString text = q(t("gacha_pity_avg")) + QStringLiteral(": ") + q(format_fixed(_average, 1));
        painter.drawText(w - pad - QFontMetrics(avg_font).horizontalAdvance(text) - 6, y + 14, text);
    }
    y += _TITLE_H;

    // The inner width is always split into ten cells, so a shorter last row keeps the columns of
    // the rows above. An inner width of 500 gives cells of 50, with the first centres 25 and 75
    // from the left edge.
    const double cell = static_cast<double>(w - 2 * pad) / _NODES_PER_ROW;
    const int half = _NODE_SIZE / 2;
    // The centre lies 18 + 11 = 29 below the row's top, so a node covers 18 to 40 of the 46
    // pixels, clear of the distance text with its baseline at 13.
    const int centre_offset = 18 + half;
    for (size_t start = 0; start < _hit_list.size(); start += _NODES_PER_ROW) {
        const size_t m = std::min<size_t>(_NODES_PER_ROW, _hit_list.size() - start);
        // The line runs from the first to the last centre of this row and is drawn first, so that
        // the nodes cover it. Rows are not linked to each other, and a lone node gets no line.
        if (m > 1) {
            painter.setPen(QPen(_LINE_COLOR, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(static_cast<int>(pad + cell / 2), y + centre_offset,
                             static_cast<int>(pad + static_cast<double>(m - 1) * cell + cell / 2), y + centre_offset);
        }
        for (size_t i = 0; i < m; ++i) {
            const auto& [item_id, distance] = _hit_list[start + i];
            const double cx = pad + static_cast<double>(i) * cell + cell / 2;
            // A distance equal to the average counts as gold, so a single hit is gold. With 60 and
            // 80 the average is 70, which makes the first gold and the second red.
            const QColor colour = static_cast<double>(distance) <= _average ? _GOLD : _RED;
            painter.setFont(dist_font);
            painter.setPen(colour);
            const QString label = q(std::to_string(distance));
            painter.drawText(static_cast<int>(cx - QFontMetrics(dist_font).horizontalAdvance(label) / 2.0), y + 13, label);
            const double cy = y + centre_offset;
            const QRectF circle(cx - half, cy - half, _NODE_SIZE, _NODE_SIZE);
            const QPixmap icon = _item_pixmap(item_id, _NODE_SIZE);
            if (!icon.isNull()) {
                // The saved state limits the round clip to the icon; without the restore, the ring
                // and everything painted after it would be clipped too.
                painter.save();
                QPainterPath clip;
                clip.addEllipse(circle);
                painter.setClipPath(clip);
                painter.drawPixmap(static_cast<int>(cx - half), static_cast<int>(cy - half), icon);
                painter.restore();
                painter.setPen(QPen(colour, 1.5));
                // No brush here, or the ellipse below would paint over the icon. The branch
                // without an icon sets a dark fill instead, and both share that one draw call.
                painter.setBrush(Qt::NoBrush);
            } else {
                painter.setPen(QPen(colour, 1.5));
                painter.setBrush(QColor(40, 42, 48));
            }
            painter.drawEllipse(circle);
        }
        y += _ROW_H;
    }
}

// ---- stat pills ----

_StatBubbles::_StatBubbles(QWidget* parent) : GameCard(parent) {
    add_shadow(this);
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(_INSET + 10, _INSET + 8, _INSET + 10, _INSET + 8);
    _layout->setSpacing(6);
}

void _StatBubbles::set_pills(const std::vector<GachaPill>& pills) {
    // takeAt hands the layout item to the caller, hence the delete below. The label belongs to
    // this widget, not to the item, so it needs its own deletion; it is hidden first because
    // deleteLater waits for the event loop. The stretch added at the end of the last call has no
    // widget and just goes.
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QString style = QStringLiteral("QLabel { background: rgba(255,255,255,6); border: 1px solid %1; "
                                         "border-radius: 10px; padding: 3px 10px; }")
                              .arg(CARD_BORDER.name());
    for (const GachaPill& pill : pills) {
        // Texts come from data files and translations: shown as text, never as markup.
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::RichText);
        // Rich text is needed for the two colours, so the inserted texts are escaped: "<" arrives
        // as "&lt;". Passing all four values in one arg call replaces the places in a single pass,
        // so a "%2" inside a label is not taken for a place.
        label->setText(QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;"
                                      "<span style=\"color:%3; font-weight:600\">%4</span>")
                           .arg(TEXT_DIM.name(), q(pill.label).toHtmlEscaped(), q(pill.colour).toHtmlEscaped(),
                                q(pill.value).toHtmlEscaped()));
        label->setStyleSheet(style);
        label->setFont(cjk_font(9));
        _layout->addWidget(label);
    }
    // The stretch takes up the spare width and keeps the pills to the left.
    _layout->addStretch();
}

// ---- item table ----

_ItemTable::_ItemTable(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void _ItemTable::set_groups(std::vector<ItemGroup> groups) {
    _groups = std::move(groups);
    int titled = 0;
    int rows = 0;
    for (const ItemGroup& group : _groups) {
        if (!group.title.empty()) ++titled;
        rows += static_cast<int>(group.rows.size());
    }
    // Two titled groups with five rows in all give 10 + 24 + 2 * 28 + 5 * 30 + 10 + 4 = 254. The
    // minimum of 60 leaves room for the no-data text.
    const int content = _PAD + _STRIP_H + titled * (_GRP_H + _ROW_GAP) + rows * (_ROW_H + _ROW_GAP) + _PAD + 4;
    setFixedHeight(std::max(60, content));
    update();
}

QString _ItemTable::_share_text(double pct) {
    // Only a negative share is the "no rolls" mark; a true 0 shows as "0.0%".
    if (pct < 0) return QStringLiteral("\u2014");
    return q(format_fixed(pct, 1)) + QStringLiteral("%");
}

void _ItemTable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const int mx = _PAD;
    painter.setPen(Qt::NoPen);
    painter.setBrush(CARD_BG);
    painter.drawRect(0, 0, w, h);
    const QFont name_font = cjk_font(9);
    const QFont num_font = mono_font(9);
    const QFont group_font = cjk_font(9, true);

    // Looks at rows, not groups, because _page_groups can pass a group without rows.
    const bool any_row = std::any_of(_groups.begin(), _groups.end(), [](const ItemGroup& g) { return !g.rows.empty(); });
    if (!any_row) {
        painter.setFont(name_font);
        painter.setPen(TEXT_DIM);
        painter.drawText(rect(), Qt::AlignCenter, q(t("gacha_no_data")));
        return;
    }

    static constexpr std::string_view kColumns[] = {"gacha_col_share", "gacha_col_hits", "gacha_col_qty"};
    int right[3];
    double rx = w - mx - 8;
    // Edges are worked out from right to left. At a width of 400 they are 382, 322 and 262, and rx
    // ends at 202.
    for (int c = 0; c < 3; ++c) {
        right[c] = static_cast<int>(rx);
        rx -= _COL_W + _COL_GAP;
    }
    const int name_max_x = static_cast<int>(rx);  // w - 198: left of the quantity column
    const int name_x = mx + _ICON_SIZE + 12;
    const int row_w = w - 2 * mx;
    // At a width of 400 this is 202 - 44 - 8 = 150. The floor of 20 keeps the width for eliding
    // positive in a narrow widget.
    const int name_avail = std::max(20, name_max_x - name_x - 8);
    const QFontMetrics num_metrics(num_font);
    // Measures with the number font, so that font must be set on the painter before each call or
    // the right edges drift.
    const auto draw_right = [&](int edge, int baseline, const QString& text) {
        painter.drawText(edge - num_metrics.horizontalAdvance(text), baseline, text);
    };

    painter.setPen(Qt::NoPen);
    painter.setBrush(_ROW_ODD);
    painter.drawRoundedRect(QRectF(mx, mx, row_w, 20), 4, 4);
    painter.setFont(num_font);
    painter.setPen(_HEADER_COLOR);
    for (int c = 0; c < 3; ++c) draw_right(right[c], mx + 14, q(t(kColumns[c])));

    int y = mx + _STRIP_H;
    int counter = 0;
    const QString unit = q(t("gacha_times_unit"));
    for (const ItemGroup& group : _groups) {
        if (!group.title.empty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(_GRP_BG);
            painter.drawRoundedRect(QRectF(mx, y, row_w, _GRP_H), 4, 4);
            const int baseline = y + _GRP_H - 7;
            painter.setFont(group_font);
            painter.setPen(ACCENT);
            painter.drawText(mx + 8, baseline, q(group.title));
            if (!group.summary.empty()) {
                painter.setFont(num_font);
                painter.setPen(TEXT_DIM);
                draw_right(mx + row_w - 8, baseline, q(group.summary));
            }
            y += _GRP_H + _ROW_GAP;
        }
        int64_t max_count = 0;
        for (const ItemRow& row : group.rows) max_count = std::max(max_count, row.count);
        // Bars scale to the largest count of their own group, and the floor of 1 prevents a
        // division by zero. With a maximum of 20, a count of 5 fills a quarter of the row.
        if (max_count <= 0) max_count = 1;
        for (const ItemRow& row : group.rows) {
            painter.save();
            const QRectF row_rect(mx, y, row_w, _ROW_H);
            QPainterPath row_clip;
            row_clip.addRoundedRect(row_rect, 4, 4);
            painter.setClipPath(row_clip);
            // The counter runs on across groups, so the stripes do not restart under a new header.
            painter.fillRect(row_rect, counter % 2 == 0 ? _ROW_EVEN : _ROW_ODD);
            const double fill_w = row_w * static_cast<double>(row.count) / static_cast<double>(max_count);
            // A sliver this narrow is skipped; the bar's end cap alone is 6 pixels wide.
            if (fill_w > 2) {
                QColor start = row.color;
                start.setAlphaF(_BAR_OPACITY);
                QColor end = row.color;
                end.setAlphaF(_BAR_OPACITY * 0.3);
                QLinearGradient gradient(QPointF(mx, y), QPointF(mx + fill_w, y));
                gradient.setColorAt(0, start);
                gradient.setColorAt(1, end);
                QPainterPath bar;
                bar.moveTo(mx, y);
                bar.lineTo(mx + fill_w - 3, y);
                // Starts at the top of the cap and sweeps 180 degrees clockwise to its bottom,
                // which bulges the bar's end out to mx + fill_w.
                bar.arcTo(QRectF(mx + fill_w - 6, y, 6, _ROW_H), 90, -180);
                bar.lineTo(mx, y + _ROW_H);
                bar.closeSubpath();
                // Intersecting keeps the bar inside the rounded corners of the row.
                painter.setClipPath(bar, Qt::IntersectClip);
                painter.fillRect(QRectF(mx, y, fill_w, _ROW_H), gradient);
                // Replaces the bar's clip with the row's, or the icon and texts would be cut off
                // where the bar ends.
                painter.setClipPath(row_clip);
            }
            // A missing icon leaves a gap, as name_x is fixed and the names stay aligned.
            if (!row.pixmap.isNull()) {
                painter.drawPixmap(mx + 6, y + (_ROW_H - row.pixmap.height()) / 2, row.pixmap);
            }
            const int baseline = y + _ROW_H - 7;
            painter.setFont(name_font);
            painter.setPen(TEXT_BRIGHT);
            painter.drawText(name_x, baseline,
                             QFontMetrics(name_font).elidedText(q(row.name), Qt::ElideRight, name_avail));
            painter.setFont(num_font);
            painter.setPen(ACCENT);
            draw_right(right[0], baseline, _share_text(row.pct));
            painter.setPen(TEXT_DIM);
            draw_right(right[1], baseline, q(std::to_string(row.count)) + unit);
            painter.setPen(TEXT_BRIGHT);
            draw_right(right[2], baseline, q(std::to_string(row.qty)));
            // Drops the row's clip, which would otherwise hide the next header.
            painter.restore();
            y += _ROW_H + _ROW_GAP;
            ++counter;
        }
    }
}

}  // namespace vyx
