// The share queues and the send path on the OS layer's real shared-memory queues: a second
// process reads what the switch writes, byte for byte; the binding table, the held-buffer
// counts with and without the client's callbacks, destruction with buffers still out (the
// timed wait through its seam), message 0x800F's drain, the sequence-gap and SVC records, mouse
// packets and MJPEG frames.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "swhv_internal.h"
#include "vyra_os_queue.h"
#include "vyra_os_thread.h"
#include "vyra_test_shm.h"
#include "vyra_video_buffer.h"

namespace swhv_share_queue_test {
namespace {

using video_master_test::Lines;

std::string Prefix()
{
    return "swq" + std::to_string(getpid());
}

std::vector<uint8_t> Packet(uint16_t seq, uint32_t length, uint8_t fill)
{
    std::vector<uint8_t> p(length, fill);
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    return p;
}

// Recording stand-ins for the timed wait and the drain's sleep.
std::atomic<uint32_t> g_waitUs{0};
std::atomic<int> g_waits{0};
int TimeOut(pthread_cond_t *, pthread_mutex_t *, uint32_t us)
{
    g_waitUs.store(us);
    g_waits.fetch_add(1);
    return ETIMEDOUT;
}
// The real wait, only long enough never to end before the signal on a busy machine.
int LongRealWait(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us)
{
    g_waitUs.store(us);
    g_waits.fetch_add(1);
    return OsPthreadCondTimedWaitClock(cond, mutex, 60u * 1000u * 1000u);
}
std::atomic<int> g_sleeps{0};
void CountSleep(uint32_t ms)
{
    EXPECT_EQ(ms, 10u);
    g_sleeps.fetch_add(1);
}

class SwhvShareQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        vyratest::UnlinkShmWithPrefix(Prefix());
        SwhvSeamResetChanTable();
        ASSERT_EQ(SWHV_ModuleInit(), 0u);
        ASSERT_EQ(SwhvInitStmNoToShareQHandle(), 0u);
        SwhvSeamResetShareQueues();
        map_ = OsShmAdvancedQueueServerInit(Prefix().c_str());
        ASSERT_NE(map_, nullptr);
        g_waits.store(0);
        g_sleeps.store(0);
    }
    void TearDown() override
    {
        SwhvSeamResetShareQueues();
        SwhvSeamResetChanTable();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(Prefix());
        video_master_test::StopCapture();
    }
    // A share queue as the engine makes it: attached by the engine and by the video service.
    uint32_t MakeQueue(uint32_t sizeClass, uint32_t count, bool engine = true, bool video = true)
    {
        OsShmQueueDesc desc{};
        desc.sizeClass = sizeClass;
        desc.count = count;
        uint32_t id = 0;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
        if (engine) {
            EXPECT_EQ(OsShmAdvancedInitQueue(id, "engine"), 0);
        }
        if (video) {
            EXPECT_EQ(OsShmAdvancedInitQueue(id, "VIDEO"), 0);
        }
        EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
        return id;
    }
    // A remote channel sending stream `stream` through queue `id`.
    SWHV_CHAN_INFO_S *SendChannel(uint32_t ch, uint32_t stream, uint32_t id)
    {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        c->stmNO = stream;
        c->isLocOrRem = 1;
        SwhvStore(c->udwSndChanStatus, 1u);
        c->stSndAttrib.udwProtocol = 2;
        EXPECT_EQ(SwhvSetShareQHandleByStmNo(id, stream), 0u);
        return c;
    }
    VyraVideoSwhvQue Snap(uint32_t stream)
    {
        VyraVideoSwhvQue q{};
        EXPECT_EQ(SwhvGetVyraVideoSwhvQue(stream, &q), 0u);
        return q;
    }
    // Everything waiting in the queue, read and released here.
    std::vector<std::vector<uint8_t>> Drain(uint32_t id)
    {
        std::vector<std::vector<uint8_t>> out;
        QueueBuffer *bufs[16];
        uint32_t n;
        while ((n = OsShmAdvancedReadBulkQueue(id, 0u, bufs, 16)) > 0u) {
            for (uint32_t i = 0; i < n; ++i) {
                out.emplace_back(bufs[i]->data, bufs[i]->data + bufs[i]->len);
                EXPECT_EQ(OsShmAdvancedMemFreeBuffer(bufs[i]), 0);
            }
        }
        return out;
    }
    const char *map_ = nullptr;
};

