// The dispatch of VCTL through the booted service and the real client: which requests reach
// a handler and are answered, the sender check, the reply's size limits, the internal tables
// and the handling-time statistics.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main_ctrl_fixture.h"
#include "jbxv_msg_record_internal.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_client_internal.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg_record.h"

namespace {

using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;

constexpr uint32_t kShortWaitMs = 300u;

VyraVideoNorthMsgHeader Head(uint32_t id, uint32_t p1 = 0u, uint32_t p2 = 0u)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = static_cast<uint16_t>(id);
    h.ulParam1 = p1;
    h.ulParam2 = p2;
    return h;
}

bool WaitLine(const std::string &text)
{
    for (int i = 0; i < 30000; ++i) {
        if (Lines().Contains(text)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A north handler a test puts into a slot: it answers with param1 bytes of a pattern (data
// with length 0 when param2 is 1) and moves the fake clock on by param2 ms when param2 > 1.
std::atomic<uint32_t> g_fakeNow{1000u};
uint32_t FakeClock()
{
    return g_fakeNow.load();
}

void PatternHandler(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t)
{
    if (header->ulParam2 > 1u) {
        g_fakeNow += header->ulParam2;
    }
    VyraVideoNorthMsgHeader reply = Head(0u);
    if (header->ulParam1 == 0u) {
        VideoSyncMsgResponse(msg, &reply, nullptr, 0u);
        return;
    }
    std::vector<uint8_t> data(header->ulParam1);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7u + 3u);
    }
    VideoSyncMsgResponse(msg, &reply, data.data(), header->ulParam2 == 1u ? 0u : header->ulParam1);
}

// Puts a handler into the empty slot of id 74 while it lives.
class SlotHandler {
public:
    explicit SlotHandler(VyraVideoNorthHandler h) : entry_(Find(74u))
    {
        entry_->pHandler = h;
    }
    ~SlotHandler()
    {
        entry_->pHandler = nullptr;
    }
    static VyraVideoNorthEntry *Find(uint32_t id)
    {
        VyraVideoNorthEntry *t = JbxvMcNorthTable();
        for (uint32_t i = 0; i < VYRA_VIDEO_NORTH_TABLE_NUM; ++i) {
            if (t[i].msgId == id) {
                return &t[i];
            }
        }
        return nullptr;
    }

private:
    VyraVideoNorthEntry *entry_;
};

class DispatchTest : public MainCtrlTest {};

TEST_F(DispatchTest, InitRegistersTheClientAndIsAnswered)
{
    ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
    VyraVideoNorthRegister reg;
    JBXV_GetNorthRegister(&reg);
    EXPECT_STREQ(reg.northProcName, ClientProc());
    EXPECT_STREQ(reg.northTaskName, "VAPI");
    // A second initialisation resets the service first, then starts the conference again.
    EXPECT_TRUE(Lines().Contains("Video service reset start"));
    EXPECT_TRUE(WaitLine(std::string("northProcName[") + ClientProc() + "] northTaskName[VAPI]"));
    // The client's count completed the ready count: VCTL's handler of the ready message ran.
    EXPECT_TRUE(WaitLine("success notify north, successinit 0"));
}

struct NoAnswerCase {
    const char *label;
    uint32_t id;
    const char *line;  // a line the request leaves, or ""
};

class NoAnswerTest : public MainCtrlTest, public ::testing::WithParamInterface<NoAnswerCase> {};

TEST_P(NoAnswerTest, HeaderOnlyRequestGetsNoReply)
{
    const NoAnswerCase &c = GetParam();
    VideoCliSeamSetTimeout(kShortWaitMs);
    VyraVideoNorthMsgHeader h = Head(c.id, 5u, 1u);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, nullptr, 0u), VYRA_VIDEO_ERR);
    if (c.line[0] != '\0') {
        EXPECT_TRUE(WaitLine(c.line));
    } else {
        EXPECT_FALSE(Lines().Contains("pHandler is nullptr"));
    }
}

