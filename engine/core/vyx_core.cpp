#include "engine/core/vyx_core.h"

#include <arpa/inet.h>

#include <exception>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/capture/sniff_engine.h"
#include "engine/combat/characters.h"
#include "engine/combat/hit_extraction.h"
#include "engine/json/rounding.h"
#include "engine/session/s2c_parser.h"

namespace vyx {
namespace {

// The address learning rule's private prefixes "192.168.", "10." and "172."
// (the last as plain text, so every 172.x.x.x qualifies).
bool has_private_prefix(uint32_t address) {
    uint32_t a = address >> 24;
    uint32_t b = (address >> 16) & 0xFF;
    return (a == 192 && b == 168) || a == 10 || a == 172;
}

std::optional<uint32_t> parse_ipv4(const std::string& text) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return std::nullopt;
    }
    return ntohl(parsed.s_addr);
}

}  // namespace

void EventQueue::put(CoreEvent event) {
    std::lock_guard<std::mutex> guard(mutex_);
    items_.push_back(std::move(event));
}

std::optional<CoreEvent> EventQueue::get_nowait() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (items_.empty()) {
        return std::nullopt;
    }
    CoreEvent event = std::move(items_.front());
    items_.pop_front();
    return event;
}

std::vector<CoreEvent> EventQueue::drain() {
    std::deque<CoreEvent> taken;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        taken.swap(items_);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

size_t EventQueue::size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return items_.size();
}

std::string capture_status_text(const CaptureStatus& status) {
    if (status.state == "error") {
        return "sniff:error:" + status.error.value_or("");
    }
    return "sniff:" + status.state;
}

VyxCore::VyxCore(CaptureEngineFactory engine_factory) {
    // The character table is read once, before any capture thread exists.
    character_table();
    ensure_output_folders();
    remove_staged_leftovers_of_folders();
    _export_slots.resize(export_buffer_size);
    auto on_packet = [this](const Packet& pkt) { packet_callback(pkt); };
    auto on_status = [this](const CaptureStatus& status) { _on_sniff_status_change(status); };
    if (engine_factory) {
        _engine = engine_factory(on_packet, on_status);
    } else {
        _engine = std::make_unique<SniffEngine>(on_packet, on_status);
    }
}

VyxCore::~VyxCore() {
    // The engine joins its capture threads, which call packet_callback, so it
    // must go before the session tracker and gacha store they use.
    _running = false;
    _engine.reset();
}

void VyxCore::start() {
    _running = true;
    _push_status("sniff:detecting");
    _engine->start();
}

void VyxCore::stop() {
    _running = false;
    _engine->stop();
}

void VyxCore::shutdown() {
    if (!_running) {
        return;
    }
    stop();
    // save prints its own failure line; the result is not needed here.
    save();
}

void VyxCore::check_sniff_health() { _engine->check_health(); }

void VyxCore::packet_callback(const Packet& pkt) {
    if (!_running) {
        return;
    }
    // Nothing may leave the callback: an escaping failure would end capture.
    try {
        process_packet(pkt);
    } catch (const std::exception& error) {
        ++_packet_failures;
        console_line(std::string("[!] packet processing error: ") + error.what());
    } catch (...) {
        ++_packet_failures;
        console_line("[!] packet processing error: unknown failure");
    }
}

