// The messaging layer against the scripted "VCTL" task on the real bus: bus header fields,
// the three send forms with their size checks, reply checks and results, the name lookups and
// the registration of a message task.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "scripted_vctl.h"
#include "video_client_internal.h"
#include "vyra_test_line_log.h"
#include "vyra_test_wait.h"
#include "vyra_video_msg.h"

using vctl_test::Bytes;
using vctl_test::Head;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Vctl;

namespace {

vyra::test::LineLog g_log;

void Tap(uint32_t, const char *text)
{
    g_log.Add(text);
}

VyraVideoNorthMsgHeader Header(uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = id;
    h.uwSubMsgID = sub;
    h.ulParam1 = p1;
    h.ulParam2 = p2;
    return h;
}

Bytes Concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class MsgAdaptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vctl::Reset();
        g_log.Clear();
        VideoCliSeamSetLogTap(Tap);
        VideoCliSeamSetTimeout(300); // the no-answer cases end quickly
        VideoCliAdoptServiceName();
    }
    void TearDown() override
    {
        VideoCliSeamSetTimeout(0);
        VideoCliSeamSetLogTap(nullptr);
        VideoCliClearServiceName();
    }
};

TEST_F(MsgAdaptTest, RequestCarriesTheNorthHeaderAndDataToVctl)
{
    Vctl::Answer(12, Reply(12, 0));
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    VyraVideoNorthMsgHeader h = Header(12, 3, 0x11223344u, 0xAABBCCDDu);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, data, sizeof data), 0);
    std::vector<vctl_test::Request> got = Vctl::RequestsOf(12);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgType, 1u);
    // The loop-back bus routes a synchronous request by task name and answers it through a
    // waiting task of its own: it rewrites the receiver process and the sender task, and keeps
    // the rest (the one-way test sees the sender fields as the client wrote them).
    EXPECT_EQ(got[0].recvTask, "VCTL");
    EXPECT_EQ(got[0].sendProc, "RedarOdeDivOra");
    EXPECT_EQ(got[0].data, Concat(Head(12, 3, 0x11223344u, 0xAABBCCDDu), Le().Raw(data, sizeof data)));
    EXPECT_TRUE(g_log.Contains("Get procName faild. ret=1"));
    EXPECT_STREQ(NORTH_RECV_PROC_NAME, "VIDEO");
    EXPECT_STREQ(NORTH_RECV_TASK_NAME, "VCTL");
}

TEST_F(MsgAdaptTest, BeforeInitRequestsGoOutWithAnEmptySenderProcess)
{
    VideoCliClearServiceName();
    EXPECT_STREQ(VyraVideoGetServiceName(), "");
    Vctl::Answer(1, Reply(1, 0));
    VyraVideoNorthMsgHeader h = Header(1, 0, 0, 0);
    EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, nullptr, 0), 0);
    EXPECT_EQ(VyraVideoSendAsyncMsg(&h), 0);
    ASSERT_TRUE(Vctl::WaitRequests(1, 2));
    // The bus stamps its own process name on a message whose sender left it empty.
    for (const vctl_test::Request &r : Vctl::RequestsOf(1)) {
        EXPECT_NE(r.sendProc, "RedarOdeDivOra");
        EXPECT_EQ(r.data, Head(1, 0, 0, 0));
    }
}

TEST_F(MsgAdaptTest, ResultOnlyFormChecksSizesAndReplies)
{
    static std::vector<uint8_t> big(0x400000, 0x5A);
    struct Row {
        const char *what;
        bool withData;
        uint32_t len;
        Bytes reply; // empty: no answer
        int result;
        size_t sentBytes; // 0: nothing reaches the service
    };
    const Row rows[] = {
        {"result passed through", true, 8, Reply(40, 9), 9, 24},
        {"success", true, 1, Reply(40, 0), 0, 17},
        {"data pointer with length 0", true, 0, Reply(40, 0), 2, 0},
        {"0x3FFFF1 bytes", true, 0x3FFFF1, Reply(40, 0), 2, 0},
        {"length wrapping 32 bits", true, 0xFFFFFFF8u, Reply(40, 0), 2, 0},
        {"0x3FFFF0 bytes refused by the bus", true, 0x3FFFF0, Reply(40, 0), 1, 0},
        {"null data: header only", false, 1234, Reply(40, 0), 0, 16},
        {"20-byte reply", true, 4, Concat(Reply(40, 0), Bytes(4, 0)), 1, 20},
        {"short reply", true, 4, Bytes(8, 0), 1, 20},
        {"no answer", true, 4, {}, 1, 20},
    };
    for (const Row &r : rows) {
        Vctl::Reset();
        if (!r.reply.empty()) {
            Vctl::Answer(40, r.reply);
        }
        VyraVideoNorthMsgHeader h = Header(40, 2, 7, 8);
        EXPECT_EQ(VyraVideoSendSyncMsgWithoutResponse(&h, r.withData ? big.data() : nullptr, r.len), r.result)
            << r.what;
        std::vector<vctl_test::Request> got = Vctl::RequestsOf(40);
        if (r.sentBytes == 0) {
            EXPECT_TRUE(got.empty()) << r.what;
        } else {
            ASSERT_EQ(got.size(), 1u) << r.what;
            EXPECT_EQ(got[0].data.size(), r.sentBytes) << r.what;
            EXPECT_EQ(Bytes(got[0].data.begin(), got[0].data.begin() + 16), Head(40, 2, 7, 8)) << r.what;
        }
    }
}

