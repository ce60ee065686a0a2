// IAEStreamRead: cached outgoing data, the platform's 8-channel recording frame, the stereo
// submix of the engine's output and the audio for the HDMI output.
#include <atomic>
#include <cstring>

#include "aud_clock.h"
#include "aud_pcm_dev.h"
#include "auds_queue.h"
#include "iae_impl_utils.h"
#include "iae_stream_data.h"
#include "iae_stream_impl.h"
#include "vyra_audio_common.h"

namespace {

// Capture points passed to Capture: 55 marks the 8-channel recording frame, 42 the submix and 43
// the HDMI block before it is interleaved.
constexpr uint32_t kCapPointPrim = 55u, kCapPointSubmix = 42u, kCapPointHdmi = 43u;
constexpr uint32_t kAmHdmiStream = 24u;
constexpr uint32_t kFillOk = 0xF100u;

// Both counters are independent statistics with nothing ordered around them, so relaxed adds and
// loads are enough even when several threads read streams at once.
std::atomic<uint32_t> g_primReads{0};
std::atomic<uint32_t> g_hdmiReads{0};

// Gate that IAEStreamRead passes before it touches the stream or the buffer. A zero size, a null
// buffer or a stream whose slot is not in use gives false.
bool Valid(const IAEStream *s, const void *buffer, uint32_t size)
{
    // The order matters: IAEIsStreamRecord works on the address alone, so a stray pointer is
    // turned away before inUse or attr is read through it. The acquire load pairs with the release
    // store in IAEStreamInit, so a stream seen as in use also shows the attributes written before
    // that store.
    return s != nullptr && IAEIsStreamRecord(s) && s->inUse.load(std::memory_order_acquire) != 0u &&
           s->attr.type < IAE_STREAM_TYPE_NUM && s->attr.direct < IAE_STREAM_DIRECT_NUM && size > 0u &&
           buffer != nullptr && s->channel < IAE_STREAM_CHANNEL_NUM;
}

// Hands a copy point to the capture hook of the peer table, and does nothing when no hook is
// installed. The samples argument counts values over all channels, for example 3072 for 384
// samples on 8 channels.
void Capture(uint32_t point, const void *data, uint32_t samples, uint32_t channels)
{
    // The table is fetched once and both the test and the call use that one reference, so a table
    // published in between cannot turn a tested entry into null.
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    if (peers.capWriteData != nullptr) {
        peers.capWriteData(point, data, samples, channels);
    }
}

// Polls a queue's node count every 2 ms, at most 500 times: true when it holds a node.
bool WaitForNode(AcmQueMgr *mgr, uint32_t que, const char *fn, const char *timeoutLine)
{
    // A queue error ends the wait at once, while an empty queue costs the full wait of about one
    // second (500 polls of 2 ms). True is only a snapshot: another reader can take the node first,
    // so callers still test the result of AcmQueGet.
    for (uint32_t i = 0; i < IAE_POLL_TIMES; ++i) {
        uint32_t err = ACM_QUE_ERR_UNSET;
        const uint32_t n = AcmQueGetNodeNum(mgr, que, &err);
        if (err != ACM_QUE_OK) {
            IAE_SLOGE("[%s]AudGetQueNodeNum failed, queErr: %d", fn, static_cast<int>(err));
            return false;
        }
        if (n != 0u) {
            return true;
        }
        AudClockSleepMs(IAE_POLL_SLEEP_MS);
    }
    // The caller supplies the format string, which has to take a string and then an int, in that
    // order.
    IAE_SLOGE(timeoutLine, fn, static_cast<int>(IAE_POLL_TIMES * IAE_POLL_SLEEP_MS));
    return false;
}

// One 384-sample block into channel ch of the interleaved 8-channel frame.
void PutChannel(int16_t *frame, uint32_t ch, const int16_t *block)
{
    for (uint32_t k = 0; k < IAE_PRIM_FRAME_SAMPLES; ++k) {
        // Sample k of a channel lies one whole frame step of 8 after sample k - 1: for ch 7 the
        // block goes to positions 7, 15, 23 and so on. The frame needs room for 384 x 8 values and
        // ch must stay below 8.
        frame[k * IAE_PRIM_READ_CHANNELS + ch] = block[k];
    }
}

// Takes one microphone node and copies its single block into sampleCount / 384 channels from
// firstChannel on. With 3072 samples from channel 0 all eight channels get the same block; with
// 384 from channel 7 only the last does. Returns sampleCount, or -1 when no node arrives within
// the wait.
int32_t IAEStreamReadMicToPrimHal(uint32_t sampleCount, int16_t *frame, uint32_t firstChannel)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr == nullptr ||
        !WaitForNode(mgr, Q_ANDROID_RECORD_MIC_F, __FUNCTION__, "[%s]IAEStreamRead ToPrimHal timeout, sleepTime: %d")) {
        return -1;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *mic = AcmQueGet(mgr, Q_ANDROID_RECORD_MIC_F, &err, __FILE__, __LINE__);
    if (mic == nullptr) {
        IAE_SLOGE("[%s]QID_E_ANDR_RECORD_MIC_F get node failed. errcode:[0x%x]", __FUNCTION__, err);
        return -1;
    }
    const auto *micData = static_cast<const int16_t *>(AcmQueNodePayload(mic));
    // The second condition caps the channel at 7, so a count too large for firstChannel is cut
    // short instead of writing outside the frame.
    for (uint32_t c = 0; c < sampleCount / IAE_PRIM_FRAME_SAMPLES && firstChannel + c < IAE_PRIM_READ_CHANNELS; ++c) {
        PutChannel(frame, firstChannel + c, micData);
    }
    // With the switch on, channel 7 is overwritten by the mix, so this has to come after the plain
    // copy above. The microphone node is still held here because its payload feeds the mix.
    if (IAEGetUpRecordPlaySwitch() != 0) {
        static const int16_t kSilence[IAE_PRIM_FRAME_SAMPLES] = {0};
        AcmQueNode *ref = AcmQueGet(mgr, Q_ANDROID_RECORD_REFDATA_F, &err, __FILE__, __LINE__);
        // The reference queue is not waited for: when it has no node the microphone is mixed with
        // zeros, and the read neither stalls nor fails.
        const int16_t *refData = ref != nullptr ? static_cast<const int16_t *>(AcmQueNodePayload(ref)) : kSilence;
        int16_t mixed[IAE_PRIM_FRAME_SAMPLES];
        AudMixAndGain(mixed, micData, refData, IAE_PRIM_FRAME_SAMPLES, IAE_UP_RECORDPLAY_GAIN);
        PutChannel(frame, IAE_PRIM_READ_CHANNELS - 1u, mixed);
        if (ref != nullptr && (err = AcmQueReturn(mgr, ref, __FILE__, __LINE__)) != ACM_QUE_OK) {
            IAE_SLOGE("[%s]QID_E_ANDR_RECORD_REFDATA_F return node failed. errcode:[0x%x]", __FUNCTION__, err);
        }
    }
    // The frame is already complete, so a failed return of the node is logged and the read still
    // counts as successful.
    if ((err = AcmQueReturn(mgr, mic, __FILE__, __LINE__)) != ACM_QUE_OK) {
        IAE_SLOGE("[%s]QID_E_ANDR_RECORD_MIC_F return node failed. errcode:[0x%x]", __FUNCTION__, err);
    }
    return static_cast<int32_t>(sampleCount);
}

