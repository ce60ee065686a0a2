// The decoder channels' control messages on VCODEC: create, start, update, delete, pause and
// resume, freeze, report and output settings, and the management calls beside them.
//
// Locking: every control message and every received frame runs under the channel's semaphore,
// always (the "msgCVFree" setting no longer switches it off). The plug-in callbacks run on the
// plug-in's threads without it; the plug-in's delete joins them before the record is zeroed, and
// the semaphore lives outside the record. Words the callbacks, the timer and the intake share
// are relaxed atomics; the picture-format state has a small lock of its own.

#include "jbxv_codec_dec_internal.h"

using namespace jbxv_dec;

namespace {

// Applies control messages to the decoder records and to the plug-in. A handler typically records
// the message, takes the decoder number from it, maps that to an index, changes the record under
// DecLock and gives the message buffer back. Create and update copy the configuration into the
// record, derive the plug-in's parameters from that copy and then call the plug-in; a delete calls
// the plug-in first and zeroes the record afterwards. Where g_fmtLock or g_repeatLock is needed as
// well, it is taken inside DecLock, and new code has to keep that order. The freeze policy and the
// discard mode are atomics shared by all channels.
std::atomic<int> g_freezePolicy{0};
// True once the key has been read or UpdateDecMode has set a policy; from then on GetDecMode
// leaves the configuration alone.
std::atomic<bool> g_freezePolicyRead{false};
// The freeze policy's configuration key: 0 per decoder, 1 always freeze, 2 always display.
constexpr char kFreezePolicyKey[] = "VIDEO.DEC.FREEZPOLICY";

// Both parameters must be non-zero before anything is given back. A message with the plain number
// 5 in Param1 and 0 in Param2 is therefore not mistaken for one with a buffer at address 5.
void ReturnMsgBuffer(JBXV_S_MESSAGE *msg)
{
    if (msg != nullptr && msg->ulParam1 != 0u && msg->ulParam2 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

// The decoder number of a delete, pause, freeze or need-report message. VSPC forwards main
// control's 80-byte decoder record, the number in its first word (the handler gives the buffer
// back); a message without a buffer carries the number in Param1 itself.
uint32_t DecNoOfMsg(const JBXV_S_MESSAGE *msg)
{
    // Param2 tells the two forms apart: a record whose first word is 5, and a bare Param1 of 5
    // with Param2 at 0, both give decoder 5.
    if (msg->ulParam1 != 0u && msg->ulParam2 >= sizeof(uint32_t)) {
        uint32_t decNo = 0u;
        std::memcpy(&decNo, reinterpret_cast<const void *>(msg->ulParam1), sizeof decNo);
        return decNo;
    }
    return static_cast<uint32_t>(msg->ulParam1);
}

void TraceMsg(const char *name, const JBXV_S_MESSAGE *msg)
{
    VyraVideoMsgTrace(static_cast<int>(JBXV_GetVideoTracLevel()), JBXV_TRACE_INFO, name, msg);
}

// Writes the empty marker into each slot of the channel, so errors of an earlier decoder on the
// same index are not read as those of the next one.
void ClearEcSlots(uint32_t decIdx)
{
    for (uint32_t &s : g_ecDecErr[decIdx]) {
        St(s, JBXV_EC_ERR_EMPTY);
    }
}

// ---- Wireless auxiliary inputs ----------------------------------------------------------------

void WauxFree(uint32_t decNo)
{
    std::lock_guard<std::mutex> g(g_wauxLock);
    // The loop does not stop at the first hit, so no entry of this decoder stays taken. The plug
    // record beside an entry is left as it is until WauxTake claims the entry again.
    for (WauxEntry &e : g_waux) {
        if (e.inUse != 0u && e.decNo == decNo) {
            e.inUse = 0u;
            e.decNo = 0u;
        }
    }
}

}  // namespace

// ==== Management ================================================================================

uint32_t *JbxvCodecDecEcErrSlots(uint32_t decNo)
{
    // Hands out the live row of the table, not a copy. The caller has to test for null, the answer
    // to a number out of range.
    return decNo < JBXV_DEC_NUM ? g_ecDecErr[decNo] : nullptr;
}

uint32_t JbxvCodecGetDecDiscardMode()
{
    return g_discardMode.load();
}

void JbxvCodecSeamHoldDecTimer(bool hold)
{
    g_holdTimer.store(hold);
}

void JbxvCodecSeamResetDecMode()
{
    // With this flag lowered, the next GetDecMode reads the configuration again instead of using
    // the 0 stored below.
    g_freezePolicyRead.store(false);
    g_freezePolicy.store(0);
    g_cvFreeNoted.store(false);
    g_discardMode.store(2u);
}

// A caller that only wants to know whether the port is taken may pass a null decNo. When the
// answer is false, *decNo is left untouched.
bool JbxvCodecSeamWauxEntry(uint32_t port, uint32_t *decNo)
{
    std::lock_guard<std::mutex> g(g_wauxLock);
    for (const WauxEntry &e : g_waux) {
        if (e.port == port && e.inUse != 0u) {
            if (decNo != nullptr) {
                *decNo = e.decNo;
            }
            return true;
        }
    }
    return false;
}

// Clears the state kept beside the decoder records: the wireless entries with their plug records,
// the stream marks and the error slots. The entries keep their port numbers; only their use is
// cleared.
void JbxvCodecSeamResetDecSide()
{
    {
        std::lock_guard<std::mutex> g(g_wauxLock);
        for (WauxEntry &e : g_waux) {
            e.inUse = 0u;
            e.decNo = 0u;
        }
        std::memset(g_wauxPlug, 0, sizeof g_wauxPlug);
    }
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        St(g_rawStmInfo[i], 0u);
        St(g_recvRawStmInfo[i], 0u);
        St(g_recvFullIFrame[i], 0u);
        ClearEcSlots(i);
    }
}

int GetDecMode(void)
{
    // The exchange lets one caller through to the configuration. A failed read counts as done too,
    // so the policy then stays at its stored value until UpdateDecMode changes it.
    if (!g_freezePolicyRead.exchange(true)) {
        uint32_t policy = 0u;
        if (VyraVideoStringGet(kFreezePolicyKey, &policy, 1u) != 0) {
            CODEC_LOG_ERR("Get CFG_VIDEO_DEC_FREEZPOLICY Failed!");
        } else {
            g_freezePolicy.store(static_cast<int>(policy));
            VM_LOG_INFO("Get CFG_VIDEO_DEC_FREEZPOLICY %d!", static_cast<int>(policy));
        }
    }
    return g_freezePolicy.load();
}

// The read flag goes up before the store, so a later GetDecMode does not replace the new policy
// with the configured one. The policy holds in memory even if writing the key fails, and a decoder
// picks it up the next time its freeze is worked out.
void UpdateDecMode(int policy)
{
    g_freezePolicyRead.store(true);
    g_freezePolicy.store(policy);
    const int ret = VyraVideoConfigStringSet(kFreezePolicyKey, policy);
    if (ret != 0) {
        CODEC_LOG_ERR("Set CFG_VIDEO_DEC_FREEZPOLICY %d! ret %d", policy, ret);
    }
    VM_LOG_INFO("set dec mode[%d],", policy);
}

// Decides from the configuration alone. OutputMode 1 freezes and 0 lets udwSecCap or the stream
// type decide; other modes do not freeze. Mode 0 with udwSecCap 4 gives true, mode 2 with the same
// capability gives false, and so does a null configuration.
bool JBXV_CodecIsDecOutputFreeze(const JbxvDecProcCfg *cfg)
{
    if (cfg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "procCfgInfo");
        return false;
    }
    if (cfg->OutputMode == 1u) {
        return true;
    }
    if (cfg->OutputMode == 0u) {
        return cfg->udwSecCap == 3u || cfg->udwSecCap == 4u || cfg->udwSecCap == 5u || cfg->streamType == kStreamWaux;
    }
    return false;
}

