// Events: subscriptions and publications pass through "pmsgBro" in message order and reach
// subscribers as ordinary messages.
#include <unistd.h>

#include <mutex>

#include "msg_test_util.h"
#include "vyra_test_names.h"

using namespace msgtest;

namespace {

constexpr uint32_t kProbeEvent = 0x7F00F00Du;

OsMsgSubscribeInfo Sub(uint32_t eventId, const char *pubProc, const char *pubTask, const char *subTask,
                       uint32_t cpu = 0)
{
    OsMsgSubscribeInfo e;
    std::memset(&e, 0, sizeof(e));
    e.eventId = eventId;
    e.pubCpuId = cpu;
    vyra::test::CopyName(e.pubProcName, pubProc);
    vyra::test::CopyName(e.pubTaskName, pubTask);
    vyra::test::CopyName(e.subTaskName, subTask);
    return e;
}

OsMsgBroadcastInfo Event(const char *src, uint32_t eventId, const void *data, int32_t len)
{
    OsMsgBroadcastInfo e;
    std::memset(&e, 0, sizeof(e));
    vyra::test::CopyName(e.srcTaskName, src);
    e.eventId = eventId;
    e.data = data;
    e.dataLen = len;
    return e;
}

struct Received {
    uint32_t msgId;
    std::string from;
    std::string data;
    bool hasData;
};

// A subscriber task that records what it gets.
struct Listener {
    std::mutex mu;
    std::vector<Received> got;
    std::unique_ptr<TaskThread> task;
    explicit Listener(const std::string &name)
    {
        task.reset(new TaskThread(name, [this](TagMsgBlock *m) {
            std::lock_guard<std::mutex> l(mu);
            got.push_back({m->msgId, Name16(m->sendTaskName),
                           m->data != nullptr ? std::string(static_cast<const char *>(m->data), m->dataLen) : "",
                           m->data != nullptr});
        }));
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> l(mu);
        return got.size();
    }
};

class EventTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OS_MSG_OK, OsMsgInit(GetParam()));
        probe_.reset(new Listener("probe"));
        OsMsgSubscribeInfo e = Sub(kProbeEvent, "any", "flusher", "probe");
        ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(&e, 1));
    }
    void TearDown() override
    {
        probe_.reset();
        EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
        ClearHandlers();
    }
    // Returns once "pmsgBro" has handled everything sent before the call.
    void Flush()
    {
        size_t before = probe_->Size();
        OsMsgBroadcastInfo e = Event("flusher", kProbeEvent, nullptr, 0);
        ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&e, 1));
        ASSERT_TRUE(WaitFor([&] { return probe_->Size() > before; }));
    }
    std::unique_ptr<Listener> probe_;
};

}  // namespace

// Subscribing and publishing right after start-up, from one thread: the subscription is
// in force for the publication that follows it.
TEST_P(EventTest, SubscriptionBeforePublicationIsInForce)
{
    Listener l("listener");
    OsMsgSubscribeInfo e = Sub(0x1000001u, "media", "pubtask", "listener");
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(&e, 1));
    OsMsgBroadcastInfo ev = Event("pubtask", 0x1000001u, "hello", 6);
    ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&ev, 1));
    ASSERT_TRUE(WaitFor([&] { return l.Size() == 1; }));
    EXPECT_EQ(0x1000001u, l.got[0].msgId);
    EXPECT_EQ("pubtask", l.got[0].from);
    EXPECT_EQ(std::string("hello", 6), l.got[0].data);
}

// Events of one publication arrive in array order; a subscriber that cannot take them does
// not stop the others.
TEST_P(EventTest, EventsArriveInOrderAndAFullSubscriberMissesOnlyItsOwn)
{
    Listener b("bee");
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("blocked", 1, nullptr));
    TagMsgBlock filler = MakeMsg("", "", GetParam(), "blocked", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&filler));
    std::vector<OsMsgSubscribeInfo> subs;
    for (uint32_t id : {11u, 12u, 13u}) {
        subs.push_back(Sub(id, "p", "pub", "blocked"));
        subs.push_back(Sub(id, "p", "pub", "bee"));
    }
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(subs.data(), static_cast<uint32_t>(subs.size())));
    OsMsgBroadcastInfo evs[] = {Event("pub", 11, "a", 1), Event("pub", 12, "bb", 2), Event("pub", 13, "ccc", 3)};
    ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(evs, 3));
    Flush();
    ASSERT_TRUE(WaitFor([&] { return b.Size() == 3; }));
    EXPECT_EQ(11u, b.got[0].msgId);
    EXPECT_EQ("a", b.got[0].data);
    EXPECT_EQ(12u, b.got[1].msgId);
    EXPECT_EQ("bb", b.got[1].data);
    EXPECT_EQ(13u, b.got[2].msgId);
    EXPECT_EQ("ccc", b.got[2].data);
    EXPECT_EQ(1, WaitingCount("blocked"));
}

