// Camera configuration at start (preset migration, one start-up per camera port) and on change,
// against the real configuration service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config_service_fixture.h"
#include "master_test_support.h"
#include "video_config_internal.h"
#include "video_service_internal.h"
#include "vyra_video_config.h"
#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm.h"

namespace {

using video_master_test::Change;
using video_master_test::CfgGet;
using video_master_test::CfgSet;
using video_master_test::CfgSetInstances;
using video_master_test::ConfigServiceTest;
using video_master_test::Lines;
using video_master_test::Neighbours;

const char kMarker[] = "Video.Viport0.Prepos0.0";

std::string OldKey(uint32_t vi, uint32_t p)
{
    return "Video.Viport" + std::to_string(vi) + ".Prepos" + std::to_string(p);
}

std::string NewKey(uint32_t id)
{
    return "Video.Camera.Local.Prepos" + std::to_string(id);
}

// An old preset in use: value i is 100 + i, value 2 is 1.
std::vector<std::string> OldInUse()
{
    std::vector<std::string> v;
    for (uint32_t i = 0; i < VIDEO_PRESET_VALUE_NUM; ++i) {
        v.push_back(std::to_string(i == 2u ? 1u : 100u + i));
    }
    return v;
}

std::vector<std::string> Zeros(bool inUse)
{
    std::vector<std::string> v(VIDEO_PRESET_VALUE_NUM, "0");
    v[6] = inUse ? "1" : "0";
    return v;
}

void WaitBootThreads()
{
    for (int i = 0; i < 20000 && VideoCamBootThreadsRunning() != 0u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(VideoCamBootThreadsRunning(), 0u);
}

class CameraConfigTest : public ConfigServiceTest {
protected:
    void SetUp() override
    {
        ConfigServiceTest::SetUp();
        Neighbours().Text("VideoInPortName", 0, "Inner");
        Neighbours().Text("VideoInPortName", 2, "Ptz");
        // The external camera of port 2 reports the type it is configured with.
        Neighbours().Text("VdmGetCamType", 2, "cam2");
    }
    // Old presets and current presets as a scenario needs them.
    static void Presets(const std::vector<std::pair<uint32_t, uint32_t>> &old, uint32_t currentInUse,
                        const std::string &marker)
    {
        for (uint32_t vi = 0; vi < 9u; ++vi) {
            for (uint32_t p = 0; p < 30u; ++p) {
                bool use = std::find(old.begin(), old.end(), std::make_pair(vi, p)) != old.end();
                if (use || (vi < 3u && p < 6u)) {
                    CfgSetInstances(OldKey(vi, p), use ? OldInUse() : Zeros(false));
                }
            }
        }
        for (uint32_t id = 0; id < VIDEO_PRESET_ID_NUM; ++id) {
            CfgSetInstances(NewKey(id), Zeros(id < currentInUse));
        }
        CfgSet(kMarker, marker);
    }
};

TEST_F(CameraConfigTest, MarkerDoneStartsOnlyTheCameraPorts)
{
    Presets({{0, 3}}, 0, "255");
    VyraVideoDealCamBootInit();
    WaitBootThreads();
    EXPECT_TRUE(Lines().Contains("Prepos Not Trans!"));
    EXPECT_EQ(CfgGet(NewKey(0) + ".6"), "0");
    // Ports 0 (inner camera), 2 (PTZF) and 12 (USB) start; the others stay untouched.
    for (uint32_t port = 0; port < VIDEO_CAM_PORT_NUM; ++port) {
        SCOPED_TRACE(port);
        bool camera = port == 0u || port == 2u || port == 12u;
        EXPECT_EQ(VideoCamPortStateFlags(port), camera ? 5u : 0u);
    }
    for (uint32_t port : {0u, 2u, 12u}) {
        EXPECT_TRUE(Lines().Contains("CamInitPre begin viPort[" + std::to_string(port) + "]")) << port;
        EXPECT_TRUE(Lines().Contains("CamPtzfCtrl viPort:[" + std::to_string(port) + "]")) << port;
    }
    EXPECT_EQ(Neighbours().Calls("VdmPtzfRun").size(), 3u);
}

TEST_F(CameraConfigTest, OldPresetsMoveToTheFreeIds)
{
    Presets({{0, 3}, {2, 0}}, 2, "0");
    VyraVideoDealCamBootInit();
    WaitBootThreads();
    EXPECT_TRUE(Lines().Contains("preposId [0] has been used!"));
    EXPECT_TRUE(Lines().Contains("preposId [1] has been used!"));
    EXPECT_EQ(CfgGet(kMarker), "255");
    // (vi 0, p 3) became id 2 with counter 0; (vi 2, p 0) id 3 with counter 1.
    const struct {
        uint32_t id;
        uint32_t vi;
        const char *title;
        const char *name;
        bool eptz;
    } moved[] = {{2u, 0u, "Inner.0", "Inner", true}, {3u, 2u, "Ptz.1", "Ptz", false}};
    for (const auto &m : moved) {
        SCOPED_TRACE(m.id);
        const std::string key = NewKey(m.id);
        EXPECT_EQ(CfgGet(key + ".0"), "41");
        EXPECT_EQ(CfgGet(key + ".1"), std::to_string(m.vi));
        EXPECT_EQ(CfgGet(key + ".2"), m.title);
        EXPECT_EQ(CfgGet(key + ".3"), m.name);
        EXPECT_EQ(CfgGet(key + ".5"), "0");
        EXPECT_EQ(CfgGet(key + ".6"), "1");
        EXPECT_EQ(CfgGet(key + ".7"), "101");
        EXPECT_EQ(CfgGet(key + ".8"), "103");
        EXPECT_EQ(CfgGet(key + ".36"), "131");
        // The electronic-PTZ inner camera copies its position into 37..40.
        EXPECT_EQ(CfgGet(key + ".37"), m.eptz ? "126" : "132");
        EXPECT_EQ(CfgGet(key + ".38"), m.eptz ? "127" : "133");
        EXPECT_EQ(CfgGet(key + ".39"), m.eptz ? "124" : "134");
        EXPECT_EQ(CfgGet(key + ".40"), m.eptz ? "125" : "135");
    }
    EXPECT_EQ(CfgGet(NewKey(4) + ".6"), "0");
}

TEST_F(CameraConfigTest, AllIdsTakenDropsThePresetAndStillMarks)
{
    Presets({{1, 5}}, VIDEO_PRESET_ID_NUM, "7");
    VyraVideoDealCamBootInit();
    WaitBootThreads();
    EXPECT_TRUE(Lines().Contains("preposId [31] has been used!"));
    EXPECT_FALSE(Lines().Contains("new preposId"));
    EXPECT_EQ(CfgGet(kMarker), "255");
}

std::mutex g_bootSleepLock;
uint32_t g_bootSleeps = 0;
void CountBootSleep(uint32_t)
{
    std::lock_guard<std::mutex> g(g_bootSleepLock);
    ++g_bootSleeps;
}

TEST_F(CameraConfigTest, PortStartUpOutcomes)
{
    EXPECT_EQ(VyraVideoCamBootInit(16u), 1);
    EXPECT_TRUE(Lines().Contains("CamBootInit, viPort[16] is invalid"));
    // A failing preparation (the camera refuses its type) fails a camera port, not a USB camera.
    Neighbours().Answer("VdmSetCamType", 1);
    EXPECT_EQ(VyraVideoCamBootInit(2u), -1);
    EXPECT_EQ(VideoCamPortStateFlags(2u), 7u);
    EXPECT_EQ(VyraVideoCamBootInit(12u), 0);
    EXPECT_EQ(VideoCamPortStateFlags(12u), 5u);
    // A port whose configuration cannot be read is tried three times, a second apart.
    CfgSet("Mediactrl.Vi.viport4.comId", "x");
    (void)VideoServiceSeamSetSleep(CountBootSleep);
    g_bootSleeps = 0;
    EXPECT_EQ(VyraVideoCamBootInit(4u), -1);
    EXPECT_EQ(g_bootSleeps, 3u);
    EXPECT_TRUE(Lines().Contains("VideoConfigGetCamInfo fail viPort:[4]!"));
    CfgSet("Mediactrl.Vi.viport4.comId", "4");
    // The move speed.
    uint32_t speed = 0;
    EXPECT_EQ(VideoConfigGetCamMvSpeed(4u, &speed), 0);
    EXPECT_EQ(speed, 3u);
    CfgSet("Mediactrl.Vi.viport4.camSpeed", "-2");
    speed = 9;
    EXPECT_EQ(VideoConfigGetCamMvSpeed(4u, &speed), 1);
    EXPECT_EQ(speed, 9u);
    CfgSet("Mediactrl.Vi.viport4.camSpeed", "3");
    EXPECT_EQ(VideoConfigSetCamType(4u, "cam-x"), 0);
    EXPECT_EQ(CfgGet("Mediactrl.Vi.viport4.camType"), "cam-x");
    CfgSet("Mediactrl.Vi.viport4.camType", "cam4");
}

TEST_F(CameraConfigTest, ComIdAndTypeChanges)
{
    EXPECT_EQ(VideoConfigGetViPortByCfgName(102, "MEDIACTRL.VI.VIPORT12.COMID"), 12u);
    EXPECT_EQ(VideoConfigGetViPortByCfgName(103, "Mediactrl.Vi.viport12.comId"), 16u);
    EXPECT_EQ(VideoConfigGetViPortByCfgName(103, "Mediactrl.Vi.viport1.camType"), 1u);
    const struct {
        const char *key;
        const char *value;
        int result;
    } comIds[] = {
        {"Mediactrl.Vi.viport12.comId", "3", 0},  // not started: nothing more to do
        {"Mediactrl.Vi.viport3.comId", "7", 1},   // not a USB camera
        {"Mediactrl.Vi.viport12.comId", "7", 0},  // a USB camera takes any id
        {"Mediactrl.Vi.viport3.comId", "abc", 1},
        {"Video.Other", "1", 1},
    };
    for (const auto &c : comIds) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Change ch{c.key, {{c.value, 255}}, {}, {}};
        EXPECT_EQ(VideoConfigComIdChanged(102, ch.Get()), c.result);
    }
    EXPECT_TRUE(Lines().Contains("viPort[3] camCtrlId[7] is invalid"));
    EXPECT_FALSE(Lines().Contains("CamInitPre begin"));
    // A started port prepares its camera again and applies its parameters when active.
    ASSERT_EQ(VyraVideoCamBootInit(2u), 0);
    Neighbours().Reset();
    Neighbours().Answer("VdmGetViPortStatus", 1);
    Neighbours().Text("VdmGetCamType", 2, "cam2");
    Change two{"Mediactrl.Vi.viport2.comId", {{"2", 255}}, {}, {}};
    EXPECT_EQ(VideoConfigComIdChanged(102, two.Get()), 0);
    EXPECT_TRUE(Lines().Contains("CamInitPre begin viPort[2] camCtrlId[2] camType[cam2]"));
    auto handed = Neighbours().Calls("VdmSetCamType");
    ASSERT_EQ(handed.size(), 1u);  // one try
    EXPECT_EQ(handed[0].args[0], 2);
    EXPECT_EQ(handed[0].text, "cam2");
    EXPECT_EQ(Neighbours().Calls("VyraVideoVdmSetCamParam").size(), 1u);
    Neighbours().Answer("VdmSetCamType", 3);
    EXPECT_EQ(VideoConfigComIdChanged(102, two.Get()), -1);
    // Type changes.
    Neighbours().Reset();
    Neighbours().Answer("VdmGetViPortStatus", 1);
    Change empty{"Mediactrl.Vi.viport2.camType", {{"", 255}}, {}, {}};
    EXPECT_EQ(VideoConfigCamTypeChanged(103, empty.Get()), -1);
    EXPECT_TRUE(Neighbours().Calls("VdmSetCamType").empty());
    // The camera reports a type of its own: stored, and the parameters pushed again.
    Neighbours().Text("VdmGetCamType", 2, "newcam-2");
    Change type{"Mediactrl.Vi.viport2.camType", {{"newcam", 255}}, {}, {}};
    EXPECT_EQ(VideoConfigCamTypeChanged(103, type.Get()), 0);
    auto set = Neighbours().Calls("VdmSetCamType");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].args[0], 2);
    EXPECT_EQ(set[0].text, "newcam");
    EXPECT_EQ(CfgGet("Mediactrl.Vi.viport2.camType"), "newcam-2");
    EXPECT_EQ(Neighbours().Calls("VyraVideoVdmSetCamParam").size(), 1u);
    CfgSet("Mediactrl.Vi.viport2.camType", "cam2");
    Change notStarted{"Mediactrl.Vi.viport5.camType", {{"newcam", 255}}, {}, {}};
    EXPECT_EQ(VideoConfigCamTypeChanged(103, notStarted.Get()), 1);  // COM id 9 on a non-USB port
    Change noValues{"Mediactrl.Vi.viport2.camType", {}, {}, {}};
    EXPECT_EQ(VideoConfigCamTypeChanged(103, noValues.Get()), 1);
}

