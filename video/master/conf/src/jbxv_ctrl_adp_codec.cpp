// The encoder stream API's run calls, which the input/output logic makes when it binds a capture
// input to a stream: region, CPU, annotation page, the recreate and start flags, start, stop,
// re-creation and frame-rate changes; and the decoder stream API of a receiving stream.
#include "jbxv_ctrl_adp.h"

#include <cstring>

#include "jbxv_codec_dec_ctrl.h"
#include "video_service_internal.h"
#include "vyra_os_queue.h"

// Asks main control for the rebuild with message 0x201D, so a return of 0 says the request was
// posted, not that the encoder has been rebuilt. The stream number travels uncut in the fourth
// argument; 0x70000801 marks a number that is not an encoder stream, while 0x70000809 covers both
// the no-stream number and a failed post.
uint32_t JBX_V_Encoder_ReCreate(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("encStrmNo is invalid!");
        return 0x70000809u;
    }
    // The masked number serves the log alone; the check and the post below use the full value. An
    // input of 0x10005 is logged as 65541 and 5, and it is 65541 that IsEncStm judges.
    const uint32_t stm = encStmNo & 0xFFFFu;
    VM_LOG_INFO("Encoder ReCreate Input encStrmNo[%u], ulEncStmNo[%u]", encStmNo, stm);
    if (!IsEncStm(encStmNo)) {
        CONF_FAIL("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return 0x70000801u;
    }
    if (JbxvConfPost(TASKIDX_VCTL, 0x201Du, 0u, encStmNo, 0u) != 0) {
        CONF_FAIL("Send VIDEO_RECREATE_ENC_STM Fail!ulEncStmNo[%u]", encStmNo);
        return 0x70000809u;
    }
    return 0u;
}

// Starts the encoder by a direct call to JBXV_MC_EncStart, where JBX_V_Set_EncStart posts a
// message instead. The stream needs an encoder stream number and a record before its format flag
// is looked at.
uint32_t JBX_V_Encoder_Start(uint32_t encStmNo, uint32_t startMode)
{
    if (!IsEncStm(encStmNo)) {
        CONF_FAIL("input ulEncStmNo is invalid!ulEncStmNo = %u", encStmNo);
        return 1u;
    }
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm  Info Fail!");
        return 1u;
    }
    const uint32_t setFmt = ConfLoad(enc->bSetFmtFlag);
    const uint32_t type = ConfLoad(enc->udwStreamType);
    VM_TRACE_INFO("bSetFmtFlag=%d udwStreamType=%d", static_cast<int>(setFmt), static_cast<int>(type));
    // The flag is raised by JBX_V_Encoder_SetEncRegion, so the region has to be set before the
    // start. Stream type 2 is exempt: with the flag at 0, type 2 passes and type 1 is refused.
    if (setFmt != 1u && type != 2u) {
        CONF_FAIL("Enc Stm Target Format not set!ulEncStmNo[%u]", encStmNo);
        return 1u;
    }
    // Any nonzero startMode is folded to 1, so 1 and 5 start the stream alike.
    const uint32_t rc = JBXV_MC_EncStart(encStmNo, startMode != 0u ? 1u : 0u);
    if (rc != 0u) {
        VM_TRACE_ERR("ulEncStmNo[%u] Recreate Fail!", encStmNo);
    }
    ConfStore(enc->bStarted, 1u);
    VM_TRACE_INFO("JBX_V_Encoder_Start stmNo[%u] start ret[%u]", encStmNo, rc);
    return 0u;
}

// Shares message 0x202E with JBX_V_Encoder_Stop; the fourth argument tells them apart, 1 for start
// and 0 for stop. The stream's record must exist, but its format flag is not consulted here as it
// is in JBX_V_Encoder_Start.
uint32_t JBX_V_Set_EncStart(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Input encStrmNo is invalid!");
        return 1u;
    }
    VM_LOG_INFO("Input encStrmNo[%u]", encStmNo);
    if (JBXV_StmEnc_GetStmInfoPtr(encStmNo) == nullptr) {
        CONF_FAIL("Get encStrmNo[%u] Info Fail!", encStmNo);
        return 1u;
    }
    if (JbxvConfPost(TASKIDX_VCTL, 0x202Eu, static_cast<uint16_t>(encStmNo), 1u, 0u) != 0) {
        CONF_FAIL("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u]", encStmNo);
        return 1u;
    }
    return 0u;
}

// Sends the same start-flag message as JBX_V_Set_EncStart, with the flag at 0. The success log and
// the return of 0 mean that the request was posted; the encoder may still be running at that
// moment.
uint32_t JBX_V_Encoder_Stop(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Input encStmNo is invalid!");
        return 1u;
    }
    VM_TRACE_INFO("begin to stop encoder, Input encStmNo[%d]", static_cast<int>(encStmNo));
    if (JbxvConfPost(TASKIDX_VCTL, 0x202Eu, static_cast<uint16_t>(encStmNo), 0u, 0u) != 0) {
        CONF_FAIL("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u] encStartFlag[%u]", encStmNo, 0u);
        return 1u;
    }
    VM_LOG_INFO("stop encoder success, Input encStmNo[%d] encStartFlag[%u]", static_cast<int>(encStmNo), 0u);
    return 0u;
}

