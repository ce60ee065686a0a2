// The three tasks on the real bus: their start, VSPC's dispatch with its buffer rules, VSPS's
// frames, packets and unknown ids, VSPR's packets, the sends out of the stream processing and
// the one-second timer driven by the service's timer manager ticked by hand.
#include <algorithm>
#include <cstring>
#include <set>

#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "stmproc_fixture.h"
#include "vyra_video_msg_record.h"
#include "timer_seam.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_service.h"
#include "vyra_video_switch.h"

namespace stmproc_test {
namespace {

using video_master_test::Lines;

size_t IndexOf(const std::vector<std::string> &lines, const std::string &part)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(part) != std::string::npos) {
            return i;
        }
    }
    return lines.size();
}

TEST_F(StmProcTest, TasksStartInTheirOrderAndReportReadyOnce)
{
    const std::vector<std::string> &lines = BootLines();
    struct Task {
        const char *name;
        const char *trace;
    };
    const Task tasks[] = {{"VSPC", "###############VSPC task Enter"},
                          {"VSPS", "#####JBXV_VSPSTask enter========"},
                          {"VSPR", "#####JBXV_VSPRTask enter========"}};
    for (const Task &t : tasks) {
        SCOPED_TRACE(t.name);
        const std::string name = t.name;
        const size_t beg = IndexOf(lines, "m:[  " + name + "_Beg]");
        const size_t log = IndexOf(lines, name + " task Enter");
        const size_t trace = IndexOf(lines, t.trace);
        const size_t end = IndexOf(lines, "m:[  " + name + "_End]");
        ASSERT_LT(end, lines.size());
        EXPECT_LT(beg, log);
        EXPECT_LT(log, trace);
        EXPECT_LT(trace, end);
    }
    // No queue was reported ready: each task's wait ran out after its 10000 polls and the task
    // went on; VSPC alone initialised (its recorder and timer exist).
    EXPECT_EQ(BootQueueWaitSleeps(), 3u * 10000u);
    ASSERT_NE(JbxvStmprocGetMsgRecord(), nullptr);
    // The three ready reports: the third made the start-up tell VCTL, once.
    EXPECT_LT(IndexOf(lines, "now = 3, sum = 3"), lines.size());
    EXPECT_EQ(IndexOf(lines, "now = 4"), lines.size());
    uint32_t status = 0u;
    ASSERT_EQ(VyraVideoGetTaskInitStatus("VCTL", &status), 0);
}

struct DispatchCase {
    const char *name;
    uint32_t sender;
    uint16_t msgId;
    bool withBuffer;
    bool removeCodec;
    // What happens: the line VSPC logs (empty: none), whether VCODEC receives the message, and
    // how often the recorder takes it.
    const char *line;
    bool reachesCodec;
    uint32_t recorded;
};

// Every case ends with the buffer it sent back in its pool (checked here and by the fixture).
const DispatchCase kDispatch[] = {
    {"ShortFormatReportRefused", TASKIDX_VCTL, 0x200eu, true, false, "pstDecParams is NULL", false, 1u},
    {"IdOutsideTheTable", TASKIDX_VCODEC, 0x6014u, true, false, "Recv Msg ERR! TaskID = 6,MsgID = 24596.", false, 1u},
    {"ReportOfCodecNotRecorded", TASKIDX_VCODEC, 0x2015u, true, false, "Got null msg pointer.", false, 0u},
    // 0x600e carries two plain numbers.
    {"TypeZeroReachesItsHandler", TASKIDX_VCTL, 0x600eu, false, false, "", true, 1u},
    {"BufferPassesToCodec", TASKIDX_VCTL, 0x600fu, true, false, "", true, 1u},
    {"WallpaperPassesToCodecRecordedTwice", TASKIDX_VCTL, 0x600du, true, false,
     "Receive MSG_APP_STMPROC_SET_WALLPAPER_STM Msg", true, 2u},
    {"WallpaperWithoutRecord", TASKIDX_VCTL, 0x600du, false, false, "msg->ulparam1 is Null!", false, 1u},
    {"FailingHandlerBufferBackOnce", TASKIDX_VCTL, 0x600du, true, true, "fail to Set Wallpaper, msgId 24589", false,
     2u},
};