// Ids 73 and 74 are empty slots 67 and 68 of the table as it stands in its order.
INSTANTIATE_TEST_SUITE_P(
    Ids, NoAnswerTest,
    ::testing::Values(NoAnswerCase{"GetEncNum", 3u, ""}, NoAnswerCase{"GetDecNum", 4u, ""},
                      NoAnswerCase{"H264Param", 33u, ""}, NoAnswerCase{"H265Param", 34u, ""},
                      NoAnswerCase{"MouseStm", 57u, ""}, NoAnswerCase{"ShowGraphics", 84u, ""},
                      NoAnswerCase{"ConfState", 89u, ""}, NoAnswerCase{"ReEncode", 102u, ""},
                      NoAnswerCase{"Preset", 148u, ""}, NoAnswerCase{"Above167", 200u, ""},
                      NoAnswerCase{"StartAnnotation", 73u, "g_northMessageHandler[67].pHandler is nullptr"},
                      NoAnswerCase{"NoName74", 74u, "g_northMessageHandler[68].pHandler is nullptr"},
                      NoAnswerCase{"SelectViPort", 116u, "recv north cmd, selectport = 5, mode = 1"},
                      NoAnswerCase{"OpenCloseVoPort", 117u, "recv north cmd, selectport = 5, mode = 1"},
                      NoAnswerCase{"AndroidObjWithoutBody", 2u, "data is NULL!"}),
    [](const ::testing::TestParamInfo<NoAnswerCase> &info) { return std::string(info.param.label); });

TEST_F(DispatchTest, RequestWithBodyIsDispatchedByTheBusId)
{
    // A body makes the view id 0; the bus id picks the handler.
    uint8_t body[4] = {1, 2, 3, 4};
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_SET_ANDROID_OBJ);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, body, sizeof body), VYRA_VIDEO_OK);
    // The same body under the bus id of a request without an entry gets nothing.
    VideoCliSeamSetTimeout(kShortWaitMs);
    h = Head(VYRA_VIDEO_MSG_GET_ENC_NUM);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, body, sizeof body), VYRA_VIDEO_ERR);
}