// Later steps overrule earlier ones: first the configuration, then udwSecCap 0, then the policy
// for all decoders. OutputMode 2 with udwSecCap 0 thus freezes under policy 0 but displays under
// policy 2. Only the parameter in the record changes; the plug-in is not called from here.
void JBXV_UpdateDeciMediaFreeze(JbxvDecMgnt *dec)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return;
    }
    const JbxvDecProcCfg &c = dec->stProcCfgInfo;
    bool freeze = JBXV_CodecIsDecOutputFreeze(&c);
    if (c.udwSecCap == 0u) {
        VM_TRACE_INFO("soft terminal, set decFreeze mode");
        freeze = true;
    }
    int policy = GetDecMode();
    if (policy == 2) {
        VM_TRACE_INFO("set decMode display");
        freeze = false;
    } else if (policy == 1) {
        VM_TRACE_INFO("set decMode freeze");
        freeze = true;
    }
    VM_LOG_INFO("DecNo[%u] codecType[%d] OutputMode[%d] SecCap[%d] decFreeze[%u].", dec->DecNo,
                static_cast<int>(dec->decParams.decParam.codecType), static_cast<int>(c.OutputMode),
                static_cast<int>(c.udwSecCap), freeze ? 1u : 0u);
    dec->decParams.decParam.decFreeze = freeze ? 1u : 0u;
}

