/*
 * Turns spawn, clone and exit markers into session transitions and keeps the state of the running
 * fight behind one mutex. A spawn is classified first; while idle it goes to the handler of its
 * mode, and during a fight it either repeats the running one or replaces it. Replacement runs as
 * save, reset, entry, because the metadata is built from the very fields that the reset clears.
 * Hits arrive separately and feed the HP observations and the latest F1, from which stage,
 * metadata and clear time figure are drawn. Log lines are gathered under the lock and printed once
 * it is released.
 */
#include "engine/session/session_mode.h"

#include "engine/base/console.h"
#include "engine/base/paths.h"
#include "engine/hits/hit_record.h"
#include "engine/json/rounding.h"
#include "engine/session/session_handlers.h"

#include <cmath>
#include <thread>

namespace vyx {
namespace {

// Modes for which no estimated clear time applies.
constexpr std::string_view ECT_EXCLUDED_MODES[] = {"free"};

// F1 is field index 0, F2 index 1.
constexpr int F1_INDEX = 0;
constexpr int F2_INDEX = 1;

void print_lines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        console_line(line);
    }
}

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value();
}

// Null stands for two cases: no classification at all, and an entry without a name in that
// language.
json::Value optional_name(const std::optional<Classification>& info, bool chinese) {
    if (!info) {
        return {};
    }
    const auto& name = chinese ? info->name_zh : info->name_en;
    return name ? *name : json::Value();
}

