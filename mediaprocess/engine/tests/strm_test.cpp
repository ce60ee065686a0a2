// The stream model (users, sessions, channels, queue tables, RTCP items, session transports)
// and the stream task (message blocks, posted calls, timers) over the real bus, timer manager,
// registry and a real queue map; StreamSendBuffer into real RTP instances.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "strm_env.h"
#include "strm_test_records.h"
#include "pooled_engine.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "stream/strm_addr.h"
#include "stream/strm_channel.h"
#include "stream/strm_crypto.h"
#include "stream/strm_keepalive.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_task.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_timer.h"
#include "vyra_crypto_rtp.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_shm.h"
#include "vyra_test_wait.h"

namespace {

using mptest::EngineLogged;
using mptest::EngineTap;

constexpr uint32_t kVideoSend = 0x10100;
constexpr uint32_t kVideoRecv = 0x10200;
constexpr uint32_t kAudioSend = 0x00100;

class StrmModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(EngineTap);
        mptest::ClearEngineLog();
    }
    void TearDown() override
    {
        // Every path lets go of the stream lock.
        EXPECT_EQ(StrmGlobalLock()->mutex.__data.__owner, 0);
        StrmResetForTest();
        MediaProLogSetTapForTest(nullptr);
    }
    uint32_t User(uint32_t app)
    {
        uint32_t id = 0;
        EXPECT_EQ(StreamInitStrmUser(app, &id), 0u);
        return id;
    }
    StrmChannel *Add(uint32_t userId, uint32_t strmNo)
    {
        StrmUser *user = StrmGetUser(userId);
        if (user == nullptr) {
            return nullptr;
        }
        return StrmAllocChannel(&user->sessions[MediaProcessStrmMediaType(strmNo)], strmNo);
    }
    uint32_t CodecQueue()
    {
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = 8;
        uint32_t id = 0;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
        return id;
    }
};

