/*
 * Builds the test fight from the inside out: payload builders place markers and damage records,
 * client_frame and server_frame wrap them in Ethernet, IPv4 and UDP, fight_frames sets them in
 * time order, and savefile turns them into the bytes of a capture. write_fixture_tables lays down
 * the tables whose ids and prefixes those frames use. run_replay_binary runs the built binary in a
 * child process, sends its output to temporary files and polls it against a time limit.
 */
#include "replay_fixture_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/hit_fixture_helpers.h"

extern char** environ;

namespace vyx::test {

// The ids are those of the hits in fight_frames, so the two must change together.
const char* const FIXTURE_CHARACTERS = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel"}
  }
})";

// The first prefix is the start of the marker AdvVision_Dragon_A that fight_frames sends. Its key
// "dragon" is the boss in FIXTURE_MOBS, which has an entry for the stage 3 sent with the marker.
const char* const FIXTURE_MARKERS = R"({
  "advvision": [
    {"prefix": "AdvVision_Dragon", "name_zh": "炎龍", "name_en": "Flame Dragon", "hp_boss_keys": ["dragon"]}
  ],
  "weekly": [
    {"prefix": "WeeklyClone_Boss1", "name_zh": "週本一", "name_en": "Weekly One"}
  ],
  "anomaly_hunt": [],
  "abyss": []
})";

const char* const FIXTURE_MOBS = R"({
  "bosses": {
    "dragon": {"stages": [{"stage": 3, "HPMaxBase": 120000}]}
  }
})";

void write_fixture_tables(const std::filesystem::path& base) {
    const std::pair<const char*, const char*> files[] = {
        {"data/characters.json", FIXTURE_CHARACTERS},
        {"data/session_markers.json", FIXTURE_MARKERS},
        {"data/modes/advvision/advvision_mob.json", FIXTURE_MOBS},
    };
    for (const auto& [relative, text] : files) {
        // An ofstream does not make directories, so the parents come first. One that exists
        // already is no error, as for the two files that share data/.
        std::filesystem::create_directories((base / relative).parent_path());
        write_bytes(base / relative, text);
    }
}

tools::Bytes spawn_payload(const std::string& marker, uint8_t stage) {
    tools::Bytes payload(200, 0);
    std::copy(marker.begin(), marker.end(), payload.begin() + 40);
    // The payload starts as zeros, so the NUL is already there. AdvVision_Dragon_A has 18
    // characters: it fills bytes 40 to 57, the NUL is byte 58 and the stage byte 59. A marker may
    // have at most 158 characters, or the stage falls outside the 200 bytes.
    payload[40 + marker.size() + 1] = stage;  // after the NUL
    return payload;
}

tools::Bytes exit_payload() {
    tools::Bytes payload(200, 0);
    // Realigned byte i of shift s is the packet's bits from 256 + s + 8i.
    BitWriter(payload).bytes(256 + 3 + 8 * 20, std::string_view("AdvVisionExitLoading"));
    return payload;
}

tools::Bytes hit_payload(const std::string& char_id, float damage, float hp, uint32_t seed) {
    RecordSpec spec;
    spec.char_id = char_id;
    spec.f0_bits = float_bits(damage);
    spec.fields[0] = f32_field(hp, 12);
    return payload_with(spec, 500, seed);
}

tools::Bytes client_frame(const tools::Bytes& payload) {
    return tools::ethernet_ipv4_udp({CLIENT_IP, 50001}, {SERVER_IP, 7777}, payload);
}

// Addresses and ports are those of client_frame swapped, so both directions belong to one
// conversation.
tools::Bytes server_frame(const tools::Bytes& payload) {
    return tools::ethernet_ipv4_udp({SERVER_IP, 7777}, {CLIENT_IP, 50001}, payload);
}

