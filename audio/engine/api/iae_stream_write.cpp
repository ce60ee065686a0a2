// IAEStreamWrite: written rtp to the switch (or, for a text-to-speech site, resampled to 48 kHz
// and queued for playback), written platform audio as one 8 ms stereo frame for the capture
// side, written rtcp to the switch; with the platform stream's playback-call statistics.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "acm_resample.h"
#include "audio_swh.h"
#include "auds_queue.h"
#include "iae_stream_data.h"
#include "iae_stream_impl.h"
#include "vyra_audio_common.h"

namespace {

constexpr uint32_t kTtsHeadType = 2u;
// Rate values are codes of the resampler and not frequencies in Hz. The processing step is in
// milliseconds: 8 ms are 128 samples at 16 kHz and 384 at 48 kHz, exactly one pool frame.
constexpr uint32_t kPcmProtocol = 18u;
constexpr uint32_t kRate16k = 1u, kRate48k = 5u;
constexpr uint32_t kTtsProcMs = 8u;

// Written by UpdateAppCallTime on each platform write and read by others through
// IAEGetAppPlayCallTime, hence atomic fields.
IAEAppPlayCallTime g_appCall;

std::once_flag g_ttsOnce;
AcmSrc *g_ttsSrcHandle = nullptr;

// Lets the resampler print into the engine log. The finished text goes through "%s" so that a
// percent sign in it is not read as a format again; text longer than the buffer is cut.
void SrcPrint(const char *format, ...)
{
    char text[AUDM_LOG_BUF_LEN];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    IAE_SLOGI("%s", text);
}

// The text-to-speech resampler, made once for the life of the library whichever thread writes
// first.
// The speech-synthesis stream has one resampler, with its history and output buffer, and any
// number of writers: one at a time runs it and copies its output.
std::mutex g_ttsMu;

// Concurrent first writers wait in call_once until the handle is set. If creation gives null, that
// result stays and is not tried again, so later speech writes return -1.
AcmSrc *TtsResampler()
{
    std::call_once(g_ttsOnce, [] {
        // The engine's allocator; an earlier registration (another task's) stays.
        (void)AcmSrc_RegMemFunc(AudioMemMalloc, AudioMemFree, SrcPrint);
        g_ttsSrcHandle = AcmSrc_Create(1u, kRate16k, kRate48k, kTtsProcMs, 2u);
    });
    return g_ttsSrcHandle;
}

bool Valid(const IAEStream *s, const void *data, uint32_t length)
{
    return s != nullptr && IAEIsStreamRecord(s) && s->inUse.load(std::memory_order_acquire) != 0u &&
           s->attr.type < IAE_STREAM_TYPE_NUM && s->attr.direct < IAE_STREAM_DIRECT_NUM && length >= 1u &&
           data != nullptr && s->channel < IAE_STREAM_CHANNEL_NUM;
}

// A node of the 8 ms pool for one frame of 384 samples per channel.
AcmQueNode *FrameNode(AcmQueMgr *mgr, uint32_t channels, const char *fn)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    // A null manager ends in the same null result as an empty pool, so callers have one check to
    // make. The caller owns the node from here and must either post it or return it, on error
    // paths too, or the pool loses it.
    AcmQueNode *node = mgr != nullptr ? AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__) : nullptr;
    if (node == nullptr) {
        IAE_SLOGE("[%s]alloc que node failed, errCode[0x%x]", fn, err);
        return nullptr;
    }
    node->channels = channels;
    node->samples = IAE_PRIM_FRAME_SAMPLES;
    return node;
}

