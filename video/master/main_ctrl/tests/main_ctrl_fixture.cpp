#include "main_ctrl_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "conf_seam.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_client_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_interface.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_service.h"

namespace main_ctrl_test {

namespace {

std::unique_ptr<vyra::test::TempDir> g_cfg;
std::unique_ptr<vyra::test::BusTask> g_sysctrl;
std::thread g_service;
bool g_busUp = false;
bool g_booted = false;
char g_clientProc[OS_MSG_NAME_LEN] = {};

int SysctrlHandler(TagMsgBlock *)
{
    return 0;
}

uint32_t ConfStarted(uint32_t)
{
    return 0u;
}

uint32_t ConfEnded()
{
    return 0u;
}

int Notify(uint32_t id, void *data, uint32_t length)
{
    Notified n{id, {}};
    if (data != nullptr && length != 0u) {
        const auto *p = static_cast<const uint8_t *>(data);
        n.body.assign(p, p + length);
    }
    Notifications().Add(std::move(n));
    return 0;
}

void WriteConfig()
{
    g_cfg = std::make_unique<vyra::test::TempDir>();
    std::string dir = g_cfg->path() + "/video";
    std::filesystem::create_directories(dir);
    for (const auto &f : std::filesystem::directory_iterator(SHIPPED_VIDEO_CONFIG_DIR)) {
        std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string());
    }
    video_master_test::WriteText(dir + "/vyra_video_start_tasks.xml",
                                 "<video_start_tasks><chip isMaster=\"true\"><tasks><task>VCTL</task></tasks></chip>"
                                 "</video_start_tasks>");
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(g_cfg->path().c_str(), static_cast<uint32_t>(g_cfg->path().size())), 0u);
}

void Boot()
{
    if (g_booted) {
        return;
    }
    VideoConfSeamTable().confStart = ConfStarted;
    VideoConfSeamTable().confEnd = ConfEnded;
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    for (int i = 0; i < 30000 && JBXV_GetVctlReadyFlag() == 0u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(JBXV_GetVctlReadyFlag(), 1u);
    video_master_test::CaptureLines();
    int initRc = VyraVideoInit();
    if (initRc != VYRA_VIDEO_OK) {
        for (const std::string &l : video_master_test::Lines().Lines()) {
            std::printf("%s\n", l.c_str());
        }
    }
    ASSERT_EQ(initRc, VYRA_VIDEO_OK);
    // The service's own all-tasks-ready message comes once every task it started is ready, which
    // may be after VCTL: it is handled before the first test, which counts such messages.
    for (int i = 0; i < 2000 && !video_master_test::Lines().Contains("success notify north, successinit 0"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    VyraVideoCallback cb{};
    cb.notifyFunc = Notify;
    ASSERT_EQ(VyraVideoSetCallback(cb), VYRA_VIDEO_OK);
    g_booted = true;
}

}  // namespace

int MainCtrlTest::ClientInit()
{
    int rc = VyraVideoInit();
    // The client forgets its notification function at every initialisation.
    VyraVideoCallback cb{};
    cb.notifyFunc = Notify;
    (void)VyraVideoSetCallback(cb);
    return rc;
}

namespace {

class Environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_busUp) {
            return;
        }
        // Port notices kept for a client that will never come now: the service's end frees them
        // (the leak check at the program's exit would find them otherwise).
        const bool keep = g_booted;
        if (keep) {
            JbxvMcSeamResetInit();
            const uint8_t body[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, body, sizeof body);
            (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, body, sizeof body);
            EXPECT_EQ(JbxvMcSeamResendCount(), 2u);
        }
        // The bus of the program's process ends every task loop, the service's too.
        (void)OsMsgDestroy(VYRA_VIDEO_DEFAULT_SERVICE_NAME);
        if (g_service.joinable()) {
            g_service.join();
        }
        // VCTL's thread returns its buffers after its loop; the program ends after it.
        for (int i = 0; i < 30000 && JbxvMcSeamTaskEnded() == 0u; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (keep) {
            EXPECT_EQ(JbxvMcSeamTaskEnded(), 1u);
            EXPECT_EQ(JbxvMcSeamResendCount(), 0u) << "kept notices freed at the service's end";
        }
        g_sysctrl.reset();
        (void)OsMsgUninit();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

void NotifyBox::Add(Notified n)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        items_.push_back(std::move(n));
    }
    cond_.notify_all();
}

std::vector<Notified> NotifyBox::WaitCount(size_t n)
{
    std::unique_lock<std::mutex> g(lock_);
    (void)cond_.wait_for(g, std::chrono::seconds(30), [&] { return items_.size() >= n; });
    return items_;
}

void NotifyBox::Clear()
{
    std::lock_guard<std::mutex> g(lock_);
    items_.clear();
}

NotifyBox &Notifications()
{
    static NotifyBox box;
    return box;
}

void MainCtrlTest::SetUpTestSuite()
{
    if (!g_busUp) {
        WriteConfig();
        // The program is the client's process: the media-control process the client names itself
        // after, where its task "VAPI" receives the notifications.
        ASSERT_EQ(OsMsgInit(VYRA_VIDEO_DEFAULT_SERVICE_NAME), OS_MSG_OK);
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        g_busUp = true;
        g_sysctrl = std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler);
        ASSERT_EQ(OsMsgGetProcName(g_clientProc, sizeof g_clientProc), OS_MSG_OK);
        ASSERT_STREQ(g_clientProc, VYRA_VIDEO_DEFAULT_SERVICE_NAME);
    }
}