void VyxCore::process_packet(const Packet& pkt) {
    if (!pkt.has_ipv4 || !pkt.has_payload) {
        return;
    }
    const double now = monotonic_s();
    append_export(pkt);

    bool known = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        known = _local_ip.has_value();
    }
    if (!known) {
        learn_local_ip(pkt.src_ip);
    }

    switch (packet_direction(pkt)) {
        case PacketDirection::unknown:
            return;
        case PacketDirection::from_server:
            route_server_payload(pkt.payload);
            return;
        case PacketDirection::from_game:
            break;
    }
    if (pkt.payload.size() < min_c2s_payload) {
        return;
    }
    _engine->update_packet_time();

    // Extraction and name resolution run outside the lock. The fight clock,
    // the rounding of elapsed and every hit's counting then happen under one
    // hold of the lock, so a reset cannot split a packet between two fights.
    std::vector<HitRecord> extracted = extract_full_hit(pkt.payload);
    std::vector<PendingHit> pending;
    pending.reserve(extracted.size());
    for (HitRecord& record : extracted) {
        PendingHit hit;
        hit.key = DuplicateKey{record.f0_int(), record.bit_shift};
        hit.is_marker = record.event != HitEvent::none;
        record.char_name = resolve_char_name(record.char_id());
        record.has_core_fields = true;
        hit.record = std::move(record);
        pending.push_back(std::move(hit));
    }

    double elapsed = 0.0;
    std::vector<bool> kept(pending.size(), false);
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!_combat.start_time) {
            _combat.start_time = now;
        }
        elapsed = now - *_combat.start_time;
        const double rounded = round_half_even(elapsed, 3);
        for (size_t i = 0; i < pending.size(); ++i) {
            pending[i].record.elapsed = rounded;
            kept[i] = keep_hit(now, pending[i]);
        }
    }

    for (size_t i = 0; i < pending.size(); ++i) {
        if (kept[i]) {
            event_queue.put(CoreEvent{"hit", std::move(pending[i].record), elapsed});
        }
    }
}

PacketDirection VyxCore::packet_direction(const Packet& pkt) {
    // Behind a local relay the capture tells the sides apart; everywhere
    // else the local address does, once it is known.
    if (const PacketDirection told = _engine->direction_of(pkt); told != PacketDirection::unknown) {
        return told;
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!_local_ip) {
        return PacketDirection::unknown;
    }
    return _local_ip_parses && pkt.src_ip == _local_ip_addr ? PacketDirection::from_game
                                                            : PacketDirection::from_server;
}

void VyxCore::route_server_payload(std::span<const uint8_t> payload) {
    if (payload.size() <= min_s2c_payload) {
        return;
    }
    // No core lock here: the tracker and the store guard themselves.
    std::vector<MarkerEvent> events = scan_s2c(payload);
    if (!events.empty()) {
        for (SessionTransition& transition : _session.process_s2c_events(std::move(events))) {
            event_queue.put(CoreEvent{"session_event", std::move(transition), 0.0});
        }
    }
    if (std::optional<GachaEvent> gacha = _gacha.process_packet(payload)) {
        event_queue.put(CoreEvent{"gacha_event", *gacha, 0.0});
    }
}

bool VyxCore::keep_hit(double now, PendingHit& hit) {
    auto& recent = _combat.recent_hits;
    auto& keys = _combat.recent_keys;
    const double cutoff = now - duplicate_window_s;
    while (!recent.empty() && recent.front().first <= cutoff) {
        keys.erase(recent.front().second);
        recent.pop_front();
    }
    if (keys.contains(hit.key)) {
        return false;
    }
    recent.emplace_back(now, hit.key);
    keys.insert(hit.key);
    _combat.all_hits.push(hit.record);
    if (hit.is_marker) {
        return true;
    }
    const HitRecord& record = hit.record;
    const double damage = hit.key.f0_int.to_double();
    CharStats* stats = _combat.char_stats.find(record.char_name);
    if (stats == nullptr) {
        stats = &_combat.char_stats[record.char_name];
        stats->char_id = std::string(record.char_id());
    }
    stats->hits += 1;
    stats->total_f0 += damage;
    std::string skill_key = record.ge_handle >= 0 ? std::to_string(record.ge_handle) : std::string();
    SkillStats& skill = stats->skills[skill_key];
    skill.hits += 1;
    skill.total += damage;
    if (record.char_name != "MOB") {
        _combat.hit_count += 1;
        _combat.total_f0 += damage;
        // The kept record itself, still under the core lock (core lock, then
        // tracker lock: the tracker never calls back).
        _session.on_hit(_combat.all_hits.back());
    }
    return true;
}