TEST_F(StmProcTest, VspcDispatchTable)
{
    for (const DispatchCase &c : kDispatch) {
        SCOPED_TRACE(c.name);
        Lines().Clear();
        InboxOf(TASKIDX_VCODEC).Clear();
        if (c.removeCodec) {
            RemoveTestTask(TASKIDX_VCODEC);
        }
        const uint32_t type1Out = Outstanding(JBXV_BUFFER_QMSG);
        const uint32_t recorded = JbxvStmprocGetMsgRecord()->SumCount;
        const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
        void *buf = c.withBuffer ? TakeBuffer(JBXV_BUFFER_QMSG, bytes) : nullptr;
        if (c.withBuffer) {
            ASSERT_NE(buf, nullptr);
            Send(c.sender, TASKIDX_VSPC, c.msgId, 3u, reinterpret_cast<uintptr_t>(buf), 8u, JBXV_BUFFER_QMSG);
        } else {
            Send(c.sender, TASKIDX_VSPC, c.msgId, 3u, 0u, 0u);
        }
        VspcBarrier();
        if (c.line[0] != '\0') {
            EXPECT_EQ(Lines().Count(c.line), 1u);
        }
        // The barrier is recorded too.
        EXPECT_EQ(JbxvStmprocGetMsgRecord()->SumCount - recorded, c.recorded + 1u);
        if (c.reachesCodec) {
            std::vector<Got> got = InboxOf(TASKIDX_VCODEC).WaitCount(1);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
            EXPECT_EQ(got[0].msg.usMsgID, c.msgId);
            EXPECT_EQ(got[0].msg.usSubMsgID, 3u);
            if (c.withBuffer) {
                // Passed on, not copied.
                EXPECT_EQ(got[0].msg.ulParam1, reinterpret_cast<uintptr_t>(buf));
                EXPECT_EQ(got[0].bufType, static_cast<uint32_t>(JBXV_BUFFER_QMSG));
                EXPECT_EQ(got[0].data, bytes);
            }
        } else if (!c.removeCodec) {
            EXPECT_TRUE(InboxOf(TASKIDX_VCODEC).Items().empty());
        }
        EXPECT_EQ(Outstanding(JBXV_BUFFER_QMSG), type1Out);
        EXPECT_FALSE(Lines().Contains("Process failed!"));
    }
}

// VSPC's table as the control messages list it: 32 ids, each with the lock its handler holds.
TEST(StmProcCtrlTable, ThirtyTwoIdsWithTheirLocks)
{
    const std::set<uint16_t> enc = {0x6000, 0x6002, 0x600a};
    const std::set<uint16_t> dec = {0x6001, 0x6003, 0x6004, 0x6009, 0x600b, 0x600c, 0x6016, 0x6018};
    const std::set<uint16_t> built = {0x6000, 0x6001, 0x6002, 0x6003, 0x6004, 0x6005, 0x6006, 0x6007,
                                      0x6008, 0x6009, 0x600a, 0x600b, 0x600c, 0x600d, 0x600e, 0x600f,
                                      0x6011, 0x6012, 0x6013, 0x6015, 0x6016, 0x6017, 0x6018, 0x6019,
                                      0x601a, 0x601b, 0x601c, 0x6022, 0x200e, 0x2015, 0x2016, 0x201a};
    std::set<uint16_t> ids;
    const StmProcCtrlEntry *t = JbxvStmProcCtrlTable();
    for (uint32_t i = 0; i < JBXV_STMPROC_CTRL_MSG_NUM; ++i) {
        SCOPED_TRACE(t[i].name);
        ids.insert(t[i].msgId);
        const StmProcLock want = enc.count(t[i].msgId) != 0u   ? StmProcLock::kEnc
                                 : dec.count(t[i].msgId) != 0u ? StmProcLock::kDec
                                                               : StmProcLock::kNone;
        EXPECT_EQ(t[i].lock, want);
        EXPECT_EQ(t[i].handler != nullptr, built.count(t[i].msgId) != 0u);
        EXPECT_EQ(JbxvStmProcCtrlFind(t[i].msgId), &t[i]);
    }
    EXPECT_EQ(ids.size(), 32u);
    for (uint16_t id : {0x6010, 0x6014, 0x601d, 0x601e, 0x6020, 0x6021, 0x2017, 0x601f}) {
        EXPECT_EQ(JbxvStmProcCtrlFind(id), nullptr) << id;
    }
    EXPECT_TRUE(ids.count(0x6022) != 0u && ids.count(0x200e) != 0u && ids.count(0x201a) != 0u);
}

