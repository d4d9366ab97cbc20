/*
 * Lets capture engine tests run without real devices or processes. A frame given to inject is
 * queued on the sources open for that device, leaves through dispatch into the caller's sink, and
 * can end up in a PacketLog once the engine calls its packet callback. The backend's single mutex
 * and condition variable guard its sources' queues and break flags, so a backend must outlive the
 * sources it opened. ScriptedDetection answers through lambdas that point back to it, so it must
 * outlive the environment it hands out. A source has to be open before inject, or the frame
 * reaches nobody.
 */
#include "sniff_test_helpers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <thread>

#include "engine/capture/dissect.h"

namespace vyx::test {

// --- Fake backend ------------------------------------------------------------

FakeSource::FakeSource(FakeBackend& backend, std::string device_name, std::string filter_text)
    : device(std::move(device_name)), filter(std::move(filter_text)), backend_(backend) {}

// Takes the source off the backend's list under the lock, so a concurrent inject cannot push a
// frame into a destroyed queue.
FakeSource::~FakeSource() {
    std::lock_guard<std::mutex> guard(backend_.mutex_);
    std::erase(backend_.sources_, this);
}

// Returns the number of frames delivered, 0 when the wait times out, failed for a scripted
// failure, or broken when the sink or breakloop stops it.
int FakeSource::dispatch(FrameSink& sink, std::chrono::milliseconds max_wait) {
    std::unique_lock<std::mutex> lock(backend_.mutex_);
    ++backend_.dispatches_;
    // erase consumes the scripted failure, so the dispatch after this one works again. It returns
    // before the wait, leaving queued frames and a pending break untouched.
    if (backend_.failing_dispatch_.erase(device) > 0) {
        return failed;
    }
    // The shorter bound wins: with read_timeout at 20 ms and max_wait at 5 ms the wait ends after
    // 5 ms. The predicate is tested before sleeping, so frames queued earlier are delivered at
    // once.
    backend_.changed_.wait_for(lock, std::min(backend_.read_timeout, max_wait),
                               [this] { return break_ || !frames_.empty(); });
    int count = 0;
    while (!break_ && !frames_.empty()) {
        // The frame is moved out and popped before the lock is released, because inject may change
        // the deque while the sink runs.
        std::vector<uint8_t> frame = std::move(frames_.front());
        frames_.pop_front();
        // The sink runs without the lock, so it may call breakloop or inject, or take its time,
        // without a deadlock.
        lock.unlock();
        const bool stop = sink.on_frame(frame);
        ++count;
        lock.lock();
        // Frames behind the one that stopped the loop stay queued for the next dispatch.
        if (stop) {
            return broken;
        }
    }
    // The break is used up here. One requested while no dispatch was running therefore ends the
    // next one before it delivers a frame, and the dispatch after that runs normally.
    if (break_) {
        break_ = false;
        return broken;
    }
    return count;
}

void FakeSource::breakloop() {
    {
        // The flag is set under the mutex the waiter holds while testing its predicate, so the
        // wake-up cannot fall between that test and the sleep.
        std::lock_guard<std::mutex> guard(backend_.mutex_);
        break_ = true;
    }
    backend_.changed_.notify_all();
}

// A device without a scripted value reports 0. A scripted nullopt is passed on as it is, which
// keeps a failing statistics call distinct from no drops.
std::optional<uint64_t> FakeSource::dropped() {
    std::lock_guard<std::mutex> guard(backend_.mutex_);
    auto it = backend_.dropped_.find(device);
    if (it == backend_.dropped_.end()) {
        return 0;
    }
    return it->second;
}

OpenResult FakeBackend::open(const std::string& device, const std::string& filter) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The attempt is recorded before the failure check, so opens() and open_count() include opens
    // that failed.
    opens_.push_back({device, filter});
    auto failing = failing_opens_.find(device);
    // Counts down per device: after fail_open(device, 2) two opens return a null source with an
    // error text, and the third succeeds.
    if (failing != failing_opens_.end() && failing->second > 0) {
        --failing->second;
        return {nullptr, device + ": No such device exists"};
    }
    auto source = std::make_unique<FakeSource>(*this, device, filter);
    // The list holds a plain pointer while the caller owns the source; the destructor of
    // FakeSource removes the entry.
    sources_.push_back(source.get());
    return {std::move(source), {}};
}

void FakeBackend::inject(const std::string& device, std::vector<uint8_t> frame) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (FakeSource* source : sources_) {
            if (source->device == device) {
                // Copied rather than moved, since several sources may be open on the same device.
                source->frames_.push_back(frame);
            }
        }
    }
    // The sources share one condition variable, so all waiters wake and each checks its own queue.
    changed_.notify_all();
}