// Resamples one block of speech to 48 kHz and queues it for playback. Returns 0 when queued, -2
// when queued but the queue is almost full, and -1 on failure. Input beyond IAE_TTS_IN_SAMPLES is
// not used, so a caller with more has to split it.
int32_t IAETTSDataToAOQue(const void *data, uint32_t length)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    AcmQueNode *node = FrameNode(mgr, 1u, __FUNCTION__);
    if (node == nullptr) {
        return -1;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmSrc *src = TtsResampler();
    bool converted = false;
    {
        std::lock_guard<std::mutex> lock(g_ttsMu);
        void *out = nullptr;
        uint32_t outSamples = 0u;
        if (src == nullptr) {
            IAE_SLOGE("g_ttsSrcHandle is null");
        } else if (length >= IAE_TTS_IN_SAMPLES * sizeof(int16_t)) {
            // Shorter writes are not read past their end: they give no output.
            (void)AcmSrc_Process(src, data, IAE_TTS_IN_SAMPLES, 1u, kRate16k, &out, &outSamples, kRate48k);
        }
        // Only an output of exactly 384 samples is accepted, as the node was labelled with that
        // count; anything else would leave part of its payload unset or overrun it.
        converted = out != nullptr && outSamples == IAE_PRIM_FRAME_SAMPLES;
        if (converted) {
            memcpy(AcmQueNodePayload(node), out, IAE_PRIM_FRAME_SAMPLES * sizeof(int16_t));
        }
    }
    if (!converted) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        IAE_SLOGE("IAEPrimHalDataToAOQue failed, len:%d", static_cast<int>(length));
        return -1;
    }
    // A successful post hands the node to the queue and it must not be touched afterwards; after a
    // failed post it still belongs here and goes back to the pool.
    uint32_t ret = AcmQuePost(mgr, node, Q_AO_OUT_TTS_F);
    if (ret != ACM_QUE_OK) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        IAE_SLOGE("[%s]AudPostQueNode failed, ret:%d", __FUNCTION__, static_cast<int>(ret));
        return -1;
    }
    // The block is already queued at this point, so neither -1 nor -2 from here on means that it
    // was dropped. With a capacity of 10, a count of 8 gives 0 and a count of 9 gives -2.
    err = ACM_QUE_ERR_UNSET;
    const uint32_t count = AcmQueGetNodeNum(mgr, Q_AO_OUT_TTS_F, &err);
    if (err != ACM_QUE_OK) {
        IAE_SLOGE("[%s]AudGetQueNodeNum failed, queErr: %d", __FUNCTION__, static_cast<int>(err));
        return -1;
    }
    // Nearly full: the caller is to slow down.
    return count + 1u < AcmQueGetCapacity(mgr, Q_AO_OUT_TTS_F) ? 0 : -2;
}

// Wall-clock time, which can be set back between two calls; UpdateAppCallTime therefore guards its
// subtractions.
uint64_t NowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Records how long a platform write took and how far its entry lies from the previous entry. The
// updates are separate relaxed stores, so a reader may see values from two neighbouring calls.
void UpdateAppCallTime(uint64_t enterUs, uint64_t exitUs)
{
    IAEAppPlayCallTime &t = g_appCall;
    constexpr auto r = std::memory_order_relaxed;
    const uint64_t prev = uint64_t{t.prevSec.load(r)} * 1000000u + t.prevUsec.load(r);
    // The first call has no predecessor (prev is 0) and a clock set back would make the unsigned
    // difference wrap, so both count as a gap of 0.
    const uint64_t gap = prev == 0u || enterUs < prev ? 0u : enterUs - prev;
    // A gap at or above the limit is recorded as 0, so a long pause does not count as a slow
    // interval. Entries 8000 us apart, if below the limit, are stored as 8000.
    const uint32_t interval = gap >= IAE_APP_CALL_GAP_LIMIT_US ? 0u : static_cast<uint32_t>(gap);
    const uint32_t duration = static_cast<uint32_t>(exitUs >= enterUs ? exitUs - enterUs : 0u);
    const uint32_t idx = t.index.load(r);
    t.durationsUs[idx].store(duration, r);
    t.intervalsUs[idx].store(interval, r);
    // The index wraps to 0 after the last entry, so the ring keeps the latest IAE_APP_CALL_RING
    // calls and the arrays are never indexed past their end.
    t.index.store(idx + 1u >= IAE_APP_CALL_RING ? 0u : idx + 1u, r);
    t.lastDurationUs.store(duration, r);
    t.lastIntervalUs.store(interval, r);
    if (duration >= IAE_APP_CALL_SLOW_US) {
        t.slowCalls.fetch_add(1u, r);
    }
    if (interval >= IAE_APP_CALL_SLOW_US) {
        t.slowIntervals.fetch_add(1u, r);
    }
    // The entry time is kept as two 32-bit parts and joined again on the next call: 12500000 us
    // becomes 12 s and 500000 us.
    t.prevSec.store(static_cast<uint32_t>(enterUs / 1000000u), r);
    t.prevUsec.store(static_cast<uint32_t>(enterUs % 1000000u), r);
    t.callCount.fetch_add(1u, r);
}