TEST_F(StrmModelTest, SixUsersAndOneUserPerApplicationType)
{
    std::vector<uint32_t> ids;
    for (uint32_t app = 0; app < STRM_APP_TYPES; ++app) {
        ids.push_back(User(app));
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    // A type in use gives its user back without taking anything.
    uint32_t again = 0;
    EXPECT_EQ(StreamInitStrmUser(STRM_APP_SCREEN, &again), 0u);
    EXPECT_EQ(again, 4u);
    EXPECT_EQ(EngineLogged("Stream user already exist return it 4"), 1u);
    // A seventh type finds no slot.
    uint32_t seventh = 0;
    EXPECT_EQ(StreamInitStrmUser(7, &seventh), 1u);
    EXPECT_EQ(EngineLogged("StrmAllocUser error 7"), 1u);
    EXPECT_EQ(EngineLogged("STRM_ERR_INITUSER"), 1u);
    // Released, the slot serves the next user; an unknown id is refused.
    EXPECT_EQ(StreamDeInitStrmUser(3), 0u);
    EXPECT_EQ(StreamDeInitStrmUser(3), 1u);
    EXPECT_EQ(StreamDeInitStrmUser(0), 1u);
    EXPECT_EQ(StreamDeInitStrmUser(7), 1u);
    EXPECT_EQ(User(7), 3u);
    EXPECT_EQ(StrmGetUser(3)->appId, 7u);
}

TEST_F(StrmModelTest, ApplicationTypesSetTheProductMode)
{
    const struct {
        uint32_t app;
        uint32_t before;
        uint32_t mode;
    } rows[] = {{0, 0, 2}, {1, 0, 1}, {2, 2, 1}, {3, 0, 1}, {4, 2, 2}, {5, 1, 1}};
    for (const auto &row : rows) {
        MediaProcessSetProduct(row.before);
        const uint32_t id = User(row.app);
        EXPECT_EQ(MediaProcessGetProduct(), row.mode) << "app " << row.app;
        EXPECT_EQ(StreamDeInitStrmUser(id), 0u);
    }
}

TEST_F(StrmModelTest, ThirtyFourChannelsPerSession)
{
    const uint32_t id = User(STRM_APP_CONF);
    for (uint32_t i = 0; i < STRM_CHANNEL_NUM; ++i) {
        StrmChannel *channel = Add(id, MediaProcessMakeStrmNo(1, 1, i));
        ASSERT_NE(channel, nullptr) << i;
        EXPECT_EQ(channel->clockRate, 90000u);
        EXPECT_EQ(channel->jitterMs, 60u);
    }
    EXPECT_EQ(Add(id, MediaProcessMakeStrmNo(1, 1, 34)), nullptr);
    EXPECT_EQ(EngineLogged("StrmAllocChannel failed userid=1, type=0x1"), 1u);
    // Other sessions have their own 34.
    EXPECT_NE(Add(id, MediaProcessMakeStrmNo(2, 1, 34)), nullptr);
    // A number already in the table is not taken twice.
    EXPECT_EQ(Add(id, MediaProcessMakeStrmNo(1, 1, 0)), nullptr);
    // Released with the user: every number leaves the table.
    EXPECT_EQ(StreamDeInitStrmUser(id), 0u);
    for (uint32_t i = 0; i < STRM_CHANNEL_NUM; ++i) {
        EXPECT_EQ(StrmGetChannel(MediaProcessMakeStrmNo(1, 1, i)), nullptr) << i;
    }
}

TEST_F(StrmModelTest, LookupsAndOwnership)
{
    const uint32_t conf = User(STRM_APP_CONF);
    const uint32_t wireless = User(STRM_APP_WIREDLESS);
    StrmChannel *a = Add(conf, kVideoSend);
    StrmChannel *b = Add(wireless, MediaProcessMakeStrmNo(1, 2, 7));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(StrmGetChannel(kVideoSend), a);
    EXPECT_EQ(StrmGetUserIdOfStream(kVideoSend), static_cast<int32_t>(conf));
    EXPECT_EQ(StrmGetUserIdOfStream(0x10207), static_cast<int32_t>(wireless));
    EXPECT_EQ(a->ownDelayEstimate, 0u);
    EXPECT_EQ(b->ownDelayEstimate, 1u); // a wireless user's video channel
    EXPECT_EQ(StrmGetStreamOfIndex(7, 2, 1), 0x10207);
    EXPECT_EQ(StrmGetStreamOfIndex(7, 2, 2), -1);
    EXPECT_EQ(StrmGetStreamOfIndex(0, 1, 3), static_cast<int32_t>(kVideoSend));
    EXPECT_EQ(StrmGetUserByApp(STRM_APP_WIREDLESS), StrmGetUser(wireless));
    EXPECT_EQ(StrmGetUserByApp(STRM_APP_RDC), nullptr);
    EXPECT_STREQ(StrmAppName(5), "processInner");
    EXPECT_STREQ(StrmAppName(6), "unknown");
}

TEST_F(StrmModelTest, InvalidStreamNumbersAreRefusedEverywhere)
{
    const uint32_t id = User(STRM_APP_CONF);
    StrmUser *user = StrmGetUser(id);
    for (uint32_t bad : {0x30000u, 0x30100u, 0x0401u, 0x100FFu, 0x000FFu, 0xFFFFFFFFu, 0x10400u}) {
        EXPECT_EQ(StrmAllocChannel(&user->sessions[1], bad), nullptr) << std::hex << bad;
        EXPECT_EQ(StrmGetChannel(bad), nullptr) << std::hex << bad;
        EXPECT_EQ(StrmGetUserIdOfStream(bad), -1) << std::hex << bad;
        EXPECT_EQ(StreamSendBuffer(bad, reinterpret_cast<QueueBuffer *>(&bad)), 1u) << std::hex << bad;
        EXPECT_EQ(StreamSsnDetachAppCtrlQueue(bad), 1u) << std::hex << bad;
    }
    // The highest valid number is taken.
    EXPECT_NE(StrmAllocChannel(&user->sessions[2], 0x203FE), nullptr);
}

TEST_F(StrmModelTest, AQueueSharedByTwoStreamsStaysUntilTheLastDeletion)
{
    const uint32_t id = User(STRM_APP_CONF);
    StrmUser *user = StrmGetUser(id);
    StrmChannel *a = Add(id, kVideoSend);
    StrmChannel *b = Add(id, 0x10101);
    const uint32_t queue = CodecQueue();
    ASSERT_EQ(StrmBindQueue(user, a, queue, 1), 0u);
    ASSERT_EQ(StrmBindQueue(user, b, queue, 0), 0u);
    EXPECT_EQ(StrmAttachedQueueRefs(queue), 2u);
    EXPECT_EQ(user->codecQueueCount, 2u);
    EXPECT_EQ(a->boundQueue, queue);
    EXPECT_EQ(user->codecQueues[1].strmNo, 0x10101u);
    EXPECT_EQ(user->codecQueues[1].active, 0u);

    StrmFreeChannel(a);
    EXPECT_EQ(StrmAttachedQueueRefs(queue), 1u);
    EXPECT_EQ(user->codecQueueCount, 1u);
    EXPECT_EQ(user->codecQueues[0].strmNo, 0x10101u); // the later entry moved up
    StrmFreeQueue(queue);
    EXPECT_EQ(EngineLogged("is busy"), 1u);

    StrmFreeChannel(b);
    EXPECT_EQ(StrmAttachedQueueRefs(queue), 0u);
    EXPECT_EQ(user->codecQueueCount, 0u);
    StrmFreeQueue(queue);
    EXPECT_EQ(EngineLogged("is busy"), 1u);
    // Destroyed: the queue service no longer knows it.
    EXPECT_NE(OsShmAdvancedInitQueue(queue, "codec"), 0);
}

TEST_F(StrmModelTest, RtcpItemsAreSharedByAddressKeyAndFlag)
{
    const uint32_t id = User(STRM_APP_CONF);
    StrmSession *session = &StrmGetUser(id)->sessions[1];
    const TransSockAddr peer = mptest::V4("127.0.0.1", 40001);
    const TransSockAddr other = mptest::V4("127.0.0.1", 40003);
    const uint32_t first = StrmGetRtcpItem(session, &peer, 7, 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(StrmGetRtcpItem(session, &peer, 7, 0), first);
    const uint32_t byKey = StrmGetRtcpItem(session, &peer, 8, 0);
    const uint32_t byFlag = StrmGetRtcpItem(session, &peer, 7, 1);
    const uint32_t byAddr = StrmGetRtcpItem(session, &other, 7, 0);
    EXPECT_NE(byKey, first);
    EXPECT_NE(byFlag, first);
    EXPECT_NE(byAddr, first);
    // One of two users of the channel goes: it stays; the last takes it.
    StrmFreeRtcpItem(session, first);
    EXPECT_EQ(EngineLogged("StrmFreeRtcpItem real free"), 0u);
    RtpComInstance *alive = RtpComLock(first);
    EXPECT_NE(alive, nullptr);
    if (alive != nullptr) {
        RtpComUnlock(alive);
    }
    StrmFreeRtcpItem(session, first);
    EXPECT_EQ(EngineLogged("StrmFreeRtcpItem real free"), 1u);
    EXPECT_EQ(RtpComLock(first), nullptr);
    // 34 items in all.
    uint32_t made = 3;
    for (uint16_t port = 41000; made < STRM_RTCP_ITEM_NUM - 1; ++port, ++made) {
        const TransSockAddr a = mptest::V4("127.0.0.1", port);
        EXPECT_NE(StrmGetRtcpItem(session, &a, 0, 0), 0u);
    }
    const TransSockAddr last = mptest::V4("127.0.0.1", 42000);
    EXPECT_NE(StrmGetRtcpItem(session, &last, 0, 0), 0u); // the freed item
    EXPECT_EQ(StrmGetRtcpItem(session, &other, 9, 0), 0u);
}

TEST_F(StrmModelTest, SessionTransportTablesCountReferences)
{
    const uint32_t id = User(STRM_APP_CONF);
    StrmSession *session = &StrmGetUser(id)->sessions[0];
    StreamAddSessionTransport(0x1234, session, 0);
    StreamAddSessionTransport(0x1234, session, 0);
    StreamAddSessionTransport(0x1234, session, 1);
    EXPECT_EQ(StrmSessionTransportRefs(session, 0x1234, 0), 2u);
    EXPECT_EQ(StrmSessionTransportRefs(session, 0x1234, 1), 1u);
    StreamDelSessionTransport(0x1234, session, 0);
    EXPECT_EQ(StrmSessionTransportRefs(session, 0x1234, 0), 1u);
    StreamDelSessionTransport(0x1234, session, 0);
    EXPECT_EQ(StrmSessionTransportRefs(session, 0x1234, 0), 0u);
    for (uint32_t t = 1; t <= STRM_SESSION_TRANSPORTS + 1; ++t) {
        StreamAddSessionTransport(t, session, 0);
    }
    EXPECT_EQ(StrmSessionTransportRefs(session, STRM_SESSION_TRANSPORTS, 0), 1u);
    EXPECT_EQ(StrmSessionTransportRefs(session, STRM_SESSION_TRANSPORTS + 1, 0), 0u); // not recorded
    StreamAddSessionTransport(0, session, 0);
    EXPECT_EQ(EngineLogged("memcpy_s is error!"), 1u);
}

TEST_F(StrmModelTest, ReleasedUsersWipeStoredProtectionRecords)
{
    const uint32_t id = User(STRM_APP_CONF);
    StrmSession *session = &StrmGetUser(id)->sessions[1];
    std::memset(session->encryptParam, 0x5A, sizeof(session->encryptParam));
    EXPECT_EQ(StreamDeInitStrmUser(id), 0u);
    for (const auto &record : session->encryptParam) {
        for (uint8_t byte : record) {
            ASSERT_EQ(byte, 0u);
        }
    }
    EXPECT_EQ(session->owner, nullptr);
}

// ---- Stream task ----

// The stream task's handler behind a gate, so posted blocks can be held in flight.
std::mutex g_gateLock;
std::condition_variable g_gateCv;
bool g_gateOpen = true;
int GatedHandler(TagMsgBlock *msg)
{
    {
        std::unique_lock<std::mutex> lock(g_gateLock);
        g_gateCv.wait(lock, [] { return g_gateOpen; });
    }
    return STRM_MsgHandle(msg);
}
void SetGate(bool open)
{
    {
        std::lock_guard<std::mutex> guard(g_gateLock);
        g_gateOpen = open;
    }
    g_gateCv.notify_all();
}

std::atomic<uint32_t> g_runs{0};
std::atomic<uint32_t> g_lastArg{0};
std::mutex g_dataLock;
std::string g_lastData;
void Count(uint32_t arg, void *data, uint32_t len)
{
    {
        std::lock_guard<std::mutex> guard(g_dataLock);
        g_lastData.assign(static_cast<const char *>(data), len);
    }
    g_lastArg.store(arg);
    g_runs.fetch_add(1);
}

class StrmTaskTest : public StrmModelTest {
protected:
    void SetUp() override
    {
        StrmModelTest::SetUp();
        g_runs.store(0);
        SetGate(true);
        task_ = std::make_unique<vyra::test::BusTask>(MEDIAPROCESS_RTP_TASK_NAME, 1024, GatedHandler);
        ASSERT_EQ(task_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        SetGate(true);
        // Every block back before the next test counts, once the sessions' timers are gone.
        StrmResetForTest();
        EXPECT_TRUE(vyra::test::WaitFor([] { return StrmMsgUsedForTest() == 0; }, 30000));
        task_.reset();
        StrmModelTest::TearDown();
    }
    std::unique_ptr<vyra::test::BusTask> task_;
};

TEST_F(StrmTaskTest, PostedCallsRunOnTheStreamTaskWithTheirData)
{
    ASSERT_EQ(StrmAsyncFunction(Count, 42, "hello", 5), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_runs.load() == 1; }, 30000));
    EXPECT_EQ(g_lastArg.load(), 42u);
    std::lock_guard<std::mutex> guard(g_dataLock);
    EXPECT_EQ(g_lastData, "hello");
    EXPECT_EQ(StrmAsyncFunction(nullptr, 0, nullptr, 0), 1u);
}

TEST_F(StrmTaskTest, FiveHundredTwelveBlocksInFlightThenLosses)
{
    SetGate(false);
    const uint32_t lostBefore = StrmMsgLostForTest();
    for (uint32_t i = 0; i < STRM_MSG_BLOCKS; ++i) {
        ASSERT_EQ(StrmAsyncFunction(Count, i, nullptr, 0), 0u) << i;
    }
    EXPECT_EQ(StrmMsgUsedForTest(), STRM_MSG_BLOCKS);
    // No block left: dropped, counted, and still reported as posted.
    EXPECT_EQ(StrmAsyncFunction(Count, 999, nullptr, 0), 0u);
    EXPECT_EQ(StrmAsyncFunction(Count, 999, nullptr, 0), 0u);
    EXPECT_EQ(StrmMsgLostForTest(), lostBefore + 2);
    char text[128];
    (void)StrmMsgUsagePrint(text, sizeof(text));
    EXPECT_NE(std::string(text).find("MsgUsed=512 MsgLost="), std::string::npos) << text;
    SetGate(true);
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_runs.load() == STRM_MSG_BLOCKS; }, 30000));
    EXPECT_NE(g_lastArg.load(), 999u);
}

