// The service's dispatch through the real bus and the real inspection client: the built-in
// item, the answers of the simple requests, the sender check and the item list.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "inspect_result.h"
#include "inspect_server_internal.h"
#include "service_fixture.h"
#include "vyra_om_inspect_client.h"
#include "vyra_test_bus_task.h"

namespace {

using insptest::Ask;

TEST(InspectDispatch, BuiltInItemAnswersTheLogFolder)
{
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    const char text[] = "{\"name\":\"" INSPECT_LOG_DIR_ITEM "\"}";
    item.param = text;
    item.paramLen = sizeof(text);
    InspectItemResult result;
    std::memset(&result, 0, sizeof(result));
    ASSERT_EQ(VyraOmInspectSyncRequest(&item, &result), 0);
    EXPECT_EQ(insptest::Text(result.itemName, 32), INSPECT_LOG_DIR_ITEM);
    EXPECT_EQ(insptest::Text(result.result, 32), "success");
    EXPECT_EQ(insptest::Text(result.detail, 512), INSPECT_LOG_DIR_TEXT);
    // The run is over: the item is idle no more but not running either.
    EXPECT_EQ(VyraOmInspectGetServerState(INSPECT_LOG_DIR_ITEM, sizeof(INSPECT_LOG_DIR_ITEM)), 0);
}

struct RequestCase {
    uint32_t msgId;
    uint32_t len;
    size_t answerLen;
};

TEST(InspectDispatch, EverySynchronousRequestIsAnsweredOnce)
{
    const RequestCase cases[] = {
        {1u, 2u, 0u},  {1u, 3u, sizeof(InspectGroupResult)}, {1u, 600u, sizeof(InspectGroupResult)},
        {10u, 0u, 0u}, {11u, 5u, 0u},  {12u, 0u, 0u}, {13u, 700u, 0u}, {14u, 1u, 0u},
        {1000u, 4u, 0u}, {77u, 0u, 0u}, {4u, 36u, 0u}, {0u, 0u, 0u},
        {7u, 0u, 4u},  {20u, 2u, 0u}, {39u, 0u, 4u}, {40u, 0u, sizeof(InspectDiagnoseList)},
    };
    std::vector<uint8_t> data(1024, 'x');
    for (const RequestCase &c : cases) {
        SCOPED_TRACE("msg " + std::to_string(c.msgId) + " len " + std::to_string(c.len));
        insptest::Answer a = Ask(c.msgId, c.len != 0u ? data.data() : nullptr, c.len);
        ASSERT_EQ(a.ret, OS_MSG_OK);
        ASSERT_EQ(a.data.size(), c.answerLen);
        if (c.msgId == 1u) {
            EXPECT_EQ(a.data, std::vector<uint8_t>(c.answerLen, 0u));
        }
        if (c.msgId == 7u) {
            uint32_t v = 0;
            std::memcpy(&v, a.data.data(), 4);
            EXPECT_EQ(v, 2u);  // no data
        }
    }
    // Each request got one answer: no answer is left over for a later request of the same id.
    insptest::Answer again = Ask(1u, data.data(), 3u);
    EXPECT_EQ(again.data.size(), sizeof(InspectGroupResult));
}

TEST(InspectDispatch, RefusedSenderIsNotAnswered)
{
    insptest::ClearLog();
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = OS_MSG_TYPE_SYN;
    msg.uid = 500u;
    msg.msgId = INSPECT_MSG_STOP_SINGLE;
    std::strcpy(msg.sendProcName, "intruder");
    std::strcpy(msg.sendTaskName, "intruder_task");
    EXPECT_EQ(InspectMsgProcess(&msg), 1);
    EXPECT_TRUE(insptest::Logged(
        "[InspectMsgProcess]Permission deny. Inspect Server Check srcPorcName[intruder] uid:[500] msgId:[25]."));
    // Nothing was run and no answer was tried (an answer to this made-up request would fail).
    EXPECT_EQ(insptest::LoggedCount("inspect server recv msg id 25 from [intruder:intruder_task]"), 0u);
    EXPECT_FALSE(msg.msgType == OS_MSG_TYPE_RESP);
    EXPECT_EQ(InspectMsgProcess(nullptr), 1);
    EXPECT_TRUE(insptest::Logged("inspect server input is null"));
}

TEST(InspectDispatch, RefusedSenderOnTheBusGetsNoNotification)
{
    // An asynchronous run of the built-in item answers with notification 0 to the reply task:
    // arriving from a process of uid 500 it gets none, from uid 1000 one.
    insptest::RawOwner probe("uid_probe");
    const char text[] = "{\"name\":\"" INSPECT_LOG_DIR_ITEM "\"}";
    insptest::ClearLog();
    insptest::Arrive(INSPECT_MSG_ASYNC_REQUEST, text, sizeof(text), "uid_probe", 500u);
    insptest::Arrive(INSPECT_MSG_ASYNC_REQUEST, text, sizeof(text), "uid_probe", 1000u);
    ASSERT_TRUE(insptest::WaitFor([&probe] { return !probe.Runs().empty(); }, 30000));
    // Every run the service started is over: a late notification can no longer come.
    inspect::ResultMgr::Instance().Tasks().Drain();
    EXPECT_EQ(insptest::LoggedCount("[InspectMsgProcess]Permission deny. Inspect Server Check "
                                    "srcPorcName[elsewhere] uid:[500] msgId:[19]."),
              1u);
    EXPECT_EQ(insptest::LoggedCount("inspect server recv msg id 19 from [elsewhere:elsewhere_task]"), 1u);
    const std::vector<std::vector<uint8_t>> runs = probe.Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), sizeof(InspectItemResult));
    EXPECT_EQ(insptest::Text(reinterpret_cast<const char *>(runs[0].data()), 32), INSPECT_LOG_DIR_ITEM);
    EXPECT_EQ(insptest::Text(reinterpret_cast<const char *>(runs[0].data()) + 64, 512), INSPECT_LOG_DIR_TEXT);
}

