#pragma once
// The mode handlers of SessionMode: what is particular to each game mode (a
// repeated spawn of the running boss, its own exit signal, its metadata, its
// stage match). Internal to engine/session. Every operation runs under the
// tracker's lock, never takes it and never prints: lines go into `logs`.
#include "engine/json/json.h"
#include "engine/session/s2c_parser.h"
#include "engine/session/session_markers.h"
#include "engine/session/session_mode.h"
#include "engine/session/stage_tables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

// The null handler of mode "free"; the base of the others. Every operation
// does nothing and finalize_stage gives nothing.
class ModeHandler {
public:
    using Logs = std::vector<std::string>;
    using Transitions = std::vector<SessionTransition>;

    virtual ~ModeHandler() = default;

    virtual void _init_mode_state(const MarkerEvent&, const Classification&) {}
    virtual void on_first_spawn(const MarkerEvent&, const Classification&, Transitions&, Logs&) {}
    virtual void on_same_spawn(const MarkerEvent&, const Classification&, Transitions&, Logs&) {}
    virtual void on_clone_entry(const MarkerEvent&, Transitions&, Logs&) {}
    virtual void on_exit(MarkerType, Transitions&, Logs&) {}
    virtual void on_reset() {}
    virtual void contribute_meta(json::Object&) {}
    virtual std::optional<int64_t> finalize_stage(const HpObservations&, const std::optional<std::string>&, Logs&) {
        return std::nullopt;
    }
};

using FreeHandler = ModeHandler;

// The start, replace and end steps shared by the four game-mode handlers.
class GameModeHandler : public ModeHandler {
protected:
    explicit GameModeHandler(SessionMode& session) : _s(session) {}

    // Entry, mode state (unless skipped), "start" with fresh metadata, then
    // start_text followed by the boss's name.
    void start_session(const MarkerEvent& evt, const Classification& classification, bool init_mode_state,
                       std::string_view start_text, Transitions& transitions, Logs& logs);
    // Save with end_reason as "save_and_new", reset, entry and mode state of
    // the same marker again; the caller logs.
    void replace_session(const MarkerEvent& evt, const Classification& classification, std::string_view end_reason,
                         Transitions& transitions, Logs& logs);
    // On the handler's own exit signal: save as "save_and_end", log
    // "[SESSION] 🔴 End (<signal>): <mode> / <name>", reset.
    void end_session(MarkerType signal, std::string_view mode, Transitions& transitions, Logs& logs);

    // name_zh of the running session's record, else its boss key.
    std::string session_name() const;
    // The boss key as log text ("None" when there is none).
    std::string marker_text() const;

    SessionMode& _s;
};

class AdvVisionHandler final : public GameModeHandler {
public:
    explicit AdvVisionHandler(SessionMode& session) : GameModeHandler(session) {}

    void _init_mode_state(const MarkerEvent& evt, const Classification& classification) override;
    void on_first_spawn(const MarkerEvent& evt, const Classification& classification, Transitions& transitions,
                        Logs& logs) override;
    void on_same_spawn(const MarkerEvent& evt, const Classification& classification, Transitions& transitions,
                       Logs& logs) override;
    void on_clone_entry(const MarkerEvent& evt, Transitions& transitions, Logs& logs) override;
    void on_exit(MarkerType signal, Transitions& transitions, Logs& logs) override;
    void on_reset() override;
    std::optional<int64_t> finalize_stage(const HpObservations& hp_observations, const std::optional<std::string>& marker,
                                          Logs& logs) override;

    bool _is_retry_signal(std::optional<int> stage_byte) const;

private:
    std::optional<int> _entry_val;  // the stage byte that began the current retry series
    int _spawn_count = 0;           // retry signals counted in the current session
    bool _is_mon = false;           // one of the boss's hp_boss_keys begins with "mon_"
};

class AbyssHandler final : public GameModeHandler {
public:
    explicit AbyssHandler(SessionMode& session) : GameModeHandler(session) {}

    void _init_mode_state(const MarkerEvent& evt, const Classification& classification) override;
    void on_first_spawn(const MarkerEvent& evt, const Classification& classification, Transitions& transitions,
                        Logs& logs) override;
    void on_same_spawn(const MarkerEvent& evt, const Classification& classification, Transitions& transitions,
                       Logs& logs) override;
    void on_exit(MarkerType signal, Transitions& transitions, Logs& logs) override;
    void on_reset() override;
    void contribute_meta(json::Object& meta) override;

private:
    json::Value _route;
    json::Value _station;
    json::Value _half;
};

class WeeklyHandler final : public GameModeHandler {
public:
    explicit WeeklyHandler(SessionMode& session) : GameModeHandler(session) {}

    void _init_mode_state(const MarkerEvent& evt, const Classification& classification) override;
    void on_first_spawn(const MarkerEvent& evt, const Classification& classification, Transitions& transitions,
                        Logs& logs) override;
    void on_same_spawn(const MarkerEvent& evt, const Classification& classification, Transitions& transitions,
                       Logs& logs) override;
    void on_exit(MarkerType signal, Transitions& transitions, Logs& logs) override;
};

class AnomalyHuntHandler final : public GameModeHandler {
public:
    explicit AnomalyHuntHandler(SessionMode& session) : GameModeHandler(session) {}

    void on_first_spawn(const MarkerEvent& evt, const Classification& classification, Transitions& transitions,
                        Logs& logs) override;
    void on_exit(MarkerType signal, Transitions& transitions, Logs& logs) override;
};

}  // namespace vyx
