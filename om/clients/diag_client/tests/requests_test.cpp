// Requests to the diagnostics service and what comes back of its replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_diag_service.h"
#include "vyra_om_diag_client.h"

namespace {

using diagtest::Logged;
using diagtest::Requests;
using diagtest::SetReply;
using diagtest::U32Bytes;

// Clears the requests and the log but not the replies, so a test that depends on a reply has to
// set it itself.
class DiagRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        diagtest::ClearRequests();
        diagtest::ClearLog();
    }
};

// Eight bytes: the result in four, the state in one, then three zeros.
std::vector<uint8_t> PingReply(uint32_t result, uint8_t state)
{
    std::vector<uint8_t> r = U32Bytes(result);
    r.push_back(state);
    r.insert(r.end(), 3, 0);
    return r;
}

// The first two cases show that the service's result is returned and the state stored even when
// the result is not 0. An empty reply gives 1 and leaves the caller's state as it was.
TEST_F(DiagRequests, PingCarriesOperationAndTaskInTheHeaderAndStoresTheState)
{
    struct Case {
        std::vector<uint8_t> reply;
        int expect;
        uint8_t state;
    } cases[] = {
        {PingReply(0, 7), 0, 7},
        {PingReply(3, 0), 3, 0},
        {{}, 1, 0xEE},  // a ping already running: empty reply
    };
    for (const Case &c : cases) {
        diagtest::ClearRequests();
        SetReply(DIAG_MSG_NET_DIAG, c.reply);
        NetDiagRecord rec;
        std::memset(&rec, 0, sizeof(rec));
        std::strcpy(rec.ipStr, "192.0.2.1");
        // No reply carries 0xEE, so finding it after the call means that the state was not
        // written.
        rec.state = 0xEE;
        rec.diagTimes = 30;
        EXPECT_EQ(VyraOmDiagNetDiag(1, &rec), c.expect);
        EXPECT_EQ(rec.state, c.state);
        auto reqs = Requests(DIAG_MSG_NET_DIAG);
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].task, DIAG_NETD_TASK_NAME);
        EXPECT_EQ(reqs[0].params[0], 1u);
        char task[17] = {0};
        // The name travels as raw bytes in the parameters from index 1 on; 16 bytes fill four of
        // them. The seventeenth byte of the buffer stays 0 and ends the string.
        std::memcpy(task, &reqs[0].params[1], 16);
        EXPECT_STREQ(task, DIAG_CLIENT_TASK_NAME);
        ASSERT_EQ(reqs[0].data.size(), 264u);
        EXPECT_STREQ(reinterpret_cast<const char *>(reqs[0].data.data()), "192.0.2.1");
    }
    EXPECT_EQ(VyraOmDiagNetDiag(0, nullptr), 1);
}

TEST_F(DiagRequests, LocalDiagnosisChecksTypeAndLengthBeforeSending)
{
    // The service answers 5, which differs from the client's own 1 for a refusal. A returned 5
    // therefore proves that the request went out and its reply came back.
    SetReply(DIAG_MSG_START_LOCAL, U32Bytes(5));
    const std::string text511(511, 't');
    struct Case {
        uint32_t type;
        uint32_t len;
        int expect;
        const char *log;
    } cases[] = {
        {8, 10, 1, "diagType is invalid 8"},
        {0, 10, 1, "diagType is invalid 0"},
        {9, 10, 5, nullptr},
        {4, 511, 5, nullptr},
        {1, 512, 1, "paramLen is too long"},
    };
    for (const Case &c : cases) {
        diagtest::ClearRequests();
        diagtest::ClearLog();
        LocalDiagParam p;
        std::memset(&p, 0, sizeof(p));
        p.diagType = c.type;
        p.isAllowLocalStorage = 1;
        p.paramLen = c.len;
        p.param = text511.c_str();
        EXPECT_EQ(VyraOmDiagLocalDiagnose(&p), c.expect) << c.type << "/" << c.len;
        EXPECT_TRUE(Logged("VyraOmDiagLocalDiagnose start."));
        // Needs no wait: the service records a request before it answers, and the client's call
        // returns after the answer.
        auto reqs = Requests(DIAG_MSG_START_LOCAL);
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(c.log)) << c.log;
            EXPECT_TRUE(reqs.empty());
            continue;
        }
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].task, DIAG_DIAGNOSIS_TASK_NAME);
        ASSERT_EQ(reqs[0].data.size(), sizeof(LocalDiagParam));
        EXPECT_EQ(reqs[0].paramText, text511.substr(0, c.len));
        uint32_t type = 0;
        std::memcpy(&type, reqs[0].data.data(), 4);
        EXPECT_EQ(type, c.type);
        // Byte 4, right behind the four bytes of the type, is where isAllowLocalStorage begins,
        // set to 1 above.
        EXPECT_EQ(reqs[0].data[4], 1u);
    }
    EXPECT_EQ(VyraOmDiagLocalDiagnose(nullptr), 1);
}

