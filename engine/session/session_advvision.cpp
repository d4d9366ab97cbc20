// The AdvVision mode: stage from the spawn marker's stage byte, retries of the
// same stage from repeated spawn markers of the running boss, clone entries,
// the "advvision_exit" signal, and the stage match by maximum HP.
#include "engine/session/session_handlers.h"

namespace vyx {
namespace {

// The second retry signal of a session's first fight saves it; every fight
// begun by a retry is saved at its first.
constexpr int RETRY_SIGNALS_TO_SAVE = 2;

}  // namespace

void AdvVisionHandler::_init_mode_state(const MarkerEvent& evt, const Classification& classification) {
    if (evt.stage_byte) {
        _entry_val = evt.stage_byte;
        if (*evt.stage_byte > 0) {
            _s._stage = *evt.stage_byte;
            _s._stage_source = "stage_byte";
        }
    }
    _is_mon = false;
    for (const auto& key : classification.hp_boss_keys) {
        if (key.starts_with("mon_")) {
            _is_mon = true;
            break;
        }
    }
    _spawn_count = 0;
}

void AdvVisionHandler::on_first_spawn(const MarkerEvent& evt, const Classification& classification,
                                      Transitions& transitions, Logs& logs) {
    start_session(evt, classification, true, "[SESSION] ✅ Start: advvision / ", transitions, logs);
}

void AdvVisionHandler::on_same_spawn(const MarkerEvent& evt, const Classification& classification,
                                     Transitions& transitions, Logs& logs) {
    if (evt._is_clone_spawn.value_or(false)) {
        replace_session(evt, classification, "clone_entry", transitions, logs);
        logs.push_back("[SESSION] ⏭ Clone entry: " + marker_text());
        return;
    }
    if (!_is_retry_signal(evt.stage_byte)) {
        return;
    }
    ++_spawn_count;
    if (_spawn_count < RETRY_SIGNALS_TO_SAVE) {
        return;
    }
    // Taken before the save: a stage its HP match finds belongs to the saved
    // fight only.
    std::optional<int64_t> prev_stage = _s._stage;
    std::optional<int> prev_entry = _entry_val;
    replace_session(evt, classification, "retry", transitions, logs);
    _s._stage = prev_stage;
    _s._stage_source = "retry";
    _entry_val = prev_entry;
    _spawn_count = 1;
    logs.push_back("[SESSION] 🔄 Retry: " + marker_text());
}

void AdvVisionHandler::on_clone_entry(const MarkerEvent&, Transitions& transitions, Logs& logs) {
    std::string kept = marker_text();
    json::Object meta = _s._do_save("clone_entry", logs);
    transitions.push_back({SessionAction::save_and_new, std::move(meta)});
    // Idle now: the clone's own spawn marker begins the next session.
    _s._do_reset();
    logs.push_back("[SESSION] ⏭ Clone entry during active: " + kept);
}

void AdvVisionHandler::on_exit(MarkerType signal, Transitions& transitions, Logs& logs) {
    if (signal != MarkerType::advvision_exit) {
        return;
    }
    end_session(signal, "advvision", transitions, logs);
}

void AdvVisionHandler::on_reset() {
    _entry_val.reset();
    _spawn_count = 0;
    _is_mon = false;
}

std::optional<int64_t> AdvVisionHandler::finalize_stage(const HpObservations& hp_observations,
                                                        const std::optional<std::string>& marker, Logs& logs) {
    if (!marker) {
        return std::nullopt;
    }
    return _s._stages.match_stage(hp_observations, *marker, logs);
}

bool AdvVisionHandler::_is_retry_signal(std::optional<int> stage_byte) const {
    if (!stage_byte || !_entry_val) {
        return false;
    }
    if (_is_mon) {
        return *stage_byte == 0;
    }
    return *stage_byte == *_entry_val + 1 || *stage_byte == *_entry_val;
}

}  // namespace vyx
