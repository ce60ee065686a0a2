// The callback table and the dispatch of the client's messages and notices.
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "devm_test_util.h"

using namespace devmtest;

namespace {

// Checks the path from a message to the registered callbacks. DevmClientMsgHandler checks the
// sender's uid, maps the event to a callback id and dispatches it; NotifyCallBackProcess is also
// called directly to test the order, the id limit and registration during a dispatch. What arrives
// is kept either by RecordNotice or, for the numbered callbacks, in g_order under g_orderMu. The
// last test covers how a subscription entry is filled.
class Callbacks : public DevmTest {};

std::mutex g_orderMu;
std::vector<int> g_order;

// Each N gives a function with its own address, so 65 different callbacks can be registered and
// each call tells which one ran.
template <int N>
void Numbered(uint32_t, uint32_t, uint32_t, void *)
{
    std::lock_guard<std::mutex> g(g_orderMu);
    g_order.push_back(N);
}

template <int... Ns>
std::vector<VyraOmDevmNotifyFunc> MakeCallbacks(std::integer_sequence<int, Ns...>)
{
    // Expands to the addresses of Numbered<0>, Numbered<1> and so on, in index order.
    return {&Numbered<Ns>...};
}

TEST_F(Callbacks, SixtyFifthRegistrationIsRefusedAndTheFirst64StayInOrder)
{
    auto fns = MakeCallbacks(std::make_integer_sequence<int, 65>{});
    for (int i = 0; i < 64; ++i) {
        VyraOmDevmNotifyCallback(fns[i]);
    }
    EXPECT_EQ(1, LogCount("index:64"));
    EXPECT_EQ(0, LogCount("register devm call back failed"));
    VyraOmDevmNotifyCallback(fns[64]);
    EXPECT_EQ(1, LogCount("register devm call back failed"));

    {
        // Held only for the clearing: the dispatch below runs Numbered, which takes the same mutex
        // and would block if it were still held.
        std::lock_guard<std::mutex> g(g_orderMu);
        g_order.clear();
    }
    NotifyCallBackProcess(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, 1, 3, nullptr);
    std::lock_guard<std::mutex> g(g_orderMu);
    ASSERT_EQ(64u, g_order.size());
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(i, g_order[i]);
    }
}

TEST_F(Callbacks, HandlerResultsAndWhatReachesTheCallbacks)
{
    VyraOmDevmNotifyCallback(RecordNotice);
    uint32_t word = 77;
    // cbId is compared only when the notice is delivered, and a null log means that no log line is
    // checked.
    struct Case {
        const char *what;
        uint32_t uid;
        uint32_t msgId;
        int result;
        bool delivered;
        uint32_t cbId;
        const char *log;
    } cases[] = {
        {"uid 500", 500, DEVM_EVENT_DEVM_NOTICE, VYRA_OM_DEVM_FAIL, false, 0,
         "[DevmClientMsgHandler]Permission deny! Recv uid is invalid, uid:500."},
        {"uid 0, event 29", 0, DEVM_EVENT_DEVM_NOTICE, 0, true, VYRA_OM_DEVM_CB_MSG_DEVM_NOTICE, nullptr},
        {"uid 1000, event 249", 1000, DEVM_EVENT_NETWORK_CHANGE, 0, true, VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, nullptr},
        {"unknown event", 0, 250, VYRA_OM_DEVM_FAIL, false, 0, "[DevmClient]No found, msgId: 250"},
    };
    for (const Case &c : cases) {
        ClearNotices();
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.uid = c.uid;
        msg.msgId = c.msgId;
        msg.paramNum = 2;
        // The two words must come out as the callback's p1 and p2, in this order.
        msg.params[0] = 4;
        msg.params[1] = 5;
        msg.data = &word;
        msg.dataLen = sizeof(word);
        EXPECT_EQ(c.result, DevmClientMsgHandler(&msg)) << c.what;
        auto n = Notices();
        ASSERT_EQ(c.delivered ? 1u : 0u, n.size()) << c.what;
        if (c.delivered) {
            EXPECT_EQ(c.cbId, n[0].cbId) << c.what;
            EXPECT_EQ(4u, n[0].p1) << c.what;
            EXPECT_EQ(5u, n[0].p2) << c.what;
        }
        if (c.log != nullptr) {
            EXPECT_EQ(1, LogCount(c.log)) << c.what;
        }
    }
    EXPECT_EQ(VYRA_OM_DEVM_ERR_PARAM, DevmClientMsgHandler(nullptr));
    EXPECT_EQ(1, LogCount("[DevmClient]msg is NULL"));
}