TEST_F(DispatchTest, InitWithAWrongBodyIsAnsweredOneAndRegistersNothing)
{
    VyraVideoNorthRegister before;
    JBXV_GetNorthRegister(&before);
    char body[31] = "SOMEONE";
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_INIT);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, body, sizeof body), VYRA_VIDEO_ERR);
    EXPECT_TRUE(Lines().Contains("msg[0] data error, dataLen[31]"));
    VyraVideoNorthRegister after;
    JBXV_GetNorthRegister(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(DispatchTest, SixteenCharacterNamesAreStoredCutWithTheirEnd)
{
    VyraVideoNorthRegister reg;
    std::memcpy(reg.northProcName, "ABCDEFGHIJKLMNOP", 16);
    std::memcpy(reg.northTaskName, "VAPI\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    std::vector<uint8_t> rsp = RawRequest(VYRA_VIDEO_MSG_INIT, Head(VYRA_VIDEO_MSG_INIT), &reg, sizeof reg,
                                          ClientProc(), "VAPI", 0u, 30000u);
    ASSERT_EQ(rsp.size(), 16u);
    VyraVideoNorthRegister stored;
    JBXV_GetNorthRegister(&stored);
    EXPECT_STREQ(stored.northProcName, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(stored.northProcName[15], '\0');
    EXPECT_STREQ(stored.northTaskName, "VAPI");
    // The client registers again.
    ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
    JBXV_GetNorthRegister(&stored);
    EXPECT_STREQ(stored.northProcName, VYRA_VIDEO_DEFAULT_SERVICE_NAME);
}

// A test task that, on a trigger, sends a request to VCTL from its own thread: the bus names
// the request after the task.
std::atomic<int> g_foreignReplies{-1};
int ForeignTask(TagMsgBlock *trigger)
{
    VyraVideoNorthRegister reg{};
    std::strcpy(reg.northProcName, "INTRUDER");
    std::strcpy(reg.northTaskName, "VFOE");
    std::vector<uint8_t> rsp = MainCtrlTest::RawRequest(trigger->msgId, Head(trigger->msgId), &reg, sizeof reg,
                                                        "", "", 0u, kShortWaitMs);
    g_foreignReplies.store(static_cast<int>(rsp.size()));
    return 0;
}

TEST_F(DispatchTest, SenderNotPermittedIsNeitherDispatchedNorAnswered)
{
    VyraVideoNorthRegister before;
    JBXV_GetNorthRegister(&before);
    vyra::test::BusTask foe("VFOE", 16u, ForeignTask);
    ASSERT_EQ(foe.RegResult(), OS_MSG_OK);
    TagMsgBlock trigger;
    std::memset(&trigger, 0, sizeof trigger);
    std::snprintf(trigger.recvProcName, sizeof trigger.recvProcName, "%s", ClientProc());
    std::snprintf(trigger.recvTaskName, sizeof trigger.recvTaskName, "%s", "VFOE");
    trigger.msgId = VYRA_VIDEO_MSG_INIT;
    g_foreignReplies.store(-1);
    ASSERT_EQ(OsMsgAsynSend(&trigger), OS_MSG_OK);
    for (int i = 0; i < 30000 && g_foreignReplies.load() < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(g_foreignReplies.load(), 0);
    foe.Stop();
    // Sent without waiting from a thread that runs no task: refused as well.
    VyraVideoNorthRegister reg{};
    std::strcpy(reg.northProcName, "INTRUDER");
    std::strcpy(reg.northTaskName, "VFOE");
    std::vector<uint8_t> data(sizeof(VyraVideoNorthMsgHeader) + sizeof reg);
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_INIT);
    std::memcpy(data.data(), &h, sizeof h);
    std::memcpy(data.data() + sizeof h, &reg, sizeof reg);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    std::snprintf(msg.recvProcName, sizeof msg.recvProcName, "%s", "VIDEO");
    std::snprintf(msg.recvTaskName, sizeof msg.recvTaskName, "%s", "VCTL");
    msg.msgId = VYRA_VIDEO_MSG_INIT;
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    // A request behind it has been handled once its answer is in.
    uint8_t body[4] = {};
    VyraVideoNorthMsgHeader a = Head(VYRA_VIDEO_MSG_SET_ANDROID_OBJ);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&a, body, sizeof body), VYRA_VIDEO_OK);
    VyraVideoNorthRegister after;
    JBXV_GetNorthRegister(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_FALSE(Lines().Contains("INTRUDER"));
}

TEST_F(DispatchTest, ShortMessageGetsNoReplyAndTheHandlerAnswersOne)
{
    uint8_t ten[10] = {};
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msgType = 1u;
    std::snprintf(msg.sendProcName, sizeof msg.sendProcName, "%s", ClientProc());
    std::snprintf(msg.sendTaskName, sizeof msg.sendTaskName, "%s", "VAPI");
    std::snprintf(msg.recvProcName, sizeof msg.recvProcName, "%s", "VIDEO");
    std::snprintf(msg.recvTaskName, sizeof msg.recvTaskName, "%s", "VCTL");
    msg.data = ten;
    msg.dataLen = sizeof ten;
    TagMsgBlock *resp = nullptr;
    EXPECT_NE(OsMsgSynSend(&msg, &resp, kShortWaitMs), OS_MSG_OK);
    EXPECT_EQ(resp, nullptr);
    // The handler itself, on the message as the bus gives it.
    EXPECT_EQ(JBXV_MCHandler(&msg), 1);
    EXPECT_EQ(JBXV_MCHandler(nullptr), 1);
}

struct ReplySizeCase {
    const char *label;
    uint32_t dataLen;
    uint32_t zeroLen;  // 1: the handler gives its data with length 0
    bool arrives;
    const char *line;
};

class ReplySizeTest : public MainCtrlTest, public ::testing::WithParamInterface<ReplySizeCase> {};

TEST_P(ReplySizeTest, LargestReplyThatTheBusCarries)
{
    const ReplySizeCase &c = GetParam();
    SlotHandler slot(PatternHandler);
    VideoCliSeamSetTimeout(c.arrives ? 0u : kShortWaitMs);
    VyraVideoNorthMsgHeader h = Head(74u, c.dataLen, c.zeroLen);
    uint8_t body[4] = {};
    std::vector<uint8_t> rsp(c.dataLen != 0u ? c.dataLen : 1u, 0xEE);
    int rc = VyraVideoSendSyncMsg(&h, body, sizeof body, rsp.data(), c.dataLen);
    if (c.arrives) {
        ASSERT_EQ(rc, VYRA_VIDEO_OK);
        bool intact = true;
        for (size_t i = 0; i < rsp.size() && intact; ++i) {
            intact = rsp[i] == static_cast<uint8_t>(i * 7u + 3u);
        }
        EXPECT_TRUE(intact);
    } else {
        EXPECT_NE(rc, VYRA_VIDEO_OK);
    }
    if (c.line[0] != '\0') {
        EXPECT_TRUE(WaitLine(c.line));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReplySizeTest,
    ::testing::Values(ReplySizeCase{"Small", 1376u, 0u, true, ""},
                      ReplySizeCase{"BusLimit", 4194124u, 0u, true, ""},
                      ReplySizeCase{"AboveBusLimit", 4194125u, 0u, false, "OsMsgSynSendResp return = "},
                      ReplySizeCase{"AboveReplyLimit", 4194289u, 0u, false, "Response msg error, dataLen=4194289"},
                      ReplySizeCase{"DataOfLengthZero", 16u, 1u, false, "Response msg error, dataLen=0"}),
    [](const ::testing::TestParamInfo<ReplySizeCase> &info) { return std::string(info.param.label); });

std::atomic<int> g_destroyed{0};
std::mutex g_destroyLock;
std::string g_destroyName;
uint32_t RecordDestroy(const char *proc)
{
    {
        std::lock_guard<std::mutex> g(g_destroyLock);
        g_destroyName = proc;
    }
    ++g_destroyed;
    return 0u;
}

TEST_F(DispatchTest, ExitDeletesTheTimersEndsTheBusAndIsNotAnswered)
{
    JbxvMcDestroyBusFn saved = JbxvMcSeamSetDestroyBus(RecordDestroy);
    g_destroyed.store(0);
    ASSERT_EQ(VyraVideoExit(), VYRA_VIDEO_OK);
    for (int i = 0; i < 30000 && g_destroyed.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(g_destroyed.load(), 1);
    // Even asked synchronously, the exit is never answered.
    VideoCliSeamSetTimeout(kShortWaitMs);
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_EXIT);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, nullptr, 0u), VYRA_VIDEO_ERR);
    (void)JbxvMcSeamSetDestroyBus(saved);
    EXPECT_EQ(g_destroyed.load(), 2);
    {
        std::lock_guard<std::mutex> g(g_destroyLock);
        EXPECT_EQ(g_destroyName, "VIDEO");
    }
    EXPECT_TRUE(Lines().Contains("Video recv exit msg"));
    EXPECT_TRUE(Lines().Contains("VyraVideoExit"));
    EXPECT_TRUE(Lines().Contains("invalid timer ID."));
    // Hosted in this program's process, the service cannot end the program's bus: the refusal
    // is logged and the service goes on serving.
    ASSERT_EQ(VyraVideoExit(), VYRA_VIDEO_OK);
    EXPECT_TRUE(WaitLine("OsMsgDestroy return = 0x8002000e"));
    VideoCliSeamSetTimeout(0u);
    uint8_t body[4] = {};
    VyraVideoNorthMsgHeader a = Head(VYRA_VIDEO_MSG_SET_ANDROID_OBJ);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&a, body, sizeof body), VYRA_VIDEO_OK);
}

