// Main-source switching over the wired-source media's port list, and the small device
// operations that other requests call.
#include <gtest/gtest.h>

#include "device_service_server.h"
#include "media_capability.h"
#include "media_server.h"
#include "media_server_device_ops.h"
#include "server_env.h"

namespace server_test {
namespace {

constexpr uint32_t kCamera = 0x1010001;
constexpr uint32_t kHdmi = 0x1030002;
constexpr uint32_t kUsbA = 0x1180001;
constexpr uint32_t kUsbB = 0x1180002;

class MainSourceTest : public DeviceServiceTest {
protected:
    void SetUp() override
    {
        DeviceServiceTest::SetUp();
        MediaResetMainSourceMapForTest();
    }
    void Ports(const std::vector<std::pair<uint32_t, uint32_t>> &ports)
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        Svc().wiredPorts = ports;
    }
    int Switch(uint32_t index)
    {
        int result = -2;
        OnServer([&] { result = MediaSwitchMainSource(index); });
        return result;
    }
    // The device the last successful switch made the source.
    std::string LastUpdate()
    {
        std::string last;
        for (const std::string &call : Svc().Calls()) {
            if (call.rfind("sourceupdate ", 0) == 0) {
                last = call.substr(13);
            }
        }
        return last;
    }
};

TEST_F(MainSourceTest, IndexOutsideTheMapFailsWithoutAskingTheWiredSource)
{
    Ports({{kUsbA, 1}});
    EXPECT_EQ(Switch(8), -1);
    EXPECT_TRUE(Svc().Calls().empty());
    auto map = MediaMainSourceMapForTest();
    ASSERT_EQ(map.size(), 8u);
    for (const auto &entry : map) {
        EXPECT_EQ(entry.second, -1) << entry.first;
    }
}

TEST_F(MainSourceTest, CameraHdmiAndUsbInputsByVideoPort)
{
    Ports({{kUsbA, 7}, {kCamera, 0}, {kUsbB, 3}, {kHdmi, 9}});
    EXPECT_EQ(Switch(2), 0);
    EXPECT_EQ(LastUpdate(), Hex(kUsbB));
    EXPECT_EQ(Switch(3), 0);
    EXPECT_EQ(LastUpdate(), Hex(kUsbA));
    EXPECT_EQ(Switch(0), 0);
    EXPECT_EQ(LastUpdate(), Hex(kCamera));
    EXPECT_EQ(Switch(1), 0);
    EXPECT_EQ(LastUpdate(), Hex(kHdmi));
    EXPECT_TRUE(HasLine("update videosource success, target device[" + Hex(kHdmi) + "]"));
    // The port list asked is the one of the video source, every time.
    for (const std::string &call : Svc().Calls()) {
        if (call.rfind("portlist", 0) == 0) {
            EXPECT_EQ(call, "portlist 0x10b0000");
        }
    }
    // An index without a device.
    EXPECT_EQ(Switch(4), -1);
}

TEST_F(MainSourceTest, LastCameraWinsAndEqualVideoPortsKeepTheirOrder)
{
    Ports({{kCamera, 0}, {0x1010005, 0}, {kUsbB, 4}, {kUsbA, 4}});
    EXPECT_EQ(Switch(0), 0);
    EXPECT_EQ(LastUpdate(), Hex(0x1010005));
    EXPECT_EQ(Switch(2), 0);
    EXPECT_EQ(LastUpdate(), Hex(kUsbB));
    EXPECT_EQ(Switch(3), 0);
    EXPECT_EQ(LastUpdate(), Hex(kUsbA));
}

TEST_F(MainSourceTest, LaterUsbInputIsNumberedOnlyWhenAnUnassignedIndexIsAsked)
{
    Ports({{kUsbA, 5}});
    EXPECT_EQ(Switch(2), 0);
    EXPECT_EQ(LastUpdate(), Hex(kUsbA));
    // A USB input on a lower video port appears: index 2 keeps its device.
    Ports({{kUsbA, 5}, {kUsbB, 1}});
    EXPECT_EQ(Switch(2), 0);
    EXPECT_EQ(LastUpdate(), Hex(kUsbA));
    // Index 3 is unassigned: every USB input is numbered again from 2.
    EXPECT_EQ(Switch(3), 0);
    EXPECT_EQ(LastUpdate(), Hex(kUsbA));
    EXPECT_EQ(MediaMainSourceMapForTest()[2], static_cast<int32_t>(kUsbB));
}

TEST_F(MainSourceTest, SevenUsbInputsAddIndexEight)
{
    std::vector<std::pair<uint32_t, uint32_t>> ports;
    for (uint32_t i = 0; i < 7; ++i) {
        ports.push_back({0x1180010 + i, 20 - i});
    }
    Ports(ports);
    EXPECT_EQ(Switch(8), -1);  // not a key yet
    EXPECT_EQ(Switch(2), 0);
    EXPECT_EQ(LastUpdate(), Hex(0x1180016));
    EXPECT_EQ(MediaMainSourceMapForTest().size(), 9u);
    EXPECT_EQ(Switch(8), 0);
    EXPECT_EQ(LastUpdate(), Hex(0x1180010));
}

TEST_F(MainSourceTest, FailuresOfTheWiredAndVideoSource)
{
    Ports({{kUsbA, 1}});
    Svc().noInterface.insert(0x1830000);
    EXPECT_EQ(Switch(2), -1);
    EXPECT_TRUE(HasLine("MediaSwitchMainSource|wiredSource is nullptr"));
    Svc().noInterface.clear();

    Svc().results["sourceupdate"] = 5;
    EXPECT_EQ(Switch(2), -1);
    EXPECT_TRUE(HasLine("VideoSourceUpdate failed, ret:5"));
    // The failed update left the numbering in place.
    EXPECT_EQ(MediaMainSourceMapForTest()[2], static_cast<int32_t>(kUsbA));

    Svc().noInterface.insert(0x10b0000);
    EXPECT_EQ(Switch(2), -1);
    EXPECT_TRUE(HasLine("MediaCmdVideoSourceUpdate|get interface failed"));
}

TEST_F(MainSourceTest, OutputPolicyFlagsFollowTheCapabilities)
{
    // Fixed is 0, clone 1, aux priority 5; large-small and single are not in the file.
    uint8_t flags[6] = {0, 0, 0, 0, 0, 0xAA};
    MediaGetOutputCapabilityFlags(flags);
    const uint8_t expected[6] = {0, 0, 1, 0, 1, 0xAA};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(flags[k], expected[k]) << k;
    }
}

