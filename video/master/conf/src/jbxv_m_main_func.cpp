// The conference's three moments that touch every stream at once (start, end and the 10 ms send
// tick that makes the local-stream task flush its ready rings) and the feedback function through
// which main control reports encoder events to the input/output logic.
#include <atomic>
#include <cstring>

#include "conf_internal.h"
#include "conf_send_path.h"
#include "demand_tick.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_ctrl_adp.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_timer.h"

// Turns the conference's stream and port records into messages for the tasks that encode, decode
// and switch video. Creating a coder first sets up its local or remote stream path, then fills a
// record from the port and stream information and posts it to VSPC. A port's ready flag joins the
// two halves of its life: creation sets it after the post, and deletion refuses a port without it.
// A posted buffer belongs to its receiver, so whatever is needed later must be read before the
// post. Conference start and end use the same helpers and the same send tick.
const JBXV_S_MESSAGE kJbxvSendStmMsgP10ms{TASKIDX_VLCM, 0x2006u, 0u, 0u, 0u};

namespace {

// The send tick: enabled by VLCM's start and every conference start, disabled by VCTL or the
// service's exit. Its timer runs only while a ready ring holds packets (the flush's retry);
// with every ring empty VLCM sleeps until the next packet. The enabled tick has an id of its
// own, exchanged, so that two disablers never disable it twice.
std::atomic<uint32_t> g_sendTimerId{0u};
// Source of the ids put into g_sendTimerId. It counts separately from that variable because 0
// there means "disabled", so clearing the id must not restart the numbering.
std::atomic<uint32_t> g_sendTickSerial{0u};
// Null until main control registers its function. Readers take one copy and test that copy, as
// FeedbackEncFailed does, so a registration in between cannot change the pointer they are about to
// call.
std::atomic<JBXV_FXN_FEEDBACK_VIO> g_pJBXVFxnFeedbackVIO{nullptr};

JbxvDemandTick &SendTick()
{
    // Built on first use, with the initialisation guarded by the language against two tasks
    // arriving together. The object is deliberately left on the heap: no destructor runs at
    // process exit, so a task still using the tick then does not meet a destroyed one.
    static JbxvDemandTick *tick = new JbxvDemandTick(1u, TASKIDX_VLCM, kJbxvSendStmMsgP10ms);
    return *tick;
}

// Enables the tick; the id is published only once the tick is enabled.
uint32_t CreateSendTimer(bool secondLine)
{
    (void)secondLine;
    (void)SendTick().Enable(JbxvReadyRingsHoldPackets);
    // fetch_add returns the value before the addition, so the first call gets 0 and the id becomes
    // 1.
    uint32_t id = g_sendTickSerial.fetch_add(1u) + 1u;
    if (id == 0u) {
        // Zero would read as "disabled". When the counter has reached 0xFFFFFFFF the sum wraps to
        // 0, the second fetch_add returns 0 and the id becomes 1.
        id = g_sendTickSerial.fetch_add(1u) + 1u;
    }
    (void)g_sendTimerId.exchange(id);
    // The result is 0 in each case, because the outcome of Enable is discarded; callers cannot
    // learn from it whether enabling had an effect.
    return 0u;
}

// Disables the tick when it is enabled; false when it was not.
bool DeleteSendTimer()
{
    // Reading and clearing the id is one atomic step. If two tasks disable together with id 5
    // stored, one receives 5 and goes on to Disable, the other receives 0 and returns false.
    const uint32_t id = g_sendTimerId.exchange(0u);
    if (id == 0u) {
        return false;
    }
    (void)SendTick().Disable();
    VM_LOG_INFO("succeed to delete SEND_STMMSG_P10MS timer,ret[%d].", 0);
    return true;
}

}  // namespace

// Asks the tick to run because packets may be waiting. A failure is logged and not returned, so
// the caller carries on without knowing of it.
void JbxvSendTickWanted(void)
{
    if (SendTick().Want() != 0) {
        CONF_FAIL("Err[%d] to create SEND_STMMSG_P10MS timer.", 1);
    }
}

// Lets the tick decide whether it still has work, using the same ready-ring test that was handed
// to Enable. Both places must keep the same predicate, else the tick would be started by one
// condition and settled by another.
void JbxvSendTickSettle(void)
{
    SendTick().Settle(JbxvReadyRingsHoldPackets);
}

// Reports whether the tick is armed, which is a different question from whether it is enabled: an
// enabled tick with empty rings has a nonzero id but need not be armed.
bool JbxvConfSeamSendTickArmed()
{
    return SendTick().Armed();
}

// Gives the id of the enabled tick, or 0 when it is disabled. Two different nonzero values mean
// that the tick was enabled again in between.
uint32_t JbxvConfSeamSendTimerId()
{
    return g_sendTimerId.load();
}

// Enables the send tick for a conference unless it is enabled already, so repeated calls keep the
// existing id. JBXV_SetStmSend10MSTimer has no such test and gives the tick a new id on each call.
uint32_t JBXV_Conf_Initial(void)
{
    if (g_sendTimerId.load() != 0u) {
        return 0u;
    }
    VM_TRACE_INFO("set 10 ms timer for message's sending.");
    return CreateSendTimer(true);
}

uint32_t JBXV_SetStmSend10MSTimer(void)
{
    return CreateSendTimer(false);
}

// Strict form of the disable: a tick that is not enabled counts as an error and yields 1.
// JbxvConfDeInitial does the same work but accepts that case quietly.
uint32_t JBXV_KillStmSend10MSTimer(void)
{
    if (!DeleteSendTimer()) {
        CONF_FAIL("invalid timer ID.");
        return 1u;
    }
    return 0u;
}

// Can be called after JBXV_EndConf has already disabled the tick: DeleteSendTimer then finds id 0,
// does nothing, and the result is still 0.
uint32_t JbxvConfDeInitial(void)
{
    (void)DeleteSendTimer();
    return 0u;
}

// Brings the stream and port records to their initial state, except for a wireless auxiliary
// decoder, which may already be running when the conference starts. Streams come first, then
// ports, then the send tick, then the communication adapter. The result is that of
// JbxvInitStmInConf alone.
uint32_t JBXV_McInitConf(void)
{
    VM_TRACE_INFO("Initial EncStm[%u~%u], DecStm[%u~%u], EncPort[0~%u], DecPort[0~%u].", VIDEO_LOC_STREAM_FIRST,
                  VIDEO_LOC_STREAM_BUTT, 0u, VIDEO_REM_STREAM_BUTT, JBXV_ENC_PORT_BUTT, JBXV_DEC_PORT_BUTT);
    for (uint32_t stm = VIDEO_LOC_STREAM_FIRST; stm < VIDEO_LOC_STREAM_BUTT; ++stm) {
        JBXV_StmEnc_Initial(stm);
    }
    for (uint32_t stm = 0; stm < VIDEO_REM_STREAM_BUTT; ++stm) {
        // The test looks through the stream to the stream type in its decoder port. It therefore
        // has to run before the port loop below resets those ports, else the auxiliary stream
        // could no longer be recognised.
        if (JBXV_IsStmAirAux(stm) != 0u) {
            continue;
        }
        VM_TRACE_DEBUG("Dec StmNo(%d) init.", static_cast<int>(stm));
        JBXV_StmDec_Initial(stm);
    }
    for (uint32_t port = 0; port < JBXV_ENC_PORT_BUTT; ++port) {
        VM_TRACE_DEBUG("Enc(%d) init.", static_cast<int>(port));
        JBXV_Enc_Initial(port);
        VM_LOG_INFO("initconf, init enc port info, encPortNo[%u]", port);
    }
    for (uint32_t port = 0; port < JBXV_DEC_PORT_BUTT; ++port) {
        // Unlike the stream test above, this one also asks that the port be ready. A port of the
        // auxiliary type that is not ready is thus initialised here, although its stream was left
        // alone.
        if (JbxvIsAirAuxDecPort(port) != 0u) {
            continue;
        }
        VM_TRACE_DEBUG("Dec(%d) init.", static_cast<int>(port));
        JBXV_Dec_Initial(port);
    }
    // The end of the previous conference deleted the send timer; without it VLCM would stop
    // flushing its ready rings towards the switch for the rest of the service's life.
    (void)JBXV_Conf_Initial();
    VM_TRACE_INFO("initial CommAdp, Stm, Conf.");
    JbxvInitCommAdpStartConf();
    return JbxvInitStmInConf();
}

// Ends the conference by deleting its encoders and decoders one at a time, then the remaining
// switch routes, and last the send tick. The icons and the auxiliary delay flag are cleared first.
// JBXV_McInitConf enables the tick again for the next conference.
void JBXV_EndConf(void)
{
    VM_TRACE_INFO("cancel title of conf");
    (void)JBXV_SetAddMoreSkipIcon(0u);
    (void)JBXV_SetReDecModeIcon(0u);
    (void)JBXV_McSetIsAuxDelay(0u);
    JBXV_SetSvcConfIcon(0u);
    VM_TRACE_INFO("delete all Enc-streams.");
    for (uint32_t stm = VIDEO_LOC_STREAM_FIRST; stm < VIDEO_LOC_STREAM_BUTT; ++stm) {
        // A nonzero result is not necessarily a fault: a stream that was not enabled gives
        // 0x70000612. In either case the deletion did not reach its own reset, so the stream
        // record is initialised here.
        if (JBXV_MC_DeleteEnc(stm, 0u) != 0u) {
            JBXV_StmEnc_Initial(stm);
        } else {
            VM_TRACE_INFO("succeed to delete  airaux EncStm %u.", stm);
        }
    }
    VM_TRACE_INFO("delete all Dec-streams:");
    for (uint32_t stm = 0; stm < VIDEO_REM_STREAM_BUTT; ++stm) {
        // As with the encoders, a refused deletion falls back to a plain reset of the stream
        // record. The second argument 0 asks for a full deletion, not the first half of a
        // re-creation.
        if (JBXV_MC_DeleteDec(stm, 0u) != 0u) {
            JBXV_StmDec_Initial(stm);
        } else {
            VM_TRACE_INFO("succeed to delete DecStm %u.", stm);
        }
    }
    // Runs after the loops because their deletions remove routes by stream number. This call then
    // clears what streams that were refused or left early may still hold.
    JBXV_McDelAllSwhvRoute();
    (void)DeleteSendTimer();
    VM_TRACE_INFO("succeed to de-initial conf.");
}

