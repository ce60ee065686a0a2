// Run requests from the service: the handler gets the request text, fills the result on the
// client's thread, and the service always gets 576 bytes back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "fake_inspect_service.h"
#include "vyra_om_inspect_engine_client.h"

using namespace inspecttest;

namespace {

std::mutex g_mu;
std::string g_seenText;
uint32_t g_seenLen = 0;
std::string g_seenName;
std::thread::id g_seenThread;
std::atomic<int> g_calls{0};

void Recording(const char *text, uint32_t len, InspectItemResult *r)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_seenText = text != nullptr ? text : "<null>";
    g_seenLen = len;
    g_seenName = r->itemName;
    g_seenThread = std::this_thread::get_id();
    ++g_calls;
    std::strcpy(r->result, INSPECT_RESULT_SUCCESS);
    std::snprintf(r->detail, sizeof(r->detail), "len=%u", len);
}

class RunRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InspectItemInfo item;
        std::memset(&item, 0, sizeof(item));
        std::strcpy(item.itemName, "run_recording");
        item.handler = Recording;
        item.timeout = 100;
        ASSERT_EQ(InspectRegHandler(&item, 1), INSPECT_OK);
    }
    void SetUp() override
    {
        ClearLog();
        g_calls = 0;
    }
};

const InspectItemResult &Result(const RunReply &r)
{
    return *reinterpret_cast<const InspectItemResult *>(r.data.data());
}

TEST_F(RunRequestTest, HandlerFillsResultOnClientThread)
{
    RunReply r = RunItem(INSPECT_CLIENT_TASK_NAME, "run_recording", "{\"loops\":3}");
    ASSERT_EQ(r.ret, OS_MSG_OK);
    ASSERT_EQ(r.data.size(), INSPECT_RESULT_LEN);
    EXPECT_STREQ(Result(r).itemName, "run_recording");  // filled in before the handler ran
    EXPECT_STREQ(Result(r).result, "success");
    EXPECT_STREQ(Result(r).detail, "len=12");
    std::lock_guard<std::mutex> lock(g_mu);
    EXPECT_EQ(g_seenText, "{\"loops\":3}");
    EXPECT_EQ(g_seenLen, 12u);
    EXPECT_EQ(g_seenName, "run_recording");
    EXPECT_NE(g_seenThread, std::this_thread::get_id());
}

TEST_F(RunRequestTest, UnknownItemIsAnsweredAsFailed)
{
    RunReply r = RunItem(INSPECT_CLIENT_TASK_NAME, "run_nobody_has_this", "{}");
    ASSERT_EQ(r.ret, OS_MSG_OK);
    ASSERT_EQ(r.data.size(), INSPECT_RESULT_LEN);
    EXPECT_STREQ(Result(r).itemName, "run_nobody_has_this");
    EXPECT_STREQ(Result(r).result, "fail");
    EXPECT_STREQ(Result(r).detail, "unknown item");
    // Names are exact: another case is another item.
    RunReply upper = RunItem(INSPECT_CLIENT_TASK_NAME, "RUN_RECORDING", "{}");
    EXPECT_STREQ(Result(upper).result, "fail");
    EXPECT_EQ(g_calls.load(), 0);
}

std::vector<uint8_t> RawRequest(const char *name, uint32_t lenWord, const std::string &text, bool withLen)
{
    std::vector<uint8_t> d(INSPECT_NAME_LEN, 0);
    std::strncpy(reinterpret_cast<char *>(d.data()), name, INSPECT_NAME_LEN);
    if (withLen) {
        d.resize(INSPECT_RUN_REQUEST_HEAD_LEN);
        std::memcpy(d.data() + INSPECT_NAME_LEN, &lenWord, 4);
        d.insert(d.end(), text.begin(), text.end());  // no NUL of its own
    }
    return d;
}

TEST_F(RunRequestTest, MalformedRequestsReadOnlyWhatTheyCarry)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
        std::string wantText;
        uint32_t wantLen;
    } cases[] = {
        {"name only, no length word", RawRequest("run_recording", 0, "", false), "", 0u},
        {"length beyond the data is cut", RawRequest("run_recording", 4000, "{\"a\":1}", true), "{\"a\":1}", 7u},
        {"text without NUL is ended", RawRequest("run_recording", 5, "abcde", true), "abcde", 5u},
        {"zero length", RawRequest("run_recording", 0, "ignored", true), "", 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunReply r = RunRaw(INSPECT_CLIENT_TASK_NAME, c.data);
        ASSERT_EQ(r.ret, OS_MSG_OK);
        ASSERT_EQ(r.data.size(), INSPECT_RESULT_LEN);
        EXPECT_STREQ(Result(r).result, "success");
        std::lock_guard<std::mutex> lock(g_mu);
        EXPECT_EQ(g_seenText, c.wantText);
        EXPECT_EQ(g_seenLen, c.wantLen);
    }
    // A name that fills all 32 bytes is read as its first 31 characters and never past them.
    std::vector<uint8_t> longName(INSPECT_RUN_REQUEST_HEAD_LEN, 'y');
    RunReply r = RunRaw(INSPECT_CLIENT_TASK_NAME, longName);
    EXPECT_STREQ(Result(r).result, "fail");
}

TEST_F(RunRequestTest, RefusedSenderReachesNoCallbackAndNoHandler)
{
    ASSERT_TRUE(ClearNoticesAfterEarlierEvents());
    std::vector<uint8_t> data = RawRequest("run_recording", 3, "{}", true);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = INSPECT_MSG_RUN_ITEM;
    msg.msgType = OS_MSG_TYPE_SYN;
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    struct Case {
        uint32_t uid;
        int want;
    } cases[] = {{500u, 1}, {1001u, 1}, {0xFFFFFFFFu, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uid);
        msg.uid = c.uid;
        EXPECT_EQ(InspectClientMsgHandler(&msg), c.want);
        EXPECT_TRUE(Logged("Recv uid is invalid, uid: " + std::to_string(c.uid) + "."));
    }
    EXPECT_EQ(InspectClientMsgHandler(nullptr), 1);
    EXPECT_TRUE(Logged("the parameter is null"));
    EXPECT_EQ(g_calls.load(), 0);
    EXPECT_TRUE(Notices().empty());
}

}  // namespace
