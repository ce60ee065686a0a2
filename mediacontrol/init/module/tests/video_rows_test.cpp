// The video notifications about the wallpaper, decoder displays, the port list, capability
// changes and the UVC output reach the media they concern and the server's device observer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media_absent_interfaces.h"
#include "media_device_notify.h"
#include "media_init_module.h"
#include "media_video_server.h"
#include "port_env.h"

using port_test::Log;

namespace {

std::vector<std::string> g_calls;

// Notes the values as the server hands them over, which need not be the words the engine sent:
// capability word 7 arrives here as 8.
class DeviceObserver : public MediaDeviceNotify {
public:
    void OnDecDisplayAbnormal(uint32_t channelId) override { g_calls.push_back("abnormal " + std::to_string(channelId)); }
    void OnPortUpdateEvent(uint32_t type) override { g_calls.push_back("port update " + std::to_string(type)); }
    void OnVideoCapbilityUpdateEvent(uint32_t value) override { g_calls.push_back("capability " + std::to_string(value)); }
};

// Takes part in two paths: event 6 addresses it as the wallpaper, and event 106 reaches it merely
// as one of the registered media, through OnResourceUpdate.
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
    // Records whether a payload came and how long it was, not its bytes: two bytes of setup give
    // "setup data 2", and a call without a payload gives "on null 0".
    static void Note(const std::string &what, const void *data, uint32_t length)
    {
        g_calls.push_back(what + (data != nullptr ? " data " : " null ") + std::to_string(length));
    }
};