// Works from the record's own copy of the configuration, which must already be in place. The
// caller also has to have checked udwDecNo, since it is stored as the index without a test.
int JBXV_CodecGetDeciMediaParams(JbxvDecMgnt *dec)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return 1;
    }
    const JbxvDecProcCfg &c = dec->stProcCfgInfo;
    if (c.udwDecProto >= JBXV_PROTO_BUTT) {
        LimitMsg("decMgnt->stProcCfgInfo.udwDecProto", c.udwDecProto, "JBXV_PROTO_BUTT", JBXV_PROTO_BUTT);
        return 1;
    }
    St(dec->decIdx, c.udwDecNo);
    St(dec->DecNo, c.udwDecNo);
    St(dec->startFlag, 1u);
    uint32_t type = JBXV_CodecTypeTransform(static_cast<int>(c.codecType));
    // The index, number and start flag are already stored at this point, so refusing the codec
    // type leaves those three changed, while a refused protocol leaves the record as it was.
    if (type >= VYRA_VIDEO_CODEC_TYPE_BUTT) {
        LimitMsg("decCfg->codecType", type, "VYRA_VIDEO_CODEC_TYPE_BUTT", VYRA_VIDEO_CODEC_TYPE_BUTT);
        return 1;
    }
    VM_LOG_INFO("DecNo[%u] codecType[%d] , widht[%d], height[%d] isSVC[%d]!", c.udwDecNo, static_cast<int>(type),
                static_cast<int>(c.udwDecImgWidth), static_cast<int>(c.udwDecImgHeight), static_cast<int>(c.svcFlag));
    VyraVideoCodecDecParam &p = dec->decParams.decParam;
    p.codecType = type;
    p.channel = c.udwDecNo;
    // The plug-in's 64-bit value: configuration words 4 and 8.
    p.protocol = c.pluginWordLo;
    p.streamType = c.streamType;
    p.decCallback.decDataOutProcess = JBXV_CodecDecOutput;
    p.decCallback.decNotify = JBXV_DecNotifyError;
    p.decCallback.reportDecFinish = JBXV_ReportDecFinish;
    p.decCallback.annoImgOutput = JBXV_CodecAnnoImgNotifyOutput;
    p.decCallback.getClockTime = JBXV_CLK_getltime;
    p.decCallback.reportDecFormat = JBXV_ReportDecFormat;
    p.decCallback.reportReCreateDone = JBXV_ReportReCreateDone;
    p.decCallback.reportDecInfo = JbxvReportVpDecInfo;
    p.decCallback.reportDisplayError = JBXV_ReportDisplayError;
    p.isSVC = c.svcFlag;
    // These limits follow the protocol: 480 x 360 for kProtoH264 and 3840 x 3840 for the others.
    // Create replaces them with the configured size; an update keeps them.
    p.maxWidth = c.udwDecProto == kProtoH264 ? 480u : 3840u;
    p.maxHeight = c.udwDecProto == kProtoH264 ? 360u : 3840u;
    p.displayValue = c.displayValue;
    // A non-zero configuration word of whatever value becomes 1, here and for the window flag.
    p.flag = c.flagWord != 0u ? 1u : 0u;
    p.winFlag = c.winFlag != 0u ? 1u : 0u;
    p.winHandle = c.winHandle;
    JBXV_UpdateDeciMediaFreeze(dec);
    return 0;
}

