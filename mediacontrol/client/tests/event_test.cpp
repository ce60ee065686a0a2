// Media events reaching the registered callbacks through the client task on the real bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "media_client_internal.h"
#include "scripted_service.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

using namespace mcc_test;

namespace {

struct Seen {
    int who;
    uint32_t event;
    bool hasData;
    std::string data;
};
std::mutex g_lock;
std::vector<Seen> g_seen;

template <int Who>
int Record(uint32_t event, const char *data)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_seen.push_back({Who, event, data != nullptr, data != nullptr ? std::string(data) : std::string()});
    return 0;
}

std::vector<Seen> SeenOf(uint32_t event)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Seen> out;
    for (const Seen &s : g_seen) {
        if (s.event == event) {
            out.push_back(s);
        }
    }
    return out;
}

class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        Service::Reset();
        ClearLines();
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_seen.clear();
        }
        // Two threads with a callback each; the first thread registers twice, the latest stays.
        std::thread a([] {
            (void)InitializeWith(Record<9>);
            EXPECT_EQ(InitializeWith(Record<1>), 2);
            // The same thread id must stay registered: keep the thread alive meanwhile is not
            // needed, the registry keeps its entry for the process.
        });
        a.join();
        std::thread b([] { EXPECT_EQ(InitializeWith(Record<2>), 2); });
        b.join();
    }
    void TearDown() override { SetFastSleep(false); }
};

Bytes Event(uint32_t id, const std::string &text, bool withNul = true)
{
    Le e;
    e.U32(id).U32(static_cast<uint32_t>(text.size() + (withNul ? 1u : 0u)));
    e.Raw(text.c_str(), text.size() + (withNul ? 1u : 0u));
    return e;
}

TEST_F(Events, EveryCallbackGetsEveryEventAndTheLatestRegistrationCounts)
{
    ASSERT_EQ(SendToClient(0x1000001u, Event(4u, "{\"s\":1}"), "RedarOdeDivOra", 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return SeenOf(4u).size() >= 2u; }));
    std::vector<Seen> seen = SeenOf(4u);
    int mask = 0;
    for (const Seen &s : seen) {
        EXPECT_TRUE(s.hasData);
        EXPECT_EQ(s.data, "{\"s\":1}");
        mask |= 1 << s.who;
    }
    EXPECT_EQ(mask & ((1 << 1) | (1 << 2)), (1 << 1) | (1 << 2));
    EXPECT_EQ(mask & (1 << 9), 0) << "a thread's second registration replaces its first";
}

TEST_F(Events, RecordChecks)
{
    struct Case {
        Bytes data;
        uint32_t uid;
        bool delivered;
    } cases[] = {
        {Le().U32(21u).U32(0u), 0u, true},                     // length 0: null data
        {Le().U32(22u).U32(4u).U8('a').U8(0), 0u, false},      // length beyond the data
        {Le().U32(23u).U8(0).U8(0), 0u, false},                // shorter than the head
        {Le().U32(25u).U32(1u).U8(0), 1000u, true},            // system user
    };
    for (const Case &c : cases) {
        ASSERT_EQ(SendToClient(0x1000001u, c.data, "RedarOdeDivOra", c.uid), 0u);
    }
    // A marker after all of them: when it is seen, the others have been handled.
    ASSERT_EQ(SendToClient(0x1000001u, Event(99u, "end"), "RedarOdeDivOra", 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return SeenOf(99u).size() >= 2u; }));
    for (const Case &c : cases) {
        uint32_t id = c.data.size() >= 4u ? c.data[0] : 0u;
        EXPECT_EQ(!SeenOf(id).empty(), c.delivered) << id;
    }
    ASSERT_FALSE(SeenOf(21u).empty());
    EXPECT_FALSE(SeenOf(21u)[0].hasData);
    EXPECT_TRUE(HasLine("Media client msg.data is error!,len=10"));
    // A foreign user is refused before the id is looked at. The bus of this process delivers
    // with the sender's user id of this process, so the handler is given the header directly.
    Bytes data = Le().U32(24u).U32(1u).U8(0);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.uid = 1001u;
    msg.msgId = OS_MSG_PROC_STARTRESULT;
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    EXPECT_EQ(MediaCliEventHandler(&msg), -1);
    EXPECT_TRUE(HasLine("msg.uid is error!"));
    EXPECT_TRUE(Sleeps().empty()) << "refused before the start notice's wait";
    msg.uid = 1000u;
    msg.msgId = 0x1000001u;
    EXPECT_EQ(MediaCliEventHandler(&msg), 0);
    EXPECT_FALSE(SeenOf(24u).empty());
}

TEST_F(Events, ServiceStartBecomesEventThirteenAfterTheWait)
{
    SetFastSleep(true);
    ASSERT_EQ(SendToClient(OS_MSG_PROC_STARTRESULT, Bytes(), "OtherProcess", 0u), 0u);
    ASSERT_EQ(SendToClient(0x1000001u, Event(98u, "mark"), "RedarOdeDivOra", 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return SeenOf(98u).size() >= 2u; }));
    EXPECT_TRUE(SeenOf(13u).empty()) << "another process's start is no service start";
    ASSERT_EQ(SendToClient(OS_MSG_PROC_STARTRESULT, Bytes(), "RedarOdeDivOra", 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return SeenOf(13u).size() >= 2u; }));
    std::vector<Seen> seen = SeenOf(13u);
    int mask = 0;
    for (const Seen &s : seen) {
        EXPECT_EQ(s.data, "{\n\t\"serviceStatus\" : 2\n}\n");
        mask |= 1 << s.who;
    }
    EXPECT_EQ(mask & 6, 6) << "every callback";
    std::vector<uint32_t> sleeps = Sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 5000u), 2) << "both start notices waited 5 s";
    EXPECT_TRUE(HasLine("notify mc start:"));
}

TEST_F(Events, PublishersOfTheSubscriptionsReachTheClient)
{
    // The service's broadcast of a media event from its request task.
    vyra::test::BusTask pub("MediaCtlSrvTask2", 16u, [](TagMsgBlock *) { return 0; });
    Bytes data = Event(30u, "{}");
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    (void)snprintf(info.srcTaskName, sizeof(info.srcTaskName), "%s", "MediaCtlSrvTask");
    info.eventId = 0x1000001u;
    info.dataLen = static_cast<uint32_t>(data.size());
    info.data = data.data();
    EXPECT_EQ(OsMsgBroadcastEvent(&info, 1u), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return SeenOf(30u).size() >= 2u; }, 3000));
}

}  // namespace