TEST_F(SwhvShareQueueTest, BindingTable)
{
    for (uint32_t s : {0u, 30u, 254u}) {
        const VyraVideoSwhvQue q = Snap(s);
        EXPECT_EQ(q.strmNo, s);
        EXPECT_EQ(q.queState, SWHV_QUE_STATE_DESTROYED);
        EXPECT_EQ(q.shareQHandle, 0u);
    }
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(255), 0u);
    EXPECT_TRUE(Lines().Contains("strmNo is invalid! strmNo[255]"));
    EXPECT_EQ(SwhvGetSwhvShareQHandleByChanNo(255), 0xFFFFFFFFu);
    EXPECT_EQ(SwhvSetShareQHandleByStmNo(7, 255), 1u);
    EXPECT_EQ(SwhvGetVyraVideoSwhvQue(5, nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("input invalid! strmNo[5]"));
    EXPECT_EQ(SwhvOsAllocQueueBuff(5, false), nullptr);
    EXPECT_TRUE(Lines().Contains("queue has been destroyed!"));

    ASSERT_EQ(SwhvSetShareQHandleByStmNo(0x1234, 5), 0u);
    EXPECT_TRUE(Lines().Contains("strmNo[5] set shareQ[0x1234]"));
    EXPECT_EQ(Snap(5).queState, SWHV_QUE_STATE_NORMAL);
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(5), 0x1234u);
    EXPECT_EQ(SwhvGetSwhvShareQHandleByChanNo(5), 0x1234u);

    struct Copy {
        uint32_t stream, newHandle, rc, out;
    };
    for (const Copy &c : {Copy{6, 0x99, 0, 0x99}, Copy{5, 0x1234, 0, 0x1234}, Copy{5, 0x99, 1, 0x77}}) {
        uint32_t out = 0x77;
        EXPECT_EQ(SwhvCopyShareQHandleByStmNo(c.stream, c.newHandle, &out), c.rc);
        EXPECT_EQ(out, c.out);
    }
    EXPECT_TRUE(Lines().Contains("invalid handle, strmNo[5] old[4660] new[153]"));
    // Rebinding a normal entry directly, then unbinding it.
    ASSERT_EQ(SwhvSetShareQHandleByStmNo(0x99, 5), 0u);
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(5), 0x99u);
    ASSERT_EQ(SwhvSetShareQHandleByStmNo(0, 5), 0u);
    EXPECT_EQ(Snap(5).queState, SWHV_QUE_STATE_DESTROYED);
    EXPECT_EQ(SwhvGetShareQHandleByStmNo(5), 0u);
    EXPECT_EQ(SwhvSetShareQHandleByStmNo(0, 5), 0u);  // nothing bound: done at once
    EXPECT_EQ(g_waits.load(), 0);
}

