// Task messages over the real bus: the inline same-CPU form byte for byte, index pairs,
// refusals with their texts, the parse of every form, the cross-CPU forms as the bus's
// cross-CPU path receives them, and buffers passed with their ownership.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <mutex>
#include <vector>

#include "buffer_queue_internal.h"
#include "master_test_support.h"
#include "task_msg_internal.h"
#include "video_bus_fixture.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_mem_pool.h"
#include "vyra_video_stm_capture.h"

namespace {

using video_master_test::Lines;
using video_master_test::VcodecInbox;
using video_master_test::VctlInbox;
using video_master_test::VideoBusTest;

TagJbxvSmsg Request(uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2, uint32_t type = 0u, uint32_t withData = 0u)
{
    TagJbxvSmsg r;
    std::memset(&r, 0, sizeof r);
    r.ulWithData = withData;
    r.ulBuffType = type;
    r.usMsgID = id;
    r.usSubMsgID = sub;
    r.ulParam1 = p1;
    r.ulParam2 = p2;
    return r;
}

template <typename T> T At(const TagMsgBlock &h, size_t off)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(&h) + off, sizeof v);
    return v;
}

TEST_F(VideoBusTest, SameCpuMessageTravelsInlineInTheHeader)
{
    const uintptr_t above4G = static_cast<uintptr_t>(0x123456789ABCull);
    ASSERT_EQ(JBXV_SendMsg(0u, TASKIDX_COMMON, 0u, TASKIDX_VCTL, Request(0x2013, 7, above4G, 0x80000000u, 9u)), 0);
    std::vector<video_master_test::Received> got = VctlInbox().WaitCount(1);
    ASSERT_EQ(got.size(), 1u);
    const TagMsgBlock &h = got[0].head;
    EXPECT_EQ(At<uint32_t>(h, 88), 16u);
    EXPECT_EQ(At<uint32_t>(h, 92), static_cast<uint32_t>(sizeof(JBXV_S_MESSAGE)));
    JBXV_S_MESSAGE inline_;
    std::memcpy(&inline_, reinterpret_cast<const uint8_t *>(&h) + 96, sizeof inline_);
    EXPECT_EQ(inline_.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_COMMON));
    EXPECT_EQ(inline_.usMsgID, 0x2013);
    EXPECT_EQ(inline_.usSubMsgID, 7);
    EXPECT_EQ(inline_.ulParam1, above4G);
    EXPECT_EQ(inline_.ulParam2, 0u);  // negative as a signed value
    EXPECT_EQ(At<uint32_t>(h, 152), 9u);
    EXPECT_EQ(h.dataLen, 0u);
    EXPECT_EQ(h.data, nullptr);
    EXPECT_STREQ(h.sendTaskName, "COMMON");
    EXPECT_STREQ(h.recvTaskName, "VCTL");
    EXPECT_EQ(got[0].parseResult, 0);
    EXPECT_EQ(std::memcmp(&got[0].parsed, &inline_, sizeof inline_), 0);
}

// The bus takes the header with the send lock free: its send wakes the receiving task, and two
// tasks handing a picture on at the same moment (the capture graph's worker and the encoder)
// slept on the lock while the other one's receiver was woken.
TEST_F(VideoBusTest, TheBusTakesASameCpuSendWithTheSendLockFree)
{
    int sends = 0;
    int held = 0;
    TaskMsgSeamBeforeBusSend([&] {
        ++sends;
        held += TaskMsgSeamSendLockHeldElsewhere() ? 1 : 0;
    });
    for (uint16_t sub = 0; sub < 3; ++sub) {
        ASSERT_EQ(JBXV_SendMsg(0u, TASKIDX_COMMON, 0u, TASKIDX_VCTL, Request(0x2013, sub, 1u, 2u)), 0);
    }
    TaskMsgSeamBeforeBusSend(nullptr);
    const std::vector<video_master_test::Received> got = VctlInbox().WaitCount(3);
    ASSERT_EQ(got.size(), 3u);
    for (uint16_t sub = 0; sub < 3; ++sub) {
        JBXV_S_MESSAGE m;
        std::memcpy(&m, reinterpret_cast<const uint8_t *>(&got[sub].head) + 96, sizeof m);
        EXPECT_EQ(m.usSubMsgID, sub);
        EXPECT_STREQ(got[sub].head.recvTaskName, "VCTL");
    }
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(held, 0);
}

