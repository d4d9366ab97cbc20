#pragma once
// The core, at the top of the engine: it owns capture, the session modes,
// the gacha store and the combat statistics, and writes the reports.
//
// VyxCore: the back end's one owner of combat state. The capture engine calls
// packet_callback once per captured packet on the capture thread; the core
// learns the local address, extracts hits from client-to-server payloads,
// drops duplicates, keeps the fight's hit list and statistics, and queues
// events that the event bridge drains on the GUI thread. Everything else
// (start, reset, snapshots, status relay) runs on the GUI thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <filesystem>

#include "engine/capture/capture_engine.h"
#include "engine/gacha/gacha_store.h"
#include "engine/hits/char_stats.h"
#include "engine/hits/hit_record.h"
#include "engine/json/json.h"
#include "engine/session/session_mode.h"

namespace vyx {

// A private copy: the receiver may change it freely.
struct StatsSnapshot {
    int64_t hit_count = 0;
    double total_f0 = 0.0;
    CharStatsMap char_stats;
};

// A fixed-capacity FIFO that drops its oldest element when full. Elements
// live in chunks of exactly chunk_size, so a kept element costs its own size
// and nothing more (a deque of 256-byte records would add a block header per
// two of them), and dropping the oldest never moves the others.
template <typename T>
class Ring {
public:
    static constexpr size_t chunk_size = 1024;

    explicit Ring(size_t capacity) : capacity_(capacity) {}

