// The encoder stream API's record calls: an encoder stream 96 to 107 is created, given its
// parameters, codec blocks and shared-memory queue, asked for key frames and read back. The
// calls check, store into the stream record under the main-control semaphore and post task
// messages to main control; none waits for another task.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "conf_internal.h"
#include "conf_seam.h"
#include "jbxv_ctrl_adp.h"
#include "video_service_internal.h"
#include "vyra_os_queue.h"
#include "vyra_os_thread.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

// Carries out the encoder stream calls and the conference-wide settings. Setters find the stream's
// record under ConfLock, store the caller's values and raise a flag that they are set; getters
// copy them out under the same lock. Changes for a running encoder are either posted through
// JbxvConfPost, which sends to a task on the local CPU with main control as the sender, or made at
// once by JBXV_McDealEncReCreate. Several service-wide settings are stored directly while
// JBXV_GetInitFlag is 0 and posted after that. A post that answers 0 means the message was sent,
// not that its work is done.
int JbxvConfPost(uint32_t receiverIdx, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2)
{
    const TagJbxvSmsg req{0u, 0u, msgId, subId, param1, param2};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    return JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, receiverIdx, req);
}

namespace {

// How often this thread holds the main-control semaphore through JbxvConfSemTake.
thread_local uint32_t t_confSemDepth = 0u;

}  // namespace

// Makes the semaphore re-entrant for one thread, so a function that holds it may call another that
// takes it too. Each take needs its give on the same thread, because the depth is kept per thread.
void JbxvConfSemTake(void)
{
    // Only the step from 0 to 1 takes the semaphore. Take, take, give, give runs the depth 1, 2,
    // 1, 0: it is taken at the first call and released at the last.
    if (t_confSemDepth++ == 0u) {
        JBXV_sm_p(&m_stJbxvMcConfSem);
    }
}

void JbxvConfSemGive(void)
{
    // The test for a depth above 0 comes first, so a give without a take neither wraps the
    // unsigned count nor releases a semaphore this thread does not hold.
    if (t_confSemDepth > 0u && --t_confSemDepth == 0u) {
        JBXV_sm_v(&m_stJbxvMcConfSem);
    }
}

// Gives the code as twelve hex digits, so 1 becomes "000000000001". The text lives in a buffer of
// the calling thread: it needs no freeing, but the next call on that thread overwrites it, so copy
// it if it must last.
const char *JbxvErrText(uint32_t code)
{
    thread_local char text[16];
    (void)std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(code));
    return text;
}

namespace {

// 1 when the stored and the new frame rate differ by more than 0.1 in the given direction.
bool FrameRateDropped(float stored, float now)
{
    // Looks one way only: 30 to 25 is a drop, 30 to 29.95 is within the tolerance, and 25 to 30
    // gives a negative difference and so false.
    return static_cast<double>(stored) - static_cast<double>(now) > 0.1;
}

}  // namespace

// Reserves a free encoder stream and ties its record to the general stream information. The
// encoder itself is not started here; parameters follow through the setters, which need the number
// returned in encStmNo.
uint32_t JBX_V_Encoder_Create(uint32_t *encStmNo, uint32_t bExternalSend, uint32_t eChannelType)
{
    if (encStmNo == nullptr) {
        CONF_FAIL("encStmNo is null!");
        return 1u;
    }
    VM_LOG_INFO("JBX_V_Encoder_Create Begin, bExternalSend[%u], eChannelType[%u]", bExternalSend, eChannelType);
    // Held from the search for a free stream until its record is filled, so no other holder of the
    // lock meets a stream that is half set up.
    ConfLock lock;
    const uint32_t stm = JBXV_StmEnc_GetFreeStmNoPtr();
    // VIDEO_STREAM_NO_BUTT is the answer for "none free". The caller's number is left untouched
    // then, while the failures further down come after it has been written; only a return of 0
    // makes it usable.
    if (stm == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Get Free Enc Stm Fail!");
        return 1u;
    }
    *encStmNo = stm;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm  Info Fail!");
        return 1u;
    }
    JbxvStreamInfo *info = JBXV_Stm_GetStreamInfoPtr(stm);
    if (info == nullptr) {
        CONF_FAIL("Get vidStrmInfo Fail!");
        return 1u;
    }
    // Enabled only once both records are known to exist, so a failed create does not leave the
    // stream enabled.
    JBXV_Stm_SetEnableIcon(stm, 1u);
    enc->bExternalSend = bExternalSend;
    enc->udwChannelType = eChannelType;
    enc->ulStreamNo = stm;
    enc->pstStreamInfo = info;
    // The annotation fields are cleared because the record may be used again, and a former
    // stream's settings must not carry over to the new one.
    enc->bAnnotation = 0u;
    enc->isAnnoPageSrc = 0u;
    enc->bAnnoReCreate = 0u;
    return 0u;
}

// Asks the VIO task to delete the encoder and answers with the result of the post. The deletion
// runs later on that task, so a return of 0 does not mean the stream is gone already.
uint32_t JBX_V_Encoder_Delete(uint32_t encStmNo)
{
    const int rc = JbxvConfPost(TASKIDX_VIO, 0x402Eu, 0u, encStmNo, 0u);
    if (rc != 0) {
        CONF_FAIL("Send VIO_E_MSG_DELETE_ENCODER Fail!ulEncStmNo[%u]", encStmNo);
    }
    VM_TRACE_INFO("Delete Enc Stream[%u]!", encStmNo);
    return static_cast<uint32_t>(rc);
}

uint32_t JBX_V_Is_EncStart(uint32_t encStmNo)
{
    // Main control's own getter also takes slot numbers; a caller's number outside the encoder
    // streams is simply not started.
    return IsEncStm(encStmNo) ? JBXV_GetEncIsStart(encStmNo) : 0u;
}