// The engine side in a second process reads what the switch writes: every packet byte for byte
// and in order.
TEST_F(SwhvShareQueueTest, SentPacketsReachAReaderProcess)
{
    const uint32_t id = MakeQueue(1, 32);  // 2560-byte buffers
    SWHV_CHAN_INFO_S *c = SendChannel(3, 30, id);
    const std::vector<uint32_t> lengths = {12, 200, 1200, 1500, 2047};
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFd[0]);
        size_t got = 0;
        while (got < lengths.size()) {
            QueueBuffer *bufs[8];
            const uint32_t n = OsShmAdvancedReadBulkQueue(id, 1u, bufs, 8);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t len = bufs[i]->len;
                if (write(pipeFd[1], &len, sizeof len) != static_cast<ssize_t>(sizeof len) ||
                    write(pipeFd[1], bufs[i]->data, len) != static_cast<ssize_t>(len)) {
                    _exit(2);
                }
                (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
                ++got;
            }
        }
        _exit(0);
    }
    close(pipeFd[1]);
    std::vector<std::vector<uint8_t>> sent;
    for (size_t i = 0; i < lengths.size(); ++i) {
        sent.push_back(Packet(static_cast<uint16_t>(100 + i), lengths[i], static_cast<uint8_t>(0x30 + i)));
        EXPECT_EQ(SwhvProcSendOnePacket(3, sent.back().data(), lengths[i]), 0u) << i;
    }
    std::string bytes;
    bool timedOut = false;
    size_t want = 0;
    for (uint32_t len : lengths) {
        want += sizeof(uint32_t) + len;
    }
    while (bytes.size() < want) {
        pollfd p{pipeFd[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) {
            timedOut = true;
            break;
        }
        char chunk[4096];
        const ssize_t n = read(pipeFd[0], chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    if (timedOut) {
        kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    size_t at = 0;
    for (const std::vector<uint8_t> &p : sent) {
        ASSERT_LE(at + sizeof(uint32_t), bytes.size());
        uint32_t len = 0;
        std::memcpy(&len, bytes.data() + at, sizeof len);
        at += sizeof len;
        ASSERT_EQ(len, p.size());
        EXPECT_EQ(std::memcmp(bytes.data() + at, p.data(), len), 0);
        at += len;
    }
    const VyraVideoSwhvQue q = Snap(30);
    EXPECT_EQ(q.udwAllocCnt, 5u);
    EXPECT_EQ(q.udwWriteCnt, 5u);
    EXPECT_EQ(q.queFreeBuffCnt, 0u);
    EXPECT_EQ(c->udwRtpPktNum, 5u);
    EXPECT_EQ(c->udwLastSndSeq, 104u);
}

TEST_F(SwhvShareQueueTest, SequenceGapTable)
{
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(4);
    c->stmNO = 31;
    struct Row {
        uint32_t last;
        uint16_t seq;
        uint32_t gap;
    };
    const Row rows[] = {{0xFFFFFFFFu, 500, 0}, {5, 6, 0},   {5, 8, 1},     {65535, 0, 0},
                        {65535, 1, 1},         {10, 10, 0}, {10, 3, 0},    {0, 65535, 1}};
    for (const Row &r : rows) {
        Lines().Clear();
        c->udwLastSndSeq = r.last;
        const std::vector<uint8_t> p = Packet(r.seq, 12, 0);
        EXPECT_EQ(SwhvProcCheckIsPktLoss(c, reinterpret_cast<const SWHV_RTP_HEADER *>(p.data())), r.gap)
            << r.last << " -> " << r.seq;
        EXPECT_EQ(c->udwLastSndSeq, r.seq);
        EXPECT_EQ(Lines().Contains("error stmNo[31]!"), r.gap == 1u);
    }
    EXPECT_EQ(SwhvProcCheckIsPktLoss(nullptr, nullptr), 0u);
    EXPECT_TRUE(Lines().Contains("dstSwhvChan is NULL!"));
}

TEST_F(SwhvShareQueueTest, SvcLayerRecord)
{
    const uint32_t id = MakeQueue(0, 8);
    SWHV_CHAN_INFO_S *c = SendChannel(5, 32, id);
    std::vector<uint8_t> pacsi = Packet(1, 40, 0);
    pacsi[12] = 0x60 | 30;  // NAL type 30
    pacsi[15] = 0xA0;       // temporal id 5
    struct Row {
        uint32_t protocol;
        uint8_t mouse;
        uint8_t protocolAfter, pacsiAfter, tidAfter;
    };
    const Row rows[] = {{2, 0, 2, 1, 5}, {3, 0, 3, 0, 0}, {1, 0, 1, 0, 0}, {2, 1, 9, 0, 0}};
    for (const Row &r : rows) {
        c->stSndAttrib.udwProtocol = r.protocol;
        c->ucIsMouseChan = r.mouse;
        c->ucSvcProtocol = r.mouse != 0u ? 9 : 0;
        c->ucHasPacsi = 0;
        c->ucSvcTid = 0;
        ASSERT_EQ(SwhvProcSendOnePacket(5, pacsi.data(), static_cast<uint32_t>(pacsi.size())), 0u);
        EXPECT_EQ(c->ucSvcProtocol, r.protocolAfter) << r.protocol << "/" << int(r.mouse);
        EXPECT_EQ(c->ucHasPacsi, r.pacsiAfter);
        EXPECT_EQ(c->ucSvcTid, r.tidAfter);
    }
    // The packets went out unchanged: nothing is appended.
    for (const std::vector<uint8_t> &got : Drain(id)) {
        EXPECT_EQ(got, pacsi);
    }
    SWHV_CalcSvcLayerAndAppendToRtp(c, nullptr);
    EXPECT_TRUE(Lines().Contains("pstData is NULL!"));
}

// A packet longer than the share buffer is refused whole (never sent cut), its buffer released.
TEST_F(SwhvShareQueueTest, PacketLongerThanTheBufferIsRefused)
{
    const uint32_t id = MakeQueue(0, 8);
    SendChannel(6, 33, id);
    QueueBuffer *probe = OsShmAdvancedMemAllocBuffer(id, 0u);
    ASSERT_NE(probe, nullptr);
    const uint32_t capacity = probe->len;
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(probe), 0);

    std::vector<uint8_t> big = Packet(1, capacity + 1u, 0x5A);
    EXPECT_EQ(SwhvProcSendOnePacket(6, big.data(), capacity + 1u), 1u);
    EXPECT_TRUE(Lines().Contains("fatal error, GetEmptyVideoRtppack empty buf too small, emptybufLth: " +
                                 std::to_string(capacity) + ", dataLth: " + std::to_string(capacity + 1u)));
    VyraVideoSwhvQue q = Snap(33);
    EXPECT_EQ(q.udwAllocCnt, 1u);
    EXPECT_EQ(q.udwFreeCnt, 1u);
    EXPECT_EQ(q.queFreeBuffCnt, 0u);
    EXPECT_TRUE(Drain(id).empty());

    std::vector<uint8_t> fits = Packet(2, capacity, 0x5B);
    EXPECT_EQ(SwhvProcSendOnePacket(6, fits.data(), capacity), 0u);
    const auto got = Drain(id);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], fits);

    EXPECT_EQ(SwhvProcSendOnePacket(6, nullptr, 10), 1u);
    EXPECT_TRUE(Lines().Contains("rtpData is NULL!"));
    EXPECT_EQ(SwhvProcSendOnePacket(57, fits.data(), 10), 1u);
    EXPECT_TRUE(Lines().Contains("dstSwhvChan is NULL!"));
    SWHV_GetSwhvChanInfoByChanNo(7)->stmNO = 34;  // no queue bound
    EXPECT_EQ(SwhvProcSendOnePacket(7, fits.data(), 10), 1u);
    EXPECT_TRUE(Lines().Contains("shareQHandle[0] is invaild! stmNo[34]"));
}