// Brings a channel up from a configuration; the caller holds the channel's semaphore and has
// checked the number, which indexes the tables below.
int JBXV_CodecCreateAppointedDec(JbxvDecMgnt *dec, const JbxvDecProcCfg *cfg)
{
    if (dec == nullptr || cfg == nullptr) {
        NullMsg(dec == nullptr ? "decInfo" : "decCfg");
        return 1;
    }
    // The copy comes first because JBXV_CodecGetDeciMediaParams reads the record, not cfg.
    std::memcpy(&dec->stProcCfgInfo, cfg, sizeof *cfg);
    uint32_t decIdx = cfg->udwDecNo;
    if (JBXV_CodecGetDeciMediaParams(dec) != 0) {
        CODEC_LOG_ERR("Get DecIdx[%u] iMedia Params Fail!", decIdx);
        return 1;
    }
    VM_LOG_INFO("JBXV_CodecCreateAppointedDec decIdx [%d] decCfg.udwDecImgWidth [%u] decCfg.udwDecImgHeight[%u]",
                static_cast<int>(decIdx), cfg->udwDecImgWidth, cfg->udwDecImgHeight);
    // These two lines have to follow JBXV_CodecGetDeciMediaParams, which sets the protocol's
    // limits; in the other order those would overwrite the configured size.
    dec->decParams.decParam.maxWidth = cfg->udwDecImgWidth;
    dec->decParams.decParam.maxHeight = cfg->udwDecImgHeight;
    // With g_bCloseDec set the plug-in is left out, but the record is still prepared and becomes
    // active.
    if (Ld(g_bCloseDec) == 0u) {
        VM_TRACE_INFO("Create DecIdx[%u] in!", decIdx);
        int rc = JBXV_CodeciMediaCreDec(decIdx, cfg->createFlag != 0u);
        if (rc != 0) {
            CODEC_LOG_ERR("Create DecIdx[%u] Fail! ret[0x%08x]", decIdx, static_cast<uint32_t>(rc));
            return rc;
        }
    }
    uint32_t now = JbxvCodecNow();
    St(dec->lastReportTime, now);
    St(g_rawStmInfo[decIdx], 0u);
    St(g_recvRawStmInfo[decIdx], 0u);
    St(dec->bIsDeleting, 0u);
    St(dec->receiving, 0u);
    St(dec->repeatFlag, 0u);
    // The channel becomes active after its flags and stream marks are reset, since the picture
    // callbacks refuse a record that is not active. A failed create has returned above and does
    // not get here.
    St(dec->bIsActive, 1u);
    JbxvCodecTimerWant();
    VM_TRACE_INFO("Create DecIdx[%u] Succeed!", decIdx);
    dec->createTime = now;
    ClearEcSlots(decIdx);
    return 0;
}

int JBXV_CodecDealCreateDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "msg" : "msg->ulParam1");
        return 1;
    }
    // A shorter buffer would be read past its end by the copy below. A longer one is accepted and
    // the rest ignored.
    if (msg->ulParam2 < sizeof(JbxvDecProcCfg)) {
        CODEC_LOG_ERR("decoder configuration length[%u] below %zu", msg->ulParam2, sizeof(JbxvDecProcCfg));
        return 1;
    }
    JbxvDecProcCfg cfg;
    std::memcpy(&cfg, reinterpret_cast<const void *>(msg->ulParam1), sizeof cfg);
    if (cfg.udwDecNo >= JBXV_DEC_NUM) {
        LimitMsg("decCfg->udwDecNo", cfg.udwDecNo, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    JbxvDecMgnt *d = Rec(cfg.udwDecNo);
    // With the request raised, CheckFormat reports the first picture even if its format equals the
    // values still in the record.
    St(d->bNeedReport, 1u);
    int rc;
    {
        DecLock lock(cfg.udwDecNo);
        rc = JBXV_CodecCreateAppointedDec(d, &cfg);
    }
    if (rc != 0) {
        CODEC_LOG_ERR("Create Dec[%u] Fail! ret[0x%08x]", cfg.udwDecNo, static_cast<uint32_t>(rc));
    }
    return rc;
}

// A control message whose handler answers 0 or a code: its trace, the failure line with the
// code under retName, and the message buffer back.
static void DealAndGiveBack(JBXV_S_MESSAGE *msg, const char *name, int (*deal)(JBXV_S_MESSAGE *), const char *retName)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg(name, msg);
    int rc = deal(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("%s FAIL!%s[0x%08x]", name, retName, static_cast<uint32_t>(rc));
    }
    // The buffer goes back after success and failure alike, and only once deal has finished with
    // it. A function passed in must therefore copy what it keeps and must not give the buffer back
    // itself.
    ReturnMsgBuffer(msg);
}

