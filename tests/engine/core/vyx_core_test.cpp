// The combat core over a fake capture engine: status relay, address
// learning, the export buffer, the fight clock, counting and duplicates.
#include "engine/core/vyx_core.h"

#include <gtest/gtest.h>

#include "fake_capture_engine_helpers.h"
#include "support/hit_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// Zero bytes hold no damage record, so such payloads exercise address learning, the buffer and the
// fight clock without adding a hit.
std::vector<uint8_t> zeros(size_t size) { return std::vector<uint8_t>(size, 0); }

class CoreTest : public ::testing::Test {
protected:
    // Tests with a case table call this again for each case, so it has to build a fresh core and
    // clock however often it runs.
    void SetUp() override {
        // Old fixtures go first: a FakeClock restores the system clock when destroyed.
        fixture_.reset();
        clock_.reset();
        // Assigning over a live clock would construct the new one first and destroy the old one
        // after it, and that destructor would put the system clock back. The reset above avoids
        // this order.
        clock_ = std::make_unique<FakeClock>(500.0);
        fixture_ = std::make_unique<CoreWithFake>();
    }
    VyxCore& core() { return *fixture_->core; }
    FakeCaptureEngine& engine() { return fixture_->engine(); }
    // Starting queues status events. Draining them here leaves a test with the events it causes
    // itself.
    void start_running() {
        core().start();
        core().event_queue.drain();
    }
    // The callback does its work before it returns, so a test can check the outcome right after
    // this call.
    void deliver(const std::string& src, size_t payload_size) {
        auto owned = make_packet(src, zeros(payload_size));
        core().packet_callback(owned.packet);
    }

    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<CoreWithFake> fixture_;
};

// The text is "sniff:" plus the state. State "error" adds a colon and the reason, and keeps the
// colon when there is no reason.
TEST_F(CoreTest, StatusTextsFollowTheCaptureState) {
    struct Case {
        std::string state;
        std::optional<std::string> error;
        std::string text;
    };
    const Case cases[] = {
        {"detecting", std::nullopt, "sniff:detecting"},
        {"monitoring", std::nullopt, "sniff:monitoring"},
        {"selecting", std::nullopt, "sniff:selecting"},
        {"waiting", std::nullopt, "sniff:waiting"},
        {"error", std::string("LOOPBACK_UNAVAILABLE"), "sniff:error:LOOPBACK_UNAVAILABLE"},
        {"error", std::nullopt, "sniff:error:"},
        {"", std::nullopt, "sniff:"},
    };
    for (const auto& c : cases) {
        // The core has not been started here: engine reports are relayed and remembered in either
        // case.
        engine().push(c.state, c.error);
        // Draining inside the loop empties the queue for the next case, so exactly one event per
        // report is expected.
        auto events = drain_type(core(), "status");
        ASSERT_EQ(events.size(), 1u) << c.state;
        EXPECT_EQ(std::get<std::string>(events[0].payload), c.text);
        // No fight is running, so the event carries elapsed time 0.
        EXPECT_EQ(events[0].elapsed, 0.0);
        ASSERT_TRUE(core().sniff_status().has_value());
        EXPECT_EQ(core().sniff_status()->state, c.state);
    }
}

TEST_F(CoreTest, StartQueuesDetectingBeforeTheEnginesReports) {
    EXPECT_FALSE(core().sniff_status().has_value());
    core().start();
    std::vector<std::string> texts;
    for (auto& event : core().event_queue.drain()) {
        // std::get throws for a payload that is not a text, so an event of another kind among
        // these would fail the test.
        texts.push_back(std::get<std::string>(event.payload));
    }
    // The first "detecting" is queued by the core itself, and the engine's own "detecting" and
    // "monitoring" follow. A listener therefore sees a status even before the engine reports.
    EXPECT_EQ(texts, (std::vector<std::string>{"sniff:detecting", "sniff:detecting", "sniff:monitoring"}));
    EXPECT_TRUE(core().running());
}