TEST_F(SwhvShareQueueTest, MousePacketsAndTheirTaskBuffers)
{
    const uint32_t id = MakeQueue(1, 8);
    SWHV_CHAN_INFO_S *c = SendChannel(8, 200, id);
    c->ucIsMouseChan = 1;
    struct Row {
        uint32_t length;
        uint32_t rc;
        const char *line;
    };
    for (const Row &r : {Row{2047, 0, nullptr}, Row{2048, 1, "ChnNo[200]:Package length[2048] is too large."}}) {
        void *task = JBXV_GetBuffer_FuncLine(SWHV_MOUSE_BUF_TYPE, r.length, __func__, __LINE__);
        ASSERT_NE(task, nullptr);
        std::vector<uint8_t> p = Packet(static_cast<uint16_t>(r.length), r.length, 0x11);
        std::memcpy(task, p.data(), r.length);
        JBXV_S_MESSAGE msg{};
        msg.usMsgID = SWHV_MSG_SEND_MOUSE;
        msg.usSubMsgID = 200;
        msg.ulParam1 = reinterpret_cast<uintptr_t>(task);
        msg.ulParam2 = r.length;
        EXPECT_EQ(SwhvSendMouseInfo(&msg), r.rc) << r.length;
        if (r.line != nullptr) {
            EXPECT_TRUE(Lines().Contains(r.line));
            EXPECT_TRUE(Drain(id).empty());
        } else {
            const auto got = Drain(id);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], p);
        }
        // The task buffer went back either way (a buffer kept would show as a leak at exit).
    }
    JBXV_S_MESSAGE msg{};
    msg.usSubMsgID = 200;
    EXPECT_EQ(SwhvSendMouseInfo(&msg), 1u);
    EXPECT_TRUE(Lines().Contains("ChnNo[200]: Param 1 is null."));
    void *task = JBXV_GetBuffer_FuncLine(SWHV_MOUSE_BUF_TYPE, 100, __func__, __LINE__);
    ASSERT_NE(task, nullptr);
    msg.usSubMsgID = 201;  // no channel for this stream
    msg.ulParam1 = reinterpret_cast<uintptr_t>(task);
    msg.ulParam2 = 100;
    EXPECT_EQ(SwhvSendMouseInfo(&msg), 1u);
    EXPECT_TRUE(Lines().Contains("Get ChanNo Fail!!!"));
    EXPECT_TRUE(Lines().Contains("Send Mouse packet fail."));
}