// Takes one node without waiting and spreads its consecutive 384-sample blocks over neighbouring
// channels: 6 x 384 samples from channel 0 fill channels 0 to 5 from payload offsets 0, 384, 768
// and so on. The node must hold at least that many samples.
void IAEStreamReadChnnToPrimHal(int16_t *frame, uint32_t que, uint32_t sampleCount, uint32_t firstChannel)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    // An empty queue leaves the frame untouched, so its channels keep what was there: the zeros of
    // the caller's memset, or the microphone copy if the caller wrote one first.
    if (mgr == nullptr || AcmQueGetNodeNum(mgr, que, &err) == 0u) {
        return; // silent channels
    }
    AcmQueNode *node = AcmQueGet(mgr, que, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        IAE_SLOGE("[%s]%d get node failed. errcode:[0x%x]", __FUNCTION__, static_cast<int>(que), err);
        return;
    }
    const auto *blocks = static_cast<const int16_t *>(AcmQueNodePayload(node));
    for (uint32_t c = 0; c < sampleCount / IAE_PRIM_FRAME_SAMPLES && firstChannel + c < IAE_PRIM_READ_CHANNELS; ++c) {
        PutChannel(frame, firstChannel + c, blocks + c * IAE_PRIM_FRAME_SAMPLES);
    }
    if ((err = AcmQueReturn(mgr, node, __FILE__, __LINE__)) != ACM_QUE_OK) {
        IAE_SLOGE("[%s]que %d return node failed. errcode:[0x%x]", __FUNCTION__, static_cast<int>(que), err);
    }
}