void MainCtrlTest::SetUp()
{
    Boot();
    ASSERT_TRUE(g_booted);
    video_master_test::CaptureLines();
    VideoCliSeamSetTimeout(0u);
    // The client's exit forgets its notification function; every test starts with it.
    VyraVideoCallback cb{};
    cb.notifyFunc = Notify;
    ASSERT_EQ(VyraVideoSetCallback(cb), VYRA_VIDEO_OK);
    Notifications().Clear();
    // A test that handed over buffer functions leaves the service in callback mode; every test
    // starts in queue mode.
    JbxvMcSeamClearUseCallback();
    JBXV_SetForceStrmType(3u);
    JbxvMcSeamSetClock(nullptr);
    JbxvMcSeamResetCostStat();
    const JbxvQueueTbl *t = JBXV_GetQueueTblPtr();
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        outstanding_[i] = t[i].CurCount;
    }
}

void MainCtrlTest::TearDown()
{
    // Nothing of this test is still on its way through VCTL when the next one starts.
    Barrier();
    // Every buffer a test's messages took is back.
    const JbxvQueueTbl *t = JBXV_GetQueueTblPtr();
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        EXPECT_EQ(t[i].CurCount, outstanding_[i]) << "buffer type " << i;
    }
    VideoCliSeamSetTimeout(0u);
    JbxvMcSeamSetClock(nullptr);
    JBXV_SetForceStrmType(3u);
    video_master_test::StopCapture();
}

void MainCtrlTest::Barrier()
{
    uint8_t body[4] = {};
    VyraVideoNorthMsgHeader h{};
    h.msgId = VYRA_VIDEO_MSG_SET_ANDROID_OBJ;
    VideoCliSeamSetTimeout(0u);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, body, sizeof body), VYRA_VIDEO_OK);
}

const char *MainCtrlTest::ClientProc()
{
    return g_clientProc;
}

std::vector<uint8_t> MainCtrlTest::RawRequest(uint32_t msgId, const VyraVideoNorthMsgHeader &header, const void *body,
                                              uint32_t bodyLen, const char *proc, const char *task, uint32_t pid,
                                              uint32_t waitMs)
{
    std::vector<uint8_t> data(sizeof header + bodyLen);
    std::memcpy(data.data(), &header, sizeof header);
    if (bodyLen != 0u) {
        std::memcpy(data.data() + sizeof header, body, bodyLen);
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msgType = 1u;
    msg.pid = pid;
    (void)std::snprintf(msg.sendProcName, sizeof msg.sendProcName, "%s", proc);
    (void)std::snprintf(msg.sendTaskName, sizeof msg.sendTaskName, "%s", task);
    (void)std::snprintf(msg.recvProcName, sizeof msg.recvProcName, "%s", "VIDEO");
    (void)std::snprintf(msg.recvTaskName, sizeof msg.recvTaskName, "%s", "VCTL");
    msg.msgId = msgId;
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    TagMsgBlock *resp = nullptr;
    std::vector<uint8_t> out;
    if (OsMsgSynSend(&msg, &resp, waitMs) == OS_MSG_OK && resp != nullptr) {
        const auto *p = static_cast<const uint8_t *>(resp->data);
        if (p != nullptr) {
            out.assign(p, p + resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return out;
}

NorthReply NorthRequest(uint32_t id, uint32_t p1, uint32_t p2, const void *body, uint32_t len, uint16_t sub,
                        uint32_t waitMs)
{
    return NorthRequestFrom(MainCtrlTest::ClientProc(), id, p1, p2, body, len, sub, waitMs);
}

void DealSetCallbackFrom(uint32_t pid, VyraVideoCallback *cb, uint32_t len)
{
    VyraVideoNorthMsgHeader h{};
    h.msgId = VYRA_VIDEO_MSG_SET_CALLBACK;
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msgId = VYRA_VIDEO_MSG_SET_CALLBACK;
    msg.pid = pid;
    VideoDealSetCallback(&msg, &h, cb, len);
}

VyraVideoEncParam EncParam(uint32_t codecType, uint32_t payloadType, uint32_t width, uint32_t height,
                           uint32_t bitRate, uint32_t secType)
{
    VyraVideoEncParam p;
    std::memset(&p, 0, sizeof p);
    p.codecType = codecType;
    p.payloadType = payloadType;
    p.width = width;
    p.height = height;
    p.frameRate = 30u;
    p.bitRate = bitRate;
    p.secType = secType;
    const int32_t info[4] = {1, 100, 15, 2};
    std::memcpy(reinterpret_cast<uint8_t *>(&p) + 40, info, sizeof info);
    return p;
}

NorthReply NorthRequestFrom(const char *proc, uint32_t id, uint32_t p1, uint32_t p2, const void *body, uint32_t len,
                            uint16_t sub, uint32_t waitMs)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = static_cast<uint16_t>(id);
    h.uwSubMsgID = sub;
    h.ulParam1 = p1;
    h.ulParam2 = p2;
    std::vector<uint8_t> rsp = MainCtrlTest::RawRequest(id, h, body, len, proc, "VAPI", 0u, waitMs);
    NorthReply r;
    if (rsp.size() >= sizeof h) {
        VyraVideoNorthMsgHeader rh;
        std::memcpy(&rh, rsp.data(), sizeof rh);
        r.answered = true;
        r.result = rh.uwSubMsgID;
        r.data.assign(rsp.begin() + sizeof h, rsp.end());
    }
    return r;
}

void PostBufferToVctl(uint16_t id, uint16_t sub, const std::vector<uint8_t> &bytes)
{
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, static_cast<uint32_t>(bytes.size()), __func__, __LINE__);
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, bytes.data(), bytes.size());
    const TagJbxvSmsg m{1u, JBXV_BUFFER_QMSG, id, sub, reinterpret_cast<uintptr_t>(buf),
                        static_cast<uint32_t>(bytes.size())};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    ASSERT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_VCTL, m), 0);
}

}  // namespace main_ctrl_test