// Three calls to shutdown surround one start, and the engine is stopped once: the call before the
// start and the repeated one do nothing.
TEST_F(CoreTest, ShutdownStopsOnceAndOnlyWhenRunning) {
    core().shutdown();
    EXPECT_EQ(engine().stops, 0);
    core().start();
    core().shutdown();
    core().shutdown();
    EXPECT_EQ(engine().stops, 1);
    EXPECT_FALSE(core().running());
}

TEST_F(CoreTest, HealthCheckReachesTheEngine) {
    core().check_sniff_health();
    EXPECT_EQ(engine().health_checks, 1);
}

// This packet would pass every later test, having a private source address and 400 bytes. The
// running check therefore comes before both buffering and address learning.
TEST_F(CoreTest, PacketsAreIgnoredWhileNotRunning) {
    deliver("192.168.1.5", 400);
    EXPECT_EQ(core().packet_dump_size(), 0u);
    EXPECT_FALSE(core().local_ip().has_value());
}

// Both packets differ from an accepted one in a single flag. Each is dropped before it reaches the
// buffer or teaches an address.
TEST_F(CoreTest, PacketsWithoutIpv4OrPayloadAreIgnored) {
    start_running();
    auto no_ipv4 = make_packet("192.168.1.5", zeros(400));
    no_ipv4.packet.has_ipv4 = false;
    core().packet_callback(no_ipv4.packet);
    auto no_payload = make_packet("192.168.1.5", zeros(400));
    no_payload.packet.has_payload = false;
    core().packet_callback(no_payload.packet);
    EXPECT_EQ(core().packet_dump_size(), 0u);
    EXPECT_FALSE(core().local_ip().has_value());
}

// The engine's address is asked for first. Without one, or with an empty one, the packet's source
// is taken if it has a private-looking prefix. Learning comes before the direction check, so the
// very packet that teaches the address can already count as the client's.
TEST_F(CoreTest, LocalAddressLearning) {
    struct Case {
        const char* name;
        std::optional<std::string> engine_ip;
        std::string src;
        std::optional<std::string> learned;
        bool processed_as_c2s;
    };
    const Case cases[] = {
        {"engine address wins", std::string("10.0.0.7"), "192.168.1.5", std::string("10.0.0.7"), false},
        {"engine address is the source", std::string("10.0.0.7"), "10.0.0.7", std::string("10.0.0.7"), true},
        {"192.168 prefix", std::nullopt, "192.168.1.5", std::string("192.168.1.5"), true},
        {"10 prefix", std::nullopt, "10.1.2.3", std::string("10.1.2.3"), true},
        {"any 172 address", std::nullopt, "172.64.0.1", std::string("172.64.0.1"), true},
        {"public source", std::nullopt, "8.8.8.8", std::nullopt, false},
        {"192.169 is no prefix", std::nullopt, "192.169.0.1", std::nullopt, false},
        {"empty engine text falls back", std::string(""), "192.168.0.9", std::string("192.168.0.9"), true},
    };
    for (const auto& c : cases) {
        // A learned address sticks, so every case needs a new core.
        SetUp();
        start_running();
        engine().set_local_ip(c.engine_ip);
        // 300 bytes is the smallest payload that counts as client activity, which lets the
        // engine's packet time counter reveal the direction.
        deliver(c.src, 300);
        EXPECT_EQ(core().local_ip(), c.learned) << c.name;
        EXPECT_EQ(engine().packet_times, c.processed_as_c2s ? 1 : 0) << c.name;
        // Buffering does not depend on direction, or on an address being known at all.
        EXPECT_EQ(core().packet_dump_size(), 1u) << c.name;
    }
}

// Once learned, the address is not looked up again for each packet. A report of "monitoring"
// clears it, "waiting" does not, and the next packet then learns afresh.
TEST_F(CoreTest, LearnedAddressStaysUntilMonitoringAgain) {
    start_running();
    // Ten bytes are far too few to count as activity, but learning does not look at the size.
    deliver("192.168.1.5", 10);
    engine().set_local_ip(std::string("10.9.9.9"));
    deliver("192.168.1.6", 10);
    EXPECT_EQ(core().local_ip(), std::string("192.168.1.5"));
    engine().push("waiting");
    EXPECT_EQ(core().local_ip(), std::string("192.168.1.5"));
    engine().push("monitoring");
    EXPECT_FALSE(core().local_ip().has_value());
    deliver("192.168.1.6", 10);
    EXPECT_EQ(core().local_ip(), std::string("10.9.9.9"));
}