void JBXV_CodecDealCreateDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("VYRA_VIDEO_MSG_SET_DEC_PARAM", msg);
    int rc = JBXV_CodecDealCreateDec(msg);
    VM_TRACE_INFO(rc == 0 ? "Create decoder succeed" : "Create decoder failed");
    ReturnMsgBuffer(msg);
}

// Param1 is the decoder index itself here, neither mapped nor the address of a buffer, so no
// buffer is given back.
void JBXV_CodecDealStartDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    uint32_t decIdx = static_cast<uint32_t>(msg->ulParam1);
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        St(d->startFlag, 1u);
    }
    VM_TRACE_INFO("Decoder[%u] start flag is %u", decIdx, 1u);
}

// Replaces the configuration of a channel that is looked up by its number. For H.263 the new
// configuration is stored and a report requested, but the parameters and the plug-in stay as they
// are and the answer is still 0.
int JBXV_CodecDealUpdateDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return 1;
    }
    if (msg->ulParam2 < sizeof(JbxvDecProcCfg)) {
        CODEC_LOG_ERR("decoder configuration length[%u] below %zu", msg->ulParam2, sizeof(JbxvDecProcCfg));
        return 1;
    }
    JbxvDecProcCfg cfg;
    std::memcpy(&cfg, reinterpret_cast<const void *>(msg->ulParam1), sizeof cfg);
    if (cfg.udwDecNo >= JBXV_DEC_NUM) {
        LimitMsg("pstDecCfg->udwDecNo", cfg.udwDecNo, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(cfg.udwDecNo));
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("decIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        // The result is carried out of the inner block so that g_fmtLock is free before the
        // plug-in is called; holding it over JBXV_UpdateDec would block the picture callbacks for
        // that long.
        int params = 0;
        {
            // The picture callbacks read the configuration's output words under this lock.
            std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
            std::memcpy(&d->stProcCfgInfo, &cfg, sizeof cfg);
            if (cfg.udwDecProto != kProtoH263) {
                params = JBXV_CodecGetDeciMediaParams(d);
            }
        }
        St(d->bNeedReport, 1u);
        if (cfg.udwDecProto == kProtoH263) {
            VM_TRACE_INFO("H.263 unsupport dec update DecIdx[%u]!", decIdx);
        } else {
            if (params != 0) {
                CODEC_LOG_ERR("Get DecIdx[%u] iMedia Params Fail!", decIdx);
                return 1;
            }
            if (JBXV_UpdateDec(decIdx) != 0) {
                return 1;
            }
        }
        // Reached after a plug-in update and for H.263; the failures above return with the flag
        // unchanged.
        St(d->paramSetFlag, 0u);
    }
    VM_TRACE_INFO("Dec[%u] update success!", decIdx);
    return 0;
}

void JBXV_CodecDealUpdateDecMsg(JBXV_S_MESSAGE *msg)
{
    DealAndGiveBack(msg, "MSG_APP_STMPROC_M3_UPDATE_DEC", JBXV_CodecDealUpdateDec, "ulRet");
}