// Works in two ways. Until the stream has parameters and is connected, the whole set is simply
// stored. On a connected stream the new set is compared with the stored one, and each difference
// found is stored and acted on, by a message or by a recreate. Fields that are not compared or
// copied below keep their stored value on a connected stream.
uint32_t JBX_V_Encoder_SetParams(uint32_t encStmNo, const JBX_V_ENC_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    const JBX_V_ENC_PARAMS &n = *params;
    VM_LOG_INFO("encStmNo[%u], EncStreamNo[%u], DataChannel[%d], CodecType[%d], PayloadType[%u],EncQuality[%u], "
                "EffectPriority[%d], ResolutionLevel[%u], KeyInterval[%u],[W = %u,H = %u, fr = %f], eRCType[%d], "
                "BitRate[%u], MaxBitRate[%u], SendBitRate[%u]",
                encStmNo, encStmNo & 0xFFFFu, static_cast<int>(n.bDataChannel), static_cast<int>(n.eCodecType),
                n.uiPayloadType, n.EncQuality, static_cast<int>(n.eEffectPriority), n.ResolutionLevel, n.KeyInterval,
                n.uiWidth, n.uiHeight, static_cast<double>(n.fFrameRate), static_cast<int>(n.eRCType), n.BitRate,
                n.MaxBitRate, n.uiSendBitRate);
    VM_LOG_INFO("encStmNo[%u], EncStreamNo[%u], MaxPktLen[%u], AntiPktLoss[%d], StmType[%d], Virtual[%d],STG[%d], "
                "Svc[%d], SvcResType[%d], Ssrc[%u], RtpExtHeader[%d], ChannelMode[%d]",
                encStmNo, encStmNo & 0xFFFFu, n.MaxPktLen, static_cast<int>(n.AntiPktLoss), static_cast<int>(n.StmType),
                static_cast<int>(n.IsVirtual), static_cast<int>(n.IsSTG), static_cast<int>(n.bIsSvc),
                static_cast<int>(n.eSvcResType), n.uiSsrc, static_cast<int>(n.RtpExtHeader),
                static_cast<int>(n.ChannelMode));
    VM_LOG_INFO("EncStream [%u %d %d %u %u %f %u %d %d %llu]", encStmNo, static_cast<int>(n.eCodecType),
                static_cast<int>(n.eEffectPriority), n.uiWidth, n.uiHeight, static_cast<double>(n.fFrameRate), n.BitRate,
                static_cast<int>(n.StmType), static_cast<int>(n.isDtFmtCfg), static_cast<unsigned long long>(n.dtFmtCap));
    // Held to the end of the call, so that comparing with the stored set, storing and recreating
    // form one step for other holders of the lock.
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    JBX_V_ENC_PARAMS &s = enc->stEncParams;
    // Both conditions are needed for the comparison: without an earlier set there is nothing to
    // compare with, and without a connection there is no running encoder to adjust.
    if (!(enc->EncParamsFlag == 1u && ConfLoad(enc->bConnect) == 1u)) {
        s = n;
        enc->EncParamsFlag = 1u;
        // The codec flags are raised together with the general one, so these blocks count as set
        // even when the caller never uses SetH264Params or SetH265Params.
        enc->H264CapParamsFlag = 1u;
        enc->H264ParamsFlag = 1u;
        enc->H265ParamsFlag = 1u;
        // Reduced to 0 or 1 for the record's own field: a value such as 2 counts as not scalable
        // here, while the copy in stEncParams keeps what the caller gave.
        enc->bIsSvc = n.bIsSvc == 1u ? 1u : 0u;
        VM_TRACE_INFO("Set enc params. ulEncStreamNo(%u)", encStmNo);
        return 0u;
    }

    // A new codec type is dealt with first and ends the call. Bit rate, frame rate, size and
    // format capability travel with the recreate, so the separate steps below are not needed for
    // them. A difference in another compared field stays visible to the next call.
    if (n.eCodecType != s.eCodecType) {
        VM_TRACE_INFO("codecType change: Old[%d]->New[%d]", static_cast<int>(s.eCodecType),
                      static_cast<int>(n.eCodecType));
        // The recreate gets only the stream number and two switches, so the new values must be in
        // the record before it is called.
        s.eCodecType = n.eCodecType;
        s.BitRate = n.BitRate;
        s.fFrameRate = n.fFrameRate;
        s.uiWidth = n.uiWidth;
        s.uiHeight = n.uiHeight;
        s.isDtFmtCfg = n.isDtFmtCfg;
        s.dtFmtCap = n.dtFmtCap;
        // A profile of 0 means "not given" and keeps the stored one. It is taken over for codec
        // types 0 and 1 only.
        if (n.h264Profile != 0u && n.eCodecType <= 1u) {
            enc->stH264Params.profile = n.h264Profile;
        }
        const uint32_t rc = JBXV_McDealEncReCreate(encStmNo, 1u, 0u);
        if (rc != 0u) {
            CONF_FAIL("EncStm[%u] Change codecType Fail! ret[%u] eCodeType[%u]", encStmNo, rc, n.eCodecType);
        }
        VM_TRACE_INFO("Modify enc params. ulEncStreamNo(%u)", encStmNo);
        return 0u;
    }

    // A bit rate change needs no recreate: it is stored and sent to main control as a message. For
    // a stream of type 2 a notification without payload goes out first.
    if (n.BitRate != s.BitRate) {
        VM_TRACE_INFO("EncStm[%u] Change BitRate Old[%u]->New[%u].", encStmNo, s.BitRate, n.BitRate);
        if (n.StmType == 2u) {
            uint8_t none = 0u;
            (void)VideoSendNotifyMsg(106u, 0u, 0u, &none, 0u);
        }
        // Stored before the post, so calling again with the same bit rate finds no difference and
        // posts nothing more.
        s.BitRate = n.BitRate;
        // The stream number travels as the 16-bit sub id and the value as the first parameter; the
        // other encoder messages in this function use the same layout.
        if (JbxvConfPost(TASKIDX_VCTL, 0x2020u, static_cast<uint16_t>(encStmNo), n.BitRate, 0u) != 0) {
            CONF_FAIL("Send VIDEO_SET_ENC_BITRATE Fail!EncStmNo[%u] newBitRate[%u]", encStmNo, n.BitRate);
        }
    }

    // A frame rate that is no number (or negative) is refused by every comparison below.
    const bool newFrOk = !std::isnan(n.fFrameRate) && n.fFrameRate >= 0.0f;
    // A lower frame rate is passed on as a message while the encoder keeps running. Streams of
    // type 2 are left out here because their drop is handled by the recreate further down.
    if (newFrOk && FrameRateDropped(s.fFrameRate, n.fFrameRate) && n.StmType != 2u) {
        VM_TRACE_INFO("EncStm[%u] drop Fr Old[%f]->New[%f].", encStmNo, static_cast<double>(s.fFrameRate),
                      static_cast<double>(n.fFrameRate));
        // Must be stored before the format check below. With 30 falling to 15 the record then
        // holds 15, the check sees neither a rise nor a drop, and the encoder is not recreated for
        // a change already sent.
        s.fFrameRate = n.fFrameRate;
        uint32_t fr = 0u;
        (void)JbxvClientFloatToU32(n.fFrameRate, 0xFFFFFFFFu, &fr);
        if (JbxvConfPost(TASKIDX_VCTL, 0x2021u, static_cast<uint16_t>(encStmNo), fr, 0u) != 0) {
            CONF_FAIL("Send VIDEO_SET_IMAGE_QUALITY Fail!EncStmNo[%u]", encStmNo);
        }
    } else if (!newFrOk) {
        // Only the frame rate is refused: the stored one stays, and the remaining parameters of
        // the same call are still applied.
        VM_TRACE_INFO("invalid %s: %f.", "fFrameRate", static_cast<double>(n.fFrameRate));
    }

    if (n.AntiPktLoss != s.AntiPktLoss) {
        s.AntiPktLoss = n.AntiPktLoss;
        if (JbxvConfPost(TASKIDX_VCTL, 0x203Bu, static_cast<uint16_t>(encStmNo), n.AntiPktLoss, 0u) != 0) {
            CONF_FAIL("Send VIDEO_TND_CAPACITY_OC Fail!EncStmNo[%u]", encStmNo);
        }
    }

    VM_TRACE_INFO("srcDtFmtCap:0x%llux, dstDfFmtCap:0x%llux", static_cast<unsigned long long>(n.dtFmtCap),
                  static_cast<unsigned long long>(s.dtFmtCap));
    // A different capability counts only when the caller says it is configured; with isDtFmtCfg 0
    // the value in dtFmtCap is ignored.
    const bool dtChange = n.isDtFmtCfg != 0u && n.dtFmtCap != s.dtFmtCap;
    // Collects the changes that need a recreate. Size and effect priority count at any difference,
    // the frame rate only beyond a tolerance of 0.1: 15 to 30 is due, 30 to 30.05 is not. A drop
    // counts only for streams of type 2, a rise for every type.
    const bool formatDue = (newFrOk && n.StmType == 2u && s.fFrameRate - 0.1f > n.fFrameRate) ||
                           n.uiWidth != s.uiWidth || n.uiHeight != s.uiHeight ||
                           n.eEffectPriority != s.eEffectPriority || (newFrOk && n.fFrameRate > s.fFrameRate + 0.1f) ||
                           dtChange;
    if (formatDue) {
        VM_LOG_INFO("EncStm[%u] Change Format Old[%u-%u]->New[%u-%u],eEffectPriority Old[%u]->New[%u], Fr "
                    "Old[%f]->New[%f].",
                    encStmNo, s.uiWidth, s.uiHeight, n.uiWidth, n.uiHeight, s.eEffectPriority, n.eEffectPriority,
                    static_cast<double>(s.fFrameRate), static_cast<double>(n.fFrameRate));
        s.eEffectPriority = n.eEffectPriority;
        // The size or priority may have brought us here together with an unusable frame rate,
        // which must not get into the record.
        if (newFrOk) {
            s.fFrameRate = n.fFrameRate;
        }
        uint32_t rc = 0u;
        // Chooses the kind of recreate from the old and the new size, so it has to run before the
        // stored size is overwritten. From 1280x720 to 640x360 both are at least 320x180 and the
        // first branch is taken; from 1280x720 to 160x90 the second is. Codec type 2 and a changed
        // capability always take the second.
        if (s.uiWidth >= 320u && n.uiWidth >= 320u && s.uiHeight >= 180u && n.uiHeight >= 180u &&
            n.eCodecType != 2u && !dtChange) {
            s.uiWidth = n.uiWidth;
            s.uiHeight = n.uiHeight;
            rc = JBXV_McDealEncReCreate(encStmNo, 0u, 1u);
        } else {
            s.uiWidth = n.uiWidth;
            s.uiHeight = n.uiHeight;
            // The capability is stored on this branch alone, since a change of it always leads
            // here.
            s.isDtFmtCfg = n.isDtFmtCfg;
            s.dtFmtCap = n.dtFmtCap;
            rc = JBXV_McDealEncReCreate(encStmNo, 1u, 0u);
        }
        if (rc != 0u) {
            CONF_FAIL("EncStm[%u] Change Format Fail!ret[%u] NewFormat[%u-%u] NewEffect[%u] NewFr[%f].", encStmNo, rc,
                      n.uiWidth, n.uiHeight, n.eEffectPriority, static_cast<double>(n.fFrameRate));
        }
    }

    // Checked on its own after the format, so a call that changes both size and colour gamut
    // recreates the encoder twice, the second time with the new gamut stored.
    if (n.colorGamut != s.colorGamut) {
        const uint32_t oldGamut = s.colorGamut;
        s.colorGamut = n.colorGamut;
        VM_TRACE_INFO("EncStm[%u] Change colorGamut Old[%d]->New[%d].", encStmNo, static_cast<int>(oldGamut),
                      static_cast<int>(n.colorGamut));
        const uint32_t rc = JBXV_McDealEncReCreate(encStmNo, 0u, 1u);
        if (rc != 0u) {
            CONF_FAIL("EncStm[%u] Change Format Fail!ret[%u] colorGamut[%u].", encStmNo, rc, n.colorGamut);
        }
    }
    VM_TRACE_INFO("Modify enc params. ulEncStreamNo(%u)", encStmNo);
    return 0u;
}