TEST_F(StrmTaskTest, StreamTaskHandlerRulesForIdsAndBodies)
{
    const uint32_t blockOfNone = 0x12345;
    TagMsgBlock msg{};
    msg.msgId = 254;
    msg.data = const_cast<uint32_t *>(&blockOfNone);
    msg.dataLen = 4;
    EXPECT_EQ(STRM_MsgHandle(&msg), 0);
    EXPECT_EQ(EngineLogged("StrmGetMsgBlk error"), 0u); // id 254 is not even looked at
    msg.msgId = 255;
    msg.data = nullptr;
    msg.dataLen = 0;
    EXPECT_EQ(STRM_MsgHandle(&msg), 1);
    EXPECT_EQ(EngineLogged("message->data is NULL!"), 1u);
    // A block id that names nothing is dropped and logged.
    msg.data = const_cast<uint32_t *>(&blockOfNone);
    msg.dataLen = 4;
    EXPECT_EQ(STRM_MsgHandle(&msg), 0);
    EXPECT_EQ(g_runs.load(), 0u);
}

TEST_F(StrmTaskTest, TimersTickIntoTheStreamTaskAndStopWhenDeleted)
{
    EXPECT_EQ(StrmCreateTimer(Count, 9, 0, nullptr, 0), 0u);
    uint32_t timer = StrmCreateTimer(Count, 10, 7, "tick", 4);
    ASSERT_NE(timer, 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_runs.load() >= 2; }, 30000));
    EXPECT_EQ(g_lastArg.load(), 7u);
    {
        std::lock_guard<std::mutex> guard(g_dataLock);
        EXPECT_EQ(g_lastData, "tick"); // the handle word is not part of the call's data
    }
    // Ticks held in the task's queue when the timer goes are dropped, not run.
    SetGate(false);
    ASSERT_TRUE(vyra::test::WaitFor([] { return StrmMsgUsedForTest() >= 3; }, 30000)); // timer + 2 ticks
    StrmDeleteTimer(&timer);
    EXPECT_EQ(timer, 0u);
    const uint32_t runs = g_runs.load();
    SetGate(true);
    ASSERT_TRUE(vyra::test::WaitFor([] { return StrmMsgUsedForTest() == 0; }, 30000));
    EXPECT_EQ(g_runs.load(), runs);
    StrmDeleteTimer(&timer); // nothing left to delete
}

// ---- StreamSendBuffer ----

QueueBuffer *Packet(uint8_t pt, uint16_t seq)
{
    QueueBuffer *b = RtpApiAllocBuffer();
    if (b == nullptr) {
        return nullptr;
    }
    b->len = 12 + 20;
    std::memset(b->data, 0, b->len);
    b->data[0] = 0x80;
    b->data[1] = pt;
    b->data[2] = static_cast<uint8_t>(seq >> 8);
    b->data[3] = static_cast<uint8_t>(seq);
    b->data[8] = 0x11;
    return b;
}

TEST_F(StrmModelTest, SendBufferHandsPacketsToTheStreamsInstance)
{
    const uint32_t id = User(STRM_APP_CONF);
    StrmChannel *audio = Add(id, kAudioSend);
    StrmChannel *video = Add(id, kVideoSend);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(video, nullptr);
    QueueBuffer *early = Packet(96, 1);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(StreamSendBuffer(kVideoSend, early), 1u); // no instance yet
    EXPECT_EQ(StreamSendBuffer(kVideoRecv, early), 1u); // no such stream
    EXPECT_EQ(StreamSendBuffer(kVideoSend, nullptr), 1u);
    EXPECT_EQ(RtpApiFreeBuffer(early), 0);

    for (StrmChannel *channel : {audio, video}) {
        ASSERT_EQ(RtpCreateInstance(channel, StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND,
                                    &channel->rtpInstance, channel->strmNo, 0),
                  0u);
        ASSERT_EQ(RtpSetPayload(channel->rtpInstance, 111), 0u);
    }
    // Audio streams keep their payload type (flags 10), the others take the instance's (255).
    QueueBuffer *out = nullptr;
    ASSERT_EQ(StreamSendBuffer(kAudioSend, Packet(96, 5)), 0u);
    ASSERT_EQ(RtpSendData(audio->rtpInstance, &out), 0u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->data[1] & 0x7F, 96);
    EXPECT_EQ(RtpApiFreeBuffer(out), 0);
    ASSERT_EQ(StreamSendBuffer(kVideoSend, Packet(96, 5)), 0u);
    ASSERT_EQ(RtpSendData(video->rtpInstance, &out), 0u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->data[1] & 0x7F, 111);
    EXPECT_EQ(RtpApiFreeBuffer(out), 0);

    // A transport over the USB HID link is not served by this path.
    video->transportKind = 1;
    QueueBuffer *hid = Packet(96, 6);
    EXPECT_EQ(StreamSendBuffer(kVideoSend, hid), 1u);
    EXPECT_EQ(RtpApiFreeBuffer(hid), 0);
    video->transportKind = 0;

    // Released: refused, and the instance went with the channel.
    const uint32_t instance = video->rtpInstance;
    StrmFreeChannel(video);
    EXPECT_EQ(RtpComLock(instance), nullptr);
    QueueBuffer *late = Packet(96, 7);
    EXPECT_EQ(StreamSendBuffer(kVideoSend, late), 1u);
    EXPECT_EQ(RtpApiFreeBuffer(late), 0);
}

// Sends one packet through the stream and takes it out of the instance as the send pass would:
// {sequence number, SSRC, payload type} on the wire, or all 0xFFFFFFFF when none came.
struct Sent {
    uint32_t seq;
    uint32_t ssrc;
    uint32_t pt;
};
Sent SendOne(uint32_t strmNo)
{
    Sent sent{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || StreamSendBuffer(strmNo, Packet(96, 1)) != 0) {
        return sent;
    }
    QueueBuffer *out = nullptr;
    if (RtpSendData(channel->rtpInstance, &out) != 0 || out == nullptr) {
        return sent;
    }
    sent.seq = static_cast<uint32_t>(out->data[2]) << 8 | out->data[3];
    sent.ssrc = static_cast<uint32_t>(out->data[8]) << 24 | static_cast<uint32_t>(out->data[9]) << 16 |
                static_cast<uint32_t>(out->data[10]) << 8 | out->data[11];
    sent.pt = out->data[1] & 0x7Fu;
    (void)RtpApiFreeBuffer(out);
    return sent;
}

TEST_F(StrmModelTest, ChannelParametersReachTheInstanceAtOnceOrAtEnable)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, kVideoSend), nullptr);
    ASSERT_NE(Add(id, kVideoRecv), nullptr);
    // Stored before the instance exists, applied when the stream is enabled.
    EXPECT_EQ(StreamSetPayloadType(kVideoSend, 98), 0u);
    StreamCreateRtpChannel(kVideoSend);
    StrmChannel *send = StrmGetChannel(kVideoSend);
    ASSERT_NE(send->rtpInstance, 0u);
    EXPECT_EQ(MediaProcessEnableStrm(kVideoSend), 0u);
    EXPECT_EQ(SendOne(kVideoSend).pt, 98u);
    // With the instance there, at once.
    EXPECT_EQ(StreamSetPayloadType(kVideoSend, 99), 0u);
    EXPECT_EQ(SendOne(kVideoSend).pt, 99u);
    EXPECT_EQ(MediaProcessEnableStrm(kVideoSend), 0u);
    EXPECT_EQ(EngineLogged("strm is aready enable"), 1u);

    // A send stream's bandwidth raises its user's maximum, a receive stream's never does.
    EXPECT_EQ(StreamSetMaxUserBandwidth(id, 1000), 0u);
    // (Without a transport the instance refuses the rate; the channel keeps it all the same.)
    (void)StreamSetBandwidth(kVideoRecv, 9000);
    EXPECT_EQ(StrmGetChannel(kVideoRecv)->bandwidth, 9000u);
    EXPECT_EQ(StrmGetUser(id)->maxBandwidth, 1000u);
    (void)StreamSetBandwidth(kVideoSend, 3000);
    EXPECT_EQ(StrmGetUser(id)->maxBandwidth, 3000u);
    EXPECT_EQ(StreamSetMaxUserBandwidth(id, 0), 0u); // 0 keeps the one set
    EXPECT_EQ(StrmGetUser(id)->maxBandwidth, 3000u);

    // No SSRC and none fixed: nothing changes.
    EXPECT_EQ(StreamSetSSRC(kVideoRecv, 0, 0), 0u);
    EXPECT_EQ(StrmGetChannel(kVideoRecv)->ssrc, 0u);
    EXPECT_EQ(EngineLogged("stream:0x10200, ssrc"), 0u);
    EXPECT_EQ(StreamSetSSRC(kVideoSend, 0x1234, 1), 0u);
    EXPECT_EQ(SendOne(kVideoSend).ssrc, 0x1234u);
    EXPECT_EQ(EngineLogged("stream:0x10100, ssrc:0x1234, fix:1"), 1u);

    // Unknown or released streams change nothing.
    EXPECT_EQ(StreamSetPayloadType(0x10105, 1), 1u);
    EXPECT_EQ(StreamSetBandwidth(0x100FF, 1), 1u);
    EXPECT_EQ(StreamSetSSRC(0x30000, 1, 1), 1u);
    EXPECT_EQ(MediaProcessEnableStrm(0x10105), 1u);
    EXPECT_EQ(MediaProcessDisableStrm(0x10105), 1u);
    EXPECT_EQ(MediaProcessDisableStrm(kVideoSend), 0u);
    EXPECT_EQ(MediaProcessDisableStrm(kVideoSend), 0u);
    EXPECT_EQ(EngineLogged("stream:0x10100 is not enable, just return"), 1u);
}