TEST_F(VideoBusTest, IndexPairsAndRefusals)
{
    ASSERT_EQ(JBXV_SendMsg(3u, TASKIDX_VCTL, 3u, TASKIDX_VCODEC, Request(0x10, 1, 5u, 6u)), 0);
    ASSERT_EQ(JBXV_SendMsg(3u, TASKIDX_VCODEC, 3u, TASKIDX_VCTL, Request(0x11, 2, 7u, 8u)), 0);
    auto toCodec = VcodecInbox().WaitCount(1);
    auto toCtl = VctlInbox().WaitCount(1);
    ASSERT_EQ(toCodec.size(), 1u);
    ASSERT_EQ(toCtl.size(), 1u);
    EXPECT_EQ(toCodec[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
    EXPECT_EQ(toCodec[0].parsed.ulParam1, 5u);
    EXPECT_EQ(toCtl[0].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCODEC));
    EXPECT_EQ(toCtl[0].parsed.usSubMsgID, 2);

    // Index 18 has no address.
    EXPECT_EQ(JBXV_SendMsg(0u, TASKIDX_VCTL, 0u, 18u, Request(0x77, 0, 0u, 0u)), 1);
    EXPECT_TRUE(Lines().Contains("VyraVideoSearchTaskName fail. msgId=119"));
    EXPECT_TRUE(Lines().Contains("JBXV_SendMsgInSameCpu ret err. VIDSenderPid(1),VIDReceiverPid(18)"));
    EXPECT_EQ(JBXV_SendMsg(0u, TASKIDX_BUTT, 0u, TASKIDX_VCTL, Request(1, 0, 0u, 0u)), 1);
    EXPECT_TRUE(Lines().Contains("ulVIDSenderPid (1002) exceeds the limit (TASKIDX_BUTT)(1002)!"));
    EXPECT_EQ(JBXV_SendMsg(0xFFFFFFFFu, TASKIDX_VCTL, 0u, TASKIDX_VCTL, Request(1, 0, 0u, 0u)), 1);
    EXPECT_TRUE(Lines().Contains("SenderCpuId(-1) is out of defined"));
    // An address without a running task fails in the bus.
    EXPECT_EQ(JBXV_SendMsg(0u, TASKIDX_VCTL, 0u, TASKIDX_VIO, Request(1, 0, 0u, 0u)), 1);
    EXPECT_TRUE(Lines().Contains("Send Msg in same cpu failed!"));
    EXPECT_EQ(VyraVideoGetTaskNameByIdx(18u), nullptr);
    EXPECT_STREQ(VyraVideoGetTaskNameByIdx(TASKIDX_VLKSGRAPH), "VLKSGRAPH");
    EXPECT_EQ(JBXV_HasTwoShortParam(nullptr), 1);
    EXPECT_TRUE(Lines().Contains("pMsg is NULL!"));
}

TEST(ParseSimpleMsgTest, EveryFormBackIntoATaskMessage)
{
    video_master_test::CaptureLines();
    TagMsgBlock b;
    JBXV_S_MESSAGE out;
    const JBXV_S_MESSAGE sentinel{77u, 0x55, 0x66, 0x9999u, 0x8888u};

    // A 16-byte block of plain values.
    VyraVideoWireMsg wire{4u, 0x300, 2, 0xAABBCCDDu, 12u};
    std::memset(&b, 0, sizeof b);
    b.data = &wire;
    b.dataLen = sizeof wire;
    out = sentinel;
    EXPECT_EQ(ParseSimpleMsg(&b, &out), 0);
    EXPECT_EQ(out.ulSenderTaskIndex, 4u);
    EXPECT_EQ(out.usMsgID, 0x300);
    EXPECT_EQ(out.ulParam1, 0xAABBCCDDu);
    EXPECT_EQ(out.ulParam2, 12u);

    // A shorter block leaves the output as it was.
    b.dataLen = 15u;
    out = sentinel;
    EXPECT_EQ(ParseSimpleMsg(&b, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0);

    // Triple camera: id from the bus, sub id from +94, the data itself.
    uint8_t twelve[12] = {1, 2, 3};
    std::memset(&b, 0, sizeof b);
    b.msgId = 0x4034;
    uint16_t sub = 0x0102;
    std::memcpy(reinterpret_cast<uint8_t *>(&b) + 94, &sub, sizeof sub);
    b.data = twelve;
    b.dataLen = sizeof twelve;
    out = sentinel;
    EXPECT_EQ(ParseSimpleMsg(&b, &out), 0);
    EXPECT_EQ(out.usMsgID, 0x4034);
    EXPECT_EQ(out.usSubMsgID, 0x0102);
    EXPECT_EQ(out.ulParam1, reinterpret_cast<uintptr_t>(twelve));
    EXPECT_EQ(out.ulParam2, 12u);
    EXPECT_EQ(out.ulSenderTaskIndex, 77u);

    // A buffer that crossed as a copy becomes a new buffer of its type, owned by the handler.
    ResetBufferQueues();
    QueueTable()[2].BufSize = 256u;  // a pool-kind type
    uint8_t block[16 + 100];
    VyraVideoWireMsg head{6u, 0x501, 0, VYRA_VIDEO_SLAVE_DATA_MARKER, 2u};
    std::memcpy(block, &head, sizeof head);
    for (int i = 0; i < 100; ++i) {
        block[16 + i] = static_cast<uint8_t>(i);
    }
    std::memset(&b, 0, sizeof b);
    b.data = block;
    b.dataLen = sizeof block;
    EXPECT_EQ(ParseSimpleMsg(&b, &out), 0);
    ASSERT_NE(out.ulParam1, 0u);
    EXPECT_EQ(out.ulParam2, 100u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void *>(out.ulParam1), block + 16, 100), 0);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(out.ulParam1), 100u, 2u, "test", 1u), 1);
    head.ulParam2 = 3u;  // a type without a size
    std::memcpy(block, &head, sizeof head);
    EXPECT_EQ(ParseSimpleMsg(&b, &out), 1);
    EXPECT_TRUE(Lines().Contains("invalid heapSize[0]"));
    EXPECT_TRUE(Lines().Contains("ParseSlaveMsg fail!"));

    EXPECT_EQ(ParseSimpleMsg(nullptr, &out), 1);
    EXPECT_TRUE(Lines().Contains("osMsg is NULL!"));
    EXPECT_EQ(ParseSimpleMsg(&b, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("vMsg is NULL!"));
    ResetBufferQueues();
    video_master_test::StopCapture();
}