TEST_F(CoreTest, ClientPayloadsOf300BytesAreActivity) {
    start_running();
    engine().set_local_ip(std::string("192.168.1.5"));
    deliver("192.168.1.5", 299);
    EXPECT_EQ(engine().packet_times, 0);
    // The function gets the combat state and its result is handed back, so the test reads the
    // start time without holding a reference to the state.
    EXPECT_FALSE(core().with_combat([](const CombatState& c) { return c.start_time.has_value(); }));
    deliver("192.168.1.5", 300);
    EXPECT_EQ(engine().packet_times, 1);
    // The fight clock starts at the monotonic time of the first payload that is long enough, here
    // 500.0. The 299-byte one left it unset.
    EXPECT_EQ(core().with_combat([](const CombatState& c) { return c.start_time; }), std::optional<double>(500.0));
    // Server packets of any size are no client activity.
    deliver("203.0.113.9", 1000);
    EXPECT_EQ(engine().packet_times, 1);
    // All three packets are buffered, the short one and the server's included.
    EXPECT_EQ(core().packet_dump_size(), 3u);
}

TEST_F(CoreTest, ExportBufferKeepsTheLatestFramesWithWallTime) {
    start_running();
    for (int i = 0; i < 10005; ++i) {
        // A different wall time for each packet identifies which frames survived.
        FakeClock::set_wall(1000.0 + i);
        auto owned = make_packet("203.0.113.9", std::vector<uint8_t>{static_cast<uint8_t>(i & 0xFF), 1, 2});
        core().packet_callback(owned.packet);
    }
    EXPECT_EQ(core().packet_dump_size(), 10000u);
    auto entries = core().copy_export_buffer();
    ASSERT_EQ(entries.size(), 10000u);
    // Of 10005 frames the first five are pushed out, so the oldest left is number 5 at 1000 + 5
    // and the newest is number 10004 at 11004.
    EXPECT_EQ(entries.front().first, 1005.0);
    EXPECT_EQ(entries.back().first, 11004.0);
    // The whole frame, link-layer bytes included.
    ASSERT_EQ(entries.back().second.size(), 45u);
    EXPECT_EQ(entries.back().second[0], 0xEE);
    // The payload begins after 42 bytes of headers, which with its 3 bytes makes the 45 above. Its
    // first byte is 10004 & 0xFF = 20, which ties this frame to its time.
    EXPECT_EQ(entries.back().second[42], 10004 & 0xFF);
}

TEST_F(CoreTest, ExportBufferIsBoundedByBytesAndHoldsOnlyItsFrames) {
    start_running();
    // A frame is then 65536 + 42 = 65578 bytes, so the byte bound is reached long before 10000
    // frames are.
    const size_t large = 64 * 1024;
    for (int i = 0; i < 1000; ++i) {
        FakeClock::set_wall(2000.0 + i);
        auto owned = make_packet("203.0.113.9", std::vector<uint8_t>(large, static_cast<uint8_t>(i & 0xFF)));
        core().packet_callback(owned.packet);
    }
    // The oldest went first: the newest that fit the byte bound stay.
    const size_t frame = large + 42;
    // Whole frames only, hence the integer division. The 1000 frames sent come to 65,578,000
    // bytes, and the bound has to be below that for anything to be pushed out.
    const size_t fitting = VyxCore::export_buffer_bytes / frame;
    EXPECT_EQ(core().packet_dump_size(), fitting);
    EXPECT_LE(core().packet_dump_bytes(), VyxCore::export_buffer_bytes);
    auto entries = core().copy_export_buffer();
    ASSERT_EQ(entries.size(), fitting);
    // The kept frames are the last ones sent, so the first of them has number 1000 - fitting. If
    // 500 fitted, it would be 2500.0.
    EXPECT_EQ(entries.front().first, 2000.0 + 1000 - static_cast<double>(fitting));
    EXPECT_EQ(entries.back().first, 2999.0);
    EXPECT_EQ(entries.back().second[42], 999 & 0xFF);

    // Small frames take the slots over and the large frames' memory goes.
    for (int i = 0; i < 10000; ++i) {
        // 58 bytes of payload and 42 of headers make 100 per frame, so now the limit of 10000
        // frames applies and not the byte bound. The total must fall to 1,000,000 bytes, with
        // nothing left over from the large frames.
        deliver("203.0.113.9", 58);
    }
    EXPECT_EQ(core().packet_dump_size(), 10000u);
    EXPECT_EQ(core().packet_dump_bytes(), 10000u * 100u);
}