TEST_F(MsgAdaptTest, ReplyFormCopiesOnlyAnExactReplyOfASuccess)
{
    const Bytes record = Le().U32(0x01020304u).U32(0x05060708u);
    struct Row {
        const char *what;
        Bytes reply; // empty: no answer
        uint32_t rspLen;
        int result;
        bool copied;
    };
    const Row rows[] = {
        {"exact reply", Reply(45, 0, record), 8, 0, true},
        {"4 bytes short", Reply(45, 0, Bytes(record.begin(), record.begin() + 4)), 8, 1, false},
        {"4 bytes long", Reply(45, 0, Concat(record, Bytes(4, 9))), 8, 1, false},
        {"result 7", Reply(45, 7, record), 8, 7, false},
        {"result 7 without record", Reply(45, 7), 8, 7, false},
        {"reply shorter than a header", Bytes(12, 0), 8, 1, false},
        {"no answer", {}, 8, 1, false},
    };
    for (const Row &r : rows) {
        Vctl::Reset();
        if (!r.reply.empty()) {
            Vctl::Answer(45, r.reply);
        }
        uint8_t out[8];
        std::memset(out, 0xEE, sizeof out);
        VyraVideoNorthMsgHeader h = Header(45, 1, 0, 0);
        const uint32_t q = 77;
        EXPECT_EQ(VyraVideoSendSyncMsg(&h, &q, sizeof q, out, r.rspLen), r.result) << r.what;
        if (r.copied) {
            EXPECT_EQ(Bytes(out, out + 8), record) << r.what;
        } else {
            EXPECT_EQ(Bytes(out, out + 8), Bytes(8, 0xEE)) << r.what;
        }
        ASSERT_EQ(Vctl::RequestsOf(45).size(), 1u) << r.what;
        EXPECT_EQ(Vctl::RequestsOf(45)[0].data, Concat(Head(45, 1, 0, 0), Le().U32(77))) << r.what;
    }
}

TEST_F(MsgAdaptTest, ReplyFormRefusesMissingBuffersAndOversizedRequests)
{
    Vctl::Answer(45, Reply(45, 0, Bytes(4, 1)));
    uint8_t out[4];
    VyraVideoNorthMsgHeader h = Header(45, 0, 0, 0);
    static std::vector<uint8_t> big(0x400000, 1);
    EXPECT_EQ(VyraVideoSendSyncMsg(&h, nullptr, 0, nullptr, 4), 2);
    EXPECT_EQ(VyraVideoSendSyncMsg(&h, nullptr, 0, out, 0), 2);
    EXPECT_EQ(VyraVideoSendSyncMsg(&h, big.data(), 0x3FFFF1, out, 4), 2);
    EXPECT_EQ(VyraVideoSendSyncMsg(&h, big.data(), 0xFFFFFFF8u, out, 4), 2);
    EXPECT_EQ(VyraVideoSendSyncMsg(nullptr, nullptr, 0, out, 4), 2);
    EXPECT_TRUE(Vctl::RequestsOf(45).empty());
    EXPECT_TRUE(g_log.Contains("input param error, rspBuf rspBufLen=0"));
    EXPECT_TRUE(g_log.Contains("msg data is too long, msgLen=4194289"));
    // A data pointer with length 0 sends the bare header.
    EXPECT_EQ(VyraVideoSendSyncMsg(&h, out, 0, out, 4), 0);
    ASSERT_EQ(Vctl::RequestsOf(45).size(), 1u);
    EXPECT_EQ(Vctl::RequestsOf(45)[0].data, Head(45, 0, 0, 0));
}

TEST_F(MsgAdaptTest, OneWayRequestCarriesOnlyTheHeader)
{
    VyraVideoNorthMsgHeader h = Header(1, 0, 5, 6);
    EXPECT_EQ(VyraVideoSendAsyncMsg(&h), 0);
    ASSERT_TRUE(Vctl::WaitRequests(1, 1));
    vctl_test::Request got = Vctl::RequestsOf(1)[0];
    EXPECT_EQ(got.msgType, 0u);
    EXPECT_EQ(got.data, Head(1, 0, 5, 6));
    EXPECT_EQ(got.sendTask, "VAPI");
    EXPECT_EQ(got.sendProc, "RedarOdeDivOra");
    EXPECT_EQ(got.recvTask, "VCTL"); // the loop-back bus puts its own name as receiver process
    EXPECT_EQ(VyraVideoSendAsyncMsg(nullptr), 2);
}