// The bus's transport to other processes, where big data for the proxy process goes.
std::mutex g_transportLock;
std::vector<video_master_test::Received> g_transport;

// Keeps what goes to the proxy; the messages other threads of the program send meanwhile go on
// as the bus sends them.
uint32_t CaptureTransport(uint32_t target, uint32_t kind, TagMsgBlock *msg)
{
    if (std::strncmp(msg->recvProcName, VYRA_VIDEO_PROXY_PROC, sizeof msg->recvProcName) != 0) {
        return IPCMsgSendData(target, kind, msg);
    }
    video_master_test::Received r;
    std::memcpy(&r.head, msg, sizeof r.head);
    if (msg->data != nullptr) {
        const auto *p = static_cast<const uint8_t *>(msg->data);
        r.data.assign(p, p + msg->dataLen);
    }
    std::lock_guard<std::mutex> g(g_transportLock);
    g_transport.push_back(std::move(r));
    return OS_MSG_OK;
}

// On this platform the bus delivers a message for another CPU to the task of that name here,
// so the test tasks receive the cross-CPU forms as the bus hands them over.
TEST_F(VideoBusTest, CrossCpuFormsAsTheBusDeliversThem)
{
    // Simple: the 16-byte message as data, CPU ids replaced by the slave's pair (not master here).
    ASSERT_EQ(JBXV_SendMsg(0u, TASKIDX_VCTL, 5u, TASKIDX_VCODEC, Request(0x1234, 3, 0x11u, 0x22u)), 0);
    auto c = VcodecInbox().WaitCount(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].head.msgId, 0x1234u);
    EXPECT_EQ(c[0].head.paramNum, 0u);
    EXPECT_STREQ(c[0].head.sendTaskName, "VCTL");
    ASSERT_EQ(c[0].data.size(), 16u);
    VyraVideoWireMsg w;
    std::memcpy(&w, c[0].data.data(), sizeof w);
    EXPECT_EQ(w.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
    EXPECT_EQ(w.usSubMsgID, 3);
    EXPECT_EQ(w.ulParam1, 0x11u);
    EXPECT_EQ(c[0].parsed.ulParam2, 0x22u);
    // An address does not fit the 16-byte form.
    EXPECT_EQ(JBXV_SendMsg(0u, TASKIDX_VCTL, 5u, TASKIDX_VCODEC,
                           Request(0x1234, 3, static_cast<uintptr_t>(0x100000000ull), 0x22u)),
              1);

    // With a buffer: marker header and the bytes; the sender's buffer goes back to its type and
    // the receiver's parse makes a new one of that type, which the receiver owns.
    ResetBufferQueues();
    QueueTable()[2].BufSize = 64u;
    void *buf = JBXV_GetBuffer_FuncLine(2u, 40u, "test", 1u);
    ASSERT_NE(buf, nullptr);
    std::memset(buf, 0x5A, 40);
    ASSERT_EQ(JBXV_SendMsg(0u, TASKIDX_VCTL, 5u, TASKIDX_VCODEC,
                           Request(0x2222, 0, reinterpret_cast<uintptr_t>(buf), 40u, 2u, 1u)),
              0);
    EXPECT_EQ(FreeMem(buf), 0);  // already given back by the send
    c = VcodecInbox().WaitCount(2);
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(c[1].data.size(), 56u);
    std::memcpy(&w, c[1].data.data(), sizeof w);
    EXPECT_EQ(w.ulParam1, VYRA_VIDEO_SLAVE_DATA_MARKER);
    EXPECT_EQ(w.ulParam2, 2u);
    EXPECT_EQ(c[1].data[16], 0x5A);
    EXPECT_EQ(c[1].parseResult, 0);
    ASSERT_NE(c[1].parsed.ulParam1, 0u);
    EXPECT_EQ(c[1].parsed.ulParam2, 40u);
    EXPECT_EQ(static_cast<uint8_t *>(reinterpret_cast<void *>(c[1].parsed.ulParam1))[39], 0x5A);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(c[1].parsed.ulParam1), 40u, 2u, "test", 2u), 1);

    // Big data that stays local (0xA008): reported sent, nothing is sent.
    uint8_t payload[64];
    std::memset(payload, 7, sizeof payload);
    const JBXV_S_MESSAGE local{TASKIDX_VCTL, VYRA_VIDEO_MSG_BIG_DATA_LOCAL, 0, reinterpret_cast<uintptr_t>(payload),
                               sizeof payload};
    ASSERT_EQ(VyraVideoCpuSendMsgWithData(TASKIDX_VCTL, 1u, TASKIDX_VCODEC, 0u, 2u, &local), 0);

    // Big data through named shared memory to the proxy, released by its answer.
    const JBXV_S_MESSAGE big{TASKIDX_VCTL, VYRA_VIDEO_MSG_BIG_DATA, 0, reinterpret_cast<uintptr_t>(payload),
                             sizeof payload};
    {
        std::lock_guard<std::mutex> g(g_transportLock);
        g_transport.clear();
    }
    MsgAdpFuncEntry capture{MSG_ADP_SEND, reinterpret_cast<MsgAdpFunc>(CaptureTransport)};
    ASSERT_EQ(MsgAdpRegFunc(&capture), OS_MSG_OK);
    int sent = VyraVideoCpuSendMsgWithData(TASKIDX_VCTL, 1u, TASKIDX_VCODEC, 0u, 4u, &big);
    MsgAdpFuncEntry restore{MSG_ADP_SEND, reinterpret_cast<MsgAdpFunc>(IPCMsgSendData)};
    (void)MsgAdpRegFunc(&restore);
    ASSERT_EQ(sent, 0);
    std::vector<video_master_test::Received> p;
    {
        std::lock_guard<std::mutex> g(g_transportLock);
        p = g_transport;
    }
    ASSERT_EQ(p.size(), 1u);
    EXPECT_STREQ(p[0].head.recvProcName, VYRA_VIDEO_PROXY_PROC);
    EXPECT_STREQ(p[0].head.recvTaskName, VYRA_VIDEO_PROXY_TASK);
    EXPECT_EQ(p[0].head.msgId, static_cast<uint32_t>(VYRA_VIDEO_MSG_BIG_DATA));
    EXPECT_EQ(p[0].head.params[0] & 0xFu, 7u);
    ASSERT_EQ(p[0].data.size(), sizeof(OsShmInfo));
    OsShmInfo info;
    std::memcpy(&info, p[0].data.data(), sizeof info);
    ASSERT_NE(info.addr, nullptr);  // the sender's own mapping in this one process
    VyraVideoWireMsg head;
    std::memcpy(&head, info.addr, sizeof head);
    EXPECT_EQ(head.ulParam1, VYRA_VIDEO_SLAVE_DATA_MARKER);
    EXPECT_EQ(head.ulParam2, 4u);
    EXPECT_EQ(static_cast<uint8_t *>(info.addr)[16 + 63], 7);
    EXPECT_EQ(BigDataShmCount(), 1u);
    TagMsgBlock release;
    std::memset(&release, 0, sizeof release);
    release.data = p[0].data.data();
    release.dataLen = static_cast<uint32_t>(p[0].data.size());
    EXPECT_EQ(VyraVideoFreeOsShmInfo(&release), 0);
    EXPECT_EQ(BigDataShmCount(), 0u);
    EXPECT_EQ(VyraVideoFreeOsShmInfo(&release), 1);
    EXPECT_TRUE(Lines().Contains("can't find os ashm mem: "));
    release.dataLen = 108u;
    EXPECT_EQ(VyraVideoFreeOsShmInfo(&release), 1);
    EXPECT_TRUE(Lines().Contains("pInMsg->dataLen[108] error"));
    const JBXV_S_MESSAGE tooBig{TASKIDX_VCTL, VYRA_VIDEO_MSG_BIG_DATA, 0, reinterpret_cast<uintptr_t>(payload),
                                VYRA_VIDEO_BIG_DATA_MAX};
    EXPECT_EQ(VyraVideoCpuSendMsgWithData(TASKIDX_VCTL, 1u, TASKIDX_VCODEC, 0u, 4u, &tooBig), 1);
    EXPECT_TRUE(Lines().Contains("dataLen=41943056 error"));

    // Triple camera: sub id at +94, the buffer itself as data.
    const TagJbxvSmsg triple = Request(0x4035, 0x0A0B, reinterpret_cast<uintptr_t>(payload), 12u);
    ASSERT_EQ(JBXV_SendMsgTripleCamera(0u, TASKIDX_VCTL, 2u, TASKIDX_VCODEC, &triple), 0);
    c = VcodecInbox().WaitCount(3);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[2].head.msgId, 0x4035u);
    EXPECT_EQ(At<uint16_t>(c[2].head, 94), 0x0A0B);
    EXPECT_EQ(c[2].data.size(), 12u);
    EXPECT_EQ(c[2].parsed.usSubMsgID, 0x0A0B);
    EXPECT_EQ(c[2].parsed.ulParam2, 12u);
    ResetBufferQueues();
}

