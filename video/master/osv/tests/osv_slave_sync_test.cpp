// The heartbeat between master and slave on the real task queues: a test task "VLKSYNC" stands
// in for both ends' sync task, hands what it receives to the real handler (or drops the requests
// to play a silent slave), and the heartbeat's one-second wait is a gate the test opens cycle by
// cycle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "buffer_queue_internal.h"
#include "device_info_internal.h"
#include "osv_eptz.h"
#include "osv_fake_vlink_access.h"
#include "osv_mouse.h"
#include "osv_port_cfg_internal.h"
#include "vyra_video_buffer.h"
#include "master_test_support.h"
#include "osv_slave_sync.h"
#include "osv_util.h"
#include "video_bus_fixture.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_refuse_threads.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

// The heartbeat's wait: each entry is one finished cycle; it returns when the test allows the
// next cycle, or at once when the gate is open.
struct CycleGate {
    std::mutex lock;
    std::condition_variable cond;
    uint32_t entered = 0u;
    uint32_t allowed = 0u;
    bool open = false;
};
CycleGate g_gate;

void GateSleep(uint32_t)
{
    std::unique_lock<std::mutex> g(g_gate.lock);
    g_gate.entered += 1u;
    const uint32_t me = g_gate.entered;
    g_gate.cond.notify_all();
    g_gate.cond.wait(g, [me] { return g_gate.open || g_gate.allowed >= me; });
}

void NoMonotonic(struct timespec *now)
{
    std::memset(now, 0, sizeof *now);
}
void NoTimeOfDay(OsTimeEx *now)
{
    std::memset(now, 0, sizeof *now);
}
const OsvClock kGateClock{NoMonotonic, NoTimeOfDay, GateSleep};

// What the stand-in sync task saw.
struct SyncTaskLog {
    std::mutex lock;
    std::condition_variable cond;
    uint32_t requests = 0u;
    uint32_t answers = 0u;
    uint32_t others = 0u;
    int otherResult = -1;
    JBXV_S_MESSAGE lastRequest{};
};
SyncTaskLog g_seen;
std::atomic<bool> g_answer{true};
// On a slave, answers go to the master's task: the test does not let them count here.
std::atomic<bool> g_countAnswers{true};

int SyncStandIn(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    (void)ParseSimpleMsg(msg, &m);
    int ret = 0;
    if (m.usMsgID == VIDEO_REQUEST_HEARTBEAT) {
        if (g_answer.load()) {
            ret = VyraSlaveSyncMsgHandler(msg);
        }
        std::lock_guard<std::mutex> g(g_seen.lock);
        g_seen.requests += 1u;
        g_seen.lastRequest = m;
    } else if (m.usMsgID == VIDEO_RESPONE_HEARTBEAT) {
        if (g_countAnswers.load()) {
            ret = VyraSlaveSyncMsgHandler(msg);
        }
        std::lock_guard<std::mutex> g(g_seen.lock);
        g_seen.answers += 1u;
    } else {
        ret = VyraSlaveSyncMsgHandler(msg);
        std::lock_guard<std::mutex> g(g_seen.lock);
        g_seen.others += 1u;
        g_seen.otherResult = ret;
    }
    g_seen.cond.notify_all();
    return ret;
}

template <typename Pred>
bool WaitSeen(Pred pred)
{
    std::unique_lock<std::mutex> g(g_seen.lock);
    return g_seen.cond.wait_for(g, std::chrono::seconds(20), [&] { return pred(g_seen); });
}