// Registers the function that hears encoder events. Null is refused and leaves the earlier
// registration in place, so a registration can be replaced but not withdrawn through this call.
uint32_t JBXV_MC_SetMsgFxnFeedbackVIO(JBXV_FXN_FEEDBACK_VIO fxnMsg)
{
    if (fxnMsg == nullptr) {
        CONF_FAIL("%s is NULL!", "fxnMsg");
        return 1u;
    }
    g_pJBXVFxnFeedbackVIO.store(fxnMsg);
    return 0u;
}

// May return null when nothing has been registered yet; the caller has to test the result before
// calling it.
JBXV_FXN_FEEDBACK_VIO JBXV_MC_GetMsgFxnFeedbackVIO(void)
{
    return g_pJBXVFxnFeedbackVIO.load();
}

// ---- Which port or stream is the wireless auxiliary (air-aux) one --------------------------

uint32_t JBXV_bIsAirAuxEncPort(uint32_t encPortNo)
{
    JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(encPortNo);
    // The conditional operator binds more weakly than &&, so the whole chain decides between 1 and
    // 0. A missing port gives 0 before its fields are touched.
    return p != nullptr && ConfLoad(p->ready) != 0u && ConfLoad(p->ulStmType) == 2u ? 1u : 0u;
}

// Answers 1 for a ready decoder port of stream type 2 and 0 otherwise, also for a number without
// port information. The fields are read atomically because other tasks may write them meanwhile.
uint32_t JbxvIsAirAuxDecPort(uint32_t decPortNo)
{
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(decPortNo);
    return p != nullptr && ConfLoad(p->ulStmType) == 2u && __atomic_load_n(&p->ready, __ATOMIC_RELAXED) != 0u ? 1u
                                                                                                             : 0u;
}

// Accepts send and receive stream numbers and sorts them by range, since the two kinds keep their
// ports in different tables. A send stream counts only while its port is ready.
uint32_t JBXV_IsStmAirAux(uint32_t stm)
{
    if (stm >= VIDEO_LOC_STREAM_FIRST && stm < VIDEO_LOC_STREAM_BUTT) {
        return JBXV_bIsAirAuxEncPort(JBXV_StmEnc_GetPortNo(stm));
    }
    if (stm < VIDEO_REM_STREAM_BUTT) {
        // Readiness is left out for receive streams. During a re-creation JBXV_MC_DeleteDec clears
        // the ready flag but keeps the port, and the stream is still recognised as the auxiliary
        // one in that gap.
        JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(JBXV_StmDec_GetPortNo(stm));
        return p != nullptr && ConfLoad(p->ulStmType) == 2u ? 1u : 0u;
    }
    VM_TRACE_WARN("Abnormal StmNo %d\n", static_cast<int>(stm));
    return 0u;
}

// Tells whether a receive stream uses screen-content coding. The number is checked against the
// count of decoder ports before the lookup; too large a number or a missing record gives 0.
uint32_t JbxvStmDecIsSccStream(uint32_t decStmNo)
{
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "decStmNo", decStmNo, "JBXV_DEC_PORT_BUTT",
                     JBXV_DEC_PORT_BUTT);
        return 0u;
    }
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    // Codec type 13 is screen-content coding.
    return dec != nullptr && dec->eCodecType == 13u ? 1u : 0u;
}

// ---- Stream questions of main control ---------------------------------------------------------

uint32_t JBXV_ReqIFrame(uint32_t decStmNo)
{
    // Both the range and the record are checked before the request goes out. The result of the
    // notification is dropped, so 0 from this function means that the request was passed on, not
    // that an I-frame will come.
    if (decStmNo >= VIDEO_STREAM_NO_BUTT || JBXV_StmDec_GetStmInfoPtr(decStmNo) == nullptr) {
        VM_TRACE_ERR("invalid %s: %u.", "decStmNo", decStmNo);
        return 1u;
    }
    (void)VideoNotifyDecodeIframeReq(decStmNo);
    return 0u;
}

// Finds the receive stream that can show a send stream locally: the lowest-numbered enabled one
// with the same stream type. When several match, the first found wins.
uint32_t JBXV_GetLocLoopDecStream(uint32_t encStmNo, uint32_t flag)
{
    // The low byte of flag picks the answer for "nothing found": 0 when it is nonzero,
    // VIDEO_STREAM_NO_BUTT when it is zero. A flag of 0x100 has a low byte of 0 and so gives
    // VIDEO_STREAM_NO_BUTT. With 0 as the answer, "none" and stream 0 look alike to the caller.
    const uint32_t none = (flag & 0xFFu) != 0u ? 0u : VIDEO_STREAM_NO_BUTT;
    if (encStmNo < VIDEO_LOC_STREAM_FIRST || encStmNo >= VIDEO_LOC_STREAM_BUTT) {
        VM_TRACE_ERR("StmNo(%u) is not a send-stream.", encStmNo);
        return none;
    }
    const uint32_t type = JBXV_StmEnc_GetStreamType(encStmNo);
    // The type is bounded before the search, so that an unset or damaged value on the send side
    // cannot match an equally unset value on a receive stream.
    if (type >= 6u) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulStreamType", type, "JBX_V_STM_BUTT", 6u);
        return none;
    }
    for (uint32_t dec = 0; dec < JBXV_DEC_PORT_BUTT; ++dec) {
        if (JBXV_Stm_IsEnabled(dec) != 0u && JBXV_StmDec_GetStreamType(dec) == type) {
            return dec;
        }
    }
    return none;
}

// ---- Encoder creation and deletion on the stream-processing task of the port's CPU -----------

namespace {

// Exclusive limit for the receiving CPU: 0 to 6 are accepted, 7 and above are refused before a
// buffer is taken.
constexpr uint32_t kCpuIdButt = 7u;
constexpr uint16_t kMsgCreateEnc = 0x6000u;
constexpr uint16_t kMsgUpdateEnc = 0x600au;
constexpr uint16_t kMsgDeleteEnc = 0x6002u;
constexpr uint32_t kVioEncFailed = 0x4014u;
// Length of the encoder's deletion record. It carries the port number in its first four bytes and
// the inner flag in byte 104; the rest is sent as zeros.
constexpr uint32_t kDelRecordLen = 108u;

// VIO's handle of an encoder is the address of its stream's number word.
void FeedbackEncFailed(uint32_t encStmNo)
{
    // With no function registered the event is dropped silently, so a failed post is then visible
    // only in the caller's return value.
    JBXV_FXN_FEEDBACK_VIO fn = JBXV_MC_GetMsgFxnFeedbackVIO();
    if (fn != nullptr) {
        fn(reinterpret_cast<uintptr_t>(JbxvStmEncResolveHandle(encStmNo)), 0u, kVioEncFailed, nullptr);
    }
}

// The real sender behind g_recordSend. It wraps the buffer's address and length into a message;
// the contents are not copied here, which is why the buffer must stay valid until the receiver has
// finished with it.
int SendRecord(uint32_t cpu, uint16_t msgId, void *buf, uint32_t len)
{
    const TagJbxvSmsg req{1u, JBXV_BUFFER_QMSG, msgId, 0u, reinterpret_cast<uintptr_t>(buf), len};
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, req);
}
// Holds the function that PostRecord calls, so a test can watch or fail the posts without a
// running message system.
std::atomic<JbxvRecordSendFn> g_recordSend{SendRecord};

// Posts a record in a pool-1 buffer from VCTL to VSPC of a CPU; the buffer is the receiver's once
// posted, else it goes back at once.
int PostRecord(uint32_t cpu, uint16_t msgId, void *buf, uint32_t len)
{
    // After this function returns, the caller must not touch buf whatever the result: on 0 it
    // belongs to the receiver, otherwise it has gone back to the pool. Freeing it again in a
    // caller would return it twice.
    const int rc = g_recordSend.load()(cpu, msgId, buf, len);
    if (rc != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, len, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
    return rc;
}

}  // namespace

// Binds another record sender; null restores SendRecord, so the pointer that PostRecord calls
// cannot become null.
void JbxvConfSeamSetRecordSend(JbxvRecordSendFn fn)
{
    g_recordSend.store(fn != nullptr ? fn : SendRecord);
}

namespace {

// Gives one dimension of a format. A custom format carries its own size, so the passed value is
// used; for other formats the value is ignored and the table decides, with width choosing which of
// the two tables.
uint32_t SizeOf(uint32_t format, uint32_t custom, bool width)
{
    if (format == JBXV_FORMAT_CUSTOM) {
        return custom;
    }
    return width ? JBXV_CodecGetWidthByFormatTable(format) : JBXV_CodecGetHeightByFormatTable(format);
}

}  // namespace

