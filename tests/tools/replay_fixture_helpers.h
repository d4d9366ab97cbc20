#pragma once
// Recorded fights for the replay tests: the frames of a small AdvVision
// fight (spawn marker, hits, a duplicate, a MOB hit, exit marker), the data
// tables it needs, savefiles of it, and a runner for the built vyx-replay.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/json.h"
#include "tools/pcap_writer.h"

namespace vyx::test {

// 2025-06-15 15:06:40 UTC: the fight's frames are offsets from it.
inline constexpr int64_t FIGHT_T0 = 1750000000;
inline constexpr uint32_t CLIENT_IP = tools::ipv4_address(192, 168, 1, 10);
inline constexpr uint32_t SERVER_IP = tools::ipv4_address(203, 0, 113, 5);

struct TimedFrame {
    double at_s = 0.0;  // seconds after FIGHT_T0
    tools::Bytes frame;
};

// The data files the fight needs, relative to a base directory.
extern const char* const FIXTURE_CHARACTERS;
extern const char* const FIXTURE_MARKERS;
extern const char* const FIXTURE_MOBS;
void write_fixture_tables(const std::filesystem::path& base);

// Server payloads: a spawn marker followed by NUL and the stage byte; the
// AdvVision exit marker standing in the payload realigned by 3 bits.
tools::Bytes spawn_payload(const std::string& marker, uint8_t stage);
tools::Bytes exit_payload();
// A client payload of 500 bytes with one damage record at bit shift 0.
tools::Bytes hit_payload(const std::string& char_id, float damage, float hp, uint32_t seed);

tools::Bytes client_frame(const tools::Bytes& payload);
tools::Bytes server_frame(const tools::Bytes& payload);

// The fight, nine frames:
//   0.0  server noise while no local address is known (ignored)
//   0.5  a hit by 1001 before the spawn marker (discarded by "start")
//   1.0  spawn marker AdvVision_Dragon_A, stage 3
//   2.0  hit: 1001, 1600 damage, HP 50000
//   2.02 the same packet again (a duplicate within 50 ms)
//   2.5  hit without a character id ("MOB"), 700 damage
//   3.0  hit: 1002, 2400 damage, HP 20000
//   3.5  a 100-byte client packet (too short to count)
//   4.0  exit marker: "save_and_end"
std::vector<TimedFrame> fight_frames();

// The savefile of frames in the given format.
std::string savefile(const std::vector<TimedFrame>& frames,
                     tools::SavefileFormat format = tools::SavefileFormat::pcap_microseconds);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& path);

// The report file parsed (fails the test when it does not parse).
json::Value read_report(const std::filesystem::path& path);
std::vector<std::string> keys_of(const json::Value& object);

struct ProcessResult {
    bool exited = false;     // false: killed by a signal or the time limit
    int exit_code = -1;
    int signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs the built vyx-replay with args and the environment changed by env,
// its output collected, killed after timeout_s. Standard input is the file
// stdin_path, or empty.
ProcessResult run_replay_binary(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                double timeout_s = 60.0, const std::filesystem::path& stdin_path = "/dev/null");

}  // namespace vyx::test
