#pragma once
// DetailPanel: one character's damage split by skill, a self-painted table
// with one row per skill key (name, hits, damage, an always "N/A" critical
// column, share of the character's damage) and a translucent bar in the
// character's colour behind each row, under a title line with the name, the
// hit count and the hits per second. The owner hands it the character's
// skill statistics; the panel copies them into rows, sorts them and fits
// their texts to its width, and paints what it chose. The wheel scrolls the
// rows. GUI thread only.
#include "engine/base/ordered_map.h"
#include "engine/hits/char_stats.h"
#include "gui_qt/panels/partner_link.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vyx {

class DetailPanel : public QWidget {
    Q_OBJECT

public:
    // One row of the table, a copy of one skill's statistics.
    struct Row {
        std::string key;  // the skill handle as text; empty for hits without one
        int64_t hits = 0;
        double total = 0.0;
    };

    DetailPanel();
    DetailPanel(const DetailPanel&) = delete;
    DetailPanel& operator=(const DetailPanel&) = delete;

    // Fits the tables of both panels together from now on, so that their
    // columns take the same forms and widths (the two sides of a
    // comparison); undone when either goes. Replaces an earlier partner of
    // either.
    void share_columns_with(DetailPanel& other);

    // Shows a character with its skills (nullptr counts as none) and its hits
    // per second (shown only above 0). The scroll position is kept for the
    // same name and returns to the top for another.
    void show_char(const std::string& char_name, const OrderedMap<SkillStats>* skills, double hps = 0.0);
    // Back to the empty hint.
    void clear();
    void refresh_locale();
    // How many rows fit at the current height; at least 1.
    int _visible_rows() const;

    static inline const QColor _ROW_EVEN{36, 37, 42};
    static inline const QColor _ROW_ODD{42, 43, 49};
    static constexpr double _BAR_OPACITY = 0.25;
    static constexpr int _COL_GAP = 4;
    static constexpr int _COL_PAD = 4;
    static constexpr int _RIGHT_RESERVE = 30;
    static constexpr int _strip_h = 26;
    struct NumberColumn {
        const char* key;  // translation key of the title, also the column's identity
        int width;
    };
    // Right to left.
    static constexpr NumberColumn _NUM_COLS[] = {
        {"detail_col_share", 50}, {"detail_col_crit", 56}, {"detail_col_dmg", 80}, {"detail_col_hits", 52}};

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend struct DetailPanelAccess;  // tests

    // The texts as they fit the panel now.
    struct Fitted {
        QString name;  // the title's name, elided where nothing else made room
        QString hits_text;
        QString hps_text;  // empty: left out
        // The figures of the rows on show, in the columns' order.
        std::vector<std::array<QString, std::size(_NUM_COLS)>> figures;
        std::array<int, std::size(_NUM_COLS)> right_edges{};
        int name_room = 0;  // for the skill names
    };

    int _max_offset() const;
    // Chooses each text's form for the current data, size, scroll and
    // locale; then repaints. The partner is fitted again after it.
    void _fit();
    void _fit_alone();
    // The forms a damage or hits figure can take.
    enum class Figure { whole, compact, shortest };
    using Figures = std::vector<std::array<QString, std::size(_NUM_COLS)>>;
    // The figures of the rows on show in the columns' order, the damage and
    // the hits in the forms asked; none while no character is shown.
    Figures _figures_in(Figure damage, Figure hits) const;

    std::string _char_name;
    std::vector<Row> _groups;  // by total, highest first
    int64_t _total_hits = 0;
    double _total_dmg = 0.0;
    double _hps = 0.0;
    int _scroll_offset = 0;
    int _header_h = 32;
    int _row_h = 24;
    int _row_gap = 2;
    Fitted _fitted;
    bool _figures_shortened = false;  // the rows show compact figures
    PartnerLink<DetailPanel> _partner{*this};  // see share_columns_with
};

}  // namespace vyx