// Runs with the channel's semaphore held: the plug-in's delete joins its callback threads, so
// no callback sees the record while it is zeroed.
int JBXV_CodecDealDeleteDec(JbxvDecMgnt *dec)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return 1;
    }
    // Taken out of the record now because the memset below wipes it; the index is needed
    // afterwards for the flags, the error slots and the repeat port.
    uint32_t decIdx = dec->decIdx;
    int rc = 0;
    if (Ld(g_bCloseDec) == 0u) {
        rc = JBXV_CodeciMediaDelDec(decIdx);
        // A failing plug-in delete does not stop the clean-up: the record is still zeroed, and the
        // code goes back to the caller at the end.
        if (rc != 0) {
            CODEC_LOG_ERR("Delete Dec[%u] Fail!lRet[0x%08x]", decIdx, static_cast<uint32_t>(rc));
        }
    }
    uint32_t decNo = dec->DecNo;
    // Has to come before the memset: with streamType zeroed this test would no longer see a
    // wireless stream, and its entry would stay taken.
    if (dec->stProcCfgInfo.streamType == kStreamWaux) {
        WauxFree(decNo);
    }
    VM_LOG_INFO("Delete Dec[%u] succeed! ret[0x%08x]", decIdx, static_cast<uint32_t>(rc));
    {
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx % JBXV_DEC_NUM]);
        std::memset(dec, 0, sizeof *dec);
        // The memset cleared these two as well. The delete mark stays up until the next create
        // lowers it, and the record names its own index again; bIsActive stays 0, so the picture
        // callbacks refuse the channel.
        St(dec->bIsDeleting, 1u);
        St(dec->decIdx, decIdx);
    }
    JBXV_SetCodecRecvFullIFrameFlag(decIdx, 0u);
    ClearEcSlots(decIdx % JBXV_DEC_NUM);
    // JBXV_DEC_NUM, one past the last index, stands for no port. With repeat decoding on, only
    // this decoder's own port is cleared: deleting 3 while the port is 5 leaves 5. The test and
    // the change share one lock hold, so a port set under that lock in between is not lost.
    if (JBXV_CodecGetIsRepeatDec() != 0u) {
        std::lock_guard<std::mutex> g(g_repeatLock);
        if (JBXV_CodecGetRepeatDecPort() == decIdx) {
            JBXV_CodecSetRepeatDecPort(JBXV_DEC_NUM);
        }
    } else {
        JBXV_CodecSetRepeatDecPort(JBXV_DEC_NUM);
    }
    VM_TRACE_INFO("Set Dec %u g_ulJbxvCodecRecvFullIFrame to %u", decIdx, 0u);
    return rc;
}

void JBXV_CodecDealDeleteDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    // The number may lie in the message buffer, so it has to be read before the next line gives
    // the buffer back.
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(DecNoOfMsg(msg)));
    ReturnMsgBuffer(msg);
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("decIdx is invalid!");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    // Both flags are written before the semaphore is waited for, so code that reads them without
    // it can see the delete coming while another holder is still at work.
    St(d->bIsDeleting, 1u);
    St(d->receiving, 0u);
    int rc;
    {
        DecLock lock(decIdx);
        rc = JBXV_CodecDealDeleteDec(d);
    }
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_M3_DELETE_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
        CODEC_LOG_ERR("Send MSG_M3_STMPROC_APP_DEC_DELETE_RESULT FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

void JBXV_CodecDealPauseDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(DecNoOfMsg(msg)));
    ReturnMsgBuffer(msg);
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("decIdx is invalid!");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    int rc;
    {
        DecLock lock(decIdx);
        rc = JBXV_CodeciMediaPauseDec(decIdx);
        // These flags are set whether or not the plug-in managed to pause. The report request
        // makes the first picture afterwards report its format even if the size is the same as
        // before.
        St(d->receiving, 0u);
        St(d->repeatFlag, 0u);
        St(d->bNeedReport, 1u);
        // Unlike a delete, a pause leaves the port alone while repeat decoding is off.
        if (JBXV_CodecGetIsRepeatDec() != 0u) {
            std::lock_guard<std::mutex> g(g_repeatLock);
            if (JBXV_CodecGetRepeatDecPort() == decIdx) {
                JBXV_CodecSetRepeatDecPort(JBXV_DEC_NUM);
            }
        }
    }
    if (rc == 0) {
        VM_TRACE_INFO("Pause decoder succeed");
    } else {
        VM_TRACE_ERR("Pause decoder failed, ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

// Only marks the channel's sccPause; the plug-in's pause is not called. The number sits in Param1
// itself, so no buffer goes back.
void JBXV_CodecDealPauseOrResumeSCCDecMsg(JBXV_S_MESSAGE *msg, int isPauseDec)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(msg->ulParam1));
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("Get Dec[%u] Chn Error!", static_cast<uint32_t>(msg->ulParam1));
        return;
    }
    VM_TRACE_INFO("SCC Dec decIdx[%u], isPauseDec[%d]!", decIdx, isPauseDec);
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t old;
    {
        DecLock lock(decIdx);
        old = d->sccPause;
        d->sccPause = static_cast<uint32_t>(isPauseDec);
    }
    // Only the step from 1 to 0 asks for a frame; a resume without a pause before it does nothing
    // more. The request goes out after the semaphore is released.
    if (old == 1u && isPauseDec == 0) {
        VM_TRACE_INFO("scc resume: requst I Frame!");
        JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
    }
}