TEST_F(StmProcTest, TypeOneMessageWithoutBufferDroppedBeforeRecording)
{
    InboxOf(TASKIDX_VCODEC).Clear();
    const uint32_t recorded = JbxvStmprocGetMsgRecord()->SumCount;
    JbxvStmProcMsg msg{};
    msg.ulSenderPid = TASKIDX_VCTL;
    msg.MsgType = 1u;
    msg.udwBufID = JBXV_BUFFER_QMSG;
    msg.usMsgID = 0x600eu;
    msg.ulParam2 = 8u;
    JBXVStmProcCtrlMsgDeal(&msg);
    EXPECT_TRUE(Lines().Contains("stmprocMsg->ulParam1 == NULL! TaskID = 1, MsgID = 24590."));
    EXPECT_EQ(JbxvStmprocGetMsgRecord()->SumCount, recorded);
    // The same id as a message without buffer reaches its handler, which forwards it.
    msg.MsgType = 0u;
    JBXVStmProcCtrlMsgDeal(&msg);
    // VCODEC's inbox also takes what the running tasks send it on their own (a channel an earlier
    // test left open, the one-second timer): only this message's forwards count.
    const auto forwards = [](const std::vector<Got> &items) {
        return std::count_if(items.begin(), items.end(), [](const Got &g) {
            return g.msg.usMsgID == 0x600eu && g.msg.ulParam2 == 8u;
        });
    };
    const std::vector<Got> got =
        InboxOf(TASKIDX_VCODEC).WaitUntil([&](const std::vector<Got> &items) { return forwards(items) >= 1; });
    EXPECT_EQ(forwards(got), 1);
    EXPECT_EQ(JbxvStmprocGetMsgRecord()->SumCount, recorded + 1u);
}

std::atomic<uint32_t> g_fakeMs{0u};
uint32_t SlowClock()
{
    // Every reading is 101 ms after the one before.
    return g_fakeMs.fetch_add(101u) + 101u;
}

TEST_F(StmProcTest, SlowMessageReportedWithItsTime)
{
    VspcBarrier();
    JbxvStmProcSeamSetClock(SlowClock);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, 0x600fu, 0u, 0u, 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Lines().Contains("deal msg 24591 cost too much time[101]"); }, 30000));
    JbxvStmProcSeamSetClock(nullptr);
    EXPECT_EQ(InboxOf(TASKIDX_VCODEC).WaitCount(1).size(), 1u);
}

TEST_F(StmProcTest, VspsThinsUnknownIdsToOneLinePerThousand)
{
    const std::string line = "Recv msg ERR! TaskID = 6,MsgID = 28672.";
    const uint32_t before = JbxvStmProcSendErrCount();
    ASSERT_LT(before, 1000u);
    // Param1 must be non-zero: without it VSPS refuses the message before counting.
    for (uint32_t i = before; i < 999u; ++i) {
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x7000u, 0u, 1u, 0u);
    }
    VspsBarrier();
    EXPECT_EQ(Lines().Count(line), 0u);
    EXPECT_EQ(JbxvStmProcSendErrCount(), 999u);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x7000u, 0u, 1u, 0u);
    VspsBarrier();
    EXPECT_EQ(Lines().Count(line), 1u);
    EXPECT_EQ(JbxvStmProcSendErrCount(), 0u);
    // Without Param1 nothing is counted.
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x7000u, 0u, 0u, 0u);
    VspsBarrier();
    EXPECT_EQ(JbxvStmProcSendErrCount(), 0u);
    EXPECT_TRUE(Lines().Contains("msg.ulParam1 == NULL! TaskID = 6, MsgID = 28672."));
}

std::atomic<uint32_t> g_packCalls{0u};
std::atomic<uint32_t> g_packResult{0u};
// True when the lock is held (by the calling task): it cannot be taken.
bool Held(OsSem *lock)
{
    if (JBXV_sm_p_timeout(lock, 1u) == 0) {
        return true;
    }
    JBXV_sm_v(lock);
    return false;
}

