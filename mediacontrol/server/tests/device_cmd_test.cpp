// The device commands through the device-service plug-in: each command's success call, its
// missing interface and its missing member, and the rules of single commands.
#include <gtest/gtest.h>

#include "device_service_server.h"
#include "media.h"
#include "media_config.h"
#include "media_server_device_ops.h"
#include "media_stream.h"
#include "server_env.h"

namespace server_test {
namespace {

class DeviceCmdTest : public DeviceServiceTest {
protected:
    int Run(const std::string &name, uint32_t deviceId, const std::string &json)
    {
        const MediaDeviceCommand *command = MediaFindDeviceCommand(name);
        if (command == nullptr) {
            ADD_FAILURE() << "no command " << name;
            return -2;
        }
        int result = -2;
        OnServer([&] { result = command->handler(deviceId, json.c_str()); });
        return result;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        Svc().calls.clear();
    }
    void Withhold(uint32_t type)
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        Svc().noInterface.insert(type);
    }
    void Result(const std::string &call, int result)
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        Svc().results[call] = result;
    }
    // A stream of the type holding a control of each media given, made on the server task.
    MediaStream *Stream(uint32_t type, const std::vector<uint32_t> &controls)
    {
        MediaStream *stream = nullptr;
        OnServer([&] {
            stream = IMediaStream::CreateStream(static_cast<int>(type));
            for (uint32_t media : controls) {
                if (stream != nullptr) {
                    EXPECT_NE(stream->CreateControl(static_cast<int>(media), media), nullptr);
                }
            }
        });
        return stream;
    }
    void Release(MediaStream *stream)
    {
        OnServer([stream] { (void)stream->Release(); });
    }
};

TEST_F(DeviceCmdTest, TableHoldsTheTwentySixNamesInOrder)
{
    const char *const names[] = {
        "wallpapeprLoadfiled", "speakerPlayCompound",      "speakerStopCompound", "cameraCtrl",
        "videoSourceCtrl",     "showMouse",                "cameraMirror",        "twoStageDial",
        "setSpeakerMute",      "setMicMute",               "byomCtrl",            "videoSourceUpdate",
        "enableDirector",      "updatePresentationSource", "InitializeDevice",    "enableDevice",
        "activateDevice",      "enableHalfScreen",         "setVolume",           "enableByomSr",
        "setProjectionCode",   "selectDevice",             "notifyWindowDestroyed", "enableWakeRecord",
        "realTimeCalibrate",   "stopRealTimeCalibrate"};
    size_t count = 0;
    const MediaDeviceCommand *table = MediaDeviceCommandTable(count);
    ASSERT_EQ(count, 26u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_STREQ(table[i].name, names[i]) << i;
        EXPECT_NE(table[i].handler, nullptr);
    }
    // Exact, case-sensitive names.
    for (const char *other : {"CameraCtrl", "wallpaperLoadfiled", "showmouse", "", "setVolume "}) {
        EXPECT_EQ(MediaFindDeviceCommand(other), nullptr) << other;
    }
}

struct SuccessCase {
    const char *cmd;
    uint32_t deviceId;
    const char *json;
    std::vector<std::string> calls;
};

