#pragma once
// The session tracker: decides from server markers when a fight session
// starts, ends or is replaced, recognises its stage, and answers the session
// metadata that every report carries.
//
// One tracker lives in the combat core, which is its only caller. Its lock is
// a plain mutex taken by the five public operations only; the core's lock may
// be held while it is taken (on_hit, on_core_reset), never the reverse: the
// tracker never calls the core. Console lines made under the lock are printed
// after it is released.
#include "engine/json/json.h"
#include "engine/session/s2c_parser.h"
#include "engine/session/session_markers.h"
#include "engine/session/stage_tables.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyx {

class HitRecord;
class ModeHandler;

enum class SessionAction : uint8_t { start = 1, save_and_end, save_and_new };

// "start", "save_and_end", "save_and_new".
std::string_view session_action_name(SessionAction action);

// "start": a session began from idle and nothing is to be saved. The two
// save actions: the fight described by `meta` is to be saved; after
// "save_and_end" the tracker is idle, after "save_and_new" a new session
// normally runs already.
struct SessionTransition {
    SessionAction action = SessionAction::start;
    // The session metadata at the moment of the transition: {"mode": "free"}
    // while idle, else the 15 keys mode, marker, boss_key, boss_name_zh,
    // boss_name_en, stage, stage_source, route, station, half, end_reason,
    // hp_max_base, latest_f1, multi_target, total_stage_hp in that order.
    // Flat: values are texts, numbers, booleans or null.
    json::Object meta;

    // {"action": ..., "meta": {...}}
    json::Value to_value() const;
};

// The figure the card overlay divides by the live damage rate for the
// estimated clear time.
struct EctData {
    double f1 = 0.0;  // the latest positive, finite F1 value, unrounded

    json::Value to_value() const;  // {"f1": f1}
};

class SessionMode {
public:
    // Idle, with the marker table and stage HP tables read from the data
    // folder (failures leave them empty and are reported on the console).
    // Build it before other threads can reach it.
    SessionMode();
    ~SessionMode();
    SessionMode(const SessionMode&) = delete;
    SessionMode& operator=(const SessionMode&) = delete;

    // The marker events of one payload (as scan_s2c found them) become the
    // transitions they cause, in order; possibly none. Capture thread,
    // without the core's lock.
    std::vector<SessionTransition> process_s2c_events(std::vector<MarkerEvent> events);

    // Records F2 (the target's maximum HP) as an HP observation and F1 as the
    // latest F1 when each is finite and positive, in either state. Called for
    // every kept hit that is no marker record and no "MOB" hit, under the
    // core's lock.
    void on_hit(const HitRecord& hit);

    // The core reset its statistics: the HP observations and the latest F1
    // are dropped; the session itself goes on.
    void on_core_reset();

    // The metadata of the current state (the idle form while no session
    // runs); for a multi-target session without stage it may match the stage
    // first. A new map owned by the caller.
    json::Object get_session_meta();

    // The latest F1 of the running session, or nullopt while idle, in mode
    // "free", or before a positive F1 arrived since the session's entry or
    // the last core reset.
    std::optional<EctData> get_ect_data();

    // Tests: whether no thread holds the lock right now. Safe to call from
    // any thread, including one that may hold it.
    bool lock_is_free_for_test();

private:
    friend class GameModeHandler;
    friend class AdvVisionHandler;
    friend class AbyssHandler;
    friend class WeeklyHandler;
    friend class AnomalyHuntHandler;

    using Logs = std::vector<std::string>;
    using Transitions = std::vector<SessionTransition>;

    enum class SessionState : uint8_t { idle = 1, active };

    // Everything below runs with _lock held and never takes it.
    void _load_data(Logs& logs);
    void _build_hp_lookup(Logs& logs);
    std::optional<Classification> _classify_marker(std::string_view marker) const;
    void _dispatch_spawn(MarkerEvent& evt, Transitions& transitions, Logs& logs);
    void _dispatch_exit(MarkerType signal, Transitions& transitions, Logs& logs);
    void _do_entry(const std::string& marker_raw, const Classification& classification, Logs& logs);
    json::Object _do_save(std::string_view end_reason, Logs& logs);
    void _do_reset();
    void _finalize_stage(Logs& logs);
    json::Object _build_meta(Logs& logs);
    std::optional<json::Value> _compute_total_stage_hp(Logs& logs);
    ModeHandler* _handler_for(std::string_view mode) const;

    std::mutex _lock;

    SessionState _state = SessionState::idle;
    std::string _mode = "free";
    std::optional<std::string> _marker;      // the boss key
    std::optional<std::string> _marker_raw;  // the spawn marker that began the session
    std::optional<Classification> _boss_info;
    std::optional<int64_t> _stage;
    std::optional<std::string> _stage_source;  // "stage_byte", "marker", "hp_match", "retry"
    HpObservations _hp_observations;
    std::optional<std::string> _end_reason;
    std::optional<double> _latest_f1;
    bool _is_multi_target = false;
    ModeHandler* _active_handler = nullptr;

    MarkerTables _markers;
    StageTables _stages;
    // "advvision", "weekly", "anomaly_hunt", "abyss", "free", in this order.
    std::vector<std::pair<std::string, std::unique_ptr<ModeHandler>>> _handlers;
};

}  // namespace vyx