TEST_F(CoreTest, WithoutAPacketDumpNothingIsBuffered) {
    // Set before the start, so no packet can be buffered first.
    core().set_keeps_packet_dump(false);
    start_running();
    engine().set_local_ip(std::string("192.168.1.5"));
    deliver("203.0.113.9", 1000);
    // Of the two packets this one is the client's and long enough for activity, which is why one
    // packet time is expected below.
    deliver("192.168.1.5", 400);
    EXPECT_EQ(core().packet_dump_size(), 0u);
    EXPECT_EQ(core().packet_dump_bytes(), 0u);
    // The packets are processed all the same.
    EXPECT_EQ(engine().packet_times, 1);
}

TEST_F(CoreTest, ResetKeepsAddressAndBufferAndQueuesReset) {
    start_running();
    // One packet sets up everything the reset is judged on: it teaches the address, fills a buffer
    // slot and starts the fight clock.
    deliver("192.168.1.5", 300);
    core().reset();
    EXPECT_EQ(core().local_ip(), std::string("192.168.1.5"));
    EXPECT_EQ(core().packet_dump_size(), 1u);
    EXPECT_FALSE(core().with_combat([](const CombatState& c) { return c.start_time.has_value(); }));
    auto resets = drain_type(core(), "reset");
    ASSERT_EQ(resets.size(), 1u);
    // The event carries no data: its type alone tells the listener to clear its view.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(resets[0].payload));
}

// Holds before the core is started too: the snapshot is made of zeros and an empty map, so callers
// need no special case.
TEST_F(CoreTest, EmptySnapshotBeforeAnyHit) {
    StatsSnapshot snapshot = core().get_stats_snapshot();
    EXPECT_EQ(snapshot.hit_count, 0);
    EXPECT_EQ(snapshot.total_f0, 0.0);
    EXPECT_TRUE(snapshot.char_stats.empty());
}

TEST_F(CoreTest, AFailingPacketIsReportedAndCaptureGoesOn) {
    ConsoleCapture console;
    start_running();
    engine().set_local_ip(std::string("192.168.1.5"));
    // The fake engine now throws when the core reports a packet time, which is in the middle of
    // processing a client payload.
    engine().fail_packet_time = true;
    EXPECT_EQ(core().packet_failures(), 0u);
    deliver("192.168.1.5", 400);
    ASSERT_EQ(console.lines().size(), 1u);
    // The exception's text follows a fixed prefix. The exception itself stays inside the callback,
    // or the call above would have thrown.
    EXPECT_EQ(console.lines()[0], "[!] packet processing error: packet time failed");
    // Counted, so a caller can tell that hits were lost.
    deliver("192.168.1.5", 400);
    EXPECT_EQ(core().packet_failures(), 2u);
    engine().fail_packet_time = false;
    // The lock was released: the GUI thread's operations still go through.
    core().reset();
    deliver("192.168.1.5", 400);
    // The fake counts a call before it fails: two failed ones and the good one make 3, while the
    // failure count stays at 2.
    EXPECT_EQ(engine().packet_times, 3);
    EXPECT_EQ(core().packet_failures(), 2u);
    // The reset cleared the fight, so this start time comes from the packet after the failures:
    // processing works again in full.
    EXPECT_TRUE(core().with_combat([](const CombatState& c) { return c.start_time.has_value(); }));
}