// The layout engine: only the display reports are recorded.
class Display : public Media, public LayoutInterface {
public:
    Display() : Media(static_cast<int>(kDeviceLayout), "display_test") {}
    void *Interfaces() override { return static_cast<LayoutInterface *>(this); }
    // The surface comes first here, whereas the engine's record starts with the port; the notes
    // keep the order of this call.
    void RecvDisplayDestroyLink(uint32_t surfaceId, uint32_t port) override
    {
        g_calls.push_back("destroy link " + std::to_string(surfaceId) + " " + std::to_string(port));
    }
    void RecvDisplayFirstFrame(const DisplayReadyInfo &info) override
    {
        // The name is set in brackets so that an empty, cut or overlong one shows in the
        // comparison.
        g_calls.push_back("first frame " + std::string(info.isDec ? "dec " : "vi ") + std::to_string(info.port) + " " +
                          std::to_string(info.surfaceId) + " [" + info.portName + "]");
    }
    // From here on the members do nothing or return a fixed answer and leave no entry in g_calls,
    // so a notification that led to one of them would go unseen by these tests.
    void RequestLayout(const std::string &, uint32_t &) override {}
    void CancelLayout(uint32_t) override {}
    void UpdateLayout(uint32_t, const std::string &, int32_t) override {}
    bool CanSwitchScreen() override { return false; }
    void SwitchScreen() override {}
    void ClonePrimaryScreen(bool) override {}
    int32_t HideView(uint32_t, bool) override { return 0; }
    void UpdateView(uint32_t, const std::string &) override {}
    void ReturnHomeView() override {}
    int32_t ReturnApplicationView(const std::string &, const std::string &, int32_t) override { return 0; }
    int32_t AttachContent2Layout(uint32_t, uint32_t, uint32_t, uint8_t, uint32_t, int32_t, int32_t, int32_t,
                                 int32_t) override
    {
        return 0;
    }
    void ReplaceStream(uint32_t, uint32_t) override {}
    void ClearAttribute(uint32_t, uint32_t) override {}
    std::string GetScreenInfo() override { return ""; }
    void MaximizeView(uint32_t) override {}
    void SwitchPipView(uint32_t) override {}
    void SetSurfaceViewInfo(const std::string &) override {}
    void ActivityStatus(const std::string &) override {}
    std::string GetAvailableInfo() override { return ""; }
    std::string GetTripleScreenAvailableInfo(uint32_t) override { return ""; }
    void SetCallStatus(int32_t) override {}
    void SetLayoutPolicy(int32_t) override {}
    void LowPowerSleep() override {}
    void ContentTimerTimeout(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    bool RequestPermission(int32_t) override { return true; }
    bool IsPermissionNeeded(uint32_t, const std::string &) override { return false; }
    void OnVideoServiceStart() override {}
    void OnVideoServiceExit() override {}
    std::string GetLayoutDebugInfo() override { return ""; }
    int32_t FreezeShareAppLayout(const std::string &, const std::string &, bool) override { return 0; }
    int32_t OpenApplication(const std::string &, const std::string &) override { return 0; }
};

// The engine's 80-byte display record; the name fills its field when it is 64 bytes long.
std::vector<uint8_t> DisplayRecord(uint32_t port, const std::string &name, uint8_t isDec, uint32_t surface)
{
    std::vector<uint8_t> bytes(80, 0);
    std::memcpy(bytes.data(), &port, 4);
    // The limit keeps a long name from running into the decoder flag at byte 68. A shorter name is
    // ended by the zero fill, but one of 64 characters has no terminator, so its reader must stop
    // at the field's size.
    std::memcpy(bytes.data() + 4, name.data(), std::min<size_t>(name.size(), 64));
    bytes[68] = isDec;
    // The surface starts at 72, on a four-byte boundary; bytes 69 to 71 stay zero.
    std::memcpy(bytes.data() + 72, &surface, 4);
    // A nonzero byte behind the surface: were it read as part of a neighbouring field, the
    // expected numbers would not match.
    bytes[76] = 0xEE;
    return bytes;
}

// Copies the value in the host's byte order, as the engine's words are read; the result is exactly
// four bytes, the length the one-word events expect.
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
        // The list outlives each test, so it is emptied here, after the preparation.
        g_calls.clear();
    }
    void TearDown() override
    {
        // The observer is a local variable of its test, so the registration is withdrawn before
        // the media are shut down and before another test raises events.
        RegisterDeviceNotify(nullptr);
        // Names every media type this file's tests register; one that is left out would still
        // receive the next test's events.
        for (int type : {static_cast<int>(kDeviceWallpaper), static_cast<int>(kDeviceUvcOut),
                         static_cast<int>(kDeviceLayout)}) {
            Media *media = Media::GetRegisterMedia(type);
            // A test usually registers only one of the three types, and the lookup gives null for
            // the rest.
            if (media != nullptr) {
                media->Shutdown();
            }
        }
    }
    static void Raise(uint32_t id, const std::vector<uint8_t> &data)
    {
        // An empty vector is passed as a null pointer explicitly, since data() of an empty vector
        // may be null or not. This makes {} the way to raise an event without data.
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
    // The media were told before the missing observer was noticed, so a failed notification is not
    // one without effect.
    EXPECT_EQ(g_calls, std::vector<std::string>{"resource update"});
    EXPECT_TRUE(Logged("1|OnVideoIOPortInfoUpdate|no device notify!"));
    Raise(208, Word(7));
    EXPECT_TRUE(Logged("1|OnVideoCapbilityUpdateNotify|no device notify!"));

    DeviceObserver observer;
    RegisterDeviceNotify(&observer);
    EXPECT_TRUE(Logged("3|RegisterDeviceNotify|register device notify call back!"));
    // Drops the "resource update" of the first half, so the list below starts with the observer's
    // own reports.
    g_calls.clear();
    Raise(7, Word(5));
    // Eight bytes where one word is expected: the event is still reported, but with channel 0 and
    // not with the 5 in its first bytes.
    Raise(7, {5, 0, 0, 0, 0, 0, 0, 0});
    // Leaves two entries, the media's "resource update" first and then the observer's "port update
    // 1".
    Raise(106, {});
    // The observer gets a translated value, not the raw word: 7 becomes 8 and 3 becomes 0. The log
    // line keeps the 7.
    Raise(208, Word(7));
    Raise(208, Word(3));
    // Without data the observer is not called, which is why the list holds only two capability
    // entries for three events.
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
    // The text is matched letter by letter, spelling included, so it has to change together with
    // the log call.
    EXPECT_TRUE(Logged("1|OnWallpaperDecodeOkNotify|wallpaperMeida is nullptr!"));
    Media::RegisterMedia(*new Wallpaper(), Parameters());
    Raise(6, Word(3));
    // Adds no second entry: the media is registered by now, but there is no value to hand on.
    Raise(6, {});
    EXPECT_EQ(g_calls, std::vector<std::string>{"wallpaper 3"});
    EXPECT_TRUE(Logged("1|OnWallpaperDecodeOkNotify|eventData is nullptr!"));
    Raise(110, {});
    EXPECT_TRUE(Logged("1|OnDataAuxAnnoCapReadyNotify|stream is nullptr!"));
    // 0x6e is event 110; a missing stream makes the handler return -1, shown as unsigned.
    EXPECT_TRUE(Logged("Handle event:0x6e failed:0xffffffff!"));
}