// Copies the stored set as one piece under the lock, so it never mixes two calls of SetParams. The
// trace afterwards reads the caller's copy and needs no lock. On failure the caller's structure is
// not touched.
uint32_t JBX_V_Encoder_GetParams(uint32_t encStmNo, JBX_V_ENC_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("pstParams is NULL!");
        return 1u;
    }
    VM_TRACE_INFO("JBX_V_Encoder_GetParams Begin, encStmNo[%u], ulEncStreamNo[%u]", encStmNo, encStmNo & 0xFFFFu);
    {
        ConfLock lock;
        const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
        if (enc == nullptr) {
            CONF_FAIL("Get JBX_V_ENC_PARAMS Info Fail!ulEncStreamNo = %u", encStmNo);
            return 1u;
        }
        *params = enc->stEncParams;
    }
    VM_TRACE_INFO("Output bDataChannel[%u], uiPayloadType[%u], uiWidth[%u], uiHeight[%u], fFrameRate[%f], "
                  "uiSendBitRate[%u], bIsSvc[%u], uiSsrc[%u]",
                  params->bDataChannel, params->uiPayloadType, params->uiWidth, params->uiHeight,
                  static_cast<double>(params->fFrameRate), params->uiSendBitRate, params->bIsSvc, params->uiSsrc);
    return 0u;
}