TEST_F(Callbacks, NothingRegisteredIsLoggedAndNotAFailure)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = DEVM_EVENT_NETWORK_CHANGE;
    EXPECT_EQ(0, DevmClientMsgHandler(&msg));
    EXPECT_EQ(1, LogCount("Recv MsgId 249 to do but g_notifyHandler is NULL"));
}

TEST_F(Callbacks, DirectDispatchStopsAboveTheLastId)
{
    VyraOmDevmNotifyCallback(RecordNotice);
    // The last id is still delivered. The next one is refused and logged as 138, so the last id is
    // 137.
    NotifyCallBackProcess(VYRA_OM_DEVM_CB_MSG_MAX, 1, 2, nullptr);
    NotifyCallBackProcess(VYRA_OM_DEVM_CB_MSG_MAX + 1u, 1, 2, nullptr);
    auto n = Notices();
    ASSERT_EQ(1u, n.size());
    EXPECT_EQ(VYRA_OM_DEVM_CB_MSG_MAX, n[0].cbId);
    EXPECT_EQ(1, LogCount("cbMsgID invalid, msgid: 138"));
}

TEST_F(Callbacks, EventToCallbackIdTable)
{
    // Events without a callback get 138, one above the last id, which the dispatch refuses.
    const std::pair<uint32_t, uint32_t> table[] = {
        {29, 1}, {249, 113}, {0, 138}, {113, 138}, {248, 138}, {0xFFFFFFFFu, 138}};
    for (const auto &t : table) {
        EXPECT_EQ(t.second, FindEventCbMsgId(t.first)) << t.first;
    }
}

// A callback may register another while it is being called; the dispatch in progress keeps
// its own list.
void Registering(uint32_t cbId, uint32_t p1, uint32_t p2, void *data)
{
    RecordNotice(cbId, p1, p2, data);
    VyraOmDevmNotifyCallback(RecordNotice);
}

TEST_F(Callbacks, RegistrationDuringDispatchDoesNotDeadlock)
{
    VyraOmDevmNotifyCallback(Registering);
    // One notice here, as the callback added during the call is not part of this dispatch. The
    // next dispatch reaches both, hence two.
    NotifyCallBackProcess(1, 0, 0, nullptr);
    EXPECT_EQ(1u, NoticeCount());
    ClearNotices();
    NotifyCallBackProcess(1, 0, 0, nullptr);
    EXPECT_EQ(2u, NoticeCount());
}

TEST_F(Callbacks, SubscriptionEntryNamesThePublisherAndSubscriber)
{
    OsMsgSubscribeInfo entry;
    // The fill pattern shows that the entry's fields are really written, the zero pubCpuId among
    // them.
    std::memset(&entry, 0xEE, sizeof(entry));
    ASSERT_EQ(0u, DevmConstructSubscribeEvent(29, "devmmsgtask", &entry, "devm_client"));
    EXPECT_EQ(29u, entry.eventId);
    EXPECT_EQ(0u, entry.pubCpuId);
    EXPECT_STREQ("omdevm", entry.pubProcName);
    EXPECT_STREQ("devmmsgtask", entry.pubTaskName);
    EXPECT_STREQ("devm_client", entry.subTaskName);
    // This task name does not fit its field, so building the entry fails with 1.
    // DevmSubscribeEvent builds the same entry first and passes the failure on.
    EXPECT_EQ(1u, DevmConstructSubscribeEvent(29, "a_task_name_of_16", &entry, "devm_client"));
    EXPECT_EQ(1, LogCount("[DevmClient]secure func failed"));
    EXPECT_EQ(1u, DevmSubscribeEvent(29, "a_task_name_of_16", "devm_client"));
    EXPECT_EQ(1, LogCount("[DevmClient]DevmConstructSubscribeEvent fail!"));
}

} // namespace