TEST_F(VideoRowsTest, UvcHostEventsReachTheUvcOutput)
{
    Raise(200, {1, 2, 3});
    // The same three bytes are raised before and after the registration. This first event is lost
    // and not kept for later, as the list below has a single connect entry.
    EXPECT_TRUE(Logged("1|OnUvcConnectNotify|DEVICE_UVC_OUT is not exist!"));
    Media::RegisterMedia(*new UvcOut(), Parameters());
    Raise(200, {1, 2, 3});
    Raise(201, {1});
    Raise(202, {1, 2});
    Raise(203, {1, 2, 3, 4});
    // Stream on and stream off are each raised with one byte, but the output is called with null
    // and length 0; connect, disconnect, setup and data pass their payload on.
    Raise(204, {9});
    Raise(205, {9});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"connect data 3", "disconnect data 1", "setup data 2", "data data 4",
                                                 "on null 0", "off null 0"}));
    EXPECT_TRUE(Logged("3|OnUvcConnectNotify|[UvcOut]Video callback, recv connect event!"));
    EXPECT_TRUE(Logged("3|OnUvcStreamOffNotify|[UvcOut]Video callback, recv stream off event!"));
}

TEST_F(VideoRowsTest, DisplayReportsReachTheLayoutEngine)
{
    // Exactly as long as the name field, so the record holds no zero after the name.
    const std::string longName(64, 'N');
    // Without a layout engine the first frame is only logged; the lost link fails.
    Raise(107, DisplayRecord(3, "HDMI1", 0, 11));
    EXPECT_TRUE(Logged("3|OnDisplayFirstFrameNotify|display ready: surfaceId: 11 vi:3 ready"));
    // 0x6b is event 107. A missing layout engine is no failure for the first frame, while for
    // event 109, 0x6d, it is.
    EXPECT_FALSE(Logged("Handle event:0x6b failed"));
    Raise(109, DisplayRecord(3, "HDMI1", 0, 11));
    EXPECT_TRUE(Logged("1|OnReceiveDisplayDestroyLinkNotify|Get layout interface error!"));
    EXPECT_TRUE(Logged("Handle event:0x6d failed:0xffffffff!"));
    EXPECT_TRUE(g_calls.empty());

    Media::RegisterMedia(*new Display(), Parameters());
    Raise(107, DisplayRecord(3, "HDMI1", 0, 11));
    // The decoder flag is 1, so the port is reported as "dec"; 0x2030001 appears in decimal as
    // 33751041.
    Raise(107, DisplayRecord(0x2030001, longName, 1, 12));
    Raise(109, DisplayRecord(5, "", 1, 13));
    // The 64 N's must come back without a byte more, although the next byte of the record is the
    // decoder flag 1.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first frame vi 3 11 [HDMI1]",
                                                 "first frame dec 33751041 12 [" + longName + "]",
                                                 "destroy link 13 5"}));
    EXPECT_TRUE(Logged("3|OnDisplayFirstFrameNotify|display ready: surfaceId: 12 dec:33751041 ready"));
    EXPECT_TRUE(Logged("3|OnReceiveDisplayDestroyLinkNotify|recv clean ready notify! surfaceId 13 port 5"));

    // Records of any other length, or none, reach nobody.
    g_calls.clear();
    auto shortRecord = DisplayRecord(3, "HDMI1", 0, 11);
    // One byte below and one above the full 80 are tried, so the length has to match exactly; at
    // least 80 is not enough.
    shortRecord.resize(79);
    auto longRecord = DisplayRecord(3, "HDMI1", 0, 11);
    longRecord.push_back(0);
    Raise(107, shortRecord);
    EXPECT_TRUE(Logged("1|OnDisplayFirstFrameNotify|error len of notify 79"));
    Raise(107, longRecord);
    EXPECT_TRUE(Logged("1|OnDisplayFirstFrameNotify|error len of notify 81"));
    Raise(107, {});
    EXPECT_TRUE(Logged("1|OnDisplayFirstFrameNotify|eventData is nullptr!"));
    Raise(109, shortRecord);
    EXPECT_TRUE(Logged("1|OnReceiveDisplayDestroyLinkNotify|error len of notify 79"));
    Raise(109, {});
    EXPECT_TRUE(Logged("1|OnReceiveDisplayDestroyLinkNotify|eventData is nullptr!"));
    // The layout engine is registered at this point, so the empty list is due to the length and
    // null checks alone.
    EXPECT_TRUE(g_calls.empty());
}
