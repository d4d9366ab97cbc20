#pragma once
// The small widget helpers that give the guide's cards and tables one look.
// Stateless; GUI thread only.
#include "gui_qt/theme/game_card.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <string_view>

class QFrame;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace vyx::cultivation {

// A square pixmap as wide as the source with the source drawn unscaled at
// its top-left inside the inscribed circle, transparent outside: a taller
// source is cut at the bottom, a wider one leaves the circle's lower part
// empty. Callers pass square pixmaps.
QPixmap _round_pixmap(const QPixmap& source);

// A new parentless read-only table: rows x cols with the header texts,
// row numbers hidden, no editing, no selection, no grid, rows 30 high,
// header texts left and vertically centred, the theme's table style.
QTableWidget* _make_table(int rows, int cols, const QStringList& headers);

// The cards' drop shadow (blur 12, offset 0, 2, black at alpha 80), owned
// by the frame.
void _apply_card_shadow(QFrame* frame);

// A new parentless card title: 10 pt bold CJK UI font in the accent colour.
QLabel* _section_label(const QString& text);

// UTF-8 text for Qt.
QString qtext(std::string_view text);
// The translation of key in the current locale, for Qt.
QString tr_key(std::string_view key);

// The frame of the guide's three cards: a GameCard with the card shadow and
// a vertical layout that owns everything the card shows, refilled whole at
// every fill.
class SectionCard : public GameCard {
    Q_OBJECT

public:
    explicit SectionCard(QWidget* parent = nullptr);

    QVBoxLayout* layout_box() const { return _layout; }

protected:
    // Takes every item out of the layout, hides its widget and schedules
    // it for deletion (deferred to the event loop), then adds the title.
    void _begin_fill(std::string_view title_key);
    // The dimmed "no data" text under the title.
    void _add_no_data();
    // Rows of 32 (the icon size and 8), the fixed height of the header
    // (30 while it reports 0) plus the rows plus 4, then into the layout.
    void _add_table(QTableWidget* table, int rows);

    QVBoxLayout* _layout = nullptr;
};

}  // namespace vyx::cultivation