TEST_F(DeviceCmdTest, EveryCommandReachesItsDevice)
{
    MediaStream *encoding = Stream(0x4070000, {kSrvTestAudioEncType});
    ASSERT_NE(encoding, nullptr);
    const SuccessCase cases[] = {
        {"wallpapeprLoadfiled", 0, R"({"leftFileName":"l.png","rightFileName":"r.png"})", {"wallpaper [l.png] [r.png]"}},
        {"wallpapeprLoadfiled", 0, "{}", {"wallpaper [] []"}},
        {"speakerPlayCompound", 0, R"({"params":{"playFileName":3,"cycle":3,"path":"/a.wav"}})", {"play 3 3 [/a.wav]"}},
        {"speakerPlayCompound", 0, R"({"params":{"playFileName":4,"cycle":0}})", {"play 4 0 []"}},
        {"speakerStopCompound", 0, "", {"stopcompound"}},
        {"cameraCtrl", 0, R"({"zoom":1})", {"camparam", R"(camctrl 0x1010000 {"zoom":1})"}},
        {"cameraCtrl", 0x1030002, R"({"zoom":2})", {"camparam", R"(camctrl 0x1030002 {"zoom":2})"}},
        {"videoSourceCtrl", 0, R"({"params":{"state":-5}})", {"linkstate -5"}},
        {"videoSourceCtrl", 0, R"({"params":{"state":1}})", {"linkstate 1"}},
        {"showMouse", 0, R"({"show":true})", {"startmouse"}},
        {"showMouse", 0, R"({"show":false})", {"stopmouse"}},
        {"cameraMirror", 0x1010002, R"({"isMirror":true})", {"mirror 0x1010000 0x1010002 1"}},
        {"twoStageDial", 0, R"({"params":{"pt":101,"type":"dial_2833","numbers":"12#"}})", {"dtmf [12#] 3 101 1"}},
        {"twoStageDial", 0, R"({"params":{"pt":96,"type":"dial_dtmf","numbers":""}})", {"dtmf [] 0 96 0"}},
        {"setSpeakerMute", 0x10f0001, R"({"isMute":true})", {"spkmute 0x10f0001 1 0"}},
        {"setMicMute", 0x10e0001, R"({"isMute":false})", {"micmute 0x10e0001 0"}},
        {"byomCtrl", 0x1234, R"({"ctrlParam":-2,"deviceId":18153475,"type":4})", {"byom 0x1150003 -2 4"}},
        {"videoSourceUpdate", 0x1180001, "", {"sourceupdate 0x1180001"}},
        {"enableDirector", 0, R"({"enable":false})", {}},
        {"updatePresentationSource", 0x1030001, "", {"presentation 0x1030001"}},
        {"InitializeDevice",
         0,
         "{}",
         {"initialized 0x1160000", "initialized 0x1180000", "initialized 0x10b0000", "initialized 0x1060000",
          "initialized 0x10e0000", "initialized 0x1150000"}},
        {"enableDevice", 0x10e0002, R"({"enable":true})", {"micenable 0x10e0002 1"}},
        {"enableDevice", 0x11a0001, R"({"enable":true})", {"camoutenable 0x11a0001 1"}},
        {"enableDevice", 0x10f0001, R"({"enable":false})", {"spkenable 0x10f0001 0"}},
        {"activateDevice", 0x10e0002, R"({"enable":true})", {"micactivate 0x10e0002 1"}},
        {"activateDevice", 0x10f0003, R"({"enable":false})", {"spkactivate 0x10f0003 0"}},
        {"enableHalfScreen", 0, R"({"state":1})", {"halfscreen 1"}},
        {"enableHalfScreen", 0, R"({"state":2})", {"halfscreen 0"}},
        {"setVolume", 0x10f0001, R"({"params":{"volume":30,"deviceId":17760265}})", {"spkvolume 30 0x10f0009"}},
        {"setVolume", 0x10f0001, R"({"params":{"volume":31}})", {"spkvolume 31 0x10f0001"}},
        {"setVolume", 0x10e0001, R"({"params":{"volume":-3}})", {"micvolume -3"}},
        {"setVolume", 0x1010001, R"({"params":{"volume":5}})", {}},
        {"enableByomSr", 0, R"({"param":{"isEnable":true}})", {"miccapswitch 1 0", "miccapswitch 10 0", "byomsr 1"}},
        {"enableByomSr", 0, R"({"param":{"isEnable":false}})", {"miccapswitch 1 1", "miccapswitch 10 1", "byomsr 0"}},
        {"setProjectionCode", 0, R"({"params":{"projectionCode":"AB12"}})", {"projection [AB12]"}},
        {"selectDevice", 0x10e0003, "", {"micselect 0x10e0003"}},
        {"selectDevice", 0x10f0002, "", {"spkselect 0x10f0002"}},
        {"notifyWindowDestroyed", 0, R"({"windowId":8589934593})", {"windowgone 8589934593"}},
        {"enableWakeRecord", 0x10e0001, R"({"status":2})", {"wakerecord 0x10e0001 2"}},
        {"realTimeCalibrate", 0x1010001, R"({"position":"12abc"})", {"calibrate 0x1010001 12"}},
        {"realTimeCalibrate", 0x1010001, R"({"position":"abc"})", {"calibrate 0x1010001 0"}},
        {"stopRealTimeCalibrate", 0x1010001, "", {"stopcalibrate 0x1010001"}},
    };
    for (const SuccessCase &c : cases) {
        ClearCalls();
        EXPECT_EQ(Run(c.cmd, c.deviceId, c.json), 0) << c.cmd << " " << c.json;
        EXPECT_EQ(Svc().Calls(), c.calls) << c.cmd << " " << c.json;
    }
    EXPECT_TRUE(HasLine("MediaCmdEnableDirector|update enableDirector success, [0]"));
    EXPECT_TRUE(HasLine("MediaCmdCameraCtrl|MediaCmdCameraCtrl enter, devType[0x1010000] deviceId 0x1010000"));
    EXPECT_TRUE(HasLine("EnableVideoVirtualOut|enable virtual out success, target device[0x11a0001]"));
    EXPECT_TRUE(HasLine("ActivateAudioVirtualOut|activate speaker success, target device[0x10f0003]"));
    EXPECT_TRUE(HasLine("MediaCmdEnableRealTimeCalibrate|MediaCmdEnableRealTimeCalibrate position=12"));
    EXPECT_TRUE(HasLine("MediaCmdTwoStageDial|pt : 101, type : 1"));
    Release(encoding);
}

struct DeviceResultCase {
    const char *cmd;
    uint32_t deviceId;
    const char *json;
    const char *call;
};

TEST_F(DeviceCmdTest, DeviceResultsArePassedOnOrTurnedIntoFailure)
{
    // Passed on unchanged.
    const DeviceResultCase passed[] = {
        {"cameraCtrl", 0, "{}", "camctrl"},
        {"setSpeakerMute", 0x10f0001, R"({"isMute":true})", "spkmute"},
        {"setMicMute", 0x10e0001, R"({"isMute":true})", "micmute"},
        {"byomCtrl", 0, R"({"ctrlParam":1,"deviceId":1,"type":1})", "byom"},
        {"showMouse", 0, R"({"show":true})", "startmouse"},
        {"showMouse", 0, R"({"show":false})", "stopmouse"},
        {"enableWakeRecord", 0x10e0001, R"({"status":7})", "wakerecord"},
        {"realTimeCalibrate", 0x1010001, R"({"position":"1"})", "calibrate"},
        {"stopRealTimeCalibrate", 0x1010001, "", "stopcalibrate"},
    };
    for (const DeviceResultCase &c : passed) {
        Result(c.call, 16010099);
        EXPECT_EQ(Run(c.cmd, c.deviceId, c.json), 16010099) << c.cmd;
    }
    // A failing device fails the command with -1.
    const DeviceResultCase failed[] = {
        {"wallpapeprLoadfiled", 0, "{}", "wallpaper"},
        {"speakerPlayCompound", 0, R"({"params":{"playFileName":1,"cycle":1}})", "play"},
        {"speakerStopCompound", 0, "", "stopcompound"},
        {"videoSourceCtrl", 0, R"({"params":{"state":0}})", "linkstate"},
        {"videoSourceUpdate", 0x1180001, "", "sourceupdate"},
        {"enableDevice", 0x10e0001, R"({"enable":true})", "micenable"},
        {"activateDevice", 0x10f0001, R"({"enable":true})", "spkactivate"},
        {"selectDevice", 0x10e0001, "", "micselect"},
        {"selectDevice", 0x10f0001, "", "spkselect"},
    };
    for (const DeviceResultCase &c : failed) {
        Result(c.call, 7);
        EXPECT_EQ(Run(c.cmd, c.deviceId, c.json), -1) << c.cmd;
    }
    // Results that are not read.
    Result("mirror", 7);
    Result("windowgone", 7);
    EXPECT_EQ(Run("cameraMirror", 0x1010001, R"({"isMirror":false})"), 0);
    EXPECT_EQ(Run("notifyWindowDestroyed", 0, R"({"windowId":1})"), 0);
    EXPECT_TRUE(HasLine("OnLogicLinkStateChange failed, ret:7"));
    EXPECT_TRUE(HasLine("EnableAudioVirtualIn|EnableDevice failed, ret:7"));
    EXPECT_TRUE(HasLine("ActivateAudioVirtualOut|ActivateDevice failed, ret:7"));
    EXPECT_TRUE(HasLine("SelectMic|SelectMic failed, ret:7"));
    EXPECT_TRUE(HasLine("MediaCmdStopCompound|stop compound failed!"));
}

struct MissingCase {
    const char *cmd;
    uint32_t deviceId;
    const char *json;
    uint32_t withheld;
    const char *line;
};

TEST_F(DeviceCmdTest, MissingInterfaceFailsBeforeAnyDeviceCall)
{
    MediaStream *encoding = Stream(0x4070000, {kSrvTestAudioEncType});
    const MissingCase cases[] = {
        {"wallpapeprLoadfiled", 0, "{}", 0x1100000, "MediaCmdWallpaperSetParam|wallpaper is null!"},
        {"speakerPlayCompound", 0, "x", 0x10f0000, "MediaCmdPlayCompound|interface is null!"},
        {"speakerStopCompound", 0, "", 0x10f0000, "MediaCmdStopCompound|interface is null!"},
        {"cameraCtrl", 0, "{}", 0x1850000, "MediaCmdCameraCtrl|interface is null, devType [0x1010000]!"},
        {"videoSourceCtrl", 0, R"({"params":{"state":0}})", 0x10b0000, "MediaCmdVideoSoruceCtrl|get interface failed"},
        {"showMouse", 0, R"({"show":true})", 0x2040000, "MediaCmdShowMouse|get codec interface failed"},
        {"cameraMirror", 0, R"({"isMirror":true})", 0x1850000, "MediaCmdCameraMirror|interface is null!"},
        {"twoStageDial", 0, R"({"params":{"pt":1,"type":"dial_dtmf","numbers":"1"}})", kSrvTestAudioEncType,
         "MediaCmdTwoStageDial|not found MEDIA_AUDIO_ENC instances"},
        {"setSpeakerMute", 0, R"({"isMute":true})", 0x10f0000, "MediaCmdSetSpeakerMute|interface is null!"},
        {"setMicMute", 0, R"({"isMute":true})", 0x10e0000, "MediaCmdSetMicMute|interface is null!"},
        {"byomCtrl", 0, R"({"ctrlParam":1,"deviceId":1,"type":1})", 0x1150000, "MediaCmdEnableByom|interface is null!"},
        {"videoSourceUpdate", 1, "", 0x10b0000, "MediaCmdVideoSourceUpdate|get interface failed"},
        {"updatePresentationSource", 1, "", 0x10c0000, "MediaCmdUpdatePresentationSource|get interface failed"},
        {"enableDevice", 0x10e0001, R"({"enable":true})", 0x10e0000, "EnableAudioVirtualIn|get interface failed"},
        {"enableDevice", 0x11a0001, R"({"enable":true})", 0x11a0000, "EnableVideoVirtualOut|get interface failed"},
        {"activateDevice", 0x10f0001, R"({"enable":true})", 0x10f0000, "ActivateAudioVirtualOut|get interface failed"},
        {"enableHalfScreen", 0, R"({"state":1})", 0x1060000, "MediaCmdEnableHalfScreen|displayinterface is null"},
        {"setVolume", 0x10f0001, R"({"params":{"volume":1}})", 0x10f0000, "MediaCmdSetVolume|spk interface is null!"},
        {"setVolume", 0x10e0001, R"({"params":{"volume":1}})", 0x10e0000, "MediaCmdSetVolume|mic interface is null!"},
        {"enableByomSr", 0, R"({"param":{"isEnable":true}})", 0x10e0000, "MediaCmdEnableByomSr|No mic in!"},
        {"enableByomSr", 0, R"({"param":{"isEnable":true}})", 0x1060000, "MediaCmdEnableByomSr|displayinterface is null"},
        {"setProjectionCode", 0, "{}", 0x10e0000, "MediaCmdSetProjectionCode|Mic interface is null!"},
        {"selectDevice", 0x10e0001, "", 0x10e0000, "SelectMic|get interface failed"},
        {"selectDevice", 0x10f0001, "", 0x10f0000, "SelectSpeaker|get interface failed"},
        {"notifyWindowDestroyed", 0, R"({"windowId":1})", 0x1050000, "MediaCmdNotifyWindowDestroy|get interface err"},
        {"enableWakeRecord", 0, R"({"status":1})", 0x10e0000, "MediaCmdEnableWakeRecord|get micinterface failed"},
        {"realTimeCalibrate", 0, R"({"position":"1"})", 0x1850000,
         "MediaCmdEnableRealTimeCalibrate|camera ctrl interface is null!"},
        {"stopRealTimeCalibrate", 0, "", 0x1850000, "MediaCmdDisableRealTimeCalibrate|camera_ctrl interface is null"},
    };
    for (const MissingCase &c : cases) {
        ClearCalls();
        {
            std::lock_guard<std::mutex> guard(Svc().lock);
            Svc().noInterface = {c.withheld};
        }
        ClearLines();
        EXPECT_EQ(Run(c.cmd, c.deviceId, c.json), -1) << c.cmd;
        EXPECT_TRUE(Svc().Calls().empty()) << c.cmd;
        EXPECT_TRUE(HasLine(c.line)) << c.line;
    }
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        Svc().noInterface.clear();
    }
    Release(encoding);
}