TEST_F(CameraConfigTest, SleepSendsOnePowerCommandPerComId)
{
    CfgSet("Mediactrl.Vi.viport0.comId", "1");
    CfgSet("Mediactrl.Vi.viport1.comId", "1");
    VideoOmDevmEventCallback(VIDEO_DEVM_EVENT_CAM_SLEEP, 0, 0, nullptr);
    auto power = Neighbours().Calls("VideoVdmSetPower");
    std::vector<std::pair<int64_t, int64_t>> got;
    for (const auto &c : power) {
        got.emplace_back(c.args[0], c.args[1]);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, int64_t>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    EXPECT_TRUE(Lines().Contains("SetPower ViPort[0] camCtrlId[1] power[0] ret[0]"));
    EXPECT_TRUE(Lines().Contains("Sleep VideoVdmSetPower"));
    CfgSet("Mediactrl.Vi.viport0.comId", "0");
    CfgSet("Mediactrl.Vi.viport1.comId", "1");
    Neighbours().Reset();
    VideoOmDevmEventCallback(VIDEO_DEVM_EVENT_CAM_AWAKE, 0, 0, nullptr);
    EXPECT_EQ(Neighbours().Calls("VideoVdmSetPower").size(), 5u);
    EXPECT_TRUE(Lines().Contains("Awake VideoVdmSetPower"));
}

TEST_F(CameraConfigTest, GroupedParameters)
{
    // Port 2's stored parameters: 10 times the position.
    for (uint32_t m = 0; m < VIDEO_CAM_PARAM_NUM; ++m) {
        CfgSet(std::string(VideoCamParamKey(m)) + ".2", std::to_string(10 * m));
    }
    const struct {
        uint32_t mode;
        int32_t value;
        std::vector<std::pair<int64_t, int64_t>> sent;
    } cases[] = {
        {6, 1, {{6, 1}}},
        {6, 2, {{6, 60}, {7, 70}, {8, 80}}},
        {1, 0, {{1, 0}}},
        {1, 3, {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}},
        {9, 4, {{9, 90}, {10, 100}, {11, 110}, {12, 120}, {13, 130}, {14, 140}}},
        {16, 4, {{16, 160}, {17, 170}, {18, 180}}},
        {16, 3, {{16, 3}}},
        {21, 2, {{21, 2}}},
    };
    const VideoCamInfo cam{2u, 2u, "cam2"};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.value));
        Neighbours().Reset();
        EXPECT_EQ(VideoConfigSetCamParamGroup(&cam, c.mode, c.value), 0);
        std::vector<std::pair<int64_t, int64_t>> sent;
        for (const auto &s : Neighbours().Calls("VyraVideoVdmSetCamParamOne")) {
            EXPECT_EQ(s.args[0], 2);
            sent.emplace_back(s.args[2], s.args[3]);
        }
        EXPECT_EQ(sent, c.sent);
    }
    // A failing command does not stop the group.
    Neighbours().Reset();
    Neighbours().Answer("VyraVideoVdmSetCamParamOne", 1);
    EXPECT_EQ(VideoConfigSetCamParamGroup(&cam, 6, 2), 1);
    EXPECT_EQ(Neighbours().Calls("VyraVideoVdmSetCamParamOne").size(), 3u);
    EXPECT_TRUE(Lines().Contains("SetCamParamGroup fail viPort:[2]!"));
    // A stored value that is not a number fails the read.
    CfgSet("VIDEO.SHARPNESS.2", "abc");
    EXPECT_EQ(VideoConfigSetCamParamGroup(&cam, 6, 2), 1);
    EXPECT_TRUE(Lines().Contains("VideoConfigGetCamParam fail viPort:[2]!"));
    for (uint32_t m = 0; m < VIDEO_CAM_PARAM_NUM; ++m) {
        CfgSet(std::string(VideoCamParamKey(m)) + ".2", "0");
    }
}

