// The automixer's frame: statistics, the processed microphone from the voice-processing queue,
// line-in, local VAD, levels, wake-up copy, AGC (mono, stereo, fence), enhancement, mirror swap,
// the posts to the mixer, MOS and wake-up queues, the input mixer and the AGC gain report.
#include <cstring>

#include "acm_queue.h"
#include "aud_cap_points.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_xml_cfg.h"
#include "auds_agc.h"
#include "auds_aimix.h"
#include "auds_am_internal.h"
#include "auds_aoeq.h"
#include "auds_apa.h"
#include "auds_aitask.h"
#include "auds_enctask.h"
#include "auds_fence.h"
#include "auds_mos.h"
#include "auds_queue.h"
#include "vyra_audio_common.h"

namespace audam {
namespace {

constexpr uint32_t kRate48k = 5u;
constexpr uint32_t kCapAmIn = 65u, kCapAmAgc = 66u, kCapAmStereo = 71u;
constexpr uint32_t kFenceCircle = 2u;

AcmQueMgr *Mgr()
{
    return AudGetSysQueMgr();
}

// The length arrives in 16-bit samples and the capture call takes bytes, hence the doubling.
void Capture(uint32_t point, const int16_t *data, uint32_t samples)
{
    if (AudioCapIsOpen(point) != 0u) {
        (void)AudioCapWriteRcvData(point, Ctx().enSampleRate.load(std::memory_order_relaxed), data, samples * 2u);
    }
}

void SendStatistics()
{
    AudAMStatInfo st = {};
    st.micOutVol = static_cast<int32_t>(Ctx().switchMicOutVol.load(std::memory_order_relaxed));
    st.reserved = -1;
    st.softMicDisplay = static_cast<int16_t>(EquipDisplay(kEquipSoftMic));
    static_assert(sizeof(st) == AUDS_AM_STAT_LEN, "statistics record");
    AudSerMsg m = {};
    m.udwTaskID = kTaskId;
    m.uwMsgID = AUDS_MSG_REPORT_STATISTICS_INFO;
    // The message carries the address and length of a record on this stack frame, which is valid
    // only until the function returns.
    m.sdwParam1 = reinterpret_cast<intptr_t>(&st);
    m.sdwParam2 = static_cast<int32_t>(sizeof(st));
    const uint32_t r = AudsSendDataMsgToAudSwh(&m, kTaskId);
    if (r != 0u) {
        AM_LOGE("Send Statistics info Msg Failed! ret[%d]", static_cast<int>(r));
    }
}

// Adds one processed line-in frame of queue to the frame. Sums saturate: a loud line-in on a
// loud microphone clips at full scale instead of wrapping to the opposite sign.
void MixLineIn(int16_t *frame, uint32_t queue, bool stereo)
{
    const AudAMTaskCtx &c = Ctx();
    // In these modes the line-in queue is not read at all.
    if (c.lineIn3AMode != 0u || c.lineInType == 0u) {
        return;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Mgr(), queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    const uint32_t frameN = c.ulSampleNum.load(std::memory_order_relaxed);
    // The product is widened to 64 bits so that a corrupt sample count cannot wrap below the
    // limit. Two channels of 384 samples give 1536 bytes. Nodes with more than two channels are
    // counted, and mixed, as two.
    if (static_cast<uint64_t>(node->samples) * (node->channels >= 2u ? 2u : 1u) * 2u > AUDS_AM_MIX_BUF_BYTES) {
        AM_LOGE("[%s]bad line-in frame of que[%u], samples[%u]", "AudAMMixLineInData", queue, node->samples);
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        return;
    }
    // The shorter length wins: past the end of a short line-in frame the microphone frame stays as
    // it is.
    uint32_t n = node->samples < frameN ? node->samples : frameN;
    auto *in = static_cast<int16_t *>(AcmQueNodePayload(node));
    const bool twoChannels = node->channels >= 2u;
    if (stereo) {
        AudSum(frame, frame, in, static_cast<int32_t>(n));
        // The two planes are found with different strides: the right half of the frame starts at
        // frameN, that of the node at node->samples, even if n is smaller than either.
        if (twoChannels) {
            AudSum(frame + frameN, frame + frameN, in + node->samples, static_cast<int32_t>(n));
        }
    } else {
        // The right channel is folded into the left inside the node's own payload, which is
        // allowed because the node is returned right afterwards. Each sum saturates by itself:
        // 20000 + 20000 gives 32767, and adding a frame sample of -10000 then gives 22767.
        if (twoChannels) {
            AudSum(in, in, in + node->samples, static_cast<int32_t>(n));
        }
        AudSum(frame, frame, in, static_cast<int32_t>(n));
    }
    (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
}

void LocalVad(const int16_t *data)
{
    AudAMVadStatus *vad = AudAMGetVadStatusInfo();
    if (vad == nullptr) {
        AM_CHECK_PTR("AudAMProLocalVad", "AudAMGetVadStatusInfo()");
        return;
    }
    // Detection runs only while the microphone is reported muted and the local switch is 1. A
    // stereo frame is judged by its first plane, the left channel.
    if (AudAiGetMicMute() != 0u && vad->localVadSwitch == 1u && Ctx().vadSrcMono != nullptr) {
        AudVadVoiceDetect(data, Ctx().vadSrcMono);
    }
}

void Level(const int16_t *data, uint32_t c, uint32_t n)
{
    AudAMTaskCtx &ctx = Ctx();
    (void)AudVolumeCalc(&ctx.micVol, data, n);
    // The left meter keeps its running state in ctx.micVol and is copied to the equipment record.
    // The right one has no such copy and is calculated in place in its record, so that record must
    // not be cleared between frames.
    ctx.switchMicOutVol.store(ctx.micVol.bars, std::memory_order_relaxed);
    SetEquipLevel(kEquipAmLeft, ctx.micVol);
    if (c != 1u) {
        AudVolInfo *right = EquipLevel(kEquipAmRight);
        if (right != nullptr) {
            if (right->frames == 0u) {
                right->frames = AUD_VOL_MAX_FRAMES;
            }
            (void)AudVolumeCalc(right, data + n, n);
        }
    }
}

void WakeUp(const int16_t *data, uint32_t n)
{
    AudWakeupCtx *w = AudGetWakeupCtx();
    if (w == nullptr || w->isEnableWakeup == 0u || Ctx().micMute.load(std::memory_order_relaxed) != 0u) {
        return;
    }
    // The wake-up task is notified only after its queue has accepted the frame, so a message
    // always stands for data that was posted. Only the first plane is sent.
    if (PostFrame(data, 1u, n, Q_WAKEUP_F) == 0u) {
        (void)Send(kTaskId, TASKIDX_AUDWAKEUP, AUD_MSG_WAKEUP_DATA, 0, 0);
    }
}

// Fills ctx.mixOut from data in a fixed order: circle fence, AGC, mute, enhancement, line-in,
// post. The result stays in mixOut after the return, because AudAMProData posts it to the MOS
// queue as well.
void AgcMono(int16_t *data, uint32_t n)
{
    AudAMTaskCtx &ctx = Ctx();
    int16_t *out = ctx.mixOut;
    AudAIMixSetMicChnNum(1u);
    Capture(kCapAmIn, data, n);
    if (AudFenceGetActiveType() == kFenceCircle) {
        // The fence writes to a scratch buffer that is copied back only on success, so a failing
        // fence leaves the microphone frame as it arrived.
        int16_t scratch[AUDS_AM_MIX_BUF_BYTES / 2u];
        if (AudFenceAgcProcess(data, n, scratch) == 0u) {
            std::memcpy(data, scratch, static_cast<size_t>(n) * 2u);
        } else {
            AM_LOGE("[%s]fence agc process fail!", "AudAMAgcProMono");
        }
    }
    // Stays false if the AGC is off, the APA mode flag is set or the AGC fails. All three cases
    // end in the plain copy, without which mixOut would still hold the previous frame or half a
    // result.
    bool done = false;
    if (ctx.AgcEnable.load(std::memory_order_relaxed) != 0u && AudApaGetModeFlag() == 0u) {
        done = AudAgcProcess(1u, data, ctx.enSampleRate.load(std::memory_order_relaxed), n, out) == 0u;
    }
    if (!done) {
        std::memcpy(out, data, static_cast<size_t>(n) * 2u);
    }
    const bool muted = ctx.micMute.load(std::memory_order_relaxed) != 0u;
    // Muting clears the output only after the AGC has run, so the AGC keeps following the real
    // signal and does not adapt to artificial silence.
    if (muted) {
        std::memset(out, 0, static_cast<size_t>(n) * 2u);
    }
    Capture(kCapAmAgc, out, n);
    AudAmVeProcess(0u, out, n);
    // Line-in joins after the AGC and the enhancement, so neither of them changes its level or
    // tone. For a muted frame AudAMProData has already taken the line-in nodes.
    if (!muted) {
        MixLineIn(out, Q_E_RCA_APA_MIX_F, false);
        MixLineIn(out, Q_E_TRS_APA_MIX_F, false);
    }
    (void)PostFrame(out, 1u, n, Q_MIC_AI_MIX_F);
}

// Follows the order of AgcMono without the fence step. Both buffers are planar: the left channel
// fills out[0] to out[n - 1] and the right one starts at out[n].
void AgcStereo(int16_t *data, uint32_t n)
{
    AudAMTaskCtx &ctx = Ctx();
    int16_t *out = ctx.mixOut;
    AudAIMixSetMicChnNum(2u);
    bool done = false;
    if (ctx.AgcEnable.load(std::memory_order_relaxed) != 0u && AudApaGetModeFlag() == 0u) {
        uint32_t r;
        // The stereo AGC is called for full frames only. Another length counts as a failure and
        // falls through to the plain copy below.
        if (n == AUDS_AM_FRAME_SAMPLES) {
            r = AudAgcProcess(2u, data, kRate48k, AUDS_AM_FRAME_SAMPLES, out);
        } else {
            AM_LOGE("[%s]Invalid In Sample Num, AGC Process Failed! ulInSampleNum=%d", "AudAMAgcProStereo",
                    static_cast<int>(AUDS_AM_FRAME_SAMPLES));
            r = AUDS_AM_ERR_PROC;
        }
        done = r == 0u;
        if (!done) {
            AM_LOGE("[%s]AM AGC Process Failed, lRet[0x%x]", "AudAMAgcProStereo", r);
        }
    }
    if (!done) {
        // Four bytes per sample position, two channels of two bytes each: n = 384 copies 1536
        // bytes.
        std::memcpy(out, data, static_cast<size_t>(n) * 4u);
    }
    if (AudioCapIsOpen(kCapAmStereo) != 0u) {
        const void *bufs[2] = {out, out + n};
        AudioCapFrameDesc d = {kRate48k, 0u, n, 0u, 0u};
        AudioCapWriteFrames(kCapAmStereo, &d, 2u, bufs);
    }
    const bool muted = ctx.micMute.load(std::memory_order_relaxed) != 0u;
    if (muted) {
        std::memset(out, 0, static_cast<size_t>(n) * 4u);
    }
    // The enhancement wants the total over both channels, so n = 384 is passed as 768.
    AudAmVeProcess(1u, out, 2u * n);
    // The channels are swapped before line-in is added, so mirroring turns the microphone picture
    // around while line-in keeps its sides.
    if (ctx.videoMirrorMode.load(std::memory_order_relaxed) == 1u) {
        for (uint32_t i = 0; i < n; ++i) {
            const int16_t t = out[i];
            out[i] = out[n + i];
            out[n + i] = t;
        }
    }
    if (!muted) {
        MixLineIn(out, Q_E_RCA_APA_MIX_F, true);
        MixLineIn(out, Q_E_TRS_APA_MIX_F, true);
    }
    (void)PostFrame(out, 2u, n, Q_MIC_AI_MIX_F);
    // This posts only the right channel. AudAMProData posts the left one, which is the first plane
    // of mixOut for mono and stereo alike.
    if (AudMosIsChnEnabled(1u) != 0u) {
        (void)PostFrame(out + n, 1u, n, Q_MOS_ENC_R);
    }
}

void ReportAgcGain()
{
    const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
    // The counter has already been advanced for this frame when this runs. The gain is looked at
    // on every third count, about every 24 ms with 8 ms frames.
    if (cpu == nullptr || cpu->maec == 0 || Ctx().ulAMProCnt.load(std::memory_order_relaxed) % 3u != 0u) {
        return;
    }
    float gain = 0.0f;
    const uint32_t r = AudAgcGetAvgGain(&gain, Ctx().enSampleRate.load(std::memory_order_relaxed));
    if (r != 0u) {
        AM_LOGE("[%s]Get Agc Avg Gain Failed! lRet[0x%x]", "AudAMProData", r);
        return;
    }
    // The float travels as its bit pattern, since the message parameter is an integer and a
    // numeric cast would drop the fraction: 1.0f is sent as 0x3F800000. Comparing patterns below
    // is also exact, with no tolerance.
    uint32_t bits = 0;
    std::memcpy(&bits, &gain, sizeof(bits));
    // The voice-processing task only keeps the last gain: the same gain again changes nothing
    // there and would wake it some forty times a second for nothing while the AGC holds (as it
    // does through silence). A gain it was not given (its queue refused it) is offered again.
    AudAMTaskCtx &ctx = Ctx();
    // An unchanged gain is held back only for a limited number of reports. Once agcGainHeld
    // reaches the limit the same value is sent again, which lets a receiver that lost it catch up.
    if (ctx.agcGainSent != 0u && bits == ctx.agcGainSentBits && ctx.agcGainHeld < AUDS_AM_AGC_GAIN_REFRESH_REPORTS) {
        ctx.agcGainHeld++;
        return;
    }
    // The remembered gain and the hold counter change only if the send succeeded, so a refused
    // gain still counts as new at the next report.
    if (Send(kTaskId, TASKIDX_AUDMAEC, AUD_MSG_AGC_AVGGAIN, static_cast<intptr_t>(bits), 0) == 0u) {
        ctx.agcGainSentBits = bits;
        ctx.agcGainSent = 1u;
        ctx.agcGainHeld = 0u;
    }
}

}  // namespace

// Copies the frame into a node taken from the empty pool and hands that node to the queue. After a
// successful post the node belongs to the queue; on each failure path it goes back to the pool
// here, so the caller never has a node to release. data may be reused as soon as this returns.
uint32_t PostFrame(const int16_t *data, uint32_t channels, uint32_t samples, uint32_t queue)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Mgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUDS_AM_ERR_NO_NODE;
    }
    // The size is checked before the node is written, because the copy below would otherwise run
    // past the payload.
    const size_t bytes = static_cast<size_t>(channels) * samples * 2u;
    if (bytes > AUDS_AM_MIX_BUF_BYTES) {
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        return AUDS_AM_ERR_COPY;
    }
    node->channels = channels;
    node->samples = samples;
    node->user1 = Ctx().enSampleRate.load(std::memory_order_relaxed);
    std::memcpy(AcmQueNodePayload(node), data, bytes);
    // Channels, samples and rate must be filled in before the post, since a reader may take the
    // node at once.
    const uint32_t r = AcmQuePost(Mgr(), node, queue);
    if (r != ACM_QUE_OK) {
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        return r;
    }
    return 0u;
}

}  // namespace audam

