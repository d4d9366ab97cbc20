// Gacha pages through the core: the order of the events of one server
// payload and the store behind the core.
#include "engine/core/vyx_core.h"

#include <gtest/gtest.h>

#include "engine/base/file_io.h"
#include "fake_capture_engine_helpers.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

void put(std::vector<uint8_t>& bytes, size_t at, const std::vector<uint8_t>& part) {
    // There is no bounds check: at plus the part's size must stay within bytes.
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<long>(at));
}

std::vector<uint8_t> le(uint64_t value, size_t width) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < width; ++i) {
        // Lowest byte first, so le(3, 2) gives 03 00. Width may be at most 8, the size of the
        // value.
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

std::vector<uint8_t> fstring(const std::string& text) {
    // The length counts the closing NUL: Sword_01 has 8 characters, so the prefix is 9 and the
    // whole string takes 4 + 8 + 1 = 13 bytes.
    auto bytes = le(text.size() + 1, 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A server payload with two spawn markers (two transitions) and a
// weapon-pool page of one record, byte-aligned behind the header.
std::vector<uint8_t> marker_and_page_payload(int64_t ticks) {
    std::vector<uint8_t> payload(400, 0x01);
    // The parts must not overlap. This marker fills 40 to 57, the weekly one with its NUL and
    // stage 70 to 92, and the 74-byte page 182 to 255 of the 400.
    put(payload, 40, {'A', 'd', 'v', 'V', 'i', 's', 'i', 'o', 'n', '_', 'D', 'r', 'a', 'g', 'o', 'n', 0, 2});
    const std::string weekly = "WeeklyClone_Boss1_Lv3";
    put(payload, 70, std::vector<uint8_t>(weekly.begin(), weekly.end()));
    put(payload, 70 + weekly.size(), {0, 4});
    std::vector<uint8_t> page;
    for (char c : std::string("FForkLotteryRecordData")) {
        page.push_back(static_cast<uint8_t>(c));
    }
    // The order is the wire layout: the name's NUL, eight zero bytes, a four-byte 1, the item and
    // pool strings, then the ticks in eight bytes.
    for (auto part : {std::vector<uint8_t>{0}, le(0, 8), le(1, 4), fstring("Sword_01"), fstring("ForkLottery_1"),
                      le(static_cast<uint64_t>(ticks), 8)}) {
        page.insert(page.end(), part.begin(), part.end());
    }
    // The number sits nine bytes ahead of the page name, at offsets 173 and 174.
    put(payload, 32 + 150 - 9, le(3, 2));  // paging batch number
    put(payload, 32 + 150, page);
    return payload;
}

class GachaRoutingTest : public ::testing::Test {
protected:
    // Without a local address the core would not route the server payloads.
    void SetUp() override { routed_.fixture->engine().set_local_ip(std::string("192.168.1.5")); }
    VyxCore& core() { return routed_.core(); }
    void from_server(std::vector<uint8_t> payload) {
        auto owned = make_packet("203.0.113.9", std::move(payload));
        core().packet_callback(owned.packet);
    }

    RoutedCore routed_;
};

TEST_F(GachaRoutingTest, SessionEventsComeBeforeTheGachaEventOfOnePayload) {
    from_server(marker_and_page_payload(638000000000000000));
    std::vector<std::string> order;
    std::optional<GachaEvent> gacha;
    // One drain over all types keeps their relative order, which drain_type would lose by dropping
    // the others.
    for (CoreEvent& event : core().event_queue.drain()) {
        if (event.type == "session_event") {
            order.push_back(std::string(session_action_name(std::get<SessionTransition>(event.payload).action)));
        } else if (event.type == "gacha_event") {
            order.push_back("gacha");
            gacha = std::get<GachaEvent>(event.payload);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"start", "save_and_new", "gacha"}));
    // The record is new here, so the first number is 1 and the second 0; a page already stored
    // turns them round to 0 and 1.
    EXPECT_EQ(gacha, (GachaEvent{1, 0, 1}));
    ASSERT_EQ(core().gacha_store().snapshot().size(), 1u);
    EXPECT_EQ(core().gacha_store().snapshot()[0].item, "Sword_01");
    EXPECT_TRUE(std::filesystem::exists(routed_.base.path() / "gacha_records.json"));
}

TEST_F(GachaRoutingTest, AStoredPageStillQueuesItsEvent) {
    from_server(marker_and_page_payload(5));
    core().event_queue.drain();
    FakeClock::advance(600);
    // The same page with the same ticks adds no record, but listeners still get an event for it.
    from_server(marker_and_page_payload(5));
    auto events = drain_type(core(), "gacha_event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<GachaEvent>(events[0].payload), (GachaEvent{0, 1, 1}));
}

TEST_F(GachaRoutingTest, PayloadsWithoutAPageQueueNoGachaEvent) {
    // Both payloads are longer than 64 bytes, so they are scanned and rejected for their content,
    // not skipped for their length.
    from_server(std::vector<uint8_t>(1400, 0x4c));
    from_server(std::vector<uint8_t>(65, 0));
    EXPECT_TRUE(drain_type(core(), "gacha_event").empty());
    // The store's file appears with the first stored record, not at start-up.
    EXPECT_FALSE(std::filesystem::exists(routed_.base.path() / "gacha_records.json"));
}

}  // namespace
}  // namespace vyx::test