// Zero, negative, infinite and NaN values all become nullopt, so on_hit only has to test for
// presence.
std::optional<double> positive_finite(std::optional<double> value) {
    if (value && std::isfinite(*value) && *value > 0.0) {
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string_view session_action_name(SessionAction action) {
    switch (action) {
        case SessionAction::start:
            return "start";
        case SessionAction::save_and_end:
            return "save_and_end";
        case SessionAction::save_and_new:
            return "save_and_new";
    }
    return "";
}

json::Value SessionTransition::to_value() const {
    json::Object object;
    object.set("action", session_action_name(action));
    object.set("meta", meta);
    return object;
}

json::Value EctData::to_value() const {
    json::Object object;
    object.set("f1", f1);
    return object;
}

SessionMode::SessionMode() {
    // Built before any other thread can reach the tracker, so its lines are
    // printed here directly, with no lock held.
    Logs logs;
    _load_data(logs);
    // The list is filled only here and owns the handlers, so the raw pointers taken from it stay
    // valid as long as the tracker lives.
    _handlers.emplace_back("advvision", std::make_unique<AdvVisionHandler>(*this));
    _handlers.emplace_back("weekly", std::make_unique<WeeklyHandler>(*this));
    _handlers.emplace_back("anomaly_hunt", std::make_unique<AnomalyHuntHandler>(*this));
    _handlers.emplace_back("abyss", std::make_unique<AbyssHandler>(*this));
    _handlers.emplace_back("free", std::make_unique<FreeHandler>());
    print_lines(logs);
}

// Defaulted here rather than in the header, where ModeHandler is only declared: unique_ptr needs
// the complete type to delete it.
SessionMode::~SessionMode() = default;

void SessionMode::_load_data(Logs& logs) {
    std::string error;
    if (!_markers.load_file(data_dir() / "session_markers.json", logs, error)) {
        logs.push_back("[SESSION] session_markers.json 載入失敗: " + error);
        // The stage tables are built from the advvision prefixes, so without a marker table there
        // is nothing to build them from.
        return;
    }
    _build_hp_lookup(logs);
}

void SessionMode::_build_hp_lookup(Logs& logs) {
    _stages.build_from_file(data_dir() / "modes" / "advvision" / "advvision_mob.json", _markers._advvision_prefixes,
                            logs);
}

std::optional<Classification> SessionMode::_classify_marker(std::string_view marker) const {
    return _markers._classify_marker(marker);
}

// Gives null for a mode without a handler, so callers test the result before using it.
ModeHandler* SessionMode::_handler_for(std::string_view mode) const {
    for (const auto& [name, handler] : _handlers) {
        if (name == mode) {
            return handler.get();
        }
    }
    return nullptr;
}

std::vector<SessionTransition> SessionMode::process_s2c_events(std::vector<MarkerEvent> events) {
    Transitions transitions;
    Logs logs;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Clone entries go first, so that a clone's own spawn marker in the
        // same payload is recognised as such.
        std::optional<std::string> clone_id;
        for (auto& evt : events) {
            if (evt.type != MarkerType::clone_entry) {
                continue;
            }
            // With several clone entries in one payload the last one wins: after "A" and then "B",
            // only a spawn of "B" is flagged below. The id is local, so it does not carry over to
            // the next payload.
            clone_id = evt.value;
            if (_state == SessionState::active && _active_handler != nullptr) {
                _active_handler->on_clone_entry(evt, transitions, logs);
            }
        }
        for (auto& evt : events) {
            switch (evt.type) {
                case MarkerType::spawn_marker:
                    evt._is_clone_spawn = clone_id.has_value() && evt.value == *clone_id;
                    _dispatch_spawn(evt, transitions, logs);
                    break;
                case MarkerType::clone_exit:
                case MarkerType::abyss_leave:
                case MarkerType::world_boss_exit:
                case MarkerType::advvision_exit:
                    _dispatch_exit(evt.type, transitions, logs);
                    break;
                case MarkerType::clone_entry:
                    break;
            }
        }
    }
    print_lines(logs);
    return transitions;
}

void SessionMode::_dispatch_spawn(MarkerEvent& evt, Transitions& transitions, Logs& logs) {
    const std::string& marker_raw = evt.value;
    auto classification = _classify_marker(marker_raw);
    if (!classification) {
        // Unknown markers leave a running session untouched.
        return;
    }
    // These refer to the local classification, not to _boss_info, so they stay valid through the
    // _do_reset below.
    const std::string& mode = classification->mode;
    const std::string& boss_key = classification->boss_key;
    if (_state == SessionState::active) {
        if (_marker == boss_key && _mode == mode) {
            if (_active_handler != nullptr) {
                _active_handler->on_same_spawn(evt, *classification, transitions, logs);
            }
            return;
        }
        // Must be read before _do_reset, which sets _mode to "free". An abyss fight followed by
        // another abyss boss key gives "reset"; abyss to weekly, or one weekly boss to another,
        // gives "mode_change".
        std::string end_reason = (_mode == mode && mode == "abyss") ? "reset" : "mode_change";
        json::Object meta = _do_save(end_reason, logs);
        transitions.push_back({SessionAction::save_and_new, std::move(meta)});
        _do_reset();
        _do_entry(marker_raw, *classification, logs);
        if (_active_handler != nullptr) {
            // Comes after _do_entry, which clears the stage and its source and selects the
            // handler; run earlier, it would reach the old handler or have its stage wiped.
            _active_handler->_init_mode_state(evt, *classification);
        }
        if (end_reason == "reset") {
            logs.push_back("[SESSION] 🔄 Abyss transition: " + boss_key);
        } else {
            logs.push_back("[SESSION] 🔄 Mode change → " + mode + " / " + boss_key);
        }
        return;
    }
    // From idle the handler decides what the spawn leads to; no entry is made here.
    if (ModeHandler* handler = _handler_for(mode)) {
        handler->on_first_spawn(evt, *classification, transitions, logs);
    }
}

void SessionMode::_dispatch_exit(MarkerType signal, Transitions& transitions, Logs& logs) {
    if (_state != SessionState::active || _active_handler == nullptr) {
        return;
    }
    _active_handler->on_exit(signal, transitions, logs);
}

// Neither saves nor calls on_reset, so a running session must have gone through _do_save and
// _do_reset before.
void SessionMode::_do_entry(const std::string& marker_raw, const Classification& classification, Logs&) {
    _state = SessionState::active;
    _mode = classification.mode;
    _marker = classification.boss_key.empty() ? marker_raw : classification.boss_key;
    _marker_raw = marker_raw;
    _boss_info = classification;
    _stage.reset();
    _stage_source.reset();
    _end_reason.reset();
    // Drops what on_hit recorded while idle, so only hits since the entry count for this fight.
    _hp_observations.clear();
    _latest_f1.reset();
    _is_multi_target = classification.multi_target;
    _active_handler = _handler_for(_mode);
}

json::Object SessionMode::_do_save(std::string_view end_reason, Logs& logs) {
    // Stage and end reason are settled before the map is built, so both show in the saved
    // metadata. The session fields themselves stay until _do_reset.
    _finalize_stage(logs);
    _end_reason = std::string(end_reason);
    return _build_meta(logs);
}

void SessionMode::_do_reset() {
    if (_active_handler != nullptr) {
        // The handler is told while the session fields still hold their old values.
        _active_handler->on_reset();
    }
    _active_handler = nullptr;
    _state = SessionState::idle;
    _mode = "free";
    _marker.reset();
    _marker_raw.reset();
    _boss_info.reset();
    _stage.reset();
    _stage_source.reset();
    _end_reason.reset();
    _hp_observations.clear();
    _latest_f1.reset();
    _is_multi_target = false;
}

void SessionMode::_finalize_stage(Logs& logs) {
    // A stage that is already known is never replaced by an HP match. When no match is found both
    // fields stay empty, so a later call can try again with more observations.
    if (_stage || _active_handler == nullptr) {
        return;
    }
    if (auto stage = _active_handler->finalize_stage(_hp_observations, _marker, logs)) {
        _stage = stage;
        _stage_source = "hp_match";
    }
}

json::Object SessionMode::_build_meta(Logs& logs) {
    json::Object meta;
    if (_state == SessionState::idle && _mode == "free") {
        meta.set("mode", "free");
        return meta;
    }
    std::optional<double> hp_max = _hp_observations.most_frequent();
    meta.reserve(15);
    meta.set("mode", _mode);
    meta.set("marker", optional_text(_marker_raw));
    meta.set("boss_key", optional_text(_marker));
    meta.set("boss_name_zh", optional_name(_boss_info, true));
    meta.set("boss_name_en", optional_name(_boss_info, false));
    meta.set("stage", _stage ? json::Value(*_stage) : json::Value());
    meta.set("stage_source", optional_text(_stage_source));
    // Set as null here to hold their place in the key order; the handler receives the map at the
    // end of the build.
    meta.set("route", nullptr);
    meta.set("station", nullptr);
    meta.set("half", nullptr);
    meta.set("end_reason", optional_text(_end_reason));
    meta.set("hp_max_base", hp_max ? json::Value(round_half_even(*hp_max, 1)) : json::Value());
    meta.set("latest_f1", _latest_f1 ? json::Value(round_half_even(*_latest_f1, 1)) : json::Value());
    meta.set("multi_target", _is_multi_target);
    // Taken after stage and stage_source: a stage found by this very build
    // shows in the total and in every later metadata, not in this map.
    std::optional<json::Value> total;
    if (_is_multi_target) {
        total = _compute_total_stage_hp(logs);
    }
    meta.set("total_stage_hp", total ? std::move(*total) : json::Value());
    if (_active_handler != nullptr) {
        _active_handler->contribute_meta(meta);
    }
    return meta;
}

// May set _stage and _stage_source as a side effect. Without a stage or a boss key there is no
// total.
std::optional<json::Value> SessionMode::_compute_total_stage_hp(Logs& logs) {
    if (!_stage) {
        _finalize_stage(logs);
    }
    if (!_stage || !_marker) {
        return std::nullopt;
    }
    return _stages.total_for(*_marker, *_stage);
}

void SessionMode::on_hit(const HitRecord& hit) {
    // Read before locking: the record is the core's and does not change.
    std::optional<double> hp = positive_finite(hit.field_f32(F2_INDEX));
    std::optional<double> f1 = positive_finite(hit.field_f32(F1_INDEX));
    // Hits with neither value return without taking the lock.
    if (!hp && !f1) {
        return;
    }
    std::lock_guard<std::mutex> guard(_lock);
    if (hp) {
        _hp_observations.add(*hp);
    }
    // An unusable F1 keeps the previous one: F2 = 5000 with F1 = 0 adds an observation and leaves
    // _latest_f1 as it was.
    if (f1) {
        _latest_f1 = f1;
    }
}

void SessionMode::on_core_reset() {
    std::lock_guard<std::mutex> guard(_lock);
    // Mode, boss key and stage are kept, so a stage matched earlier outlives the observations it
    // came from.
    _hp_observations.clear();
    _latest_f1.reset();
}

// Not const, since building the metadata of a multi-target fight can fix its stage.
json::Object SessionMode::get_session_meta() {
    Logs logs;
    json::Object meta;
    {
        std::lock_guard<std::mutex> guard(_lock);
        meta = _build_meta(logs);
    }
    print_lines(logs);
    return meta;
}

std::optional<EctData> SessionMode::get_ect_data() {
    std::lock_guard<std::mutex> guard(_lock);
    if (_state != SessionState::active) {
        return std::nullopt;
    }
    for (auto excluded : ECT_EXCLUDED_MODES) {
        if (_mode == excluded) {
            return std::nullopt;
        }
    }
    if (!_latest_f1 || !(*_latest_f1 > 0.0)) {
        return std::nullopt;
    }
    return EctData{*_latest_f1};
}

bool SessionMode::lock_is_free_for_test() {
    // try_lock by a thread that owns the mutex is undefined, so probe from a
    // thread of its own.
    bool is_free = false;
    std::thread probe([this, &is_free] {
        if (_lock.try_lock()) {
            is_free = true;
            _lock.unlock();
        }
    });
    // Joining before the return keeps the captured reference valid and makes the result visible
    // here. The answer is a snapshot: another thread may take the lock right after.
    probe.join();
    return is_free;
}

}  // namespace vyx