// Leaves a mark in the stream's configuration record and posts nothing, unlike
// JBX_V_Encoder_ReCreate, which sends a request at once.
uint32_t JBX_V_Encoder_SetRecreateFlag(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Input encStrmNo is invalid!");
        return 1u;
    }
    // The configuration record is looked up by the low 16 bits, so 0x10005 reaches the record of
    // stream 5. The test for the no-stream number comes first because it needs the full value.
    const uint32_t stm = encStmNo & 0xFFFFu;
    VM_LOG_INFO("Set recreateflag encStrmNo[%u], ulEncStreamNo[%u]", encStmNo, stm);
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(stm);
    if (cfg == nullptr) {
        CONF_FAIL("Null Ptr! Get StmCfgInfoPtr fail!");
        return 1u;
    }
    ConfStore(cfg->bRecreateFlag, 1u);
    return 0u;
}

// The frame rate goes out in the image-quality message 0x2021 and is forwarded as given, zero
// included. No record is read or written here, so the new rate takes effect when main control
// handles the message.
uint32_t JBX_V_Encoder_ModifyFR(uint32_t encStmNo, uint32_t frameRate)
{
    VM_TRACE_INFO("Input EncStmNo[%u] FR[%u]", encStmNo, frameRate);
    if (JbxvConfPost(TASKIDX_VCTL, 0x2021u, static_cast<uint16_t>(encStmNo), frameRate, 1u) != 0) {
        CONF_FAIL("Send VIDEO_SET_IMAGE_QUALITY Fail!EncStmNo[%u]", encStmNo);
        return 1u;
    }
    return 0u;
}

uint32_t JBX_V_Encoder_SetEncRegion(uint32_t encStmNo, const JBX_V_IMG_ENCORRENDER_INUT_PARAM *region,
                                    uint32_t encLinkNum)
{
    if (region == nullptr) {
        CONF_FAIL("Input pstEncRegion is NULL!");
        return 1u;
    }
    // Main control reads the region whole: it is written under the main-control semaphore.
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    // The region is accepted for a connected stream alone, so the connection must be made first;
    // any bConnect value other than 1 is refused and the old region stays.
    if (ConfLoad(enc->bConnect) != 1u) {
        CONF_FAIL("Enc Stm not connectted!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    enc->stEncRegion = *region;
    enc->udwEncLinkNum = encLinkNum;
    // The flag goes up last, once the region and the link number are in place. JBX_V_Encoder_Start
    // tests it without taking ConfLock itself, so raising it earlier could let a start pass on a
    // half-written region.
    ConfStore(enc->bSetFmtFlag, 1u);
    return 0u;
}

// Needs a stream record but no connection, in contrast to the region and CPU setters, so it can be
// called before the stream is connected. The flag is stored as given, without being folded to 0 or
// 1.
uint32_t JBX_V_Encoder_SetEncAnnoPageSrcFlag(uint32_t encStmNo, uint32_t flag)
{
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail! encStreamNo(%u)", encStmNo);
        return 1u;
    }
    VM_TRACE_INFO("encStreamNo(%u) set isAnnoPageSrc to %u", encStmNo, flag);
    ConfStore(enc->isAnnoPageSrc, flag);
    return 0u;
}

uint32_t JBX_V_Encoder_SetCpuId(uint32_t encStmNo, uint32_t cpuId)
{
    VM_LOG_INFO("Set EncCpuId[%u]", cpuId);
    // Valid CPU numbers run from 0 to 6: 6 is stored and 7 is refused before the stream is looked
    // up.
    if (cpuId >= 7u) {
        CONF_FAIL("Output EncCpuId[%u] is invalid!", cpuId);
        return 1u;
    }
    VM_TRACE_INFO("EncStmNo[%u] set EncCpuId[%u]", encStmNo, cpuId);
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!");
        return 1u;
    }
    if (ConfLoad(enc->bConnect) != 1u) {
        CONF_FAIL("Enc Stm not connectted!ulEncStmNo(%u)", encStmNo);
        return 1u;
    }
    // The number is just recorded; no message goes out, so this call by itself does not move an
    // encoder that is already running.
    ConfStore(enc->udwEncCpuId, cpuId);
    return 0u;
}

// ---- Decoder streams ------------------------------------------------------------------------
// A receiving stream, numbered 0 to 27; its decoder port record has the same number.