TEST_F(SwhvShareQueueTest, MjpegFramesGoStraightToTheQueue)
{
    const uint32_t id = MakeQueue(1, 8);
    SWHV_CHAN_INFO_S *c = SendChannel(9, 40, id);
    QueueBuffer *probe = OsShmAdvancedMemAllocBuffer(id, 0u);
    ASSERT_NE(probe, nullptr);
    const uint32_t capacity = probe->len;
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(probe), 0);

    const std::string frame(capacity, 'j');
    EXPECT_EQ(SwhvSendMjpegStream(40, frame.data(), capacity), 0u);
    const std::string big(capacity + 1u, 'k');
    EXPECT_EQ(SwhvSendMjpegStream(40, big.data(), capacity + 1u), 1u);
    EXPECT_TRUE(Lines().Contains("error bufDataLen=" + std::to_string(capacity) +
                                 " dataLen=" + std::to_string(capacity + 1u)));
    const auto got = Drain(id);
    ASSERT_EQ(got.size(), 1u);  // the oversize frame was refused, not cut
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), frame);
    EXPECT_EQ(Snap(40).udwAllocCnt, 0u);  // the wrappers were not used

    EXPECT_EQ(SwhvSendMjpegStream(41, frame.data(), 10), SWHV_ERR_CHAN_NO);
    EXPECT_TRUE(Lines().Contains("invalid remote swh chanNo"));
    SwhvStore(c->udwSndChanStatus, 0u);
    EXPECT_EQ(SwhvSendMjpegStream(40, frame.data(), 10), 1u);
    EXPECT_TRUE(Lines().Contains("udwSndChanStatus is not ON chanNo=9 stmNo=40"));
}

// The client's table: a 40-byte record of five functions; a null slot keeps the OS function.
std::atomic<int> g_cbAllocs{0};
std::atomic<int> g_cbWrites{0};
std::atomic<int> g_cbReads{0};
std::atomic<int> g_cbFrees{0};
QueueBuffer *CbAlloc(uint32_t handle)
{
    g_cbAllocs.fetch_add(1);
    return OsShmAdvancedMemAllocBuffer(handle, 0u);
}
int CbWrite(uint32_t handle, QueueBuffer **bufs, uint32_t n)
{
    g_cbWrites.fetch_add(1);
    return OsShmAdvancedWriteBulkQueue(handle, bufs, n);
}
uint32_t CbRead(uint32_t handle, QueueBuffer **out, uint32_t max)
{
    g_cbReads.fetch_add(1);
    return OsShmAdvancedReadBulkQueue(handle, 0u, out, max);
}
int CbFree(QueueBuffer *buf)
{
    g_cbFrees.fetch_add(1);
    // The client's buffer stays referenced by the queue it was written to; its release is a
    // no-op here.
    (void)buf;
    return 0;
}