class OsvSlaveSyncTest : public video_master_test::VideoBusTest {
protected:
    void SetUp() override
    {
        VideoBusTest::SetUp();
        // An instance another test made (any slave-path call makes one) carries that test's
        // processor ids: each test here starts from none.
        ProcessSync::ClearInstance();
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(InitVideoConfigPath(dir_.path()), 0);
        OSV_InitialLogRecord();
        {
            std::lock_guard<std::mutex> g(g_gate.lock);
            g_gate.entered = 0u;
            g_gate.allowed = 0u;
            g_gate.open = false;
        }
        {
            std::lock_guard<std::mutex> g(g_seen.lock);
            g_seen.requests = 0u;
            g_seen.answers = 0u;
            g_seen.others = 0u;
            g_seen.otherResult = -1;
        }
        g_answer.store(true);
        g_countAnswers.store(true);
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        // No answer may reach a fresh instance after this test.
        g_answer.store(false);
        {
            std::lock_guard<std::mutex> g(g_gate.lock);
            g_gate.open = true;
        }
        g_gate.cond.notify_all();
        ProcessSync::ClearInstance();
        OsvClockSeam().store(&OsvDefaultClock());
        ResetBufferQueues();
        video_master_test::StopCapture();
        VideoDeviceInfoSeamReset();
        VideoBusTest::TearDown();
    }
    void Terminal(const std::string &attrs)
    {
        video_master_test::WriteText(dir_.path() + "/" + VIDEO_TERMINAL_INFO_FILE,
                                     "<t terminal=\"201\"" + attrs +
                                         "><c isMaster=\"true\">0</c><c isMaster=\"false\">5</c></t>");
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    }
    static void WaitCycles(uint32_t n)
    {
        std::unique_lock<std::mutex> g(g_gate.lock);
        ASSERT_TRUE(g_gate.cond.wait_for(g, std::chrono::seconds(20), [n] { return g_gate.entered >= n; })) << n;
    }
    static void NextCycle()
    {
        {
            std::lock_guard<std::mutex> g(g_gate.lock);
            g_gate.allowed += 1u;
        }
        g_gate.cond.notify_all();
    }
    static size_t Count(const char *text) { return video_master_test::Lines().Count(text); }
    vyra::test::TempDir dir_;
};