// The start-time thread, the camera port threads, the change handlers (as the configuration
// client's notification thread runs them) and the version report (as the device-management
// client's thread runs it) at the same time: what they share are single words (the main stream
// source, the compatibility flag, the port flags) and the port locks.
TEST_F(CameraConfigTest, StartTimeCameraChangeAndReportThreadsTogether)
{
    Presets({}, 0, "255");
    Neighbours().Answer("VideoInPortStatus", 1);
    std::thread start([] { (void)VideoOmConfigInitThread(nullptr); });
    std::thread cameras([] { VyraVideoDealCamBootInit(); });
    std::thread changes([] {
        Change src3{"Mediactrl.Vi.mainStreamSrc", {{"3", 255}}, {}, {}};
        Change src8{"Mediactrl.Vi.mainStreamSrc", {{"8", 255}}, {}, {}};
        Change on{"Video.ViEdidCompatibilityMode", {{"1", 8}}, {}, {}};
        Change off{"Video.ViEdidCompatibilityMode", {{"0", 8}}, {}, {}};
        Change type{"Mediactrl.Vi.viport2.camType", {{"cam2", 255}}, {}, {}};
        for (int i = 0; i < 40; ++i) {
            (void)VideoConfigViSetMainStreamSrc(101, (i % 2 != 0 ? src3 : src8).Get());
            (void)VyraVideoSetViEdidCompatibilityMode(112, (i % 3 != 0 ? on : off).Get());
            (void)VideoConfigCamTypeChanged(103, type.Get());
        }
    });
    std::thread report([] {
        for (int i = 0; i < 40; ++i) {
            VyraVideoQueryCamVersion();
        }
    });
    start.join();
    cameras.join();
    changes.join();
    report.join();
    WaitBootThreads();
    for (uint32_t port : {0u, 2u, 12u}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(VideoCamPortStateFlags(port), 5u);
    }
    const uint32_t src = VideoConfigGetMainStreamSrcPort();
    EXPECT_TRUE(src == 3u || src == 8u) << src;
    EXPECT_EQ(Neighbours().Calls("VideoTpConfig").size(), 1u);
}