TEST_F(StrmModelTest, CacheModeFollowsNackArqAndJitter)
{
    const uint32_t id = User(STRM_APP_CONF);
    StrmChannel *recv = Add(id, kVideoRecv);
    ASSERT_NE(recv, nullptr);
    StreamCreateRtpChannel(kVideoRecv);
    struct Case {
        uint8_t nack;
        uint8_t arq;
        uint32_t jitterMs;
        uint32_t mode;
    };
    const Case cases[] = {{1, 1, 60, RTP_CACHE_NACK}, {1, 0, 0, RTP_CACHE_NACK}, {0, 1, 60, RTP_CACHE_ARQ},
                          {0, 0, 60, RTP_CACHE_SORT}, {0, 0, 0, RTP_CACHE_ONLY}};
    for (const Case &c : cases) {
        EXPECT_EQ(StreamSetRetrans(kVideoRecv, c.nack, c.arq), 0u);
        EXPECT_EQ(StreamSetJitterAndClock(kVideoRecv, c.jitterMs, 0), 0u);
        EXPECT_EQ(recv->clockRate, STRM_CLOCK_RATE_DEFAULT); // a clock rate of 0 keeps the old one
        EXPECT_EQ(MediaProcessEnableStrm(kVideoRecv), 0u);
        EXPECT_EQ(mptest::RtpRecordOf(recv->rtpInstance)->cacheMode, c.mode) << int(c.nack) << int(c.arq);
        EXPECT_EQ(MediaProcessDisableStrm(kVideoRecv), 0u);
    }
}

// The recovery delay a configured stream gets from its retransmission time: only a "screen"
// user's streams take the level, and with the network-adaptation product (the screen user's)
// level 0 brings the adaptation's retransmission interval and every level its count.
TEST_F(StrmModelTest, RecoveryDelayOfAStreamByUserAndDirection)
{
    struct Case {
        uint32_t app;
        uint32_t strmNo;
        uint32_t level;
        uint32_t recoverDelay;
        uint32_t retransMs;
        uint8_t flags;
        uint32_t maxRetrans;
    };
    const Case cases[] = {
        {STRM_APP_SCREEN, kVideoRecv, 40, 40, 0, 0, 9},
        {STRM_APP_SCREEN, kVideoRecv, 0, 100, 60, 0, 9},
        {STRM_APP_SCREEN, kVideoSend, 40, 0, 40, 1, 9},
        {STRM_APP_SCREEN, kVideoSend, 0, 0, 60, 1, 9},
        {STRM_APP_CONF, kVideoRecv, 40, 0, 0, 0, 0},
        {STRM_APP_CONF, kVideoSend, 40, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const uint32_t id = User(c.app);
        ASSERT_NE(Add(id, c.strmNo), nullptr);
        StreamCreateRtpChannel(c.strmNo);
        RtpInstance *rtp = mptest::RtpRecordOf(StrmGetChannel(c.strmNo)->rtpInstance);
        ASSERT_NE(rtp, nullptr);
        const uint32_t maxBefore = rtp->maxRetransNum;
        StreamSetRecoverDelay(c.strmNo, c.level);
        EXPECT_EQ(rtp->recoverDelayLevel, c.recoverDelay) << c.app << " " << c.strmNo << " " << c.level;
        EXPECT_EQ(rtp->retransIntervalMs, c.retransMs) << c.app << " " << c.strmNo << " " << c.level;
        EXPECT_EQ(rtp->reportRetransmissions, c.flags);
        EXPECT_EQ(rtp->judgeKeyFrame, c.flags);
        EXPECT_EQ(rtp->maxRetransNum, c.maxRetrans != 0 ? c.maxRetrans : maxBefore);
        StrmResetForTest();
    }
}

TEST_F(StrmModelTest, AnAuxSendStreamContinuesTheLastOnesSequence)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, 0x20100), nullptr);
    StreamCreateRtpChannel(0x20100);
    ASSERT_EQ(MediaProcessEnableStrm(0x20100), 0u);
    Sent last{};
    for (int i = 0; i < 3; ++i) {
        last = SendOne(0x20100);
    }
    ASSERT_NE(last.seq, 0xFFFFFFFFu);
    // Deleted and added anew: the new instance picks up SSRC and sequence.
    EXPECT_EQ(MediaProcessDelStrm(0x20100), 0u);
    ASSERT_NE(Add(id, 0x20101), nullptr);
    StreamCreateRtpChannel(0x20101);
    ASSERT_EQ(MediaProcessEnableStrm(0x20101), 0u);
    const Sent next = SendOne(0x20101);
    EXPECT_EQ(next.ssrc, last.ssrc);
    EXPECT_EQ(next.seq, (last.seq + 1) & 0xFFFFu);
}

using mptest::EphemeralPort;

uint32_t BindRtp(uint32_t userId, uint32_t strmNo, const char *ip, uint16_t *port)
{
    MediaProcessAddr addr{};
    std::strcpy(addr.rtpAddr, ip);
    StrmLocalAddrReq req;
    if (!StreamFillSetlocalAddrParam(&req, userId, strmNo, addr, port, 1, false)) {
        return 1;
    }
    return StreamSsnBindLoalRtpAddr(&req);
}

TEST_F(StrmModelTest, StreamsShareTransportsByLocalAddressAndRtcpChannelsByTransmitAddress)
{
    const uint32_t id = User(STRM_APP_CONF);
    const uint32_t a = 0x10200;
    const uint32_t b = 0x10201;
    ASSERT_NE(Add(id, a), nullptr);
    ASSERT_NE(Add(id, b), nullptr);
    StreamCreateRtpChannel(a);
    StreamCreateRtpChannel(b);
    StrmSession *session = &StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_VIDEO];

    // One transmit address, key and flag: one RTCP channel for both.
    EXPECT_EQ(StreamSsnCreateRtcpByTxAddr(id, a, "127.0.0.1", 7001, 6001, 0), 0u);
    EXPECT_EQ(StreamSsnCreateRtcpByTxAddr(id, b, "127.0.0.1", 7001, 6001, 0), 0u);
    const uint32_t rtcp = StrmGetChannel(a)->rtcpChannel;
    ASSERT_NE(rtcp, 0u);
    EXPECT_EQ(StrmGetChannel(b)->rtcpChannel, rtcp);
    EXPECT_EQ(StreamSsnCreateRtcpByTxAddr(id, a, "127.0.0.1", 7001, 6001, 0), 0u); // unchanged
    EXPECT_EQ(StrmGetChannel(a)->rtcpChannel, rtcp);

    // One local address: one transport with two references. (Without a range the engine binds
    // the port asked or none; another program may take a port free a moment ago, so a few are
    // tried.)
    uint16_t port = 0;
    uint16_t requested = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        requested = EphemeralPort();
        ASSERT_NE(requested, 0u);
        port = requested;
        if (BindRtp(id, a, "127.0.0.1", &port) != 0) {
            port = 0;
        }
    }
    ASSERT_NE(port, 0u) << "no port free a moment ago could be bound";
    EXPECT_EQ(port, requested);
    uint16_t same = requested;
    ASSERT_EQ(BindRtp(id, b, "127.0.0.1", &same), 0u);
    const uint32_t shared = StrmGetChannel(a)->rtpTransport;
    ASSERT_NE(shared, 0u);
    EXPECT_EQ(StrmGetChannel(b)->rtpTransport, shared);
    EXPECT_EQ(StrmSessionTransportRefs(session, shared, 0), 2u);

    // Bound anew to another port: a transport of its own, the move logged.
    uint16_t other = 0;
    for (int attempt = 0; attempt < 5 && other == 0; ++attempt) {
        other = EphemeralPort();
        ASSERT_NE(other, 0u);
        if (BindRtp(id, b, "127.0.0.1", &other) != 0) {
            other = 0;
        }
    }
    ASSERT_NE(other, 0u) << "no port free a moment ago could be bound";
    EXPECT_NE(StrmGetChannel(b)->rtpTransport, shared);
    EXPECT_EQ(StrmSessionTransportRefs(session, shared, 0), 1u);
    EXPECT_EQ(EngineLogged("rtpaddr update from"), 1u);

    // Refused: an all-zero address, port 0, a stream of no user.
    uint16_t zero = requested;
    EXPECT_NE(BindRtp(id, a, "0.0.0.0", &zero), 0u);
    EXPECT_EQ(EngineLogged("All-zero listening ip!"), 1u);
    uint16_t none = 0;
    EXPECT_NE(BindRtp(id, a, "127.0.0.1", &none), 0u);
    uint16_t stray = requested;
    EXPECT_NE(BindRtp(id, 0x10207, "127.0.0.1", &stray), 0u);

    // Deleting one stream keeps the shared RTCP channel for the other.
    EXPECT_EQ(MediaProcessDelStrm(a), 0u);
    RtpComInstance *alive = RtpComLock(rtcp);
    EXPECT_NE(alive, nullptr);
    if (alive != nullptr) {
        RtpComUnlock(alive);
    }
    EXPECT_EQ(StrmGetChannel(b)->rtcpChannel, rtcp);
    EXPECT_EQ(MediaProcessDelStrm(b), 0u);
    EXPECT_EQ(RtpComLock(rtcp), nullptr);
}