uint32_t RecordingPack(JbxvStmProcMsg *msg)
{
    EXPECT_TRUE(Held(&g_stmProcEncStmSem));
    EXPECT_EQ(msg->udwBufID, static_cast<uint32_t>(JBXV_BUFFER_QIEE));
    EXPECT_EQ(msg->MsgType, 1u);
    g_packCalls.fetch_add(1u);
    return g_packResult.load();
}

TEST_F(StmProcTest, VspsGivesEveryFrameBufferBack)
{
    JbxvStmProcSetEncRawStep(RecordingPack);
    for (uint32_t result : {0u, 7u}) {
        SCOPED_TRACE(result);
        g_packResult.store(result);
        g_packCalls.store(0u);
        Lines().Clear();
        const uint32_t out = Outstanding(JBXV_BUFFER_QIEE);
        void *frame = TakeBuffer(JBXV_BUFFER_QIEE, std::vector<uint8_t>(700, 0x5A));
        ASSERT_NE(frame, nullptr);
        // The frame comes from the codec task with buffer type 6.
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(frame), 700u, JBXV_BUFFER_QIEE);
        VspsBarrier();
        EXPECT_EQ(g_packCalls.load(), 1u);
        EXPECT_EQ(Lines().Count("fail to process enc raw stm! udwRet = 7."), result != 0u ? 1u : 0u);
        EXPECT_EQ(Outstanding(JBXV_BUFFER_QIEE), out);
    }
    // Without a packer the frame goes back as well.
    JbxvStmProcSetEncRawStep(nullptr);
    void *frame = TakeBuffer(JBXV_BUFFER_QIEE, std::vector<uint8_t>(64, 1));
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(frame), 64u, JBXV_BUFFER_QIEE);
    VspsBarrier();
    EXPECT_TRUE(Lines().Contains("fail to process enc raw stm! udwRet = 1."));
}

TEST_F(StmProcTest, VspsForwardsPacketsToVlcmUnchanged)
{
    // VSPS counts a packet after handing it on: the count is read once VSPS has finished with
    // everything sent before (an earlier test's last packet may still have been counting).
    VspsSettled();
    const uint32_t counted = JBXVStmProcGetStat(12u);
    const std::vector<uint8_t> packet = {0x80, 0x60, 0x12, 0x34, 9, 9, 9, 9, 0, 0, 0, 1, 0xAB};
    void *b = TakeBuffer(JBXV_BUFFER_QSEE, packet);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 4u, reinterpret_cast<uintptr_t>(b),
         static_cast<uint32_t>(packet.size()), JBXV_BUFFER_QSEE);
    std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPS));
    EXPECT_EQ(got[0].msg.usMsgID, 0x6021u);
    EXPECT_EQ(got[0].msg.usSubMsgID, 4u);
    EXPECT_EQ(got[0].msg.ulParam1, reinterpret_cast<uintptr_t>(b));
    EXPECT_EQ(got[0].bufType, static_cast<uint32_t>(JBXV_BUFFER_QSEE));
    EXPECT_EQ(got[0].data, packet);
    // VSPS counts the packet once it has handed it on.
    VspsSettled();
    EXPECT_EQ(JBXVStmProcGetStat(12u), counted + 1u);
    // Without VLCM the packet goes back and the failure is traced.
    RemoveTestTask(TASKIDX_VLCM);
    b = TakeBuffer(JBXV_BUFFER_QSEE, packet);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6021u, 4u, reinterpret_cast<uintptr_t>(b),
         static_cast<uint32_t>(packet.size()), JBXV_BUFFER_QSEE);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Lines().Contains("but fail to send stm to app"); }, 30000));
}

std::atomic<uint32_t> g_intakeCalls{0u};
uint32_t OwningIntake(JbxvStmProcMsg *msg)
{
    EXPECT_TRUE(Held(&g_stmProcStmSem));
    EXPECT_EQ(msg->udwBufID, static_cast<uint32_t>(JBXV_BUFFER_QSDE));
    g_intakeCalls.fetch_add(1u);
    // The intake owns the packet from the call on.
    (void)JBXVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufID);
    return 0u;
}

