#include "engine/capture/sniff_engine.h"

#include <utility>

#include "engine/base/console.h"

namespace vyx {

SniffEngine::SniffEngine(PacketCallback packet_callback, StatusCallback on_status_change, std::string game_exe,
                         int game_port)
    : packet_callback_(std::move(packet_callback)),
      on_status_change_(std::move(on_status_change)),
      game_exe_(std::move(game_exe)),
      game_port_(game_port) {}

void SniffEngine::start() {
    push("detecting");
    push("error", "live capture is not available in this build");
}

void SniffEngine::stop() { push("stopped"); }

void SniffEngine::push(const std::string& state, std::optional<std::string> error) {
    CaptureStatus status;
    status.state = state;
    status.error = std::move(error);
    try {
        on_status_change_(status);
    } catch (const std::exception& failure) {
        console_line(std::string("[SNIFF] status change callback error: ") + failure.what());
    }
}

}  // namespace vyx