// ---- Protection ----

using mptest::AirRecord;
using mptest::SecRecord;
using mptest::SrtpRecord;

// Runs a transport hook on a packet of the payload type: whether it gave a packet, and whether
// that packet is the plain one.
struct HookResult {
    bool done;
    bool plain;
};
HookResult RunHook(TransCryptFunc hook, uint32_t instance, uint32_t direction, uint8_t pt)
{
    QueueBuffer *src = Packet(pt, 9);
    QueueBuffer *result = RtpApiAllocBuffer();
    HookResult out{false, false};
    if (src == nullptr || result == nullptr) {
        return out;
    }
    volatile uint32_t state = TRANS_STATE_HANDED;
    hook(instance, g_encryptionSession, direction, src, result, &state);
    out.done = state == TRANS_STATE_DONE;
    out.plain = out.done && result->len == src->len && std::memcmp(result->data, src->data, src->len) == 0;
    (void)RtpApiFreeBuffer(src);
    (void)RtpApiFreeBuffer(result);
    return out;
}

TEST_F(StrmModelTest, SrtpEnabledTwiceWithOneRecordKeepsItsSessions)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, kVideoSend), nullptr);
    StreamCreateRtpChannel(kVideoSend);
    StrmSession *session = &StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    MediaProcessEncryptParam r = SrtpRecord();
    EXPECT_EQ(MediaProcessConfigEncrypt(kVideoSend, &r), 0u);
    EXPECT_TRUE(mptest::AllZero(&r, sizeof(r)));
    void *rtp = session->rtpCrypto[MEDIAPROCESS_DIR_SEND];
    void *rtcp = session->rtcpCrypto[MEDIAPROCESS_DIR_SEND];
    ASSERT_NE(rtp, nullptr);
    ASSERT_NE(rtcp, nullptr);
    EXPECT_EQ(EngineLogged("srtp ConfigEncrypt: encAlg["), 1u);
    // The debug dump names where the session lives and goes on with the session's own text.
    char dump[4096];
    const uint32_t written = StreamPrintStrmCrypto(kVideoSend, 0, dump, sizeof(dump));
    const std::string text(dump, written);
    EXPECT_EQ(text.rfind("\r\n sessionCrypt: video send\r\n", 0), 0u) << text;
    char own[4096];
    const uint32_t ownLen = CryptoSessionDisplay(own, sizeof(own), rtp);
    EXPECT_GT(ownLen, 0u);
    EXPECT_EQ(text.substr(text.size() - ownLen), std::string(own, ownLen));
    EXPECT_EQ(StreamPrintStrmCrypto(kVideoSend, 2, dump, sizeof(dump)), std::strlen("error dir 2"));
    EXPECT_STREQ(dump, "error dir 2");
    EXPECT_GT(StreamPrintStrmCrypto(0x10107, 0, dump, sizeof(dump)), 0u);
    EXPECT_STREQ(dump, "invalid strmNo 0x10107");
    EXPECT_EQ(StreamPrintStrmCrypto(kVideoSend, 1, dump, 8), 7u); // cut to the buffer
    r = SrtpRecord();
    EXPECT_EQ(MediaProcessConfigEncrypt(kVideoSend, &r), 0u);
    EXPECT_EQ(session->rtpCrypto[MEDIAPROCESS_DIR_SEND], rtp);
    EXPECT_EQ(session->rtcpCrypto[MEDIAPROCESS_DIR_SEND], rtcp);
    // Another key: new sessions.
    r = SrtpRecord();
    r.srtp.masterKey[0].key[0] ^= 1;
    EXPECT_EQ(MediaProcessConfigEncrypt(kVideoSend, &r), 0u);
    EXPECT_NE(session->rtpCrypto[MEDIAPROCESS_DIR_SEND], nullptr);
    // Type 0 switches protection off; an unknown type is refused by name and leaves packets be.
    r = SrtpRecord();
    r.type = 0;
    EXPECT_EQ(MediaProcessConfigEncrypt(kVideoSend, &r), 0u);
    EXPECT_EQ(session->rtpCrypto[MEDIAPROCESS_DIR_SEND], nullptr);
    EXPECT_EQ(session->rtcpCrypto[MEDIAPROCESS_DIR_SEND], nullptr);
    r = SrtpRecord();
    r.type = 9;
    EXPECT_EQ(MediaProcessConfigEncrypt(kVideoSend, &r), 0u);
    EXPECT_EQ(EngineLogged("invalid crypto type 9"), 1u);
    EXPECT_TRUE(mptest::AllZero(&r, sizeof(r)));
    // No user: -1, and the record is wiped all the same.
    r = SrtpRecord();
    EXPECT_EQ(MediaProcessConfigEncrypt(0x10105, &r), 0xFFFFFFFFu);
    EXPECT_TRUE(mptest::AllZero(&r, sizeof(r)));
    EXPECT_EQ(MediaProcessConfigEncrypt(kVideoSend, nullptr), 0xFFFFFFFFu);
    // No key byte reaches a log line.
    EXPECT_EQ(EngineLogged("2b2b"), 0u);
}

TEST_F(StrmModelTest, HooksProtectOrDropAndTheExemptTypePassesInClear)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, kAudioSend), nullptr);
    ASSERT_NE(Add(id, kVideoSend), nullptr);
    StreamCreateRtpChannel(kAudioSend);
    StreamCreateRtpChannel(kVideoSend);
    ASSERT_EQ(MediaProcessEnableStrm(kAudioSend), 0u);
    ASSERT_EQ(MediaProcessEnableStrm(kVideoSend), 0u);
    const uint32_t audio = StrmGetChannel(kAudioSend)->rtpInstance;
    const uint32_t video = StrmGetChannel(kVideoSend)->rtpInstance;
    ASSERT_EQ(StreamSetExemptPayloadType(kAudioSend, 13), 0u);

    // Not protected: packets pass unchanged.
    EXPECT_TRUE(RunHook(StrmVideoEncrytProtect, video, TRANS_ENCRYPT, 96).plain);

    // Audio under SEC: the exempt type passes in clear, every other is protected.
    MediaProcessEncryptParam r = SecRecord();
    ASSERT_EQ(MediaProcessConfigEncrypt(kAudioSend, &r), 0u);
    const HookResult exempt = RunHook(StrmAudioEncrytProtect, audio, TRANS_ENCRYPT, 13);
    EXPECT_TRUE(exempt.done);
    EXPECT_TRUE(exempt.plain);
    const HookResult other = RunHook(StrmAudioEncrytProtect, audio, TRANS_ENCRYPT, 96);
    EXPECT_TRUE(other.done);
    EXPECT_FALSE(other.plain);

    // Video under SRTP whose session could not be made: dropped and counted, never in clear.
    r = SrtpRecord();
    r.srtp.mkiNum = 0; // no key: no session
    const uint32_t dropped = StrmCryptoDroppedForTest();
    ASSERT_EQ(MediaProcessConfigEncrypt(kVideoSend, &r), 0u);
    StrmSession *session = &StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    ASSERT_EQ(session->rtpCrypto[MEDIAPROCESS_DIR_SEND], nullptr);
    EXPECT_FALSE(RunHook(StrmVideoEncrytProtect, video, TRANS_ENCRYPT, 96).done);
    EXPECT_EQ(StrmCryptoDroppedForTest(), dropped + 1);
    // An instance the table does not know: refused.
    EXPECT_FALSE(RunHook(StrmVideoEncrytProtect, video + 0x10000u, TRANS_ENCRYPT, 96).done);
}

