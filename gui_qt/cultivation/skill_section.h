#pragma once
// The guide's third card: the upgrade steps of each skill type in one
// table, a title row per type (melee, skill, ultra, qte, passive_1,
// passive_2, whatever the data's order), then one row per step with its
// level, required breakthrough, materials and gold.
#include "engine/cultivation/cultivation_data.h"
#include "gui_qt/cultivation/cultivation_widgets.h"

namespace vyx::cultivation {

class _SkillSection : public SectionCard {
    Q_OBJECT

public:
    explicit _SkillSection(QWidget* parent = nullptr);

    // Replaces what the card shows with char_data's skill table in the
    // current locale: the title, then "no data" for a character without
    // skills, else the table (types other than the six are left out).
    void populate(const CultivationCharacter& char_data, const MaterialTable& materials);
};

}  // namespace vyx::cultivation