namespace {

// Message numbers shared with main control, so a change has to be made on both sides. The argument
// order differs: delete, recreate and pause carry the stream number in the fourth argument of
// JbxvConfPost, while the other three carry it in the 16-bit third one and use the fourth for
// their value.
constexpr uint16_t kMsgDelDecStm = 0x2024u;
constexpr uint16_t kMsgTndCapacityOcDec = 0x203Cu;
constexpr uint16_t kMsgRecreateDecStm = 0x2028u;
constexpr uint16_t kMsgLocLostRate = 0x203Au;
constexpr uint16_t kMsgDecOneStm = 0x201Fu;
constexpr uint16_t kMsgPauseDecStm = 0x2025u;
// Sent as the reason when JBX_V_Decoder_SetParams itself asks for the rebuild.
constexpr uint32_t kDecRecreateReasonParams = 1u;
// For this codec type a new payload type alone is enough to rebuild the decoder; for other codec
// types a changed payload type is stored without a rebuild.
constexpr uint32_t kCodecTypePayloadBound = 9u;

// The decoder must be rebuilt for a new codec or a larger picture than a stored one.
bool DecRecreateDue(const JBX_V_DEC_PARAMS &stored, const JBX_V_DEC_PARAMS &next)
{
    if (stored.eCodecType != next.eCodecType) {
        return true;
    }
    // Widening before the multiplication keeps the area exact: 65536 by 65536 would wrap to 0 in
    // 32 bits.
    const uint64_t was = static_cast<uint64_t>(stored.uiMaxWidth) * stored.uiMaxHeight;
    const uint64_t now = static_cast<uint64_t>(next.uiMaxWidth) * next.uiMaxHeight;
    // Areas are compared, not sides. Going from 1280x720 (921600) to 1920x1080 (2073600) is due,
    // the way back is not, and neither is a turn from 1920x1080 to 1080x1920. A stored area of 0
    // means there is no earlier size to outgrow, so size alone asks for nothing then.
    return was != 0u && now > was;
}

}  // namespace

// Picks a free stream and fills its record under one ConfLock, so other holders of the lock do not
// meet a half-filled record. The caller's number is written on success alone. No decoder runs yet:
// JBX_V_Decoder_SetParams has to follow before JBX_V_Decoder_SetStartParams and
// JBX_V_Decoder_Start will accept the stream.
uint32_t JBX_V_Decoder_Create(uint32_t *decStmNo, uint32_t bExternalRecv)
{
    if (decStmNo == nullptr) {
        CONF_FAIL("decStmNo is null!");
        return 1u;
    }
    ConfLock lock;
    const uint32_t stm = JBXV_StmDec_GetFreeStmNoPtr();
    if (stm == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Get Free Dec Stm Fail!");
        return 1u;
    }
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(stm);
    if (dec == nullptr) {
        CONF_FAIL("Get Dec Stm Info Fail!");
        return 1u;
    }
    JBXV_Stm_SetEnableIcon(stm, 1u);
    dec->bExternalRecv = bExternalRecv;
    dec->ulStreamNo = stm;
    // Clears a handle left from an earlier use of the record, which JBX_V_Decoder_Start would
    // otherwise post for the new stream.
    dec->queHandle = 0u;
    dec->pstStreamInfo = JBXV_Stm_GetStreamInfoPtr(stm);
    if (dec->pstStreamInfo == nullptr) {
        CONF_FAIL("Get vidStrmInfo Fail!");
        return 1u;
    }
    *decStmNo = stm;
    VM_TRACE_INFO("Create Decoder Success. ulDecStmNo[%u]", stm);
    return 0u;
}

// Takes one of two ways, chosen by the bIsVirtual value stored by JBX_V_Decoder_SetParams. A
// missing record gives 0x70000684 and a failed delete request 0x70000685.
uint32_t JBX_V_Decoder_Delete(uint32_t decStmNo)
{
    ConfLock lock;
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    if (dec == nullptr) {
        CONF_FAIL("Get Dec Stm Info Fail!");
        return 0x70000684u;
    }
    uint32_t rc = 0u;
    if (dec->stDecParams.bIsVirtual != 0u) {
        // A virtual stream never reached main control: its record is only reset.
        JBXV_StmDec_Initial(decStmNo);
        VM_TRACE_INFO("Initial virtual stm dec info ulDecStreamNo[%u]", decStmNo);
    } else {
        if (JbxvConfPost(TASKIDX_VCTL, kMsgDelDecStm, 0u, decStmNo, 0u) != 0) {
            CONF_FAIL("Send VIDEO_DEL_DEC_STM Fail!DecStmNo[%u]", decStmNo);
            rc = 0x70000685u;
        }
        if (dec->StreamType == 2u) {
            VM_LOG_INFO("AIR_AUX delete JBXV dot!");
        }
    }
    // Done for virtual and real streams alike, and even after a failed post, so that
    // JBX_V_Decoder_GetChrStatistics does not report the old stream's counters for the next one in
    // this record.
    std::memset(dec->decRunCounters, 0, sizeof dec->decRunCounters);
    VM_TRACE_INFO("Delete Dec Stream[%u] Success!", decStmNo);
    return rc;
}

