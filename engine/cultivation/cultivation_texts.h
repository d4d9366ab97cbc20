#pragma once
// The texts the cultivation guide shows for its data: character, material
// and gift names and gift sources in the current locale, gold amounts
// written short, and the figures of the bond gift table.
//
// The name functions ask get_locale() on every call (and convert with
// t2s for Simplified Chinese), so a refill after a locale change gets the
// new language. GUI thread; none fails.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/cultivation/cultivation_data.h"

namespace vyx::cultivation {

// Bond gift strategy tag -> translation key of its badge.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> _TAG_LABELS = {{
    {"speed", "cult_bond_tag_speed"},
    {"balanced", "cult_bond_tag_balanced"},
    {"cheap", "cult_bond_tag_cheap"},
}};

// The skill types the guide shows, in this order, and their title keys.
inline constexpr std::array<std::string_view, 6> _SKILL_ORDER = {"melee", "skill", "ultra", "qte", "passive_1",
                                                                 "passive_2"};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> _SKILL_LABELS = {{
    {"melee", "cult_skill_melee"},
    {"skill", "cult_skill_e"},
    {"ultra", "cult_skill_q"},
    {"qte", "cult_skill_qte"},
    {"passive_1", "cult_skill_passive1"},
    {"passive_2", "cult_skill_passive2"},
}};

// The translation key of a tag or skill type, empty for one the table lacks.
std::string_view tag_label_key(std::string_view tag);
std::string_view skill_label_key(std::string_view skill_type);

// A material's name in the current locale; the id itself when the table
// lacks it or has no name for the locale ("en": name_en; "zh_CN": name_cn,
// then name_zh in Simplified; otherwise name_zh, then name_cn).
std::string _mat_name(const MaterialTable& materials, std::string_view mat_id);

// A character's name in the current locale, empty when it has none ("en":
// name_en, then name_zh; "zh_CN": name_zh in Simplified, then name_en;
// otherwise name_zh, then name_en).
std::string _char_display_name(const CultivationCharacter& record);

// A gold amount short: from 1,000,000 millions with one decimal and "M"
// (12,345,678 -> "12.3M"), from 1,000 thousands with no decimal and "K"
// (halves to even: 2500 -> "2K", 3500 -> "4K", 999,999 -> "1000K"), else
// plain digits.
std::string _fmt_gold(int64_t val);

// A gift's name in the current locale ("en": name_en, name_cn; "zh_CN":
// name_cn, name_zh in Simplified, name_en; otherwise name_zh, name_cn,
// name_en), its item id when all of those are empty.
std::string gift_display_name(const BondGift& gift);
// Where a gift is obtained, in the current locale ("en": source_en,
// source_zh; "zh_CN": source_cn, source_zh unconverted; otherwise
// source_zh); empty when unknown.
std::string gift_source_text(const GiftSourceTable& sources, std::string_view item_id);

// "+" and the bond value as written: 120 -> "+120", 1.5 -> "+1.5".
std::string bond_text(const BondGift& gift);
// The price with "," between thousands (fractions kept: 1234.5 ->
// "1,234.5"), a blank, then the currency as stored.
std::string price_text(const BondGift& gift);
// The efficiency with exactly four decimals: 0.01234 -> "0.0123".
std::string efficiency_text(const BondGift& gift);

}  // namespace vyx::cultivation
