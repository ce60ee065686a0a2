// Starting the client, the request frame and its result conventions, against the scripted
// service on the real bus.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media_client_internal.h"
#include "scripted_service.h"
#include "vyra_test_wait.h"

using namespace mcc_test;

namespace {

std::atomic<int> g_events{0};
int CountingCallback(uint32_t, const char *)
{
    ++g_events;
    return 0;
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        Service::Reset();
        ClearLines();
        SetBusTimeout(0u);
    }
    void TearDown() override { SetBusTimeout(0u); }
};

TEST_F(Frame, InitializeAnswersTwoOnceAcceptedAndZeroOtherwise)
{
    struct Case {
        Bytes reply;
        int expected;
    } cases[] = {
        {Word(0), 2},
        {Le().U8(0).U8(0).U8(0), 0},
        {Le().U32(0).U8(0), 0},
        {Word(-1), 0},
        {Word(16010006), 0},
    };
    for (const Case &c : cases) {
        Service::Answer(INITIALIZE, c.reply);
        EXPECT_EQ(VyraMediaInitialize(CountingCallback), c.expected) << c.reply.size();
    }
    // Every INITIALIZE left with no data, as a request to the service's task.
    std::vector<Request> sent = Service::RequestsOf(INITIALIZE);
    ASSERT_EQ(sent.size(), 5u);
    for (const Request &r : sent) {
        EXPECT_EQ(r.msgType, 1u);
        EXPECT_TRUE(r.body.empty());
        EXPECT_EQ(r.recvTask, "MediaCtlSrvTask");
    }
    EXPECT_TRUE(HasLine("MediaCliParseInitializeResp failed"));
    EXPECT_TRUE(HasLine("dataLen err, len:3, need:4, failed!"));
    // The task was registered once; the later calls found it and started no second loop.
    EXPECT_TRUE(MediaCliLoopRunning());
    // The loop thread names itself once it runs, which on a loaded machine may come later.
    EXPECT_TRUE(vyra::test::WaitFor([] { return ThreadsNamed("MediaCtlCliTask") != 0u; }));
    EXPECT_EQ(ThreadsNamed("MediaCtlCliTask"), 1u);
    // No heartbeat on this platform.
    EXPECT_FALSE(MediaCliHeartbeatRunning());
}

TEST_F(Frame, SubscribesTheFiveEventsInOneCall)
{
    std::vector<OsMsgSubscribeInfo> subs = MediaCliSubscriptions();
    struct Row {
        uint32_t id;
        const char *task;
    } expected[] = {{0x1000001u, "MediaCtlSrvTask"},
                    {0x1000001u, "AUDLAYER"},
                    {0x1000001u, "VAPI"},
                    {0x200003u, "RedarOdeDivOra"},
                    {0x200002u, "RedarOdeDivOra"}};
    ASSERT_EQ(subs.size(), 5u);
    for (size_t i = 0; i < 5u; ++i) {
        EXPECT_EQ(subs[i].eventId, expected[i].id);
        EXPECT_EQ(subs[i].pubCpuId, 0u);
        EXPECT_STREQ(subs[i].pubProcName, "RedarOdeDivOra");
        EXPECT_STREQ(subs[i].pubTaskName, expected[i].task);
        EXPECT_STREQ(subs[i].subTaskName, "MediaCtlCliTask");
    }
    ASSERT_EQ(InitializeWith(CountingCallback), 2);
    EXPECT_TRUE(HasLine("subs media server event succeed!"));
}