void VyxCore::learn_local_ip(uint32_t src_ip) {
    // The engine is asked outside the core lock: it has locks of its own.
    std::optional<std::string> from_engine = _engine->local_ip();
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (_local_ip) {
        return;
    }
    if (from_engine && !from_engine->empty()) {
        _local_ip = *from_engine;
    } else if (has_private_prefix(src_ip)) {
        _local_ip = ipv4_text(src_ip);
    } else {
        return;
    }
    // A text that is no dotted IPv4 address equals no packet's source.
    auto parsed = parse_ipv4(*_local_ip);
    _local_ip_parses = parsed.has_value();
    _local_ip_addr = parsed.value_or(0);
}

void VyxCore::append_export(const Packet& pkt) {
    if (!_keeps_export.load(std::memory_order_relaxed)) {
        return;
    }
    const double wall = wall_s();
    const size_t size = pkt.frame.size();
    std::lock_guard<std::mutex> guard(_export_lock);
    // The oldest go first, until the new frame fits both bounds.
    while (_export_count > 0 && (_export_count == export_buffer_size || _export_bytes + size > export_buffer_bytes)) {
        std::vector<uint8_t>& oldest = _export_slots[_export_head].second;
        _export_bytes -= oldest.size();
        std::vector<uint8_t>().swap(oldest);
        _export_head = (_export_head + 1) % export_buffer_size;
        --_export_count;
    }
    ExportEntry& entry = _export_slots[(_export_head + _export_count) % export_buffer_size];
    entry.first = wall;
    entry.second.assign(pkt.frame.begin(), pkt.frame.end());
    if (entry.second.capacity() > size) {
        entry.second.shrink_to_fit();
    }
    ++_export_count;
    _export_bytes += size;
}

std::vector<VyxCore::ExportEntry> VyxCore::copy_export_buffer() const {
    std::lock_guard<std::mutex> guard(_export_lock);
    std::vector<ExportEntry> copy;
    copy.reserve(_export_count);
    for (size_t i = 0; i < _export_count; ++i) {
        copy.push_back(_export_slots[(_export_head + i) % export_buffer_size]);
    }
    return copy;
}

size_t VyxCore::packet_dump_size() const {
    std::lock_guard<std::mutex> guard(_export_lock);
    return _export_count;
}

size_t VyxCore::packet_dump_bytes() const {
    std::lock_guard<std::mutex> guard(_export_lock);
    size_t held = 0;
    for (const ExportEntry& entry : _export_slots) {
        held += entry.second.capacity();
    }
    return held;
}

void VyxCore::_on_sniff_status_change(const CaptureStatus& status) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        _sniff_status = status;
        if (status.state == "monitoring") {
            // A new capture target: learn the local address afresh.
            _local_ip.reset();
            _local_ip_parses = false;
            _local_ip_addr = 0;
        }
    }
    _push_status(capture_status_text(status));
}

void VyxCore::_push_status(const std::string& text) { event_queue.put(CoreEvent{"status", text, 0.0}); }

void VyxCore::reset() {
    CombatState finished;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        std::swap(_combat, finished);
        _session.on_core_reset();
    }
    // The old fight (up to 50000 records) is freed here, outside the lock.
    event_queue.put(CoreEvent{"reset", std::monostate{}, 0.0});
}

StatsSnapshot VyxCore::get_stats_snapshot() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Value copies all the way down: the receiver owns every level.
    return StatsSnapshot{_combat.hit_count, _combat.total_f0, _combat.char_stats};
}

std::optional<CaptureStatus> VyxCore::sniff_status() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return _sniff_status;
}

std::optional<std::string> VyxCore::local_ip() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return _local_ip;
}

}  // namespace vyx