// The H.460 keep-alive of a session goes out on its own timer through the first send stream's
// transport: behind the multiplex id, a 12-byte RTP header with the payload type, a sequence
// counting from 1, timestamp 0 and the stream's SSRC, to the remote RTP address.
TEST_F(StrmTaskTest, KeepAliveOfASessionOnItsTimer)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, kVideoSend), nullptr);
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    const uint16_t local = EphemeralPort();
    ASSERT_NE(local, 0u);
    MediaProcessChannelParam p{};
    p.payload = 96;
    p.sample = 90000;
    p.ulSsrc = 0xCAFE;
    p.bFixed = 1;
    std::strcpy(p.local.rtpAddr, "127.0.0.1");
    std::strcpy(p.local.rtcpAddr, "127.0.0.1");
    p.local.rtpPort = local;
    p.local.rtcpPort = static_cast<uint16_t>(local + 1);
    p.local.portRangeMin = local;
    p.local.portRangeMax = static_cast<uint16_t>(local + 30);
    std::strcpy(p.remote.rtpAddr, "127.0.0.1");
    std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
    // The keep-alive names its own port; the stream's media and reports go where nobody reads.
    p.remote.rtpPort = mptest::UnreadPort(0);
    p.remote.rtcpPort = mptest::UnreadPort(1);
    p.snpInterval = 15;
    ASSERT_EQ(MediaProcessConfigParameter(kVideoSend, &p), 0u);
    // The NAT keep-alive interval is taken only with its switch.
    StrmSession *session = &StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    EXPECT_EQ(session->natKeepAliveMs, 0u);
    p.snpSwitch = 1;
    ASSERT_EQ(MediaProcessConfigParameter(kVideoSend, &p), 0u);
    EXPECT_EQ(session->natKeepAliveMs, 15000u);
    EXPECT_EQ(StreamSsnConfigSnp(6, 1), 1u);

    MediaProcessKeepAliveParam ka{};
    ka.Interval = 1;
    ka.pt = 100;
    ka.port = peerPort;
    std::strcpy(ka.addr, "127.0.0.1");
    ka.multi = 0x01020304;
    EXPECT_EQ(MediaProcessConfigKeepAlive(0x10107, &ka), static_cast<uint32_t>(-1));
    EXPECT_EQ(EngineLogged("Get userId failed!"), 1u);
    ASSERT_EQ(MediaProcessConfigKeepAlive(kVideoSend, &ka), 0u);
    EXPECT_EQ(EngineLogged("Config keep alive, user=1 type=video Interval=1 pt=100 multi:16909060 Rmt:"), 1u);
    timeval wait{30, 0};
    (void)setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    for (uint8_t seq = 1; seq <= 2; ++seq) {
        uint8_t got[64];
        ASSERT_EQ(recv(peer, got, sizeof(got), 0), 16);
        const std::vector<uint8_t> expect = {1, 2, 3, 4, 0x80, 100, 0, seq, 0, 0, 0, 0, 0, 0, 0xCA, 0xFE};
        EXPECT_EQ(std::vector<uint8_t>(got, got + 16), expect);
    }
    // In the keep-alive mode a session takes no ARQ.
    EXPECT_EQ(StreamSetRetrans(kVideoSend, 1, 1), 0u);
    EXPECT_EQ(session->enableNack, 1u);
    EXPECT_EQ(session->enableArq, 0u);
    EXPECT_EQ(EngineLogged("h460 mode not support ARQ"), 1u);
    // Interval 0 stops it; a bad address is refused.
    ka.Interval = 0;
    ASSERT_EQ(MediaProcessConfigKeepAlive(kVideoSend, &ka), 0u);
    EXPECT_EQ(StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_VIDEO].h460Timer, 0u);
    std::strcpy(ka.addr, "not an address");
    EXPECT_EQ(MediaProcessConfigKeepAlive(kVideoSend, &ka), 1u);
    EXPECT_EQ(EngineLogged("All-zero listening ip!"), 1u);
    close(peer);
}

// The next NAT keep-alive at the socket (other datagrams passed over), or an empty one.
std::vector<uint8_t> NextEcec(int fd)
{
    timeval wait{30, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    for (int n = 0; n < 16; ++n) {
        uint8_t got[1500];
        const ssize_t len = recv(fd, got, sizeof(got), 0);
        if (len <= 0) {
            break;
        }
        if (len == 84 && std::memcmp(got, "ECEC", 4) == 0) {
            return std::vector<uint8_t>(got, got + len);
        }
    }
    return {};
}

// Whether any NAT keep-alive waits at the socket, without blocking.
bool EcecWaiting(int fd)
{
    uint8_t got[1500];
    ssize_t len = 0;
    bool found = false;
    while ((len = recv(fd, got, sizeof(got), MSG_DONTWAIT)) > 0) {
        found = found || (len == 84 && std::memcmp(got, "ECEC", 4) == 0);
    }
    return found;
}

// The NAT keep-alive tells the far end which way traffic is missing: on the RTP transport mode 1
// when nothing came in, mode 2 when packets came in but none went out, nothing when both flowed;
// on the RTCP transport always, mode 2 when something came in. Each names the local address and
// port and the media's port code.
TEST_F(StrmTaskTest, NatKeepAliveSaysWhichWayTrafficIsMissing)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, kVideoSend), nullptr);
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
    const int rtpPeer = mptest::LoopbackUdp(&rtpPort);
    const int rtcpPeer = mptest::LoopbackUdp(&rtcpPort);
    ASSERT_GE(rtpPeer, 0);
    ASSERT_GE(rtcpPeer, 0);
    const uint16_t local = EphemeralPort();
    MediaProcessChannelParam p{};
    p.payload = 96;
    p.sample = 90000;
    std::strcpy(p.local.rtpAddr, "127.0.0.1");
    std::strcpy(p.local.rtcpAddr, "127.0.0.1");
    p.local.rtpPort = local;
    p.local.rtcpPort = static_cast<uint16_t>(local + 1);
    p.local.portRangeMin = local;
    p.local.portRangeMax = static_cast<uint16_t>(local + 30);
    std::strcpy(p.remote.rtpAddr, "127.0.0.1");
    std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
    p.remote.rtpPort = rtpPort;
    p.remote.rtcpPort = rtcpPort;
    p.snpSwitch = 1;
    p.snpInterval = 1;
    ASSERT_EQ(MediaProcessConfigParameter(kVideoSend, &p), 0u);
    // The ports the engine bound, which are the asked ones unless another program took those first.
    const uint16_t localRtp = mptest::BoundPort(kVideoSend);
    const uint16_t localRtcp = mptest::BoundPort(kVideoSend, true);
    auto expect = [&](uint16_t mode, uint16_t port, uint16_t code) {
        std::vector<uint8_t> e(84, 0);
        std::memcpy(e.data(), "ECEC", 4);
        e[5] = 84;
        e[7] = static_cast<uint8_t>(mode);
        e[8] = 127;
        e[11] = 1;
        e[12] = static_cast<uint8_t>(port >> 8);
        e[13] = static_cast<uint8_t>(port);
        e[15] = static_cast<uint8_t>(code);
        return e;
    };
    // The first enable sends at once: nothing has come in either way.
    ASSERT_EQ(MediaProcessEnableStrm(kVideoSend), 0u);
    EXPECT_EQ(NextEcec(rtpPeer), expect(1, localRtp, 1));
    EXPECT_EQ(NextEcec(rtcpPeer), expect(1, localRtcp, 2));
    StrmSession *session = &StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    EXPECT_NE(session->natTimer, 0u);
    // Switched off, the timer sends nothing more; the rows below run the keep-alive by hand.
    ASSERT_EQ(StreamSsnConfigSnp(id, 0), 0u);
    (void)EcecWaiting(rtpPeer);
    (void)EcecWaiting(rtcpPeer);

    StrmChannel *channel = StrmGetChannel(kVideoSend);
    auto peerSends = [&](int fd, uint16_t to, uint32_t transport) {
        TransCounters before{};
        ASSERT_EQ(TransportGetCounters(transport, &before), 0u);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(to);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint8_t packet[12 + 8] = {0x80, 96, 0, 1, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
        ASSERT_EQ(sendto(fd, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)),
                  static_cast<ssize_t>(sizeof(packet)));
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                StrmWriteNetToRecv(0, 1000);
                StrmWriteNetToRecv(1, 0);
                TransCounters now{};
                return TransportGetCounters(transport, &now) == 0 && now.RxNum > before.RxNum;
            },
            30000));
    };
    auto keepAlive = [&] {
        StrmLock guard;
        StrmSessionNatKeepAlive(session);
    };
    // Packets came in; the keep-alive sent at the enable counts as one sent: nothing on the
    // RTP transport this time, which also clears that count.
    peerSends(rtpPeer, localRtp, channel->rtpTransport);
    peerSends(rtcpPeer, localRtcp, channel->rtcpTransport);
    keepAlive();
    EXPECT_FALSE(EcecWaiting(rtpPeer));
    EXPECT_EQ(NextEcec(rtcpPeer), expect(2, localRtcp, 2));
    // Packets came in, none went out.
    peerSends(rtpPeer, localRtp, channel->rtpTransport);
    keepAlive();
    EXPECT_EQ(NextEcec(rtpPeer), expect(2, localRtp, 1));
    EXPECT_EQ(NextEcec(rtcpPeer), expect(1, localRtcp, 2));
    // The received counts were read and cleared: nothing since.
    keepAlive();
    EXPECT_EQ(NextEcec(rtpPeer), expect(1, localRtp, 1));
    EXPECT_EQ(NextEcec(rtcpPeer), expect(1, localRtcp, 2));
    // Media both ways: no keep-alive on the RTP transport.
    keepAlive(); // clears what the keep-alives above counted as sent
    (void)EcecWaiting(rtpPeer);
    (void)EcecWaiting(rtcpPeer);
    peerSends(rtpPeer, localRtp, channel->rtpTransport);
    {
        StrmLock guard;
        QueueBuffer *b = RtpApiAllocBuffer();
        ASSERT_NE(b, nullptr);
        b->len = 12 + 20;
        std::memset(b->data, 0, b->len);
        b->data[0] = 0x80;
        b->data[1] = 96;
        ASSERT_EQ(StreamSendBuffer(kVideoSend, b), 0u);
        EXPECT_GT(TransportSendBudget(channel->rtpTransport, nullptr, MEDIAPROCESS_MEDIA_VIDEO), 0u);
    }
    keepAlive();
    EXPECT_FALSE(EcecWaiting(rtpPeer));
    EXPECT_EQ(NextEcec(rtcpPeer), expect(1, localRtcp, 2));
    close(rtpPeer);
    close(rtcpPeer);
}