// The decoder of a message's number, or none (logged).
static uint32_t MappedIdx(uint32_t decNo)
{
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(decNo));
    if (decIdx >= JBXV_DEC_NUM) {
        OutOfRange(decIdx);
    }
    // A value out of range is returned as it is, so the caller has to compare it with JBXV_DEC_NUM
    // again before using it.
    return decIdx;
}

// Raises the flag that makes the next picture report its format even without a change. It leaves
// the message buffer to its caller, so a direct call has to give it back.
int JBXV_CodecDealSetDecNeedReport(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return 1;
    }
    uint32_t decIdx = MappedIdx(DecNoOfMsg(msg));
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    {
        DecLock lock(decIdx);
        St(Rec(decIdx)->bNeedReport, 1u);
    }
    VM_TRACE_INFO("Dec[%u] set need report success!", decIdx);
    return 0;
}

void JBXV_CodecDealSetDecNeedReportMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("MSG_APP_M3_SET_DEC_NEED_REPORT", msg);
    if (JBXV_CodecDealSetDecNeedReport(msg) != 0) {
        CODEC_LOG_ERR("MSG_APP_M3_SET_DEC_NEED_REPORT FAILED!");
    }
    ReturnMsgBuffer(msg);
}

int JBXV_CodecDealFreezeDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("pstUserMsg");
        return 1;
    }
    uint32_t decIdx = MappedIdx(DecNoOfMsg(msg));
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    // The semaphore is held until the return, so another holder sees the flag, its time and the
    // zero mark change together.
    DecLock lock(decIdx);
    St(d->freezeFlag, 1u);
    St(d->freezeTime, JbxvCodecNow());
    St(d->freezeZero, 0u);
    return 0;
}

void JBXV_CodecDealFreezeDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("pstUserMsg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("MSG_APP_STMPROC_M3_FREEZE_DEC", msg);
    int rc = JBXV_CodecDealFreezeDec(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_M3_FREEZE_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
    ReturnMsgBuffer(msg);
}

// A setting record: the decoder number first, the value at a byte offset.
static bool SettingRecord(const JBXV_S_MESSAGE *msg, uint32_t valueOff, uint32_t *decNo, uint32_t *value)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "msg" : "msg->ulParam1");
        return false;
    }
    // The value is four bytes long, so an offset of 56 needs at least 60 bytes and an offset of 12
    // at least 16. On a refusal neither output is written.
    if (msg->ulParam2 < valueOff + 4u) {
        CODEC_LOG_ERR("setting record length[%u] below %u", msg->ulParam2, valueOff + 4u);
        return false;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(msg->ulParam1);
    std::memcpy(decNo, p, 4u);
    std::memcpy(value, p + valueOff, 4u);
    return true;
}

int JBXV_CodecDealSetDecOutputMode(JBXV_S_MESSAGE *msg)
{
    uint32_t decNo = 0u;
    uint32_t mode = 0u;
    if (!SettingRecord(msg, 56u, &decNo, &mode)) {
        return 1;
    }
    uint32_t decIdx = MappedIdx(decNo);
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        // The semaphore keeps other control messages out, and g_fmtLock the callbacks that copy
        // configuration words on the plug-in's threads. The freeze is worked out in the same hold
        // so that it matches the new mode.
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
        d->stProcCfgInfo.OutputMode = mode;
        JBXV_UpdateDeciMediaFreeze(d);
    }
    VM_LOG_INFO("Set Dec %u OutputMode to %u", decIdx, mode);
    return 0;
}

void JBXV_CodecSetDecOutputModeMsg(JBXV_S_MESSAGE *msg)
{
    DealAndGiveBack(msg, "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE", JBXV_CodecDealSetDecOutputMode, "ret");
}

int JBXV_CodecDealSetDecSecCap(JBXV_S_MESSAGE *msg)
{
    uint32_t decNo = 0u;
    uint32_t cap = 0u;
    if (!SettingRecord(msg, 12u, &decNo, &cap)) {
        return 1;
    }
    uint32_t decIdx = MappedIdx(decNo);
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
        d->stProcCfgInfo.udwSecCap = cap;
        // The capability takes part in the freeze, so it is worked out again. With OutputMode 0,
        // policy 0 and an ordinary stream, going from 2 to 3 turns it on.
        JBXV_UpdateDeciMediaFreeze(d);
    }
    VM_LOG_INFO("Set Dec %u udwSecCap to %u nowCap[%u]", decIdx, cap, cap);
    return 0;
}