// A kill during a write leaves a ".staged-*" file as large as the report;
// the next start removes the core's own, and nothing else.
TEST(CoreStartTest, RemovesStagedLeftoversOfItsFolders) {
    TempBaseDir base;
    // Age separates a leftover from a write in progress, and five minutes is old enough to be
    // removed.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    // A file is removed when it lies in a folder the core writes, is old, and is named ".staged-"
    // plus six characters. Each kept entry breaks one of these rules.
    struct Entry {
        const char* path;
        bool old;
        bool removed;
    };
    const Entry entries[] = {
        {"reports/.staged-a1B2c3", true, true},
        {"workspace/captures/.staged-Zz9y8x", true, true},
        {".staged-q1w2e3", true, true},  // beside the gacha store
        {"reports/.staged-n0w000", false, false},  // may be another instance's write in progress
        {"reports/fields_20250101_000000.json", true, false},
        {"reports/.staged-too-long-name", true, false},
        {"data/.staged-d4t4d4", true, false},  // not a folder the core writes
    };
    for (const Entry& entry : entries) {
        base.write(entry.path, "partial");
        // The time is set after the write, because writing would make the file new again.
        if (entry.old) std::filesystem::last_write_time(base.path() / entry.path, old);
    }
    // "folder" has six letters, so name and age both match and being a directory is the one thing
    // that saves it.
    std::filesystem::create_directories(base.path() / "reports" / ".staged-folder");
    std::filesystem::last_write_time(base.path() / "reports" / ".staged-folder", old);

    // Building the core is enough for the cleanup: the test does not call start().
    CoreWithFake fixture;
    for (const Entry& entry : entries) {
        EXPECT_EQ(std::filesystem::exists(base.path() / entry.path), !entry.removed) << entry.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(base.path() / "reports" / ".staged-folder"));
}

TEST(RingTest, KeepsTheNewestInOrderAcrossChunks) {
    struct Case {
        size_t capacity;
        size_t pushed;
    };
    // The cases cover a ring not yet full, exactly full, one past full and wrapped several times.
    // Capacities in the thousands make it span chunks, including one that is no power of two
    // (2500).
    const Case cases[] = {{3, 2}, {3, 3}, {3, 10}, {2500, 5000}, {2048, 4097}, {1024, 1025}};
    for (const auto& c : cases) {
        Ring<int> ring(c.capacity);
        for (size_t i = 0; i < c.pushed; ++i) {
            ring.push(static_cast<int>(i));
        }
        const size_t kept = std::min(c.capacity, c.pushed);
        ASSERT_EQ(ring.size(), kept) << c.capacity << "/" << c.pushed;
        std::vector<int> all(ring.begin(), ring.end());
        ASSERT_EQ(all.size(), kept);
        for (size_t i = 0; i < kept; ++i) {
            // With capacity 3 and 10 values pushed, 3 are kept and they are 7, 8 and 9, oldest
            // first.
            EXPECT_EQ(all[i], static_cast<int>(c.pushed - kept + i));
            // Indexing and iteration have to agree on the order once the ring has wrapped.
            EXPECT_EQ(ring[i], all[i]);
        }
        EXPECT_EQ(ring.back(), static_cast<int>(c.pushed - 1));
    }
}

// Hits: payloads with one composed damage record each.
class CoreHitTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        start_running();
        // Fixing the engine's address makes the packets from hit() the client's without relying on
        // prefix learning.
        engine().set_local_ip(std::string("192.168.1.5"));
    }
    // Delivers one client payload with a record of the given damage.
    void hit(float damage, int bit_shift = 0, std::string char_id = "1012", std::optional<uint16_t> handle = 7,
             std::vector<FieldSpec> fields = RecordSpec::default_fields()) {
        RecordSpec spec;
        spec.f0_bits = float_bits(damage);
        spec.bit_shift = bit_shift;
        spec.char_id = std::move(char_id);
        // No handle is allowed: such a hit is counted under the empty skill key.
        spec.ge_handle = handle;
        spec.fields = std::move(fields);
        auto owned = make_packet("192.168.1.5", payload_with(spec, 500, 3));
        core().packet_callback(owned.packet);
    }
    // Copies the hits out inside the callback, so the test's list stays unchanged when more
    // packets arrive.
    std::vector<HitRecord> kept() {
        return core().with_combat([](const CombatState& c) {
            return std::vector<HitRecord>(c.all_hits.begin(), c.all_hits.end());
        });
    }
};