TEST(MsgAdaptNames, LookupsCopyTheTableNamesWithoutTerminator)
{
    struct Row {
        bool proc;
        uint32_t id;
        uint32_t size;
        int result;
        const char *name;
    };
    const Row rows[] = {
        {true, 0, 16, 0, "VIDEO"},  {true, 1, 16, 0, "VIDEO_API"}, {true, 2, 16, 1, ""},
        {true, 1, 9, 0, "VIDEO_API"}, {true, 1, 8, 1, ""},       {false, 1, 16, 0, "VAPI"},
        {false, 0, 16, 1, ""},      {false, 1, 3, 1, ""},
    };
    for (const Row &r : rows) {
        char dest[17];
        std::memset(dest, 'x', sizeof dest);
        int got = r.proc ? VyraVideoSearchProcName(dest, r.id, r.size) : VyraVideoSearchTaskName(dest, r.id, r.size);
        EXPECT_EQ(got, r.result) << r.id << " " << r.size;
        EXPECT_EQ(std::string(dest, strnlen(dest, r.size)), r.name);
        EXPECT_EQ(dest[r.size], 'x'); // nothing written past the destination
    }
    EXPECT_EQ(VyraVideoSearchProcName(nullptr, 0, 16), 1);
    EXPECT_EQ(VyraVideoSearchTaskName(nullptr, 1, 16), 1);
    EXPECT_EQ(GetSelfProcName(), 1);
}

std::atomic<int> g_entered{0};
std::atomic<int> g_policy{-1};
int NoopHandler(TagMsgBlock *)
{
    return 0;
}
void *TaskEntry(void *arg)
{
    const auto *info = static_cast<const VyraVideoMsgTaskInfo *>(arg);
    (void)info;
    int policy = 0;
    sched_param p;
    (void)pthread_getschedparam(pthread_self(), &policy, &p);
    g_policy = policy;
    g_entered.fetch_add(1);
    return nullptr;
}

TEST(MsgAdaptTask, RegistersTheTaskAndStartsItsThread)
{
    static VyraVideoMsgTaskInfo info; // the thread reads it after the call returns
    std::memset(&info, 0, sizeof info);
    info.used = 1;
    std::strcpy(info.taskName, "VTST1");
    info.handler = NoopHandler;
    info.cpuMask = 0; // refused by the platform: only logged
    info.stackSize = 256 * 1024;
    info.entry = TaskEntry;
    g_log.Clear();
    VideoCliSeamSetLogTap(Tap);
    const int before = g_entered.load();
    EXPECT_EQ(VyraVideoRegOneMsgTask(&info), 0);
    EXPECT_TRUE(vyra::test::WaitFor([before] { return g_entered.load() == before + 1; }, 5000));
    EXPECT_EQ(g_policy.load(), SCHED_OTHER);
    EXPECT_TRUE(g_log.Contains("it is not set mask ok"));
    // The same name again is refused by the bus.
    EXPECT_EQ(VyraVideoRegOneMsgTask(&info), 1);
    EXPECT_TRUE(g_log.Contains("reg msg fail"));
    EXPECT_EQ(VyraVideoRegOneMsgTask(nullptr), 1);
    (void)OsMsgUnregTask(nullptr, 0, "VTST1");
    VideoCliSeamSetLogTap(nullptr);
}

TEST(MsgAdaptTask, RealTimePriorityIsUsedWhenAllowedAndOtherwiseOrdinary)
{
    static VyraVideoMsgTaskInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.taskName, "VTST2");
    info.handler = NoopHandler;
    info.cpuMask = 63;
    info.priority = 10;
    info.entry = TaskEntry;
    const int before = g_entered.load();
    EXPECT_EQ(VyraVideoRegOneMsgTask(&info), 0);
    EXPECT_TRUE(vyra::test::WaitFor([before] { return g_entered.load() == before + 1; }, 5000));
    // Root may run real-time threads; an ordinary user gets ordinary scheduling.
    EXPECT_TRUE(g_policy.load() == SCHED_FIFO || g_policy.load() == SCHED_OTHER);
    (void)OsMsgUnregTask(nullptr, 0, "VTST2");
}

TEST(MsgAdaptTask, AffinityMaskOfAllProcessorsLeavesTheThreadAlone)
{
    EXPECT_EQ(SysCtrlTaskSetSchedMask(pthread_self(), 63), 0);
    EXPECT_EQ(SysCtrlTaskSetSchedMask(pthread_self(), 0), 1);
}

} // namespace
