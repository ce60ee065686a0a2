/*
 * Puts test tasks on the message bus in place of service tasks, sends task messages with pool
 * buffers attached, and waits until a receiver has worked through its queue. What a test task
 * receives goes through RecordMessage into a per-task inbox, which the waits then search. The
 * barriers send an id from a shared counter and look for its trace, either in the captured log
 * lines or in an inbox. The log-based ones therefore need line capture running first.
 */
#include "road_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "master_test_support.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_wait.h"
#include "vyra_video_service.h"
#include "vyra_video_switch.h"

namespace video_master_road {

namespace {
// Shared by all barriers, so two of them never wait on the same id until the range wraps.
std::atomic<uint32_t> g_barrier{0u};

int IgnoreMessage(TagMsgBlock *)
{
    return 0;
}
}  // namespace

void DeleteRoadTimers()
{
    (void)Swhv_DeleteTimer();
    (void)JBXVStmProcCtrlDeleteTimer();
    (void)JBXV_KillStmSend10MSTimer();
    (void)Jbxv_DeleteWallpaperTime();
}

void StartServiceProgram(std::vector<std::unique_ptr<vyra::test::BusTask>> &tasks, const TestTask *list, size_t n)
{
    // A fatal assertion only leaves the function it is in, so the wrapper is needed to stop here
    // when a test task failed to start.
    ASSERT_NO_FATAL_FAILURE(StartTestTasks(tasks, list, n, nullptr));
    video_master_test::CaptureLines();
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
}

void StartTestTasks(std::vector<std::unique_ptr<vyra::test::BusTask>> &tasks, const TestTask *list, size_t n,
                    const char *otherBus)
{
    ASSERT_EQ(OsMsgInit(VYRA_VIDEO_PROC_NAME), OS_MSG_OK);
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
    if (otherBus != nullptr) {
        ASSERT_EQ(OsMsgInit(otherBus), OS_MSG_OK);
    }
    // This task takes the first new place in the vector, so list[i] is not at tasks[i].
    tasks.push_back(std::make_unique<vyra::test::BusTask>(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, IgnoreMessage));
    for (size_t i = 0; i < n; ++i) {
        tasks.push_back(std::make_unique<vyra::test::BusTask>(list[i].name, 10240u, list[i].handler));
        ASSERT_EQ(tasks.back()->RegResult(), OS_MSG_OK) << list[i].name;
    }
}

void SendFromMainCtrl(uint32_t receiver, uint16_t msgId, uint16_t subId, const void *rec, size_t len)
{
    const auto *p = static_cast<const uint8_t *>(rec);
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, Bytes(p, p + len));
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCTL, receiver, msgId, subId, reinterpret_cast<uintptr_t>(b), static_cast<uint32_t>(len),
         JBXV_BUFFER_QMSG);
}

bool WaitForMessage(uint32_t taskIdx, uint16_t msgId)
{
    return vyra::test::WaitFor(
        [taskIdx, msgId] {
            // Items stay in the inbox, so a message from before the call also counts; clear the
            // inbox first to wait for a new one.
            for (const Got &g : InboxOf(taskIdx).Items()) {
                if (g.msg.usMsgID == msgId) {
                    return true;
                }
            }
            return false;
        },
        60000);
}

void PoolCounts::Take()
{
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        outstanding_[i] = Outstanding(i);
    }
}

void PoolCounts::ExpectSame() const
{
    // Buffers still travelling between tasks count as outstanding, so run the barriers before this
    // comparison.
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        EXPECT_EQ(Outstanding(i), outstanding_[i]) << "buffer type " << i;
    }
}

Inbox &InboxOf(uint32_t taskIdx)
{
    // Inserting into a std::map leaves references to its elements valid, so the returned inbox can
    // be used after the lock is released. The lock covers only the lookup.
    static std::map<uint32_t, Inbox> boxes;
    static std::mutex lock;
    std::lock_guard<std::mutex> l(lock);
    return boxes[taskIdx];
}

int RecordMessage(uint32_t taskIdx, TagMsgBlock *m)
{
    Got g;
    std::memset(&g.msg, 0, sizeof g.msg);
    if (ParseSimpleMsg(m, &g.msg) != 0) {
        // A message that does not parse is not recorded, so a wait for it runs into its time
        // limit.
        return 1;
    }
    g.bufType = m->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (g.bufType > JBXV_BUFFER_NULL && g.bufType < JBXV_BUFFER_BUTT && g.msg.ulParam1 != 0u) {
        // The buffer is taken before the message is added, so whoever sees the message can rely on
        // data; ulParam1 still holds the old address and must not be followed.
        g.data = video_master_test::TakeMessageBuffer(g.msg.ulParam1, g.msg.ulParam2, g.bufType);
    }
    InboxOf(taskIdx).Add(std::move(g));
    return 0;
}