TEST_F(VideoBusTest, BufferTravelsWithItsOwnership)
{
    ResetBufferQueues();
    JbxvQueueTbl *tbl = QueueTable();
    tbl[5].needInit = 1u;
    tbl[5].QLength = 2u;
    tbl[5].BufSize = 100u;
    ASSERT_EQ(JBXV_CreateQueue(), 0);
    // The handler returns what it received, then says so.
    static std::atomic<int> returned{0};
    returned = 0;
    video_master_test::SetVctlAction([](const JBXV_S_MESSAGE &m) {
        if (m.usMsgID == 0x2100) {
            returned += JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(m.ulParam1), m.ulParam2, 5u, "handler", 2u);
        }
    });
    void *buf = JBXV_GetBuffer_FuncLine(5u, 100u, "sender", 1u);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(tbl[5].CurCount, 1u);
    ASSERT_EQ(JBXV_SendMsg(0u, TASKIDX_VCODEC, 0u, TASKIDX_VCTL,
                           Request(0x2100, 0, reinterpret_cast<uintptr_t>(buf), 100u, 5u, 1u)),
              0);
    ASSERT_EQ(VctlInbox().WaitCount(1).size(), 1u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return returned.load() == 1; }));
    EXPECT_EQ(tbl[5].SendOk, 1u);
    EXPECT_EQ(tbl[5].CurCount, 2u);
    // A failed send leaves the buffer with the sender, who returns it; a second return is refused.
    buf = JBXV_GetBuffer_FuncLine(5u, 10u, "sender", 3u);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(JBXV_SendMsg(0u, TASKIDX_VCODEC, 0u, 18u, Request(0x2100, 0, reinterpret_cast<uintptr_t>(buf), 10u)),
              1);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(buf, 10u, 5u, "sender", 4u), 1);
    EXPECT_EQ(JBXV_ReturnBuffer_FuncLine(buf, 10u, 5u, "sender", 5u), 0);
    EXPECT_EQ(tbl[5].SendFailed, 1u);
    EXPECT_EQ(tbl[5].CurCount, 2u);
    EXPECT_TRUE(Lines().Contains("JBXV_QUEUE Err pBuffer has returned yet, check it!"));
    ResetBufferQueues();
}

}  // namespace