// Takes the stream number through a pointer and posts the rebuild request; the decoder is not
// touched here. It takes no ConfLock of its own, and JBX_V_Decoder_SetParams calls it with the
// lock held. The reason is cut to 16 bits to fit the third argument.
uint32_t JBX_V_Decoder_ReCreate(const uint32_t *decHandle, uint32_t reason)
{
    if (decHandle == nullptr) {
        CONF_FAIL("Dec Handle is NULL!");
        return 1u;
    }
    const uint32_t stm = *decHandle;
    if (stm >= VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "udwDecStmNo", stm, "VIDEO_STREAM_NO_BUTT",
                  VIDEO_STREAM_NO_BUTT);
        return 1u;
    }
    if (JBXV_StmDec_GetStmInfoPtr(stm) == nullptr) {
        CONF_FAIL("Get Dec Stm Info Fail ulDecStmNo[%u]!", stm);
        return 1u;
    }
    if (JbxvConfPost(TASKIDX_VCTL, kMsgRecreateDecStm, static_cast<uint16_t>(reason), stm, 0u) != 0) {
        CONF_FAIL("Send VIDEO_RECREATE_DEC_STM Fail!");
        return 1u;
    }
    return 0u;
}

// Compares the new parameters with the stored ones, stores them, and tells main control what
// changed. A ready decoder gets a rebuild request, a loss-protection update or nothing; one that
// is not ready gets no message, and its parameters wait in the record for the start.
uint32_t JBX_V_Decoder_SetParams(uint32_t decStmNo, const JBX_V_DEC_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    const JBX_V_DEC_PARAMS &p = *params;
    VM_LOG_INFO("Dec SetParams [%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u]", decStmNo, p.bDataChannel,
                p.eCodecType, p.uiPayloadType, p.uiMaxWidth, p.uiMaxHeight, p.bRenderBaseTS, p.bErrorConcealment,
                p.eAntiPktLoss, p.eStmType, p.bIsVirtual, p.bIsSvc, p.eSvcResType, p.uiSsrc, p.colorGamut,
                p.reserved);
    if (p.eStmType == 2u) {
        VM_LOG_INFO("AIR_AUX create JBXV dot!");
    }
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecIndex", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 1u;
    }
    ConfLock lock;
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    if (dec == nullptr) {
        CONF_FAIL("Get Dec Stm Info Fail!decStmNo(%u)", decStmNo);
        return 1u;
    }
    JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(decStmNo);
    if (port == nullptr) {
        CONF_FAIL("Get Dec port  Info Fail!decStmNo(%u)", decStmNo);
        return 1u;
    }
    // The adapted type goes into both the port and the stream record, which must agree; the type
    // as the caller gave it stays in stDecParams.
    const uint32_t type = JBXV_Stm_StreamTypeAdapt(p.bDataChannel, p.eStmType);
    port->ulStmType = type;
    dec->StreamType = type;
    // This is a reference into the record, not a copy. Every comparison with the old values has to
    // come before the assignment to stDecParams below, after which old and new would look the
    // same.
    const JBX_V_DEC_PARAMS &stored = dec->stDecParams;
    bool rebuild = DecRecreateDue(stored, p);
    // With codec type 9 on both sides and the same picture size, a change of payload type from 96
    // to 97 makes DecRecreateDue answer false, and this test then asks for the rebuild.
    if (p.eCodecType == kCodecTypePayloadBound && p.uiPayloadType != stored.uiPayloadType) {
        VM_LOG_INFO("decStmNo[%u] codecType %d change payload from %u to %u.", decStmNo,
                    static_cast<int>(p.eCodecType), stored.uiPayloadType, p.uiPayloadType);
        rebuild = true;
    }
    const bool ready = JBXV_Dec_IsReady(decStmNo) == 1u;
    uint32_t rc = 0u;
    // A changed loss protection is sent on its own just when no rebuild is due, since a rebuild
    // request goes out after the whole new set is stored. If the post fails, the parameters are
    // still stored and the failure is returned.
    if (!rebuild && ready && p.eAntiPktLoss != stored.eAntiPktLoss) {
        const int sent = JbxvConfPost(TASKIDX_VCTL, kMsgTndCapacityOcDec, static_cast<uint16_t>(decStmNo),
                                      p.eAntiPktLoss, 0u);
        if (sent != 0) {
            CONF_FAIL("Send VIDEO_TND_CAPACITY_OC_DEC Fail!DecStmNo[%u]", decStmNo);
            rc = static_cast<uint32_t>(sent);
        } else {
            VM_TRACE_INFO("Send VIDEO_TND_CAPACITY_OC_DEC success! decStmNo[%u] eAntiPktLoss[%u]", decStmNo,
                          p.eAntiPktLoss);
        }
    }
    // The first fifteen fields are kept; the colour gamut and the last word are only logged.
    const uint32_t keptGamut = dec->stDecParams.colorGamut;
    const uint32_t keptLast = dec->stDecParams.reserved;
    // The assignment overwrites the whole structure, the two kept words included, which is why
    // they are saved before it and put back after it.
    dec->stDecParams = p;
    dec->stDecParams.colorGamut = keptGamut;
    dec->stDecParams.reserved = keptLast;
    // Opens the way for JBX_V_Decoder_SetStartParams and JBX_V_Decoder_Start, both of which refuse
    // the stream until this flag is 1.
    ConfStore(dec->DecParamsFlag, 1u);
    VM_TRACE_INFO("codecType=%d pt=%d w=%d h=%d sec=%d svc=%d stm=%d", static_cast<int>(p.eCodecType),
                  static_cast<int>(p.uiPayloadType), static_cast<int>(p.uiMaxWidth), static_cast<int>(p.uiMaxHeight),
                  static_cast<int>(p.eAntiPktLoss), static_cast<int>(p.bIsSvc), static_cast<int>(type));
    // The request follows the store, so whoever handles it finds the new parameters in the record.
    // Writing rc here loses no earlier failure: the loss-protection post above runs only when
    // rebuild is false.
    if (ready && rebuild) {
        // The number is taken from the shared stream record if there is one, otherwise from the
        // copy that JBX_V_Decoder_Create put into the decoder record.
        const uint32_t *handle = dec->pstStreamInfo != nullptr ? &dec->pstStreamInfo->ulStreamNo : &dec->ulStreamNo;
        rc = JBX_V_Decoder_ReCreate(handle, kDecRecreateReasonParams);
        if (rc != 0u) {
            VM_TRACE_ERR("JBX_V_Decoder_ReCreate fail! lRet[%d]", static_cast<int>(rc));
        } else {
            VM_TRACE_INFO("JBX_V_Decoder_ReCreate success. lRet[%d]", static_cast<int>(rc));
        }
    }
    return rc;
}