std::vector<TimedFrame> fight_frames() {
    // Made once and listed twice, so the frame at 2.02 equals the one at 2.0 byte for byte. The
    // other hits each have a seed of their own.
    const tools::Bytes first_hit = client_frame(hit_payload("1001", 1600.0f, 50000.0f, 2));
    return {
        {0.0, server_frame(tools::Bytes(120, 0x5a))},
        {0.5, client_frame(hit_payload("1001", 999.0f, 60000.0f, 1))},
        {1.0, server_frame(spawn_payload("AdvVision_Dragon_A", 3))},
        {2.0, first_hit},
        {2.02, first_hit},
        {2.5, client_frame(hit_payload("None", 700.0f, 0.0f, 3))},
        {3.0, client_frame(hit_payload("1002", 2400.0f, 20000.0f, 4))},
        {3.5, client_frame(tools::Bytes(100, 0x11))},
        {4.0, server_frame(exit_payload())},
    };
}

std::string savefile(const std::vector<TimedFrame>& frames, tools::SavefileFormat format) {
    tools::PcapWriter writer(format);
    for (const TimedFrame& frame : frames) {
        writer.add(tools::Timestamp::at(FIGHT_T0, frame.at_s), frame.frame);
    }
    return writer.bytes();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // ASSERT_TRUE leaves only this function, which has to return void for it; the calling test
    // goes on after a failed write.
    ASSERT_TRUE(out.good()) << path;
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, with no failure recorded.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

json::Value read_report(const std::filesystem::path& path) {
    const std::string text = read_bytes(path);
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << path << ": " << parsed.error;
    // A text that does not parse has no value to dereference, so the caller gets a default Value
    // after the recorded failure.
    return parsed ? *parsed.value : json::Value();
}

std::vector<std::string> keys_of(const json::Value& object) {
    std::vector<std::string> keys;
    // A value that is not an object gives an empty list.
    if (const json::Object* members = object.as_object()) {
        for (const auto& [key, value] : *members) {
            keys.push_back(key);
        }
    }
    return keys;
}

ProcessResult run_replay_binary(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                double timeout_s, const std::filesystem::path& stdin_path) {
    ProcessResult result;
    char out_template[] = "/tmp/vyx-replay-out-XXXXXX";
    char err_template[] = "/tmp/vyx-replay-err-XXXXXX";
    // mkstemp writes the name it chose over the X's, so the arrays are the paths used later to
    // read and remove the files. Since output goes to files and not to pipes, the child cannot
    // block on a full pipe while the parent only polls.
    const int out_fd = ::mkstemp(out_template);
    const int err_fd = ::mkstemp(err_template);
    if (out_fd < 0 || err_fd < 0) {
        ADD_FAILURE() << "cannot make output files";
        return result;
    }

    std::vector<std::string> argv_text = {VYX_REPLAY_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of argv_text, which must not change or go away before
    // execve. The same holds for envp and env_text, and execve needs a null pointer at the end of
    // both lists.
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    std::map<std::string, std::string> environment;
    // The inherited environment goes into a map first, so that entries of env replace those of the
    // same name instead of standing beside them. Splitting at the first equals sign leaves any
    // others in the value.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [key, value] : env) {
        environment[key] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [key, value] : environment) {
        env_text.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const int in_fd = ::open(stdin_path.c_str(), O_RDONLY);
    // Arguments and environment are complete before the fork, so the child makes only system calls
    // until execve and allocates no memory. If execve fails, _exit ends it with 127 without
    // running the parent's exit handlers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_fd, STDIN_FILENO);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
#if !defined(__SANITIZE_ADDRESS__)
        // A replay holds one fight and a 10000-packet buffer: 1 GiB is plenty.
        // (AddressSanitizer reserves far more address space than it uses.)
        rlimit memory{1ull << 30, 1ull << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    int status = 0;
    for (;;) {
        // With WNOHANG the call gives 0 while the child still runs, and the loop looks again after
        // 5 ms. Past the deadline the child is killed and then waited for without WNOHANG, so no
        // zombie stays behind and status is filled in.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A run killed at the limit has exited false, exit_code -1 and SIGKILL as its signal; one that
    // ended by itself has signal 0.
    result.exited = !result.timed_out && WIFEXITED(status);
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ::close(in_fd);
    ::close(out_fd);
    ::close(err_fd);
    // Read after the child has ended, so its output is complete. Opening by path starts at the
    // first byte, wherever the child left the shared file offset.
    result.out = read_bytes(out_template);
    result.err = read_bytes(err_template);
    ::unlink(out_template);
    ::unlink(err_template);
    return result;
}

}  // namespace vyx::test