struct MemberCase {
    const char *cmd;
    uint32_t deviceId;
    const char *json;
    std::vector<const char *> lines;
};

TEST_F(DeviceCmdTest, MissingMemberOrBadTextFailsWithoutADeviceCall)
{
    const MemberCase cases[] = {
        {"wallpapeprLoadfiled", 0, "x", {"MediaCmdWallpaperSetParam|GetJsonValue failed"}},
        {"speakerPlayCompound", 0, "{}", {"params not in json", "MediaCmdPlayCompound|json param invalid!"}},
        {"speakerPlayCompound", 0, R"({"params":{"cycle":0}})", {"playFileName not in json", "json param invalid!"}},
        {"speakerPlayCompound", 0, R"({"params":{"playFileName":1}})", {"cycle not in json"}},
        {"speakerPlayCompound", 0, R"({"params":{"playFileName":1,"cycle":4}})",
         {"cycle type value [4] is out of valid type range [0 - 3]", "json param invalid!"}},
        {"speakerPlayCompound", 0, R"({"params":{"playFileName":1,"cycle":-1}})",
         {"cycle type value [-1] is out of valid type range [0 - 3]"}},
        {"cameraCtrl", 0, "not json", {"MediaCmdCameraCtrl|init camera parameters failed!"}},
        {"videoSourceCtrl", 0, R"({"params":{}})", {"MediaCmdVideoSoruceCtrl|state is not in json"}},
        {"videoSourceCtrl", 0, R"({"state":1})", {"state is not in json"}},
        {"videoSourceCtrl", 0, R"({"params":{"state":2}})", {"video source state invalide:2"}},
        {"showMouse", 0, "{}", {"MediaCmdShowMouse|params not in json"}},
        {"cameraMirror", 0, "{}", {"isMirror is not in json"}},
        {"twoStageDial", 0, R"({"params":{"pt":1,"type":"dial_dtmf"}})",
         {"numbers not in json", "MediaCmdTwoStageDial|GetTwoStageDialInfo failed !"}},
        {"twoStageDial", 0, R"({"params":{"pt":1,"type":"DIAL_2833","numbers":"1"}})", {"no correct type value."}},
        {"twoStageDial", 0, R"({"params":{"type":"dial_dtmf","numbers":"1"}})", {"pt not in json"}},
        {"twoStageDial", 0, R"({"params":{"pt":1,"numbers":"1"}})", {"type not in json"}},
        {"twoStageDial", 0, R"({"pt":1})", {"params not in json"}},
        {"setSpeakerMute", 0, "{}", {"isMute is not in json"}},
        {"setMicMute", 0, "{}", {"MediaCmdSetMicMute|isMute is not in json"}},
        {"byomCtrl", 0, R"({"ctrlParam":1,"type":2})", {"deviceId is not in json"}},
        {"byomCtrl", 0, R"({"deviceId":1,"type":2})", {"ctrlParam is not in json"}},
        {"byomCtrl", 0, R"({"ctrlParam":1,"deviceId":2})", {"type is not in json"}},
        {"enableDirector", 0, "{}", {"MediaCmdEnableDirector|enable is not in json"}},
        {"InitializeDevice", 0, "x", {"MediaCmdInitializeDevice|GetJsonValue failed!"}},
        {"enableDevice", 0x10e0001, "{}", {"MediaCmdEnableDevice|enable is not in json"}},
        {"enableDevice", 0x1010001, R"({"enable":true})", {"invalid type 0x1010000 of id 0x1010001"}},
        {"activateDevice", 0x10e0001, "{}", {"MediaCmdActivateDevice|enable is not in json"}},
        {"activateDevice", 0x11a0001, R"({"enable":true})", {"MediaCmdActivateDevice|invalid type 0x11a0000"}},
        {"enableHalfScreen", 0, "{}", {"state is not in json"}},
        {"setVolume", 0x10f0001, R"({"params":{}})", {"volume is not in json"}},
        {"setVolume", 0x10f0001, R"({"volume":1})", {"volume is not in json"}},
        {"setVolume", 0x1990001, R"({"params":{"volume":1}})", {"MediaGetDevTypeById|get media failed, devType:0x1990000"}},
        {"enableByomSr", 0, R"({"param":{}})", {"No isEnable!"}},
        {"enableByomSr", 0, R"({"params":{"isEnable":true}})", {"MediaCmdEnableByomSr|No param!"}},
        {"enableByomSr", 0, "x", {"MediaCmdEnableByomSr|GetJsonValue failed!"}},
        {"setProjectionCode", 0, R"({"params":{}})", {"no projectionCode!"}},
        {"setProjectionCode", 0, R"({"param":{}})", {"MediaCmdSetProjectionCode|No param!"}},
        {"selectDevice", 0x1010001, "", {"MediaCmdSelectDevice|invalid type 0x1010000"}},
        {"notifyWindowDestroyed", 0, "{}", {"windowId is not in json"}},
        {"enableWakeRecord", 0, "{}", {"status is not in json"}},
        {"realTimeCalibrate", 0, "{}", {"position is not in json"}},
    };
    for (const MemberCase &c : cases) {
        ClearCalls();
        ClearLines();
        EXPECT_EQ(Run(c.cmd, c.deviceId, c.json), -1) << c.cmd << " " << c.json;
        for (const std::string &call : Svc().Calls()) {
            // Making the camera's parameter set is not a device operation.
            EXPECT_EQ(call, "camparam") << c.cmd << " " << c.json;
        }
        for (const char *line : c.lines) {
            EXPECT_TRUE(HasLine(line)) << c.cmd << " " << c.json << ": " << line;
        }
    }
}

