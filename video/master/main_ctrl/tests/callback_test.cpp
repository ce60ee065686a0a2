// The client's callback record handed to the switch, the window-report callback registered
// with the capture graph, and the snapshot request through a real advanced shared-memory queue.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "osvideo_seam.h"
#include "switch_seam.h"
#include "video_client_internal.h"
#include "vio_seam.h"
#include "vyra_os_queue.h"
#include "vyra_video_interface.h"
#include "vyra_video_main_ctrl.h"

namespace {

using main_ctrl_test::DealSetCallbackFrom;
using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using video_master_test::Lines;

std::mutex g_lock;
std::vector<VyraVideoCallback> g_kept;
uint32_t KeepCallback(const VyraVideoCallback *record)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_kept.push_back(*record);
    return 0u;
}
size_t Kept()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_kept.size();
}

void Rtp()
{
}
void Rtp2()
{
}

class CallbackTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        std::lock_guard<std::mutex> g(g_lock);
        g_kept.clear();
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        VideoSwitchSeamTable().setCallback = nullptr;
        MainCtrlTest::TearDown();
    }
};

TEST_F(CallbackTest, RecordReachesTheSwitchUnchanged)
{
    VyraVideoCallback cb{};
    cb.readRtpBuffer = Rtp;
    cb.writeRtpBuffer = Rtp2;
    cb.freeRtpBuffer = Rtp;
    // The switch keeps the record itself; a test double then sees it as main control hands it on.
    EXPECT_EQ(VyraVideoSetCallback(cb), VYRA_VIDEO_OK);
    EXPECT_FALSE(Lines().Contains("SwhvSetCallback not built"));
    VyraVideoCallback none{};
    EXPECT_EQ(VyraVideoSetCallback(none), VYRA_VIDEO_OK); // the switch's share queues go back to the pool
    VideoSwitchSeamTable().setCallback = KeepCallback;
    EXPECT_EQ(VyraVideoSetCallback(cb), VYRA_VIDEO_OK);
    ASSERT_EQ(Kept(), 1u);
    EXPECT_EQ(std::memcmp(&g_kept[0], &cb, sizeof cb), 0);
    EXPECT_EQ(g_kept[0].notifyFunc, nullptr);
    // A body shorter than the record.
    VyraVideoNorthMsgHeader h{};
    h.msgId = VYRA_VIDEO_MSG_SET_CALLBACK;
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, &cb, 20u), VYRA_VIDEO_ERR);
    EXPECT_EQ(Kept(), 1u);
}

TEST_F(CallbackTest, RecordFromAnotherProcessIsRefused)
{
    VideoSwitchSeamTable().setCallback = KeepCallback;
    VyraVideoCallback cb{};
    cb.readRtpBuffer = Rtp;
    const uint32_t self = static_cast<uint32_t>(getpid());
    DealSetCallbackFrom(self + 1u, &cb, sizeof cb);
    EXPECT_EQ(Kept(), 0u);
    EXPECT_TRUE(Lines().Contains("refused"));
    DealSetCallbackFrom(self, &cb, sizeof cb);
    EXPECT_EQ(Kept(), 1u);
    // Without a body nothing happens.
    DealSetCallbackFrom(self, nullptr, 0u);
    EXPECT_EQ(Kept(), 1u);
}

std::atomic<VyraVideoWinReportFunc> g_winReport{nullptr};
int BindWinReport(VyraVideoWinReportFunc fn)
{
    g_winReport.store(fn);
    return 0;
}
int Absent(VyraVideoWinReportFunc)
{
    return VYRA_VIDEO_OS_NOT_BOUND;
}

TEST_F(CallbackTest, WindowReportsRegisteredWithTheCaptureGraph)
{
    VideoOsVideoSeamTable().setWinReportCb = Absent;
    EXPECT_EQ(RegisterJbxvToVlinkFunc(), VYRA_VIDEO_OS_NOT_BOUND);
    EXPECT_TRUE(Lines().Contains("RegisterJbxvToVlinkFunc done, ret[-1]"));
    VideoOsVideoSeamTable().setWinReportCb = BindWinReport;
    EXPECT_EQ(RegisterJbxvToVlinkFunc(), 0);
    VideoOsVideoSeamTable().setWinReportCb = nullptr;
    VyraVideoWinReportFunc fn = g_winReport.load();
    ASSERT_NE(fn, nullptr);
    // The capture graph calls it on a thread of its own.
    VyraVideoDisplayWinInfo win{};
    win.viPortId = 7u;
    win.reportType = 0u;
    std::thread graph([&] { EXPECT_EQ(fn(&win), 0); });
    graph.join();
    std::vector<Notified> got = Notifications().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 107u);
}