// The master's heartbeat thread refused by the system: the instance is made without an
// exception leaving it, the slave is never taken for alive, and the instance goes again.
TEST(OsvSlaveSyncStart, ARefusedHeartbeatThreadLeavesTheSlaveNotNormal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(vyra::test::RefuseNewThreads());
            {
                ProcessSync sync(true, 0u, 1u);
                EXPECT_FALSE(sync.IsSlaveNormal());
            }
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OsvSlaveSyncTest, AnswersKeepTheSlaveAliveSilenceLosesItInTheFourthCycle)
{
    Terminal("");
    vyra::test::BusTask sync("VLKSYNC", 64u, SyncStandIn);
    ASSERT_EQ(sync.RegResult(), OS_MSG_OK);
    OsvClockSeam().store(&kGateClock);
    ASSERT_EQ(SlaveSyncInit(), 0);
    // Three answered cycles: alive, and the counters are never reset.
    for (uint32_t cycle = 1u; cycle <= 3u; ++cycle) {
        WaitCycles(cycle);
        ASSERT_TRUE(WaitSeen([cycle](const SyncTaskLog &s) { return s.answers >= cycle; }));
        EXPECT_EQ(IsSlaveNormal(), 1) << cycle;
        if (cycle == 3u) {
            // Silent from the next request on: the heartbeat sends it as soon as the cycle
            // ends, so the stand-in must stop answering before.
            g_answer.store(false);
        }
        NextCycle();
    }
    {
        std::lock_guard<std::mutex> g(g_seen.lock);
        EXPECT_EQ(g_seen.lastRequest.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
        EXPECT_EQ(g_seen.lastRequest.usSubMsgID, 0u);
        EXPECT_EQ(g_seen.lastRequest.ulParam1, 0u);
        EXPECT_EQ(g_seen.lastRequest.ulParam2, 0u);
    }
    // Requests of cycles 4, 5 and 6 go unanswered: still alive.
    for (uint32_t cycle = 4u; cycle <= 6u; ++cycle) {
        WaitCycles(cycle);
        EXPECT_EQ(IsSlaveNormal(), 1) << cycle;
        NextCycle();
    }
    // The fourth request after the last answer: lost, said once.
    WaitCycles(7u);
    EXPECT_EQ(IsSlaveNormal(), 0);
    EXPECT_EQ(Count("Missing Slave Signal!"), 1u);
    for (uint32_t cycle = 8u; cycle <= 11u; ++cycle) {
        NextCycle();
        WaitCycles(cycle);
    }
    EXPECT_EQ(IsSlaveNormal(), 0);
    EXPECT_EQ(Count("Missing Slave Signal!"), 1u);
    // The first answer after the reset makes it alive again.
    g_answer.store(true);
    NextCycle();
    WaitCycles(12u);
    ASSERT_TRUE(WaitSeen([](const SyncTaskLog &s) { return s.answers >= 4u; }));
    EXPECT_EQ(IsSlaveNormal(), 1);
    EXPECT_EQ(Count("Missing Slave Signal!"), 1u);
}

TEST_F(OsvSlaveSyncTest, OtherMessagesAreRefused)
{
    Terminal("");
    vyra::test::BusTask sync("VLKSYNC", 64u, SyncStandIn);
    ASSERT_EQ(sync.RegResult(), OS_MSG_OK);
    TagJbxvSmsg m;
    std::memset(&m, 0, sizeof m);
    m.ulBuffType = 24u;
    m.usMsgID = 0x4033u;
    ASSERT_EQ(JBXV_SendMsg(0u, TASKIDX_VCTL, 0u, TASKIDX_VLKSYNC, m), 0);
    ASSERT_TRUE(WaitSeen([](const SyncTaskLog &s) { return s.others >= 1u; }));
    EXPECT_EQ(g_seen.otherResult, 1);
    EXPECT_EQ(Count("receive unregister msg! srcTask[1], MsgId[0x4033]."), 1u);
    EXPECT_EQ(VyraSlaveSyncMsgHandler(nullptr), 1);
    EXPECT_EQ(Count("null pMessage!"), 1u);
    // The empty configuration agent.
    EXPECT_EQ(OsvAgentViVoConfigTask(nullptr), 0);
    EXPECT_EQ(OsvAgentViVoConfigMsgHandler(nullptr), 0);
}

TEST_F(OsvSlaveSyncTest, ASlaveProcessAnswersButSendsNoHeartbeat)
{
    Terminal(" current_chip=\"5\"");
    ASSERT_EQ(VyraVideoGetCpuId(), 5u);
    vyra::test::BusTask sync("VLKSYNC", 64u, SyncStandIn);
    ASSERT_EQ(sync.RegResult(), OS_MSG_OK);
    OsvClockSeam().store(&kGateClock);
    g_countAnswers.store(false);
    EXPECT_EQ(IsSlaveNormal(), 0);
    // A master's request is answered to the master's sync task.
    TagJbxvSmsg m;
    std::memset(&m, 0, sizeof m);
    m.ulBuffType = 24u;
    m.usMsgID = static_cast<uint16_t>(VIDEO_REQUEST_HEARTBEAT);
    ASSERT_EQ(JBXV_SendMsg(0u, TASKIDX_VIO, 5u, TASKIDX_VLKSYNC, m), 0);
    ASSERT_TRUE(WaitSeen([](const SyncTaskLog &s) { return s.answers >= 1u; }));
    std::lock_guard<std::mutex> g(g_seen.lock);
    EXPECT_EQ(g_seen.requests, 1u);
    std::lock_guard<std::mutex> gate(g_gate.lock);
    EXPECT_EQ(g_gate.entered, 0u);
    EXPECT_EQ(IsSlaveNormal(), 0);
}

// Without a slave the requests cannot be sent: only traced, and the slave never reads alive.
TEST_F(OsvSlaveSyncTest, NoSlaveSendsFailQuietly)
{
    video_master_test::WriteText(dir_.path() + "/" + VIDEO_TERMINAL_INFO_FILE,
                                 "<t terminal=\"201\"><c isMaster=\"true\">0</c></t>");
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    vyra::test::BusTask sync("VLKSYNC", 64u, SyncStandIn);
    ASSERT_EQ(sync.RegResult(), OS_MSG_OK);
    OsvClockSeam().store(&kGateClock);
    EXPECT_EQ(IsSlaveNormal(), 0);
    for (uint32_t cycle = 1u; cycle <= 5u; ++cycle) {
        WaitCycles(cycle);
        NextCycle();
    }
    EXPECT_EQ(IsSlaveNormal(), 0);
    EXPECT_EQ(Count("Missing Slave Signal!"), 0u);
    EXPECT_GE(Count("MSC msg failed! VIDEO_REQUEST_HEARTBEAT:ret[0x1]."), 5u);
    // Nothing looped back to the local sync task.
    std::lock_guard<std::mutex> g(g_seen.lock);
    EXPECT_EQ(g_seen.requests, 0u);
}

// Dropping the instance while its heartbeat waits out a cycle ends the wait at once.
TEST_F(OsvSlaveSyncTest, DroppingTheInstanceEndsTheCycleWait)
{
    Terminal("");
    vyra::test::BusTask sync("VLKSYNC", 64u, SyncStandIn);
    ASSERT_EQ(sync.RegResult(), OS_MSG_OK);
    g_answer.store(false);
    EXPECT_EQ(IsSlaveNormal(), 0);
    ASSERT_TRUE(WaitSeen([](const SyncTaskLog &s) { return s.requests >= 1u; }));
    const auto start = std::chrono::steady_clock::now();
    ProcessSync::ClearInstance();
    const auto took = std::chrono::steady_clock::now() - start;
    // Well inside the one-second cycle even on a loaded machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 700);
}

// What the slave's task VLKS received: the message and the record its buffer carried.
struct VlksLog {
    std::mutex lock;
    std::condition_variable cond;
    std::vector<JBXV_S_MESSAGE> msgs;
    std::vector<OsvMouseSfRect> rects;
};
VlksLog g_vlks;

int VlksStandIn(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    if (ParseSimpleMsg(msg, &m) != 0) {
        return 1;
    }
    OsvMouseSfRect r;
    std::memset(&r, 0, sizeof r);
    if (m.ulParam1 != 0u) {
        std::memcpy(&r, reinterpret_cast<const void *>(m.ulParam1), sizeof r);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(m.ulParam1),
                                         JBXV_GetHeapSizeByBuffType(OSV_MOUSE_RECT_BUFF_TYPE), OSV_MOUSE_RECT_BUFF_TYPE,
                                         __func__, __LINE__);
    }
    std::lock_guard<std::mutex> g(g_vlks.lock);
    g_vlks.msgs.push_back(m);
    g_vlks.rects.push_back(r);
    g_vlks.cond.notify_all();
    return 0;
}