// Stores the extended set of one stream, but frame rate adaption, auxiliary delay and RTP flow
// control are also passed on as service-wide settings that take no stream number. Setting them for
// one stream therefore changes them for the whole service.
uint32_t JBX_V_Encoder_SetParamsEx(uint32_t encStmNo, const JBX_V_ENC_PARAMS_EX *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParamsEx is NULL![%s]", JbxvErrText(1u));
        return 1u;
    }
    VM_LOG_INFO("Encoder SetParamsEx [%u-%u-%u-%u-%u-%u]", params->uiTotalBitrate, params->ulRtpFlowCtrlMode,
                params->frAdaptMode, params->adaptMode, static_cast<uint32_t>(params->isAuxDelay),
                static_cast<uint32_t>(params->enableSkipFrame));
    uint32_t oldAdapt = 0u;
    bool recreate = false;
    {
        ConfLock lock;
        JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
        if (enc == nullptr) {
            CONF_FAIL("Set Enc ParamEx Fail![%s]", JbxvErrText(1u));
            return 1u;
        }
        // Read before the record is overwritten, because the decision to recreate and the log
        // below need the former mode.
        oldAdapt = enc->stEncParamsEx.adaptMode;
        (void)JBX_V_SetFrAdaptMode(params->frAdaptMode);
        (void)JBX_V_Encoder_SetIsAuxDelay(params->isAuxDelay);
        (void)JBX_V_SetRtpFlowCtrlMode(params->ulRtpFlowCtrlMode);
        JBX_V_ENC_PARAMS_EX &x = enc->stEncParamsEx;
        x.uiTotalBitrate = params->uiTotalBitrate;
        x.ulRtpFlowCtrlMode = params->ulRtpFlowCtrlMode;
        x.frAdaptMode = params->frAdaptMode;
        x.adaptMode = params->adaptMode;
        x.isAuxDelay = params->isAuxDelay;
        // A scalable stream never skips frames.
        x.enableSkipFrame = enc->stEncParams.bIsSvc == 0u ? params->enableSkipFrame : 0u;
        VM_LOG_INFO("Set enableSkipFrame[%d] SVC[%d]", static_cast<int>(x.enableSkipFrame),
                    static_cast<int>(enc->stEncParams.bIsSvc));
        enc->bEncParamsExFlag = 1u;
        // A recreate is due only if the mode really changed, the stream has parameters and is
        // connected, and the device reports terminal type 200 with system 2. On other devices the
        // new mode is just stored.
        recreate = params->adaptMode != oldAdapt && enc->EncParamsFlag == 1u && ConfLoad(enc->bConnect) == 1u &&
                   VideoServiceVdmTerminalType() == 200u && VideoServiceVdmSystemOs() == 2u;
    }
    // Decided under the lock from one consistent state, but carried out after this function has
    // released it.
    if (recreate) {
        VM_LOG_INFO("Modify adapt mode: [%d]->[%d], recreate enc", static_cast<int>(oldAdapt),
                    static_cast<int>(params->adaptMode));
        (void)JBXV_McDealEncReCreate(encStmNo, 1u, 0u);
    }
    return 0u;
}

uint32_t JBX_V_Encoder_GetParamsEx(uint32_t encStmNo, JBX_V_ENC_PARAMS_EX *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParamsEx is NULL![%s]", JbxvErrText(1u));
        return 1u;
    }
    {
        ConfLock lock;
        const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
        if (enc == nullptr) {
            CONF_FAIL("Get Enc Stm JBX_V_ENC_PARAMS_EX Fail! encStmNo = %u[%s]", encStmNo, JbxvErrText(1u));
            return 1u;
        }
        const JBX_V_ENC_PARAMS_EX &x = enc->stEncParamsEx;
        params->uiTotalBitrate = x.uiTotalBitrate;
        params->ulRtpFlowCtrlMode = x.ulRtpFlowCtrlMode;
        params->frAdaptMode = x.frAdaptMode;
        params->isAuxDelay = x.isAuxDelay;
        params->enableSkipFrame = x.enableSkipFrame;
    }
    VM_LOG_INFO("Output uiTotalBitrate[%u] ulRtpFlowCtrlMode[%u] frAdaptMode[%u] isAuxDelay[%u]",
                params->uiTotalBitrate, params->ulRtpFlowCtrlMode, params->frAdaptMode,
                static_cast<uint32_t>(params->isAuxDelay));
    return 0u;
}

uint32_t JBX_V_Encoder_SetH263Params(uint32_t encStmNo, const JBX_V_H263_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL![%lld]", 1ll);
        return 1u;
    }
    VM_TRACE_INFO("----------------encStreamNo=%d----", static_cast<int>(encStmNo));
    VM_TRACE_INFO("JBX_V_Encoder_SetH263Params Begin, encStmNo[%d], encStreamNo[%u], multiGobMode[%d], h263AuxFmt[%d]",
                  static_cast<int>(encStmNo), encStmNo & 0xFFFFu, static_cast<int>(params->multiGobMode),
                  static_cast<int>(params->h263AuxFmt));
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!encStreamNo(%u)", encStmNo);
        return 1u;
    }
    enc->stH263Params.multiGobMode = params->multiGobMode;
    enc->stH263Params.h263AuxFmt = params->h263AuxFmt;
    enc->H263ParamsFlag = 1u;
    return 0u;
}

// Copies field by field, so a field added to the structure also needs a line here and in
// GetH264Params. The profile stored here can later be replaced by SetParams when the codec type
// changes.
uint32_t JBX_V_Encoder_SetH264Params(uint32_t encStmNo, const JBX_V_H264_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    VM_LOG_INFO("SetH264Params [%u %d %d %u %u %u %u]", encStmNo, static_cast<int>(params->rtpType),
                static_cast<int>(params->profile), params->sliceMode, params->sliceBytes, params->peakRatio,
                params->scalePNum);
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    JBX_V_H264_PARAMS &h = enc->stH264Params;
    h.rtpType = params->rtpType;
    h.profile = params->profile;
    h.sliceBytes = params->sliceBytes;
    h.peakRatio = params->peakRatio;
    h.scalePNum = params->scalePNum;
    h.enableEmptyFrame = params->enableEmptyFrame;
    h.level = params->level;
    h.sliceMode = params->sliceMode;
    enc->H264ParamsFlag = 1u;
    return 0u;
}