// ---- Internal tables --------------------------------------------------------------------------

std::mutex g_seenLock;
std::vector<uint32_t> g_seen;  // table * 0x10000 + row
const JbxvMsgEntry *g_rows[3];

template <int Table>
void Recorder(const JBXV_S_MESSAGE *view)
{
    const JbxvMsgEntry *rows = g_rows[Table];
    uint32_t n = Table == 0 ? VYRA_VIDEO_CAP_TABLE_NUM : Table == 1 ? VYRA_VIDEO_SYS_TABLE_NUM : VYRA_VIDEO_CONF_TABLE_NUM;
    for (uint32_t i = 0; i < n; ++i) {
        if (rows[i].msgId == view->usMsgID) {
            std::lock_guard<std::mutex> g(g_seenLock);
            g_seen.push_back(static_cast<uint32_t>(Table) * 0x10000u + i);
            return;
        }
    }
}

bool SendInternal(uint16_t id)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = id;
    return JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &req) == 0;
}

std::vector<uint32_t> WaitSeen(size_t n)
{
    for (int i = 0; i < 30000; ++i) {
        {
            std::lock_guard<std::mutex> g(g_seenLock);
            if (g_seen.size() >= n) {
                return g_seen;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> g(g_seenLock);
    return g_seen;
}

TEST_F(DispatchTest, EachInternalIdReachesExactlyItsHandler)
{
    JbxvMsgEntry *tables[3] = {JbxvMcCapTable(), JbxvMcSysTable(), JbxvMcConfTable()};
    const uint32_t sizes[3] = {VYRA_VIDEO_CAP_TABLE_NUM, VYRA_VIDEO_SYS_TABLE_NUM, VYRA_VIDEO_CONF_TABLE_NUM};
    const JbxvMsgHandler recorders[3] = {Recorder<0>, Recorder<1>, Recorder<2>};
    std::vector<JbxvMsgEntry> saved[3];
    for (int t = 0; t < 3; ++t) {
        g_rows[t] = tables[t];
        saved[t].assign(tables[t], tables[t] + sizes[t]);
        for (uint32_t i = 0; i < sizes[t]; ++i) {
            tables[t][i].pHandler = recorders[t];
        }
    }
    {
        std::lock_guard<std::mutex> g(g_seenLock);
        g_seen.clear();
    }
    std::vector<uint32_t> expected;
    for (int t = 0; t < 3; ++t) {
        for (uint32_t i = 0; i < sizes[t]; ++i) {
            // 0x2059 ends the process; its decision is its own handler's test.
            if (tables[t][i].msgId == 0x2059u) {
                continue;
            }
            ASSERT_TRUE(SendInternal(static_cast<uint16_t>(tables[t][i].msgId)));
            // An id in no table between two rows is dropped without a trace of it.
            ASSERT_TRUE(SendInternal(0x7FFEu));
            expected.push_back(static_cast<uint32_t>(t) * 0x10000u + i);
        }
    }
    std::vector<uint32_t> seen = WaitSeen(expected.size());
    // Every message sent is handled before the tables are put back.
    Barrier();
    for (int t = 0; t < 3; ++t) {
        std::copy(saved[t].begin(), saved[t].end(), tables[t]);
    }
    EXPECT_EQ(seen, expected);
    // 81 ids in all, none shared between the tables.
    EXPECT_EQ(expected.size() + 1u, 81u);
}

TEST_F(DispatchTest, AllTasksReadyReachesItsHandlerOnce)
{
    ASSERT_TRUE(SendInternal(0x2061u));
    EXPECT_TRUE(WaitLine("success notify north, successinit 0"));
    Barrier();
    EXPECT_EQ(Lines().Count("begin Send to north init success"), 1u);
}

TEST_F(DispatchTest, MouseTableRefusesOtherIds)
{
    JBXV_S_MESSAGE view;
    std::memset(&view, 0, sizeof view);
    view.usMsgID = 0x2042u;
    JBXV_BranchMsgDataAuxMouseCtrl(&view);
    EXPECT_TRUE(Lines().Contains("VMOUSE Recv Msg ERR!,MsgID = 8258."));
    view.usMsgID = 0x2040u;
    Lines().Clear();
    JBXV_BranchMsgDataAuxMouseCtrl(&view);
    EXPECT_FALSE(Lines().Contains("VMOUSE Recv Msg ERR!"));
}

// ---- Handling-time statistics -----------------------------------------------------------------

// VCTL counts a north request after answering it, so the last barrier may still be on its way to
// the count when its caller goes on. An internal message queued behind it is handled only after
// that count, and its log line says so.
bool VctlCountedEverything()
{
    MainCtrlTest::Barrier();
    return SendInternal(0x2061u) && WaitLine("success notify north, successinit 0");
}

TEST_F(DispatchTest, CostStatisticsLogBySlowMessageOrPeriod)
{
    SlotHandler slot(PatternHandler);
    ASSERT_TRUE(VctlCountedEverything());
    JbxvMcSeamResetCostStat();
    JbxvMcSeamSetClock(FakeClock);
    JBXV_SetForceStrmType(2u);
    uint8_t body[4] = {};
    auto request = [&](uint32_t costMs) {
        VyraVideoNorthMsgHeader h = Head(74u, 0u, costMs);
        return VyraVideoSendSyncMsgWithoutResponse(&h, body, sizeof body);
    };
    ASSERT_EQ(request(250u), VYRA_VIDEO_OK);
    EXPECT_TRUE(WaitLine("deal northmsg: all[1] cost[0 0 0 1 0 0 0] curMsgId[74] ulDiff[250]"));
    ASSERT_EQ(request(150u), VYRA_VIDEO_OK);
    ASSERT_EQ(request(600u), VYRA_VIDEO_OK);
    EXPECT_TRUE(WaitLine("deal northmsg: all[3] cost[0 0 1 1 0 0 1] curMsgId[74] ulDiff[600]"));
    EXPECT_FALSE(Lines().Contains("all[2]"));
    // 180000 ms after the last line, a quick message logs too.
    g_fakeNow += 180000u;
    ASSERT_EQ(request(150u), VYRA_VIDEO_OK);
    EXPECT_TRUE(WaitLine("deal northmsg: all[4] cost[0 0 2 1 0 0 1] curMsgId[74] ulDiff[150]"));
    JbxvNorthMsgCostStatInfo st = JbxvMcSeamCostStat();
    EXPECT_EQ(st.total, 4u);
    // Without force_strm_type 2 nothing is counted.
    JBXV_SetForceStrmType(3u);
    ASSERT_EQ(request(300u), VYRA_VIDEO_OK);
    EXPECT_EQ(JbxvMcSeamCostStat().total, 4u);
}

TEST_F(DispatchTest, CostBucketEdges)
{
    ASSERT_TRUE(VctlCountedEverything());
    JbxvMcSeamSetClock(FakeClock);
    JBXV_SetForceStrmType(2u);
    const struct {
        uint32_t cost;
        uint32_t bucket;
    } edges[] = {{0u, 0u}, {5u, 0u}, {6u, 1u}, {99u, 1u}, {100u, 2u}, {199u, 2u}, {200u, 3u}, {299u, 3u},
                 {300u, 4u}, {399u, 4u}, {400u, 5u}, {499u, 5u}, {500u, 6u}, {100000u, 6u}};
    for (const auto &e : edges) {
        JbxvMcSeamResetCostStat();
        JbxvNorthMsgCostStat(9u, e.cost);
        JbxvNorthMsgCostStatInfo st = JbxvMcSeamCostStat();
        EXPECT_EQ(st.buckets[e.bucket], 1u) << e.cost;
        EXPECT_EQ(st.total, 1u);
    }
}

// The debug shell's records: the client requests VCTL receives, but for the often-polled ids, in
// the north ring, newest last.
TEST_F(DispatchTest, ClientRequestsAreRecordedButThePolledOnes)
{
    uint8_t body[4] = {};
    VyraVideoNorthMsgHeader polled = Head(VYRA_VIDEO_MSG_GET_VI_COUNT);
    (void)RawRequest(VYRA_VIDEO_MSG_GET_VI_COUNT, polled, body, sizeof body, "", "", 0u, kShortWaitMs);
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_SET_ANDROID_OBJ, 0xA1u, 0xB2u);
    h.uwSubMsgID = 7u;
    EXPECT_EQ(RawRequest(VYRA_VIDEO_MSG_SET_ANDROID_OBJ, h, body, sizeof body, "", "", 0u, 30000u).size(), 16u);
    Barrier();
    JbxvNorthMsgRecordEntry e[3] = {};
    for (uint32_t age = 0; age < 2u; ++age) {
        ASSERT_TRUE(JbxvNorthMsgRecordRead(age, &e[age])) << age;
    }
    (void)JbxvNorthMsgRecordRead(2u, &e[2]);  // whatever came before, if anything
    EXPECT_EQ(e[0].header.msgId, VYRA_VIDEO_MSG_SET_ANDROID_OBJ);  // the barrier
    EXPECT_EQ(e[1].header.msgId, VYRA_VIDEO_MSG_SET_ANDROID_OBJ);
    EXPECT_EQ(e[1].header.uwSubMsgID, 7u);
    EXPECT_EQ(e[1].header.ulParam1, 0xA1u);
    EXPECT_EQ(e[1].header.ulParam2, 0xB2u);
    EXPECT_GE(e[1].time.year, 2020u);
    EXPECT_TRUE(e[1].time.month >= 1u && e[1].time.month <= 12u);
    EXPECT_NE(e[2].header.msgId, VYRA_VIDEO_MSG_GET_VI_COUNT);
    EXPECT_EQ(JbxvNorthMsgRecord(nullptr, nullptr, 0u), -1);
}

// Task messages the main control records: all their words but the buffer address's upper half,
// the receiver VCTL; decoder format reports and encoder parameter updates never; the ring wraps
// after 1000 and says so.
TEST_F(DispatchTest, TaskMessagesAreRecordedInARingOfAThousand)
{
    JBXV_InitialMsgRecord();
    JbxvMsgRecord r{};
    uint32_t next = 9u;
    uint32_t full = 9u;
    ASSERT_TRUE(JbxvMsgRecordRead(999u, &r, &next, &full));
    EXPECT_EQ(r.marker, JBXV_MSG_RECORD_MARKER);
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(full, 0u);
    JBXV_S_MESSAGE m{};
    m.ulSenderTaskIndex = TASKIDX_VSPC;
    m.usMsgID = 0x2016u;
    m.usSubMsgID = 3u;
    m.ulParam1 = static_cast<uintptr_t>(0x55667788u);
    m.ulParam2 = 344u;
    JBXV_McRecordMsg(&m);
    ASSERT_TRUE(JbxvMsgRecordRead(0u, &r, &next, &full));
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(r.marker, JBXV_MSG_RECORD_MARKER);
    EXPECT_EQ(r.receiver, static_cast<uint32_t>(TASKIDX_VCTL));
    EXPECT_EQ(r.message.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPC));
    EXPECT_EQ(r.message.usMsgID, 0x2016u);
    EXPECT_EQ(r.message.usSubMsgID, 3u);
    EXPECT_EQ(r.message.ulParam1, 0x55667788u);
    EXPECT_EQ(r.message.ulParam2, 344u);
    EXPECT_GE(r.time.year, 2020u);
    for (uint16_t id : {0x200Eu, 0x2014u}) {
        m.usMsgID = id;
        JBXV_McRecordMsg(&m);
    }
    JBXV_McRecordMsg(nullptr);
    ASSERT_TRUE(JbxvMsgRecordRead(1u, &r, &next, &full));
    EXPECT_EQ(next, 1u) << "neither recorded";
    m.usMsgID = 0x2000u;
    for (uint32_t i = 1; i < JBXV_MSG_RECORD_NUM; ++i) {
        m.ulParam2 = i;
        JBXV_McRecordMsg(&m);
    }
    ASSERT_TRUE(JbxvMsgRecordRead(999u, &r, &next, &full));
    EXPECT_EQ(next, 1000u);
    EXPECT_EQ(full, 0u);
    EXPECT_EQ(r.message.ulParam2, 999u);
    m.ulParam2 = 1000u;
    JBXV_RecordMsg(&m, TASKIDX_VRMS);
    ASSERT_TRUE(JbxvMsgRecordRead(0u, &r, &next, &full));
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(full, 1u);
    EXPECT_EQ(r.message.ulParam2, 1000u);
    EXPECT_EQ(r.receiver, static_cast<uint32_t>(TASKIDX_VRMS));
}

// The dot-trace counters count their numbered points from any task, none lost; numbers past the
// arrays count nowhere.
TEST(DotCounters, CountFromManyTasksWithinTheirRanges)
{
    const uint32_t codec = g_ulJbxvtest[599];
    const uint32_t mc = g_ulJbxvMcTest[199];
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.emplace_back([] {
            for (int i = 0; i < 1000; ++i) {
                JBXV_TestDotAdd(599u);
                JBXV_McTestDotAdd(199u);
                JBXV_TestDotAdd(600u);
                JBXV_McTestDotAdd(200u);
            }
        });
    }
    for (std::thread &t : tasks) {
        t.join();
    }
    EXPECT_EQ(g_ulJbxvtest[599] - codec, 4000u);
    EXPECT_EQ(g_ulJbxvMcTest[199] - mc, 4000u);
}

}  // namespace