TEST_F(StmProcTest, VsprPacketGoesToTheIntakeOrBack)
{
    for (bool intake : {true, false}) {
        SCOPED_TRACE(intake);
        JbxvStmProcSetDecRtpStep(intake ? OwningIntake : nullptr);
        g_intakeCalls.store(0u);
        const uint32_t out = Outstanding(JBXV_BUFFER_QSDE);
        void *b = TakeBuffer(JBXV_BUFFER_QSDE, std::vector<uint8_t>(40, 3));
        Send(TASKIDX_VRMS, TASKIDX_VSPR, 0x6014u, 0u, reinterpret_cast<uintptr_t>(b), 40u, JBXV_BUFFER_QSDE);
        VsprBarrier();
        EXPECT_EQ(g_intakeCalls.load(), intake ? 1u : 0u);
        EXPECT_EQ(Outstanding(JBXV_BUFFER_QSDE), out);
    }
    // A request and a report of a decoder without receive channel: logged, nothing sent on.
    Send(TASKIDX_VCODEC, TASKIDX_VSPR, 0x2017u, 0u, 5u, 0u);
    Send(TASKIDX_VCODEC, TASKIDX_VSPR, 0x601fu, 0u, 5u, 0u);
    VsprBarrier();
    EXPECT_EQ(Lines().Count("can't get a send channel mgnt. udwDecNo 5."), 2u);
    EXPECT_TRUE(Lines().Contains("stmproc_ctrl REQUEST_I_FRAME fail"));
    EXPECT_TRUE(Lines().Contains("fail to trans msg of receive I Frame! udwRet = 1."));
    EXPECT_TRUE(InboxOf(TASKIDX_VCTL).Items().empty());
}

// The one way results leave the stream processing: towards VLCM on the master CPU as VSPS, or
// towards VCTL on this CPU as VSPC.
TEST_F(StmProcTest, ResultsLeaveTowardsVlcmOrVctl)
{
    const struct {
        uint32_t toSendSide;
        uint32_t receiver;
        uint32_t sender;
    } cases[] = {{1u, TASKIDX_VLCM, TASKIDX_VSPS}, {0u, TASKIDX_VCTL, TASKIDX_VSPC}};
    ASSERT_EQ(JBXV_GetMasterCpuId(), JBXV_GetLocalCpuId());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toSendSide);
        InboxOf(c.receiver).Clear();
        JbxvStmProcMsg msg{};
        msg.ulSenderPid = TASKIDX_VCODEC;
        msg.usMsgID = 0x2014u;
        msg.usSubMsgID = 2u;
        msg.udwBufID = JBXV_BUFFER_QMSG;
        const uint32_t record[4] = {2u, 0u, 25u, 1000000u};
        ASSERT_EQ(JBXVStmProcChnSendMsgToAPP(&msg, c.toSendSide, record, sizeof record), 0u);
        std::vector<Got> got = InboxOf(c.receiver).WaitCount(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.ulSenderTaskIndex, c.sender);
        EXPECT_EQ(got[0].msg.usMsgID, 0x2014u);
        EXPECT_EQ(got[0].bufType, static_cast<uint32_t>(JBXV_BUFFER_QMSG));
        ASSERT_EQ(got[0].data.size(), sizeof record);
        EXPECT_EQ(std::memcmp(got[0].data.data(), record, sizeof record), 0);
    }
}

