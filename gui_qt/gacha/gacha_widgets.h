#pragma once
// The painted pieces of a gacha page: the pity map card (a chain of hit
// nodes with their distances), the stat pills card and the grouped item
// table. GUI thread only; texts are looked up when painting or filling.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "gui_qt/gacha/gacha_pity.h"
#include "gui_qt/gacha/gacha_tallies.h"
#include "gui_qt/theme/game_card.h"

class QHBoxLayout;

namespace vyx {

class _PityMap : public GameCard {
    Q_OBJECT

public:
    static constexpr int _NODE_SIZE = 22;
    static constexpr int _ROW_H = 46;
    static constexpr int _TITLE_H = 22;
    static constexpr int _PAD = 10;
    static constexpr int _NODES_PER_ROW = 10;
    static constexpr QColor _GOLD{0xfd, 0xb5, 0x0b};
    static constexpr QColor _RED{0xe7, 0x4c, 0x3c};
    static constexpr QColor _LINE_COLOR{55, 57, 65};

    explicit _PityMap(QWidget* parent = nullptr);

    // Stores both, fixes the height to the node rows (0 and hidden for no
    // hits) and repaints.
    void set_data(const QString& title, std::vector<PityHit> hits);

    const QString& _title() const { return _title_text; }
    const std::vector<PityHit>& _hits() const { return _hit_list; }
    double _avg_dist() const { return _average; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title_text;
    std::vector<PityHit> _hit_list;
    double _average = 0.0;
};

class _StatBubbles : public GameCard {
    Q_OBJECT

public:
    explicit _StatBubbles(QWidget* parent = nullptr);
    // Replaces the pills: the old labels leave the layout at once and are
    // deleted later; label and value are shown as plain text.
    void set_pills(const std::vector<GachaPill>& pills);
    QHBoxLayout* _layout_() const { return _layout; }

private:
    QHBoxLayout* _layout = nullptr;
};

struct ItemRow {
    std::string item_id;
    std::string name;
    int64_t count = 0;
    int64_t qty = 0;
    double pct = -1.0;  // below 0: no share ("—")
    QColor color;
    QPixmap pixmap;     // null: no icon
};

struct ItemGroup {
    std::string title;    // empty: no header
    std::string summary;  // drawn only under a title
    std::vector<ItemRow> rows;
};

class _ItemTable : public QWidget {
    Q_OBJECT

public:
    static constexpr int _ROW_H = 28;
    static constexpr int _GRP_H = 26;
    static constexpr int _ROW_GAP = 2;
    static constexpr int _STRIP_H = 24;
    static constexpr int _PAD = 10;
    static constexpr int _COL_GAP = 4;
    static constexpr int _ICON_SIZE = 22;
    static constexpr double _BAR_OPACITY = 0.25;
    static constexpr int _COL_W = 56;
    static constexpr QColor _ROW_EVEN{36, 37, 42};
    static constexpr QColor _ROW_ODD{42, 43, 49};
    static constexpr QColor _GRP_BG{45, 46, 54};
    static constexpr QColor _HEADER_COLOR{110, 112, 125};

    explicit _ItemTable(QWidget* parent = nullptr);
    // Stores the groups and fixes the height: max(60, 48 + 28 per titled
    // group + 30 per row).
    void set_groups(std::vector<ItemGroup> groups);
    const std::vector<ItemGroup>& _groups_() const { return _groups; }

    // "12.5%", or "—" for a share below 0.
    static QString _share_text(double pct);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ItemGroup> _groups;
};

}  // namespace vyx
