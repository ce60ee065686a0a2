// The service frame: the request check, the dispatch, and the request task on the real bus,
// driven by synchronous requests as a client sends them; the engine started by 0x7F0014 over a
// real queue map; notifications broadcast as event 0x1000011.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "frame_environment.h"
#include "frame/mp_frame.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_pool.h"
#include "stream/strm_model.h"
#include "stream/strm_task.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_os_timer.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_shm.h"
#include "vyra_test_wait.h"

namespace {

using mptest::EngineLogged;
using mptest::EngineTap;

// Tests the service frame at two levels. The FrameCheck tests hand messages straight to the check
// and the handler, while FrameTaskTest runs the request task in a thread and reaches it over the
// bus through Send. The long test takes one engine from idle to started to released, so its steps
// build on each other and keep their order. Request only points at the body: it must outlive the
// message, and a handler may write into it. main installs the environment that brings up the bus
// and log tap.
TagMsgBlock Request(uint32_t id, const void *body, uint32_t len, const char *task = MEDIAPROCESS_TASK_NAME)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, MEDIAPROCESS_PROC_NAME);
    std::strcpy(msg.recvTaskName, task);
    // The const is dropped because the message field is writable; the encryption test relies on
    // the handler overwriting its body through this pointer.
    msg.data = const_cast<void *>(body);
    msg.dataLen = len;
    return msg;
}

// A synchronous request; the reply's bytes, empty when none came.
std::vector<uint8_t> Send(uint32_t id, const void *body, uint32_t len)
{
    TagMsgBlock msg = Request(id, body, len);
    TagMsgBlock *resp = nullptr;
    std::vector<uint8_t> out;
    if (OsMsgSynSend(&msg, &resp, 3000) == OS_MSG_OK && resp != nullptr) {
        const auto *p = static_cast<const uint8_t *>(resp->data);
        // The bytes are copied out before the response is freed, so the result stands on its own.
        out.assign(p, p + resp->dataLen);
        (void)OsMsgSynRespFree(resp);
    }
    return out;
}
// Reads four bytes at any offset, through memcpy because the offset need not be aligned. A reply
// too short for the word gives 0, the same value as a success code; the reply's size tells the two
// apart.
uint32_t WordAt(const std::vector<uint8_t> &bytes, size_t at)
{
    uint32_t v = 0;
    if (bytes.size() >= at + 4) {
        std::memcpy(&v, bytes.data() + at, 4);
    }
    return v;
}

// Guards g_events, which OnEvent fills while the test polls its size.
std::mutex g_eventLock;
std::vector<std::vector<uint8_t>> g_events;
// Keeps a copy of each notification and passes over other messages, so nothing here points into a
// message after the return.
int OnEvent(TagMsgBlock *msg)
{
    if (msg->msgId == MEDIAPROCESS_NOTIFY_EVENT && msg->data != nullptr) {
        const auto *p = static_cast<const uint8_t *>(msg->data);
        std::lock_guard<std::mutex> guard(g_eventLock);
        g_events.emplace_back(p, p + msg->dataLen);
    }
    return 0;
}


using FrameEnv = mptest::FrameEnvironment;