namespace {

TEST(InProcessQueueTest, RingOfSixtyThreeRefusesTheNextAndNeverWaitsOnReceive)
{
    video_master_test::CaptureLines();
    VyraVideoQCreateInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.name, "TESTQ");
    uint32_t idx = 0;
    ASSERT_EQ(JBXV_q_create(&info, &idx, 0u, 0u), 0);
    JBXV_S_MESSAGE out;
    EXPECT_EQ(JBXV_q_receive(idx, 0u, &out, 16u), 0u);  // empty: at once
    for (uint32_t i = 0; i < 63u; ++i) {
        const JBXV_S_MESSAGE m{i, 0x10, 0, static_cast<uintptr_t>(0x100000000ull + i), i};
        ASSERT_EQ(JBXV_q_send(idx, &m, 16u, 0u), 0) << i;
    }
    const JBXV_S_MESSAGE extra{99u, 0x11, 0, 0u, 0u};
    EXPECT_EQ(JBXV_q_send(idx, &extra, 16u, 0u), 1);
    char want[128];
    std::snprintf(want, sizeof want, "Msg full(size:1024 targetTaskId:%u taskid:99 msgid:17 totle:63 first:0, last:0)",
                  idx);
    EXPECT_TRUE(Lines().Contains(want)) << want;
    for (uint32_t i = 0; i < 63u; ++i) {
        ASSERT_EQ(JBXV_q_receive(idx, 0u, &out, 16u), 16u);
        EXPECT_EQ(out.ulSenderTaskIndex, i);
        EXPECT_EQ(out.ulParam1, static_cast<uintptr_t>(0x100000000ull + i));
    }
    EXPECT_EQ(JBXV_q_receive(idx, 0u, &out, 16u), 0u);