// Builds one 8-channel frame in one of two layouts, chosen by the AEC switch on each call. A wrong
// size is refused before anything is written or counted.
int32_t IAEStreamReadToPrimHal(void *buffer, uint32_t bufferSize)
{
    // The size must match exactly, because PutChannel addresses the whole frame: 384 samples x 8
    // channels x 2 bytes are 6144 bytes.
    if (bufferSize != IAE_PRIM_READ_BYTES) {
        IAE_SLOGE("[%s]IAEStreamReadToPrimHal input paramrter illegal: bufSize:[%d]", __FUNCTION__,
                  static_cast<int>(bufferSize));
        return -1;
    }
    g_primReads.fetch_add(1u, std::memory_order_relaxed);
    // Clearing comes first because the channel readers write only the channels they have data for;
    // the others would otherwise carry old buffer contents.
    memset(buffer, 0, bufferSize);
    auto *frame = static_cast<int16_t *>(buffer);
    // AEC layout: channels 0 to 5 from the raw microphone queue, 6 from the reference queue and 7
    // from the microphone queue. The raw queue is read only after the microphone read succeeded. A
    // microphone timeout still returns a full frame, with those channels silent.
    if (IAEGetAecEnableSwitch() == 1) {
        if (IAEStreamReadMicToPrimHal(IAE_PRIM_FRAME_SAMPLES, frame, 7u) > 0) {
            IAEStreamReadChnnToPrimHal(frame, Q_ANDROID_RECORD_MIC_RAW_F, 6u * IAE_PRIM_FRAME_SAMPLES, 0u);
        }
        IAEStreamReadChnnToPrimHal(frame, Q_ANDROID_RECORD_REFDATA_F, IAE_PRIM_FRAME_SAMPLES, 6u);
        return static_cast<int32_t>(IAE_PRIM_READ_BYTES);
    }
    // Plain layout: the microphone goes to all eight channels, and then channel 6 is replaced by
    // the auxiliary queue if it holds a node. Here a microphone failure fails the whole read,
    // unlike in the AEC layout.
    if (IAEStreamReadMicToPrimHal(IAE_PRIM_READ_CHANNELS * IAE_PRIM_FRAME_SAMPLES, frame, 0u) <= 0) {
        return -1;
    }
    IAEStreamReadChnnToPrimHal(frame, Q_ANDROID_RECORD_AUX_F, IAE_PRIM_FRAME_SAMPLES, 6u);
    Capture(kCapPointPrim, frame, IAE_PRIM_READ_CHANNELS * IAE_PRIM_FRAME_SAMPLES, IAE_PRIM_READ_CHANNELS);
    return static_cast<int32_t>(IAE_PRIM_READ_BYTES);
}

uint32_t Fill(uint32_t port, void *data, uint32_t bytes, uint32_t rateCode)
{
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    // Without an installed filler the result is a code other than kFillOk, so callers treat it
    // like any other failed fill.
    return peers.aoFillOutput != nullptr ? peers.aoFillOutput(port, data, bytes, rateCode, 1u) : 0xF104u;
}