TEST_F(DiagRequests, StopSendsNoDataAndReturnsTheServiceResult)
{
    SetReply(DIAG_MSG_STOP_LOCAL, U32Bytes(0));
    EXPECT_EQ(VyraOmDiagStopLocalDiagnose(), 0);
    SetReply(DIAG_MSG_STOP_LOCAL, U32Bytes(6));
    EXPECT_EQ(VyraOmDiagStopLocalDiagnose(), 6);
    // An empty reply holds no result to pass on, so the client returns its own 1.
    SetReply(DIAG_MSG_STOP_LOCAL, {});
    EXPECT_EQ(VyraOmDiagStopLocalDiagnose(), 1);
    auto reqs = Requests(DIAG_MSG_STOP_LOCAL);
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(reqs[0].data.empty());
    EXPECT_TRUE(Logged("VyraOmDiagStopLocalDiagnose start."));
}

TEST_F(DiagRequests, ItemListMustBeExactlyTheListSize)
{
    // The list starts with its item count in four bytes, followed by the text of the first item.
    std::vector<uint8_t> list(DIAG_ITEM_LIST_LEN, 0);
    const uint32_t count = 3;
    std::memcpy(list.data(), &count, 4);
    std::strcpy(reinterpret_cast<char *>(list.data()) + 4, "cpu");
    std::vector<uint8_t> out(DIAG_ITEM_LIST_LEN, 0xAA);

    struct Case {
        size_t replyLen;
        int expect;
        const char *log;
    } cases[] = {
        {DIAG_ITEM_LIST_LEN, 0, "itemList count = 3"},
        {32768, 1, "recv data is null"},
        {DIAG_ITEM_LIST_LEN + 1u, 1, "recv data is null"},
        {0, 1, "recv data is null"},
    };
    for (const Case &c : cases) {
        diagtest::ClearLog();
        // Takes as much of the list as fits the reply length, and resize then adds zeros if the
        // reply is longer. The reply that is one byte too long thus begins with a complete list,
        // so only its length can be the reason for the refusal.
        std::vector<uint8_t> reply(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(
                                                                   std::min<size_t>(c.replyLen, list.size())));
        reply.resize(c.replyLen, 0);
        SetReply(DIAG_MSG_ITEM_LIST, reply);
        // Wipes the list that a successful case left behind, which would otherwise look like a
        // result of this one.
        std::fill(out.begin(), out.end(), 0xAA);
        EXPECT_EQ(VyraOmDiagGetLocalDiagnoseItemList(5, out.data()), c.expect) << c.replyLen;
        EXPECT_TRUE(Logged(c.log)) << c.replyLen;
        // The output must equal the list exactly when the call succeeds. On a refusal it only has
        // to differ from it.
        EXPECT_EQ(out == list, c.expect == 0) << c.replyLen;
    }
    auto reqs = Requests(DIAG_MSG_ITEM_LIST);
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].data, U32Bytes(5));

    // The loop's requests are dropped first, so the last check proves that neither a null list nor
    // type 8 sends anything.
    diagtest::ClearRequests();
    EXPECT_EQ(VyraOmDiagGetLocalDiagnoseItemList(5, nullptr), 1);
    EXPECT_TRUE(Logged("itemList is null"));
    EXPECT_EQ(VyraOmDiagGetLocalDiagnoseItemList(8, out.data()), 1);
    EXPECT_TRUE(Logged("diagType is invalid 8"));
    EXPECT_TRUE(Requests(DIAG_MSG_ITEM_LIST).empty());
}

// Both tasks are gone once the stop calls return, so every request finds no receiver and comes
// back as 1.
TEST_F(DiagRequests, WithoutTheServiceTaskRequestsFail)
{
    diagtest::StopServiceTask(DIAG_DIAGNOSIS_TASK_NAME);
    diagtest::StopServiceTask(DIAG_NETD_TASK_NAME);
    NetDiagRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    std::vector<uint8_t> out(DIAG_ITEM_LIST_LEN);
    EXPECT_EQ(VyraOmDiagNetDiag(1, &rec), 1);
    EXPECT_EQ(VyraOmDiagStopLocalDiagnose(), 1);
    EXPECT_EQ(VyraOmDiagGetLocalDiagnoseItemList(1, out.data()), 1);
    EXPECT_TRUE(Logged("send msg fail"));
    // The tasks belong to the whole program, and other tests need them. The checks above are
    // EXPECT and not ASSERT, so a failing one does not skip this restart.
    diagtest::StartServiceTask(DIAG_NETD_TASK_NAME);
    diagtest::StartServiceTask(DIAG_DIAGNOSIS_TASK_NAME);
}

// Uses no fixture, as these calls are judged by their return values alone.
TEST(DiagFixedCalls, DoNothingAndSucceed)
{
    EXPECT_EQ(VyraOmDiagRouteTracert(), 0);
    EXPECT_EQ(VyraOmDiagGetRouteTraceState(), 0);
    EXPECT_EQ(VyraOmDiagBluetoothSignaling(), 0);
    EXPECT_EQ(VyraOmDiagTimedSystemStatus(), 0);
    EXPECT_EQ(DiagFindEventCbMsgId(10), DIAG_CB_LOCAL_RESULT);
    // Event 2 has no callback id of its own and falls back to the general one.
    EXPECT_EQ(DiagFindEventCbMsgId(2), DIAG_CB_OTHER);
}

}  // namespace
