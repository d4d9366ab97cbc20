// The fight lifecycle: a session transition, the reset button and the reset
// hotkey save the fight (or drop it, for a session start), reset the core
// and clear every live view.
#include "gui_qt/main_window/main_window.h"

#include "engine/base/console.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/reports/report_sidebar.h"

#include <exception>

namespace vyx {

void VyxMainWindow::reset() { _do_reset(); }

void VyxMainWindow::_on_session_event(const SessionTransition& transition) {
    switch (transition.action) {
        case SessionAction::save_and_end:
        case SessionAction::save_and_new:
            // A transition that carries no metadata leaves it to the core,
            // which then takes the session's current metadata.
            _do_reset(transition.meta.empty() ? std::nullopt : std::optional<json::Object>(transition.meta));
            return;
        case SessionAction::start:
            _do_reset(std::nullopt, false);
            return;
    }
    // Any other value: nothing happens.
}

bool VyxMainWindow::_do_reset(std::optional<json::Object> session_meta, bool save) {
    if (save) {
        // A fight that could not be saved stays in the core (the next save
        // includes it) and on screen: the sequence stops here. The core has
        // printed its "[!]" line; an exception gets one of ours instead.
        try {
            if (!_core->save(std::move(session_meta)).ok()) return false;
        } catch (const std::exception& error) {
            console_line(std::string("[!] 戰報儲存失敗: ") + error.what());
            return false;
        } catch (...) {
            console_line("[!] 戰報儲存失敗: unknown error");
            return false;
        }
    }
    _core->reset();
    // Emptied in place: the same store object stays in use.
    _hit_store = HitStore{};
    _prev_f1.clear();
    _selected_char.reset();
    _first_hit_t.reset();
    _last_hit_t.reset();
    _report_mode = false;
    _report_data.reset();
    _report_hits.clear();
    _header->update_stats(0, 0.0, 0.0);
    _rank_panel->reset();
    _detail_panel->clear();
    _ecg_panel->clear();
    _sidebar_panel->refresh_list();
    _sidebar_panel->show_live();
    return true;
}

}  // namespace vyx
