/*
 * Carries out the start, replace and end of a session for the game-mode handlers. Each path
 * changes the session state through _s, appends one transition and, except for a replacement, adds
 * its log line. Where a session ends, the save runs before the reset, since the metadata describes
 * the fight that the reset drops.
 */
#include "engine/session/session_handlers.h"

namespace vyx {

void GameModeHandler::start_session(const MarkerEvent& evt, const Classification& classification, bool init_mode_state,
                                    std::string_view start_text, Transitions& transitions, Logs& logs) {
    // The mode state follows the entry and precedes _build_meta, so a stage that AdvVision takes
    // from the stage byte is already set when the start metadata is built.
    _s._do_entry(evt.value, classification, logs);
    if (init_mode_state) {
        _init_mode_state(evt, classification);
    }
    transitions.push_back({SessionAction::start, _s._build_meta(logs)});
    // A name_zh that is present but null logs as "None"; the boss key is used only when the field
    // is absent.
    std::string name = classification.name_zh ? plain_text(*classification.name_zh) : marker_text();
    logs.push_back(std::string(start_text) + name);
}

void GameModeHandler::replace_session(const MarkerEvent& evt, const Classification& classification,
                                      std::string_view end_reason, Transitions& transitions, Logs& logs) {
    json::Object meta = _s._do_save(end_reason, logs);
    transitions.push_back({SessionAction::save_and_new, std::move(meta)});
    _s._do_reset();
    // Entry and mode state overwrite session fields, so a caller that carries values over, as
    // AdvVision's retry does with its stage, must write them after this method returns.
    _s._do_entry(evt.value, classification, logs);
    // The handler of the new session is this one again, since the marker
    // classified to the running session's mode.
    if (_s._active_handler != nullptr) {
        _s._active_handler->_init_mode_state(evt, classification);
    }
}

void GameModeHandler::end_session(MarkerType signal, std::string_view mode, Transitions& transitions, Logs& logs) {
    std::string_view signal_name = marker_type_name(signal);
    json::Object meta = _s._do_save(signal_name, logs);
    transitions.push_back({SessionAction::save_and_end, std::move(meta)});
    // The name is read before the reset clears it.
    logs.push_back("[SESSION] 🔴 End (" + std::string(signal_name) + "): " + std::string(mode) + " / " +
                   session_name());
    _s._do_reset();
}

std::string GameModeHandler::session_name() const {
    if (_s._boss_info && _s._boss_info->name_zh) {
        return plain_text(*_s._boss_info->name_zh);
    }
    return marker_text();
}

std::string GameModeHandler::marker_text() const { return _s._marker ? *_s._marker : "None"; }

}  // namespace vyx