TEST_F(StrmModelTest, AirEnabledTwiceOnAReceiveStreamSendsOneFir)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, kVideoRecv), nullptr);
    // The far end's RTCP socket.
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    const uint16_t local = EphemeralPort();
    ASSERT_NE(local, 0u);
    MediaProcessChannelParam p{};
    p.payload = 96;
    p.sample = 90000;
    std::strcpy(p.local.rtpAddr, "127.0.0.1");
    std::strcpy(p.local.rtcpAddr, "127.0.0.1");
    p.local.rtpPort = local;
    p.local.rtcpPort = static_cast<uint16_t>(local + 1);
    p.local.portRangeMin = local;
    p.local.portRangeMax = static_cast<uint16_t>(local + 30);
    std::strcpy(p.remote.rtpAddr, "127.0.0.1");
    std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
    p.remote.rtpPort = mptest::UnreadPort(0);
    p.remote.rtcpPort = peerPort;
    ASSERT_EQ(MediaProcessConfigParameter(kVideoRecv, &p), 0u);
    ASSERT_EQ(MediaProcessEnableStrm(kVideoRecv), 0u);
    StrmChannel *channel = StrmGetChannel(kVideoRecv);
    ASSERT_NE(channel->rtcpTransport, 0u);

    MediaProcessEncryptParam r = AirRecord();
    ASSERT_EQ(MediaProcessConfigEncrypt(kVideoRecv, &r), 0u);
    EXPECT_NE(channel->cryptoSession[0], nullptr);
    EXPECT_EQ(EngineLogged("AIR key update on recv"), 0u);
    r = AirRecord();
    ASSERT_EQ(MediaProcessConfigEncrypt(kVideoRecv, &r), 0u);
    EXPECT_EQ(EngineLogged("AIR key update on recv, send FIR strmNo=0x10200"), 1u);
    EXPECT_EQ(EngineLogged("uses one fixed IV for every packet"), 1u);
    EXPECT_TRUE(mptest::AllZero(&r, sizeof(r)));

    // The send tick of the RTCP transport puts the FIR on the wire.
    (void)TransportSendStep(channel->rtcpTransport, 10000, TRANS_PORT_RTCP);
    EXPECT_TRUE(mptest::ReceiveRtcp(peer, 206, RTCP_PSFB_FIR));

    // The client's own request traces and sends another (the receive buffer holds no I-frame).
    EXPECT_EQ(MediaProcessFirRequest(kVideoRecv), 0u);
    EXPECT_EQ(EngineLogged("Fir request, stream:0x10200"), 1u);
    (void)TransportSendStep(channel->rtcpTransport, 10000, TRANS_PORT_RTCP);
    EXPECT_TRUE(mptest::ReceiveRtcp(peer, 206, RTCP_PSFB_FIR));
    close(peer);
}

TEST_F(StrmModelTest, AFixedSsrcMovesToAnotherVideoSendStreamWithoutASequenceJump)
{
    const uint32_t id = User(STRM_APP_RDC); // product mode 0, where the SSRC moves
    ASSERT_EQ(MediaProcessGetProduct(), 0u);
    ASSERT_NE(Add(id, 0x10100), nullptr);
    ASSERT_NE(Add(id, 0x10101), nullptr);
    StreamCreateRtpChannel(0x10100);
    StreamCreateRtpChannel(0x10101);
    ASSERT_EQ(MediaProcessEnableStrm(0x10100), 0u);
    ASSERT_EQ(StreamSetSSRC(0x10100, 0xCAFE, 1), 0u);
    Sent last{};
    for (int i = 0; i < 5; ++i) {
        last = SendOne(0x10100);
    }
    ASSERT_EQ(last.ssrc, 0xCAFEu);
    ASSERT_EQ(StreamSetSSRC(0x10101, 0xCAFE, 1), 0u);
    StreamRefreshSsrc(0x10101, 0xCAFE, 1);
    EXPECT_EQ(EngineLogged("update stm 0x10101 ssrc 0xcafe 's seq into"), 1u);
    EXPECT_EQ(StrmGetChannel(0x10100)->ssrc, 0u);
    ASSERT_EQ(MediaProcessEnableStrm(0x10101), 0u);
    const Sent next = SendOne(0x10101);
    EXPECT_EQ(next.ssrc, 0xCAFEu);
    EXPECT_EQ(next.seq, (last.seq + 1) & 0xFFFFu);
}

TEST_F(StrmModelTest, ANewAuxTransmitAddressGetsFreshCryptoSessions)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, 0x20100), nullptr);
    StreamCreateRtpChannel(0x20100);
    MediaProcessEncryptParam r = SrtpRecord();
    ASSERT_EQ(MediaProcessConfigEncrypt(0x20100, &r), 0u);
    StrmSession *session = &StrmGetUser(id)->sessions[MEDIAPROCESS_MEDIA_AUX];
    ASSERT_EQ(MediaProcessEnableStrm(0x20100), 0u);
    (void)SendOne(0x20100);
    ASSERT_EQ(MediaProcessDisableStrm(0x20100), 0u); // saves the aux send state
    ASSERT_NE(session->auxSsrc, 0u);
    void *before = session->rtpCrypto[MEDIAPROCESS_DIR_SEND];
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(StreamSsnSetRtpRmtAddr(id, 0x20100, 7100, "127.0.0.1"), 0u);
    EXPECT_EQ(EngineLogged("reset encryption because of aux tx addr change"), 1u);
    EXPECT_NE(session->rtpCrypto[MEDIAPROCESS_DIR_SEND], nullptr);
    // The same address again changes nothing.
    ASSERT_EQ(StreamSsnSetRtpRmtAddr(id, 0x20100, 7100, "127.0.0.1"), 0u);
    EXPECT_EQ(EngineLogged("reset encryption because of aux tx addr change"), 1u);
}

TEST_F(StrmModelTest, ReceiveBufferOperationsOfAStream)
{
    const uint32_t id = User(STRM_APP_CONF);
    ASSERT_NE(Add(id, kVideoRecv), nullptr);
    QueueBuffer *latest = nullptr;
    EXPECT_EQ(StreamGetLatestRecvBuffer(kVideoRecv, &latest), 1u); // no instance yet
    StreamCreateRtpChannel(kVideoRecv);
    EXPECT_EQ(StreamGetLatestRecvBuffer(kVideoRecv, &latest), 1u); // nothing received
    uint32_t window = 0;
    uint32_t mean = 0;
    EXPECT_EQ(StreamGetInstanceCounters(kVideoRecv, &window, &mean), 0u);
    EXPECT_EQ(StreamGetInstanceCounters(0x10207, &window, &mean), 1u);
    StreamDiscardRecvBuffer(kVideoRecv, 10, 20);
    EXPECT_EQ(EngineLogged("video stream 0x10200 discard buffer from 10 to 20"), 1u);
}