TEST_F(StmProcTest, AdaptSendMsgTable)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    const std::vector<uint8_t> original = {10, 20, 30, 40, 50};
    struct Case {
        const char *name;
        uint32_t cpu;
        bool withData;
        int32_t length;
        uint32_t param2;
        uint32_t result;
        int taken;           // type-1 buffers taken by the call
        uint32_t seenParam2; // what VCTL receives (when it receives)
    };
    const Case cases[] = {
        {"Cpu7RefusedBeforeAnyBuffer", 7u, true, 5, 0u, 1u, 0, 0u},
        {"Cpu9RefusedBeforeAnyBuffer", 9u, true, 5, 0u, 1u, 0, 0u},
        {"DataCopiedIntoANewBuffer", local, true, 5, 0u, 0u, 1, 5u},
        {"NegativeLengthWithDataRefused", local, true, -3, 0u, 1u, 0, 0u},
        {"NegativeParam2SentAsZero", local, false, 0, 0xFFFFFFF6u, 0u, 0, 0u},
        {"PlainParam2Kept", local, false, 0, 77u, 0u, 0, 77u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InboxOf(TASKIDX_VCTL).Clear();
        Lines().Clear();
        std::vector<uint8_t> data = original;
        const uint32_t taken = TakenCount(JBXV_BUFFER_QMSG);
        JbxvStmProcMsg msg{};
        msg.ulSenderPid = TASKIDX_VSPC;
        msg.ulReceiverPid = TASKIDX_VCTL;
        msg.udwBufID = JBXV_BUFFER_QMSG;
        msg.usMsgID = 0x2014u;
        msg.ulParam1 = 9u;
        msg.ulParam2 = c.param2;
        EXPECT_EQ(JBXVStmProcAdaptSendMsg(&msg, c.cpu, c.withData ? data.data() : nullptr, c.length), c.result);
        EXPECT_EQ(TakenCount(JBXV_BUFFER_QMSG) - taken, static_cast<uint32_t>(c.taken));
        if (c.cpu >= 7u) {
            EXPECT_TRUE(Lines().Contains("CpuId[" + std::to_string(c.cpu) + "] is illegal."));
        }
        if (c.result != 0u) {
            continue;
        }
        // The caller's bytes stay its own.
        data[0] = 99u;
        std::vector<Got> got = InboxOf(TASKIDX_VCTL).WaitCount(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.ulParam2, c.seenParam2);
        if (c.withData) {
            EXPECT_NE(got[0].msg.ulParam1, reinterpret_cast<uintptr_t>(data.data()));
            EXPECT_EQ(got[0].data, original);
            EXPECT_EQ(got[0].bufType, static_cast<uint32_t>(JBXV_BUFFER_QMSG));
        } else {
            EXPECT_EQ(got[0].msg.ulParam1, 9u);
        }
    }
}

// The one-second timer posts 0x6022 to VSPC every 100 ticks of the service's timer manager; its
// handler marks every tick in the dot counter 170.
TEST_F(StmProcTest, OneSecondTimerPostsThroughTheTimerManager)
{
    auto ticks = [] { return __atomic_load_n(&g_ulJbxvtest[170], __ATOMIC_RELAXED); };
    vyra_timer::ManagerSetManualTickForTest(true);
    ASSERT_EQ(JBXVStmProcCtrlDeleteTimer(), 0);
    EXPECT_TRUE(Lines().Contains("delete SEND_STMMSG_P10MS timer, ret[0]."));
    ASSERT_EQ(JBXVStmProcCtrlCreateTimer(), 0u);
    VspcBarrier();
    Lines().Clear();
    const uint32_t start = ticks();
    const uint32_t recorded = JbxvStmprocGetMsgRecord()->SumCount;
    const uint32_t ticksPerPeriod = 100u * 10u / vyra_timer::ManagerPeriodMsForTest();
    for (uint32_t period = 1; period <= 2; ++period) {
        for (uint32_t i = 0; i < ticksPerPeriod; ++i) {
            vyra_timer::ManagerTickOnce();
        }
        ASSERT_TRUE(vyra::test::WaitFor([&] { return ticks() - start >= period; }, 30000)) << period;
    }
    VspcBarrier();
    EXPECT_EQ(ticks() - start, 2u);
    EXPECT_EQ(Lines().Count("MsgID = 24610."), 0u) << "the tick has its handler";
    // The tick is not recorded (only the barrier is).
    EXPECT_EQ(JbxvStmprocGetMsgRecord()->SumCount - recorded, 1u);
    // Deleted twice: the second finds no timer.
    EXPECT_EQ(JBXVStmProcCtrlDeleteTimer(), 0);
    Lines().Clear();
    EXPECT_EQ(JBXVStmProcCtrlDeleteTimer(), 1);
    EXPECT_TRUE(Lines().Contains("invalid timer ID."));
    for (uint32_t i = 0; i < ticksPerPeriod; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    VspcBarrier();
    EXPECT_EQ(ticks() - start, 2u);
    ASSERT_EQ(JBXVStmProcCtrlCreateTimer(), 0u);
}

}  // namespace
}  // namespace stmproc_test
