// Messages the stream tasks post to the control task: the receive-codec capabilities, the stop
// of an engine's sending, the release of every conference channel, and the deinit timer that
// releases an old queue map once no conference stream uses it.
#include <cstring>

#include "audio_stream.h"
#include "vyra_os_timer.h"

namespace {

// A timer tick travels from DeinitTimerCallback as a message to AudMsgProDeinitTimer and on to
// AudioDeinitTimerFunc, which counts it. Runs 1 to 49 are logged; run 50 still checks for open
// streams, without a log line, and then ends the timer even if the old queue map could not be
// released.
constexpr uint32_t kDeinitLoggedRuns = 49u;
constexpr uint32_t kDeinitMaxRuns = 50u;

// Guards g_timer. g_timerRuns is atomic because AudioDeinitTimerRuns reads it without this lock.
std::mutex g_timerMu;
void *g_timer = nullptr;
std::atomic<uint32_t> g_timerRuns{0};

// Stricter than AudStreamPortValid: the top byte, a zero second byte and a channel from 1 up are
// all needed. 0xBB000003 passes when AUD_STREAM_CHANNELS is above 3, while 0xBB000000 and
// 0xBB010003 fail.
bool IsOutPort(uint32_t port)
{
    const uint32_t c = port & 0xFFFFu;
    return (port >> 24) == 0xBBu && c >= 1u && c < AUD_STREAM_CHANNELS && (port & 0x00FF0000u) == 0u;
}

bool IsInPort(uint32_t port)
{
    const uint32_t c = port & 0xFFFFu;
    return (port >> 24) == 0xAAu && c >= 1u && c < AUD_STREAM_CHANNELS && (port & 0x00FF0000u) == 0u;
}

uint32_t Post(uint16_t id, uint32_t p1, uint32_t p2)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = id;
    // The cast keeps the 32 bits: port 0xBB000003 travels as -1157627901, and a receiver gets the
    // port back by casting to uint32_t.
    m.sdwParam1 = static_cast<int32_t>(p1);
    m.sdwParam2 = static_cast<int32_t>(p2);
    const uint32_t ret = AudioSerTransferMsg(TASKIDX_API, TASKIDX_AUDIOCTRL, &m, 0u);
    if (ret != 0u) {
        AUD_LOGE("AudioSerTransferMsg send msg failed: 0x%x", ret);
    }
    return ret;
}

// The disconnect of (source, destination): the two ports must be a send and a receive port.
void Disconnect(uint32_t src, uint32_t dst)
{
    // Ports 0 and 1 count as the send side, whether they come as source or destination. So
    // (0xAA000002, 1) is a receive and a send port and is posted, while (0, 0xBB000002) is two
    // send ports and is refused.
    const bool srcOut = src < 2u || IsOutPort(src);
    const bool dstOut = dst < 2u || IsOutPort(dst);
    if (!(srcOut || IsInPort(src)) || !(dstOut || IsInPort(dst))) {
        AUD_LOGE("inPort[0x%x] or outPort[0x%x] is invalid", src, dst);
        return;
    }
    if (srcOut == dstOut) {
        AUD_LOGE("codec stream, src[0x%x] and dst[0x%x] in the same direction, not supported", src, dst);
        return;
    }
    AUD_LOGI("call, srcStream=0x%x to dstStream=0x%x", src, dst);
    (void)Post(AUD_SER_MSG_DEV_STREAM_DISCONNECT, src, dst);
}

void PostChecked(bool ok, const char *start, const char *bad, uint16_t id, uint32_t port, uint32_t p2)
{
    if (!ok) {
        AUD_LOGE(bad, port);
        return;
    }
    AUD_LOGI(start, port);
    if (Post(id, port, p2) != 0u) {
        AUD_LOGE("send msg Failed! ret[0x%x]", 1u);
    }
}

int32_t DeinitTimerCallback(OsTmrInfo *)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = AUD_SVC_MSG_DEINIT_TIMER;
    (void)AudioSerTransferMsg(TASKIDX_AUDIOCTRL, TASKIDX_AUDIOCTRL, &m, 0u);
    return 0;
}

void StopDeinitTimer()
{
    std::lock_guard<std::mutex> lock(g_timerMu);
    if (g_timer != nullptr) {
        (void)OsTmrDelete(g_timer);
        // Clearing the pointer makes AudMsgProDeinitTimer drop ticks still in the queue and lets
        // AudioStartDeinitTimer create a new timer, whose count starts again from the zero stored
        // below.
        g_timer = nullptr;
    }
    g_timerRuns.store(0);
}

}  // namespace

uint32_t AudioSetRcvCodecCap(uint32_t portId, const uint8_t *cap)
{
    if (cap == nullptr) {
        AUD_LOGE("[%s] codecCapPtr is null", "AudioSetRcvCodecCap");
        return 1;
    }
    AudRcvCodecCapBlock block;
    memset(&block, 0, sizeof(block));
    block.portId = portId;
    // Reads sizeof(block.cap) bytes whatever the capability's real length, so cap must point to at
    // least that many.
    memcpy(block.cap, cap, sizeof(block.cap));
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = AUD_SER_MSG_SET_RCV_CODEC_CAP;
    // Only the address of the local block is posted, with a last argument of 1 where the other
    // posts here pass 0. The block exists only until this function returns.
    m.sdwParam1 = reinterpret_cast<intptr_t>(&block);
    m.sdwParam2 = static_cast<int32_t>(sizeof(block));
    const uint32_t ret = AudioSerTransferMsg(TASKIDX_AUDIOCTRL, TASKIDX_AUDIOCTRL, &m, 1u);
    if (ret != 0u) {
        AUD_LOGE("%s send msg Failed! ret[0x%x]", "AudioSetRcvCodecCap", ret);
        return 1;
    }
    return 0;
}

