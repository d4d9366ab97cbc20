// The menu's automatic gacha upload as start-up wires it: a gacha event
// from the bridge, with consent, sends the core's whole store 3 s later.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui_qt/menu/gacha_auto_upload.h"
#include "support/gacha_test_helpers.h"
#include "menu_fixture.h"
#include "support/http_test_server.h"

namespace vyx::test {
namespace {

void emit_gacha_event(MenuRig& rig) {
    const GachaEvent event{11, 0, 11};
    BridgeEvent args;
    args.gacha_event = &event;
    rig.bridge._emit("gacha_event", args);
}

TEST(MenuGachaUpload, GachaEventWithConsentSendsTheStoreAfterTheDebounce) {
    MenuRig rig;
    LocalHttpServer server;
    rig.base.write("settings.json", "{\"device_id\": \"dev-1\", \"gacha_upload_consent\": true, \"analytics_url\": \"" +
                                        server.origin() + "\"}");
    rig.make_menu();
    // The store was empty when the menu was made: no start-up upload.
    const std::vector<GachaRecord> records = ten_pull(638000000000000000);
    ASSERT_TRUE(rig.core.gacha_store().process_packet(page_payload(records, 1)));
    const auto sent_at = std::chrono::steady_clock::now();
    emit_gacha_event(rig);
    ASSERT_TRUE(server.wait_for_requests(1, 8000));
    EXPECT_GE(std::chrono::steady_clock::now() - sent_at, std::chrono::milliseconds(2900));
    const HttpExchange request = server.requests().front();
    EXPECT_EQ(request.target, "/api/gacha-upload");
    const json::ParseResult body = json::parse(request.body);
    ASSERT_TRUE(body) << body.error;
    EXPECT_EQ(json::dump(*body.value->find("device_id")), "\"dev-1\"");
    ASSERT_NE(body.value->find("records"), nullptr);
    EXPECT_EQ(body.value->find("records")->as_array()->size(), records.size());
    EXPECT_EQ(server.request_count(), 1u);
}

// Everything an upload needs but the core: consent, a service, an identity,
// a store with records (the rig's core, which this menu is not given).
// Neither a gacha event nor the start-up try sends anything, past both the
// debounce and the start-up wait.
TEST(MenuGachaUpload, MenuWithoutACoreIgnoresGachaEvents) {
    MenuRig rig;
    LocalHttpServer server;
    rig.base.write("settings.json", "{\"device_id\": \"dev-1\", \"gacha_upload_consent\": true, \"analytics_url\": \"" +
                                        server.origin() + "\"}");
    ASSERT_TRUE(rig.core.gacha_store().process_packet(page_payload(ten_pull(638000000000000000), 1)));
    rig.identity.emplace();
    AppMenu menu(AppMenuParts{.identity = &*rig.identity, .bridge = &rig.bridge, .desktop = &rig.desktop});
    emit_gacha_event(rig);
    menu._try_startup_gacha_upload();
    const int past_both_ms = static_cast<int>(std::max(GACHA_DEBOUNCE_SECONDS, GACHA_STARTUP_SECONDS) * 1000) + 800;
    EXPECT_FALSE(server.wait_for_requests(1, past_both_ms));
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace vyx::test