// Fills the record from which VSPC creates or updates an encoder. It reads the port for the coding
// settings and the stream for source, location and link data, and it checks nothing itself: the
// caller provides both records and a buffer of the full structure size.
void JbxvBuildEncConfig(uint32_t encPort, const JbxvEncPortInfo &port, const JbxvStmEncInfo &stm,
                        StmProcEncConfig *cfg)
{
    // The buffer comes from a pool and may hold an earlier record. Clearing it makes the fields
    // that are not set below zero.
    std::memset(cfg, 0, sizeof *cfg);
    const JbxvFmtGroup &t = port.targetFmt;
    const uint32_t w = SizeOf(t.format, t.width, true);
    const uint32_t h = SizeOf(t.format, t.height, false);
    const uint32_t viFr = port.inputFmt.frameRate;
    const uint32_t br = t.bitRate;
    cfg->udwEncNo = encPort;
    cfg->udwStmNo = port.ulStreamNo;
    cfg->rsv0[0] = stm.udwInEngNo;
    cfg->rsv0[1] = stm.bConnect;
    cfg->rsv0[2] = stm.udwEncLocation;
    cfg->rsv0[3] = stm.stEncParams.eCodecType;
    cfg->udwSndStmNo = port.ulStreamNo;
    cfg->udwStmType = port.ulStmType;
    cfg->udwDstTaskID = 11u;
    cfg->udwViFramRate = viFr;
    cfg->udwEncProto = port.udwProto;
    cfg->bIsSvc = port.bIsSvc;
    cfg->eSvcResType = port.eSvcResType;
    cfg->udwEncFormat = t.format;
    cfg->udwEncFrmRate = t.frameRate;
    cfg->udwOSFrameRate = t.frameRate;
    cfg->udwEncBitRate = br;
    // The call's real bit rate is preferred. When it is 0, meaning not set, the target takes its
    // place: with realBitRate 0 and a target of 2048000 the field becomes 2048000.
    cfg->udwCallBitRate = port.realBitRate != 0u ? port.realBitRate : br;
    cfg->EncOrigBitRate = br;
    // Reference frames follow the error-correction capability: value 3 gives five, other values
    // give two.
    cfg->udwRefFrameNum = port.FecCap == 3u ? 5u : 2u;
    cfg->udwImgWidth = w;
    cfg->udwImgHeight = h;
    cfg->stEncCap.udwMBTYPE = port.MBType;
    cfg->stEncCap.udwEnableCABAC = port.IsCABAC;
    cfg->stEncCap.udwEnableTrans8x8Mode = port.Is8x8Mode;
    // The level is looked up with the rate in thousands, cut by integer division: 2048000 becomes
    // 2048 and 1999999 becomes 1999. The frame rate used is that of the input, where
    // JBXV_MC_CreateOneEnc has already replaced 0 by 30.
    cfg->stEncCap.udwH264EncLevel = JBXV_GetH264LevelByFormatTable(w, h, viFr, br / 1000u);
    cfg->stEncCap.udwH264EncProfile = port.H264Profile;
    cfg->stEncCap.udwH264EncPT = port.H264PT;
    cfg->stEncCap.h265EncProfile = port.H265Profile;
    cfg->stEncCap.udwH263EncPT = port.H263PT;
    cfg->udwSecCap = port.FecCap;
    cfg->udwLostRate = port.FecRemLossRate;
    cfg->udwSecEnable = port.FecEnable;
    // The packetisation the stream's codec calls for (FU-A for H.264): without it the packer can
    // send no unit longer than one packet.
    cfg->udwRTPPacketMode = port.RfcNum;
    cfg->udwSendBlueFlag = port.bEncBlue;
    cfg->udwIsPlasterIcon = port.bPlasterIcon;
    cfg->udwMaxSliceSize = port.MaxNaluSize;
    cfg->bInEncryptConf = port.bInEncryptConf;
    // The encoded size: the input's own size behind a camera (not for H.263), else the format's.
    const bool camera = stm.udwCapStreamNo != 0u && port.udwProto != 1u;
    // Behind a camera the input size may differ from the target: an input of 3840x2160 with a
    // target of 1920x1080 puts 3840x2160 here, while udwImgWidth and udwImgHeight keep 1920x1080.
    cfg->udwInPicWidth = camera ? port.inputFmt.width : w;
    cfg->udwInPicHeight = camera ? port.inputFmt.height : h;
    // A zero index goes together with the format's size above. Both depend on the same condition,
    // so the receiver does not get a camera index with a size that is not the camera's.
    cfg->udwCameraIdx = camera ? stm.udwCapStreamNo : 0u;
    cfg->udwMultiSliceMode = port.ulMultiSliceMode;
    cfg->FlowCtrlMode = port.rtpFlowCtrlMode;
    cfg->SuperDecodeMode = port.SuperDecodeMode;
    cfg->bSupportHarq = stm.stFecParams.bSupportHarq;
    cfg->rsv2 = stm.udwCapImgType;
    cfg->udwEncLinkNum = stm.udwEncLinkNum;
    cfg->bIsSTG = port.bIsSTG;
    cfg->bInnerReCreate = port.bInnerReCreate;
    cfg->udwMaxBitRate = port.MaxBitRate;
    cfg->udwMinBitRate = port.MinBitRate;
    // Word 288: the stream number, which VIO's handle of the encoder resolves to (no address in
    // a 32-bit word).
    cfg->rsv4 = port.ulStreamNo;
    cfg->udwEncCpuId = port.EncCpuId;
    cfg->encColorDepth = port.colorDepth;
    cfg->cfgColorGamut = port.cfgColorGamut;
    cfg->encColorGamut = port.encColorGamut;
    cfg->dynamicRange = port.dynamicRange;
    cfg->bAnnotation = port.bAnnotation;
    cfg->isAnnoPageSrc = port.isAnnoPageSrc;
    // For the other codec types this word stays at the zero written by the memset.
    if (stm.stEncParams.eCodecType == 6u) {
        cfg->rsv5[1] = stm.udwChannelType;
    }
}

// Copies the encoder CPU and the annotation page flag from the stream into its port. In spite of
// the name, the format is not touched and the link number is just logged; JbxvBuildEncConfig takes
// that number from the stream. It has to run before the encoder is created, because the creation
// message is addressed by the port's EncCpuId.
uint32_t JBXV_SetEncPortFormatAndLinkNum(uint32_t encStmNo, uint32_t encPort)
{
    JbxvStmEncInfo *stm = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (stm == nullptr) {
        CONF_FAIL("%s is NULL!", "stmEncInfo");
        return 0x70000642u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    if (port == nullptr) {
        CONF_FAIL("%s is NULL!", "pEncPortInfo");
        return 0x70000643u;
    }
    port->EncCpuId = stm->udwEncCpuId;
    port->isAnnoPageSrc = stm->isAnnoPageSrc;
    VM_TRACE_INFO("EncStreamNo[%u] EncPortNo[%u] EncLinkNum[%u] EncCpuId[%u] isAnnoPageSrc[%u].", encStmNo, encPort,
                  stm->udwEncLinkNum, stm->udwEncCpuId, stm->isAnnoPageSrc);
    VM_LOG_INFO("EncStmNo[%u] PortNo[%u] LinkNum[%u] CpuId[%u] isAnPSrc[%u]", encStmNo, encPort, stm->udwEncLinkNum,
                stm->udwEncCpuId, stm->isAnnoPageSrc);
    return 0u;
}

// Builds the encoder record for a port and sends it as a creation or, with bUpdateEnc nonzero, as
// an update. The port leads to its stream through ulStreamNo, so that number must be set
// beforehand.
uint32_t JBXV_McCodec_CreateEnc(uint32_t encPort, uint32_t bUpdateEnc)
{
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    if (port == nullptr) {
        CONF_FAIL("%s is NULL!", "encPortInfo");
        return 1u;
    }
    JbxvStmEncInfo *stm = JBXV_StmEnc_GetStmInfoPtr(ConfLoad(port->ulStreamNo));
    if (stm == nullptr) {
        CONF_FAIL("%s is NULL!", "stmEncInfo");
        return 1u;
    }
    VM_TRACE_DEBUG("[%s] encPortInfo->ulImageType=%d", "JBXV_CopyFirstPartEncInfo", static_cast<int>(stm->udwCapImgType));
    const uint32_t cpu = port->EncCpuId;
    // Checked before the buffer is taken, so this exit has nothing to give back.
    if (cpu >= kCpuIdButt) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "receiverCpuId", cpu, "JBXV_CPU_ID_BUTT", kCpuIdButt);
        return 1u;
    }
    auto *buf = static_cast<StmProcEncConfig *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof(StmProcEncConfig), __func__, __LINE__));
    if (buf == nullptr) {
        CONF_FAIL("%s is NULL!", "pCmBuffer");
        return 1u;
    }
    JbxvBuildEncConfig(encPort, *port, *stm, buf);
    VM_TRACE_INFO("send VID_SUB_CRE_ENC encPort [%u] to CPU[%u].", encPort, cpu);
    // The same pointer is passed twice: as the buffer to post and as the typed record from which
    // the stream number is read. Ownership goes with the call, hence no clean-up here on failure.
    return Send_CreateEnc_Msg(buf, sizeof(StmProcEncConfig), bUpdateEnc, cpu, buf);
}