// Reads format and rate from slot 0 of the outgoing submix record, not from the stream the caller
// passed. Stereo is left as two consecutive blocks, left then right, and is not interleaved. Every
// failure returns 0, by which time the left part may already be in the buffer.
int32_t IAEStreamReadToSubmixHal(void *buffer, uint32_t bufferSize)
{
    const IAEStream *rec = IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_SUBMIX, 0u);
    const uint32_t rate = rec->attr.sampleFreq;
    const uint32_t channels = rec->attr.channels;
    // At 44100 Hz, 8 ms would be 352.8 samples, so 10 ms is used to get a whole 441. At 48000 Hz,
    // 8 ms gives 384.
    const uint32_t frameMs = rate == 44100u ? 10u : 8u;
    if (channels != 1u && channels != 2u) {
        IAE_SLOGE("[%s]error channels:%d", "IAESIniteSubmixMatrixOutput", static_cast<int>(channels));
        return 0;
    }
    // Computed in 64 bits so that a large rate cannot wrap and slip under the size test below.
    // Stereo at 48000 Hz gives 8 x 48000 x 2 x 2 / 1000 = 1536 bytes, or 768 per channel.
    const uint64_t bytes64 = uint64_t{frameMs} * rate * channels * 2u / 1000u;
    // The frame is written into the caller's buffer: one that cannot hold it is refused.
    if (bytes64 > bufferSize) {
        IAE_SLOGE("[%s]readDataLen[%u] out of range[%u]", __FUNCTION__, static_cast<uint32_t>(bytes64), bufferSize);
        return 0;
    }
    const auto bytes = static_cast<uint32_t>(bytes64);
    const uint32_t perChannel = bytes / channels;
    const uint32_t rateCode = AudioGetIdxBySampleRate(rate);
    uint8_t *out = static_cast<uint8_t *>(buffer);
    uint32_t r = Fill(IAE_SUBMIX_OUT_PORT_L, out, perChannel, rateCode);
    if (r != kFillOk) {
        IAE_SLOGE("[%s]AudAoGetQueData SUBMIX_L failed, return: 0x%x", __FUNCTION__, r);
        return 0;
    }
    if (channels == 2u) {
        r = Fill(IAE_SUBMIX_OUT_PORT_R, out + perChannel, perChannel, rateCode);
        if (r != kFillOk) {
            IAE_SLOGE("[%s]AudAoGetQueData SUBMIX_R  failed, return: 0x%x", __FUNCTION__, r);
            return 0;
        }
    } else {
        // For mono the right port is fetched into a stack array of fixed size, so the length is
        // checked against that array before the fill writes to it.
        if (bytes > IAE_SUBMIX_SCRATCH_BYTES) {
            IAE_SLOGE("[%s]readDataLen[%d] out of range[%u]", __FUNCTION__, static_cast<int>(bytes),
                      IAE_SUBMIX_SCRATCH_BYTES);
            return 0;
        }
        int16_t scratch[IAE_SUBMIX_SCRATCH_BYTES / 2u];
        r = Fill(IAE_SUBMIX_OUT_PORT_R, scratch, perChannel, rateCode);
        if (r != kFillOk) {
            IAE_SLOGE("[%s]AudAoGetQueData SUBMIX_R  failed, return: 0x%x", __FUNCTION__, r);
            return 0;
        }
        auto *mono = static_cast<int16_t *>(buffer);
        // The left block already in the caller's buffer is both an input and the destination of
        // the mix. The count is in samples: 768 bytes are 384 values.
        AudMixAndGain(mono, mono, scratch, perChannel / 2u, IAE_SUBMIX_MONO_GAIN);
    }
    Capture(kCapPointSubmix, buffer, bytes / 2u, channels);
    return static_cast<int32_t>(bytes);
}