// A slave mouse goes to the slave's task only while the heartbeat reads the slave alive.
TEST_F(OsvSlaveSyncTest, SlaveMouseSentOnlyWhileTheSlaveIsAlive)
{
    Terminal("");
    const std::string queue = dir_.path() + "/" + JBXV_MEM_QUEUE_FILE;
    video_master_test::WriteText(queue, "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">"
                                        "<item name=\"QMOUSE\"><a>1</a><b>19</b><c>4</c><d>128</d><e>0</e></item>"
                                        "</platform></video_memmory_queue>");
    ASSERT_EQ(VyraVideoInitMemQueue(queue.c_str(), static_cast<uint32_t>(queue.size())), 0);
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    ASSERT_EQ(OSV_InitMouseCfg(), 0);
    {
        std::lock_guard<std::mutex> g(g_vlks.lock);
        g_vlks.msgs.clear();
        g_vlks.rects.clear();
    }
    vyra::test::BusTask sync("VLKSYNC", 64u, SyncStandIn);
    vyra::test::BusTask vlks("VLKS", 64u, VlksStandIn);
    ASSERT_EQ(sync.RegResult(), OS_MSG_OK);
    ASSERT_EQ(vlks.RegResult(), OS_MSG_OK);
    OsvClockSeam().store(&kGateClock);
    g_answer.store(false);
    OsvMouseSfRect r;
    std::memset(&r, 0, sizeof r);
    r.enable = 1u;
    r.mouseCpuId = 5u;
    r.decCpuId = 4u;
    r.mouseSize = 32u;
    r.x = 11;
    EXPECT_EQ(OS_SetMouseSfRect(3u, &r), 1);
    EXPECT_EQ(Count("msc sync abnormal! can't set slave !"), 1u);
    WaitCycles(1u);
    g_answer.store(true);
    NextCycle();
    ASSERT_TRUE(WaitSeen([](const SyncTaskLog &s) { return s.answers >= 1u; }));
    ASSERT_EQ(IsSlaveNormal(), 1);
    ASSERT_EQ(OS_SetMouseSfRect(3u, &r), 0);
    std::unique_lock<std::mutex> g(g_vlks.lock);
    ASSERT_TRUE(g_vlks.cond.wait_for(g, std::chrono::seconds(20), [] { return !g_vlks.msgs.empty(); }));
    const JBXV_S_MESSAGE &m = g_vlks.msgs[0];
    EXPECT_EQ(m.usMsgID, OSV_MSG_SLAVE_MOUSE_RECT);
    EXPECT_EQ(m.usSubMsgID, 3u);
    EXPECT_EQ(m.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
    EXPECT_EQ(m.ulParam2, sizeof(OsvMouseSfRect));
    OsvMouseSfRect want = r;
    want.decCpuMark = 105u;
    EXPECT_EQ(std::memcmp(&g_vlks.rects[0], &want, sizeof want), 0);
    EXPECT_EQ(Count("slave mouseDecCpuId is change! oldId is [0], newId is [4]."), 1u);
}

// What the slave's task VLKS received.
struct SlaveLog {
    std::mutex lock;
    std::condition_variable cond;
    std::vector<JBXV_S_MESSAGE> msgs;
    std::vector<uint32_t> receivers;
};
SlaveLog g_slave;

int SlaveStandIn(TagMsgBlock *msg, uint32_t receiver)
{
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    if (ParseSimpleMsg(msg, &m) != 0) {
        return 1;
    }
    std::lock_guard<std::mutex> g(g_slave.lock);
    g_slave.msgs.push_back(m);
    g_slave.receivers.push_back(receiver);
    g_slave.cond.notify_all();
    return 0;
}
int VlksEptzStandIn(TagMsgBlock *msg)
{
    return SlaveStandIn(msg, TASKIDX_VLKS);
}

size_t WaitSlaveMsgs(size_t n)
{
    std::unique_lock<std::mutex> g(g_slave.lock);
    (void)g_slave.cond.wait_for(g, std::chrono::seconds(20), [n] { return g_slave.msgs.size() >= n; });
    return g_slave.msgs.size();
}

// With the slave alive the camera requests of input 67 and the anti-jitter switch go to the
// slave's task as their records say, speed and anti-jitter are also set here; the overlay is
// handed to the send path.
TEST_F(OsvSlaveSyncTest, CameraAndOverlayRequestsGoToTheLiveSlave)
{
    ASSERT_NE(osv_test::FakeVlink::Handle(), nullptr);
    osv_test::FakeVlink::Reset();
    Terminal("");
    const std::string queue = dir_.path() + "/" + JBXV_MEM_QUEUE_FILE;
    video_master_test::WriteText(queue, "<video_memmory_queue terminal=\"201\"><platform chip=\"0\">"
                                        "<item name=\"QOVERLAY\"><a>1</a><b>21</b><c>4</c><d>1024</d><e>0</e></item>"
                                        "</platform></video_memmory_queue>");
    ASSERT_EQ(VyraVideoInitMemQueue(queue.c_str(), static_cast<uint32_t>(queue.size())), 0);
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    ASSERT_EQ(OsvInitViblendCfg(), 0);
    OsvSetInitStatus(true);
    {
        std::lock_guard<std::mutex> g(g_slave.lock);
        g_slave.msgs.clear();
        g_slave.receivers.clear();
    }
    vyra::test::BusTask sync("VLKSYNC", 64u, SyncStandIn);
    vyra::test::BusTask vlks("VLKS", 64u, VlksEptzStandIn);
    ASSERT_EQ(sync.RegResult(), OS_MSG_OK);
    ASSERT_EQ(vlks.RegResult(), OS_MSG_OK);
    OsvClockSeam().store(&kGateClock);
    g_answer.store(true);
    ASSERT_EQ(IsSlaveNormal(), 0);
    WaitCycles(1u);
    NextCycle();
    ASSERT_TRUE(WaitSeen([](const SyncTaskLog &s) { return s.answers >= 1u; }));
    ASSERT_EQ(IsSlaveNormal(), 1);

    const uint32_t rect[4] = {0, 0, 10, 10};
    // Refusals before anything is sent.
    EXPECT_EQ(OsvSetEptzZoomParam(5u, 9u), 1);
    EXPECT_EQ(Count("invalid viPort[5]."), 1u);
    EXPECT_EQ(Count("SetEptzAbsParam2Slave failed! viPort[5]."), 1u);
    EXPECT_EQ(OsvSetEptzMoveCmd(67u, rect, 9u), 1);
    EXPECT_EQ(Count("invalid move[9]! viPort[67]."), 1u);
    EXPECT_EQ(OsvSetEptzSpeedCmd(67u, 3u), 1);
    EXPECT_EQ(Count("SetEptzMoveSpeed2Slave failed! viPort[67]."), 1u);
    EXPECT_EQ(osv_test::FakeVlink::CallOrder(), "");

    struct Row {
        int (*send)();
        uint32_t id, sub, p1, p2, receiver;
    };
    const Row rows[] = {
        {[] { return OsvSetEptzPanTiltParam(67u, 11u); }, OSV_MSG_EPTZ_PAN_TILT, 67u, 11u, 0u, TASKIDX_VLKS},
        {[] { return OsvSetEptzZoomParam(67u, 12u); }, OSV_MSG_EPTZ_ZOOM, 67u, 12u, 0u, TASKIDX_VLKS},
        {[] {
             const uint32_t r[4] = {0, 0, 10, 10};
             return OsvSetEptzMoveCmd(67u, r, 6u);
         },
         OSV_MSG_EPTZ_MOVE, 67u, 6u, 0u, TASKIDX_VLKS},
        {[] { return OsvSetEptzSpeedCmd(67u, 2u); }, OSV_MSG_EPTZ_MOVE_SPEED, 67u, 2u, 0u, TASKIDX_VLKS},
        {[] { return OsvSetDecAntiJitterSwitch(4u, 1u); }, OSV_MSG_DEC_ANTI_JITTER, 0u, 4u, 1u, TASKIDX_VLKS},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        ASSERT_EQ(r.send(), 0) << i;
        ASSERT_EQ(WaitSlaveMsgs(i + 1u), i + 1u) << i;
        std::lock_guard<std::mutex> g(g_slave.lock);
        const JBXV_S_MESSAGE &m = g_slave.msgs[i];
        EXPECT_EQ(m.usMsgID, r.id) << i;
        EXPECT_EQ(m.usSubMsgID, r.sub) << i;
        EXPECT_EQ(m.ulParam1, r.p1) << i;
        EXPECT_EQ(m.ulParam2, r.p2) << i;
        EXPECT_EQ(m.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO)) << i;
        EXPECT_EQ(g_slave.receivers[i], r.receiver) << i;
    }
    // The speed went to the slave and was set here too; anti-jitter here and on the slave.
    EXPECT_EQ(osv_test::FakeVlink::Count("VyraVideoSetEptzMoveSpeed"), 1u);
    EXPECT_EQ(osv_test::FakeVlink::Arg("VyraVideoSetEptzMoveSpeed", 1), 2u);
    EXPECT_EQ(osv_test::FakeVlink::Count("VyraVideoSetDecAntiJitterStatus"), 1u);
    EXPECT_EQ(osv_test::FakeVlink::Count("VyraVideoSetEptzMove"), 0u);
    EXPECT_EQ(Count("request slave to set  Dec AntiJitter end, ret[0]."), 1u);

    // The overlay: 40 bytes of head and 100 of data in one type-21 buffer.
    std::vector<uint8_t> rec(OSV_OVERLAY_HEAD_LEN + 100u);
    OsvOverlayCfg head;
    std::memset(&head, 0, sizeof head);
    head.enable = 1u;
    head.refreshData = 1u;
    head.id = 7u;
    head.overlayType = 2u;
    head.w = 64u;
    head.h = 32u;
    head.L = 1u;
    head.T = 2u;
    head.R = 65u;
    head.B = 34u;
    head.dataLen = 100u;
    std::memcpy(rec.data(), &head, sizeof head);
    for (size_t i = 0; i < 100u; ++i) {
        rec[OSV_OVERLAY_HEAD_LEN + i] = static_cast<uint8_t>(i * 3u + 1u);
    }
    const auto *cfgRec = reinterpret_cast<const OsvOverlayCfg *>(rec.data());
    // The runtime's send path takes this message id as its own local large-data request: it
    // accepts and drops it, handing the buffer back. Five sends through a pool of four show
    // that every buffer went back.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(OsvSetOverlayConfig(0u, cfgRec), 0) << i;
    }
    EXPECT_EQ(Count("JBXV_GET_BUFFER error!"), 0u);
    EXPECT_EQ(OSV_GetOverlayCfgCnt(), 5u);
    EXPECT_EQ(OsvGetOverlayParamByIdx(0)->id, 7u);
    EXPECT_EQ(OsvGetOverlayParamByIdx(0)->B, 34u);
    EXPECT_EQ(Count("banner: inEngNo[0] enable[1] refreshData[1] refreshParam[0] id[7] overlayType[2] w[64] h[32] "
                    "L[1] T[2] R[65] B[34]"),
              10u);
    // More data than the buffer type holds: refused, nothing counted or sent.
    std::vector<uint8_t> big(OSV_OVERLAY_HEAD_LEN + 1024u);
    head.dataLen = 1024u - OSV_OVERLAY_HEAD_LEN + 1u;
    std::memcpy(big.data(), &head, sizeof head);
    EXPECT_EQ(OsvSetOverlayConfig(0u, reinterpret_cast<const OsvOverlayCfg *>(big.data())), 1);
    head.dataLen = 0xFFFFFFFFu;
    std::memcpy(big.data(), &head, sizeof head);
    EXPECT_EQ(OsvSetOverlayConfig(0u, reinterpret_cast<const OsvOverlayCfg *>(big.data())), 1);
    EXPECT_EQ(OSV_GetOverlayCfgCnt(), 5u);
    OsvSetInitStatus(false);
    osv_test::FakeVlink::Reset();
}

}  // namespace