// Takes the caller's structure whole, unlike the H.264 setter, so new fields are carried along
// without a change here.
uint32_t JBX_V_Encoder_SetH265Params(uint32_t encStmNo, const JBX_V_H265_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input H265 pstParams is NULL!");
        return 1u;
    }
    VM_LOG_INFO("SetH265Params [%u %u %u %u %u %u %u]", encStmNo, params->rtpType, params->profile, params->sliceBytes,
                params->peakRatio, params->scalePNum, params->level);
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    enc->stH265Params = *params;
    enc->H265ParamsFlag = 1u;
    VM_TRACE_INFO("rpt=%d profile=%d level=%d slice=%d", static_cast<int>(params->rtpType),
                  static_cast<int>(params->profile), static_cast<int>(params->level),
                  static_cast<int>(params->sliceMode));
    return 0u;
}

// The handle is a pointer to the stream number, not the number itself, which is why it is checked
// for null and then read once. The other getters with a handle follow this pattern.
uint32_t JBX_V_Encoder_GetH263Params(const uint32_t *hEncHandle, JBX_V_H263_PARAMS *params)
{
    if (hEncHandle == nullptr) {
        CONF_FAIL("Input phEncHandle is NULL![%s]", JbxvErrText(1u));
        return 1u;
    }
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL![%s]", JbxvErrText(1u));
        return 1u;
    }
    const uint32_t stm = *hEncHandle;
    VM_TRACE_INFO("Input hEncHandle ulEncStreamNo[%u]", stm);
    {
        ConfLock lock;
        const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
        if (enc == nullptr) {
            CONF_FAIL("Get Enc Stm JBX_V_H263_PARAMS Fail!ulEncStreamNo = %u [%s]", stm, JbxvErrText(1u));
            return 1u;
        }
        *params = enc->stH263Params;
    }
    VM_TRACE_INFO("Output multiGobMode[%d], h263AuxFmt[%d]", static_cast<int>(params->multiGobMode),
                  static_cast<int>(params->h263AuxFmt));
    return 0u;
}

// Reads back the same eight fields that SetH264Params stores, under the lock so that they belong
// to one call. The trace runs on the caller's copy after the lock is released.
uint32_t JBX_V_Encoder_GetH264Params(const uint32_t *hEncHandle, JBX_V_H264_PARAMS *params)
{
    if (hEncHandle == nullptr) {
        CONF_FAIL("Input phEncHandle is NULL!");
        return 1u;
    }
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    const uint32_t stm = *hEncHandle;
    {
        ConfLock lock;
        const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
        if (enc == nullptr) {
            CONF_FAIL("Get Enc Stm JBX_V_H264_PARAMS Fail!ulEncStreamNo = %u", stm);
            return 1u;
        }
        const JBX_V_H264_PARAMS &h = enc->stH264Params;
        params->rtpType = h.rtpType;
        params->profile = h.profile;
        params->sliceBytes = h.sliceBytes;
        params->peakRatio = h.peakRatio;
        params->scalePNum = h.scalePNum;
        params->enableEmptyFrame = h.enableEmptyFrame;
        params->level = h.level;
        params->sliceMode = h.sliceMode;
    }
    VM_TRACE_INFO("eRtpType[%u] eProfile[%u] uiSliceBytes[%u] uiPeakRatio[%u] uiScalePNum[%u] bEnableEmptyFrame[%u]",
                  params->rtpType, params->profile, params->sliceBytes, params->peakRatio, params->scalePNum,
                  params->enableEmptyFrame);
    return 0u;
}

uint32_t JBX_V_Encoder_GetH265Params(const uint32_t *hEncHandle, JBX_V_H265_PARAMS *params)
{
    if (hEncHandle == nullptr) {
        CONF_FAIL("Input H265 phEncHandle is NULL!");
        return 1u;
    }
    if (params == nullptr) {
        CONF_FAIL("Input H265 pstParams is NULL!");
        return 1u;
    }
    const uint32_t stm = *hEncHandle;
    {
        ConfLock lock;
        const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
        if (enc == nullptr) {
            CONF_FAIL("Get Enc Stm JBX_V_H265_PARAMS Fail!ulEncStreamNo = %u", stm);
            return 1u;
        }
        *params = enc->stH265Params;
    }
    VM_TRACE_INFO("rpt=%d profile=%d level=%d slice=%d", static_cast<int>(params->rtpType),
                  static_cast<int>(params->profile), static_cast<int>(params->level),
                  static_cast<int>(params->sliceMode));
    VM_TRACE_INFO("Output eRtpType[%u], eProfile[%u], uiSliceBytes[%u], uiPeakRatio[%u], uiScalePNum[%u], "
                  "bEnableEmptyFrame[%u]",
                  params->rtpType, params->profile, params->sliceBytes, params->peakRatio, params->scalePNum,
                  params->enableEmptyFrame);
    return 0u;
}

uint32_t JBX_V_Encoder_SetPreProcessParams(uint32_t encStmNo, const JBX_V_PRE_PROCESS_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    enc->stPreParams = *params;
    enc->PreParamsFlag = 1u;
    return 0u;
}

// Always stores the loss settings for a known stream, then tells main control about the loss rate
// only if the stream's udwSecCap is not 0. Once the values are stored the call answers 0, even
// when the rate is not passed on.
uint32_t JBX_V_Encoder_SetFecParams(uint32_t encStmNo, const JBX_V_FEC_PARAMS *params)
{
    VM_TRACE_INFO("---------- recv set fec param encStmNo=%d ----------", static_cast<int>(encStmNo));
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    uint32_t secCap = 0u;
    {
        // Main control reads the FEC record whole: never half written.
        ConfLock lock;
        JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
        if (enc == nullptr) {
            CONF_FAIL("Get Enc Stm Info Fail!");
            return 1u;
        }
        enc->stFecParams.fLossRate = params->fLossRate;
        enc->stFecParams.constLostNum = params->constLostNum;
        enc->stFecParams.bMultiFrm = params->bMultiFrm;
        enc->FecSetFlag = 1u;
        // Copied out under the lock, so that the decision below needs no second look at the
        // record.
        secCap = enc->udwSecCap;
    }
    if (secCap == 0u) {
        VM_TRACE_INFO("stmNO[%u] secCap[%u]. There is no need to notify the loss rate!", encStmNo, secCap);
        return 0u;
    }
    const float loss = params->fLossRate;
    // Rates above 100 are not posted. A value that is no number passes this comparison, since it
    // is not greater than anything, and reaches the conversion below.
    if (loss > 100.0f) {
        CONF_FAIL("Recv LostRate Exception!LostRate[%f]", static_cast<double>(loss));
        return 0u;
    }
    uint32_t lost = 0u;
    // The message carries the rate in hundredths of a percent as a whole number: 2.5 becomes 250.
    // If the conversion refuses the value, nothing is posted.
    if (!JbxvClientFloatToU32(loss * 100.0f, 0xFFFFFFFFu, &lost)) {
        VM_TRACE_INFO("invalid %s: %f.", "fLossRate", static_cast<double>(loss));
        return 0u;
    }
    // Only a trace: 100.0 gives 10000, which is logged here and still posted.
    if (lost >= 10000u) {
        VM_TRACE_INFO("invalid %s: %u.", "lLostRate", lost);
    }
    VM_TRACE_INFO("ulEncStreamNo(%u), lLostRate(%d) constLostNum(%u)", encStmNo, static_cast<int>(lost),
                  params->constLostNum);
    if (JbxvConfPost(TASKIDX_VCTL, 0x2038u, static_cast<uint16_t>(encStmNo), lost, params->constLostNum) != 0) {
        VM_TRACE_ERR("Send VIDEO_REM_LOSTRATE Fail!EncStmNo[%u]", encStmNo);
    }
    return 0u;
}

