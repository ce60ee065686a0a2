// The device requests' answers as the client library reads them.
#include <algorithm>
#include <gtest/gtest.h>

#include "device_service_server.h"
#include "vyra_mediacontrol_client.h"

namespace server_test {
namespace {

using DeviceClientTest = DeviceServiceTest;

TEST_F(DeviceClientTest, TheClientLibraryReadsTheAnswers)
{
    uint32_t types[9] = {};
    EXPECT_EQ(VyraMediaGetAvailableDeviceNum(), 5u);
    EXPECT_EQ(VyraMediaGetAvailableDeviceType(9, types), 5u);
    const uint32_t expected[] = {0x1010000, 0x1180000, 0x10E0000, 0x10F0000, 0x1050000};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), types));
    uint32_t two[2] = {};
    EXPECT_EQ(VyraMediaGetAvailableDeviceType(2, two), 2u);
    EXPECT_EQ(two[1], 0x1180000u);
    // No slots: the server's count-0 answer is not the 4 + 4 x 0 bytes of a success.
    EXPECT_EQ(VyraMediaGetAvailableDeviceType(0, two), 0u);
    EXPECT_TRUE(VyraMediaGetByomIsSupported());
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        Svc().micCaps = {{6, 1}};
    }
    EXPECT_EQ(VyraMediaGetAudioBusinessIsSupported(6), 1);
}

} // namespace
} // namespace server_test