TEST_F(DeviceCmdTest, CameraControlWithoutParameterSetFails)
{
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        Svc().noCameraParams = true;
    }
    EXPECT_EQ(Run("cameraCtrl", 0, "{}"), -1);
    EXPECT_EQ(Svc().Calls(), std::vector<std::string>{"camparam"});
}

TEST_F(DeviceCmdTest, InitializeDeviceSkipsAbsentMedia)
{
    // No media is registered under the wired-source type's neighbour; the six types here are.
    EXPECT_EQ(Run("InitializeDevice", 0, "{}"), 0);
    EXPECT_TRUE(HasLine("MediaCmdInitializeDevice|initialize device."));
    EXPECT_FALSE(HasLine("no such media"));
    ClearCalls();
    EXPECT_EQ(Run("InitializeDevice", 0, "x"), -1);
    EXPECT_TRUE(Svc().Calls().empty());
}

TEST_F(DeviceCmdTest, ShowMouseMovesTheMouseDecodingStream)
{
    MediaStream *mouse = Stream(0x40d0000, {});
    MediaStream *display = Stream(0x41a0000, {0x1120000});
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(display, nullptr);

    // Showing the local mouse stops the decoding stream first.
    ClearCalls();
    EXPECT_EQ(Run("showMouse", 0, R"({"show":true})"), 0);
    EXPECT_EQ(Svc().Calls(), (std::vector<std::string>{"stop 0x40d0000", "startmouse"}));
    EXPECT_TRUE(HasLine("MediaCmdShowMouse|stop mouse dec stream"));

    // Hiding it restarts the decoding only for a running display of the wireless input.
    ClearCalls();
    EXPECT_EQ(Run("showMouse", 0, R"({"show":false})"), 0);
    EXPECT_EQ(Svc().Calls(), std::vector<std::string>{"stopmouse"});

    OnServer([display] { (void)display->Start(); });
    ClearCalls();
    Result("stopmouse", 9);
    EXPECT_EQ(Run("showMouse", 0, R"({"show":false})"), 9);
    EXPECT_EQ(Svc().Calls(), (std::vector<std::string>{"stopmouse", "start 0x40d0000"}));
    EXPECT_TRUE(HasLine("MediaCmdShowMouse|start mouse dec stream"));

    // A running display of another source does not count.
    MediaStream *other = Stream(0x41a0000, {0x1010000});
    OnServer([display, other] {
        (void)display->Stop();
        (void)other->Start();
    });
    ClearCalls();
    EXPECT_EQ(Run("showMouse", 0, R"({"show":false})"), 9);
    EXPECT_EQ(Svc().Calls(), std::vector<std::string>{"stopmouse"});
    Release(other);
    Release(display);
    Release(mouse);
}

