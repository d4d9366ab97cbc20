// The abyss, weekly and anomaly-hunt modes. None of them matches a stage by
// HP; they differ in what a repeated spawn of the running boss means and in
// their own exit signal.
#include "engine/session/session_handlers.h"

namespace vyx {
namespace {

// A repeated abyss marker with this wave index restarts the wave.
constexpr int ABYSS_RESET_WAVE = 2;

}  // namespace

// Keeps the three classification values that contribute_meta later writes into the meta object.
// They stay until on_reset clears them, so each start has to overwrite all three.
void AbyssHandler::_init_mode_state(const MarkerEvent&, const Classification& classification) {
    _route = classification.route;
    _station = classification.station;
    _half = classification.half;
}

void AbyssHandler::on_first_spawn(const MarkerEvent& evt, const Classification& classification,
                                  Transitions& transitions, Logs& logs) {
    start_session(evt, classification, true, "[SESSION] ✅ Start: abyss / ", transitions, logs);
}

// A repeated spawn usually means nothing here: with wave_index 1 or 3 the method returns at once,
// leaving the running session untouched and logging nothing. Wave index 2 alone replaces the
// session, with reason "reset".
void AbyssHandler::on_same_spawn(const MarkerEvent& evt, const Classification& classification,
                                 Transitions& transitions, Logs& logs) {
    if (evt.wave_index != ABYSS_RESET_WAVE) {
        return;
    }
    replace_session(evt, classification, "reset", transitions, logs);
    // Logged after replace_session, so marker_text() is taken from the state the replacement
    // leaves behind.
    logs.push_back("[SESSION] 🔄 Abyss wave reset: " + marker_text());
}

// Exit signals that belong to other modes may arrive here; they must not end an abyss session, so
// anything but abyss_leave is dropped.
void AbyssHandler::on_exit(MarkerType signal, Transitions& transitions, Logs& logs) {
    if (signal != MarkerType::abyss_leave) {
        return;
    }
    end_session(signal, "abyss", transitions, logs);
}

// Sets the values to null so that a later session cannot report the route, station or half of the
// one before it.
void AbyssHandler::on_reset() {
    _route = nullptr;
    _station = nullptr;
    _half = nullptr;
}

void AbyssHandler::contribute_meta(json::Object& meta) {
    meta.set("route", _route);
    meta.set("station", _station);
    meta.set("half", _half);
}

// When the classification carries no stage, both fields stay as they are, so the source never says
// "marker" without a stage from the marker.
void WeeklyHandler::_init_mode_state(const MarkerEvent&, const Classification& classification) {
    if (classification.stage) {
        _s._stage = classification.stage;
        _s._stage_source = "marker";
    }
}

void WeeklyHandler::on_first_spawn(const MarkerEvent& evt, const Classification& classification,
                                   Transitions& transitions, Logs& logs) {
    start_session(evt, classification, true, "[SESSION] ✅ Start: weekly / ", transitions, logs);
}

// Unlike the abyss handler, this one checks no wave index: each repeated spawn of the running boss
// replaces the session as a retry.
void WeeklyHandler::on_same_spawn(const MarkerEvent& evt, const Classification& classification,
                                  Transitions& transitions, Logs& logs) {
    replace_session(evt, classification, "retry", transitions, logs);
    logs.push_back("[SESSION] 🔄 Retry: weekly / " + marker_text());
}

void WeeklyHandler::on_exit(MarkerType signal, Transitions& transitions, Logs& logs) {
    if (signal != MarkerType::clone_exit) {
        return;
    }
    end_session(signal, "weekly", transitions, logs);
}

void AnomalyHuntHandler::on_first_spawn(const MarkerEvent& evt, const Classification& classification,
                                        Transitions& transitions, Logs& logs) {
    // The third argument is false here, while abyss and weekly pass true; keep that difference
    // when copying a start call between modes.
    start_session(evt, classification, false, "[SESSION] ✅ Start: anomaly_hunt / ", transitions, logs);
}

void AnomalyHuntHandler::on_exit(MarkerType signal, Transitions& transitions, Logs& logs) {
    if (signal != MarkerType::world_boss_exit) {
        return;
    }
    end_session(signal, "anomaly_hunt", transitions, logs);
}

}  // namespace vyx