// Posts a finished encoder record. A failed creation is also reported to the input/output logic,
// while a failed update is just returned: the encoder that was to be updated still exists, so its
// engine stays connected.
uint32_t Send_CreateEnc_Msg(void *buffer, uint32_t length, uint32_t bUpdateEnc, uint32_t cpu,
                            const StmProcEncConfig *record)
{
    // Read before the post because record and buffer may be the same memory. After PostRecord the
    // buffer belongs to the receiver or the pool, and the number is still needed if the creation
    // fails.
    const uint32_t encStmNo = record != nullptr ? record->rsv4 : VIDEO_STREAM_NO_BUTT;
    if (bUpdateEnc != 0u) {
        if (PostRecord(cpu, kMsgUpdateEnc, buffer, length) != 0) {
            return 1u;
        }
        VM_TRACE_INFO("send MSG_APP_STMPROC_M3_UPDATE_ENC to CPU[%u] success.", cpu);
        return 0u;
    }
    if (PostRecord(cpu, kMsgCreateEnc, buffer, length) != 0) {
        // VIO disconnects the encoder engine.
        FeedbackEncFailed(encStmNo);
        return 1u;
    }
    VM_TRACE_INFO("send MSG_APP_STMPROC_M3_CREATE_ENC to CPU[%u] success.", cpu);
    return 0u;
}

// Chooses where an encoder's packets go. With bLocLoopOut set they go to the local loop alone;
// with bLocLoopIn set they are sent and looped; with neither they are just sent.
uint32_t JBXV_MC_SendLcStm(uint32_t encPort)
{
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    if (port == nullptr) {
        return 1u;
    }
    // The field is used as a flag, so 0 and 1 pass and a larger value stops the work before a path
    // is set up.
    if (port->bAddExtraByte >= 2u) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulAddExtraByte", port->bAddExtraByte, "((1) + 1)", 2u);
        return 1u;
    }
    bool loop = port->bLocLoopOut != 0u;
    if (!loop) {
        VM_TRACE_INFO("to send EncPort(%u)'s stream .", encPort);
        if (JbxvSendLcStm(encPort, port->ulSwhvChannel, ConfLoad(port->ulStreamNo)) != 0u) {
            return 1u;
        }
        // Reached only when the sending path was set up, so a failed send also keeps the loop from
        // starting.
        loop = port->bLocLoopIn != 0u;
    }
    if (loop) {
        // An invalid target port is replaced by decoder port 0 rather than refused, so the loop
        // gets a port number within range.
        const uint32_t dec = port->dstDecPort < JBXV_DEC_PORT_BUTT ? port->dstDecPort : 0u;
        VM_TRACE_INFO("config dstDecPortNo(%u).", dec);
        VM_TRACE_INFO("to set EncPort(%u) to local-loop.", encPort);
        return JbxvLoopLcStm(encPort, port->targetFmt.bitRate, dec, port->bIsSvc);
    }
    return 0u;
}

// Prepares and posts one encoder: stream path, rate limits, start time, packet settings, default
// frame rates, then the codec message. The port must already hold its stream number, formats and
// CPU; JBXV_MC_EncStart supplies the CPU. The error code names the step that failed, except that
// 0x80000102 covers both a missing port and one created earlier.
uint32_t JBXV_MC_CreateOneEnc(uint32_t encPort, uint32_t bUpdateEnc)
{
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        return 0x80000101u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    if (port == nullptr) {
        return 0x80000102u;
    }
    // A ready port may be touched again just as an update. A second creation would send VSPC
    // another creation message for an encoder it has already been asked to make.
    if (JBXV_Enc_IsReady(encPort) != 0u && bUpdateEnc == 0u) {
        VM_TRACE_ERR("EncPortNo(%u) has been created, bUpdateEnc %u.", encPort, bUpdateEnc);
        return 0x80000102u;
    }
    VM_TRACE_INFO("create EncPort %u, bUpdateEnc %u.", encPort, bUpdateEnc);
    VM_TRACE_INFO("send local-stm to EncPortNo %u.", encPort);
    // The local stream is set up before the codec message, so the first packet finds it.
    const uint32_t lc = JBXV_MC_SendLcStm(encPort);
    if (lc != 0u) {
        VM_TRACE_ERR("failed(%u) to send local stream.", lc);
        return 0x80000103u;
    }
    // Restricting the auxiliary stream's frame and bit rate is not vital: a failure is logged and
    // the encoder is created with the values the port has then.
    const uint32_t rc = JBXV_RestricAusFrBr(encPort);
    if (rc != 0u) {
        VM_TRACE_WARN("Err[0x%08x] to restric Fr&Br of aus-stream.", rc);
    }
    VM_TRACE_INFO("send image to EncPortNo %u, bUpdateEnc %u.", encPort, bUpdateEnc);
    JbxvSysTime now{};
    JBXV_GetSysTimeEx(&now);
    // The order of the seven words is the layout of createTime, from year down to millisecond, and
    // the copy takes 28 bytes. A changed order here would shift the meaning for the readers of
    // that field.
    const uint32_t stamp[7] = {now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond};
    std::memcpy(port->createTime, stamp, sizeof stamp);
    const uint32_t stmNo = ConfLoad(port->ulStreamNo);
    if (stmNo < VIDEO_LOC_STREAM_FIRST || stmNo >= VIDEO_LOC_STREAM_BUTT) {
        return 0x80000106u;
    }
    if (JBXV_StmEnc_GetStmInfoPtr(stmNo) == nullptr) {
        return 0x80000107u;
    }
    // Multi-slice mode applies to H.264 with profile 66, the Baseline profile; other combinations
    // get 0. This and the next three settings are stored in the port before the codec call,
    // because JbxvBuildEncConfig copies them from there.
    port->ulMultiSliceMode = port->udwProto == 2u && port->H264Profile == 66u ? JBXV_GetMultiSliceMode() : 0u;
    port->MaxNaluSize = JBXV_GetMaxNaluSize(port);
    port->rtpFlowCtrlMode = JBXV_GetRtpMode();
    port->SuperDecodeMode = JBXV_GetSuperDecodeMode();
    if (ConfLoad(port->ulStmType) == 2u) {
        (void)JBXV_MC_SetAirAuxMaxNaluSize(port->MaxNaluSize);
    }
    VM_TRACE_INFO("set StartTime = %4d-%02d-%02d %02d:%02d:%02d.%03d, MaxNaluSize = %u, ulMultiSliceMode = %u, "
                  "ulRtpFlowCtrlMode = %u, ulSuperDecodeMode = %u.",
                  now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond, port->MaxNaluSize,
                  port->ulMultiSliceMode, port->rtpFlowCtrlMode, port->SuperDecodeMode);
    // A zero rate means that none has been set. The default is written into the port itself, so
    // the level lookup, the record and later readers see the same 30.
    if (port->inputFmt.frameRate == 0u) {
        VM_TRACE_INFO("ViFrameRate is 0, set it equal 30.");
        port->inputFmt.frameRate = 30u;
    }
    // The target defaults to 1 frame per second, not to the input's 30, so an unset target gives a
    // slow stream rather than a full-rate one.
    if (port->targetFmt.frameRate == 0u) {
        VM_TRACE_INFO("CfgFrameRate is 0, set it equal 1.");
        port->targetFmt.frameRate = 1u;
    }
    VM_TRACE_INFO("to create EncPort %u, bUpdateEnc %u.", encPort, bUpdateEnc);
    const uint32_t cr = JBXV_McCodec_CreateEnc(encPort, bUpdateEnc);
    if (cr != 0u) {
        VM_TRACE_ERR("failed(%u) to create encoder.", cr);
        return 0x80000105u;
    }
    // Ready once posted: the codec's acknowledgement comes later.
    JBXV_Enc_SetReady(encPort, 1u);
    // The encoder may have been started before it was created: its start flag follows now.
    JbxvMcSendParkedEncStartFlag(encPort);
    const JbxvFmtGroup &t = port->targetFmt;
    VM_LOG_INFO("EncNo[%u] StmTp[%u] Proto[%u] Prof[%u] Mode[%u] [W,H]=[%u,%u] FR[%u] BR[%u] Cam[%u] bUp[%u]", encPort,
                ConfLoad(port->ulStmType), port->udwProto, port->udwProto == 3u ? port->H265Profile : port->H264Profile,
                port->adaptMode, t.width, t.height, t.frameRate, t.bitRate, 0u, bUpdateEnc);
    return 0u;
}

// Starts the encoder of a send stream in a fixed order: the stream's CPU goes into the port, the
// port's encoder is created or updated, and then a frame rate chosen by the user is applied.
uint32_t JBXV_MC_EncStart(uint32_t encStmNo, uint32_t bUpdateEnc)
{
    if (encStmNo < VIDEO_LOC_STREAM_FIRST || encStmNo >= VIDEO_LOC_STREAM_BUTT) {
        CONF_FAIL("invalid %s: %u.", "encStreamNo", encStmNo);
        return 0x70000632u;
    }
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    if (cfg == nullptr) {
        return 1u;
    }
    const uint32_t port = JBXV_StmEnc_GetPortNo(encStmNo);
    uint32_t rc = JBXV_SetEncPortFormatAndLinkNum(encStmNo, port);
    if (rc != 0u) {
        CONF_FAIL("Err[0x%x] to set EncPort[%u]'s info[%s].", rc, port, JbxvErrText(rc));
        return 0x80000010u;
    }
    rc = JBXV_MC_CreateOneEnc(port, bUpdateEnc);
    if (rc != 0u) {
        CONF_FAIL("Err[0x%x] to create EncPort[%u]!", rc, port);
        return 0x80000011u;
    }
    // Applied after the creation, because it changes an encoder that must already be there. A
    // failure is logged and the start still counts as successful, since the encoder runs at its
    // configured rate.
    if (cfg->ulUICfgFRFlag == 1u) {
        const uint32_t mr = JBXV_McModifyFrameRate(encStmNo, cfg->ulUICfgFrameRate, 1u);
        if (mr != 0u) {
            CONF_FAIL("Set Enc FrameRate Fail!EncStmNo[%u] FR[%u] ulRet[0x%x]", encStmNo, cfg->ulUICfgFrameRate, mr);
        }
    }
    return 0u;
}