// Copies field by field under ConfLock, so the values belong to one call of
// JBX_V_Decoder_SetParams. Fields that are not copied, such as bIsVirtual, uiSsrc and colorGamut,
// keep what the caller had in them, so the caller should fill the structure beforehand.
uint32_t JBX_V_Decoder_GetParams(const uint32_t *hDecHandle, JBX_V_DEC_PARAMS *params)
{
    if (hDecHandle == nullptr) {
        CONF_FAIL("Input hDecHandle is NULL!");
        return 1u;
    }
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    const uint32_t stm = *hDecHandle;
    VM_LOG_INFO("Input ulDecStreamNo[%u]", stm);
    ConfLock lock;
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(stm);
    if (dec == nullptr) {
        CONF_FAIL("Get Dec Stm Info Fail!ulDecStreamNo(%u)", stm);
        return 1u;
    }
    // Only the first eight fields, the stream type and the SVC flag go back.
    const JBX_V_DEC_PARAMS &s = dec->stDecParams;
    params->bDataChannel = s.bDataChannel;
    params->eCodecType = s.eCodecType;
    params->uiPayloadType = s.uiPayloadType;
    params->uiMaxWidth = s.uiMaxWidth;
    params->uiMaxHeight = s.uiMaxHeight;
    params->bRenderBaseTS = s.bRenderBaseTS;
    params->bErrorConcealment = s.bErrorConcealment;
    params->eAntiPktLoss = s.eAntiPktLoss;
    // This is the type as passed to JBX_V_Decoder_SetParams, not the adapted one held in
    // dec->StreamType.
    params->eStmType = s.eStmType;
    params->bIsSvc = s.bIsSvc;
    VM_TRACE_INFO("Outout ulDecStreamNo[%u], bDataChannel[%u], eCodecType[%u], uiPayloadType[%u], uiMaxWidth[%u], "
                  "uiMaxHeight[%u], bRenderBaseTS[%u], bErrorConcealment[%u], eAntiPktLoss[%u]",
                  stm, s.bDataChannel, s.eCodecType, s.uiPayloadType, s.uiMaxWidth, s.uiMaxHeight, s.bRenderBaseTS,
                  s.bErrorConcealment, s.eAntiPktLoss);
    return 0u;
}

// Attaches the queue whose handle JBX_V_Decoder_Start later posts to main control, so it has to
// run before the start for that handle to be used.
uint32_t JBX_V_Decoder_SetQueHandle(uint32_t decStmNo, uint32_t queHandle)
{
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "decStmNo", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 1u;
    }
    JbxvStmDecInfo *dec = nullptr;
    {
        ConfLock lock;
        dec = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    }
    if (dec == nullptr) {
        CONF_FAIL("Get Dec port Info Fail!ulDecStreamNo(%u)", decStmNo);
        return 1u;
    }
    // The shared-memory queue is initialised here only if JbxvMcUseCallback answers 0; otherwise
    // the handle is stored without touching the queue. The store comes last, so a failed
    // initialisation leaves the former handle in place.
    if (JbxvMcUseCallback() == 0u && OsShmAdvancedInitQueue(queHandle, "VIDEO") != 0) {
        CONF_FAIL("OsShmAdvancedInitQueue decStmNo[%u] QueHandle[%u] fail", decStmNo, queHandle);
        return 1u;
    }
    ConfStore(dec->queHandle, queHandle);
    return 0u;
}