// Gives the stream its shared-memory queue. The handle is stored last, so when the queue cannot be
// set up the record keeps its former handle.
uint32_t JBX_V_Encoder_SetQueHandle(uint32_t encStmNo, uint32_t queHandle)
{
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    // With callbacks in use no queue is opened and the handle is only stored. The order of the two
    // conditions matters, because the second one has the side effect of setting up the queue.
    if (JbxvMcUseCallback() == 0u && OsShmAdvancedInitQueue(queHandle, "VIDEO") != 0) {
        CONF_FAIL("OsShmAdvancedInitQueue encStmNo[%u] QueHandle[%u] fail", encStmNo, queHandle);
        return 1u;
    }
    enc->queHandle = queHandle;
    return 0u;
}

// Counts the request at the stream's encoder port and asks main control for the key frame. A
// stream without a valid port is refused. The lock is not taken, so the counter has to be raised
// atomically.
uint32_t JBX_V_Encoder_ForceKeyFrame(const uint32_t *phEncHandle)
{
    if (phEncHandle == nullptr) {
        CONF_FAIL("Input phEncHandle is NULL!");
        return 1u;
    }
    const uint32_t stm = *phEncHandle;
    VM_LOG_INFO("JBX_V_Encoder_ForceKeyFrame Begin, ulEncStreamNo[%u]", stm);
    const uint32_t port = JBXV_StmEnc_GetPortNo(stm);
    // The port number is checked against the limit before the lookup, as a stream without a port
    // may yield a number outside the range.
    JbxvEncPortInfo *portInfo = port < JBXV_ENC_PORT_BUTT ? JBXV_Enc_GetPortInfoPtr(port) : nullptr;
    if (portInfo == nullptr) {
        CONF_FAIL("Null EncPort ptr! Input EncStmNo is invalid!");
        return 1u;
    }
    // Requests come from several threads at once; none may be lost.
    ConfInc(portInfo->IFrmReqTerminal);
    if (JbxvConfPost(TASKIDX_VCTL, 0x2022u, static_cast<uint16_t>(stm), 0u, 0u) != 0) {
        CONF_FAIL("Send VIDEO_FASTUPDATE Fail!ulEncStmNo[%u]", stm);
        return 1u;
    }
    VM_LOG_INFO("Send VIDEO_FASTUPDATE Success!ulEncStmNo[%u]", stm);
    return 0u;
}

uint32_t JBX_V_Encoder_GetStatistics(const uint32_t *hEncHandle, JBX_V_ENC_STATISTICS *stats)
{
    // Shared by all streams and threads: it thins out the trace below, because statistics are
    // polled often. Calls with a null pointer are not counted.
    static std::atomic<uint32_t> calls{0u};
    if (hEncHandle == nullptr) {
        CONF_FAIL("hEncHandle is NULL!");
        return 1u;
    }
    if (stats == nullptr) {
        CONF_FAIL("pstStatistics is NULL!");
        return 1u;
    }
    const uint32_t stm = *hEncHandle;
    uint32_t before = calls.load(std::memory_order_relaxed);
    // Steps the counter from 0 to 49 and back to 0, so the calls 1, 51, 101 and so on find 0 and
    // are traced. A failed exchange reloads the value and tries again, so no call is lost. Relaxed
    // order is enough, as the counter protects no other data.
    while (!calls.compare_exchange_weak(before, before >= 49u ? 0u : before + 1u, std::memory_order_relaxed)) {
    }
    if (before == 0u) {
        VM_TRACE_INFO("JBX_V_Encoder_GetParams Begin, ulEncStreamNo[%u]", stm);
    }
    {
        ConfLock lock;
        const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
        if (enc == nullptr) {
            CONF_FAIL("Get JBX_V_ENC_STATISTICS Info Fail!ulEncStreamNo = %u", stm);
            return 1u;
        }
        *stats = enc->stStatistics;
    }
    VM_TRACE_DEBUG("EncStreamNo(%u), BR(%u), FR(%u), Width(%u), Height(%u), colorGamut(%u)", stm, stats->RealBR,
                   stats->RealFR, stats->RealWidth, stats->RealHeight, stats->colorGamut);
    return 0u;
}