// The names of this process's threads.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto &t : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

bool HasThread(const std::string &name)
{
    auto names = ThreadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Task VDM's entry as the task run starts it: its thread name and timing lines, the camera
// start-up before its ready report (which completes the count here and reaches VCTL), its loop
// serving the task's queue and its end when the task leaves the bus.
TEST_F(CameraConfigTest, VdmEntryStartsTheCamerasReportsAndLoops)
{
    Presets({}, 0, "255");
    VideoServiceSeamResetReady();
    VideoServiceSeamSetStartedCount(1u);
    ASSERT_EQ(OsMsgRegTask("VDM", 1024u, JbxvVdmMsgHandler), OS_MSG_OK);
    std::thread vdm([] { EXPECT_EQ(JbxvVdmTask(nullptr), 0); });
    auto in = video_master_test::VctlInbox().WaitCount(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].parsed.usMsgID, VIDEO_ALL_TASK_READY_MSG);
    // The end line follows the report; the loop runs on the task's own named thread.
    bool looping = false;
    for (int i = 0; i < 30000 && !looping; ++i) {
        looping = Lines().Contains("Vdm_End]") && HasThread("VDM_TASK");
        if (!looping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(looping);
    // The camera ports were started before the report.
    EXPECT_TRUE(Lines().Contains("Prepos Not Trans!"));
    EXPECT_TRUE(Lines().Contains("VyraVideoDealCamBootInit"));
    EXPECT_TRUE(Lines().Contains("----------Vdm Init OK------------"));
    EXPECT_TRUE(Lines().Contains("Vdm_Beg]"));
    // An unparsable message (a copied buffer of a type that has no heap) is dropped.
    Lines().Clear();
    VyraVideoWireMsg wire{static_cast<uint32_t>(TASKIDX_VCTL), VIDEO_CAMCTRL_CAM_PROCESS, 0u,
                          VYRA_VIDEO_SLAVE_DATA_MARKER, 999u};
    TagMsgBlock raw;
    std::memset(&raw, 0, sizeof raw);
    raw.data = &wire;
    raw.dataLen = sizeof wire;
    EXPECT_EQ(JbxvVdmMsgHandler(&raw), 1);
    EXPECT_TRUE(Lines().Contains("failed to parse or adapt message."));
    (void)OsMsgUnregTask(nullptr, 0, "VDM");
    vdm.join();
    EXPECT_TRUE(Lines().Contains("exit Vdm task!."));
    WaitBootThreads();
    VideoServiceSeamSetStartedCount(0u);
    VideoServiceSeamResetReady();
}

}  // namespace