// Does more than read: each successful lookup also reports the stream's loss rate to main control.
// A failed report is logged and the caller still gets the statistics.
uint32_t JBX_V_Decoder_GetRecvStatistics(const uint32_t *hDecHandle, JBX_V_DEC_RECV_STATISTICS *stat)
{
    if (hDecHandle == nullptr) {
        CONF_FAIL("hDecHandle is NULL!");
        return 1u;
    }
    if (stat == nullptr) {
        CONF_FAIL("pstStat is NULL!");
        return 1u;
    }
    const uint32_t stm = *hDecHandle;
    ConfLock lock;
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(stm);
    if (dec == nullptr) {
        CONF_FAIL("Get JBX_V_DEC_RECV_STATISTICS Fail!ulDecStreamNo(%u)", stm);
        return 1u;
    }
    const JBX_V_DEC_RECV_STATISTICS &r = dec->stRecvStatistics;
    // A loss the receive side could not measure (NaN, below zero) is reported as none.
    uint32_t lost = 0u;
    // The rate is sent as a whole number of hundredths, with 10000 as the limit: an fLossRate of
    // 2.5 goes out as 250. The substitute 0 affects the message alone; the caller's copy keeps
    // fLossRate as it was stored.
    if (!JbxvClientFloatToU32(r.fLossRate * 100.0f, 10000u, &lost)) {
        VM_TRACE_INFO("invalid %s: %f.", "fLossRate", static_cast<double>(r.fLossRate));
        lost = 0u;
    }
    if (JbxvConfPost(TASKIDX_VCTL, kMsgLocLostRate, static_cast<uint16_t>(stm), lost, 0u) != 0) {
        VM_TRACE_ERR("Send VIDEO_LOC_LOSTRATE Fail!DecStmNo[%u]", stm);
    }
    *stat = r;
    VM_TRACE_INFO("StreamNo(%u), BR(%u) FR(%f) W%u) H(%u) PT(%u) Loss(%f) lossNum(%u) Jit(%u) profile(%d)", stm,
                  r.uiBitRate, static_cast<double>(r.fDecFrameRate), r.uiImageWidth, r.uiImageHeight, r.uiPT,
                  static_cast<double>(r.fLossRate), r.uiLostNum, r.uiJitter, static_cast<int>(r.profile));
    return 0u;
}

// Records the decoder port and the CPU list for a later start and sends nothing.
// JBX_V_Decoder_SetParams must have run before, because the parameter flag is tested first.
uint32_t JBX_V_Decoder_SetStartParams(uint32_t decStmNo, const JBX_V_DEC_START_PARAMS *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstStartParams is NULL!");
        return 1u;
    }
    VM_LOG_INFO("Input OsDecPort[%u]", params->ulOsDecPort);
    const uint32_t count = params->udwDecCpuIdNum;
    // The count comes from the caller and drives the copy loop below, so zero and anything above
    // JBXV_DEC_CPU_ID_NUM are refused before the record is touched.
    if (count == 0u || count > JBXV_DEC_CPU_ID_NUM) {
        CONF_FAIL("DecStmNo[%u] Input DecCpuId is invalid!", decStmNo);
        return 1u;
    }
    VM_TRACE_INFO("DecStmNo[%u] set DecCpuId size[%u]", decStmNo, count);
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("input ulDecStmNo is invalid!ulDecStmNo = %u", decStmNo);
        return 1u;
    }
    ConfLock lock;
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    if (dec == nullptr) {
        CONF_FAIL("Get Dec Stm Info Fail!");
        return 1u;
    }
    const uint32_t flag = ConfLoad(dec->DecParamsFlag);
    VM_TRACE_INFO("JBX_V_Decoder_SetStartParams success, pstStmDecInfo->bDecParamsFlag=%d", static_cast<int>(flag));
    if (flag != 1u) {
        CONF_FAIL("Dec Stm Info JBX_V_DEC_PARAMS not set!");
        return 1u;
    }
    dec->ulOsDecPort = params->ulOsDecPort;
    // Despite its name this holds the number of entries, not the last index: three CPUs give 3,
    // with cpuId[0] to cpuId[2] filled. Entries beyond the count keep their earlier content, so
    // readers must stop at it.
    dec->pstDecCpuIdArr.actualIndex = count;
    for (uint32_t i = 0; i < count; ++i) {
        dec->pstDecCpuIdArr.cpuId[i] = params->udwDecCpuId[i];
    }
    return 0u;
}

// Posts the start request together with the stream's queue handle, which is still 0 if none was
// set since JBX_V_Decoder_Create. Success means that the request was posted.
uint32_t JBX_V_Decoder_Start(uint32_t decStmNo)
{
    VM_TRACE_INFO("JBX_V_Decoder_Start Begin decStmNo[%d]", static_cast<int>(decStmNo));
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("input ulDecStmNo is invalid!ulDecStmNo = %u", decStmNo);
        return 1u;
    }
    uint32_t queHandle = 0u;
    {
        // The flag is read under the semaphore; the post goes out after it is given back.
        ConfLock lock;
        const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(decStmNo);
        if (dec == nullptr) {
            CONF_FAIL("Get Dec Stm Info Fail!");
            return 1u;
        }
        if (ConfLoad(dec->DecParamsFlag) != 1u) {
            CONF_FAIL("Dec Stm Info JBX_V_DEC_PARAMS not set!");
            return 1u;
        }
        // Copied into a local so that nothing in the record is read once the lock has been
        // released.
        queHandle = ConfLoad(dec->queHandle);
    }
    if (JbxvConfPost(TASKIDX_VCTL, kMsgDecOneStm, static_cast<uint16_t>(decStmNo), queHandle, 0u) != 0) {
        CONF_FAIL("Send VIDEO_DEC_ONE_STM Fail!");
        return 1u;
    }
    return 0u;
}

