/*
 * Chooses and formats the strings shown for the guide's records. The name and source functions ask
 * for the locale, try the stored languages in an order of preference, mostly through first_of, and
 * end in an id or an empty text. The number functions do not ask for the locale and work from the
 * stored values alone.
 */
#include "engine/cultivation/cultivation_texts.h"

#include "engine/base/format.h"
#include "engine/settings/i18n.h"
#include "engine/settings/locale_util.h"

#include <initializer_list>

namespace vyx::cultivation {

namespace {

// Templated on the size so that tables of different length share it. The view returned leads to
// the table's own literals and so stays valid; an empty one means not found.
template <size_t N>
std::string_view key_in(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                        std::string_view name) {
    for (const auto& [entry, key] : table) {
        if (entry == name) return key;
    }
    return {};
}

// The first non-empty text, else empty.
std::string first_of(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts) {
        if (!text.empty()) return text;
    }
    return {};
}

// An integer is printed from its own type, as a detour through double could round a large one. A
// value that is no number gives an empty text.
std::string number_text(const json::Value& number) {
    if (const json::Integer* integer = number.as_integer()) return integer->to_string();
    if (const double* value = number.as_double()) return json::format_double(*value);
    return {};
}

}  // namespace

std::string_view tag_label_key(std::string_view tag) { return key_in(_TAG_LABELS, tag); }
std::string_view skill_label_key(std::string_view skill_type) { return key_in(_SKILL_LABELS, skill_type); }

std::string _mat_name(const MaterialTable& materials, std::string_view mat_id) {
    // An unknown id is given this empty record, so it runs through the same locale choice as a
    // material without names and ends at the id. Static because names refers to it.
    static const MaterialNames none;
    const auto it = materials.find(std::string(mat_id));
    const MaterialNames& names = it != materials.end() ? it->second : none;
    const std::string_view locale = get_locale();
    std::string name;
    if (locale == "en") {
        name = names.name_en;
    } else if (locale == "zh_CN") {
        name = !names.name_cn.empty() ? names.name_cn : t2s(names.name_zh);
    } else {
        name = first_of({names.name_zh, names.name_cn});
    }
    return name.empty() ? std::string(mat_id) : name;
}

std::string _char_display_name(const CultivationCharacter& record) {
    const std::string_view locale = get_locale();
    if (locale == "en") return first_of({record.name_en, record.name_zh});
    if (locale == "zh_CN") return first_of({t2s(record.name_zh), record.name_en});
    return first_of({record.name_zh, record.name_en});
}

std::string _fmt_gold(int64_t val) {
    // The larger unit is tested first, as a million also passes the test for thousands: 1,234,567
    // gives "1.2M". Negative amounts fail both tests and are written in plain digits.
    if (val >= 1'000'000) return format_fixed(static_cast<double>(val) / 1'000'000.0, 1) + "M";
    if (val >= 1'000) return format_fixed(static_cast<double>(val) / 1'000.0, 0) + "K";
    return std::to_string(val);
}

std::string gift_display_name(const BondGift& gift) {
    const std::string_view locale = get_locale();
    std::string name;
    if (locale == "en") {
        name = first_of({gift.name_en, gift.name_cn});
    } else if (locale == "zh_CN") {
        // The list is built in full before first_of looks at it, so the condition is what spares
        // the t2s call when name_cn is going to win anyway.
        name = first_of({gift.name_cn, gift.name_cn.empty() ? t2s(gift.name_zh) : std::string(), gift.name_en});
    } else {
        name = first_of({gift.name_zh, gift.name_cn, gift.name_en});
    }
    return name.empty() ? gift.item_id : name;
}

std::string gift_source_text(const GiftSourceTable& sources, std::string_view item_id) {
    const auto it = sources.find(std::string(item_id));
    if (it == sources.end()) return {};
    const GiftSource& source = it->second;
    const std::string_view locale = get_locale();
    if (locale == "en") return first_of({source.source_en, source.source_zh});
    if (locale == "zh_CN") return first_of({source.source_cn, source.source_zh});
    return source.source_zh;
}

std::string bond_text(const BondGift& gift) {
    std::string text = "+";
    text += number_text(gift.bond);
    return text;
}

// An empty currency leaves the blank at the end: a price of 1200 gives "1,200 ".
std::string price_text(const BondGift& gift) { return group_thousands(number_text(gift.price)) + " " + gift.currency; }

std::string efficiency_text(const BondGift& gift) { return format_fixed(gift.efficiency, 4); }

}  // namespace vyx::cultivation