// A relay task hands the synchronous requests it is sent on to the service as the transport
// would hand over a request received from a process running as the uid it was given; the
// service's answer, if any, goes straight back to the waiting requester.
std::atomic<uint32_t> g_relayUid{0};

int Relay(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->msgType != OS_MSG_TYPE_SYN) {
        return 0;
    }
    TagMsgBlock hdr = *msg;
    std::memset(hdr.recvProcName, 0, sizeof(hdr.recvProcName));
    std::memset(hdr.recvTaskName, 0, sizeof(hdr.recvTaskName));
    std::strcpy(hdr.recvProcName, INSPECT_SERVER_PROC_NAME);
    std::strcpy(hdr.recvTaskName, INSPECT_SERVER_TASK_NAME);
    void *buffer = nullptr;
    if (msg->data != nullptr && msg->dataLen != 0u) {
        buffer = SimpleMsgAllocBuffer(msg->dataLen);
        EXPECT_NE(buffer, nullptr);
        std::memcpy(buffer, msg->data, msg->dataLen);
    }
    hdr.data = nullptr;
    EXPECT_EQ(MsgAdpTransact(MSG_SEND_KIND_SYN, &hdr, OS_MSG_HEAD_LEN, buffer, msg->dataLen, 4242u,
                             g_relayUid.load()),
              OS_MSG_OK);
    return 0;
}

TEST(InspectDispatch, RefusedSynchronousRequesterTimesOut)
{
    vyra::test::BusTask relay("uid_relay", 0, Relay);
    ASSERT_EQ(relay.RegResult(), OS_MSG_OK);
    const uint8_t data[3] = {1, 2, 3};
    struct Row {
        uint32_t uid;
        bool answered;
    } rows[] = {{500u, false}, {1000u, true}, {0u, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.uid);
        insptest::ClearLog();
        g_relayUid = r.uid;
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        std::strcpy(msg.recvProcName, INSPECT_SERVER_PROC_NAME);
        std::strcpy(msg.recvTaskName, "uid_relay");
        msg.msgId = INSPECT_MSG_GROUP_RESULT;
        msg.data = const_cast<uint8_t *>(data);
        msg.dataLen = sizeof(data);
        TagMsgBlock *resp = nullptr;
        // The refused request is never answered: its requester waits out its own time-out, made
        // short here in place of the clients' 300000 ms.
        const uint32_t ret = OsMsgSynSend(&msg, &resp, r.answered ? 30000u : 300u);
        if (r.answered) {
            ASSERT_EQ(ret, OS_MSG_OK);
            ASSERT_NE(resp, nullptr);
            EXPECT_EQ(resp->dataLen, sizeof(InspectGroupResult));
            (void)OsMsgSynRespFree(resp);
        } else {
            EXPECT_NE(ret, OS_MSG_OK);
            EXPECT_TRUE(insptest::Logged("[InspectMsgProcess]Permission deny. Inspect Server Check "
                                         "srcPorcName[sysctrl] uid:[500] msgId:[1]."));
        }
    }
}

TEST(InspectDispatch, ItemCountAndListOfTheConfiguration)
{
    insptest::Answer count = Ask(INSPECT_MSG_ITEM_COUNT, nullptr, 0u);
    ASSERT_EQ(count.data.size(), 4u);
    uint32_t n = 0;
    std::memcpy(&n, count.data.data(), 4);
    EXPECT_EQ(n, 300u);

    InspectDiagnoseList expected;
    std::memset(&expected, 0, sizeof(expected));
    for (uint32_t i = 0; i < INSPECT_DIAG_LIST_MAX; ++i) {
        std::snprintf(expected.items[i].name, 32, "item_%u", i);
        std::strcpy(expected.items[i].level, i % 2 ? "warn" : "error");
        expected.items[i].flags = i % 3 ? 1u : 0u;
    }
    expected.count = 256u;
    insptest::Answer list = Ask(INSPECT_MSG_ITEM_LIST, nullptr, 0u);
    ASSERT_EQ(list.data.size(), 11268u);
    EXPECT_EQ(std::memcmp(list.data.data(), &expected, sizeof(expected)), 0);
}

}  // namespace