// Posts the request with ConfLock held, whereas JBX_V_Decoder_Start releases it first. Nothing
// here changes the stream's record, DecParamsFlag included, so a pause does not by itself call for
// JBX_V_Decoder_SetParams again.
uint32_t JBX_V_Decoder_Pause(uint32_t decStmNo)
{
    VM_TRACE_INFO("ulDecStreamNo:%u, pause decoder", decStmNo);
    ConfLock lock;
    if (JbxvConfPost(TASKIDX_VCTL, kMsgPauseDecStm, 0u, decStmNo, 0u) != 0) {
        CONF_FAIL("Send VIDEO_PAUSE_DEC_STM Fail!DecStmNo[%u]", decStmNo);
    }
    return 0u;
}

namespace {

// The OS kinds whose decoders render straight into a client window.
constexpr uint32_t kOsKindWindowA = 4u;
constexpr uint32_t kOsKindWindowB = 8u;
// Fills the statistics fields that have no source here, so that a reader can tell them from a
// counter that really stands at 0.
constexpr uint32_t kNotMeasured = 0xFFFFFFFFu;

}  // namespace

// Sets the output window of a decoder stream. The port record is required to exist but is not
// changed. The handle is kept on any OS kind; the codec layer is told of it only under the
// conditions tested below.
uint32_t JBX_V_Decoder_SetParamsEx(uint32_t decStmNo, const JBX_V_DEC_PARAMS_EX *params)
{
    if (params == nullptr) {
        CONF_FAIL("Input pstParams is NULL!");
        return 1u;
    }
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecIndex", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 1u;
    }
    // The stream keeps a 32-bit handle: a wider one would be cut into another window's id.
    if (params->winHandle > UINT32_MAX) {
        CONF_FAIL("invalid %s: %llu.", "winHandle", static_cast<unsigned long long>(params->winHandle));
        return 1u;
    }
    const uint32_t winHandle = static_cast<uint32_t>(params->winHandle);
    ConfLock lock;
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    if (dec == nullptr) {
        CONF_FAIL("Get Dec Stm Info Fail!decStmNo(%u)", decStmNo);
        return 1u;
    }
    if (JBXV_Dec_GetPortInfoPtr(decStmNo) == nullptr) {
        CONF_FAIL("Get Dec port  Info Fail!decStmNo(%u)", decStmNo);
        return 1u;
    }
    const uint32_t os = VideoServiceVdmSystemOs();
    // The comparison needs the old handle, so it must run before the new one is stored. Setting
    // the same handle again sends no notice, even if isSupportWindowOutput differs; that value is
    // then just stored.
    if ((os == kOsKindWindowA || os == kOsKindWindowB) && JBXV_Dec_IsReady(decStmNo) == 1u &&
        dec->winHandle != winHandle) {
        // The codec layer takes its per-decoder semaphore inside the main-control one.
        (void)JbxvCodecNotifyWindowUpdate(decStmNo, winHandle, 0u, params->isSupportWindowOutput);
    }
    VM_LOG_INFO("old_winHandle=%llu new_winHandle=%llu ", static_cast<unsigned long long>(dec->winHandle),
                static_cast<unsigned long long>(winHandle));
    // Stored whatever the codec layer answered, since the result of the notice is dropped.
    dec->winHandle = winHandle;
    dec->isSupportWindowOutput = params->isSupportWindowOutput;
    VM_LOG_INFO("set_dec_winhandle decStm=%u decIdx=%u winHandle=%lu isSupportWindowOutput=%d", decStmNo, decStmNo,
                static_cast<unsigned long>(winHandle), static_cast<int>(params->isSupportWindowOutput));
    return 0u;
}

// Finds the stream that holds the window and tells the codec layer that the window is gone. The
// full-width handle is checked before it is cut to 32 bits: 0x100000005 would otherwise become 5
// and hit the stream showing window 5. The result is 1 if no stream matches, otherwise the codec
// layer's answer.
int JbxvDecoderNotifyWindowDestroyed(uintptr_t winHandle)
{
    VM_TRACE_INFO("JbxvDecoderNotifyWindowDestroyed winHandle=%lu", static_cast<unsigned long>(winHandle));
    // A stream without a window holds 0, and no stream can hold a handle wider than its word.
    if (winHandle == 0u || winHandle > UINT32_MAX) {
        VM_TRACE_ERR("find stmDecInfo failed winHandle=%lu", static_cast<unsigned long>(winHandle));
        return 1;
    }
    ConfLock lock;
    uint32_t index = VIDEO_STREAM_NO_BUTT;
    if (JbxvStmDecGetStmInfoByWinHandle(static_cast<uint32_t>(winHandle), &index) == nullptr) {
        VM_TRACE_ERR("find stmDecInfo failed winHandle=%lu", static_cast<unsigned long>(winHandle));
        return 1;
    }
    // The 1 in the third argument marks a destroyed window, where JBX_V_Decoder_SetParamsEx passes
    // 0 for a new one. ConfLock is still held, which keeps the same semaphore order as there: main
    // control first, then the decoder's own.
    return JbxvCodecNotifyWindowUpdate(index, static_cast<uint32_t>(winHandle), 1u, 0u);
}

