// The card overlay's display model: hits pick the current character and
// drive the state machine; updates pull the fight's figures; a reset clears
// them; a saved fight freezes the card.
#include "gui_qt/overlays/vyx_overlay.h"

#include "engine/base/clock.h"
#include "engine/combat/characters.h"

#include <algorithm>

namespace vyx {

namespace {

// The codename of a character id in the character table, or nullopt (no id,
// an id the table lacks, an entry that is not an object or has none).
std::optional<std::string> codename_of(std::string_view char_id) {
    if (char_id.empty()) return std::nullopt;
    const json::Value* entry = CHARACTERS().find(char_id);
    if (entry == nullptr || !entry->is_object()) return std::nullopt;
    const json::Value* codename = entry->find("codename");
    const std::string* text = codename != nullptr ? codename->as_string() : nullptr;
    if (text == nullptr || text->empty()) return std::nullopt;
    return *text;
}

}  // namespace

void VyxOverlay::_on_hit(const HitRecord& hit, double elapsed) {
    const std::string name = hit.has_core_fields ? hit.char_name : "?";
    if (name == "MOB") return;
    if (_frozen) {
        _frozen = false;
        // The span of the new fight starts with this hit.
        _first_hit_t.reset();
    }
    _last_hit_realtime = monotonic_s();
    _dmg_shake_t = 1.0;
    if (_preview_active) _preview_active = false;

    if (const std::optional<std::string> codename = codename_of(hit.char_id())) {
        _name_to_codename[name] = *codename;
        std::optional<QPixmap> avatar = _load_avatar(*codename);
        if (avatar || codename != _current_codename) {
            if (_current_codename && *_current_codename != *codename) _switch_flash_t = 1.0;
            const bool switched = _current_char != name;
            _current_char = name;
            _current_codename = codename;
            _avatar_pix = std::move(avatar);
            // The new face shows its own figures at once, from the last
            // update's snapshot: hits switch the character far more often
            // than updates come.
            if (switched) {
                _show_current_figures();
                _fit_card_height();
            }
        }
    }
    // A fight time of 0.0 is a time like any other.
    if (!_first_hit_t) _first_hit_t = elapsed;
    _last_hit_t = elapsed;
    _enter_expand();
}

void VyxOverlay::_on_update() {
    if (_frozen) return;
    _latest_stats = _core->get_stats_snapshot();
    const StatsSnapshot& snap = _latest_stats;
    const double total = snap.total_f0;
    const int64_t hits = snap.hit_count;
    _show_current_figures();
    if (_first_hit_t && _last_hit_t) {
        const double span = *_last_hit_t - *_first_hit_t;
        _dps = span > 0 ? total / span : 0.0;
        _hps = span > 0 ? static_cast<double>(hits) / span : 0.0;
    }
    const std::optional<EctData> ect = _core->get_session_ect_data();
    if (ect && _dps > 0) {
        _ect = std::max(0.0, ect->f1) / _dps;
    } else {
        _ect.reset();
    }
    _fit_value_texts();

    std::vector<PartyRow> rows;
    for (const auto& [name, entry] : snap.char_stats) {
        if (name == "MOB") continue;
        rows.push_back({name, entry.total_f0, total > 0 ? entry.total_f0 / total * 100 : 0.0});
    }
    // Equal damage keeps the order in which the core first counted them.
    std::stable_sort(rows.begin(), rows.end(), [](const PartyRow& a, const PartyRow& b) { return a.damage > b.damage; });
    _party_stats = std::move(rows);
    _fit_card_height();
}

void VyxOverlay::_show_current_figures() {
    const double total = _latest_stats.total_f0;
    const int64_t hits = _latest_stats.hit_count;
    if (_current_char) {
        const CharStats* entry = _latest_stats.char_stats.find(*_current_char);
        _char_hits = entry != nullptr ? entry->hits : 0;
        _char_damage = entry != nullptr ? entry->total_f0 : 0.0;
    }
    _char_dmg_ratio = total > 0 ? _char_damage / total * 100 : 0.0;
    _char_hit_ratio = hits > 0 ? static_cast<double>(_char_hits) / static_cast<double>(hits) * 100 : 0.0;
}

void VyxOverlay::_fit_card_height() {
    const auto others = std::count_if(_party_stats.begin(), _party_stats.end(),
                                      [this](const PartyRow& row) { return !_current_char || row.name != *_current_char; });
    const int height = CARD_H + 2 * PAD + COMPACT_H * static_cast<int>(others);
    if (height != _h_combat) {
        _h_combat = height;
        if (_state == STATE_COMBAT) resize(_w_combat, _h_combat);
    }
}

void VyxOverlay::_on_reset() {
    // A frozen card keeps the saved fight's result.
    if (_frozen) return;
    _first_hit_t.reset();
    _last_hit_t.reset();
    _dps = 0.0;
    _hps = 0.0;
    _ect.reset();
    _fit_value_texts();
    _char_hits = 0;
    _char_damage = 0.0;
    _char_dmg_ratio = 0.0;
    _char_hit_ratio = 0.0;
    _current_char.reset();
    _current_codename.reset();
    _avatar_pix.reset();
    _party_stats.clear();
    _latest_stats = {};
    _h_combat = CARD_H + 2 * PAD;
    if (_state == STATE_COMBAT && !_preview_active) _enter_collapse();
}

void VyxOverlay::_on_session_event(const SessionTransition& transition) {
    // "save_and_new" freezes too, although a new fight begins at once: the
    // main window's reset right after the save would otherwise blank the card
    // between the two fights, and the new fight loses nothing to the freeze,
    // since its first counted hit unfreezes the card, starts the new span and
    // the next update reads the new fight's statistics.
    if (transition.action == SessionAction::save_and_end || transition.action == SessionAction::save_and_new) {
        _frozen = true;
        _update_click_through();
    }
}

}  // namespace vyx
