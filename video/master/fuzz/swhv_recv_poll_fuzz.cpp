// The switch's receive road from its task's message on: any run of received packets written into
// the real shared-memory share queues of two remote receive channels (a video channel and a
// mouse channel, whose queue carries RTP or bare data), read by the 10 ms poll
// (SWHV_ProcMsgFromSwitchModule -> SWHV_ProcRecvBuffer -> SWHV_ProcOneChnRecvBuffer) and taken
// through the per-packet steps, the mouse info included. The first byte sets the channels up
// (bit 0: the mouse queue carries bare data; bit 1: the video channel closed; bit 2: the mouse
// channel without its data channel; bit 3: a message of another id first); then records of
// {flags, length (2 bytes, big-endian), bytes}: flags bit 0 picks the mouse channel, bit 7 polls
// after the packet. No decoder or mouse task runs here, so every copy sent on comes back to its
// pool at once. Each input ends with a poll that must leave both queues empty; a share buffer the
// switch kept shows when its queue's pool runs dry; nothing may be read past a packet.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "swhv_internal.h"
#include "vyra_os_queue.h"
#include "vyra_test_shm.h"
#include "vyra_video_swhv.h"

namespace {

constexpr uint32_t kQueueDepth = 64u;
constexpr uint32_t kVideoStream = 5u;
constexpr uint32_t kMouseStream = 6u;
constexpr uint32_t kVideoChan = 0u;
constexpr uint32_t kMouseChan = 1u;
constexpr uint32_t kVrms = 13u;
constexpr uint32_t kNoDataChan = 0xFFFFu;

std::string g_prefix;
uint32_t g_queues[2] = {0u, 0u};
SWHV_CHAN_INFO_S g_initial[2];

void Remove()
{
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(g_prefix);
}

uint32_t MakeQueue()
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1; // 2560-byte buffers
    desc.count = kQueueDepth;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0 || OsShmAdvancedInitQueue(id, "engine") != 0 ||
        OsShmAdvancedInitQueue(id, "VIDEO") != 0 || OsShmAdvancedActivateQueue(id, 1) != 0) {
        std::abort();
    }
    return id;
}

bool SetUp()
{
    g_prefix = "swfz" + std::to_string(getpid());
    if (OsShmAdvancedQueueServerInit(g_prefix.c_str()) == nullptr) {
        std::abort();
    }
    std::atexit(Remove);
    if (SWHV_ModuleInit() != 0u || SwhvInitDataChanRecords() != 0 || SwhvInitStmNoToShareQHandle() != 0u) {
        std::abort();
    }
    const uint32_t streams[2] = {kVideoStream, kMouseStream};
    const uint32_t chans[2] = {kVideoChan, kMouseChan};
    for (uint32_t i = 0; i < 2u; ++i) {
        g_queues[i] = MakeQueue();
        if (SwhvSetShareQHandleByStmNo(g_queues[i], streams[i]) != 0u) {
            std::abort();
        }
        SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chans[i]);
        SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(chans[i]);
        if (chan == nullptr || data == nullptr) {
            std::abort();
        }
        chan->udwChanNo = chans[i];
        chan->stmNO = streams[i];
        chan->isLocOrRem = 1;
        chan->udwRcvChanStatus = 1u;
        chan->ucIsMouseChan = i == 1u ? 1u : 0u;
        SwhvStore(chan->udwS2VDataChanNo, chans[i]);
        data->uwDstTaskIdx = static_cast<uint16_t>(kVrms);
        std::memcpy(&g_initial[i], chan, sizeof *chan);
    }
    return true;
}

void Poll()
{
    JBXV_S_MESSAGE msg{};
    msg.ulSenderTaskIndex = TASKIDX_SWHV;
    msg.usMsgID = SWITCH_MSG_10MS_TIMER;
    (void)SWHV_ProcMsgFromSwitchModule(&msg);
}

// What the engine does with a received packet: a buffer of the queue's pool, the bytes, written.
// A full queue is polled first; the queue of a closed channel stays full and the packet is
// dropped, as the engine drops it.
void Write(uint32_t queue, const SWHV_CHAN_INFO_S *chan, const uint8_t *p, uint32_t len)
{
    QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0u);
    if (b == nullptr) {
        Poll();
        b = OsShmAdvancedMemAllocBuffer(queue, 0u);
        if (b == nullptr && chan->udwRcvChanStatus == 1u) {
            std::abort(); // a poll of an open channel left share buffers out
        }
        if (b == nullptr) {
            return;
        }
    }
    const uint32_t n = len < b->size ? len : b->size;
    std::memcpy(b->data, p, n);
    b->len = n;
    if (OsShmAdvancedWriteBulkQueue(queue, &b, 1u) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = SetUp();
    (void)ready;
    if (size < 1u) {
        return 0;
    }
    const uint8_t sel = data[0];
    SwhvSeamResetMouseNoRtpTable();
    if ((sel & 1u) != 0u) {
        JBXV_S_MESSAGE bare{};
        bare.usMsgID = SWITCH_MSG_SET_IS_RTP_DATA;
        bare.ulParam1 = g_queues[1];
        bare.ulParam2 = 0u;
        (void)SwhvSetIsRtpData(&bare);
    }
    SWHV_CHAN_INFO_S *video = SWHV_GetSwhvChanInfoByChanNo(kVideoChan);
    SWHV_CHAN_INFO_S *mouse = SWHV_GetSwhvChanInfoByChanNo(kMouseChan);
    std::memcpy(video, &g_initial[0], sizeof *video);
    std::memcpy(mouse, &g_initial[1], sizeof *mouse);
    video->udwRcvChanStatus = (sel & 2u) != 0u ? 0u : 1u;
    if ((sel & 4u) != 0u) {
        SwhvStore(mouse->udwS2VDataChanNo, kNoDataChan);
    }
    if ((sel & 8u) != 0u) {
        JBXV_S_MESSAGE other{};
        other.usMsgID = static_cast<uint16_t>(SWITCH_MSG_10MS_TIMER + 1u);
        (void)SWHV_ProcMsgFromSwitchModule(&other);
    }
    size_t at = 1u;
    while (at + 3u <= size) {
        const uint8_t flags = data[at];
        const size_t len = static_cast<size_t>(data[at + 1u]) << 8 | data[at + 2u];
        at += 3u;
        const size_t have = size - at < len ? size - at : len;
        Write(g_queues[flags & 1u], (flags & 1u) != 0u ? mouse : video, data + at, static_cast<uint32_t>(have));
        at += have;
        if ((flags & 0x80u) != 0u) {
            Poll();
        }
    }
    // The closed channel's packets wait in its queue: it opens for the last poll.
    video->udwRcvChanStatus = 1u;
    Poll();
    for (uint32_t q : g_queues) {
        QueueBuffer *left[1];
        if (OsShmAdvancedReadBulkQueue(q, 0u, left, 1) != 0u) {
            std::abort(); // a packet the poll did not take
        }
    }
    return 0;
}