TEST_F(Frame, ProjectionRetryLoopReachesTwo)
{
    // The projection library's start-up: up to 50 tries, 200 ms apart, until 2 comes back.
    Service::AnswerSequence(INITIALIZE, {Word(-1), Word(-1), Word(0)});
    int tries = 0;
    int ret = 0;
    for (; tries < 50 && ret != 2; ++tries) {
        ret = VyraMediaInitialize(CountingCallback);
        if (ret != 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    EXPECT_EQ(ret, 2);
    EXPECT_EQ(tries, 3);
}

TEST_F(Frame, UninitializeReturnsTheServiceWord)
{
    ASSERT_EQ(InitializeWith(CountingCallback), 2);
    struct Case {
        Bytes reply;
        int expected;
    } cases[] = {{Word(0), 0}, {Word(7), 7}, {Le().U8(1), -1}, {Le().U32(0).U32(0), -1}};
    for (const Case &c : cases) {
        Service::Answer(UNINITIALIZE, c.reply);
        EXPECT_EQ(VyraMediaUninitialize(), c.expected);
    }
    EXPECT_TRUE(HasLine("uninitialize succeed!"));
    EXPECT_TRUE(HasLine("client fmea deinit succeed!"));
    // The loop keeps running for the events that come after.
    EXPECT_TRUE(MediaCliLoopRunning());
}

TEST_F(Frame, VersionQueriesBoundTheBuffer)
{
    Service::Answer(GET_SERVER_VERSION, Le().Text("V600R024C10"));
    Service::Answer(GET_PLATFORM_VERSION, Le().Text("plat-1.2"));
    char buf[200];
    EXPECT_EQ(VyraMediaGetVersion(buf, 129u), 0);
    EXPECT_STREQ(buf, "V600R024C10");
    EXPECT_EQ(VyraMediaGetPlatformVersion(buf, 129u), 0);
    EXPECT_STREQ(buf, "plat-1.2");
    EXPECT_EQ(VyraMediaGetVersion(buf, 130u), -1);
    EXPECT_TRUE(HasLine("len:130 is out of range!"));
    EXPECT_EQ(VyraMediaGetVersion(nullptr, 10u), -1);
    // A text that does not fit, and a buffer of 0, fail the copy.
    EXPECT_EQ(VyraMediaGetVersion(buf, 11u), -1);
    EXPECT_EQ(VyraMediaGetVersion(buf, 0u), -1);
    EXPECT_TRUE(HasLine("Call strcpy_s error!"));
    EXPECT_EQ(VyraMediaGetVersion(buf, 12u), 0);
    // Only the valid-length requests went out.
    EXPECT_EQ(Service::RequestsOf(GET_SERVER_VERSION).size(), 4u);
}

TEST_F(Frame, CheckedResultsPassServiceCodesBelowTheEnd)
{
    struct Case {
        int32_t reply;
        int expected;
    } cases[] = {{0, 0}, {16010043, 16010043}, {16010044, 16010006}, {-1, 16010006}, {5, 5}};
    for (const Case &c : cases) {
        Service::Answer(DEVICE_CONTROL, Word(c.reply));
        EXPECT_EQ(VyraMediaDeviceControl(3u, "{}"), c.expected) << c.reply;
    }
}

TEST_F(Frame, ASilentServiceIsASendFailureAfterTheTimeOut)
{
    SetBusTimeout(100u);
    Service::Silence(DEVICE_CONTROL);
    EXPECT_EQ(VyraMediaDeviceControl(3u, "{}"), 16010005);
    Service::Silence(INITIALIZE);
    EXPECT_EQ(VyraMediaInitialize(CountingCallback), 0);
    EXPECT_TRUE(HasLine("send msg failed:"));
}

TEST_F(Frame, PostedRequestsLeaveNoAllocationBehind)
{
    const size_t before = ClientAllocations();
    // A text the bus refuses (above its largest data block): the post fails after the body
    // and header were allocated.
    std::string big(4194200u, 'a');
    EXPECT_EQ(VyraMediaStreamSetParam(1u, 0x3000000u, big.c_str()), 16010005);
    EXPECT_EQ(VyraMediaStreamSetParam(1u, 0x3000000u, "{}"), 0);
    EXPECT_EQ(VyraMediaStartStream(1u), 0);
    EXPECT_EQ(ClientAllocations(), before);
    EXPECT_TRUE(Service::WaitRequests(STREAM_START, 1u));
}

// A callback that initialises again while an event is being delivered.
std::atomic<int> g_reentered{0};
// Registrations of earlier repetitions stay in the registry: only the armed delivery re-enters.
std::atomic<bool> g_armed{false};
int ReenteringCallback(uint32_t event, const char *)
{
    if (event == 77u && g_armed.exchange(false)) {
        g_reentered = VyraMediaInitialize(ReenteringCallback) + 100;
    }
    return 0;
}

TEST_F(Frame, ACallbackMayInitializeDuringADelivery)
{
    g_reentered = 0;
    g_armed = true;
    Service::Answer(INITIALIZE, Word(0));
    std::thread t([] { (void)VyraMediaInitialize(ReenteringCallback); });
    t.join();
    ASSERT_EQ(SendToClient(0x1000001u, Le().U32(77u).U32(0u), "RedarOdeDivOra", 0u), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return g_reentered.load() == 102; }, 10000));
}

}  // namespace