void JBXV_CodecSetDecSecCapMsg(JBXV_S_MESSAGE *msg)
{
    DealAndGiveBack(msg, "MSG_APP_STMPROC_SET_DEC_SEC_CAP", JBXV_CodecDealSetDecSecCap, "ret");
}

// The mode is the sub-message number itself; no parameter or buffer is read. It is stored without
// a range check and holds for all decoders at once.
void JBXV_CodecSetDecDiscardModeMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("MSG_APP_STMPROC_SET_DEC_DISCARD_MODE", msg);
    VM_LOG_INFO("set g_jbxvDecDiscardFrameFlag from %d to %u\n", static_cast<int>(g_discardMode.load()),
                static_cast<uint32_t>(msg->usSubMsgID));
    g_discardMode.store(msg->usSubMsgID);
    VM_LOG_INFO("Set g_jbxvDecDiscardFrameFlag to %d.", static_cast<int>(g_discardMode.load()));
}

// Answers 0 even for an index out of range or a failed call below, so the result tells a caller
// nothing about success.
int JbxvCodecNotifyWindowUpdate(unsigned decIdx, uint32_t winHandle, uint32_t displayValue, uint8_t windowFlag)
{
    if (decIdx >= JBXV_DEC_NUM) {
        OutOfRange(decIdx);
        return 0;
    }
    DecLock lock(decIdx);
    (void)CodecApiAdaptNotifyWindowUpdate(decIdx, winHandle, displayValue, windowFlag);
    return 0;
}

// Reads without the semaphore, value by value, so a row can mix counts from before and after a
// picture that arrives meanwhile. An inactive decoder gets the heading and the end line with no
// row between them.
void JBXV_CodecPrintDecInfo(unsigned decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    VM_LOG_INFO("\r\n--------------------------------------------Decoder Static Info Begin---------------------------"
                "-------------------------------\r\nIDX  DEC   DecOK   DecERR  Discard FstI  DecI  NormalI   OkI   "
                "ErrI  Errp DecFR StmFr VPOutNum VPFR  W  x  H  DecFreq LostPK IDR\r\n");
    const JbxvDecMgnt *d = Rec(decIdx);
    if (Active(d)) {
        VM_LOG_INFO("\r\n%2u  %2u  %8u  %6u  %6u  %3u  %6u  %6u  %6u  %6u  %3u  %3u  %3u  %8u  %3u  %4u%1s%4u  %3u  %6u  "
                    "%2u\r\n",
                    decIdx, DecNoOf(d), Ld(d->decOk), Ld(d->decErr), Ld(d->discard), Ld(d->paramSetFlag),
                    Ld(d->decI), Ld(d->normalI), Ld(d->okI), Ld(d->errI), Ld(d->errP), Ld(d->decFr), Ld(d->stmFr),
                    Ld(d->outCount), Ld(d->outFr), Ld(d->realWidth), "x", Ld(d->realHeight), Ld(d->decodeTime),
                    Ld(d->lostFrames), Ld(d->idrComplete));
    }
    VM_LOG_INFO("\r\n--------------------------------------------Decoder Static Info END-----------------------------"
                "-------------------------------\r\n\r\n");
}

// Makes the same comparison as CheckFormat but stores nothing. The gamut is accepted and ignored,
// and the profile is not asked for. With 1280 x 720 stored, the same size, depth and range give
// false until bNeedReport is 1, which alone is enough for true.
bool JBXV_CodecDecIsNeedReport(const JbxvDecMgnt *dec, uint32_t width, uint32_t height, uint32_t colorDepth,
                               uint32_t, uint32_t dynamicRange)
{
    if (dec == nullptr) {
        NullMsg("decStatic");
        return false;
    }
    return width != Ld(dec->realWidth) || height != Ld(dec->realHeight) || colorDepth != Ld(dec->colorDepth) ||
           dynamicRange != Ld(dec->dynamicRange) || Ld(dec->bNeedReport) == 1u;
}