    // A waiting receive takes what another thread sends.
    std::thread sender([idx] {
        const JBXV_S_MESSAGE m{5u, 0x12, 0, 0u, 0u};
        (void)JBXV_q_send(idx, &m, 16u, 0u);
    });
    JBXV_S_MESSAGE got{};
    int rc = 1;
    for (int tries = 0; tries < 100 && rc != 0; ++tries) {
        rc = VyraVideoQueueMsgRecv(idx, VYRA_VIDEO_QUEUE_WAIT, &got);  // one wait; a spurious wake-up fails
    }
    sender.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got.usMsgID, 0x12);
    EXPECT_EQ(JBXV_q_Delete(idx), 0);
    EXPECT_EQ(JBXV_q_Delete(idx), 1);
    EXPECT_TRUE(Lines().Contains("ulQueueIdx[" + std::to_string(idx) + "] error."));
    EXPECT_EQ(JBXV_q_send(idx, &extra, 16u, 0u), 1);
    EXPECT_TRUE(Lines().Contains("TaskIdx[" + std::to_string(idx) + "] error."));
    video_master_test::StopCapture();
}

// A capture copy whose send finds no capture task on the bus gives its buffer back at once.
TEST_F(VideoBusTest, CaptureCopyWithoutTheCaptureTaskGivesItsBufferBack)
{
    video_master_test::CaptureLines();
    const uint8_t stream[40] = {1u, 2u, 3u};
    const uint32_t out = PoolOutstanding(JBXV_BUFFER_QSCE);
    EXPECT_EQ(JBXV_CpyStm2StmCaptureTask(13u, 9128u, stream, sizeof stream), 1u);
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QSCE), out);
    EXPECT_TRUE(Lines().Contains("Send Msg to VCAP(13) Failed! Ret Val is"));
    video_master_test::StopCapture();
}

}  // namespace