using namespace audam;

// Runs one automixer frame. A node from the voice-processing queue is metered, checked for voice
// and wake-up, and sent through AgcMono or AgcStereo. The input mixer then runs whether or not
// there was a microphone node, so its other inputs do not stall with the microphone.
extern "C" void AudAMProData(void)
{
    AudAMTaskCtx &ctx = Ctx();
    // The counter starts the cycle at 0, so a fresh count sends statistics on its first frame.
    if (ctx.ulAMProCnt.load(std::memory_order_relaxed) % AUDS_AM_STAT_FRAMES == 0u) {
        SendStatistics();
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Mgr(), Q_APA_OUT_F, &err, __FILE__, __LINE__);
    if (node != nullptr) {
        // Any channel count other than 1 is handled as stereo.
        const uint32_t c = node->channels == 1u ? 1u : 2u;
        const uint32_t n = ctx.ulSampleNum.load(std::memory_order_relaxed);
        auto *data = static_cast<int16_t *>(AcmQueNodePayload(node));
        // A muted frame takes its line-in here, so the voice detection and the meters below see
        // it. The AGC functions skip line-in when muted; reading it in both places would use up
        // two line-in frames for one microphone frame.
        if (ctx.micMute.load(std::memory_order_relaxed) != 0u) {
            MixLineIn(data, Q_E_RCA_APA_MIX_F, c != 1u);
            MixLineIn(data, Q_E_TRS_APA_MIX_F, c != 1u);
        }
        LocalVad(data);
        // Metering and wake-up come before the gain stages because the fence in AgcMono overwrites
        // data in place.
        Level(data, c, n);
        WakeUp(data, n);
        if (c == 1u) {
            AgcMono(data, n);
        } else {
            AgcStereo(data, n);
        }
        // Must follow the AGC call, which is what fills mixOut for this frame.
        if (AudMosIsChnEnabled(0u) != 0u) {
            (void)PostFrame(ctx.mixOut, 1u, n, Q_MOS_ENC_L);
        }
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
    }
    const uint32_t mix = AudAIMixProcess();
    if (mix != 0u) {
        AM_LOGE("[%s]AM AI Mix Process Failed! lRet[0x%x]", "AudAMProData", mix);
    }
    // Released: whoever sees the count also sees what the frame and the messages before it did.
    ctx.ulAMProCnt.fetch_add(1u, std::memory_order_release);
    ReportAgcGain();
}