void FakeBackend::fail_open(const std::string& device, int times) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Replaces the remaining count instead of adding to it, so 0 makes the device open again.
    failing_opens_[device] = times;
}

void FakeBackend::fail_dispatch(const std::string& device) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A set holds a device once: two calls before the next dispatch still cause a single failure.
    failing_dispatch_.insert(device);
}

void FakeBackend::set_dropped(const std::string& device, std::optional<uint64_t> dropped) {
    std::lock_guard<std::mutex> guard(mutex_);
    dropped_[device] = dropped;
}

std::vector<FakeBackend::Open> FakeBackend::opens() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return opens_;
}

int FakeBackend::open_count(const std::string& device) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(std::count_if(opens_.begin(), opens_.end(), [&](const Open& o) { return o.device == device; }));
}

int FakeBackend::dispatches() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return dispatches_;
}

// --- Scripted detection ------------------------------------------------------

void ScriptedDetection::set(std::optional<std::string> game_pid, DetectionResult result) {
    std::lock_guard<std::mutex> guard(mutex_);
    game_pid_ = std::move(game_pid);
    result_ = std::move(result);
}

void ScriptedDetection::set_interfaces(std::vector<CaptureInterface> interfaces) {
    std::lock_guard<std::mutex> guard(mutex_);
    interfaces_ = std::move(interfaces);
}

void ScriptedDetection::fail_interfaces(bool fail) {
    std::lock_guard<std::mutex> guard(mutex_);
    fail_interfaces_ = fail;
}

int ScriptedDetection::pid_queries() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return pid_queries_;
}

void ScriptedDetection::set_game_udp_ports(std::vector<uint16_t> ports) {
    std::lock_guard<std::mutex> guard(mutex_);
    game_udp_ports_ = std::move(ports);
}

std::vector<std::optional<std::string>> ScriptedDetection::udp_port_queries() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return udp_port_queries_;
}

// Builds the hooks over this object's members. They read the current values on each call, so later
// setters take effect without a new environment.
SniffEnvironment ScriptedDetection::environment(std::shared_ptr<FakeBackend> backend, double wait_poll_interval_s) {
    conf_.read_interfaces = [this] {
        std::lock_guard<std::mutex> guard(mutex_);
        if (fail_interfaces_) {
            // The guard is released as the exception unwinds, so the other hooks keep working
            // after the failure.
            throw std::runtime_error("interface table unreadable");
        }
        return interfaces_;
    };
    SniffEnvironment environment;
    // The process name is ignored: the scripted pid is returned whatever is asked for, and the
    // query is counted.
    environment.find_game_pid = [this](std::string_view) {
        std::lock_guard<std::mutex> guard(mutex_);
        ++pid_queries_;
        return game_pid_;
    };
    environment.classify_connections = [this](const std::optional<std::string>&, int) {
        std::lock_guard<std::mutex> guard(mutex_);
        return result_;
    };
    environment.game_udp_ports = [this](const std::optional<std::string>& game_pid) {
        std::lock_guard<std::mutex> guard(mutex_);
        // The pid is logged even when it is nullopt, so a query made without a known game process
        // shows up too.
        udp_port_queries_.push_back(game_pid);
        return game_udp_ports_;
    };
    // A pointer to the member, not a copy, so the environment is tied to this object's lifetime.
    environment.capture_conf = &conf_;
    environment.backend = std::move(backend);
    environment.wait_poll_interval_s = wait_poll_interval_s;
    return environment;
}

// --- Logs --------------------------------------------------------------------

CaptureEngine::PacketCallback PacketLog::callback() {
    return [this](const Packet& packet) {
        // src_text() is asked for only when there is an IPv4 header, and the payload is copied so
        // the entry does not depend on the packet's buffer. This happens before locking to keep
        // the lock short.
        Seen seen{packet.has_ipv4, packet.has_payload, packet.has_ipv4 ? packet.src_text() : std::string(),
                  std::vector<uint8_t>(packet.payload.begin(), packet.payload.end())};
        {
            std::lock_guard<std::mutex> guard(mutex_);
            seen_.push_back(std::move(seen));
        }
        changed_.notify_all();
    };
}

std::vector<PacketLog::Seen> PacketLog::seen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return seen_;
}

size_t PacketLog::size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return seen_.size();
}