// Posts the deletion of a port's encoder to the CPU that was asked to create it. The port's
// records are left as they are; JBXV_MC_DeleteEnc resets them afterwards.
uint32_t JBXV_McCodec_DeleteEnc(uint32_t encPort, uint32_t inner)
{
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    if (port == nullptr) {
        return 1u;
    }
    const uint32_t cpu = port->EncCpuId;
    if (cpu >= kCpuIdButt) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "receiverCpuId", cpu, "JBXV_CPU_ID_BUTT", kCpuIdButt);
        return 1u;
    }
    if (JBXV_Enc_IsReady(encPort) == 0u) {
        VM_TRACE_ERR("EncPort(%u) is not ready.", encPort);
        return 1u;
    }
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kDelRecordLen, __func__, __LINE__));
    if (buf == nullptr) {
        CONF_FAIL("%s is NULL!", "pCmBuffer");
        return 1u;
    }
    std::memset(buf, 0, kDelRecordLen);
    std::memcpy(buf, &encPort, sizeof encPort);
    // One byte of the flag travels, so a value such as 0x100 would arrive as 0.
    buf[104] = static_cast<uint8_t>(inner);
    if (PostRecord(cpu, kMsgDeleteEnc, buf, kDelRecordLen) != 0) {
        // The stream number can still be taken from the port, because the port is reset only after
        // this function has returned.
        FeedbackEncFailed(ConfLoad(port->ulStreamNo));
        return 1u;
    }
    VM_TRACE_INFO("succeed to send del enc[%u] msg to CPU[%u].", encPort, cpu);
    return 0u;
}

// Removes a send stream's encoder, undoes the paths that JBXV_MC_SendLcStm set up, disconnects the
// capture and removes the switch routes. The stream and port records are reset at the very end,
// since the steps before read the loop settings, port number and stream type from them.
uint32_t JBXV_MC_DeleteEnc(uint32_t encStmNo, uint32_t inner)
{
    if (encStmNo < VIDEO_LOC_STREAM_FIRST || encStmNo >= VIDEO_LOC_STREAM_BUTT) {
        return 0x70000611u;
    }
    if (JBXV_Stm_IsEnabled(encStmNo) == 0u) {
        return 0x70000612u;
    }
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    if (cfg == nullptr) {
        return 0x70000613u;
    }
    const uint32_t encPort = cfg->ulEncPortNo;
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    if (port == nullptr) {
        return 0x70000614u;
    }
    // Counts attempts, not successes: the number rises before the readiness test, so a deletion
    // refused below is counted as well.
    JBXV_StmEnc_IncDeleteNum(encStmNo);
    if (JBXV_Enc_IsReady(encPort) == 0u) {
        CONF_FAIL("ulEncStmNo:%u encPortNo:%u is not ready!", encStmNo, encPort);
        // An encoder's channels are send channels: only their send direction closes them.
        (void)JBXV_McDelSwhvRoute(encStmNo, 0u, 1u);
        (void)JBXV_McDelSwhvRoute(encStmNo, 1u, 1u);
        return 0x70000615u;
    }
    const uint32_t dr = JBXV_McCodec_DeleteEnc(encPort, inner);
    // A failed post does not stop the teardown. The stream paths, the capture link and the records
    // are still cleaned up, so the port does not stay occupied because of one lost message.
    if (dr != 0u) {
        CONF_FAIL("failed(%u) to delete EncstmNo[%u].", dr, encStmNo);
    }
    // Mirrors the three cases of JBXV_MC_SendLcStm: loop out had a loop alone, loop in had a loop
    // and a sending path, and the plain case had a sending path alone. Only in the plain case does
    // a failed stop end the deletion.
    if (JBXV_StmEnc_IsLocLoopOutConf(encStmNo) != 0u) {
        if (JbxvStopLoopLcStm(encPort) != 0u) {
            VM_TRACE_ERR("failed to stop the local loop of EncPort(%u).", encPort);
        }
    } else if (JBXV_StmEnc_IsLocLoopInConf(encStmNo) != 0u) {
        (void)JbxvStopLoopLcStm(encPort);
        (void)JbxvStopSendLcStm(encPort);
    } else if (JbxvStopSendLcStm(encPort) != 0u) {
        return 0x70000616u;
    }
    // The capture is told by the encoder port it fed.
    if (JBXV_McCaptureDisConnectToEnc(encPort) != 0u) {
        return 0x70000618u;
    }
    if (ConfLoad(port->ulStmType) != JBX_V_STM_BUTT) {
        // An inner deletion is followed by a re-creation of the same stream, so this route is kept
        // for it; the second route is removed in both cases.
        if (inner == 0u) {
            (void)JBXV_McDelSwhvRoute(encStmNo, 0u, 1u);
        }
        if (JBXV_StmEnc_GetStmNoPtr(encStmNo) == nullptr) {
            CONF_FAIL("%s is NULL!", "pudwStmNo");
            return 0x70000619u;
        }
        (void)JBXV_McDelSwhvRoute(encStmNo, 1u, 1u);
    }
    // Past this point the stream no longer leads to its port. An earlier error return skips both
    // resets; at the end of a conference JBXV_EndConf then resets the stream record.
    JBXV_StmEnc_Initial(encStmNo);
    JBXV_Enc_Initial(encPort);
    VM_LOG_INFO("clear enc port info PortNo[%u] StmNo[%u]", encPort, encStmNo);
    return 0u;
}

// ---- Decoders ------------------------------------------------------------------------------------
// A decoder lives in VSPC on every CPU of its decoder CPU list: one configuration record per CPU,
// the CPU's id written into it. The records are those the stream processing reads.

namespace {

constexpr uint16_t kMsgCreateDec = 0x6001u;
constexpr uint16_t kMsgDeleteDec = 0x6003u;
constexpr uint16_t kMsgPauseDec = 0x6004u;
constexpr uint16_t kMsgUpdateDec = 0x600bu;
constexpr uint16_t kMsgModifyDecVidPt = 0x800cu;
constexpr uint32_t kDecCfgLen = 200u;
constexpr uint32_t kDecDelLen = 80u;
// The format value that means "size given by the port itself". For it the format table is not
// consulted when the decoder record is filled.
constexpr uint32_t kCustomFormat = 145u;
// The same stream type 2 that the air-aux tests above compare with; the values have to stay equal.
constexpr uint32_t kAirAuxStm = 2u;

// Byte offsets of the decoder configuration.
enum : size_t {
    // Offsets count bytes from the start of the record, and the entries are 32-bit words except
    // kDcCreateFlag, which is a single byte. The receiver reads fixed positions, so an entry
    // cannot be moved on this side alone.
    kDcPort = 0u,
    kDcStream = 4u,
    kDcChannel = 8u,
    kDcConst5a = 12u,
    kDcConst5b = 16u,
    kDcStmType = 20u,
    kDcRfc = 24u,
    kDcProto = 44u,
    kDcH264Pt = 48u,
    kDcIsSvc = 52u,
    kDcSvcRes = 56u,
    kDcFormat = 60u,
    kDcFrameRate = 64u,
    kDcBitRate = 68u,
    kDcH263Pt = 76u,
    kDcWidth = 80u,
    kDcHeight = 84u,
    kDcSecCap = 96u,
    kDcConst1 = 100u,
    kDcH264Profile = 104u,
    kDcH265Profile = 108u,
    kDcConfType = 128u,
    kDcColorGamut = 132u,
    kDcImageType = 140u,
    kDcOutputMode = 164u,
    kDcOsDecPort = 168u,
    kDcCpu = 172u,
    kDcIFrameInterval = 180u,
    kDcCreateFlag = 188u,
};
// The receiver counts in 32-bit words and this side in bytes: word 43 is byte 172. The checks stop
// the build when an offset is changed on this side.
static_assert(kDcCpu == 43u * 4u, "the receiving CPU word the stream processing reads");
static_assert(kDcOutputMode == 41u * 4u && kDcProto == 11u * 4u && kDcSecCap == 24u * 4u,
              "the words the stream processing reads");
static_assert(kDcCreateFlag + 1u <= kDecCfgLen, "the creation flag inside the record");
// Byte position of the flag in the 80-byte deletion record, which has a layout of its own and
// shares no offsets with the configuration above except the port number at 0.
constexpr size_t kDdFlag = 52u;

// Writes a 32-bit word in the machine's byte order. memcpy is used because a byte array need not
// be aligned for a word. The caller must make sure that off + 4 stays within the record.
void Put(uint8_t *rec, size_t off, uint32_t v)
{
    std::memcpy(rec + off, &v, sizeof v);
}

// Adds the range check to the lookup, so callers can treat an out-of-range number and a missing
// port alike by testing for null.
JbxvDecPortInfo *DecPort(uint32_t decPort)
{
    return decPort < JBXV_DEC_PORT_BUTT ? JBXV_Dec_GetPortInfoPtr(decPort) : nullptr;
}

// Checks the number of entries in the port's CPU list; a completely full list passes. It has to
// come before SendToEveryCpu, which uses that number as its loop limit and would otherwise read
// beyond the array.
bool CpuListOk(const JbxvDecPortInfo &p)
{
    if (p.pstDecCpuIdArr.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "pstDecPortInfo->stDecCpuIdArr.actualIndex",
                  p.pstDecCpuIdArr.actualIndex, "(16) + 1", JBXV_DEC_CPU_ID_NUM + 1u);
        return false;
    }
    return true;
}