// F6 i32 1 and F7 i32 0: a "mob_dead" marker record.
std::vector<FieldSpec> mob_dead_fields() {
    auto fields = RecordSpec::default_fields();
    // F6 and F7 are counted from one, the vector from zero, hence indexes 5 and 6. The default
    // fields must number at least seven.
    fields[5] = i32_field(1);
    fields[6] = i32_field(0);
    return fields;
}

// Damage and bit shift are part of a hit's key, the character is not. A repeat less than 50 ms
// after the kept hit is dropped, and at 50 ms it is a new hit.
TEST_F(CoreHitTest, DuplicateWindow) {
    struct Case {
        const char* name;
        double gap_s;
        int second_shift;
        std::string second_char;
        size_t kept;
    };
    const Case cases[] = {
        {"same key 49 ms later is dropped", 0.049, 0, "1012", 1},
        {"dropped also for another character", 0.049, 0, "2001", 1},
        {"same key 50 ms later is kept", 0.050, 0, "1012", 2},
        {"another bit shift is no duplicate", 0.0, 3, "1012", 2},
    };
    for (const auto& c : cases) {
        // The previous case's hit has the same key, so it must not be left in the window.
        SetUp();
        hit(1234.0f);
        FakeClock::advance(c.gap_s);
        hit(1234.0f, c.second_shift, c.second_char);
        EXPECT_EQ(kept().size(), c.kept) << c.name;
        // A dropped duplicate is not queued either, so listeners see exactly the hits that are in
        // the list.
        EXPECT_EQ(drain_type(core(), "hit").size(), c.kept) << c.name;
    }
}

// The hits come at 0, 30 and 60 ms. The second is dropped, and the third is measured from the
// first, 60 ms earlier, and kept. If the dropped one renewed the window, the third would be 30 ms
// after it and be lost.
TEST_F(CoreHitTest, DroppedDuplicatesDoNotProlongTheWindow) {
    hit(500.0f);
    FakeClock::advance(0.030);
    hit(500.0f);
    FakeClock::advance(0.030);
    hit(500.0f);
    auto hits = kept();
    ASSERT_EQ(hits.size(), 2u);
    // Exact equality works because a record's elapsed time is rounded to milliseconds.
    EXPECT_EQ(hits[1].elapsed, 0.06);
}

// The clock does not move between these hits. Their damages differ, so none is a duplicate of
// another.
TEST_F(CoreHitTest, CountingRules) {
    hit(100.0f, 0, "1012", 7);
    hit(250.0f, 0, "1012", std::nullopt);
    hit(40.0f, 0, "None", 9);
    hit(999.0f, 0, "1012", 7, mob_dead_fields());
    StatsSnapshot snapshot = core().get_stats_snapshot();
    // MOB and marker records stay out of the fight totals.
    EXPECT_EQ(snapshot.hit_count, 2);
    // 100 + 250. The mob's 40 and the marker's 999 are left out.
    EXPECT_EQ(snapshot.total_f0, 350.0);
    // The mob still has its own entry, so adding up the entries gives more than the fight total.
    ASSERT_EQ(snapshot.char_stats.size(), 2u);
    const CharStats* player = snapshot.char_stats.find("1012");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->hits, 2);
    EXPECT_EQ(player->total_f0, 350.0);
    EXPECT_EQ(player->char_id, "1012");
    ASSERT_EQ(player->skills.size(), 2u);
    // Skills are keyed by the handle as text. The marker record also had handle 7, and a count of
    // 1 shows it was not added here.
    EXPECT_EQ(player->skills.find("7")->hits, 1);
    EXPECT_EQ(player->skills.find("")->total, 250.0);
    const CharStats* mob = snapshot.char_stats.find("MOB");
    ASSERT_NE(mob, nullptr);
    // The entry is keyed by the shown name "MOB" but keeps the id the record carried.
    EXPECT_EQ(mob->char_id, "None");
    EXPECT_EQ(mob->skills.find("9")->total, 40.0);
    // Every kept hit, the marker record included, is in the list and queued.
    auto hits = kept();
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[2].char_name, "MOB");
    EXPECT_EQ(hits[3].event, HitEvent::mob_dead);
    EXPECT_EQ(drain_type(core(), "hit").size(), 4u);
}