// The predicate runs with the log's mutex held, so it must use the vector it is given; calling
// seen() or size() inside it would lock the same mutex twice. At the limit the result is the
// predicate's last value.
bool PacketLog::wait_for(const std::function<bool(const std::vector<Seen>&)>& predicate,
                         std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(seen_); });
}

CaptureEngine::StatusCallback StatusLog::callback() {
    // Appends without a lock, so pushing and reading have to happen on the same thread.
    return [this](const CaptureStatus& status) { pushed.push_back(status); };
}

std::vector<std::string> StatusLog::states() const {
    std::vector<std::string> states;
    for (const auto& status : pushed) {
        states.push_back(status.state);
    }
    return states;
}

// --- Builders ----------------------------------------------------------------

std::vector<uint8_t> udp_frame(const std::string& source, const std::string& destination,
                               const std::vector<uint8_t>& payload, uint16_t source_port, uint16_t destination_port) {
    // Twelve filler bytes stand for the two MAC addresses, followed by EtherType 0x0800 for IPv4.
    std::vector<uint8_t> frame = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x08, 0x00};
    // IPv4 header, UDP header and payload: 5 payload bytes give 33, stored high byte first as 0x00
    // 0x21. The field has 16 bits, so payloads must not exceed 65507 bytes.
    const size_t total = 20 + 8 + payload.size();
    in_addr src{};
    in_addr dst{};
    ::inet_pton(AF_INET, source.c_str(), &src);
    ::inet_pton(AF_INET, destination.c_str(), &dst);
    // s_addr is already in network order, so its bytes can be copied one by one on any host.
    const auto* s = reinterpret_cast<const uint8_t*>(&src.s_addr);
    const auto* d = reinterpret_cast<const uint8_t*>(&dst.s_addr);
    // 0x45 is version 4 with a header of five 32-bit words, 0x40 sets "don't fragment", 64 is the
    // TTL and 17 is UDP. The header checksum stays zero.
    const uint8_t ip[20] = {0x45, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0x40, 0, 64,
                            17,   0, 0, s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3]};
    frame.insert(frame.end(), ip, ip + 20);
    const size_t udp_length = 8 + payload.size();
    // The UDP length covers its own header, so 5 payload bytes give 13. A zero checksum means "not
    // computed" in UDP over IPv4.
    const uint8_t udp[8] = {static_cast<uint8_t>(source_port >> 8),      static_cast<uint8_t>(source_port),
                            static_cast<uint8_t>(destination_port >> 8), static_cast<uint8_t>(destination_port),
                            static_cast<uint8_t>(udp_length >> 8),       static_cast<uint8_t>(udp_length),
                            0,                                           0};
    frame.insert(frame.end(), udp, udp + 8);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

CandidateTarget direct_candidate(const std::string& iface, std::vector<std::string> servers,
                                 std::optional<std::string> local_ip, int port) {
    CandidateTarget candidate;
    candidate.type = "direct";
    candidate.interface = iface;
    candidate.port = port;
    candidate.local_ip = std::move(local_ip);
    candidate.game_server_ips = std::move(servers);
    candidate.connections = 1;
    return candidate;
}

// The local address is fixed to loopback, and game_server_ips keeps its default, unlike in a
// direct candidate.
CandidateTarget proxy_candidate(std::optional<std::string> iface, int port, std::optional<std::string> process,
                                std::optional<std::string> accelerator, std::optional<std::string> pid,
                                int connections) {
    CandidateTarget candidate;
    candidate.type = "proxy";
    candidate.interface = std::move(iface);
    candidate.port = port;
    candidate.local_ip = "127.0.0.1";
    candidate.process = std::move(process);
    candidate.process_pid = std::move(pid);
    candidate.accelerator_name = std::move(accelerator);
    candidate.connections = connections;
    return candidate;
}

DetectionResult result_of(std::vector<CandidateTarget> candidates, std::optional<std::string> loopback,
                          std::optional<std::string> game_pid) {
    DetectionResult result;
    result.game_pid = std::move(game_pid);
    result.candidates = std::move(candidates);
    result.loopback_name = std::move(loopback);
    return result;
}

std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        // rfind with position 0 can match only at the start, so a prefix found later in the line
        // does not count. An empty prefix matches every line.
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

PacketDirection loopback_udp_from(const CaptureEngine& engine, uint16_t port) {
    Packet pkt;
    pkt.has_ipv4 = true;
    pkt.has_payload = true;
    pkt.src_ip = pkt.dst_ip = 0x7F000001;
    pkt.is_udp = true;
    pkt.src_port = port;
    return engine.direction_of(pkt);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done() is tested before the deadline, so it runs at least once even with a zero limit, and
    // once more after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vyx::test
