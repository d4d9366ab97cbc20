#pragma once
// The guide's second card: one row per recommended bond gift, in the
// data's order: strategy badge, icon and name, bond, price, efficiency and
// where the gift is obtained.
#include "engine/cultivation/cultivation_data.h"
#include "gui_qt/cultivation/cultivation_widgets.h"

namespace vyx::cultivation {

class _BondSection : public SectionCard {
    Q_OBJECT

public:
    explicit _BondSection(QWidget* parent = nullptr);

    // Replaces what the card shows with char_data's gifts in the current
    // locale: the title, then "no data" for a character without gifts, else
    // the table. materials is not read; gift_sources may be empty.
    void populate(const CultivationCharacter& char_data, const MaterialTable& materials,
                  const GiftSourceTable& gift_sources = {});
};

}  // namespace vyx::cultivation