// Takes one planar node and writes it interleaved. After the size test it always returns the full
// frame length, with silence standing in for a timeout, an absent queue manager or a channel count
// of zero.
int32_t IAEStreamReadHdmiToHdmiHal(void *buffer, uint32_t bufferSize)
{
    // Counted before the size test, so refused calls are included, whereas g_primReads counts only
    // calls with the right size.
    g_hdmiReads.fetch_add(1u, std::memory_order_relaxed);
    // The frame is 1536 bytes: a smaller buffer is refused.
    if (bufferSize < IAE_HDMI_READ_BYTES) {
        IAE_SLOGE("[%s]IAEStreamReadHdmiToHdmiHal bufSize[%u] below %u", __FUNCTION__, bufferSize, IAE_HDMI_READ_BYTES);
        return -1;
    }
    // Every failure below plays silence, never what the buffer held before.
    memset(buffer, 0, IAE_HDMI_READ_BYTES);
    const uint32_t d = IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_HDMI, 0u)->attr.channels;
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    const uint32_t que = peers.amGetStreamQueId != nullptr ? peers.amGetStreamQueId(kAmHdmiStream) : uint32_t{AUDS_QUE_NUM};
    AcmQueMgr *mgr = AudGetSysQueMgr();
    // A zero channel count must be caught here because it is the divisor for the block length
    // further down.
    if (mgr == nullptr || d == 0u ||
        !WaitForNode(mgr, que, __FUNCTION__, "[%s]IAEStreamRead ToHdmiHal timeout, sleepTime: %d")) {
        return static_cast<int32_t>(IAE_HDMI_READ_BYTES);
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, que, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        IAE_SLOGE("[%s]qid get node failed. errcode:[0x%x]", __FUNCTION__, err);
        return static_cast<int32_t>(IAE_HDMI_READ_BYTES);
    }
    const auto *planar = static_cast<const int16_t *>(AcmQueNodePayload(node));
    Capture(kCapPointHdmi, planar, IAE_HDMI_READ_BYTES / 2u, d);
    // The 768 samples of the frame are divided among d channels: 384 each for two, 96 each for
    // eight. For a count that does not divide evenly, such as 5, each gets 153 and the last 3
    // samples stay zero from the memset.
    const uint32_t perBlock = (IAE_HDMI_READ_BYTES / 2u) / d;
    auto *out = static_cast<int16_t *>(buffer);
    for (uint32_t c = 0; c < d; ++c) {
        for (uint32_t k = 0; k < perBlock; ++k) {
            // With two channels, planar samples 0 and 384 become output samples 0 and 1, the first
            // left and right pair.
            out[k * d + c] = planar[c * perBlock + k];
        }
    }
    if ((err = AcmQueReturn(mgr, node, __FILE__, __LINE__)) != ACM_QUE_OK) {
        IAE_SLOGE("[%s]QID:[0x%x] return node failed. errcode:[0x%x]", __FUNCTION__, que, err);
    }
    return static_cast<int32_t>(IAE_HDMI_READ_BYTES);
}

}  // namespace

// Number of recording reads that had the right size, whether or not they then delivered audio.
uint32_t IAEGetPrimHalReadCount(void)
{
    return g_primReads.load(std::memory_order_relaxed);
}

uint32_t IAEGetHdmiReadCount(void)
{
    return g_hdmiReads.load(std::memory_order_relaxed);
}

// Entry point that picks the reader by stream type; direction plays no part in the choice. The
// result is a byte count or -1 for the recording and HDMI paths, while the submix path reports
// failure as 0.
extern "C" int32_t IAEStreamRead(IAEStream *stream, void *buffer, uint32_t bufferSize)
{
    if (!Valid(stream, buffer, bufferSize)) {
        IAE_SLOGE("[%s]IAEStreamRead invalid param", __FUNCTION__);
        return -1;
    }
    switch (stream->attr.type) {
        case IAE_STREAM_ANDROID: return IAEStreamReadToPrimHal(buffer, bufferSize);
        case IAE_STREAM_SUBMIX: return IAEStreamReadToSubmixHal(buffer, bufferSize);
        case IAE_STREAM_HDMI: return IAEStreamReadHdmiToHdmiHal(buffer, bufferSize);
        // The remaining types, raw, rtp, vad and rtcp, are served from the cache entry of their
        // type and channel.
        default: return IAEReadFromCache(stream->attr.type, stream->channel, buffer, bufferSize);
    }
}