TEST_F(MainSourceTest, VerifyImagePassesTheSevenWordsInOrder)
{
    Svc().results["verify"] = 42;
    EXPECT_EQ(MediaGetVerifyImageResult("/tmp/a.png", 1, 2, 3, 4, 5, 6, 7), 42);
    EXPECT_EQ(Svc().Calls().back(), "verify /tmp/a.png 1 2 3 4 5 6 7");
    Svc().noInterface.insert(0x1130000);
    EXPECT_EQ(MediaGetVerifyImageResult("/tmp/a.png", 1, 2, 3, 4, 5, 6, 7), -1);
    EXPECT_TRUE(HasLine("Get VirtualImageManagerInterface failed!"));
}

TEST_F(MainSourceTest, AuxSourceDelayNotifyReachesThePresentationSource)
{
    MediaAuxSourceDelayNotify(0x1030001, 0x1180002);
    EXPECT_EQ(Svc().Calls().back(), "auxdelay 0x1030001 0x1180002");
    EXPECT_TRUE(HasLine("notify aux source change from 0x1030001 to 0x1180002"));
    Svc().noInterface.insert(0x10c0000);
    MediaAuxSourceDelayNotify(1, 2);  // nothing to call, nothing reported
    EXPECT_EQ(Svc().Calls().size(), 1u);
}

} // namespace
} // namespace server_test
