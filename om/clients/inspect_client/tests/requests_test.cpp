// Single requests of the facade: run one item (waiting or not), report a result, ask for the
// server state and stop runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_inspect_service.h"
#include "inspect_internal.h"
#include "vyra_om_inspect_client.h"

using namespace inspecttest;

namespace {

class RequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearLog();
        ClearRequests();
        ResetReplies();
    }
    void TearDown() override
    {
        ResetReplies();
        InspectSeamSetSyncTimeout(0);
    }
};

std::string Text(const Request &r)
{
    return std::string(r.data.begin(), r.data.end());
}

TEST_F(RequestsTest, RecordWithoutTextGetsEmptyObjectWrittenIntoIt)
{
    struct Case {
        const char *what;
        const char *param;
        uint32_t len;
    } cases[] = {{"null text", nullptr, 0u}, {"empty text", "", 1u}, {"zero length", "{\"x\":1}", 0u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InspectItemInfo sync;
        std::memset(&sync, 0, sizeof(sync));
        sync.param = c.param;
        sync.paramLen = c.len;
        InspectItemInfo async = sync;
        InspectItemResult result;
        ClearRequests();
        ASSERT_EQ(VyraOmInspectSyncRequest(&sync, &result), INSPECT_OK);
        ASSERT_EQ(VyraOmInspectASyncRequest(&async), INSPECT_OK);
        for (InspectItemInfo *item : {&sync, &async}) {
            ASSERT_NE(item->param, nullptr);
            EXPECT_STREQ(item->param, "{}");
            EXPECT_EQ(item->paramLen, 3u);
        }
        ASSERT_TRUE(WaitFor([] { return Requests(INSPECT_MSG_ASYNC_REQUEST).size() == 1u; }));
        EXPECT_EQ(Text(Requests(INSPECT_MSG_SYNC_REQUEST).at(0)), std::string("{}", 3));
        EXPECT_EQ(Text(Requests(INSPECT_MSG_ASYNC_REQUEST).at(0)), std::string("{}", 3));
    }
}

TEST_F(RequestsTest, SyncAndAsyncCarryTheCallersText)
{
    static const char text[] = "{\"name\":\"disk_ft\"}";
    SetReply(INSPECT_MSG_SYNC_REQUEST, ResultBytes("disk_ft", "fail", "no disk"));
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    item.param = text;
    item.paramLen = sizeof(text);
    InspectItemResult result;
    ASSERT_EQ(VyraOmInspectSyncRequest(&item, &result), INSPECT_OK);
    EXPECT_STREQ(result.result, "fail");
    EXPECT_STREQ(result.detail, "no disk");
    EXPECT_EQ(item.param, text);  // a record with text is left alone
    ASSERT_EQ(VyraOmInspectASyncRequest(&item), INSPECT_OK);
    ASSERT_TRUE(WaitFor([] { return Requests(INSPECT_MSG_ASYNC_REQUEST).size() == 1u; }));
    Request a = Requests(INSPECT_MSG_ASYNC_REQUEST)[0];
    EXPECT_EQ(a.msgType, OS_MSG_TYPE_ASYN);
    EXPECT_EQ(a.TaskWords(), INSPECT_CLIENT_TASK_NAME);
    EXPECT_EQ(Text(a), std::string(text, sizeof(text)));

    EXPECT_EQ(VyraOmInspectSyncRequest(nullptr, &result), INSPECT_ERR_PARAM);
    EXPECT_EQ(VyraOmInspectSyncRequest(&item, nullptr), INSPECT_ERR_PARAM);
    EXPECT_EQ(VyraOmInspectASyncRequest(nullptr), INSPECT_ERR_PARAM);
}

TEST_F(RequestsTest, SendResultCarriesTheWholeRecord)
{
    InspectItemResult r;
    std::memset(&r, 0, sizeof(r));
    std::strcpy(r.itemName, "aud_echoDetect_ft");
    std::strcpy(r.result, "success");
    std::memset(r.detail, 'd', sizeof(r.detail) - 1u);
    ASSERT_EQ(VyraOmInspectSendResult(&r), INSPECT_OK);
    ASSERT_TRUE(WaitFor([] { return Requests(INSPECT_MSG_SEND_RESULT).size() == 1u; }));
    Request got = Requests(INSPECT_MSG_SEND_RESULT)[0];
    ASSERT_EQ(got.data.size(), INSPECT_RESULT_LEN);
    EXPECT_EQ(std::memcmp(got.data.data(), &r, sizeof(r)), 0);
    EXPECT_EQ(got.TaskWords(), INSPECT_CLIENT_TASK_NAME);
    EXPECT_EQ(VyraOmInspectSendResult(nullptr), INSPECT_ERR_PARAM);
}

TEST_F(RequestsTest, StopChoosesMessageByGroupId)
{
    struct Case {
        uint32_t groupId;
        uint32_t wantMsg;
    } cases[] = {{0u, INSPECT_MSG_STOP_SINGLE}, {7u, INSPECT_MSG_STOP_GROUP}, {0xFFFFFFFFu, INSPECT_MSG_STOP_GROUP}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groupId);
        ClearRequests();
        SetReply(c.wantMsg, U32Bytes(5));  // the reply value is not passed back
        EXPECT_EQ(VyraOmInspectStop(c.groupId), INSPECT_OK);
        std::vector<Request> all = AllRequests();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].msgId, c.wantMsg);
        EXPECT_EQ(all[0].msgType, OS_MSG_TYPE_SYN);
        EXPECT_TRUE(all[0].data.empty());
        EXPECT_EQ(all[0].params[INSPECT_PARAM_VALUE_WORD], c.groupId);
    }
    InspectSeamSetSyncTimeout(30);
    Silence(INSPECT_MSG_STOP_GROUP);
    EXPECT_EQ(VyraOmInspectStop(7), INSPECT_ERR_BUS);
    EXPECT_TRUE(Logged("Stop msg err, ret = 11 "));
}

TEST_F(RequestsTest, ServerStateIsTheServicesWordOrTwo)
{
    static const char query[] = "state?";
    SetReply(INSPECT_MSG_SERVER_STATE, U32Bytes(6));
    EXPECT_EQ(VyraOmInspectGetServerState(query, sizeof(query)), 6);
    std::vector<Request> reqs = Requests(INSPECT_MSG_SERVER_STATE);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Text(reqs[0]), std::string(query, sizeof(query)));

    EXPECT_EQ(VyraOmInspectGetServerState(nullptr, 4), INSPECT_ERR_SERVER_STATE);
    SetReply(INSPECT_MSG_SERVER_STATE, {});
    EXPECT_EQ(VyraOmInspectGetServerState(query, sizeof(query)), INSPECT_ERR_SERVER_STATE);
    InspectSeamSetSyncTimeout(30);
    Silence(INSPECT_MSG_SERVER_STATE);
    EXPECT_EQ(VyraOmInspectGetServerState(query, sizeof(query)), INSPECT_ERR_SERVER_STATE);
}

}  // namespace