// Registration names read on another thread while initialisations rewrite them: a reader
// always sees a whole pair.
TEST_F(CallbackTest, NamesReadWhileInitialisationsRewriteThem)
{
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            VyraVideoNorthRegister r;
            JBXV_GetNorthRegister(&r);
            if (r.northProcName[15] != '\0' || r.northTaskName[15] != '\0') {
                ++torn;
            }
            bool ours = std::strcmp(r.northProcName, VYRA_VIDEO_DEFAULT_SERVICE_NAME) == 0;
            bool other = std::strcmp(r.northProcName, "OTHERPROC") == 0;
            if (!ours && !other) {
                ++torn;
            }
        }
    });
    VyraVideoNorthRegister other{};
    std::strcpy(other.northProcName, "OTHERPROC");
    std::strcpy(other.northTaskName, "VAPI");
    VyraVideoNorthMsgHeader h{};
    for (int i = 0; i < 20; ++i) {
        (void)RawRequest(VYRA_VIDEO_MSG_INIT, h, &other, sizeof other, "", "", 0u, 30000u);
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// ---- Snapshot -----------------------------------------------------------------------------------

std::atomic<int> g_captures{0};
std::atomic<uint32_t> g_capIsApp{0xFFu};
std::atomic<uint32_t> g_capParam2{0u};
uint32_t Capture(uint8_t isApp, const VyraVideoSnapshotParam *param, uint32_t param2, uint32_t)
{
    g_capIsApp.store(isApp);
    g_capParam2.store(param2);
    ++g_captures;
    return param->inputId == 99u ? 1u : 0u;
}

class SnapshotTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        std::string name = "vctlsnap" + std::to_string(getpid());
        ASSERT_NE(OsShmAdvancedQueueServerInit(name.c_str()), nullptr);
        OsShmQueueDesc desc{};
        desc.sizeClass = 0u;
        desc.count = 2u;
        ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue_), 0);
        // The test holds the queue: it lives while the service attaches and detaches.
        ASSERT_EQ(OsShmAdvancedInitQueue(queue_, "owner"), 0);
        savedVio_ = VideoVioSeamTable();
        VideoVioSeamTable().getLabelCaptureImg = Capture;
        g_captures.store(0);
    }
    void TearDown() override
    {
        VideoVioSeamTable() = savedVio_;
        (void)OsShmAdvancedQueueDeinit(nullptr);
        MainCtrlTest::TearDown();
    }
    // Attached and detached again: the service's module can attach once more.
    void ExpectDetached()
    {
        EXPECT_EQ(OsShmAdvancedInitQueue(queue_, "VIDEO"), 0);
        EXPECT_EQ(OsShmAdvancedDestroyQueue(queue_, "VIDEO"), 0);
    }
    uint32_t queue_ = 0u;
    VideoVioSeam savedVio_;
};

TEST_F(SnapshotTest, Table)
{
    VyraVideoSnapshotParam p{};
    p.inputId = 3u;
    std::memset(p.appName, 'a', sizeof p.appName);  // no terminator of its own
    const struct {
        uint32_t captureType;
        uint32_t inputId;
        int result;
        int captures;
    } rows[] = {{4u, 3u, 2, 0}, {0u, 3u, 0, 1}, {2u, 3u, 0, 1}, {3u, 99u, 1, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.captureType);
        g_captures.store(0);
        p.captureType = r.captureType;
        p.inputId = r.inputId;
        EXPECT_EQ(VyraVideoGetSnapshot(&p, 5u, queue_), r.result);
        EXPECT_EQ(g_captures.load(), r.captures);
        ExpectDetached();
    }
    // The shared-memory type comes from the header's second parameter; type 2 is an application.
    EXPECT_EQ(g_capParam2.load(), 5u);
    EXPECT_TRUE(Lines().Contains("appName[" + std::string(255, 'a') + "]"));
}

TEST_F(SnapshotTest, ShortBodyAndUnknownQueue)
{
    VyraVideoSnapshotParam p{};
    VyraVideoNorthMsgHeader h{};
    h.msgId = VYRA_VIDEO_MSG_GET_SNAPSHOT;
    h.ulParam1 = queue_;
    // 279 bytes: refused before anything is read or attached.
    std::vector<uint8_t> body(279u, 0x41);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, body.data(), 279u), 2);
    EXPECT_EQ(g_captures.load(), 0);
    ExpectDetached();
    // A queue the service cannot attach: no reply.
    VideoCliSeamSetTimeout(300u);
    EXPECT_EQ(VyraVideoGetSnapshot(&p, 0u, queue_ + 1000u), VYRA_VIDEO_ERR);
    EXPECT_TRUE(Lines().Contains("OsShmAdvancedInitQueue QueHandle[" + std::to_string(queue_ + 1000u) + "] fail"));
    EXPECT_EQ(g_captures.load(), 0);
}

}  // namespace