// The same record to each CPU of the list; a failure on one CPU stops the loop.
uint32_t SendToEveryCpu(uint32_t decPort, const JbxvDecPortInfo &p, uint16_t msgId, const uint8_t *rec, uint32_t len,
                        bool cpuInRecord)
{
    // An empty list sends nothing and still returns 0. After a failure, CPUs earlier in the list
    // have already received their message, and it is not taken back: with the list 1, 9, 2 CPU 1
    // is served, 9 is refused and 2 is not reached.
    for (uint32_t i = 0u; i < p.pstDecCpuIdArr.actualIndex; ++i) {
        const uint32_t cpu = p.pstDecCpuIdArr.cpuId[i];
        if (cpu >= kCpuIdButt) {
            CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "receiverCpuId", cpu, "JBXV_CPU_ID_BUTT", kCpuIdButt);
            return 1u;
        }
        // A new buffer is needed per CPU, because the previous one went to its receiver with the
        // post. The template rec stays unchanged.
        auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, len, __func__, __LINE__));
        if (buf == nullptr) {
            CONF_FAIL("%s is NULL!", "pCmBuffer");
            return 1u;
        }
        std::memcpy(buf, rec, len);
        // The CPU word lies at bytes 172 to 175, so this may be asked for just with the 200-byte
        // configuration. For the 80-byte pause record the caller must pass false, else the write
        // would land behind the buffer.
        if (cpuInRecord) {
            Put(buf, kDcCpu, cpu);
        }
        if (PostRecord(cpu, msgId, buf, len) != 0) {
            CONF_FAIL("send msg[0x%x] of dec[%u] to CPU[%u] fail.", static_cast<unsigned>(msgId), decPort, cpu);
            return 1u;
        }
        if (msgId == kMsgCreateDec) {
            VM_TRACE_INFO("succeed to send cre dec[%u] msg to CPU[%u].", decPort, cpu);
        }
    }
    return 0u;
}

}  // namespace

// Fills the decoder record that creation and update share. The caller provides at least 200 bytes;
// the CPU word is left 0 for SendToEveryCpu, and the creation flag is left 0 for
// JBXV_McCodec_CreateDec.
uint32_t JBXV_McCodec_SetSPDecCfgInfo(uint32_t decPort, uint8_t *rec)
{
    const JbxvDecPortInfo *p = DecPort(decPort);
    if (p == nullptr || rec == nullptr) {
        return 1u;
    }
    // The stream record may be missing; channel and protocol then go out as 0 and the rest still
    // comes from the port.
    const JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(p->ulStreamNo);
    std::memset(rec, 0, kDecCfgLen);
    Put(rec, kDcPort, decPort);
    Put(rec, kDcStream, p->ulStreamNo);
    Put(rec, kDcChannel, stm != nullptr ? stm->ChannelNo : 0u);
    Put(rec, kDcConst5a, 5u);
    Put(rec, kDcConst5b, 5u);
    Put(rec, kDcStmType, p->ulStmType);
    Put(rec, kDcRfc, p->RfcNum);
    Put(rec, kDcProto, stm != nullptr ? stm->Protocol : 0u);
    Put(rec, kDcH264Pt, p->H264PT);
    Put(rec, kDcIsSvc, p->bIsSvc);
    Put(rec, kDcSvcRes, p->eSvcResType);
    // This is the copy that JBXV_SetDecPortInfo makes of the configured format. That function must
    // run first for a changed size or frame rate to reach the record.
    const JbxvFmtGroup &f = p->createdFmt;
    Put(rec, kDcFormat, f.format);
    Put(rec, kDcFrameRate, f.frameRate);
    Put(rec, kDcBitRate, p->cfgBitRate);
    Put(rec, kDcH263Pt, p->H263PT);
    // The port's own size for a custom format, else the format table's.
    const bool custom = f.format == kCustomFormat;
    // With format 145 the port's own width is taken, for example 1000; with another format the
    // port's width is ignored and the table answers.
    const uint32_t w = custom ? f.width : JBXV_CodecGetWidthByFormatTable(f.format);
    const uint32_t h = custom ? f.height : JBXV_CodecGetHeightByFormatTable(f.format);
    Put(rec, kDcWidth, w);
    Put(rec, kDcHeight, h);
    Put(rec, kDcSecCap, p->SecCap);
    Put(rec, kDcConst1, 1u);
    Put(rec, kDcH264Profile, p->H264Profile);
    Put(rec, kDcH265Profile, p->H265Profile);
    Put(rec, kDcConfType, JBXV_GetConfType());
    Put(rec, kDcColorGamut, p->realColorGamut);
    // The codec hands each decoded picture to the render graph's decoder input by these two: the
    // image number of the decoder input and the OS video layer's port that shows the decoder.
    Put(rec, kDcImageType, p->ulImageType);
    Put(rec, kDcOutputMode, p->outputMode);
    Put(rec, kDcOsDecPort, p->OsDecPort);
    Put(rec, kDcIFrameInterval, JBXV_GetDecIFrameInterval());
    return 0u;
}

uint32_t JBXV_McCodec_CreateDec(uint32_t decPort, uint32_t flag)
{
    JbxvDecPortInfo *p = DecPort(decPort);
    if (p == nullptr) {
        return 1u;
    }
    uint8_t rec[kDecCfgLen];
    if (JBXV_McCodec_SetSPDecCfgInfo(decPort, rec) != 0u) {
        CONF_FAIL("Set SP Dec Cfg Info Fail! decPortNo[%u]", decPort);
        return 1u;
    }
    // Must follow the filling, because JBXV_McCodec_SetSPDecCfgInfo clears the whole record first.
    rec[kDcCreateFlag] = static_cast<uint8_t>(flag);
    if (!CpuListOk(*p)) {
        return 1u;
    }
    VM_TRACE_INFO("dec[%u] CPUID SIZE[%u]", decPort, p->pstDecCpuIdArr.actualIndex);
    return SendToEveryCpu(decPort, *p, kMsgCreateDec, rec, kDecCfgLen, true);
}

// Sends the current port settings to the CPUs that hold the decoder, without deleting it. The
// record is the same as for a creation, with its creation flag left at 0.
uint32_t JbxvMcCodecUpdateDec(uint32_t decPort)
{
    JbxvDecPortInfo *p = DecPort(decPort);
    uint8_t rec[kDecCfgLen];
    if (p == nullptr || JBXV_McCodec_SetSPDecCfgInfo(decPort, rec) != 0u) {
        CONF_FAIL("Set SP Dec Cfg Info Fail! decPortNo[%u]", decPort);
        return 1u;
    }
    if (!CpuListOk(*p) || SendToEveryCpu(decPort, *p, kMsgUpdateDec, rec, kDecCfgLen, true) != 0u) {
        return 1u;
    }
    VM_TRACE_INFO("succeed to send update dec %u msg to VSCTL.", decPort);
    return 0u;
}

// Sets up a receive stream and its decoder. The remote stream is connected first, then the extra
// receive path of a wireless auxiliary stream, then the creation message goes out and the port
// becomes ready.
uint32_t JBXV_MC_CreateOneDec(uint32_t decPort, uint32_t flag)
{
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", decPort, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000665u;
    }
    JbxvDecPortInfo *p = DecPort(decPort);
    if (p == nullptr) {
        CONF_FAIL("%s is NULL!", "pstDecPortInfo");
        return 0x70000666u;
    }
    // Unlike an encoder, a decoder that already exists is not refused: the call turns into an
    // update and the stream paths stay as they are.
    if (JBXV_Dec_IsReady(decPort) != 0u) {
        VM_TRACE_INFO("DecPortNo %u is ready yet!", decPort);
        if (JbxvMcCodecUpdateDec(decPort) != 0u) {
            CONF_FAIL("JbxvMcCodecUpdateDec Fail! decPortNo[%u]", decPort);
            return 0x70000667u;
        }
        return 0u;
    }
    const uint32_t stm = p->ulStreamNo;
    const JbxvStmDecInfo *info = JBXV_StmDec_GetStmInfoPtr(stm);
    const uint32_t chn = JBXV_StmDec_GetChannelNo(stm);
    // The remote channel of the stream names its receive record.
    const uint32_t sent = JbxvSendRmStm(chn, stm, decPort);
    if (sent != 0u) {
        CONF_FAIL("Failed(%u) to SendRmStm! decPortNo[%u]", sent, decPort);
        return 0x70000668u;
    }
    // The wireless auxiliary stream needs this second path in addition to the normal one. It also
    // wants the protocol, which is passed as 0 when the stream has no record.
    if (p->ulStmType == kAirAuxStm) {
        const uint32_t air = JbxvSendAirAuxDecStm(chn, stm, decPort, info != nullptr ? info->Protocol : 0u);
        if (air != 0u) {
            CONF_FAIL("Failed(%u) to SendAirAuxDecStm! decPortNo[%u]", air, decPort);
            return 0x70000669u;
        }
    }
    if (JBXV_McCodec_CreateDec(decPort, flag) != 0u) {
        CONF_FAIL("Create Dec Fail!decPortNo[%u]", decPort);
        return 0x70000670u;
    }
    // The created port is ready: its delete, pause and update refuse a port that is not, and
    // would leave its route, its receive channel and the remote stream behind.
    JBXV_Dec_SetReady(decPort, 1u);
    VM_TRACE_INFO("---------- JBXV_MC_CreateOneDec decPortNo %u ----------", decPort);
    return 0u;
}

