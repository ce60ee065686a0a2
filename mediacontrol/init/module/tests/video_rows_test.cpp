// The video notifications about the wallpaper, decoder displays, the port list, capability
// changes and the UVC output reach the media they concern and the server's device observer.
#include <gtest/gtest.h>

#include <cstring>

#include "media_absent_interfaces.h"
#include "media_device_notify.h"
#include "media_init_module.h"
#include "media_video_server.h"
#include "port_env.h"

using port_test::Log;

namespace {

std::vector<std::string> g_calls;

class DeviceObserver : public MediaDeviceNotify {
public:
    void OnDecDisplayAbnormal(uint32_t channelId) override { g_calls.push_back("abnormal " + std::to_string(channelId)); }
    void OnPortUpdateEvent(uint32_t type) override { g_calls.push_back("port update " + std::to_string(type)); }
    void OnVideoCapbilityUpdateEvent(uint32_t value) override { g_calls.push_back("capability " + std::to_string(value)); }
};

class Wallpaper : public Media, public WallpaperInterface {
public:
    Wallpaper() : Media(static_cast<int>(kDeviceWallpaper), "wallpaper_test") {}
    void *Interfaces() override { return static_cast<WallpaperInterface *>(this); }
    int SetWallpaperInfo(const WallpaperInfo &) override { return 0; }
    void RecvWallpaperDecodeOk(uint32_t value) override { g_calls.push_back("wallpaper " + std::to_string(value)); }
    void OnResourceUpdate() override { g_calls.push_back("resource update"); }
};

class UvcOut : public Media, public UvcOutInterface {
public:
    UvcOut() : Media(static_cast<int>(kDeviceUvcOut), "uvc_test") {}
    void *Interfaces() override { return static_cast<UvcOutInterface *>(this); }
    int ByomCtrl(uint32_t, int, uint32_t) override { return 0; }
    uint32_t GetUvcState() override { return 0; }
    bool IsMasterChip() override { return true; }
    void Reserved() override {}
    void SetSlaveUvcInfo(const void *, uint32_t) override {}
    void SetMasterUvcInfo(const void *, uint32_t) override {}
    void SetCallStatus(int32_t) override {}
    void OnAudioRestart() override {}
    void ResetStatus() override {}
    void ResetStatusAfterVideoStart() override {}
    void UvcConnect(const void *data, uint32_t length) override { Note("connect", data, length); }
    void UvcDisconnect(const void *data, uint32_t length) override { Note("disconnect", data, length); }
    void UvcSetup(const void *data, uint32_t length) override { Note("setup", data, length); }
    void UvcStreamOn(const void *data, uint32_t length) override { Note("on", data, length); }
    void UvcStreamOff(const void *data, uint32_t length) override { Note("off", data, length); }
    void UvcData(const void *data, uint32_t length) override { Note("data", data, length); }
    static void Note(const std::string &what, const void *data, uint32_t length)
    {
        g_calls.push_back(what + (data != nullptr ? " data " : " null ") + std::to_string(length));
    }
};

std::vector<uint8_t> Word(uint32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

class VideoRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_test::Prepare();
        g_calls.clear();
    }
    void TearDown() override
    {
        RegisterDeviceNotify(nullptr);
        for (int type : {static_cast<int>(kDeviceWallpaper), static_cast<int>(kDeviceUvcOut)}) {
            Media *media = Media::GetRegisterMedia(type);
            if (media != nullptr) {
                media->Shutdown();
            }
        }
    }
    static void Raise(uint32_t id, const std::vector<uint8_t> &data)
    {
        OnVideoCallBack(id, data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()));
    }
    static bool Logged(const std::string &text) { return Log().Contains(text); }
};

} // namespace

TEST_F(VideoRowsTest, DeviceObserverReportsOfDisplaysPortsAndCapability)
{
    // Without the server's observer the port update still reaches every media, then fails.
    Media::RegisterMedia(*new Wallpaper(), Parameters());
    Raise(106, {});
    EXPECT_EQ(g_calls, std::vector<std::string>{"resource update"});
    EXPECT_TRUE(Logged("1|OnVideoIOPortInfoUpdate|no device notify!"));
    Raise(208, Word(7));
    EXPECT_TRUE(Logged("1|OnVideoCapbilityUpdateNotify|no device notify!"));

    DeviceObserver observer;
    RegisterDeviceNotify(&observer);
    EXPECT_TRUE(Logged("3|RegisterDeviceNotify|register device notify call back!"));
    g_calls.clear();
    Raise(7, Word(5));
    Raise(7, {5, 0, 0, 0, 0, 0, 0, 0});
    Raise(106, {});
    Raise(208, Word(7));
    Raise(208, Word(3));
    Raise(208, {});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"abnormal 5", "abnormal 0", "resource update", "port update 1",
                                                 "capability 8", "capability 0"}));
    EXPECT_TRUE(Logged("3|OnDecDisplayAbnormalNotify|recv dec display abnormal, channelId: 0"));
    EXPECT_TRUE(Logged("3|OnVideoCapbilityUpdateNotify|recv video capbility change, value 7"));
    EXPECT_TRUE(Logged("1|OnVideoCapbilityUpdateNotify|eventData is nullptr!"));
}

TEST_F(VideoRowsTest, WallpaperAndAnnotationCapture)
{
    Raise(6, Word(3));
    EXPECT_TRUE(Logged("1|OnWallpaperDecodeOkNotify|wallpaperMeida is nullptr!"));
    Media::RegisterMedia(*new Wallpaper(), Parameters());
    Raise(6, Word(3));
    Raise(6, {});
    EXPECT_EQ(g_calls, std::vector<std::string>{"wallpaper 3"});
    EXPECT_TRUE(Logged("1|OnWallpaperDecodeOkNotify|eventData is nullptr!"));
    Raise(110, {});
    EXPECT_TRUE(Logged("1|OnDataAuxAnnoCapReadyNotify|stream is nullptr!"));
    EXPECT_TRUE(Logged("Handle event:0x6e failed:0xffffffff!"));
}

TEST_F(VideoRowsTest, UvcHostEventsReachTheUvcOutput)
{
    Raise(200, {1, 2, 3});
    EXPECT_TRUE(Logged("1|OnUvcConnectNotify|DEVICE_UVC_OUT is not exist!"));
    Media::RegisterMedia(*new UvcOut(), Parameters());
    Raise(200, {1, 2, 3});
    Raise(201, {1});
    Raise(202, {1, 2});
    Raise(203, {1, 2, 3, 4});
    Raise(204, {9});
    Raise(205, {9});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"connect data 3", "disconnect data 1", "setup data 2", "data data 4",
                                                 "on null 0", "off null 0"}));
    EXPECT_TRUE(Logged("3|OnUvcConnectNotify|[UvcOut]Video callback, recv connect event!"));
    EXPECT_TRUE(Logged("3|OnUvcStreamOffNotify|[UvcOut]Video callback, recv stream off event!"));
}