// Turns one interleaved stereo frame into the planar layout of a pool node and posts it for the
// capture side. Returns the full byte count, or -1.
int32_t IAEPrimHalDataToAIQue(const void *data, uint32_t length)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    AcmQueNode *node = FrameNode(mgr, 2u, __FUNCTION__);
    if (node == nullptr) {
        return -1;
    }
    // Exactly 384 stereo pairs of 16-bit samples (1536 bytes) are accepted, since the loop below
    // reads that much regardless of length. The node is already taken, so it goes back first.
    if (length != IAE_PRIM_WRITE_BYTES) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        IAE_SLOGE("IAEPrimHalDataToAIQue failed, len:%d", static_cast<int>(length));
        return -1;
    }
    const auto *in = static_cast<const int16_t *>(data);
    auto *out = static_cast<int16_t *>(AcmQueNodePayload(node));
    for (uint32_t i = 0; i < IAE_PRIM_FRAME_SAMPLES; ++i) {
        out[i] = in[2u * i];
        // Left fills samples 0 to 383 and right 384 to 767: input samples 2 and 3, the second
        // pair, go to positions 1 and 385.
        out[IAE_PRIM_FRAME_SAMPLES + i] = in[2u * i + 1u];
    }
    const uint32_t ret = AcmQuePost(mgr, node, Q_AI_ANDROID_PLAY_F);
    if (ret != ACM_QUE_OK) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        IAE_SLOGE("[%s]AudPostQueNode failed, ret:%d", __FUNCTION__, static_cast<int>(ret));
        return -1;
    }
    return static_cast<int32_t>(IAE_PRIM_WRITE_BYTES);
}

// Chooses the path by the head type the decoder peer reports for the slot. With no such peer, or a
// negative answer, the write fails. Type 2 goes to the speech resampler, everything else to the
// decoder through the switch.
int32_t WriteRtp(const IAEStream *s, const void *data, uint32_t length)
{
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    const int32_t head = peers.decGetSiteHeadType != nullptr ? peers.decGetSiteHeadType(s->streamIndex) : -1;
    if (head < 0) {
        return -1;
    }
    if (static_cast<uint32_t>(head) == kTtsHeadType) {
        return IAETTSDataToAOQue(data, length);
    }
    (void)AudSwhSendStream(s->attr.type, s->attr.direct, s->streamIndex, data, length, AusSwhRecvDecoderPkt,
                           s->attr.protocol == kPcmProtocol ? 1u : 0u);
    // The result of the switch is dropped, so 0 says that the packet was handed over and not that
    // it was accepted.
    return 0;
}

}  // namespace

// Points at the live statistics and not at a snapshot, so fields read one after another can belong
// to different calls.
const IAEAppPlayCallTime *IAEGetAppPlayCallTime(void)
{
    return &g_appCall;
}

// Entry point for written data, and the meaning of the result depends on the type: rtp gives 0, -1
// or -2, platform audio gives the byte count or -1, and rtcp passes on the result of the switch.
extern "C" int32_t IAEStreamWrite(IAEStream *stream, const void *data, uint32_t length)
{
    if (!Valid(stream, data, length)) {
        IAE_SLOGE("[%s]IAEStreamWrite invalid param", __FUNCTION__);
        return -1;
    }
    switch (stream->attr.type) {
        case IAE_STREAM_RTP: return WriteRtp(stream, data, length);
        case IAE_STREAM_VAD: IAE_SLOGE("[%s]IAEDataToAI is not supported", __FUNCTION__); return -1;
        case IAE_STREAM_ANDROID: {
            // The time stamps enclose the whole queueing call, and the statistics are updated for
            // failed writes as well, before the result is returned.
            const uint64_t enter = NowUs();
            const int32_t ret = IAEPrimHalDataToAIQue(data, length);
            UpdateAppCallTime(enter, NowUs());
            return ret;
        }
        case IAE_STREAM_RTCP:
            return static_cast<int32_t>(AudSwhSendStream(stream->attr.type, stream->attr.direct, stream->streamIndex,
                                                         data, length, AusSwhRecvRtcpPkt, 0u));
        default: return -1; // raw, submix and HDMI take no writes
    }
}
