/*
 * Checks how a list of pcap devices becomes the interface table, and how the loopback interface is
 * then found in it. The first two tests need no real devices: one passes a hand-made list, the
 * other an empty reader. The live test asks the machine itself and so needs a working pcap that
 * lists "lo".
 */
#include "engine/capture/capture_conf.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/capture/net_detect.h"

namespace vyx {
namespace {

TEST(CaptureInterfaceTableTest, FromTheDeviceList) {
    const std::vector<platform::CaptureDevice> devices = {
        {"eth0", "", "192.0.2.2", false},
        {"any", "Pseudo-device that captures on all interfaces", "", false},
        {"lo", "", "127.0.0.1", true},
        {"bluetooth-monitor", "Bluetooth Linux Monitor", "", false},
        {"nflog", "Linux netfilter log (NFLOG) interface", "", false},
        {"nfqueue", "Linux netfilter queue (NFQUEUE) interface", "", false},
        {"dbus-system", "D-Bus system bus", "", false},
        {"dbus-session", "D-Bus session bus", "", false},
        {"usbmon1", "Raw USB traffic, bus number 1", "", false},
        {"bluetooth0", "Bluetooth adapter number 0", "", false},
        {"wg0", "", "10.6.0.2", false},
        {"lo2", "my loopback", "", true},
    };
    // Order follows the input, and the Bluetooth, netfilter, D-Bus and USB devices are gone. A set
    // loopback flag adds " loopback" to the key, and "Loopback" fills in only an empty
    // description: "lo2" keeps its own.
    const std::vector<CaptureInterface> expected = {
        {"eth0", "eth0", "", "192.0.2.2"},
        {"any", "any", "Pseudo-device that captures on all interfaces", ""},
        {"lo loopback", "lo", "Loopback", "127.0.0.1"},
        {"wg0", "wg0", "", "10.6.0.2"},
        {"lo2 loopback", "lo2", "my loopback", ""},
    };
    EXPECT_EQ(capture_interface_table(devices), expected);
}

TEST(CaptureConfTest, AnEmptyReaderIsAnEmptyTable) {
    CaptureConf conf;
    EXPECT_TRUE(conf.interfaces().empty());
    EXPECT_TRUE(get_npcap_interfaces(&conf).ip_to_name.empty());
}

// On this machine: pcap lists "lo", and detection recognises it as the
// loopback interface.
TEST(CaptureConfLiveTest, LoIsTheLoopbackInterface) {
    const CaptureConf* conf = live_capture_conf();
    ASSERT_NE(conf, nullptr);
    // Held in one local object so that begin() and end() belong to the same table.
    auto table = conf->interfaces();
    auto lo = std::find_if(table.begin(), table.end(), [](const auto& entry) { return entry.name == "lo"; });
    // Must stop the test here, because the lines below dereference the iterator.
    ASSERT_NE(lo, table.end());
    EXPECT_EQ(lo->key, "lo loopback");
    EXPECT_FALSE(lo->description.empty());
    EXPECT_EQ(get_npcap_interfaces(conf).loopback_name, "lo");
    for (const auto& entry : table) {
        EXPECT_FALSE(entry.name.starts_with("nflog") || entry.name.starts_with("dbus")) << entry.name;
    }
}

}  // namespace
}  // namespace vyx