void AudioSendRecCodecCap(AudioStreamTask *task)
{
    if (task == nullptr) {
        return;
    }
    AudRcvCodecCapEntry caps[AUD_STREAM_CAPS];
    {
        std::lock_guard<std::mutex> lock(task->mu);
        // The entries are copied so that mu is free again before a message is sent;
        // AudioSetStreamCodecParams takes the same lock to add entries.
        memcpy(caps, task->caps, sizeof(caps));
    }
    for (const AudRcvCodecCapEntry &e : caps) {
        if (e.inUse != 0u) {
            (void)AudioSetRcvCodecCap(task->portId, e.cap);
        }
    }
}

uint32_t AudioStopSendStream(uint32_t portId)
{
    if (!IsOutPort(portId)) {
        AUD_LOGE("error param. port:0x%x", portId);
        return 1;
    }
    const uint32_t ret = Post(AUD_SER_MSG_OUT_STREAM_START, portId, 0u);
    if (ret != 0u) {
        AUD_LOGE("send msg Failed! ret[0x%x]", ret);
    }
    return ret;
}

void AudioReleaseAllChannel(void)
{
    // The ports below are read from the records, and the table build is what fills them in.
    if (AudioStreamAllInit() != 0) {
        return;
    }
    for (uint32_t c = 1; c < AUD_STREAM_CHANNELS; ++c) {
        AudioStreamTask *t = AudioGetStreamTask(0u, 1u, c | AUD_STREAM_OUT_PORT);
        if (t == nullptr || t->used.load() == 0u) {
            continue;
        }
        // The order within a send channel is stop, disconnect, delete codec, delete channel. A
        // failed or refused post is logged and the remaining steps still go out.
        const uint32_t port = t->portId;
        (void)AudioStopSendStream(port);
        Disconnect(t->connectPort.load(), port);
        PostChecked(IsOutPort(port), "start, port:0x%x", "error param. port:0x%x", AUD_SER_MSG_DEL_SEND_CODEC, port,
                    0u);
        PostChecked(IsOutPort(port), "start, port[0x%x]", "error param. port[0x%x]", AUD_SER_MSG_DEL_SEND_CHANNEL,
                    port, 0u);
    }
    for (uint32_t c = 1; c < AUD_STREAM_CHANNELS; ++c) {
        AudioStreamTask *t = AudioGetStreamTask(0u, 0u, c | AUD_STREAM_IN_PORT);
        if (t == nullptr || t->used.load() == 0u) {
            continue;
        }
        const uint32_t port = t->portId;
        Disconnect(port, t->connectPort.load());
        PostChecked(IsInPort(port), "start, port:0x%x", "error param. port:0x%x", AUD_SER_MSG_IN_STREAM_START, port,
                    0u);
        PostChecked(IsInPort(port), "start, port:0x%x", "error param. port:0x%x", AUD_SER_MSG_DEL_RCV_CODEC, port,
                    0u);
        PostChecked(IsInPort(port), "start, port[0x%x]", "error param. port[0x%x]", AUD_SER_MSG_DEL_RCV_CHANNEL,
                    port, 0u);
    }
}

int32_t AudioStartDeinitTimer(void)
{
    std::lock_guard<std::mutex> lock(g_timerMu);
    // One timer at a time: a second start returns 0 and leaves the running timer and its count
    // alone.
    if (g_timer != nullptr) {
        return 0;
    }
    OsTmrInfo info;
    memset(&info, 0, sizeof(info));
    info.interval10Ms = 2u;
    info.tmrType = 1u;
    info.callback = DeinitTimerCallback;
    if (OsTmrCreate(&info, &g_timer) != 0) {
        g_timer = nullptr;
        AUD_LOGE("create deinit timer failed");
    }
    return 0;
}

// Runs on the control task for each tick the timer posted: the table and the queue layer are
// the control task's, so no other thread touches them here.
void AudioDeinitTimerFunc(void)
{
    const uint32_t run = g_timerRuns.fetch_add(1u) + 1u;
    if (run <= kDeinitLoggedRuns) {
        AUD_LOGI("AudioDeinitTimerFunc entry times:%d", static_cast<int>(run));
    }
    bool inUse = false;
    // Only conference RTP slots are looked at here, channel 0 included; the test after the loop
    // covers open queues of every kind and usage.
    for (uint32_t d = 0; d < AUD_STREAM_DIRECTS && !inUse; ++d) {
        for (uint32_t c = 0; c < AUD_STREAM_CHANNELS && !inUse; ++c) {
            const uint32_t port = c | (d == 0u ? AUD_STREAM_IN_PORT : AUD_STREAM_OUT_PORT);
            AudioStreamTask *t = AudioGetStreamTask(0u, d, port);
            inUse = t != nullptr && t->used.load() != 0u;
        }
    }
    if (!inUse && !AudStreamAnyOsStreamOpen()) {
        AudDeinitHistoryOsShmQueue();
        StopDeinitTimer();
        return;
    }
    if (run >= kDeinitMaxRuns) {
        StopDeinitTimer();
    }
}

uint32_t AudioDeinitTimerRuns(void)
{
    return g_timerRuns.load();
}

void AudMsgProDeinitTimer(TagMsgBlock *msg)
{
    (void)msg;
    // Posts still queued when the timer went are not runs of it.
    {
        // The lock is dropped before AudioDeinitTimerFunc runs, because that can reach
        // StopDeinitTimer, which locks g_timerMu again, and one thread may not lock a std::mutex
        // twice.
        std::lock_guard<std::mutex> lock(g_timerMu);
        if (g_timer == nullptr) {
            return;
        }
    }
    AudioDeinitTimerFunc();
}