// Builds the quality report from the stream's measured block, its port's configured format and its
// general statistics. All checks come before the first write, so on failure the caller's structure
// is unchanged.
uint32_t JBX_V_Encoder_GetChrStatistics(const uint32_t *hEncHandle, JBX_V_ENC_CHR_STATISTICS *stats)
{
    if (hEncHandle == nullptr) {
        CONF_FAIL("hEncHandle is NULL!");
        return 1u;
    }
    if (stats == nullptr) {
        CONF_FAIL("input JBX_V_ENC_CHR_STATISTICS is NULL!");
        return 1u;
    }
    const uint32_t stm = *hEncHandle;
    // Held for the whole copy, so the many fields come from the record without another holder of
    // the lock changing it in between.
    ConfLock lock;
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
    if (enc == nullptr) {
        CONF_FAIL("Get JBX_V_ENC_PARAMS Info Fail!ulEncStreamNo = %u", stm);
        return 1u;
    }
    const uint32_t port = JBXV_StmEnc_GetPortNo(stm);
    const JbxvEncPortInfo *p = port < JBXV_ENC_PORT_BUTT ? JBXV_Enc_GetPortInfoPtr(port) : nullptr;
    // The configured format comes from the port, so a stream whose port is not ready has no
    // report.
    if (p == nullptr || ConfLoad(p->ready) != 1u) {
        CONF_FAIL("Get VIDEO_S_ENC_PORT_INFO Fail!ulEncStreamNo = %u", stm);
        return 1u;
    }
    // All bits set marks a value that is not measured, to tell it apart from a measured 0.
    constexpr uint32_t kOnes = 0xFFFFFFFFu;
    const JbxvEncChrBlock &c = enc->stChr;
    JBX_V_ENC_CHR_STATISTICS &o = *stats;
    o.uiWidth = c.width;
    o.uiHeight = c.height;
    o.uiCfgWidth = p->cfgFmt.width;
    o.uiCfgHeight = p->cfgFmt.height;
    o.uiCfgFrameRate = p->cfgFmt.frameRate;
    o.bValid = 1u;
    o.KeyRedRate = c.KeyRedRate;
    o.RefRedRate = c.RefRedRate;
    o.NoRefRedRate = c.NoRefRedRate;
    // Whole-number division by 1000, here and for the other bit rates: 1999 becomes 1, and
    // anything below 1000 becomes 0.
    o.MaxBitRate = c.MaxBitRate / 1000u;
    o.MinBitRate = c.MinBitRate / 1000u;
    o.EncCurBitRate = c.EncCurBitRate / 1000u;
    for (uint32_t &w : o.notMeasured48) {
        w = kOnes;
    }
    // For a port of stream type 2 the two first-frame values are reported as not measured instead
    // of with the stream's own counters.
    const bool airAux = p->ulStmType == 2u;
    o.SendFirReq = airAux ? kOnes : c.SendFirReq;
    o.SndFirFrmKey = airAux ? kOnes : c.SndFirFrmKey;
    o.notMeasured76[0] = kOnes;
    o.notMeasured76[1] = kOnes;
    o.SndFirFrmCnt = c.SndFirFrmCnt;
    o.MaxDelay = c.MaxDelay;
    o.MinDelay = c.MinDelay;
    o.MeanDelay = c.MeanDelay;
    o.CurrentDelay = c.CurrentDelay;
    o.EncFrmCnts = c.EncFrmCnts;
    o.SendFrmCnts = c.SendFrmCnts;
    o.EncBytesOut = c.EncBytesOut;
    // Taken from the general statistics, not from the block that supplies the other measured
    // values.
    o.RealBitRate = enc->stStatistics.RealBR / 1000u;
    o.zero148 = 0u;
    o.RedBytesOut = c.RedBytesOut;
    for (uint32_t &w : o.notMeasured168) {
        w = kOnes;
    }
    o.ChannelEncodeOverTimeCnt = c.ChannelEncodeOverTimeCnt;
    for (uint32_t &w : o.notMeasured192) {
        w = kOnes;
    }
    return 0u;
}

// ---- Conference and global settings ---------------------------------------------------------

namespace {

void RealSleepMs(uint32_t ms)
{
    OsSleepMs(ms);
}
// Atomic because a test may exchange the function while another thread sits in the waiting loop of
// JBX_V_SetMTU.
std::atomic<JbxvConfSleepFn> g_confSleep{RealSleepMs};

}  // namespace

void JbxvConfSeamSetSleep(JbxvConfSleepFn fn)
{
    // Null puts the real sleep back, so the stored pointer is never null and can be called without
    // a check.
    g_confSleep.store(fn != nullptr ? fn : RealSleepMs);
}

// Enters a conference of type 0, 1 or 2. The conference state is set up at once under the lock,
// then main control is told by message. An installed test double replaces all of this, including
// the check of the type.
uint32_t JBX_V_Conf_Start(uint32_t type)
{
    auto dbl = VideoConfSeamTable().confStart;
    if (dbl != nullptr) {
        return dbl(type);
    }
    if (type >= 3u) {
        CONF_FAIL("input conf type is invalid!eConfType = %u", type);
        return 1u;
    }
    VM_TRACE_INFO("JBX_V_Conf_Start Begin, eConfType[%u]", type);
    {
        ConfLock lock;
        // Tested under the same lock that covers the state change, so the answer and the entry
        // into the conference belong together for other holders of the lock.
        if (JBXV_IsInLocalLoop() == 1u) {
            CONF_FAIL("Err, system is in loc-loop, can not enter conf.");
            return 1u;
        }
        VM_TRACE_INFO("----- Enter Conf. ConfType: %u.", type);
        // Type and in-conference mark are set before the two initialisation calls, which therefore
        // already run with the new conference state.
        JBXV_SetConfType(type);
        JBXV_SetInConfIcon(1u);
        (void)JBXV_McInitConf();
        JBXV_SetSvcConfIcon(0u);
        (void)JbxvInitStmInConf();
    }
    VM_TRACE_INFO("\nTest Start2");
    // Posted after the lock is released and only once the state is complete, so the receiver does
    // not act on a half-entered conference. If the post fails the call answers 1, but the state
    // set above stays.
    if (JbxvConfPost(TASKIDX_VCTL, 0x2000u, 0u, type, 0u) != 0) {
        CONF_FAIL("Send VIDEO_CONF_START Fail!");
        return 1u;
    }
    VM_TRACE_INFO("JBX_V_Conf_Start eConfType[%u] succeed", type);
    return 0u;
}

// Ends the conference state under the lock first and then posts the end message, the same order as
// in JBX_V_Conf_Start.
uint32_t JBX_V_Conf_End(void)
{
    auto dbl = VideoConfSeamTable().confEnd;
    if (dbl != nullptr) {
        return dbl();
    }
    {
        ConfLock lock;
        JBXV_EndConf();
    }
    VM_TRACE_INFO("ConfEnd: delete all codec.");
    if (JbxvConfPost(TASKIDX_VCTL, 0x2001u, 0u, 0u, 0u) != 0) {
        CONF_FAIL("Send VIDEO_CONF_END Fail!");
        return 1u;
    }
    VM_TRACE_INFO("%s", "JBX_V_Conf_End");
    return 0u;
}

uint32_t JBX_V_SetFrAdaptMode(uint32_t mode)
{
    if (mode >= 2u) {
        // Traced and still applied, as the callers rely on.
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "adaptMode", mode, "JBX_V_FRADAPT_BUTT");
    }
    // While the service is not initialised the mode is stored directly. Afterwards it is posted,
    // so that the change is made on main control's own task. The auxiliary delay, flow control and
    // small-loss settings below make the same choice.
    if (JBXV_GetInitFlag() == 0u) {
        (void)JBXV_SetFrAdaptMode(mode);
        return 0u;
    }
    // The mode travels as the sub id, which has 16 bits: larger values lose their upper part, so
    // 65537 would arrive as 1.
    const int rc = JbxvConfPost(TASKIDX_VCTL, 0x2026u, static_cast<uint16_t>(mode), 0u, 0u);
    if (rc != 0) {
        CONF_FAIL("SEND JBXV_SET_FR_ADAPT_MODE MSG FAILED![x0%08x][%s]", static_cast<uint32_t>(rc),
                  JbxvErrText(static_cast<uint32_t>(rc)));
        return 1u;
    }
    return 0u;
}