// Posts one mono frame of fixed length. Longer input is cut to its first AUDS_AM_FRAME_SAMPLES
// samples, and shorter input is refused because the copy below always reads a whole frame.
extern "C" uint32_t AudAmMicDataPostQue(const int16_t *data, uint32_t sampleNum, uint32_t queueId)
{
    if (data == nullptr || sampleNum < AUDS_AM_FRAME_SAMPLES) {
        return AUDS_AM_ERR_NULL;
    }
    // With Android recording off the frame is dropped and reported as success, so the caller does
    // not treat it as an error.
    if (queueId == Q_ANDROID_RECORD_MIC_F && Ctx().androidRecord.load(std::memory_order_relaxed) == 0u) {
        return 0u;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Mgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AM_LOGE("[%s]alloc que node failed, errCode[0x%x]", __FUNCTION__, err);
        return AUDS_AM_ERR_NO_NODE;
    }
    node->channels = 1u;
    node->samples = AUDS_AM_FRAME_SAMPLES;
    node->user1 = Ctx().enSampleRate.load(std::memory_order_relaxed);
    std::memcpy(AcmQueNodePayload(node), data, AUDS_AM_FRAME_SAMPLES * 2u);
    if (AcmQuePost(Mgr(), node, queueId) != ACM_QUE_OK) {
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        return AUDS_AM_ERR_POST;
    }
    return 0u;
}

