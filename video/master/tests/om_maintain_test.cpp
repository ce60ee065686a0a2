// Device-management events through the real device-management client, the camera version
// report, and the camera inspection item through the real inspection client, run by a test task
// standing for the inspection service.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <thread>

#include "config_service_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_config_internal.h"
#include "video_service_internal.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_inspect_client.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_config.h"

namespace {

using video_master_test::CfgSet;
using video_master_test::ConfigServiceTest;
using video_master_test::Lines;
using video_master_test::Neighbours;
using video_master_test::Received;

class OmMaintainTest : public ConfigServiceTest {};

std::mutex g_cfgLock;
std::condition_variable g_cfgCond;
std::vector<Received> g_vlkscfg;
int VlkscfgStandIn(TagMsgBlock *msg)
{
    Received r;
    std::memcpy(&r.head, msg, sizeof r.head);
    std::memset(&r.parsed, 0, sizeof r.parsed);
    r.parseResult = ParseSimpleMsg(msg, &r.parsed);
    std::lock_guard<std::mutex> g(g_cfgLock);
    g_vlkscfg.push_back(r);
    g_cfgCond.notify_all();
    return 0;
}

TEST_F(OmMaintainTest, DeviceManagementEventsThroughTheClient)
{
    // Started again (a second start of the main control) and re-registered after a restart of
    // the device-management service: each event is still served once.
    VideoOmMaintanceInit();
    VideoOmMaintanceInit();
    VideoRegisterOmDevm();
    EXPECT_FALSE(Lines().Contains("VyraOmDevmClientInit fail"));
    EXPECT_TRUE(Lines().Contains("omdevm restart ret=0"));
    vyra::test::BusTask vlkscfg("VLKSCFG", 64u, VlkscfgStandIn);
    ASSERT_EQ(vlkscfg.RegResult(), OS_MSG_OK);
    // The client hands its events to every registered callback.
    NotifyCallBackProcess(VIDEO_DEVM_EVENT_PRIVACY_COVER_CLOSE, 0, 0, nullptr);
    {
        std::unique_lock<std::mutex> g(g_cfgLock);
        ASSERT_TRUE(g_cfgCond.wait_for(g, std::chrono::seconds(20), [] { return !g_vlkscfg.empty(); }));
        EXPECT_EQ(g_vlkscfg[0].parseResult, 0);
        EXPECT_EQ(g_vlkscfg[0].parsed.usMsgID, OSV_E_MSG_CAMERA_PRIVACY_COVER_CLOSE);
        EXPECT_EQ(g_vlkscfg[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
        EXPECT_STREQ(g_vlkscfg[0].head.recvProcName, "VIDEO");
    }
    vlkscfg.Stop();
    // Without its receiver the send fails and says so.
    NotifyCallBackProcess(VIDEO_DEVM_EVENT_PRIVACY_COVER_CLOSE, 0, 0, nullptr);
    EXPECT_TRUE(Lines().Contains("MSC msg failed! OSV_E_MSG_CAMERA_PRIVACY_COVER_CLOSE:ret[0x1]."));
    // Another event does nothing.
    Lines().Clear();
    Neighbours().Reset();
    NotifyCallBackProcess(12u, 0, 0, nullptr);
    EXPECT_TRUE(Neighbours().Calls().empty());
    EXPECT_EQ(Lines().Count("VideoVdmSetPower"), 0u);
    NotifyCallBackProcess(VIDEO_DEVM_EVENT_CAM_SLEEP, 0, 0, nullptr);
    EXPECT_EQ(Neighbours().Calls("VideoVdmSetPower").size(), 5u);
}

std::mutex g_probeLock;
std::condition_variable g_probeCond;
std::vector<std::array<uint32_t, 3>> g_probeSeen;
void DevmProbe(uint32_t cbId, uint32_t param1, uint32_t param2, void *)
{
    std::lock_guard<std::mutex> g(g_probeLock);
    g_probeSeen.push_back({cbId, param1, param2});
    g_probeCond.notify_all();
}

// What reaches the service over the bus: the client turns the device-management notice (bus
// event 29) into its callback id 1, which is none of the service's events; the service's own
// event numbers reach it only through the client's dispatch (above).
TEST_F(OmMaintainTest, BusNoticeReachesTheCallbackAsTheClientMapsIt)
{
    VideoOmMaintanceInit();
    static std::once_flag probe;
    std::call_once(probe, [] { VyraOmDevmNotifyCallback(DevmProbe); });
    {
        std::lock_guard<std::mutex> g(g_probeLock);
        g_probeSeen.clear();
    }
    Neighbours().Reset();
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    ASSERT_EQ(OsMsgGetProcName(msg.recvProcName, sizeof msg.recvProcName), OS_MSG_OK);
    std::strncpy(msg.recvTaskName, DEVM_CLIENT_TASK_NAME, sizeof msg.recvTaskName - 1u);
    msg.msgId = DEVM_EVENT_DEVM_NOTICE;
    msg.paramNum = 2u;
    msg.params[0] = VIDEO_DEVM_EVENT_CAM_SLEEP;
    msg.params[1] = 7u;
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    std::unique_lock<std::mutex> g(g_probeLock);
    ASSERT_TRUE(g_probeCond.wait_for(g, std::chrono::seconds(30), [] { return !g_probeSeen.empty(); }));
    EXPECT_EQ(g_probeSeen[0], (std::array<uint32_t, 3>{VYRA_OM_DEVM_CB_MSG_DEVM_NOTICE, VIDEO_DEVM_EVENT_CAM_SLEEP, 7u}));
    // The service's callback ran before the probe (registered first) and did nothing.
    EXPECT_TRUE(Neighbours().Calls().empty());
    EXPECT_FALSE(Lines().Contains("Sleep VideoVdmSetPower"));
}

TEST_F(OmMaintainTest, CameraVersionReport)
{
    CfgSet("Mediactrl.Vi.viport1.comId", "2");
    CfgSet("Mediactrl.Vi.viport0.comId", "2");
    // Ports 0, 1 and 3 started (port 3's camera reports its configured type); port 2 active but
    // never started.
    Neighbours().Text("VdmGetCamType", 3, "cam3");
    ASSERT_EQ(VyraVideoCamBootInit(0u), 0);
    ASSERT_EQ(VyraVideoCamBootInit(1u), 0);
    ASSERT_EQ(VyraVideoCamBootInit(3u), 0);
    // Port 0 is a camera port with controllers 2 and 1; controller 1 has a version already.
    VideoInPortRecord *rec = VideoInPortRecordAt(0u);
    ASSERT_NE(rec, nullptr);
    const VyraVideoInPortInfo saved = rec->info;
    rec->info.cameraDeviceType = 1u;
    rec->info.camCtrlPortNum = 2u;
    rec->info.camCtrlPortCap[0] = {2u, 0, "CamA"};
    rec->info.camCtrlPortCap[1] = {1u, 0, "CamB"};
    VideoCamSeamResetTables();
    VyraVideoGetCtrlIdNameMap();
    const VideoCamInfo one{0u, 1u, "cam0"};
    ASSERT_EQ(VyraVideoUpdateOmCamVersion(&one, "V1.0", 0u), 0);
    ASSERT_EQ(VideoCamSeamVersions(), (std::map<int32_t, std::string>{{1, "V1.0"}}));
    Neighbours().Reset();
    Neighbours().Answer("VideoInPortStatus", 1);
    Neighbours().Text("VideoGetCameraVersion", 2, "V2.0");
    VideoOmDevmEventCallback(VIDEO_DEVM_EVENT_CAM_VERSION, 0, 0, nullptr);
    // Controller 2 reported under its name; controller 1, not reported, removed.
    EXPECT_EQ(VideoCamSeamVersions(), (std::map<int32_t, std::string>{{2, "V2.0"}}));
    EXPECT_TRUE(Lines().Contains("OmDevmRem camCtrlId[1] name[CamB]"));
    EXPECT_TRUE(Lines().Contains("COM has update viPort[3] com[3]"));
    EXPECT_TRUE(Lines().Contains("VyraVideoQueryCamVersion fail not init viPort:[2]!"));
    rec->info = saved;
    VideoCamSeamResetTables();
    CfgSet("Mediactrl.Vi.viport0.comId", "0");
    CfgSet("Mediactrl.Vi.viport1.comId", "1");
}

int InspectServiceStandIn(TagMsgBlock *)
{
    return 0;
}

// The inspection service's run request of one item to the video service's client task.
std::vector<uint8_t> RunItem(const char *name)
{
    std::vector<uint8_t> data(INSPECT_RUN_REQUEST_HEAD_LEN + 3u, 0);
    std::strncpy(reinterpret_cast<char *>(data.data()), name, INSPECT_NAME_LEN - 1u);
    uint32_t len = 3u;
    std::memcpy(data.data() + INSPECT_NAME_LEN, &len, 4);
    std::memcpy(data.data() + INSPECT_RUN_REQUEST_HEAD_LEN, "{}", 3);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    (void)OsMsgGetProcName(msg.recvProcName, sizeof msg.recvProcName);
    std::strncpy(msg.recvTaskName, INSPECT_CLIENT_TASK_NAME, sizeof msg.recvTaskName - 1u);
    msg.msgId = INSPECT_MSG_RUN_ITEM;
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    TagMsgBlock *resp = nullptr;
    std::vector<uint8_t> out;
    if (OsMsgSynSend(&msg, &resp, 5000) == OS_MSG_OK && resp != nullptr) {
        const auto *b = static_cast<const uint8_t *>(resp->data);
        if (b != nullptr) {
            out.assign(b, b + resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return out;
}

TEST_F(OmMaintainTest, CameraInspectionItem)
{
    // Another terminal type registers no item.
    VideoServiceSeamSetVdmTerminal(100u, 2u);
    VyraVideoInspectionInit();
    EXPECT_FALSE(Lines().Contains("[VideoRegInspect] Reg Inspect success!"));
    VideoServiceSeamSetVdmTerminal(201u, 2u);
    vyra::test::BusTask service(INSPECT_SERVER_TASK_NAME, 64u, InspectServiceStandIn);
    ASSERT_EQ(service.RegResult(), OS_MSG_OK);
    VyraVideoInspectionInit();
    ASSERT_TRUE(Lines().Contains("[VideoRegInspect] Reg Inspect success!"));

    const struct {
        std::string inner;
        std::string external;
        std::string detail;
    } cases[] = {
        {"", "", ""},
        {"IN-1;", "", "IN-1;"},
        {"IN-1;", "EX-3;", "IN-1;EX-3;"},
        {"", std::string(600, 'v'), std::string(511, 'v')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.detail.size());
        Lines().Clear();
        Neighbours().Reset();
        Neighbours().Text("VideoGetCameraVersion", 0, c.inner);
        Neighbours().Text("VideoGetCameraVersion", 3, c.external);
        std::vector<uint8_t> reply = RunItem("video_inspect_camera_ctrl");
        ASSERT_EQ(reply.size(), INSPECT_RESULT_LEN);
        const auto *r = reinterpret_cast<const InspectItemResult *>(reply.data());
        EXPECT_STREQ(r->result, "success");
        EXPECT_EQ(std::string(r->detail), c.detail);
        EXPECT_TRUE(Lines().Contains(c.detail.empty() ? "Inspect Camera Control, result = success : device empty."
                                                      : "Inspect Camera Control, result = success : "));
    }
    // A query that fails contributes no text, whatever it left behind.
    Lines().Clear();
    Neighbours().Reset();
    Neighbours().Text("VideoGetCameraVersion", 0, "IN-1;");
    Neighbours().Text("VideoGetCameraVersion", 3, "EX-3;");
    Neighbours().Answer("VideoGetCameraVersion", 1);
    std::vector<uint8_t> failed = RunItem("video_inspect_camera_ctrl");
    ASSERT_EQ(failed.size(), INSPECT_RESULT_LEN);
    EXPECT_STREQ(reinterpret_cast<const InspectItemResult *>(failed.data())->detail, "");
    EXPECT_TRUE(Lines().Contains("no inner camera"));
    EXPECT_TRUE(Lines().Contains("no external camera"));
    EXPECT_TRUE(Lines().Contains("Inspect Camera Control, result = success : device empty."));
    // The restart on a new inspection service stops and starts the client on this terminal.
    Lines().Clear();
    TagMsgBlock started;
    std::memset(&started, 0, sizeof started);
    std::strcpy(started.sendProcName, "ominspect");
    EXPECT_EQ(JBXV_CommonHandler(&started), 0);
    EXPECT_TRUE(Lines().Contains("VyraOmInspectClientUnInit ret=0"));
    EXPECT_TRUE(Lines().Contains("[VideoRegInspect] Reg Inspect success!"));
    EXPECT_EQ(RunItem("video_inspect_camera_ctrl").size(), INSPECT_RESULT_LEN);
    // ... and changes nothing on another terminal type.
    VideoServiceSeamSetVdmTerminal(100u, 2u);
    Lines().Clear();
    EXPECT_EQ(JBXV_CommonHandler(&started), 0);
    EXPECT_FALSE(Lines().Contains("VyraOmInspectClientUnInit"));
    EXPECT_FALSE(Lines().Contains("Reg Inspect success!"));
}

}  // namespace