TEST(FrameCheck, RequestCheckTable)
{
    const uint32_t word = 1;
    uint8_t init[MEDIAPROCESS_INIT_NAME_LEN] = {};
    const struct {
        const char *name;
        uint32_t id;
        const void *body;
        uint32_t len;
        const char *proc;
        const char *task;
        // As the rows show, 0 passes, 2 is a missing or short body, 3 another task's name and 4
        // another process. A null message, checked after the loop, gives 1.
        uint32_t code;
    } rows[] = {
        {"passes", 0x7F0001, &word, 4, MEDIAPROCESS_PROC_NAME, MEDIAPROCESS_TASK_NAME, 0},
        {"no data", 0x7F0001, nullptr, 0, MEDIAPROCESS_PROC_NAME, MEDIAPROCESS_TASK_NAME, 2},
        {"no data, no-reply id", 0x7F0006, nullptr, 0, MEDIAPROCESS_PROC_NAME, MEDIAPROCESS_TASK_NAME, 2},
        {"no data, posted call", 0x7F001D, nullptr, 0, MEDIAPROCESS_PROC_NAME, MEDIAPROCESS_TASK_NAME, 2},
        {"other process", 0x7F0001, &word, 4, "VIDEO", MEDIAPROCESS_TASK_NAME, 4},
        {"stream task's name", 0x7F0001, &word, 4, MEDIAPROCESS_PROC_NAME, MEDIAPROCESS_RTP_TASK_NAME, 3},
        {"short body", 0x7F0014, init, 8, MEDIAPROCESS_PROC_NAME, MEDIAPROCESS_TASK_NAME, 2},
        {"whole body", 0x7F0014, init, sizeof(init), MEDIAPROCESS_PROC_NAME, MEDIAPROCESS_TASK_NAME, 0},
    };
    for (const auto &row : rows) {
        TagMsgBlock msg = Request(row.id, row.body, row.len, row.task);
        // Replaces the process name that Request filled in, so a row can address another process.
        std::strcpy(msg.recvProcName, row.proc);
        EXPECT_EQ(MediaProcessCheckMessageForTest(&msg, row.id), row.code) << row.name;
    }
    EXPECT_EQ(MediaProcessCheckMessageForTest(nullptr, 0x7F0001), 1u);
    // At least one rather than exactly one, since the kept log spans the whole program and other
    // tests may add the same line.
    EXPECT_GE(EngineLogged("check task:MediaProcTask failed, recv:MediaProRtpTak!"), 1u);
    EXPECT_GE(EngineLogged("procName:VIDEO, need:MediaProcess!"), 1u);
}

TEST(FrameCheck, DispatchIgnoresUnknownIdsAndStopsAtAFailedHandler)
{
    EXPECT_EQ(MediaProcessMsgHandler(nullptr), 1);
    const uint32_t word = 0;
    TagMsgBlock unknown = Request(0x7F0FFF, &word, 4);
    // An id without a handler counts as handled, whereas a known id whose body fails the check
    // returns 1 and is logged.
    EXPECT_EQ(MediaProcessMsgHandler(&unknown), 0);
    TagMsgBlock empty = Request(0x7F0001, nullptr, 0);
    EXPECT_EQ(MediaProcessMsgHandler(&empty), 1);
    EXPECT_GE(EngineLogged("server handler:0x7f0001 failed!"), 1u);
}

// The key material of an encryption request is wiped in the bus's copy too, whether the stream
// exists or not, and whatever the check found.
TEST(FrameCheck, AnEncryptionRequestLeavesNoKeyBehind)
{
    // The filler makes an unwiped byte visible: only the first 8 bytes are replaced from head, and
    // the rest must turn from 0x5A to 0.
    std::vector<uint8_t> body(sizeof(MediaProcessEncryptBody), 0x5A);
    MediaProcessEncryptBody head{};
    head.strmNo = 0x10100;
    head.param.type = MEDIAPROCESS_CRYPTO_SRTP;
    std::memcpy(body.data(), &head, 8);
    TagMsgBlock msg = Request(MEDIAPROCESS_MSG_CONFIG_ENCRYPT, body.data(), static_cast<uint32_t>(body.size()));
    msg.msgType = 0;
    (void)MediaProcessMsgHandler(&msg);
    EXPECT_TRUE(mptest::AllZero(body.data(), body.size()));
    // Too short for the structure, so the check fails, yet the 100 bytes that did arrive must be
    // wiped. The wipe has to go by dataLen, as one of the structure's full size would run past
    // this vector.
    std::vector<uint8_t> shorter(100, 0x5A);
    TagMsgBlock bad = Request(MEDIAPROCESS_MSG_CONFIG_ENCRYPT, shorter.data(), static_cast<uint32_t>(shorter.size()));
    EXPECT_EQ(MediaProcessMsgHandler(&bad), 1);
    EXPECT_TRUE(mptest::AllZero(shorter.data(), shorter.size()));
}

class FrameTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        task_ = std::thread([] { (void)MediaProcessMsgTask(nullptr); });
        // A request sent before the task has registered would find no receiver. The count covers
        // the whole program run, so the wait proves a fresh registration only for the first test
        // that uses this fixture.
        ASSERT_TRUE(vyra::test::WaitFor([] { return EngineLogged("reg msg task:MediaProcTask succeed!") > 0; }, 30000));
    }
    void TearDown() override
    {
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_TASK_NAME);
        // The task function returns once its name is unregistered; joining before that would block
        // for good.
        task_.join();
    }
    std::thread task_;
};

TEST_F(FrameTaskTest, TheEngineStartsWithItsQueueServerAndAnswersRequests)
{
    // Idle before 0x7F0014: no user can be made.
    const uint32_t conf = 0;
    std::vector<uint8_t> reply = Send(MEDIAPROCESS_MSG_INIT_USER, &conf, 4);
    // A user reply has two words, the result and then the user's number. The other replies checked
    // for size here have the result word alone.
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(WordAt(reply, 0), 1u);

    // An unknown queue server: refused, the engine stays idle.
    char name[MEDIAPROCESS_INIT_NAME_LEN] = {};
    std::strcpy(name, "noSuchServer");
    reply = Send(MEDIAPROCESS_MSG_INITIALIZE, name, sizeof(name));
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(WordAt(reply, 0), 1u);
    EXPECT_FALSE(StrmTaskIsRunning());

    // Clears the whole array, because all of it is sent and the earlier name should not trail
    // behind the new one.
    std::memset(name, 0, sizeof(name));
    ASSERT_NE(FrameEnv::Map(), nullptr);
    std::strcpy(name, FrameEnv::Map());
    reply = Send(MEDIAPROCESS_MSG_INITIALIZE, name, sizeof(name));
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(WordAt(reply, 0), 0u);
    EXPECT_TRUE(StrmTaskIsRunning());
    // Exactly one line, so the refused attempt before must not have reported success.
    EXPECT_EQ(EngineLogged("MediaProcess initialize succeed!"), 1u);

    const uint32_t count = 300;
    reply = Send(MEDIAPROCESS_MSG_CREATE_QUEUE, &count, 4);
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_NE(WordAt(reply, 0), 0u);
    // The service runs in this same process, so the id in the reply can be compared with the
    // pool's own.
    EXPECT_EQ(WordAt(reply, 0), RtpPoolGetId());

    reply = Send(MEDIAPROCESS_MSG_INIT_USER, &conf, 4);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(WordAt(reply, 0), 0u);
    EXPECT_EQ(WordAt(reply, 4), 1u);
    // A stream added twice, bound twice to one codec queue (two references), written to and
    // deleted, all by request.
    const uint32_t add[2] = {1, 0x10100};
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_ADD_STRM, add, sizeof(add)), 0), 0u);
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_ADD_STRM, add, sizeof(add)), 0), 0u);
    EXPECT_EQ(EngineLogged("Stream 0x10100 already added"), 1u);
    // User 1 exists, so this is refused for the stream number; the next request has a plain number
    // but a user that was never made.
    const uint32_t badAdd[2] = {1, 0x100FF};
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_ADD_STRM, badAdd, sizeof(badAdd)), 0), 1u);
    const uint32_t noUser[2] = {5, 0x10101};
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_ADD_STRM, noUser, sizeof(noUser)), 0), 1u);
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 8;
    uint32_t queue = 0;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue), 0);
    MediaProcessBindQueueBody bind{};
    bind.strmNo = 0x10100;
    bind.queueId = queue;
    bind.queueFlag = 1;
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_BIND_QUEUE, &bind, sizeof(bind)), 0), 0u);
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_BIND_QUEUE, &bind, sizeof(bind)), 0), 0u);
    // After both binds the queue has 2 references, yet the user counts it as one codec queue.
    // Deleting the stream later leaves 1 reference and a count of 0.
    EXPECT_EQ(StrmAttachedQueueRefs(queue), 2u);
    EXPECT_EQ(StrmGetUser(1)->codecQueueCount, 1u);
    // This stream was never added, so the same queue cannot be bound to it.
    bind.strmNo = 0x10105;
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_BIND_QUEUE, &bind, sizeof(bind)), 0), 1u);

    std::vector<QueueBuffer *> many(65, nullptr);
    EXPECT_EQ(MediaProcessWriteRtpBuffer(0x10100, many.data(), 65), 1u);
    QueueBuffer *own = MediaProcessAllocateRtpBuffer();
    ASSERT_NE(own, nullptr);
    // Twelve bytes starting with 0x80 are the smallest RTP packet: a version 2 header with no
    // payload.
    own->len = 12;
    std::memset(own->data, 0, 12);
    own->data[0] = 0x80;
    // No RTP instance yet: the copy is refused and freed again, the caller keeps its own.
    const uint32_t usedBefore = RtpPoolGetCounters().totalFree;
    // The write still returns 0. What shows the copy's fate is totalFree, held in usedBefore,
    // which rises by one when the copy is freed.
    EXPECT_EQ(MediaProcessWriteRtpBuffer(0x10100, &own, 1), 0u);
    EXPECT_EQ(RtpPoolGetCounters().totalFree, usedBefore + 1);
    EXPECT_EQ(MediaProcessFreeRtpBuffer(own), 0u);
    EXPECT_EQ(MediaProcessFreeRtpBuffer(nullptr), 1u);

    const uint32_t del = 0x10100;
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_DEL_STRM, &del, 4), 0), 0u);
    EXPECT_EQ(StrmGetChannel(0x10100), nullptr);
    EXPECT_EQ(StrmGetUser(1)->codecQueueCount, 0u);
    EXPECT_EQ(StrmAttachedQueueRefs(queue), 1u);
    EXPECT_EQ(WordAt(Send(MEDIAPROCESS_MSG_DEL_STRM, &del, 4), 0), 0u); // unknown: 0 all the same

    const uint32_t user = 1;
    reply = Send(MEDIAPROCESS_MSG_DEINIT_USER, &user, 4);
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(WordAt(reply, 0), 0u);
    // Unlike deleting an unknown stream, releasing a user a second time is an error.
    reply = Send(MEDIAPROCESS_MSG_DEINIT_USER, &user, 4);
    EXPECT_EQ(WordAt(reply, 0), 1u);

    // Engine events come back to subscribers as event 0x1000011 with the 3036-byte record.
    vyra::test::BusTask listener("mpFrameListen", 64, OnEvent);
    ASSERT_EQ(listener.RegResult(), OS_MSG_OK);
    OsMsgSubscribeInfo sub;
    std::memset(&sub, 0, sizeof(sub));
    sub.eventId = MEDIAPROCESS_NOTIFY_EVENT;
    std::strcpy(sub.pubProcName, MEDIAPROCESS_PROC_NAME);
    std::strcpy(sub.pubTaskName, MEDIAPROCESS_TASK_NAME);
    // Must equal the listener's task name, which has to be registered before it can subscribe.
    std::strcpy(sub.subTaskName, "mpFrameListen");
    ASSERT_EQ(OsMsgSubscribeEvent(&sub, 1), OS_MSG_OK);
    // Each type reads only its own amount behind the pointer (ASan sees any more), types 3
    // and 4 carry a value in its place.
    std::vector<uint8_t> flows(MEDIAPROCESS_NOTIFY_DATA_LEN, 0);
    // Marks the first and last byte, so the checks below notice a copy that starts late or ends
    // early.
    flows[0] = 0x5C;
    flows.back() = 0x5D;
    const uint32_t word = 0xA1B2C3D4;
    const uint8_t fec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One thread makes the calls in turn, which fixes the order that the indexes into g_events
    // rely on. The join keeps flows, word and fec alive for as long as they are read.
    std::thread([&] {
        ServerCallback(1, 0x10200, flows.data());
        ServerCallback(3, 0x10200, reinterpret_cast<void *>(uintptr_t{250}));
        ServerCallback(4, 0x10201, reinterpret_cast<void *>(uintptr_t{97}));
        ServerCallback(5, 0x10202, const_cast<uint32_t *>(&word));
        ServerCallback(6, 0x10203, const_cast<uint8_t *>(fec));
    }).join();
    ASSERT_TRUE(vyra::test::WaitFor(
        [] {
            std::lock_guard<std::mutex> guard(g_eventLock);
            return g_events.size() == 5;
        },
        30000));
    // Declared after listener and so released before it: a callback waiting for the lock cannot
    // hold up the listener's end.
    std::lock_guard<std::mutex> guard(g_eventLock);
    for (const auto &event : g_events) {
        ASSERT_EQ(event.size(), sizeof(MediaProcessNotifyMsg));
    }
    // A record starts with the type and the stream number, 4 bytes each, so the data begins at
    // offset 8.
    EXPECT_EQ(WordAt(g_events[0], 0), 1u);
    EXPECT_EQ(WordAt(g_events[0], 4), 0x10200u);
    EXPECT_EQ(g_events[0][8], 0x5C);
    EXPECT_EQ(g_events[0].back(), 0x5D);
    EXPECT_EQ(WordAt(g_events[1], 8), 250u);
    EXPECT_EQ(g_events[2][8], 97);
    EXPECT_EQ(WordAt(g_events[2], 8), 97u); // one byte only
    EXPECT_EQ(WordAt(g_events[3], 8), word);
    EXPECT_EQ(std::memcmp(g_events[4].data() + 8, fec, 8), 0);
    // Type 6 carries 8 bytes, at offsets 8 to 15; the byte after them must still be 0.
    EXPECT_EQ(g_events[4][16], 0);
    // The block goes back once the broadcast returned.
    EXPECT_TRUE(vyra::test::WaitFor([] { return StrmMsgUsedForTest() == 0; }, 30000));

    // Peer events: a process outside the table changes nothing; the media-control side's end
    // releases every user and the pools.
    reply = Send(MEDIAPROCESS_MSG_INIT_USER, &conf, 4);
    ASSERT_EQ(WordAt(reply, 0), 0u);
    TagMsgBlock peer = Request(MEDIAPROCESS_MSG_PROC_EXIT, nullptr, 0);
    peer.msgType = 0;
    std::strcpy(peer.sendProcName, "VIDEO");
    EXPECT_EQ(MediaProcessMsgHandler(&peer), 0);
    // User 1 is there again after the earlier release, and the end of a process outside the table
    // leaves it alone.
    EXPECT_NE(StrmGetUser(1), nullptr);
    std::strcpy(peer.sendProcName, "RedarOdeDivOra");
    // The start event comes first because it only logs and keeps the user; the exit event then
    // removes the user this check needs.
    peer.msgId = MEDIAPROCESS_MSG_PROC_START;
    EXPECT_EQ(MediaProcessMsgHandler(&peer), 0);
    EXPECT_EQ(EngineLogged("MediaControl crash init!"), 1u);
    EXPECT_NE(StrmGetUser(1), nullptr);
    peer.msgId = MEDIAPROCESS_MSG_PROC_EXIT;
    EXPECT_EQ(MediaProcessMsgHandler(&peer), 0);
    EXPECT_EQ(EngineLogged("MediaControl crash exit!"), 1u);
    EXPECT_EQ(StrmGetUser(1), nullptr);
    // An id of 0 means that no pool is left, where the create request above returned a nonzero
    // one.
    EXPECT_EQ(RtpPoolGetId(), 0u);
}

} // namespace

// The environment has to be added before the run starts, and googletest takes ownership of it, so
// it is not deleted here. The tag is joined with the process id to name the queue map.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new FrameEnv("mpfr"));
    return RUN_ALL_TESTS();
}
