#pragma once
// The guide's first card: one row per breakthrough level that costs
// materials (level, the level cap it unlocks, the materials, the gold), in
// the data's order; and the materials cell that this card and the skill
// card share.
#include "engine/cultivation/cultivation_data.h"
#include "gui_qt/cultivation/cultivation_widgets.h"

#include <vector>

class QWidget;

namespace vyx::cultivation {

// A new parentless cell: for each entry its 24 x 24 icon and "name ×count"
// (a spacer between entries), then a stretch. The caller owns it.
QWidget* _build_mat_widget(const std::vector<MaterialEntry>& mat_list, const MaterialTable& materials);

class _BreakthroughSection : public SectionCard {
    Q_OBJECT

public:
    explicit _BreakthroughSection(QWidget* parent = nullptr);

    // Replaces what the card shows with char_data's breakthrough table in
    // the current locale: the title, then "no data" for a character without
    // levels, else the table.
    void populate(const CultivationCharacter& char_data, const MaterialTable& materials);
};

}  // namespace vyx::cultivation