uint32_t JBXV_McCodec_DeleteDec(uint32_t decPort, uint32_t flag)
{
    if (DecPort(decPort) == nullptr || JBXV_Dec_IsReady(decPort) == 0u) {
        CONF_FAIL("DecPotNo(%u) is not ready.", decPort);
        return 1u;
    }
    // The buffer is taken with the record's length: the record always fits.
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kDecDelLen, __func__, __LINE__));
    if (buf == nullptr) {
        CONF_FAIL("%s is NULL!", "pCmBuffer");
        return 1u;
    }
    std::memset(buf, 0, kDecDelLen);
    Put(buf, 0u, decPort);
    // The flag is cut to one byte; nonzero marks a deletion that belongs to a re-creation, as
    // passed down from JBXV_MC_DeleteDec.
    buf[kDdFlag] = static_cast<uint8_t>(flag);
    const uint32_t cpu = JBXV_GetLocalCpuId();
    if (PostRecord(cpu, kMsgDeleteDec, buf, kDecDelLen) != 0) {
        CONF_FAIL("send del dec[%u] msg to CPU[%u] fail.", decPort, cpu);
        return 1u;
    }
    VM_TRACE_INFO("succeed to send del dec[%u] msg to CPU[%u].", decPort, cpu);
    return 0u;
}

// Asks the CPUs in the port's list to pause the decoder. The ready flag and the stream paths stay
// unchanged, so a paused decoder can still be updated or deleted in the normal way.
uint32_t JBXV_MC_PauseDec(uint32_t decStmNo)
{
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStreamNo", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000621u;
    }
    if (JBXV_Stm_IsEnabled(decStmNo) == 0u) {
        CONF_FAIL("DecStm %u is not enabled.", decStmNo);
        return 0x70000622u;
    }
    if (JBXV_StmDec_GetStmCfgInfoPtr(decStmNo) == nullptr) {
        CONF_FAIL("%s is NULL!", "stmDecCfgInfo");
        return 1u;
    }
    const uint32_t decPort = JBXV_StmDec_GetPortNo(decStmNo);
    JbxvDecPortInfo *p = DecPort(decPort);
    if (p == nullptr || JBXV_Dec_IsReady(decPort) == 0u) {
        CONF_FAIL("DecPort %u is not ready.", decPort);
        return 0x70000624u;
    }
    if (!CpuListOk(*p)) {
        return 1u;
    }
    // The port number is the whole content; the other bytes are zero. The record is also too short
    // to hold a CPU word, hence the false in the call below.
    uint8_t rec[kDecDelLen] = {};
    Put(rec, 0u, decPort);
    if (SendToEveryCpu(decPort, *p, kMsgPauseDec, rec, kDecDelLen, false) != 0u) {
        return 1u;
    }
    VM_TRACE_INFO("succeed to send pause dec %u msg to VSCTL.", decPort);
    return 0u;
}

// Tells the switch task on this CPU about a changed protocol for a receive stream. The values fit
// into the message itself, so no buffer is taken and nothing has to be returned on failure.
uint32_t JBXV_McConfDoModifySwhvDecVidPT(uint32_t decStmNo, uint32_t isLocOrRem, uint32_t coderId, uint32_t vidPt)
{
    TagJbxvSmsg req{};
    req.ulWithData = 0u;
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = kMsgModifyDecVidPt;
    // The field has 16 bits, so the stream number must be below 65536 to arrive unchanged.
    req.usSubMsgID = static_cast<uint16_t>(decStmNo);
    // Three bytes share one word: isLocOrRem lowest, then coderId, then vidPt. With 1, 0 and 2 the
    // word is 0x00020001. The masks keep a larger value from spilling into its neighbour.
    req.ulParam1 = (isLocOrRem & 0xFFu) | ((coderId & 0xFFu) << 8) | ((vidPt & 0xFFu) << 16);
    req.ulParam2 = 0u;
    const uint32_t cpu = JBXV_GetLocalCpuId();
    if (JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_SWHV, req) != 0) {
        VM_TRACE_ERR("Send SWITCH_MSG_MODIFY_DEC_VID_PT Fail! isLocOrRem = %u, strmNo = %u, coderId = %u, vidPT = %u",
                     isLocOrRem, decStmNo, coderId, vidPt);
        return 1u;
    }
    VM_TRACE_INFO("Send SWITCH_MSG_MODIFY_DEC_VID_PT success! isLocOrRem = %u, strmNo = %u, coderId = %u, vidPT = %u",
                  isLocOrRem, decStmNo, coderId, vidPt);
    return 0u;
}

// Passes the protocol held in the stream's record on to the switch. The range is tested before the
// lookup, so a bad number ends in the same error as a missing record.
uint32_t JBXV_McConfSetSwhvDecProto(uint32_t decStmNo)
{
    const JbxvStmDecInfo *stm = decStmNo < VIDEO_STREAM_NO_BUTT ? JBXV_StmDec_GetStmInfoPtr(decStmNo) : nullptr;
    if (stm == nullptr) {
        CONF_FAIL("%s is NULL!", "pstDecStmInfo");
        return 1u;
    }
    const uint32_t rc = JBXV_McConfDoModifySwhvDecVidPT(decStmNo, 1u, 0u, stm->Protocol);
    if (rc != 0u) {
        CONF_FAIL("Do modify dec vid proto Fail! decStmNo[%u] isLocOrRem[%u] coderId[%u] udwProto[%u]", decStmNo, 1u,
                  0u, stm->Protocol);
    }
    return rc;
}

// Stops what feeds a decoder before deleting the decoder itself: remote loop, remote stream,
// auxiliary path, then the codec message. Failures are logged and the next step still runs, so one
// stuck path does not keep the others alive. The port must still be ready on entry, else the codec
// deletion at the end is refused.
void JBXV_MC_StopSendStream(uint32_t decStmNo, uint32_t decPort, uint32_t flag)
{
    const uint32_t chn = JBXV_StmDec_GetChannelNo(decStmNo);
    if (JBXV_StmDec_IsRemLoop(decStmNo) != 0u) {
        VM_TRACE_INFO("remote loop: to stop rem-loop, ChannelNo(%u).", chn);
        const uint32_t rc = JbxvStopLoopRmStm(chn);
        if (rc != 0u) {
            VM_TRACE_ERR("failed(%u) to StopLoopRmStm.", rc);
        }
    }
    VM_TRACE_INFO("to stop SendRmStm, ChannelNo(%u).", chn);
    const uint32_t sent = JbxvStopSendRmStm(chn);
    if (sent != 0u) {
        VM_TRACE_ERR("failed(%u) to StopSendRmStm.", sent);
    }
    const JbxvDecPortInfo *p = DecPort(decPort);
    if (p != nullptr && p->ulStmType == kAirAuxStm) {
        VM_TRACE_INFO("to stop Rcv Airaux Dec stm, ChannelNo(%u).", chn);
        const uint32_t air = JbxvStopAirAuxDecStm(chn);
        if (air != 0u) {
            VM_TRACE_ERR("failed(%u) to stop Rcv Airaux Dec stm.", air);
        }
    }
    VM_TRACE_INFO("to delete DecPort %u.", decPort);
    const uint32_t del = JBXV_McCodec_DeleteDec(decPort, flag);
    if (del != 0u) {
        CONF_FAIL("failed(%u) to delete decoder[%u].", del, decPort);
    }
}

namespace {

// A decoder stream in the local loop of a scalable-coding conference gives the loop up before its
// decoder goes or changes; a failure is logged and the work goes on. The update's texts carry a
// blank before the "!".
// A test's double when one is bound, else main control's own call.
uint32_t MainControlCall(uint32_t (*fn)(), uint32_t (*own)())
{
    return fn != nullptr ? fn() : own();
}

void CloseSvcLocLoop(uint32_t decStmNo, bool update)
{
    // Both conditions are needed: outside a scalable-coding conference, or for a stream that is
    // not looped, the function does nothing.
    if (JBXV_IsSvcConf() != 1u || JBXV_StmDec_IsLocLoopInConf(decStmNo) != 1u) {
        return;
    }
    const VideoConfNeighbours &mc = VideoConfSeamNeighbours();
    uint32_t rc = MainControlCall(mc.mcCloseLocLoopInSvcConf, JBXV_McCloseLocLoopInSvcConf);
    if (rc != 0u) {
        if (update) {
            CONF_FAIL("Close Loc-loop Conf Fail !Err[0x%08x], stmNo[%u]", rc, decStmNo);
        } else {
            CONF_FAIL("Close Loc-loop Conf Fail!Err[0x%08x], stmNo[%u]", rc, decStmNo);
        }
    }
    // Called even when closing the loop failed, so the second half of the work is not lost through
    // the first. The flag update changes nothing but the log text.
    rc = MainControlCall(mc.mcDealStoplocLoopInConf, JBXV_McDealStoplocLoopInConf);
    if (rc != 0u) {
        if (update) {
            CONF_FAIL("Stop Loc-loop Conf Fail !Err[0x%08x], stmNo[%u]", rc, decStmNo);
        } else {
            CONF_FAIL("Stop Loc-loop Conf Fail!Err[0x%08x], stmNo[%u]", rc, decStmNo);
        }
    }
}

}  // namespace