// Streams added, bound, fed and deleted on four threads while posted calls run on the stream
// task: every operation takes the stream lock before an instance's own (a run under
// ThreadSanitizer shows no race and no lock-order inversion).
std::atomic<uint32_t> g_posted{0};
void CountPosted(uint32_t, void *, uint32_t)
{
    g_posted.fetch_add(1);
}

TEST_F(StrmTaskTest, ConcurrentOperationsSendsAndPostedCalls)
{
    const uint32_t id = User(STRM_APP_CONF);
    const uint32_t queue = CodecQueue();
    g_posted.store(0);
    std::atomic<uint32_t> posted{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, id, queue, &posted] {
            for (uint32_t round = 0; round < 40; ++round) {
                const uint32_t strmNo = MediaProcessMakeStrmNo(t % 3, 1, t * 50 + round % 5);
                EXPECT_EQ(MediaProcessAddStrmToUser(id, strmNo), 0u);
                EXPECT_EQ(MediaProcessBindStrmToQueue(strmNo, queue, 1), 0u);
                StrmChannel *channel = StrmGetChannel(strmNo);
                if (StrmLockChannel(channel)) {
                    if (channel->rtpInstance == 0) {
                        (void)RtpCreateInstance(channel, StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND,
                                                &channel->rtpInstance, strmNo, 0);
                    }
                    StrmUnlockChannel(channel);
                }
                QueueBuffer *buf = Packet(96, static_cast<uint16_t>(round));
                if (buf != nullptr && StreamSendBuffer(strmNo, buf) != 0) {
                    (void)RtpApiFreeBuffer(buf);
                }
                if (StrmAsyncFunction(CountPosted, round, nullptr, 0) == 0) {
                    posted.fetch_add(1);
                }
                if (round % 2 == 1) {
                    EXPECT_EQ(MediaProcessDelStrm(strmNo), 0u);
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(vyra::test::WaitFor([&posted] { return g_posted.load() == posted.load(); }, 30000));
    EXPECT_EQ(StreamDeInitStrmUser(id), 0u);
    for (uint32_t t = 0; t < 4; ++t) {
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(StrmGetChannel(MediaProcessMakeStrmNo(t % 3, 1, t * 50 + i)), nullptr);
        }
    }
}

// A datagram sent from the address given (any port) over the loopback interface, to a group
// or a unicast address.
void SendFrom(const char *from, const char *to, uint16_t port, const std::string &data)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned char loop = 1;
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof(lo)), 0);
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)), 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, from, &src.sin_addr), 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof(src)), 0);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(port);
    ASSERT_EQ(inet_pton(AF_INET, to, &dst.sin_addr), 1);
    ASSERT_EQ(sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&dst), sizeof(dst)),
              static_cast<ssize_t>(data.size()));
    close(fd);
}

// What the socket holds now, in order of arrival (it is non-blocking).
std::vector<std::string> Pending(int fd)
{
    std::vector<std::string> got;
    char buf[256];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n < 0) {
            return got;
        }
        got.emplace_back(buf, static_cast<size_t>(n));
    }
}

// Whether the system lists the group as joined on the loopback interface.
bool JoinedOnLoopback(const char *group)
{
    in_addr a{};
    if (inet_pton(AF_INET, group, &a) != 1) {
        return false;
    }
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08X", a.s_addr);
    FILE *f = std::fopen("/proc/net/igmp", "r");
    if (f == nullptr) {
        return false;
    }
    bool onLo = false;
    bool found = false;
    char line[256];
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        if (line[0] != '\t' && line[0] != ' ') {
            onLo = std::strstr(line, "lo ") != nullptr;
        } else if (onLo && std::strstr(line, hex) != nullptr) {
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

// A receive stream whose channel record asks for multicast binds the group and joins it on the
// local interface, source-specific when the record names the sender, and leaves when its
// transport goes; a record that is not a multicast one keeps the unicast binding. An RTCP half on
// the RTP half's port leaves the group joined.
TEST_F(StrmModelTest, AMulticastReceiveStreamTakesTheGroupsDatagrams)
{
    char group[32];
    std::snprintf(group, sizeof(group), "239.201.%u.%u", (static_cast<unsigned>(getpid()) >> 8) & 0xFFu,
                  static_cast<unsigned>(getpid()) & 0xFFu);
    struct Case {
        const char *name;
        uint32_t castType;
        bool groupIsMember; // the group stands in the member entry instead of the remote RTP address
        const char *member; // null: no member entry
        bool joins;
        bool onlyMember; // a datagram of another sender to the group is not taken
        bool sharedPort; // the RTCP half on the RTP half's port (as the mirror has it)
    };
    const Case cases[] = {
        {"group remote, sender as member: source-specific", 1, false, "127.0.0.1", true, true, false},
        {"group remote, no member: any source", 1, false, nullptr, true, false, false},
        {"group as member, remote a unicast sender", 1, true, nullptr, true, true, false},
        {"unicast record naming a group", 0, false, "127.0.0.1", false, false, false},
        {"source-specific, RTCP on the same port", 1, false, "127.0.0.1", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t id = User(STRM_APP_SCREEN);
        ASSERT_NE(Add(id, kVideoRecv), nullptr);
        const uint16_t local = EphemeralPort();
        ASSERT_NE(local, 0u);
        MediaProcessChannelParam p{};
        p.payload = 96;
        p.sample = 90000;
        p.localBindOption = c.castType;
        std::strcpy(p.local.rtpAddr, "127.0.0.1");
        std::strcpy(p.local.rtcpAddr, "127.0.0.1");
        const auto rtcpPort = static_cast<uint16_t>(c.sharedPort ? local : local + 1);
        p.local.rtpPort = local;
        p.local.rtcpPort = rtcpPort;
        p.local.portRangeMin = local;
        p.local.portRangeMax = static_cast<uint16_t>(local + 30);
        std::strcpy(p.remote.rtpAddr, c.groupIsMember ? "127.0.0.1" : group);
        std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
        p.remote.rtpPort = local;
        p.remote.rtcpPort = rtcpPort;
        if (c.groupIsMember || c.member != nullptr) {
            const char *m = c.groupIsMember ? group : c.member;
            std::strcpy(p.multiAddr[0].rtpAddr, m);
            std::strcpy(p.multiAddr[0].rtcpAddr, c.groupIsMember ? "127.0.0.1" : m);
            p.multiAddr[0].rtpPort = local;
            p.multiAddr[0].rtcpPort = rtcpPort;
            p.multiAddrNum = 1;
        }
        ASSERT_EQ(MediaProcessConfigParameter(kVideoRecv, &p), 0u);
        StrmChannel *channel = StrmGetChannel(kVideoRecv);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->rtpTransport, 0u);
        const int fd = TransportGetSocket(channel->rtpTransport);
        ASSERT_GE(fd, 0);
        // The port the engine bound (the asked one unless another program took it first).
        const uint16_t port = mptest::BoundPort(kVideoRecv);
        ASSERT_NE(port, 0u);
        EXPECT_EQ(JoinedOnLoopback(group), c.joins);

        // Loopback hands each datagram over within its send, so what the socket holds after the
        // sends is all it will ever get of them.
        SendFrom("127.0.0.2", group, port, "other sender");
        SendFrom("127.0.0.1", "127.0.0.1", port, "unicast");
        SendFrom("127.0.0.1", group, port, "group");
        std::vector<std::string> expected;
        if (!c.joins) {
            expected = {"unicast"};
        } else if (c.onlyMember) {
            expected = {"group"};
        } else {
            expected = {"other sender", "group"};
        }
        EXPECT_EQ(Pending(fd), expected);
        // The RTCP half goes to the sender itself: a unicast binding of its own, or, on the RTP
        // half's port, the RTP half's socket with its group kept.
        ASSERT_NE(channel->rtcpTransport, 0u);
        if (c.sharedPort) {
            EXPECT_EQ(channel->rtcpTransport, channel->rtpTransport);
        } else {
            const int rtcpFd = TransportGetSocket(channel->rtcpTransport);
            SendFrom("127.0.0.1", "127.0.0.1", p.local.rtcpPort, "rtcp");
            EXPECT_EQ(Pending(rtcpFd), std::vector<std::string>{"rtcp"});
        }

        StrmResetForTest();
        EXPECT_FALSE(JoinedOnLoopback(group));
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new mptest::StreamEnv());
    return RUN_ALL_TESTS();
}