    void push(T value) {
        if (size_ == capacity_) {
            pop_front();
        }
        if (chunks_.empty() || chunks_.back().size() == chunk_size) {
            chunks_.emplace_back().reserve(chunk_size);
        }
        chunks_.back().push_back(std::move(value));
        ++size_;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    const T& operator[](size_t index) const {
        size_t at = head_ + index;
        return chunks_[at / chunk_size][at % chunk_size];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return chunks_.back().back(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const Ring* ring, size_t index) : ring_(ring), index_(index) {}
        reference operator*() const { return (*ring_)[index_]; }
        pointer operator->() const { return &(*ring_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        const Ring* ring_ = nullptr;
        size_t index_ = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

private:
    void pop_front() {
        ++head_;
        --size_;
        if (head_ == chunk_size) {
            chunks_.pop_front();
            head_ = 0;
        }
    }

    size_t capacity_;
    size_t size_ = 0;
    size_t head_ = 0;  // index of the oldest element in the first chunk
    std::deque<std::vector<T>> chunks_;
};

// Duplicate key: a hit's F0 int and bit shift.
struct DuplicateKey {
    json::Integer f0_int;
    int bit_shift = -1;
    friend bool operator==(const DuplicateKey&, const DuplicateKey&) = default;
};

// Seeded: the keys come from packets.
struct DuplicateKeyHash {
    size_t operator()(const DuplicateKey& key) const {
        const auto low = static_cast<uint64_t>(key.f0_int.magnitude);
        const auto high = static_cast<uint64_t>(key.f0_int.magnitude >> 64);
        uint64_t hash = seeded_mix(low);
        hash = seeded_mix(hash ^ high);
        return seeded_mix(hash ^ (static_cast<uint64_t>(static_cast<uint32_t>(key.bit_shift)) << 1) ^
                          (key.f0_int.negative ? 1u : 0u));
    }
};
// Counts its comparisons, for the tests that compare the cost of n and 4n hits.
struct DuplicateKeyEqual {
    bool operator()(const DuplicateKey& a, const DuplicateKey& b) const {
        ++key_compare_count();
        return a == b;
    }
};

struct CombatState {
    static constexpr size_t max_hits = 50000;

    std::optional<double> start_time;  // monotonic seconds of the first C2S payload >= 300 bytes
    int64_t hit_count = 0;             // kept hits that are neither markers nor MOB
    double total_f0 = 0.0;
    Ring<HitRecord> all_hits{max_hits};  // every kept hit, markers and MOB included
    CharStatsMap char_stats;           // every kept non-marker hit, MOB included
    std::deque<std::pair<double, DuplicateKey>> recent_hits;  // the last 50 ms of kept hits
    // The keys of recent_hits (each stands there once): the duplicate test
    // is one lookup however many hits share a time stamp.
    std::unordered_set<DuplicateKey, DuplicateKeyHash, DuplicateKeyEqual> recent_keys;
};

// One item of the event queue: ("hit", record copy, elapsed s unrounded),
// ("status", capture status text, 0), ("reset", none, 0),
// ("session_event", transition, 0), ("gacha_event", gacha event, 0).
struct CoreEvent {
    std::string type;
    std::variant<std::monostate, HitRecord, std::string, SessionTransition, GachaEvent> payload;
    double elapsed = 0.0;
};

// The outcome of writing a file: its path, or the reason it was not written.
struct FileResult {
    std::optional<std::filesystem::path> path;  // nullopt: nothing written
    std::string error;                          // set on failure
    bool ok() const { return error.empty(); }
};

struct DumpResult {
    size_t count = 0;   // packets written
    std::string error;  // set on failure
    bool ok() const { return error.empty(); }
};

// Unbounded FIFO, many producers, one consumer (the event bridge). Putting
// never blocks for longer than a push.
class EventQueue {
public:
    void put(CoreEvent event);
    std::optional<CoreEvent> get_nowait();
    // Everything queued now, in order.
    std::vector<CoreEvent> drain();
    size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<CoreEvent> items_;
};

// "sniff:" + state, or "sniff:error:" + error for the state "error".
std::string capture_status_text(const CaptureStatus& status);

class VyxCore {
public:
    static constexpr size_t export_buffer_size = 10000;
    // The export buffer's frames together: at 10000 frames of 64 KiB
    // (offloading delivers such) the count alone would allow 650 MB.
    static constexpr size_t export_buffer_bytes = 32 * 1024 * 1024;
    static constexpr size_t min_c2s_payload = 300;
    // Server payloads of this size or less are neither scanned nor offered
    // to the gacha store.
    static constexpr size_t min_s2c_payload = 64;
    static constexpr double duplicate_window_s = 0.05;

    // The default factory makes the program's SniffEngine; tests pass a fake.
    // The engine is created here but not started.
    explicit VyxCore(CaptureEngineFactory engine_factory = {});
    ~VyxCore();
    VyxCore(const VyxCore&) = delete;
    VyxCore& operator=(const VyxCore&) = delete;

    // GUI thread, once, after the event bridge has started.
    void start();
    // Stops capture; only shutdown calls it.
    void stop();
    // When running: stops capture and saves the running fight (a failure is
    // printed). A second call, or one before start, does nothing.
    void shutdown();
    // GUI thread, every 1000 ms.
    void check_sniff_health();

    // Capture thread, once per packet. Lets nothing escape: a failure in one
    // packet is printed as one "[!]" line, counted, and capture goes on.
    void packet_callback(const Packet& pkt);
    // Packets whose processing failed inside packet_callback (their hits are
    // lost). Any thread.
    uint64_t packet_failures() const { return _packet_failures.load(); }
    // The capture engine's status callback (GUI thread).
    void _on_sniff_status_change(const CaptureStatus& status);
    void _push_status(const std::string& text);

    // GUI thread: begins a new fight; queues ("reset", none, 0).
    void reset();
    StatsSnapshot get_stats_snapshot() const;

    // GUI thread: writes the fight as a report file in the reports folder,
    // never over an existing one. path nullopt and no error: the fight has no
    // kept hit. session_meta nullopt: the tracker's current metadata. Never
    // throws; a failure prints one "[!]" line.
    FileResult save(std::optional<json::Object> session_meta = std::nullopt);
    // Worker thread: the export buffer as one JSON line at path (replaced).
    DumpResult export_packet_dump(const std::filesystem::path& path) const;
    // GUI thread: the network diagnostic file in workspace/captures.
    FileResult export_diagnostic() const;

    // The tracker's ECT data, without the core lock. GUI thread.
    std::optional<EctData> get_session_ect_data() { return _session.get_ect_data(); }
    GachaStore& gacha_store() { return _gacha; }

    // The last status map from the capture engine; nullopt (the empty map)
    // until its first report.
    std::optional<CaptureStatus> sniff_status() const;
    CaptureEngine& sniff_engine_ref() { return *_engine; }
    size_t packet_dump_size() const;
    // The memory the export buffer's frames hold now (diagnostic).
    size_t packet_dump_bytes() const;
    // Off: packets are no longer kept for a dump (a replay never exports
    // one). On by default.
    void set_keeps_packet_dump(bool keep) { _keeps_export = keep; }
    // The learned local IPv4 address text, or nullopt.
    std::optional<std::string> local_ip() const;
    bool running() const { return _running.load(); }

    EventQueue event_queue;

    // Test access to the fight under the lock.
    template <typename F>
    auto with_combat(F&& f) const {
        std::lock_guard<std::recursive_mutex> guard(lock);
        return f(_combat);
    }

    // The export buffer's entries: (wall-clock seconds, whole frame).
    using ExportEntry = std::pair<double, std::vector<uint8_t>>;
    std::vector<ExportEntry> copy_export_buffer() const;

private:
    struct PendingHit {
        HitRecord record;
        DuplicateKey key;
        bool is_marker = false;
    };

    void process_packet(const Packet& pkt);
    static void ensure_output_folders();
    // Removes the unfinished files a killed write left (".staged-*" over a
    // minute old) from the folders the core writes.
    void remove_staged_leftovers_of_folders();
    // Which side sent the packet: the capture's own word, else the local address.
    PacketDirection packet_direction(const Packet& pkt);
    void route_server_payload(std::span<const uint8_t> payload);
    void learn_local_ip(uint32_t src_ip);
    void append_export(const Packet& pkt);
    // Under the lock: dedupe, keep, count. False for a duplicate.
    bool keep_hit(double now, PendingHit& hit);

    mutable std::recursive_mutex lock;
    std::optional<std::string> _local_ip;
    uint32_t _local_ip_addr = 0;  // _local_ip parsed, for the per-packet comparison
    bool _local_ip_parses = false;
    std::atomic<bool> _running{false};
    std::atomic<uint64_t> _packet_failures{0};
    CombatState _combat;

    // The export buffer: a ring of at most export_buffer_size frames and
    // export_buffer_bytes bytes, the oldest dropped first. A slot holds
    // exactly its frame: one large frame does not keep its memory after it.
    mutable std::mutex _export_lock;
    std::vector<ExportEntry> _export_slots;
    size_t _export_head = 0;   // index of the oldest entry
    size_t _export_count = 0;
    size_t _export_bytes = 0;  // frame bytes of the entries held
    std::atomic<bool> _keeps_export{true};

    std::unique_ptr<CaptureEngine> _engine;
    std::optional<CaptureStatus> _sniff_status;

    SessionMode _session;
    GachaStore _gacha;
};

}  // namespace vyx