// Deletes the decoder of a receive stream. With flag 0 the stream and port records are reset too;
// with a nonzero flag they are kept for the re-creation that follows, and the port is just marked
// not ready. The loop is given up first, while the decoder is still there.
uint32_t JBXV_MC_DeleteDec(uint32_t decStmNo, uint32_t flag)
{
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStreamNo", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000621u;
    }
    if (JBXV_Stm_IsEnabled(decStmNo) == 0u) {
        return 0x70000622u;
    }
    if (JBXV_StmDec_GetStmCfgInfoPtr(decStmNo) == nullptr) {
        CONF_FAIL("%s is NULL!", "stmDecCfgInfo");
        return 1u;
    }
    CloseSvcLocLoop(decStmNo, false);
    VM_TRACE_INFO("delete decode stream(%u), bReCreateFlag(%u).", decStmNo, flag);
    // The count rises before the readiness test, so an attempt on a port that is not ready is
    // included.
    JBXV_StmDec_IncDeleteNum(decStmNo);
    const uint32_t decPort = JBXV_StmDec_GetPortNo(decStmNo);
    if (DecPort(decPort) == nullptr || JBXV_Dec_IsReady(decPort) == 0u) {
        CONF_FAIL("DecPort %u is not ready.", decPort);
        return 0x70000624u;
    }
    VM_TRACE_INFO("DecPortNo: %u.", decPort);
    // Has to come before the ready flag is cleared below, because JBXV_McCodec_DeleteDec refuses a
    // port that is not ready and no deletion message would be sent.
    JBXV_MC_StopSendStream(decStmNo, decPort, flag);
    if (JBXV_StmDec_GetStmNoPtr(decStmNo) == nullptr) {
        CONF_FAIL("%s is NULL!", "pudwStmNo");
        return 1u;
    }
    if (flag != 0u) {
        // A re-creation keeps the stream, its port and its switch route.
        JBXV_Dec_SetReady(decPort, 0u);
    } else {
        (void)JBXV_McDelSwhvRoute(decStmNo, 1u, 0u);
        // The route was removed by stream number just before; now the port is closed to other
        // calls before its records are reset.
        JBXV_Dec_SetReady(decPort, 0u);
        JBXV_StmDec_Initial(decStmNo);
        JBXV_Dec_Initial(decPort);
    }
    VM_TRACE_INFO("---------- after JBXV_Dec_SetReady decPortNo %u----------", decPort);
    return 0u;
}

// Copies the settings of a receive stream into its decoder port, from which the codec records are
// later filled. The checks that can refuse the call come before the first write to the port, so an
// error leaves the port's old settings in place.
uint32_t JBXV_SetDecPortInfo(uint32_t decStmNo)
{
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStreamNo", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000632u;
    }
    const uint32_t decPort = JBXV_StmDec_GetPortNo(decStmNo);
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", decPort, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000633u;
    }
    JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    if (stm == nullptr) {
        CONF_FAIL("%s is NULL!", "pstDecParamInfo");
        return 0x70000636u;
    }
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(decPort);
    if (p == nullptr) {
        CONF_FAIL("%s is NULL!", "pstDecPortInfo");
        return 0x70000634u;
    }
    // The adaptation may adjust the stream record, so it runs before the copying. Its failure is
    // logged and the copying goes on with what the record holds.
    const uint32_t adapt = JBXV_StmDec_GetDecStmInfoAdapt(decStmNo);
    if (adapt != 0u) {
        CONF_FAIL("Dec Stm info Adapt Fail!lRet[%u]", adapt);
    }
    // Checked here so that a count larger than the array is not copied into the port, whose list
    // is later used as a loop limit.
    if (stm->pstDecCpuIdArr.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        CONF_FAIL("invalid actualIndex [%d]", static_cast<int>(stm->pstDecCpuIdArr.actualIndex));
        return 0x70000635u;
    }
    p->ulStreamNo = decStmNo;
    p->ulStmType = stm->StreamType;
    p->RfcNum = stm->RfcNum;
    p->SecCap = stm->SecCap;
    p->H264PT = stm->H264PT;
    p->H263PT = stm->H263PT;
    p->H264Profile = stm->H264Profile;
    p->H265Profile = stm->H265Profile;
    p->bIsSvc = stm->bIsSvc;
    p->eSvcResType = stm->eSvcResType;
    p->bIsSTG = stm->stDecParams.bIsSTG;
    // A stream without a frame rate gets 1, so the decoder is not configured with a rate of 0.
    const uint32_t fr = stm->FrameRate != 0u ? stm->FrameRate : 1u;
    const uint32_t w = stm->stDecParams.uiMaxWidth;
    const uint32_t h = stm->stDecParams.uiMaxHeight;
    const uint32_t format = JBXV_CodecGetFormatByWH(w, h);
    // Size and frame rate come from the stream, the format is derived from the size, and the bit
    // rate is the port's own cfgBitRate carried over.
    p->cfgFmt = JbxvFmtGroup{format, w, h, fr, p->cfgBitRate};
    // The created format is what the codec record reads. Without this copy a new size would be
    // stored in the port but not sent.
    p->createdFmt = p->cfgFmt;
    p->ulImageType = JBXV_StmDec_GetImageType(decStmNo);
    p->OsDecPort = stm->ulOsDecPort;
    p->pstDecCpuIdArr = stm->pstDecCpuIdArr;
    VM_TRACE_INFO("DecStreamNo[%u] DecPortNo[%u] StreamType[%u] DecProto[%u] DecCpuId[%u, %u].", decStmNo, decPort,
                  p->ulStmType, stm->Protocol, p->pstDecCpuIdArr.cpuId[0], p->pstDecCpuIdArr.actualIndex);
    return 0u;
}

// Applies changed stream settings to an existing decoder: the loop is closed, the port is
// refilled, the switch learns the protocol, and then the update goes out. The port must be
// refilled before the update, since the record is built from the port. Readiness is not tested
// here; JBXV_McDealDecReCreate does so before it calls.
uint32_t JBXV_McDealUpdateDec(uint32_t decStmNo)
{
    // A number out of range, a missing configuration and a missing stream record share one error
    // code, and the log text names the range in each case.
    if (decStmNo >= JBXV_DEC_PORT_BUTT || JBXV_StmDec_GetStmCfgInfoPtr(decStmNo) == nullptr ||
        JBXV_StmDec_GetStmInfoPtr(decStmNo) == nullptr) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStreamNo", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000851u;
    }
    CloseSvcLocLoop(decStmNo, true);
    const uint32_t decPort = JBXV_StmDec_GetPortNo(decStmNo);
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", decPort, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000853u;
    }
    uint32_t rc = JBXV_SetDecPortInfo(decStmNo);
    if (rc != 0u) {
        CONF_FAIL("Err[0x%08x] to Set Dec Port Info.stmNo[%u] ulPortNo[%u]", rc, decStmNo, decPort);
        return rc;
    }
    (void)JBXV_McConfSetSwhvDecProto(decStmNo);
    rc = JbxvMcCodecUpdateDec(decPort);
    if (rc != 0u) {
        CONF_FAIL("Err[0x%08x] to Update Dec.stmNo[%u] ulPortNo[%u]", rc, decStmNo, decPort);
    }
    return rc;
}

// Renews a running decoder in one of two ways. With full nonzero it is deleted and built again;
// with 0 it keeps running and gets an update message. The error code tells which step failed.
uint32_t JBXV_McDealDecReCreate(uint32_t decStmNo, uint32_t full)
{
    VM_TRACE_INFO("Recreate decoder. StmNo[%d]!", static_cast<int>(decStmNo));
    if (decStmNo >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStreamNo", decStmNo, "JBXV_DEC_PORT_BUTT",
                  JBXV_DEC_PORT_BUTT);
        return 0x70000691u;
    }
    const uint32_t decPort = JBXV_StmDec_GetPortNo(decStmNo);
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("Dec[%u] get port No failed!", decStmNo);
        return 0x70000692u;
    }
    // There is nothing to renew without a created decoder. This also refuses a second request that
    // arrives while the port is still not ready after a deletion.
    if (JBXV_Dec_IsReady(decPort) == 0u) {
        VM_TRACE_WARN("Dec port[%u] is not ready, can't recreate.", decPort);
        return 0x70000693u;
    }
    if (full != 0u) {
        // Flag 1 keeps the stream, its port and its route, which the following creation uses
        // again. With 0 the stream record would be reset and its settings lost before they are
        // needed.
        const uint32_t del = JBXV_MC_DeleteDec(decStmNo, 1u);
        if (del != 0u) {
            CONF_FAIL("Failed to delete DecStm[%u]! Ret[0x%08x]", decStmNo, del);
            return 0x70000695u;
        }
        const uint32_t made = JBXV_McDealDecOneStm(decStmNo, 1u, 0u);
        if (made != 0u) {
            CONF_FAIL("ulDecStreamNo[%u] Recreate Fail! Ret[0x%x]", decStmNo, made);
            return 0x70000696u;
        }
        return 0u;
    }
    const uint32_t upd = JBXV_McDealUpdateDec(decStmNo);
    if (upd != 0u) {
        CONF_FAIL("Failed to Update DecStm[%u]! Ret[0x%08x]", decStmNo, upd);
        return 0x70000697u;
    }
    return 0u;
}