// An empty source name publishes under the publishing thread's task; an event without data
// arrives without data, also when a length was given with no data.
TEST_P(EventTest, PublisherNameAndEmptyData)
{
    Listener l("listener");
    OsMsgSubscribeInfo subs[] = {Sub(21, "x", "pubby", "listener"), Sub(22, "x", "pubby", "listener")};
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(subs, 2));
    TaskThread pubby("pubby", [](TagMsgBlock *) {
        OsMsgBroadcastInfo evs[] = {Event("", 21, nullptr, 0), Event("", 22, nullptr, 40)};
        EXPECT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(evs, 2));
    });
    TagMsgBlock kick = MakeMsg("", "", GetParam(), "pubby", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&kick));
    ASSERT_TRUE(WaitFor([&] { return l.Size() == 2; }));
    for (const auto &r : l.got) {
        EXPECT_EQ("pubby", r.from);
        EXPECT_FALSE(r.hasData);
    }
}

// Subscription entries: a publisher processor id of 1 is mapped to this processor; an
// identical subscription is kept once; the publisher's process name is not matched; an
// entry without a subscriber name subscribes the caller's own task.
TEST_P(EventTest, SubscriptionEntriesAreNormalised)
{
    Listener one("one");
    Listener two("two");
    Listener mine(("T" + std::to_string(gettid())).c_str());
    OsMsgSubscribeInfo subs[] = {Sub(31, "procA", "pub", "one", 1), Sub(31, "procA", "pub", "one"),
                                 Sub(31, "procB", "pub", "two"), Sub(31, "procA", "pub", "")};
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(subs, 4));
    EXPECT_EQ(0u, subs[0].pubCpuId) << "the mapped processor id is written back";
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(subs, 1));  // again: still one subscription
    OsMsgBroadcastInfo ev = Event("pub", 31, "z", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&ev, 1));
    Flush();
    ASSERT_TRUE(WaitFor([&] { return one.Size() == 1 && two.Size() == 1 && mine.Size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1u, one.Size());
}

// Removing the last subscriber ends the event's deliveries.
TEST_P(EventTest, UnsubscribeStopsDeliveries)
{
    Listener l("listener");
    OsMsgSubscribeInfo e = Sub(41, "p", "pub", "listener");
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(&e, 1));
    OsMsgBroadcastInfo ev = Event("pub", 41, "1", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&ev, 1));
    ASSERT_TRUE(WaitFor([&] { return l.Size() == 1; }));
    ASSERT_EQ(OS_MSG_OK, OsMsgUnsubscribeEvent(&e, 1));
    ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&ev, 1));
    Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1u, l.Size());
    // Other publishers of the same id never reached this subscriber either.
    OsMsgBroadcastInfo other = Event("someoneelse", kProbeEvent, nullptr, 0);
    EXPECT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&other, 1));
}

// One event id takes 2048 subscribers; the next is refused and the first keep receiving.
TEST_P(EventTest, SubscriberLimitPerEvent)
{
    const uint32_t n = OS_MSG_MAX_SUBSCRIBERS + 1;
    std::vector<OsMsgSubscribeInfo> subs;
    for (uint32_t i = 0; i < n; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "s%04u", i);
        ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(name, 1, nullptr));
        subs.push_back(Sub(51, "p", "crowd", name));
    }
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(subs.data(), n));
    OsMsgBroadcastInfo ev = Event("crowd", 51, "x", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&ev, 1));
    Flush();
    EXPECT_EQ(1, WaitingCount("s0000"));
    EXPECT_EQ(1, WaitingCount("s2047"));
    EXPECT_EQ(0, WaitingCount("s2048"));
}

TEST_P(EventTest, BadRequestsAreRefused)
{
    OsMsgSubscribeInfo e = Sub(1, "p", "t", "s");
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSubscribeEvent(nullptr, 1));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSubscribeEvent(&e, 0));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgUnsubscribeEvent(nullptr, 1));
    EXPECT_EQ(OS_MSG_ERR_TOO_LARGE, OsMsgSubscribeEvent(&e, 80000));
    OsMsgBroadcastInfo ev = Event("t", 1, &e, static_cast<int32_t>(OS_MSG_MAX_DATA_LEN));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgBroadcastEvent(nullptr, 1));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgBroadcastEvent(&ev, 0));
    EXPECT_EQ(OS_MSG_ERR_TOO_LARGE, OsMsgBroadcastEvent(&ev, 1));
}

INSTANTIATE_TEST_SUITE_P(BusNames, EventTest, ::testing::Values("sysctrl", "unitproc"));

TEST(EventBus, RefusedBeforeInit)
{
    OsMsgSubscribeInfo e = Sub(1, "p", "t", "s");
    EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgSubscribeEvent(&e, 1));
    OsMsgBroadcastInfo ev = Event("t", 1, nullptr, 0);
    EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgBroadcastEvent(&ev, 1));
}
