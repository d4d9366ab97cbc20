/*
 * Lists the machine's real capture devices and checks that loopback carries its flag and IPv4
 * address and that no device name is empty.
 */
#include "platform/capture_devices.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vyx::platform {
namespace {

TEST(CaptureDevicesLiveTest, ListsTheLoopbackDevice) {
    auto devices = list_capture_devices();
    auto lo = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.name == "lo"; });
    // Stops here when the search fails, since the next lines dereference the iterator.
    ASSERT_NE(lo, devices.end()) << "pcap_findalldevs did not list lo";
    EXPECT_TRUE(lo->is_loopback);
    EXPECT_EQ(lo->ipv4, "127.0.0.1");
    for (const auto& device : devices) {
        EXPECT_FALSE(device.name.empty());
    }
}

}  // namespace
}  // namespace vyx::platform
