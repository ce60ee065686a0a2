// Requests to the service: the header every message carries, reply copying and the failures
// of a synchronous exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_inspect_service.h"
#include "inspect_internal.h"
#include "vyra_om_inspect_engine_client.h"

using namespace inspecttest;

namespace {

class TransportTest : public ::testing::Test {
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

TEST_F(TransportTest, SyncRequestSendsTextUnchangedAndCopiesResult)
{
    SetReply(INSPECT_MSG_SYNC_REQUEST, ResultBytes("cpu_ft", "success", "load 3%"));
    static const char text[] = "{\"item\":\"cpu_ft\"}";
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    item.paramLen = sizeof(text);
    item.param = text;
    InspectItemResult result;
    std::memset(&result, 0xAB, sizeof(result));
    ASSERT_EQ(InspectSyncRequest(&item, &result), INSPECT_OK);
    EXPECT_STREQ(result.itemName, "cpu_ft");
    EXPECT_STREQ(result.detail, "load 3%");
    std::vector<Request> reqs = Requests(INSPECT_MSG_SYNC_REQUEST);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].msgType, OS_MSG_TYPE_SYN);
    EXPECT_EQ(reqs[0].recvTask, INSPECT_SERVER_TASK_NAME);
    EXPECT_EQ(reqs[0].TaskWords(), INSPECT_CLIENT_TASK_NAME);
    EXPECT_EQ(std::string(reqs[0].data.begin(), reqs[0].data.end()), std::string(text, sizeof(text)));
}

TEST_F(TransportTest, ReplyShapesAndFailures)
{
    uint32_t big[200] = {0};
    struct Case {
        const char *what;
        bool silent;
        std::vector<uint8_t> reply;
        bool withBuffer;
        int want;
        const char *log;
    } cases[] = {
        {"no response within the time-out", true, {}, true, INSPECT_ERR_BUS, nullptr},
        {"empty reply with a buffer", false, {}, true, INSPECT_ERR_NO_DATA,
         "[SendSyncMsgToInspectServer]: resp data is null"},
        {"empty reply without a buffer", false, {}, false, INSPECT_OK,
         "[SendSyncMsgToInspectServer]: resp data is null"},
        {"reply larger than the buffer", false,
         std::vector<uint8_t>(reinterpret_cast<uint8_t *>(big), reinterpret_cast<uint8_t *>(big) + sizeof(big)), true,
         INSPECT_ERR_COPY, nullptr},
        {"four bytes", false, U32Bytes(77), true, INSPECT_OK, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the silent service is waited out; an answer may be slow on a busy machine.
        InspectSeamSetSyncTimeout(c.silent ? 50u : 30000u);
        ResetReplies();
        ClearLog();
        if (c.silent) {
            Silence(INSPECT_MSG_SERVER_STATE);
        } else {
            SetReply(INSPECT_MSG_SERVER_STATE, c.reply);
        }
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgId = INSPECT_MSG_SERVER_STATE;
        uint32_t out[200] = {0};
        InspectRespBuffer reply = {out, 0u, 4u};
        EXPECT_EQ(SendSyncMsgToInspectServer(&msg, c.withBuffer ? &reply : nullptr), c.want);
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(c.log));
        }
        if (c.want == INSPECT_OK && c.withBuffer) {
            EXPECT_EQ(reply.len, 4u);
            EXPECT_EQ(out[0], 77u);
            EXPECT_EQ(out[1], 0u);
        }
        if (c.silent) {
            EXPECT_TRUE(Logged("OsMsgSynSend fail, ret = " + std::to_string(static_cast<int>(OS_MSG_ERR_TRANS_TIMEOUT)) + " "));
        }
    }
    EXPECT_EQ(SendSyncMsgToInspectServer(nullptr, nullptr), INSPECT_ERR_PARAM);
    EXPECT_EQ(SendASyncMsgToInspectServer(nullptr), INSPECT_ERR_PARAM);
    EXPECT_EQ(InspectSyncRequest(nullptr, nullptr), INSPECT_ERR_PARAM);
}

TEST_F(TransportTest, SyncRequestFailureIsLoggedWithItsCode)
{
    InspectSeamSetSyncTimeout(30);
    Silence(INSPECT_MSG_SYNC_REQUEST);
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    item.param = "{}";
    item.paramLen = 3;
    InspectItemResult result;
    EXPECT_EQ(InspectSyncRequest(&item, &result), INSPECT_ERR_BUS);
    EXPECT_TRUE(Logged("SyncRequest err, ret = 11 "));
}

}  // namespace
