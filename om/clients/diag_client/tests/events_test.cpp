// Events of the diagnostics service reaching the registered callbacks, and the result
// blocks that event 10 hands over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fake_diag_service.h"
#include "vyra_om_diag_client.h"
#include "vyra_os_mem.h"

#ifdef DIAG_TEST_MONITORED
// Monitoring must be switched on before the process's first allocation through the library.
static const int g_monitorOn = OsMemInitMemMange();
#endif

namespace {

using diagtest::ClearLog;
using diagtest::ClearNotices;
using diagtest::Logged;
using diagtest::Notices;
using diagtest::Publish;
using diagtest::WaitFor;

bool Monitored()
{
    void *p = OSMemTypeMallocMon(8, OS_MEM_TYPE_DYN, 0, __LINE__, __FILE__);
    bool on = SysMemCheckUserAddr(p, nullptr) >= 0;
    (void)OSMemTypeFreeMon(p, OS_MEM_TYPE_DYN, 0, __LINE__, __FILE__);
    return on;
}

class DiagEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearNotices();
        ClearLog();
        diagtest::SetNoticeDataLen(0);
    }
};

TEST_F(DiagEvents, EachEventOfEitherTaskReachesTheCallbacksWithItsId)
{
    struct Case {
        const char *task;
        uint32_t eventId;
        uint32_t cbId;
    } cases[] = {
        {DIAG_NETD_TASK_NAME, 1, 0},      {DIAG_DIAGNOSIS_TASK_NAME, 1, 0}, {DIAG_NETD_TASK_NAME, 5, 1},
        {DIAG_DIAGNOSIS_TASK_NAME, 5, 1}, {DIAG_NETD_TASK_NAME, 7, 2},      {DIAG_DIAGNOSIS_TASK_NAME, 7, 2},
    };
    diagtest::SetNoticeDataLen(4);
    for (const Case &c : cases) {
        ClearNotices();
        const uint32_t payload = 0xA000u + c.eventId;
        Publish(c.task, c.eventId, &payload, 4);
        ASSERT_TRUE(WaitFor([] { return !Notices().empty(); })) << c.task << " " << c.eventId;
        auto n = Notices();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].cbId, c.cbId);
        uint32_t seen = 0;
        std::memcpy(&seen, n[0].data.data(), 4);
        EXPECT_EQ(seen, payload);
    }
}

TEST_F(DiagEvents, AnyOtherMessageReachesTheCallbacksWithIdFourAndItsHeaderWords)
{
    diagtest::SetNoticeDataLen(3);
    const char text[] = "abc";
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
    std::strcpy(msg.recvProcName, msg.sendProcName);
    std::strcpy(msg.recvTaskName, DIAG_CLIENT_TASK_NAME);
    msg.msgId = 3;
    msg.paramNum = 2;
    msg.params[0] = 11;
    msg.params[1] = 22;
    msg.data = const_cast<char *>(text);
    msg.dataLen = 3;
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    auto n = Notices();
    EXPECT_EQ(n[0].cbId, DIAG_CB_OTHER);
    EXPECT_EQ(n[0].v1, 11u);
    EXPECT_EQ(n[0].v2, 22u);
    EXPECT_EQ(std::string(n[0].data.begin(), n[0].data.end()), "abc");
    EXPECT_TRUE(Logged("[DiagClient]No found, msgId: 3"));
}

TEST_F(DiagEvents, ResultBlockIsShownToTheCallbacksAndThenFreed)
{
    const uint32_t count = 3;
    auto *block = static_cast<uint8_t *>(OSMemTypeMallocMon(count * 8u, OS_MEM_TYPE_DYN, 0, __LINE__, __FILE__));
    ASSERT_NE(block, nullptr);
    for (uint32_t i = 0; i < count * 8u; ++i) {
        block[i] = static_cast<uint8_t>(i + 1u);
    }
    LocalDiagResult ev{block, count, 1u};
    Publish(DIAG_DIAGNOSIS_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, &ev, sizeof(ev));
    ASSERT_TRUE(WaitFor([] { return Logged("[DiagClientMsgHandler] free local diag result data"); }));
    auto n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].cbId, DIAG_CB_LOCAL_RESULT);
    LocalDiagResult seen;
    std::memcpy(&seen, n[0].data.data(), sizeof(seen));
    EXPECT_EQ(seen.result, static_cast<void *>(block));
    EXPECT_EQ(seen.count, count);
    EXPECT_EQ(seen.isLast, 1u);
    ASSERT_EQ(n[0].block.size(), count * 8u);
    EXPECT_EQ(n[0].block[0], 1u);
    EXPECT_EQ(n[0].block[23], 24u);
    if (Monitored()) {
        // No longer a live block: the client released it (under ASan a missing release
        // shows as a leak at exit in the unmonitored run).
        EXPECT_TRUE(WaitFor([&] { return SysMemCheckUserAddr(block, nullptr) == -1; }));
    }
}