TEST_F(SwhvShareQueueTest, ClientCallbacksReplaceTheOsFunctions)
{
    static_assert(sizeof(VyraVideoCallback) == 40, "five pointers");
    for (std::atomic<int> *n : {&g_cbAllocs, &g_cbWrites, &g_cbReads, &g_cbFrees}) {
        n->store(0);
    }
    const uint32_t id = MakeQueue(0, 8);
    SWHV_CHAN_INFO_S *c = SendChannel(10, 42, id);
    (void)c;
    VyraVideoCallback cb{};
    cb.allocRtpBuffer = reinterpret_cast<VyraVideoRtpBufferFunc>(CbAlloc);
    cb.writeRtpBuffer = reinterpret_cast<VyraVideoRtpBufferFunc>(CbWrite);
    ASSERT_EQ(SwhvKeepCallback(&cb), 0u);
    std::vector<uint8_t> p = Packet(7, 300, 0x42);
    ASSERT_EQ(SwhvProcSendOnePacket(10, p.data(), 300), 0u);
    EXPECT_EQ(g_cbAllocs.load(), 1);
    EXPECT_EQ(g_cbWrites.load(), 1);
    VyraVideoSwhvQue q = Snap(42);
    // With the client's write the written buffer is not counted off: it stays counted.
    EXPECT_EQ(q.udwWriteCnt, 0u);
    EXPECT_EQ(q.queFreeBuffCnt, 1u);
    // Reads are not counted in either while the client writes.
    QueueBuffer *bufs[4];
    ASSERT_EQ(SwhvOsReadBulkQueue(42, false, bufs, 4), 1u);  // the OS read: slot 2 is null
    EXPECT_EQ(Snap(42).udwReadCnt, 0u);
    EXPECT_EQ(std::memcmp(bufs[0]->data, p.data(), p.size()), 0);
    // Freed through the OS function (slot 5 null): the count drops to 0 and stays there.
    ASSERT_EQ(SwhvOsFreeQueueBuff(42, bufs[0]), 0);
    EXPECT_EQ(Snap(42).queFreeBuffCnt, 0u);

    // A free callback: the switch releases its buffer after a successful write.
    cb.freeRtpBuffer = reinterpret_cast<VyraVideoRtpBufferFunc>(CbFree);
    cb.readRtpBuffer = reinterpret_cast<VyraVideoRtpBufferFunc>(CbRead);
    ASSERT_EQ(SwhvKeepCallback(&cb), 0u);
    ASSERT_EQ(SwhvProcSendOnePacket(10, p.data(), 300), 0u);
    EXPECT_EQ(g_cbFrees.load(), 1);
    q = Snap(42);
    EXPECT_EQ(q.queFreeBuffCnt, 0u);
    EXPECT_EQ(q.udwFreeCnt, 2u);
    ASSERT_EQ(SwhvOsReadBulkQueue(42, false, bufs, 4), 1u);
    EXPECT_EQ(g_cbReads.load(), 1);
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(bufs[0]), 0);
    // A free of a buffer never counted out keeps the count at 0, not all ones.
    QueueBuffer *extra = OsShmAdvancedMemAllocBuffer(id, 0u);
    ASSERT_EQ(SwhvOsFreeQueueBuff(42, extra), 0);
    EXPECT_EQ(Snap(42).queFreeBuffCnt, 0u);
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(extra), 0);
    EXPECT_EQ(SwhvKeepCallback(nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("callback memcpy failed"));
}