// ---- The input mixer's callbacks ----------------------------------------------------------------

uint32_t AudAMAIMixGetData(uint32_t queId, uint32_t *chnNum, int16_t **data, uint32_t *sampleNum)
{
    if (chnNum == nullptr || data == nullptr || sampleNum == nullptr) {
        return AUDS_AM_ERR_NULL;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    // The queue number is checked first, so the AUDS_AM_NO_QUEUE marker reads as an empty input. A
    // node that is found stays out of its queue until AudAMAIMixReturnData gets its payload
    // pointer back.
    AcmQueNode *node = queId < AUDS_AM_NO_QUEUE ? AcmQueGet(Mgr(), queId, &err, __FILE__, __LINE__) : nullptr;
    if (node == nullptr) {
        return AUDS_AIMIX_ERR_EMPTY;
    }
    *chnNum = node->channels;
    *data = static_cast<int16_t *>(AcmQueNodePayload(node));
    *sampleNum = node->samples;
    return 0u;
}

uint32_t AudAMAIMixReturnData(uint32_t queId, uint32_t chnNum, int16_t *data)
{
    (void)chnNum;
    if (data == nullptr) {
        return AUDS_AM_ERR_NULL;
    }
    // The mixer knows only the payload, so the node is found by stepping back over its header.
    // This holds only for the exact pointer AudAMAIMixGetData handed out, and only while the
    // payload directly follows the header.
    auto *node = reinterpret_cast<AcmQueNode *>(reinterpret_cast<uint8_t *>(data) - sizeof(AcmQueNode));
    const uint32_t r = AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
    if (r != ACM_QUE_OK) {
        AM_LOGE("[%s]Return Data To Que[%d] Failed! lRet[0x%x]", "AudAMAIMixReturnData", static_cast<int>(queId), r);
        return AUDS_AIMIX_ERR_EMPTY;
    }
    return 0u;
}

namespace {

// Shared gate of both output callbacks. The sample count must equal the current frame length, so a
// mix made for another length is rejected before it reaches an encoder or queue.
uint32_t OutDataCheck(const AudAiMixOutInfo *info, const int16_t *mix)
{
    if (info == nullptr || mix == nullptr || info->mix == nullptr) {
        AM_LOGE("[%s]Invalid Out Data, Pro AIMIX Out Data Failed!", "AudAMAiMixOutDataCheck");
        return AUDS_AM_ERR_NULL;
    }
    if (info->sampleRate != 1u && info->sampleRate != 5u) {
        AM_LOGE("[%s]Invalid enSampleRate, Pro AIMIX Out Data Failed! enSampleRate[0x%x]", "AudAMAiMixOutDataCheck",
                info->sampleRate);
        return AUDS_AM_ERR_PROC;
    }
    if (info->chnNum >= 4u) {
        AM_LOGE("[%s]Invalid ChnNum, Pro AIMIX Out Data Failed! enChnNum[0x%x]", "AudAMAiMixOutDataCheck",
                info->chnNum);
        return AUDS_AM_ERR_PROC;
    }
    if (info->sampleNum != Ctx().ulSampleNum.load(std::memory_order_relaxed)) {
        AM_LOGE("[%s]Invalid SampleNum! SampleNum[0x%x]", "AudAMAiMixOutDataCheck", info->sampleNum);
        return AUDS_AM_ERR_PROC;
    }
    return 0u;
}

}  // namespace

uint32_t AudAMProAIMixEncOutData(const AudAiMixOutInfo *info, int16_t *mix, int16_t *firstPassMix,
                                 uint32_t outPortId)
{
    (void)firstPassMix;
    const uint32_t chk = OutDataCheck(info, mix);
    if (chk != 0u) {
        return chk;
    }
    // Encoder sites count from the first stream port: AUDIO_OUTPORT_STREAM1 is site 0 and the port
    // after it site 1.
    const uint32_t site = outPortId - AUDIO_OUTPORT_STREAM1;
    const AudEncSiteInfo *s = AudEncGetSiteInfo(site);
    if (s == nullptr) {
        AM_CHECK_PTR("AudAMProAIMixEncOutData", "encSitePtr");
        return 1u;
    }
    // An idle site, or one whose stream head type is 1, is skipped and still returns 0.
    if (s->InUse != 0u && AudEncGetStreamHeadType(site) != 1u) {
        AudEncDataInfo enc = {site, info->sampleNum, kTaskId, info->chnNum, info->sampleRate, mix};
        AudEncProEncData(&enc);
    }
    return 0u;
}

uint32_t AudAMProAIMixQueOutData(const AudAiMixOutInfo *info, int16_t *mix, int16_t *firstPassMix,
                                 uint32_t outPortId)
{
    (void)firstPassMix;
    const uint32_t chk = OutDataCheck(info, mix);
    if (chk != 0u) {
        return chk;
    }
    // Ports without a queue come back as AUDS_AM_NO_QUEUE and are refused here.
    const uint32_t q = AudAMGetStreamQueId(outPortId);
    if (q >= AUDS_AM_NO_QUEUE) {
        return 1u;
    }
    const uint32_t r = PostFrame(mix, info->chnNum, info->sampleNum, q);
    // An exhausted node pool is not treated as an error: the frame is lost silently and 0 is
    // returned.
    if (r != 0u && r != AUDS_AM_ERR_NO_NODE) {
        AM_LOGE("[%s]AiMix out port %lu post data to que %lu failed, ret[0x%x]", "AudAMProAIMixQueOutData",
                static_cast<unsigned long>(outPortId), static_cast<unsigned long>(q), r);
        // A full queue means its reader has fallen behind. Clearing it gives up the old frames
        // along with this one, so the reader resumes with recent audio instead of a standing
        // delay.
        if (r == ACM_QUE_ERR_FULL) {
            (void)AcmQueClear(Mgr(), q, __FILE__, __LINE__);
        }
        return r;
    }
    return 0u;
}

extern "C" uint32_t AudAMGetStreamQueId(uint32_t outPortId)
{
    switch (outPortId) {
    case AUDIO_OUTPORT_MAIN: return Q_LOCALIN_TO_AO_MATRIX_F;
    case AUDIO_OUTPORT_ANDROID: return Q_ANDROID_RECORD_MIC_F;
    case AUDIO_OUTPORT_LOCAL_ALL: return Q_LOOP_AO_MATRIX_F;
    case AUDIO_OUTPORT_ANDROID_HDMI: return Q_ANDR_HDMI_IN_F;
    default: return AUDS_AM_NO_QUEUE;
    }
}