// Builds the report from three places: the picture size from the receive statistics, the key-frame
// request count from the configuration record, and the rest from the run counters. On failure
// *stat is left untouched, so the caller must go by the return value and not by bValid.
uint32_t JBX_V_Decoder_GetChrStatistics(const uint32_t *hDecHandle, JBX_V_DEC_CHR_STATISTICS *stat)
{
    if (hDecHandle == nullptr) {
        CONF_FAIL("hDecHandle is NULL!");
        return 1u;
    }
    if (stat == nullptr) {
        CONF_FAIL("pstDecStatistics is NULL!");
        return 1u;
    }
    const uint32_t stm = *hDecHandle;
    ConfLock lock;
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(stm);
    // Without a record the port becomes JBXV_DEC_PORT_BUTT, so the port lookup is skipped. The
    // condition below then stops at its first true part, and the port calls in it see a number
    // within range only.
    const uint32_t port = dec != nullptr ? JBXV_StmDec_GetPortNo(stm) : JBXV_DEC_PORT_BUTT;
    if (dec == nullptr || port >= JBXV_DEC_PORT_BUTT || JBXV_Dec_GetPortInfoPtr(port) == nullptr ||
        JBXV_Dec_IsReady(port) != 1u) {
        VM_TRACE_ERR("Get JBX_V_DEC_CHR_STATISTICS Fail!ulDecStreamNo(%u)", stm);
        return 1u;
    }
    const JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(stm);
    if (cfg == nullptr) {
        VM_TRACE_ERR("Get VIDEO_S_STM_DEC_CFG Fail!ulDecStreamNo(%u)", stm);
        return 1u;
    }
    // The quality counters main control keeps from the decoder's state reports.
    static_assert(sizeof(JBX_V_DEC_CHR_STATISTICS) <= sizeof dec->decRunCounters, "the quality counters' area");
    JBX_V_DEC_CHR_STATISTICS c;
    // The counters are kept as a raw area, and copying the bytes out reads them as a structure
    // without breaking the aliasing or alignment rules. The static_assert above keeps the copy
    // inside that area.
    std::memcpy(&c, dec->decRunCounters, sizeof c);
    JBX_V_DEC_CHR_STATISTICS &o = *stat;
    o.uiImageWidth = dec->stRecvStatistics.uiImageWidth;
    o.uiImageHeight = dec->stRecvStatistics.uiImageHeight;
    o.bValid = 1u;
    for (uint32_t &w : o.notMeasured24) {
        w = kNotMeasured;
    }
    // Fields are taken over one by one because the local copy also spans those filled from
    // elsewhere, such as the picture size, bValid and the unmeasured words; assigning it whole
    // would overwrite them.
    o.MaxChannelDecodeDelay = c.MaxChannelDecodeDelay;
    o.MinChannelDecodeDelay = c.MinChannelDecodeDelay;
    o.MeanChannelDecodeDelay = c.MeanChannelDecodeDelay;
    o.CurrentChannelDecodeDelay = c.CurrentChannelDecodeDelay;
    o.ReqIfrmOK = static_cast<uint32_t>(cfg->ReqIfrmOK);
    // One index serves three arrays of four entries: two are copied from the counters, and the one
    // between them is marked as not measured.
    for (size_t i = 0; i < 4u; ++i) {
        o.counters68[i] = c.counters68[i];
        o.notMeasured176[i] = kNotMeasured;
        o.counters232[i] = c.counters232[i];
    }
    o.DecErrorCnt = c.DecErrorCnt;
    o.NoDecDataCnt = c.NoDecDataCnt;
    o.RcvFrameCounts = c.RcvFrameCounts;
    o.DecFrameCounts = c.DecFrameCounts;
    o.DecBytesOut = c.DecBytesOut;
    o.RcvFirFrameCount = c.RcvFirFrameCount;
    o.RcvRedBytes = c.RcvRedBytes;
    o.ChannelDecodeOverTimeCnt = c.ChannelDecodeOverTimeCnt;
    o.DecNonKeyFrameSize = c.DecNonKeyFrameSize;
    o.DecNonKeyFrameCnt = c.DecNonKeyFrameCnt;
    o.DecKeyFrameSize = c.DecKeyFrameSize;
    o.DecKeyFrameCnt = c.DecKeyFrameCnt;
    return 0u;
}