TEST_F(SwhvShareQueueTest, WriteAndAllocFailuresAreCountedAndThinned)
{
    const uint32_t id = MakeQueue(0, 8);
    SendChannel(11, 43, id);
    // A write while nothing is counted out succeeds but is reported.
    QueueBuffer *raw = OsShmAdvancedMemAllocBuffer(id, 0u);
    ASSERT_NE(raw, nullptr);
    raw->len = 12;
    EXPECT_EQ(SwhvOsWriteBulkQueue(43, &raw, 1), 0);
    EXPECT_TRUE(Lines().Contains("SwhvOsWriteFailureStatistic:strmNo[43] ret fail cnt:[0] queueFreeCnt eq 0 cnt[1]."));
    uint32_t failed = 9;
    uint32_t zero = 9;
    SwhvSeamWriteFailCounts(43, &failed, &zero);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(zero, 1u);
    EXPECT_EQ(Drain(id).size(), 1u);

    // Allocation failures: the first and every thousandth after it are logged.
    VyraVideoCallback cb{};
    cb.allocRtpBuffer = reinterpret_cast<VyraVideoRtpBufferFunc>(+[](uint32_t) -> QueueBuffer * { return nullptr; });
    ASSERT_EQ(SwhvKeepCallback(&cb), 0u);
    for (int i = 0; i < 1001; ++i) {
        EXPECT_EQ(SwhvOsAllocQueueBuff(43, false), nullptr);
    }
    EXPECT_TRUE(Lines().Contains("Swhv failed, alloc_suc:0, free_suc:0, alloc_fail:1, free_fail:0"));
    EXPECT_TRUE(Lines().Contains("alloc_fail:1001,"));
    for (const char *quiet : {"alloc_fail:2,", "alloc_fail:1000,"}) {
        EXPECT_FALSE(Lines().Contains(quiet)) << quiet;
    }
}

TEST_F(SwhvShareQueueTest, DestroyWithBuffersStillOut)
{
    const uint32_t id = MakeQueue(0, 8);
    struct Row {
        uint32_t stream;
        const char *leak;
    };
    for (const Row &r : {Row{44, "Leak memory occur, queHandle["}, Row{200, "Mouse Leak memory occur, queHandle["}}) {
        Lines().Clear();
        g_waits.store(0);
        ASSERT_EQ(SwhvSetShareQHandleByStmNo(id, r.stream), 0u);
        QueueBuffer *a = SwhvOsAllocQueueBuff(r.stream, false);
        QueueBuffer *b = SwhvOsAllocQueueBuff(r.stream, false);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Snap(r.stream).queFreeBuffCnt, 2u);
        SwhvSeamSetCondWait(TimeOut);
        ASSERT_EQ(SwhvSetShareQHandleByStmNo(0, r.stream), 0u);
        EXPECT_EQ(g_waits.load(), 1);
        EXPECT_EQ(g_waitUs.load(), 200000u);
        EXPECT_TRUE(Lines().Contains(r.leak)) << r.stream;
        EXPECT_TRUE(Lines().Contains("some buffer is not freed strmNo[" + std::to_string(r.stream) +
                                     "] queFreeBuffCnt[2]"));
        const VyraVideoSwhvQue q = Snap(r.stream);
        EXPECT_EQ(q.queState, SWHV_QUE_STATE_DESTROYED);
        EXPECT_EQ(q.shareQHandle, 0u);
        // Late returns are refused: the queue's pool may be gone.
        EXPECT_EQ(SwhvOsFreeQueueBuff(r.stream, a), 1);
        EXPECT_TRUE(Lines().Contains("queue has been destroyed!"));
        EXPECT_EQ(SwhvOsWriteBulkQueue(r.stream, &b, 1), 1);
        EXPECT_EQ(SwhvOsReadBulkQueue(r.stream, false, &a, 1), 0u);
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(a), 0);
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
    }
}