// The second hit is an ordinary one with the marker's damage at the same instant. It is dropped,
// so the kind of record is not part of the key, and the fight total stays at 0.
TEST_F(CoreHitTest, MarkerRecordsEnterTheDuplicateWindow) {
    hit(999.0f, 0, "1012", 7, mob_dead_fields());
    hit(999.0f);
    EXPECT_EQ(kept().size(), 1u);
    EXPECT_EQ(core().get_stats_snapshot().hit_count, 0);
}

TEST_F(CoreHitTest, ElapsedIsMeasuredFromTheFirstClientPayload) {
    deliver("192.168.1.5", 300);  // no hit, starts the fight clock
    FakeClock::advance(1.23456);
    hit(10.0f);
    auto events = drain_type(core(), "hit");
    ASSERT_EQ(events.size(), 1u);
    const auto& record = std::get<HitRecord>(events[0].payload);
    // The event has the unrounded time. It is a difference of two doubles near 500, so it is
    // compared with a tolerance.
    EXPECT_NEAR(events[0].elapsed, 1.23456, 1e-9);
    // The record has the same time rounded to three decimals: 1.23456 becomes 1.235.
    EXPECT_EQ(record.elapsed, 1.235);
    EXPECT_TRUE(record.has_core_fields);
    EXPECT_EQ(record.char_name, "1012");
}

// The copy must be deep: the test changes a character, a skill nested in it and the map itself,
// and none of it may reach the core or the next snapshot.
TEST_F(CoreHitTest, SnapshotsArePrivateCopies) {
    hit(100.0f);
    StatsSnapshot first = core().get_stats_snapshot();
    first.char_stats["1012"].hits = 99;
    first.char_stats["1012"].skills["7"].total = -1;
    first.char_stats["new"].hits = 1;
    StatsSnapshot second = core().get_stats_snapshot();
    EXPECT_EQ(second.char_stats.size(), 1u);
    EXPECT_EQ(second.char_stats.find("1012")->hits, 1);
    EXPECT_EQ(second.char_stats.find("1012")->skills.find("7")->total, 100.0);
}

// Hit number n has damage n, so the damage tells which hits remain. The list is bounded but the
// totals are not.
TEST_F(CoreHitTest, TheHitListKeepsTheLatest50000) {
    for (int i = 0; i < 50003; ++i) {
        FakeClock::advance(0.06);  // keeps the duplicate window short
        hit(static_cast<float>(i + 1));
    }
    auto hits = kept();
    ASSERT_EQ(hits.size(), 50000u);
    // The first three of the 50003 hits were pushed out, so the oldest left is number 4.
    EXPECT_EQ(hits.front().f0_int(), json::Integer::from_int64(4));
    EXPECT_EQ(hits.back().f0_int(), json::Integer::from_int64(50003));
    StatsSnapshot snapshot = core().get_stats_snapshot();
    EXPECT_EQ(snapshot.hit_count, 50003);
    // The sum 1 + 2 + ... + 50003 = 1,250,175,006 includes the three hits no longer listed. Totals
    // are therefore kept as hits arrive and cannot be recomputed from the list.
    EXPECT_EQ(snapshot.total_f0, 50003.0 * 50004.0 / 2.0);
}

TEST_F(CoreHitTest, ResetBeginsANewFight) {
    hit(100.0f);
    core().reset();
    EXPECT_TRUE(kept().empty());
    EXPECT_EQ(core().get_stats_snapshot().hit_count, 0);
    // The duplicate window went with the old fight.
    hit(100.0f);
    // The clock has not moved and the damage is the same, so a key surviving the reset would have
    // dropped this hit.
    EXPECT_EQ(kept().size(), 1u);
    EXPECT_EQ(kept()[0].elapsed, 0.0);
}

}  // namespace
}  // namespace vyx::test