TEST_F(DeviceCmdTest, TwoStageDialNeedsAnEncodingStreamWithAnEncoder)
{
    const std::string json = R"({"params":{"pt":1,"type":"dial_dtmf","numbers":"9"}})";
    EXPECT_EQ(Run("twoStageDial", 0, json), -1);
    EXPECT_TRUE(HasLine("MediaCmdTwoStageDial|Query stream error"));
    MediaStream *bare = Stream(0x4070000, {});
    EXPECT_EQ(Run("twoStageDial", 0, json), -1);
    EXPECT_TRUE(HasLine("MediaCmdTwoStageDial|get audio encoder control failed!"));
    Release(bare);
    MediaStream *encoding = Stream(0x4070000, {kSrvTestAudioEncType});
    Result("dtmf", 3);
    EXPECT_EQ(Run("twoStageDial", 0, json), -1);
    EXPECT_TRUE(HasLine("MediaCmdTwoStageDial|MediaCmdTwoStageDial failed!"));
    Release(encoding);
}

TEST_F(DeviceCmdTest, EnableDirectorWritesTheDecimalFlag)
{
    StartConfigService();
    EXPECT_EQ(Run("enableDirector", 0, R"({"enable":true})"), 0);
    EXPECT_EQ(MediaConfigGetValue("Ai.DirectorEnableInExclusiveFunction"), "1");
    EXPECT_EQ(Run("enableDirector", 0, R"({"enable":false})"), 0);
    EXPECT_EQ(MediaConfigGetValue("Ai.DirectorEnableInExclusiveFunction"), "0");
    EXPECT_TRUE(HasLine("update enableDirector success, [1]"));
}

} // namespace
} // namespace server_test