uint32_t JBX_V_Encoder_SetIsAuxDelay(uint32_t isAuxDelay)
{
    VM_TRACE_INFO("Set isAuxDelay to %u.", isAuxDelay);
    if (JBXV_GetInitFlag() == 0u) {
        (void)JBXV_McSetIsAuxDelay(isAuxDelay);
        return 0u;
    }
    const int rc = JbxvConfPost(TASKIDX_VCTL, 0x2030u, static_cast<uint16_t>(isAuxDelay), 0u, 0u);
    if (rc != 0) {
        CONF_FAIL("SEND VIDEO_SET_IS_AUX_DELAY MSG FAILED!ret[0x%08x]", static_cast<uint32_t>(rc));
        return 1u;
    }
    return 0u;
}

uint32_t JBX_V_SetRtpFlowCtrlMode(uint32_t mode)
{
    // Refused here, unlike an out-of-range frame rate mode, so only 0 to 2 reach the setting or
    // the message.
    if (mode >= 3u) {
        CONF_FAIL("enRtpFlowCtrlMode out of range, error");
        return 1u;
    }
    if (JBXV_GetInitFlag() == 0u) {
        (void)JBXV_SetRtpMode(mode);
        return 0u;
    }
    const int rc = JbxvConfPost(TASKIDX_VCTL, 0x2027u, static_cast<uint16_t>(mode), 0u, 0u);
    if (rc != 0) {
        CONF_FAIL("SEND VIDEO_SET_RTP_FLOWCTRL_MODE MSG FAILED!lRet[x0%08x]", static_cast<uint32_t>(rc));
        return 1u;
    }
    return 0u;
}

// Accepts 0 and 1 only and answers 1 for anything else.
int JBX_V_MC_EnableSecHP10Per(uint32_t bSecHP10PerEnable)
{
    VM_TRACE_INFO("JBX_V_MC_EnableSecHP10Per Begin, bSecHP10PerEnable[%u]", bSecHP10PerEnable);
    if (bSecHP10PerEnable >= 2u) {
        CONF_FAIL("%s (%u) is not a boolean!", "bSecHP10PerEnable", bSecHP10PerEnable);
        return 1;
    }
    if (JBXV_GetInitFlag() == 0u) {
        (void)JBXV_SetSecSmallLostEnable(bSecHP10PerEnable);
        VM_TRACE_INFO("not init, so set small lost enable true");
        return 0;
    }
    // The switch travels as its value (sub id and first parameter), so main control stores it on
    // its own task rather than writing through an address handed across the queue.
    const int rc = JbxvConfPost(TASKIDX_VCTL, 0x2039u, static_cast<uint16_t>(bSecHP10PerEnable), bSecHP10PerEnable,
                                0u);
    if (rc != 0) {
        CONF_FAIL("SEND VIDEO_ENABLE_SEC_HP_10PER MSG FAILED!lRet[x0%08x]", static_cast<uint32_t>(rc));
        return 1;
    }
    VM_TRACE_INFO("init done, so set small lost enable true");
    return 0;
}

// Limits the size, stores it at once and then tells main control. Before the service is
// initialised this call blocks, checking the flag again after each sleep of one second, so callers
// must be able to wait.
uint32_t JBX_V_SetMTU(uint32_t size)
{
    VM_TRACE_INFO("JBX_V_SetMTU begin, size[%u]", size);
    // Sizes outside 270 to 1500 are moved to the nearer limit instead of refused: 100 becomes 270
    // and 9000 becomes 1500. The message and the final trace carry the limited value.
    const uint32_t mtu = size < 270u ? 270u : (size > 1500u ? 1500u : size);
    (void)JBXV_SetMTU(mtu);
    // Without limit, as the service's start-up sets the flag; never called from a thread that
    // start-up waits for.
    while (JBXV_GetInitFlag() == 0u) {
        // The function is loaded again on every round, so one set by JbxvConfSeamSetSleep takes
        // effect while the loop is running.
        g_confSleep.load()(1000u);
    }
    const int rc = JbxvConfPost(TASKIDX_VCTL, 0x2043u, 0u, mtu, 0u);
    if (rc != 0) {
        CONF_FAIL("SEND VID_SUB_SET_MAX_NALU_LEN MSG FAILED!ret[x0%08x]", static_cast<uint32_t>(rc));
        return 1u;
    }
    VM_TRACE_INFO("JBX_V_SetMTU success, size[%u]", mtu);
    return 0u;
}

uint32_t JBX_V_Encoder_SetH264TarCIFEnc(uint32_t enable)
{
    VM_TRACE_INFO("JBX_V_Encoder_SetH264TarCIFEnc Begin, enable[%u]", enable);
    (void)JBXV_SetH264TarCIFEncDefine(enable);
    return 0u;
}

uint32_t JBX_V_Encoder_GetH264TarCIFEnc(void)
{
    return JBXV_GetH264TarCIFEncDefine();
}

void JBX_V_SetDecIFrameInterval(uint32_t interval)
{
    (void)JBXV_SetDecIFrameInterval(interval);
}

// Switches the loop of a received stream on or off. Unlike the settings above it calls main
// control's routine directly instead of posting, so the result is known on return.
uint32_t JBX_V_SetRemoteLoop(uint32_t decStmNo, uint32_t bEnable)
{
    VM_TRACE_INFO("JBX_V_SetRemoteLoop Begin, decStrmNo[%ul], bEnable[%u]", decStmNo, bEnable);
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        CONF_FAIL("Input decStrmNo is illegal!");
        return 1u;
    }
    // Declared outside the block so that the result outlives the lock, which is released before
    // the outcome is logged.
    uint32_t rc;
    {
        // Held while main control's loop routine runs.
        ConfLock lock;
        rc = JBXV_McSetRemLoopInConf(decStmNo, bEnable);
    }
    if (rc != 0u) {
        CONF_FAIL("Set Remote Loop Fail!ulDecStmNo[%u] bEnabe[%u] ulRet[0x%08x]", decStmNo, bEnable, rc);
        return 1u;
    }
    VM_TRACE_INFO("Set Remote Loop Success!ulDecStmNo[%u] bEnabe[%u]", decStmNo, bEnable);
    return 0u;
}
