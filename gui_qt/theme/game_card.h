#pragma once
// The framed panel that cards and sections lay their content on: a thin
// outline, a dark gap ring inside it and the content fill, all with rounded
// corners. Use it as a container or derive sections from it; keep content
// margins of at least _INSET so children never cover the ring.
#include <QColor>
#include <QFrame>

#include <optional>

namespace vyx {

class GameCard : public QFrame {
    Q_OBJECT

public:
    // Outer edge to content area: outline plus gap, in pixels.
    static constexpr int _INSET = 4;
    static constexpr qreal OUTER_RADIUS = 11.0;
    static constexpr qreal INNER_RADIUS = 8.0;

    // border_color defaults to CARD_BORDER, content_bg to CARD_BG; a content
    // colour with alpha below 255 makes the widget's background translucent.
    // Both are fixed for the card's life.
    explicit GameCard(QWidget* parent = nullptr, std::optional<QColor> border_color = std::nullopt,
                      std::optional<QColor> content_bg = std::nullopt);

    QColor border_color() const { return _gc_border; }
    QColor content_bg() const { return _gc_bg; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _gc_border;
    QColor _gc_bg;
};

}  // namespace vyx
