#pragma once
// Small painting helpers shared by the live panels. GUI thread.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <optional>
#include <string_view>

namespace vyx {

// A theme font as it stands now: Qt's default font until load_fonts has run.
inline QFont theme_font(const std::optional<QFont>& font) { return font ? *font : QFont(); }

inline QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A copy of colour with its alpha set (0..255).
inline QColor with_alpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// The horizontal advance of text in font, in whole pixels.
inline int text_advance(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

// Draws text so that it ends at right_x on baseline y, in the painter's font;
// returns its advance.
inline int draw_text_right(QPainter& painter, int right_x, int baseline_y, const QString& text) {
    const int advance = QFontMetrics(painter.font()).horizontalAdvance(text);
    painter.drawText(right_x - advance, baseline_y, text);
    return advance;
}

}  // namespace vyx