uint16_t BarrierId()
{
    // Gives 0x9100 to 0xEFFF; after 24320 calls the ids repeat, and an old line or message could
    // then satisfy a barrier at once.
    return static_cast<uint16_t>(0x9100u + g_barrier.fetch_add(1u) % 0x5F00u);
}

void Send(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType)
{
    TagJbxvSmsg req{};
    // The default JBXV_BUFFER_BUTT gives 0 here, so param1 travels as a plain value.
    req.ulWithData = bufType < JBXV_BUFFER_BUTT ? 1u : 0u;
    req.ulBuffType = bufType;
    req.usMsgID = msgId;
    req.usSubMsgID = subId;
    req.ulParam1 = param1;
    req.ulParam2 = param2;
    ASSERT_EQ(JBXV_SendMsgInSameCpu(sender, receiver, &req), 0);
}

void *TakeBuffer(uint32_t type, const Bytes &bytes)
{
    // Four bytes ask for a buffer of 20; the 16 behind them are not filled here.
    void *b = JBXV_GetBuffer_FuncLine(type, static_cast<uint32_t>(bytes.size() + 16u), __func__, __LINE__);
    if (b != nullptr && !bytes.empty()) {
        std::memcpy(b, bytes.data(), bytes.size());
    }
    return b;
}

void WaitLine(const std::string &line)
{
    ASSERT_TRUE(vyra::test::WaitFor([&] { return video_master_test::Lines().Contains(line); }, 60000)) << line;
}

void SwhvBarrier()
{
    const uint16_t id = BarrierId();
    Send(TASKIDX_VCTL, TASKIDX_SWHV, id, 0u, 0u, 0u);
    // The text must match the service's log exactly, with the id in decimal: 0x9100 appears as
    // 37120.
    WaitLine("Msg ID[" + std::to_string(id) + "] is error!");
}

void VlcmBarrier()
{
    const uint16_t id = BarrierId();
    Send(TASKIDX_COMMON, TASKIDX_VLCM, id, 0u, 0u, 0u);
    // Here the id is logged in hexadecimal, and 1001 is how the sender TASKIDX_COMMON appears.
    char line[64];
    (void)std::snprintf(line, sizeof line, "VLCM recv unknown msg 0x%x from task 1001.", static_cast<unsigned>(id));
    WaitLine(line);
}

void VrmsBarrier()
{
    const uint16_t id = BarrierId();
    Send(TASKIDX_COMMON, TASKIDX_VRMS, id, 0u, 0u, 0u);
    char line[64];
    (void)std::snprintf(line, sizeof line, "VRMS recv unknown msg 0x%x from task 1001.", static_cast<unsigned>(id));
    WaitLine(line);
}

void VspcBarrier()
{
    const uint16_t id = BarrierId();
    Send(TASKIDX_COMMON, TASKIDX_VSPC, id, 0u, 0u, 0u);
    WaitLine("Recv Msg ERR! TaskID = 1001,MsgID = " + std::to_string(id) + ".");
}

void VsprBarrier()
{
    const uint16_t id = BarrierId();
    Send(TASKIDX_COMMON, TASKIDX_VSPR, id, 0u, 0u, 0u);
    // The space after the comma tells this line from the one VspcBarrier waits for.
    WaitLine("Recv Msg ERR! TaskID = 1001, MsgID = " + std::to_string(id) + ".");
}

void CodecBarrier(uint32_t taskIdx)
{
    const uint16_t id = BarrierId();
    Send(TASKIDX_COMMON, taskIdx, id, 0u, 0u, 0u);
    WaitLine(std::string(VyraVideoGetTaskNameByIdx(taskIdx)) + " Recv Msg ERR!,MsgID = " + std::to_string(id) + ".");
}

void VspsVlcmBarrier()
{
    const char *refusal = "ulLenOfSPSendData(4) is less than lenOfSPRTPInfo(16)!";
    // The refusal carries no id, so the count is taken before sending and one more line is the
    // signal.
    const size_t before = video_master_test::Lines().Count(refusal);
    void *b = TakeBuffer(JBXV_BUFFER_QSEE, Bytes{1, 2, 3, 4});
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 0u, reinterpret_cast<uintptr_t>(b), 4u, JBXV_BUFFER_QSEE);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return video_master_test::Lines().Count(refusal) > before; }, 60000));
}

void TestTaskBarrier(uint32_t taskIdx)
{
    const uint16_t id = BarrierId();
    Send(TASKIDX_COMMON, taskIdx, id, 0u, 0u, 0u);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            // RecordMessage logs nothing, so the id is looked for in the inbox instead.
            for (const Got &g : InboxOf(taskIdx).Items()) {
                if (g.msg.usMsgID == id) {
                    return true;
                }
            }
            return false;
        },
        60000));
}

uint32_t Outstanding(uint32_t type)
{
    const JbxvQueueTbl &t = JBXV_GetQueueTblPtr()[type];
    // CurCount is what the pool has left: a length of 256 with 250 left gives 6.
    return t.QLength - t.CurCount;
}

}  // namespace video_master_road
