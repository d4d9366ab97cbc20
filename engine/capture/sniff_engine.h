#pragma once
// SniffEngine: the program's capture engine.
//
// XXX: placeholder until live capture lands: it captures nothing. start()
// reports "detecting" and then the error state, stop() reports "stopped".
#include <string>

#include "engine/capture/capture_engine.h"

namespace vyx {

inline constexpr const char* GAME_EXE_DEFAULT = "HTGame.exe";
inline constexpr int GAME_PORT_DEFAULT = 30031;

class SniffEngine final : public CaptureEngine {
public:
    SniffEngine(PacketCallback packet_callback, StatusCallback on_status_change,
                std::string game_exe = GAME_EXE_DEFAULT, int game_port = GAME_PORT_DEFAULT);

    void start() override;
    void stop() override;
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}

private:
    void push(const std::string& state, std::optional<std::string> error = std::nullopt);

    PacketCallback packet_callback_;
    StatusCallback on_status_change_;
    std::string game_exe_;
    int game_port_;
};

}  // namespace vyx