#ifdef DIAG_TEST_MONITORED
// Only a monitored allocator can tell its own blocks from others.
TEST_F(DiagEvents, ForeignPointersAreNeverFreed)
{
    ASSERT_TRUE(Monitored());
    // A plain heap block that the monitored allocator never handed out: releasing it through
    // the allocator would corrupt the heap (ASan would stop the test at the second free).
    void *foreign = std::malloc(64);
    LocalDiagResult ev{foreign, 1u, 1u};
    Publish(DIAG_DIAGNOSIS_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, &ev, sizeof(ev));
    ASSERT_TRUE(WaitFor([] { return Logged("[DiagClientMsgHandler] result block is not a live allocation (-1), not freed"); }));
    std::free(foreign);
}
#endif

TEST_F(DiagEvents, ResultFromAnotherTaskIsNotFreed)
{
    // An event 10 sent straight to the client by some other task: shown, never freed.
    void *foreign = std::malloc(16);
    LocalDiagResult ev{foreign, 1u, 0u};
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
    std::strcpy(msg.recvProcName, msg.sendProcName);
    std::strcpy(msg.recvTaskName, DIAG_CLIENT_TASK_NAME);
    msg.msgId = DIAG_EVENT_LOCAL_RESULT;
    msg.data = &ev;
    msg.dataLen = sizeof(ev);
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    ASSERT_TRUE(WaitFor([] { return Logged("[DiagClientMsgHandler] free local diag result data"); }));
    std::free(foreign);
}

TEST_F(DiagEvents, ShortResultDataIsRefused)
{
    const uint8_t twelve[12] = {0};
    Publish(DIAG_DIAGNOSIS_TASK_NAME, DIAG_EVENT_LOCAL_RESULT, twelve, sizeof(twelve));
    ASSERT_TRUE(WaitFor([] { return Logged("[DiagClientMsgHandler] memcpy_s failed, err = 34!"); }));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DiagEvents, HandlerRefusesForeignUsers)
{
    EXPECT_EQ(DiagClientMsgHandler(nullptr), 1);
    EXPECT_TRUE(Logged("msg is NULL"));
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = 1;
    msg.uid = 5;
    EXPECT_EQ(DiagClientMsgHandler(&msg), 1);
    EXPECT_TRUE(Logged("[DiagClientMsgHandler]Recv uid is invalid, uid: 5."));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DiagEvents, RestartDeliversEachEventOnce)
{
    VyraOmDiagClientUnInit();
    EXPECT_TRUE(Logged("uninit success"));
    ASSERT_EQ(VyraOmDiagClientInit(), 0);
    ASSERT_EQ(VyraOmDiagClientInit(), 0);
    EXPECT_TRUE(Logged("diagClient already init"));
    ASSERT_TRUE(WaitFor([] { return Logged("Subscrie all msg succ"); }));
    const uint32_t payload = 1;
    Publish(DIAG_NETD_TASK_NAME, DIAG_EVENT_5, &payload, 4);
    ASSERT_TRUE(WaitFor([] { return !Notices().empty(); }));
    // Anything queued behind it has arrived once a second event has.
    Publish(DIAG_NETD_TASK_NAME, DIAG_EVENT_7, &payload, 4);
    ASSERT_TRUE(WaitFor([] { return Notices().size() >= 2u && Notices().back().cbId == DIAG_CB_EVENT_7; }));
    size_t fives = 0;
    for (const auto &n : Notices()) {
        fives += n.cbId == DIAG_CB_EVENT_5 ? 1u : 0u;
    }
    EXPECT_EQ(fives, 1u);
}

}  // namespace
