// Output delivery: each routed port's frame into its output queue once per period, and the
// library's device reads out of those queues at the device's rate.
#include <pthread.h>

#include <cstring>

#include "acm_queue.h"
#include "aud_msg_ids.h"
#include "auds_ao_internal.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "iae_stream_impl.h"
#include "aud_engine_msg.h"

namespace audao {
namespace {

// FillData empties a queue that holds more than this before it posts. With 17 frames waiting they
// all go and the new one stands alone; with 16 waiting it simply becomes the 17th.
constexpr uint32_t kMaxQueued = 16u;
// Consecutive FillDataToQue passes a port must stay at or above its threshold before frames are
// dropped. A single pass below the threshold starts the count again from zero.
constexpr uint32_t kBacklogLimit = 1000u;
// Input block of the 44.1 kHz path. It is a quarter of the ring, so whenever Read44k still needs
// data (fewer than 480 held) more than 1440 places are free.
constexpr uint32_t kStageSamples = 480u;
// This and the next three are queue ids that OutQueueOf returns as they stand; they are not port
// numbers. Port 35 goes to queue 11, while port 11 goes to Q_AO_OUT_RCA1_L_F + 4.
constexpr uint32_t kQueAndroidRecordMic = 11u;
constexpr uint32_t kQueSubmixL = 15u;
constexpr uint32_t kQueSubmixR = 16u;
constexpr uint32_t kQueScoOutL = 18u;

// One watched port and the queue depth from which a pass counts as backlogged. Ports without a row
// have no gradual dropping; only the kMaxQueued limit in FillData bounds their queues.
struct BacklogRow {
    uint32_t port;
    uint32_t threshold;
};
const BacklogRow kBacklog[] = {{11, 2}, {12, 2}, {27, 2}, {28, 2}, {29, 2}, {30, 2}, {0, 2}, {1, 2},
                               {2, 2},  {40, 2}, {41, 2}, {19, 3}, {20, 3}, {42, 3}, {43, 3}};

// The queue error is discarded, so callers decide on the returned count alone.
uint32_t Waiting(AcmQueMgr *mgr, uint32_t queue)
{
    uint32_t err = 0u;
    return AcmQueGetNodeNum(mgr, queue, &err);
}

// Takes one node from the queue and hands it back to the manager, which lets the pool reuse it. An
// empty queue is left as it is.
void DropOldest(AcmQueMgr *mgr, uint32_t queue)
{
    uint32_t err = 0u;
    AcmQueNode *node = AcmQueGet(mgr, queue, &err, __FILE__, __LINE__);
    if (node != nullptr) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
}

// Moves one port frame into a pool node and posts it. The node belongs to this function from the
// get until the post succeeds; after that the reader of the queue has to return it.
uint32_t FillData(uint32_t queue, const int16_t *data, uint32_t pool)
{
    if (data == nullptr) {
        AO_CHECK_PTR("AudAoFillData", "data");
        return AUDAO_ERR_PARAM;
    }
    // Both ids are checked before the manager sees them. AUDAO_NO_QUEUE is filtered earlier, in
    // FillDataToQue.
    if (queue >= AUDS_QUE_NUM || pool >= AUDS_QUE_NUM) {
        AO_LOGE("[%s]Invalid Dst Queue ID, Send To AI MIX Failed! dstQue[0x%x]", "AudAoFillData", queue);
        return AUDAO_ERR_FAIL;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    // A reader that has stopped would otherwise let this queue hold on to more and more pool
    // nodes. Clearing everything also brings the delay down at once instead of one frame at a
    // time.
    if (Waiting(mgr, queue) > kMaxQueued) {
        (void)AcmQueClear(mgr, queue, __FILE__, __LINE__);
    }
    uint32_t err = 0u;
    AcmQueNode *node = AcmQueGet(mgr, pool, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AO_LOGE("[%s]Get Que Node From Empty Que Failed! srcQueId[%u] queErr[0x%x] dstQue[%#x]", "AudAoFillData",
                pool, err, queue);
        return AUDAO_ERR_MATRIX;
    }
    // Read once, so that the sample count stored in the node and the number of bytes copied agree
    // even if another thread changes the frame length meanwhile.
    const uint32_t n = Info().frameLen.load();
    node->channels = 1u;
    node->user1 = Info().rateIdx.load();
    // The device reads hand this value back to their caller as engineValue.
    node->user2 = 2u;
    node->samples = n;
    std::memcpy(AcmQueNodePayload(node), data, n * sizeof(int16_t));
    const uint32_t ret = AcmQuePost(mgr, node, queue);
    // A failed post leaves the node here, so it must go back to the manager or the pool would lose
    // one node per failure.
    if (ret != ACM_QUE_OK) {
        AO_LOGE("[%s]Post Data To Que Failed! dstQue[0x%x] ret[0x%x]", "AudAoFillData", queue, ret);
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return AUDAO_ERR_MATRIX;
    }
    return 0u;
}

// The library reads from one thread, ports in ascending order within a period.
void CheckCaller(uint32_t port)
{
#ifndef NDEBUG
    // The first caller swaps its id into fillThread while that is still 0. On a failed exchange,
    // expected holds the id already stored, so the second test tells the same thread from a
    // different one. A mismatch is only logged; the read goes on.
    AoInfo &t = Info();
    const uint64_t self = static_cast<uint64_t>(pthread_self());
    uint64_t expected = 0u;
    if (!t.fillThread.compare_exchange_strong(expected, self) && expected != self) {
        AO_LOGE("[%s]Device read from a second thread, port[%u]", "AudFillOutput", port);
    }
#else
    (void)port;
#endif
}

// The frame resampled to the device rate: 0, or 1 when no resampler fits.
uint32_t SrcProcess(uint32_t port, const int16_t *in, uint32_t inSamples, const int16_t **out,
                    uint32_t *outSamples, uint32_t devRate)
{
    static const uint32_t kHz[] = {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u, 192000u};
    // Also keeps devRate inside the eight-entry table that the error message below indexes.
    if (devRate >= 8u) {
        return 1u;
    }
    DevRead &d = Info().dev[port];
    // Each port keeps its resampler between calls, since a resampler carries filter history from
    // block to block. It is replaced only when the device asks for another rate.
    if (d.src == nullptr || d.srcRate != devRate) {
        if (d.src != nullptr) {
            AcmSrc_Delete(d.src);
        }
        d.src = AcmSrc_Create(1u, Info().rateIdx.load(), devRate, 10u, 2u);
        d.srcRate = devRate;
        // srcRate is already set here, but the null src makes the next call try the creation
        // again.
        if (d.src == nullptr) {
            AO_LOGE("[%s]Ao Src Not Support Samplerate %d to %d .", "AudOutPutSrcProcess",
                    static_cast<int>(kHz[Info().rateIdx.load()]), static_cast<int>(kHz[devRate]));
            return 1u;
        }
    }
    uint32_t produced = 0u;
    void *res = nullptr;
    // The result is passed on by pointer and not copied. Callers must copy it out before this
    // port's resampler runs again or is deleted.
    const uint32_t r = AcmSrc_Process(d.src, in, inSamples, 1u, Info().rateIdx.load(), &res, &produced, devRate);
    if (r != 0u || res == nullptr) {
        AO_LOGE("[%s]Ao To Adapt Src Faile:0x%x", "AudOutPutSrcProcess", r);
        return 1u;
    }
    *out = static_cast<const int16_t *>(res);
    *outSamples = produced;
    return 0u;
}

// Copies the smaller of the frame and the request, so neither buffer is overrun. For example, 441
// samples are 882 bytes; a request for 800 bytes gets the first 400 samples and the rest is not
// kept.
uint32_t CopyOut(AoGetDataRequest *req, const int16_t *src, uint32_t samples)
{
    const uint32_t bytes = samples * 2u < req->bytes ? samples * 2u : req->bytes;
    std::memcpy(req->buffer, src, bytes);
    return AUDAO_HAL_OK;
}

// Used whenever the device rate equals the engine's current rate index, whatever that rate is. One
// node serves one read, without resampling.
uint32_t Read48k(AcmQueMgr *mgr, uint32_t queue, AoGetDataRequest *req)
{
    uint32_t err = 0u;
    AcmQueNode *node = AcmQueGet(mgr, queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUDAO_HAL_NO_DATA;
    }
    req->engineValue = node->user2;
    req->reserved = node->samples;
    // The copy has to come before the return below, because the payload may be reused as soon as
    // the node is back with the manager.
    const uint32_t ret = CopyOut(req, static_cast<int16_t *>(AcmQueNodePayload(node)), node->samples);
    (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    return ret;
}

// 44.1 kHz devices: frames gather in the port's ring until 10 ms are there, and 10 ms at a time
// go through the resampler (480 in, 441 out).
uint32_t Read44k(AcmQueMgr *mgr, uint32_t port, uint32_t queue, AoGetDataRequest *req)
{
    DevRead &d = Info().dev[port];
    // Frames of 384 samples show why the ring is needed. The first read takes two nodes (768) and
    // leaves 288; the next three take one node each and leave 192, 96 and 0. Five nodes thus feed
    // four reads of 480.
    while (d.filled < kStageSamples) {
        uint32_t err = 0u;
        AcmQueNode *node = AcmQueGet(mgr, queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            // What has been gathered so far stays in the ring, so the next read goes on from there
            // and no samples are lost.
            return AUDAO_HAL_NO_DATA;
        }
        // A frame that does not fit is skipped whole instead of being cut. Its node is still
        // returned below, and the read ends with AUDAO_HAL_TOO_FEW because n is 0; an empty node
        // ends the same way.
        const uint32_t n = node->samples <= kRingSamples - d.filled ? node->samples : 0u;
        const auto *pcm = static_cast<const int16_t *>(AcmQueNodePayload(node));
        for (uint32_t i = 0; i < n; ++i) {
            // Both indices stay below kRingSamples and wrap by modulo. With writeIdx 1800 and a
            // frame of 384, the first 120 samples fill the end and the other 264 go to the start.
            d.ring[(d.writeIdx + i) % kRingSamples] = pcm[i];
        }
        d.writeIdx = (d.writeIdx + n) % kRingSamples;
        d.filled += n;
        req->engineValue = node->user2;
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        if (n == 0u) {
            return AUDAO_HAL_TOO_FEW;
        }
    }
    // The resampler needs one contiguous block, which the ring cannot give when the block crosses
    // its end.
    int16_t stage[kStageSamples];
    for (uint32_t i = 0; i < kStageSamples; ++i) {
        stage[i] = d.ring[(d.readIdx + i) % kRingSamples];
        d.ring[(d.readIdx + i) % kRingSamples] = 0;
    }
    d.readIdx = (d.readIdx + kStageSamples) % kRingSamples;
    // The block has left the ring before the resampler runs. If that fails, these 10 ms are lost
    // and the caller plays silence for them.
    d.filled -= kStageSamples;
    const int16_t *out = nullptr;
    uint32_t produced = 0u;
    if (SrcProcess(port, stage, kStageSamples, &out, &produced, kRate44k) != 0u) {
        return AUDAO_HAL_TOO_FEW;
    }
    req->reserved = produced;
    return CopyOut(req, out, produced);
}

// For rates that are neither the engine's own nor 44.1 kHz. One node is resampled per read and
// nothing is carried over here except the resampler's own state.
uint32_t ReadOther(AcmQueMgr *mgr, uint32_t port, uint32_t queue, AoGetDataRequest *req)
{
    uint32_t err = 0u;
    AcmQueNode *node = AcmQueGet(mgr, queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUDAO_HAL_NO_DATA;
    }
    const int16_t *out = nullptr;
    uint32_t produced = 0u;
    const uint32_t samples = node->samples <= AUDAO_PORT_BUF_SAMPLES ? node->samples : AUDAO_PORT_BUF_SAMPLES;
    // The resampler reads straight from the node's payload, so the node may be returned only after
    // this call.
    const uint32_t r = SrcProcess(port, static_cast<int16_t *>(AcmQueNodePayload(node)), samples, &out, &produced,
                                  req->sampleRateIdx);
    req->engineValue = node->user2;
    (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    if (r != 0u) {
        return AUDAO_HAL_TOO_FEW;
    }
    req->reserved = produced;
    return CopyOut(req, out, produced);
}

// Relies on the four speaker ports having consecutive numbers from L_LOW to R_HIGH.
bool IsSpeakerPort(uint32_t port)
{
    return port >= AUD_OUTPUT_E_SPK_L_LOW && port <= AUD_OUTPUT_E_SPK_R_HIGH;
}

// Copies n samples of the playing signal from the play position into the block.
void TakeUltra(UltraPlay &u, uint32_t at, uint32_t n)
{
    std::memcpy(u.frame + at, u.bufPlaying + u.playPos, n * sizeof(int16_t));
}

// Makes the handed-over signal the playing one, under the lock that AudAoUltraSetSignal holds
// while it writes. A length of 0, the state after ResetUltra, falls back to the full buffer, so
// periodSamples is never 0 and can be used as a divisor.
void SwapUltra(UltraPlay &u)
{
    std::lock_guard<std::mutex> lock(u.mu);
    std::memcpy(u.bufPlaying, u.bufGenerated, sizeof(u.bufPlaying));
    u.periodSamples = u.generatedSamples != 0u ? u.generatedSamples : AUDAO_ULTRA_MAX_SAMPLES;
}

// The next block of the ultrasonic signal, fetched once per period on the SPK_L_LOW read.
void FetchUltraBlock(UltraPlay &u)
{
    const uint32_t n = AUDAO_FRAME_LEN;
    // At the start of a loop nothing is cut short, so a new signal can take over at once. The flag
    // is cleared before the copy: a hand-over that arrives in between raises it again and is
    // picked up later.
    if (u.changed.load() != 0u && u.playPos == 0u) {
        u.changed.store(0u);
        SwapUltra(u);
    }
    const uint32_t period = u.periodSamples;
    const uint32_t left = period - u.playPos;
    // The signal ends inside this block. With a period of 1000 and a play position of 960, 40
    // samples are left and 440 places of a 480-sample block remain to be filled.
    if (left < n) {
        TakeUltra(u, 0u, left);
        // The old signal finishes, the rest of the block is silent, and the new signal starts with
        // the next block, so the two never meet within one block.
        if (u.changed.load() != 0u || u.quietChanged.load() != 0u) {
            std::memset(u.frame + left, 0, (n - left) * sizeof(int16_t));
            SwapUltra(u);
            u.playPos = 0u;
            u.changed.store(0u);
            u.quietChanged.store(0u);
        } else {
            // The signal loops: the block goes on from its start.
            uint32_t at = left;
            u.playPos = 0u;
            // A signal shorter than the block may go round several times. With a period of 200 and
            // 40 samples left, the passes take 200, 200 and 40, and the play position ends at 40.
            while (at < n) {
                const uint32_t take = n - at < u.periodSamples ? n - at : u.periodSamples;
                TakeUltra(u, at, take);
                at += take;
                // A pass that takes the whole signal leaves the position at 0, not at
                // periodSamples, which keeps playPos below the period for the next call.
                u.playPos = take % u.periodSamples;
            }
        }
    } else {
        TakeUltra(u, 0u, n);
        u.playPos = (u.playPos + n) % period;
    }
    // Scaling is done in the block and not in bufPlaying, which is read again on every loop. A
    // full-scale 32767 becomes 4915.
    for (uint32_t i = 0; i < n; ++i) {
        // 0.15 of the stored amplitude, truncated toward zero.
        const int32_t v = static_cast<int32_t>(u.frame[i] * 0.15);
        u.frame[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
}

// Adds the period's ultrasonic block to a speaker read; true when it was added.
bool MixUltra(uint32_t port, AoGetDataRequest *req)
{
    AoInfo &t = Info();
    UltraPlay &u = t.ultra;
    const bool sending = u.codeSet.load() != 0u && u.sendConfig.load() != 0u;
    // A pending quiet hand-over activates mixing even while bSpkQuiet is set. A normal hand-over
    // or running transmission needs bSpkQuiet to be 0, and transmission needs both codeSet and
    // sendConfig.
    const bool active = u.quietChanged.load() != 0u ||
                        (t.bSpkQuiet.load(std::memory_order_relaxed) == 0u && (sending || u.changed.load() != 0u));
    if (!active || !IsSpeakerPort(port)) {
        return false;
    }
    // A 48 kHz signal cannot ride on a read at another rate: it would arrive at the wrong
    // frequency (and above half of a 44.1 kHz rate it cannot be carried at all).
    if (req->sampleRateIdx != kRate48k) {
        // Logged once and then held back until ResetUltra, because this path can run on each
        // speaker read.
        if (u.rateLogged == 0u) {
            u.rateLogged = 1u;
            AO_LOGW("[%s]Ultra code not mixed into port[%u] at rate[%u]", "AudFillOutput", port, req->sampleRateIdx);
        }
        return false;
    }
    // Only this port advances the signal. The other three speaker ports add the same block, so
    // they depend on SPK_L_LOW being read first in a period, which the ascending port order gives.
    if (port == AUD_OUTPUT_E_SPK_L_LOW) {
        FetchUltraBlock(u);
    }
    auto *dst = static_cast<int16_t *>(req->buffer);
    const uint32_t n = req->bytes / 2u < AUDAO_FRAME_LEN ? req->bytes / 2u : AUDAO_FRAME_LEN;
    for (uint32_t i = 0; i < n; ++i) {
        // The sum is formed in 32 bits and clamped: 30000 + 4915 gives 34915, which is stored as
        // 32767 instead of wrapping to a negative value.
        const int32_t v = dst[i] + u.frame[i];
        dst[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return true;
}

}  // namespace

// Returns the playback to its start state. The lock covers the sender's buffer, but playPos, frame
// and rateLogged belong to the device read, which does not take the lock for them.
void ResetUltra()
{
    UltraPlay &u = Info().ultra;
    std::lock_guard<std::mutex> lock(u.mu);
    std::memset(u.bufGenerated, 0, sizeof(u.bufGenerated));
    std::memset(u.bufPlaying, 0, sizeof(u.bufPlaying));
    std::memset(u.frame, 0, sizeof(u.frame));
    u.generatedSamples = 0u;
    u.periodSamples = AUDAO_ULTRA_MAX_SAMPLES;
    u.playPos = 0u;
    u.changed.store(0u);
    u.quietChanged.store(0u);
    u.codeSet.store(0u);
    u.sendConfig.store(0u);
    u.rateLogged = 0u;
}

// The single port-to-queue mapping, used by FillDataToQue to post and by AudFillOutput to read, so
// both ends stay in step. Each range depends on its queue ids being consecutive in port order:
// port 29 gives Q_AO_OUT_SPK_L_LOW_F + 2.
uint32_t OutQueueOf(uint32_t port)
{
    if (port <= 4u) {
        return Q_AO_OUT_MAINOUT_L_F + port;
    }
    if (port == 6u) {
        return Q_AO_OUT_LOCAL_AUXOUT_F;
    }
    if (port >= 7u && port <= 24u) {
        return Q_AO_OUT_RCA1_L_F + (port - 7u);
    }
    if (port == 25u || port == 26u) {
        return Q_AO_OUT_USB_SPK_L_F + (port - 25u);
    }
    if (port >= 27u && port <= 30u) {
        return Q_AO_OUT_SPK_L_LOW_F + (port - 27u);
    }
    if (port >= 31u && port <= 34u) {
        return Q_AO_OUT_UAC_L_F + (port - 31u);
    }
    if (port == 35u) {
        return kQueAndroidRecordMic;
    }
    if (port >= 38u && port <= 41u) {
        return Q_AO_OUT_BYOM_L_F + (port - 38u);
    }
    if (port == 42u || port == 43u) {
        return Q_AO_OUT_PC_UAC_L_F + (port - 42u);
    }
    if (port == 85u) {
        return kQueSubmixL;
    }
    if (port == 86u) {
        return kQueSubmixR;
    }
    if (port == 89u) {
        return kQueScoOutL;
    }
    // ANDROID_HDMI_L/R: this client has no platform HDMI stream, so no queue (never a decode
    // queue); ANDROID_R, ALL, the streams, SOFT_JBXA and COMPOUND have none either.
    return AUDAO_NO_QUEUE;
}

// Posts a frame for each port that has a queue, a non-zero map and its used flag set. One port's
// failure is logged and the loop goes on, so the others still get their frame.
void FillDataToQue()
{
    AoInfo &t = Info();
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr == nullptr) {
        return;
    }
    // The node pool follows the frame index: index 0 draws from the 8 ms pool, any other from the
    // 10 ms pool.
    const uint32_t pool = t.frameIdx.load() == 0u ? static_cast<uint32_t>(Q_RAW_DATA_8MS_E)
                                                  : static_cast<uint32_t>(Q_RAW_DATA_10MS_E);
    for (uint32_t port = 0; port < AUDAO_OUT_PORT_NUM; ++port) {
        const uint32_t queue = OutQueueOf(port);
        if (queue == AUDAO_NO_QUEUE || AudAoGetOutPortMap(port) == 0u || AudAoGetOutPortUsed(port) == 0u) {
            continue;
        }
        for (const BacklogRow &row : kBacklog) {
            if (row.port != port) {
                continue;
            }
            uint32_t &counter = t.backlogCount[port];
            counter = Waiting(mgr, queue) >= row.threshold ? counter + 1u : 0u;
            // Not reset by the drop: while the backlog lasts every period drops one frame.
            if (counter >= kBacklogLimit) {
                // The drop comes just before this pass posts its own frame, so a queue that is not
                // being read stays level instead of growing.
                DropOldest(mgr, queue);
            }
        }
        const uint32_t ret = FillData(queue, t.portBuf[port], pool);
        if (ret != 0u) {
            AO_LOGE("[%s]AoFillData Failed, queNum = %u, ret = 0x%x", "AoFillDataToQue", queue, ret);
        }
    }
}

// Deletes every port's resampler and empties the rings directly, without a lock, so no device read
// may be running. While reads run, AudAoResetDevSrc is the way to reset a port.
void ResetDevReads()
{
    for (DevRead &d : Info().dev) {
        if (d.src != nullptr) {
            AcmSrc_Delete(d.src);
        }
        d = DevRead();
    }
}

}  // namespace audao

using namespace audao;

// Serves one device read: applies a pending port reset, takes data by the path that fits the rate,
// fills with silence on failure, and finally adds the ultrasonic block.
extern "C" int32_t AudFillOutput(uint32_t equipment, AoGetDataRequest *request, uint32_t queueDepth)
{
    if (equipment >= AUDAO_OUT_PORT_NUM) {
        return static_cast<int32_t>(AUDAO_HAL_BAD_PARAM);
    }
    if (request == nullptr || request->buffer == nullptr) {
        AO_CHECK_PTR("AudFillOutput", "outDataPtr->data");
        return static_cast<int32_t>(AUDAO_HAL_NULL);
    }
    CheckCaller(equipment);
    // The reset is carried out here, on the reading thread, so that the resampler is never deleted
    // while it is in use. The exchange takes the request and clears it in one step, so one request
    // gives one reset.
    if (Info().devReset[equipment].exchange(0u) != 0u) {
        DevRead &d = Info().dev[equipment];
        if (d.src != nullptr) {
            AcmSrc_Delete(d.src);
        }
        d = DevRead();
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    const uint32_t queue = OutQueueOf(equipment);
    // Also the result when there is no queue manager, the port has no queue, or fewer than
    // queueDepth frames are waiting. In those cases nothing is taken from the queue.
    uint32_t ret = AUDAO_HAL_TOO_FEW;
    if (mgr != nullptr && queue != AUDAO_NO_QUEUE && Waiting(mgr, queue) >= queueDepth) {
        const uint32_t rate = request->sampleRateIdx;
        if (rate == Info().rateIdx.load()) {
            ret = Read48k(mgr, queue, request);
        } else if (rate == kRate44k) {
            ret = Read44k(mgr, equipment, queue, request);
        } else {
            ret = ReadOther(mgr, equipment, queue, request);
        }
    }
    if (ret != AUDAO_HAL_OK) {
        // The whole request is zeroed, so the device plays silence and not old buffer contents. It
        // must precede MixUltra, which adds to what the buffer holds.
        std::memset(request->buffer, 0, request->bytes);
    }
    // Once the signal has been added the buffer has something to play, so the read reports success
    // even if there was no audio beneath it.
    if (MixUltra(equipment, request)) {
        return static_cast<int32_t>(AUDAO_HAL_OK);
    }
    return static_cast<int32_t>(ret);
}

// Hands over the next signal. The device read swaps it in at a boundary of the playing one; a
// second call before that swap replaces the first signal.
extern "C" uint32_t AudAoUltraSetSignal(const int16_t *samples, uint32_t count, uint32_t quiet)
{
    if (samples == nullptr || count == 0u || count > AUDAO_ULTRA_MAX_SAMPLES) {
        return AUDAO_ERR_PARAM;
    }
    UltraPlay &u = Info().ultra;
    {
        std::lock_guard<std::mutex> lock(u.mu);
        // SwapUltra copies the full buffer, so the part beyond count is zeroed to leave no remains
        // of a longer earlier signal.
        std::memset(u.bufGenerated, 0, sizeof(u.bufGenerated));
        std::memcpy(u.bufGenerated, samples, count * sizeof(int16_t));
        u.generatedSamples = count;
    }
    (quiet != 0u ? u.quietChanged : u.changed).store(1u);
    return 0u;
}

extern "C" void AudAoUltraSetSending(uint32_t codeSet, uint32_t sendConfig)
{
    Info().ultra.codeSet.store(codeSet);
    Info().ultra.sendConfig.store(sendConfig);
}

namespace {

// Assembles the value byte by byte, lowest first, so neither the buffer's alignment nor the host's
// byte order matters: 10 27 00 00 in hex gives 10000.
uint32_t ReadU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Little-endian 16-bit samples into the port's buffer; the bytes FE FF become -2. The caller makes
// sure that both the frame and the port buffer hold the given number of samples.
void SetPortData(uint32_t port, const uint8_t *bytes, uint32_t samples)
{
    int16_t *dst = Info().portBuf[port];
    for (uint32_t i = 0; i < samples; ++i) {
        dst[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2u * i] | (bytes[2u * i + 1u] << 8)));
    }
}

constexpr uint32_t kPortHdmi1L = 17u;
constexpr uint32_t kPortHdmi1R = 18u;
constexpr uint32_t kPortUacL = 31u;
constexpr uint32_t kPortUacR = 32u;

// A plug-in PC that sends only silence while the USB-audio queues back up: after 1000 silent
// frames those queues are emptied whenever they hold more than 4, which bounds their latency.
// Silent is an RMS below about 163 (-46 dBFS) on both halves; the meter's shifted level, ten
// times the decimal logarithm plus 24, is then below 1.
void WatchOpsSilence()
{
    constexpr int32_t kSilentLevel = 1;
    constexpr uint32_t kSilentFrames = 1000u, kQueuedMax = 4u, kReportFrames = 11250u, kHalfSamples = 384u;
    AoInfo &t = Info();
    int32_t level[2] = {};
    for (uint32_t k = 0; k < 2u; ++k) {
        AudVolInfo &m = t.opsMeter[k];
        m.frames = 1u;
        (void)AudVolumeCalc(&m, t.portBuf[kPortUacL + k], kHalfSamples);
        level[k] = m.shiftedLevel;
        // Summed in 64 bits over the report interval; the log line prints the last level and then
        // the average for each half.
        t.opsVolSum[k] += level[k];
    }
    if (level[0] < kSilentLevel && level[1] < kSilentLevel) {
        ++t.opsSilentFrames;
        AcmQueMgr *mgr = AudGetSysQueMgr();
        // The silent count is not reset by the clearing, so from the 1001st silent frame on each
        // further one checks the queues again. One frame with sound on either half ends this.
        if (t.opsSilentFrames > kSilentFrames && mgr != nullptr &&
            (Waiting(mgr, Q_AO_OUT_UAC_L_F) > kQueuedMax || Waiting(mgr, Q_AO_OUT_UAC_R_F) > kQueuedMax)) {
            (void)AcmQueClear(mgr, Q_AO_OUT_UAC_L_F, __FILE__, __LINE__);
            (void)AcmQueClear(mgr, Q_AO_OUT_UAC_R_F, __FILE__, __LINE__);
            ++t.frames.CleanUacDataCnt;
        }
    } else {
        t.opsSilentFrames = 0u;
    }
    if (++t.opsVolFrames >= kReportFrames) {
        AO_LOGI("ops out vol:[%d %d, %d %d]", static_cast<int>(level[0]), static_cast<int>(t.opsVolSum[0] / kReportFrames),
                static_cast<int>(level[1]), static_cast<int>(t.opsVolSum[1] / kReportFrames));
        t.opsVolFrames = 0u;
        t.opsVolSum[0] = t.opsVolSum[1] = 0;
    }
}

}  // namespace

// Splits one slot frame into four port buffers and delivers them. The parts lie back to back: two
// of 384 samples (768 bytes each), then two of 480 (960 bytes each), which puts them at 0, 768,
// 1536 and 2496.
extern "C" uint32_t AudAoRcvOutData(const uint8_t *frame, uint32_t length)
{
    AoInfo &t = Info();
    // Counted before the checks, so the total includes the rejected frames.
    ++t.frames.ulHdmiDateRcvCount;
    if (frame == nullptr || length != AUDAO_SLOT_FRAME_BYTES) {
        ++t.frames.badSlotFrames;
        AO_LOGE("[%s]Invalid Hdmi Data!!!", "AudAoRcvOutDataMsg");
        return AUDAO_ERR_PARAM;
    }
    SetPortData(kPortHdmi1L, frame, 384u);
    SetPortData(kPortHdmi1R, frame + 768u, 384u);
    SetPortData(kPortUacL, frame + 1536u, 480u);
    SetPortData(kPortUacR, frame + 2496u, 480u);
    FillDataToQue();
    return 0u;
}

// Takes a frame of two 960-byte halves followed by a sequence number at byte 1920 and a marker at
// 1924. The length check comes first because these offsets are read without further tests.
extern "C" uint32_t AudAoRcvSoftData(const uint8_t *frame, uint32_t length)
{
    AoInfo &t = Info();
    ++t.frames.uacDataRcvCount;
    if (frame == nullptr || length != AUDAO_OPS_FRAME_BYTES) {
        ++t.frames.rcvDataBadFixedCnt;
        AO_LOGE("[%s]Invalid Data!!!", "AudAoRcvSoftDataMsg");
        return AUDAO_ERR_PARAM;
    }
    const uint32_t seq = ReadU32(frame + 1920u);
    // Only a jump forward counts as a gap, and it counts once however many frames it spans: after
    // 7, an 8 is in order and a 12 adds one. Repeated or lower numbers are not counted, and the
    // first frame has nothing to compare with.
    if (t.haveSequence != 0u && seq > t.frames.lastSequence + 1u) {
        ++t.frames.rcvDataContFailedCnt;
    }
    t.haveSequence = 1u;
    t.frames.lastSequence = seq;
    if (ReadU32(frame + 1924u) != AUDAO_OPS_MARKER) {
        // Shares its counter with the length errors above, but the frame is still delivered.
        ++t.frames.rcvDataBadFixedCnt;
    }
    SetPortData(kPortUacL, frame, 480u);
    SetPortData(kPortUacR, frame + 960u, 480u);
    FillDataToQue();
    // Measures the samples just placed in the port buffers, so it has to follow the SetPortData
    // calls.
    WatchOpsSilence();
    return 0u;
}

extern "C" void AudAoGetFrameStats(AudAoFrameStats *stats)
{
    if (stats != nullptr) {
        *stats = Info().frames;
    }
}

namespace {

constexpr uint32_t kRefQueueLimit = 4u;
constexpr uint32_t kRefWatchPeriods = 1250u;
constexpr uint32_t kRefWatchFull = 625u;

// The oldest frame of a queue into dst (zeros when there is none).
uint32_t ReadQueData(uint32_t queue, int16_t *dst, uint32_t samples)
{
    // Clearing first means that a missing frame reads as silence and a short one is padded with
    // zeros.
    std::memset(dst, 0, samples * sizeof(int16_t));
    if (queue >= AUDS_QUE_NUM) {
        return AUDAO_HAL_BAD_PARAM;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = 0u;
    AcmQueNode *node = mgr != nullptr ? AcmQueGet(mgr, queue, &err, __FILE__, __LINE__) : nullptr;
    if (node == nullptr) {
        return AUDAO_HAL_NO_DATA;
    }
    const uint32_t n = node->samples < samples ? node->samples : samples;
    std::memcpy(dst, AcmQueNodePayload(node), n * sizeof(int16_t));
    (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    return AUDAO_HAL_OK;
}

// Stages the frame's channels and posts one reference node.
void ProLocalRefData(const int16_t *const ch[3], uint32_t layout, RefState &st, uint32_t queue)
{
    AoInfo &t = Info();
    const uint32_t n = t.frameLen.load();
    // Without a free node the staged audio waits for the next call. With 480-sample frames, a
    // first failure leaves 480 and a second 960; the third call then finds more than one frame,
    // drops it all and starts over. The stage thus holds at most two frames.
    if (st.staged > n) {
        AO_LOGE("[%s]Copy Ref Data Failed!", "AudAoProLocalRefData");
        st.staged = 0u;
        return;
    }
    for (uint32_t c = 0; c < layout; ++c) {
        std::memcpy(st.stage[c] + st.staged, ch[c], n * sizeof(int16_t));
    }
    st.staged += n;
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = 0u;
    AcmQueNode *node = AcmQueGet(mgr, Q_DATA_16K_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AO_LOGE("[%s]Malloc Mem For Ref Node Failed! enQueErr[0x%x]", "AudAoProLocalRefData", err);
        st.failure.fetch_add(1u, std::memory_order_relaxed);
        return;
    }
    // The payload starts with four 32-bit words, followed by the channels one after another, not
    // interleaved. Channel c begins at byte 16 + c * n * 2, so with n = 480 the second one starts
    // at 976.
    auto *words = static_cast<uint32_t *>(AcmQueNodePayload(node));
    words[0] = t.ulAOProTimes.load();
    words[1] = layout;
    words[2] = n;
    words[3] = 0u;
    auto *planes = reinterpret_cast<int16_t *>(words + 4);
    for (uint32_t c = 0; c < layout; ++c) {
        std::memcpy(planes + c * n, st.stage[c], n * sizeof(int16_t));
        // The rest moves to the front for the next call. st.staged is lowered only after the loop,
        // because each channel's move needs the old count.
        std::memmove(st.stage[c], st.stage[c] + n, (st.staged - n) * sizeof(int16_t));
    }
    st.staged -= n;
    node->channels = layout;
    node->samples = n;
    node->reserved1 = static_cast<uint32_t>(t.halTimeStamp.load());
    if (AcmQuePost(mgr, node, queue) != ACM_QUE_OK) {
        // The audio has already left the stage, so this frame is lost; only the node is recovered.
        st.failure.fetch_add(1u, std::memory_order_relaxed);
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return;
    }
    st.success.fetch_add(1u, std::memory_order_relaxed);
}

// The platform recording's reference: the left main output, mono, while its queue has room.
void ProAndroidRefData(AcmQueMgr *mgr, const int16_t *left)
{
    static AudPeriodLogRecord numLog = {500, 0, 0, 0};
    constexpr uint32_t kAndroidRefMax = 31u, kSamples = 384u;
    uint32_t err = 0u;
    const uint32_t depth = AcmQueGetNodeNum(mgr, Q_ANDROID_RECORD_REFDATA_F, &err);
    if (err != 0u) {
        AudsPeriodLog(&numLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]AudGetQueNodeNum queErr[0x%x], nodeNum[%d]",
                      "AudAoProAndroidRefData", err, static_cast<int>(depth));
        return;
    }
    // A full queue is normal when the recording reads slowly, so the new frame is skipped without
    // a log entry. The queue can reach 32 frames this way.
    if (depth > kAndroidRefMax) {
        return;
    }
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AO_LOGE("[%s]alloc que node failed, errCode[0x%x]", "AudAoProAndroidRefData", err);
        return;
    }
    node->channels = 1u;
    node->samples = kSamples;
    std::memcpy(AcmQueNodePayload(node), left, kSamples * sizeof(int16_t));
    const uint32_t ret = AcmQuePost(mgr, node, Q_ANDROID_RECORD_REFDATA_F);
    if (ret != ACM_QUE_OK) {
        AO_LOGE("[%s]AudPostQueNode failed, queId:%d, ret:%d", "AudAoProAndroidRefData",
                static_cast<int>(Q_ANDROID_RECORD_REFDATA_F), static_cast<int>(ret));
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
}

// The backlog watchdog of the reference queue. It looks at every reference call, those that
// stop at the backlog check included: a backlog is what it watches for.
void RefWatchdog(uint32_t depth)
{
    AoInfo &t = Info();
    // A depth below 5 ends the observation, so the counters cover one unbroken run of backlogged
    // calls.
    if (depth < 5u) {
        t.refPeriods = 0u;
        t.refFull = 0u;
        return;
    }
    ++t.refPeriods;
    if (depth >= 6u) {
        ++t.refFull;
    }
    if (t.refPeriods == kRefWatchPeriods && t.refFull > kRefWatchFull) {
        t.refFullCnt.fetch_add(1u, std::memory_order_relaxed);
        t.refPeriods = 0u;
        t.refFull = 0u;
        t.ref.success.store(0u, std::memory_order_relaxed);
        t.ref.failure.store(0u, std::memory_order_relaxed);
        if (Send(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, static_cast<uint16_t>(AUD_MSG_RESET_REF), 0, 0) != 0u) {
            AO_LOGE("[%s]Send Reset Ref Msg Failed!", "AudAoProRefData");
        }
    } else if (t.refPeriods > kRefWatchPeriods) {
        // Reached one call after a window of 1250 that did not meet the condition above; a new
        // window then starts.
        t.refPeriods = 0u;
        t.refFull = 0u;
    }
}

}  // namespace

// Collects the main output's frames and passes them on as reference. The static buffers below mean
// it must not run on two threads at once.
extern "C" void AudAoProRefData(void)
{
    AoInfo &t = Info();
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr == nullptr) {
        return;
    }
    static int16_t l[AUDAO_PORT_BUF_SAMPLES], c[AUDAO_PORT_BUF_SAMPLES], r[AUDAO_PORT_BUF_SAMPLES];
    const uint32_t n = t.frameLen.load();
    (void)ReadQueData(Q_AO_OUT_MAINOUT_L_F, l, n);
    (void)ReadQueData(Q_AO_OUT_MAINOUT_C_F, c, n);
    (void)ReadQueData(Q_AO_OUT_MAINOUT_R_F, r, n);
    const uint32_t depth = Waiting(mgr, Q_REF_DATA_3A_F);
    RefWatchdog(depth);
    if (depth > kRefQueueLimit) {
        return;
    }
    const uint32_t mode = t.enAOWorkMode.load();
    if (mode > 2u) {
        AO_LOGE("[%s]Invalid AO Work Mode! enAOWorkMode[0x%x]", "AudAoProRefData", mode);
        t.refFailures.fetch_add(1u, std::memory_order_relaxed);
        return;
    }
    // Work modes 0, 1 and 2 give one, two and three channels, which is why larger modes are
    // refused above.
    const uint32_t layout = mode + 1u;
    // Layout 2 is L then R, layout 3 is L, C, R.
    const int16_t *ch[3] = {l, layout == 3u ? c : r, r};
    // The reference is staged only when both CPU settings are on and the MAEC task is initialised.
    // The auxiliary reference depends on this too, with two switches of its own.
    if (t.cpuRes1.load() != 0u && t.cpuRes2.load() != 0u && AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].load() != 0u) {
        ProLocalRefData(ch, layout, t.ref, Q_REF_DATA_3A_F);
        if (t.auxApaEnable.load() != 0u && t.ctrl.kitAuxEnable.load() != 0u) {
            ProLocalRefData(ch, layout, t.refAux, Q_REF_DATA_AUX_F);
        }
    }
    // Independent of the conditions above, though it is still skipped when the reference queue is
    // backed up or the work mode is invalid.
    if (t.androidRef.load() != 0u) {
        ProAndroidRefData(mgr, l);
    }
}

extern "C" uint32_t AudAoGetRefFullCount(void)
{
    return Info().refFullCnt.load(std::memory_order_relaxed);
}

// Only sets a flag, so any thread may call it. The port's resampler and ring are dropped at the
// start of its next AudFillOutput; out-of-range ports are ignored.
extern "C" void AudAoResetDevSrc(uint32_t outPort)
{
    if (outPort < AUDAO_OUT_PORT_NUM) {
        Info().devReset[outPort].store(1u);
    }
}

namespace audao {
namespace {

uint32_t PeerSetMap(uint32_t port, uint32_t value)
{
    return static_cast<uint32_t>(AudAoSetOutPortMap(port, value));
}

uint32_t PeerSetUsed(uint32_t port, uint32_t value)
{
    return static_cast<uint32_t>(AudAoSetOutPortUsed(port, value));
}

// Adapts the stream layer's flat arguments to a device read. The request lives only for this call,
// so the sample count and engineValue written into it are not passed back.
uint32_t PeerFill(uint32_t port, void *data, uint32_t bytes, uint32_t rateCode, uint32_t minNodes)
{
    AoGetDataRequest req = {data, bytes, 0u, rateCode, 0u, 0u};
    return static_cast<uint32_t>(AudFillOutput(port, &req, minNodes));
}

}  // namespace

// Fills in the four output entries of the peer table, or sets them to null when the task stops.
void InstallStreamPeers(bool on)
{
    // The other tasks' entries of the table stay as they are.
    IAEStreamEditPeers(
        [](IAEStreamPeers *peers, void *ctx) {
            // The lambda captures nothing, so the switch comes in through ctx. That pointer refers
            // to this function's own parameter and is valid only until InstallStreamPeers returns.
            const bool set = *static_cast<bool *>(ctx);
            peers->aoResetDevSrc = set ? AudAoResetDevSrc : nullptr;
            peers->aoSetOutPortMap = set ? PeerSetMap : nullptr;
            peers->aoSetOutPortUsed = set ? PeerSetUsed : nullptr;
            peers->aoFillOutput = set ? PeerFill : nullptr;
        },
        &on);
}

}  // namespace audao