// The last buffer coming back on another thread ends the wait early: no leak.
TEST_F(SwhvShareQueueTest, DestroyEndsWhenTheLastBufferReturns)
{
    const uint32_t id = MakeQueue(0, 8);
    ASSERT_EQ(SwhvSetShareQHandleByStmNo(id, 45), 0u);
    QueueBuffer *held = SwhvOsAllocQueueBuff(45, false);
    ASSERT_NE(held, nullptr);
    SwhvSeamSetCondWait(LongRealWait);
    std::atomic<uint32_t> rc{99};
    std::thread destroyer([&] { rc.store(SwhvOsDestroyQueue(45)); });
    // Wait for the entry to be dying (the destroyer then waits with the lock released).
    while (Snap(45).queState != SWHV_QUE_STATE_DYING) {
        std::this_thread::yield();
    }
    EXPECT_EQ(SwhvOsAllocQueueBuff(45, false), nullptr);
    EXPECT_TRUE(Lines().Contains("queue invalid state[1]!"));
    EXPECT_EQ(SwhvOsFreeQueueBuff(45, held), 0);
    destroyer.join();
    EXPECT_EQ(rc.load(), 0u);
    EXPECT_TRUE(Lines().Contains("signal destroy queue, strmNo[45]"));
    EXPECT_FALSE(Lines().Contains("Leak memory occur"));
    EXPECT_EQ(Snap(45).queState, SWHV_QUE_STATE_DESTROYED);
}

// Message 0x800F: the queue is unbound where a stream 0..27 holds it, drained in 10 ms rounds
// when the video service is its last user, and detached. A queue another module still uses keeps
// the packets the switch wrote for that module's reader; a queue the video service is not
// attached to is not touched at all and its detach is refused.
TEST_F(SwhvShareQueueTest, DestroyMessageDrainsAndDetaches)
{
    SwhvSeamSetSleepMs(CountSleep);
    enum Users { kVideoOnly, kShared, kEngineOnly };
    struct Row {
        uint32_t stream;
        bool unbound;
        bool clientAlloc;
        Users users;
        int sleeps;
        size_t left;  // packets still waiting for the engine afterwards
        int rc;
    };
    const Row rows[] = {
        {5, true, false, kVideoOnly, 2, 0, 0},   {30, false, false, kVideoOnly, 2, 0, 0},
        {6, true, true, kShared, 10, 3, 0},      {7, true, false, kShared, 0, 3, 0},
        {8, true, false, kEngineOnly, 0, 3, -1}, {9, true, true, kEngineOnly, 0, 3, -1},
    };
    for (const Row &r : rows) {
        Lines().Clear();
        g_sleeps.store(0);
        SwhvSeamResetShareQueues();
        SwhvSeamSetSleepMs(CountSleep);
        const bool engine = r.users != kVideoOnly;
        const uint32_t id = MakeQueue(0, 8, engine, r.users != kEngineOnly);
        SendChannel(12, r.stream, id);
        std::vector<uint8_t> p = Packet(1, 100, 0x77);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(SwhvProcSendOnePacket(12, p.data(), 100), 0u);
        }
        if (r.clientAlloc) {
            VyraVideoCallback cb{};
            cb.allocRtpBuffer = reinterpret_cast<VyraVideoRtpBufferFunc>(CbAlloc);
            ASSERT_EQ(SwhvKeepCallback(&cb), 0u);
        }
        JBXV_S_MESSAGE msg{};
        msg.usMsgID = SWHV_MSG_DESTROY_QUEUE;
        msg.ulParam1 = id;
        EXPECT_EQ(Swhv_DestoryOneQueue(&msg), r.rc) << r.stream;
        EXPECT_EQ(g_sleeps.load(), r.sleeps) << r.stream;
        EXPECT_EQ(SwhvGetShareQHandleByStmNo(r.stream) == 0u, r.unbound) << r.stream;
        EXPECT_EQ(Lines().Contains("find queueId[" + std::to_string(id) + "] success"), r.unbound);
        EXPECT_EQ(Lines().Contains("is not the video service's, nothing drained"), r.users == kEngineOnly)
            << r.stream;
        // Detached by the video service (or never attached): a second detach is refused.
        EXPECT_NE(OsShmAdvancedDestroyQueue(id, "VIDEO"), 0);
        if (engine) {
            // The engine's reader still finds every packet the switch wrote for it.
            EXPECT_EQ(Drain(id).size(), r.left) << r.stream;
            EXPECT_EQ(OsShmAdvancedDestroyQueue(id, "engine"), 0);
        }
    }
    EXPECT_EQ(Swhv_DestoryOneQueue(nullptr), 1);
}

}  // namespace
}  // namespace swhv_share_queue_test
