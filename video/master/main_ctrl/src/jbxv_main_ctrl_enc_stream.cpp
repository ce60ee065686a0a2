// The encoder side of the main control: an encoder stream brought into service with its checks
// and switch routes, updated in place, recreated (also on the software H.264 encoder) and
// deleted, and the conference start and end messages. All on VCTL; the records are the
// conference media control's, guarded by m_stJbxvMcConfSem.
#include <cstring>

#include "jbxv_main_ctrl_enc_internal.h"
#include "main_ctrl_internal.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kMaxFr = 60u;
constexpr uint32_t kFormatNoSignal = 146u;  // VIDEO_PLUGIN_NOSIGNAL
constexpr uint32_t kChanNoButt = 255u;      // VIDEO_CHAN_NO_BUTT
constexpr uint32_t kRfcModeButt = 9u;       // JBXV_RFC_MODE_BUTT
constexpr uint32_t kSoftH264 = 0u;          // VYRA_VIDEO_ENC_H264_SOFT
constexpr uint32_t kSoftMaxW = 1920u;
constexpr uint32_t kSoftMaxH = 1080u;

class ConfLockGuard {
public:
    ConfLockGuard() { JBXV_sm_p(&m_stJbxvMcConfSem); }
    ~ConfLockGuard() { JBXV_sm_v(&m_stJbxvMcConfSem); }
    ConfLockGuard(const ConfLockGuard &) = delete;
    ConfLockGuard &operator=(const ConfLockGuard &) = delete;
};

void Limit(const char *field, uint32_t value, const char *limit, uint32_t bound)
{
    VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", field, value, limit, bound);
}

// The field limits shared by the bring-up and the update; `codes` gives each check's result
// (stream source, type, protocol, format or 0 for not checked, channel, RFC mode).
struct LimitCodes {
    uint32_t src, type, proto, format, chan, rfc;
};
uint32_t CheckLimits(const JbxvStmEncInfo &e, const LimitCodes &c)
{
    if (e.udwStreamNoSrc >= VIDEO_STREAM_NO_BUTT) {
        Limit("pstEncParamInfo->udwStreamNoSrc", e.udwStreamNoSrc, "VIDEO_STREAM_NO_BUTT", VIDEO_STREAM_NO_BUTT);
        return c.src;
    }
    if (e.udwStreamType >= JBX_V_STM_BUTT) {
        Limit("pstEncParamInfo->udwStreamType", e.udwStreamType, "JBX_V_STM_BUTT", JBX_V_STM_BUTT);
        return c.type;
    }
    if (e.udwProto >= JBXV_PROTO_NONE) {
        Limit("pstEncParamInfo->udwProto", e.udwProto, "JBXV_PROTO_BUTT", JBXV_PROTO_NONE);
        return c.proto;
    }
    if (c.format != 0u && e.udwFormat >= kFormatNoSignal) {
        Limit("pstEncParamInfo->udwFormat", e.udwFormat, "VIDEO_PLUGIN_NOSIGNAL", kFormatNoSignal);
        return c.format;
    }
    if (e.udwChannelNo >= kChanNoButt) {
        Limit("pstEncParamInfo->udwChannelNo", e.udwChannelNo, "VIDEO_CHAN_NO_BUTT", kChanNoButt);
        return c.chan;
    }
    if (e.udwRfcNum >= kRfcModeButt) {
        Limit("pstEncParamInfo->udwRfcNum", e.udwRfcNum, "JBXV_RFC_MODE_BUTT", kRfcModeButt);
        return c.rfc;
    }
    return 0u;
}

void CapFrameRate(JbxvStmEncInfo &e)
{
    if (e.udwFR > kMaxFr) {
        VM_LOG_ERR("invalid FR[%u] from kxup. set it equal %u.", e.udwFR, kMaxFr);
        e.udwFR = kMaxFr;
    }
}

uint32_t OpenLocLoopInConf(uint32_t enc, uint32_t dec)
{
    // The test's double when one is installed, else main control's own open of the loop.
    if (auto fn = JbxvMcSeamLoopCalls().openLocLoopInConf) {
        return fn(enc, dec);
    }
    return JBXV_McOpenLocLoopInConf(enc, dec);
}

}  // namespace

void McEncTraceMsg(const char *name, const JBXV_S_MESSAGE *msg)
{
    VyraVideoMsgTrace(static_cast<int>(JBXV_GetVideoTracLevel()), JBXV_TRACE_INFO, name, msg);
}

void McEncTraceAndRecord(const char *name, const JBXV_S_MESSAGE *msg)
{
    McEncTraceMsg(name, msg);
    JBXV_McRecordMsg(msg);
}

uint32_t JBXV_McDealEncOneStm(uint32_t encStmNo, uint32_t bInnerReCreate, uint32_t shareQHandle)
{
    if (!McIsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStreamNo", encStmNo);
        return 0x70000631u;
    }
    if (JBXV_Stm_IsEnabled(encStmNo) != 1u) {
        VM_TRACE_ERR("is not enabled!ulEncStreamNo = %u", encStmNo);
        return 0x70000641u;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncParamInfo");
        return 0x70000632u;
    }
    if (JBXV_StmEnc_GetEncStmInfoAdapt(encStmNo) != 0u) {
        MC_ENC_FAIL("JBXV_StmEnc_GetEncStmInfoAdapt error.");
        return 0x70000642u;
    }
    e->bInnerReCreate = bInnerReCreate;
    VM_TRACE_INFO("udwStreamNoSrc=%d udwStreamType=%d udwProto=%d udwChannelNo=%d udwRfcNum=%d\n",
                  static_cast<int>(e->udwStreamNoSrc), static_cast<int>(e->udwStreamType),
                  static_cast<int>(e->udwProto), static_cast<int>(e->udwChannelNo), static_cast<int>(e->udwRfcNum));
    const uint32_t lim = CheckLimits(*e, {0x70000633u, 0x70000634u, 0x70000635u, 0u, 0x70000637u, 0x70000638u});
    if (lim != 0u) {
        return lim;
    }
    CapFrameRate(*e);
    const uint32_t port = JBXV_StmEnc_GetPortNo(encStmNo);
    if (port >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("Get EncPortNo(%u) invalid!", port);
        return 0x70000640u;
    }
    const bool loopOut = JBXV_StmEnc_IsLocLoopOutConf(encStmNo) == 1u;
    if (loopOut) {
        const uint32_t dst = JBXV_StmEnc_GetDstStreamNo(encStmNo);
        if (dst >= VIDEO_REM_STREAM_BUTT) {
            MC_ENC_FAIL("failed to create EncStm[%u]. In loc-loop, invalid DstStm[%u].", encStmNo, dst);
            return 0x8000000Eu;
        }
    }
    // An inner recreate keeps the routes of the encoder it replaces; a stream looped back
    // locally needs none.
    if (bInnerReCreate == 0u && !loopOut) {
        const uint32_t rc = JBXV_McAddSwhvRouter(encStmNo, e->udwStreamType, port, shareQHandle);
        if (rc != 0u) {
            MC_ENC_FAIL("Err[0x%08x] to Add Swhv Router.ulStmNo[%u] ulPortNo[%u]", rc, encStmNo, port);
            return rc;
        }
    }
    VM_TRACE_INFO("pstEncParamInfo->udwStreamType=%d ulEncPortNo= %d", static_cast<int>(e->udwStreamType),
                  static_cast<int>(port));
    const JbxvEncPortInfoReq req{encStmNo, port, 0u};
    const uint32_t rc = JBXV_SetEncPortInfo(&req);
    if (rc != 0u) {
        MC_ENC_FAIL("failed to create EncStm[%u]. Err[0x%08x] to set EncPort[%u]'s info.", encStmNo, rc, port);
        return 0x80000010u;
    }
    VM_LOG_INFO("create EncStm[%u]. EncPort[%u] succeed", encStmNo, port);
    return 0u;
}

void JBXV_McDealEncOneStmMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    VM_TRACE_INFO("Recv VIDEO_ENC_ONE_STM Successful!");
    McEncTraceAndRecord("VIDEO_ENC_ONE_STM", msg);
    const uint32_t stm = msg->usSubMsgID;
    const auto queue = static_cast<uint32_t>(msg->ulParam1);
    VM_TRACE_INFO("ulStreamNo = [%d], shareQHandle = [%d]", static_cast<int>(stm), static_cast<int>(queue));
    uint32_t rc = 0u;
    {
        ConfLockGuard lock;
        rc = JBXV_McDealEncOneStm(stm, 0u, queue);
        if (rc != 0u) {
            VM_TRACE_ERR("ulStreamNo[%u] create Fail! Ret[0x%x]", stm, rc);
            JBXV_StmEnc_Initial(stm);
        }
    }
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_ENC_ONE_STM FAIL!ulRet[0x%08x]", rc);
    }
}

uint32_t JBXV_McDealUpdateEnc(uint32_t encStmNo)
{
    VM_TRACE_INFO("update encoder. StmNo[%d]!", static_cast<int>(encStmNo));
    if (!McIsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStreamNo", encStmNo);
        return 0x70000861u;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncParamInfo");
        return 0x70000862u;
    }
    if (JBXV_StmEnc_GetEncStmInfoAdapt(encStmNo) != 0u) {
        MC_ENC_FAIL("JBXV_StmEnc_GetEncStmInfoAdapt error.");
        return 0x70000863u;
    }
    const uint32_t lim =
        CheckLimits(*e, {0x70000864u, 0x70000865u, 0x70000866u, 0x70000867u, 0x70000868u, 0x70000869u});
    if (lim != 0u) {
        return lim;
    }
    CapFrameRate(*e);
    const uint32_t port = JBXV_StmEnc_GetPortNo(encStmNo);
    if (port >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("EncPortNo(%u) is invalid!", port);
        return 0x70000641u;
    }
    const JbxvEncPortInfoReq req{encStmNo, port, 1u};
    const uint32_t rc = JBXV_SetEncPortInfo(&req);
    if (rc != 0u) {
        MC_ENC_FAIL("failed to update EncStm[%u]. Err[0x%08x] to set EncPort[%u]'s info.", encStmNo, rc, port);
        return 0x80000010u;
    }
    return 0u;
}

uint32_t JBXV_McDealEncReCreate(uint32_t encStmNo, uint32_t bInnerReCreate, uint32_t bUpdateEnc)
{
    if (auto fn = VideoConfSeamNeighbours().mcDealEncReCreate) {
        return fn(encStmNo, bInnerReCreate, bUpdateEnc);
    }
    VM_LOG_INFO("Recreate encoder. StmNo[%d] bInnerReCreate[%d] bUpdateEnc[%d]!", static_cast<int>(encStmNo),
                static_cast<int>(bInnerReCreate), static_cast<int>(bUpdateEnc));
    if (!McIsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStreamNo", encStmNo);
        return 0x70000801u;
    }
    const uint32_t port = JBXV_StmEnc_GetPortNo(encStmNo);
    if (port >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("Enc[%u] get port No failed!", encStmNo);
        return 0x70000802u;
    }
    if (bUpdateEnc == 1u) {
        const uint32_t rc = JBXV_McDealUpdateEnc(encStmNo);
        if (rc != 0u) {
            VM_LOG_ERR("ulEncStreamNo[%u] Update Fail! Ret[0x%x]", encStmNo, rc);
        }
        return rc;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstSrcStmInfo");
        return 0x70000804u;
    }
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    if (cfg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncCfgInfo");
        return 0x70000805u;
    }
    // Copies by value: the delete below resets both records.
    const JbxvStmEncInfo savedStm = *e;
    const JbxvStmEncCfgInfo savedCfg = *cfg;
    if (JBXV_Enc_IsReady(port) == 1u) {
        if (e->bAnnotation == 1u && e->isAnnoPageSrc != 1u) {
            e->bAnnoReCreate = 1u;
            VM_TRACE_WARN("[W]: Enc port[%u] is deleted.", port);
            return 0u;
        }
        const uint32_t rc = JBXV_MC_DeleteEnc(encStmNo, bInnerReCreate != 0u ? 1u : 0u);
        if (rc != 0u) {
            VM_TRACE_ERR("Failed to delete EncStm[%u]!Ret[0x%08x]", encStmNo, rc);
            return 0x70000806u;
        }
    } else {
        VM_TRACE_WARN("[W]: Enc port[%u] is deleted.", port);
    }
    JBXV_Stm_SetEnableIcon(encStmNo, 1u);
    cfg = JBXV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (cfg == nullptr || e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncCfgInfo");
        return 0x70000807u;
    }
    *cfg = savedCfg;
    *e = savedStm;
    // The new encoder is given every parameter again.
    e->bStarted = 0u;
    e->bAnnotation = 0u;
    e->isAnnoPageSrc = 0u;
    e->bAnnoReCreate = 0u;
    e->bReCreated = 1u;
    e->FecSetFlag = 1u;
    e->H263ParamsFlag = 1u;
    e->H264ParamsFlag = 1u;
    e->H265ParamsFlag = 1u;
    e->EncParamsFlag = 1u;
    e->PreParamsFlag = 1u;
    e->H264CapParamsFlag = 1u;
    e->bEncParamsExFlag = 1u;
    e->bConnect = 1u;
    uint32_t rc = JBXV_McDealEncOneStm(encStmNo, bInnerReCreate, 0u);
    if (rc != 0u) {
        VM_LOG_ERR("ulEncStreamNo[%u] Recreate Fail! Ret[0x%x]", encStmNo, rc);
        return rc;
    }
    if (cfg->bLocLoopInConf != 0u) {
        cfg->bLocLoopInConf = 0u;
        rc = OpenLocLoopInConf(encStmNo, JBXV_StmEnc_GetDstStreamNo(encStmNo));
        VM_TRACE_INFO("ulEncStreamNo[%u] JBXV_McOpenLocLoopInConf result[%u]!", encStmNo, rc);
        if (rc != 0u) {
            VM_LOG_ERR("ulEncStreamNo[%u] JBXV_McOpenLocLoopInConf Failed!", encStmNo);
            return rc;
        }
    }
    return 0u;
}

void JBXV_McDealEncReCreateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_RECREATE_ENC_STM", msg);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    JBXV_sm_p(&m_stJbxvMcCapSem);
    const uint32_t rc = JBXV_McDealEncReCreate(static_cast<uint32_t>(msg->ulParam1), 1u, 0u);
    JBXV_sm_v(&m_stJbxvMcCapSem);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_RECREATE_ENC_STM FAIL!ulRet[0x%08x]", rc);
    }
}

uint32_t JBXV_McDealSWEncReCreate(uint32_t encStmNo)
{
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        VM_LOG_ERR("JBXV_McDealSWEncReCreate faild[%d]!", 1);
        return 1u;
    }
    JBX_V_ENC_PARAMS &p = e->stEncParams;
    p.eCodecType = kSoftH264;
    if (p.uiWidth > kSoftMaxW && p.uiHeight > kSoftMaxH) {
        p.uiWidth = kSoftMaxW;
        p.uiHeight = kSoftMaxH;
        p.fFrameRate = 60.0f;
    }
    VM_LOG_INFO("JBXV_McDealSWEncReCreate. StmNo[%d]!", static_cast<int>(encStmNo));
    const uint32_t rc = JBXV_McDealEncReCreate(encStmNo, 1u, 0u);
    if (rc != 0u) {
        VM_LOG_ERR("EncStm[%u] Change codecType Fail! ret[%u] eCodeType[%u]", encStmNo, rc, p.eCodecType);
    }
    return rc;
}

void JBXV_McDealSWEncReCreateMsg(const JBXV_S_MESSAGE *msg)
{
    VM_LOG_INFO("JBXV_McDealSWEncReCreateMsg in");
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_RECREATE_SWENC_STM", msg);
    // The recreate deletes and rebuilds records the conference media control works on under the
    // main-control lock: it is taken here as for the other recreate message.
    uint32_t rc = 0u;
    {
        ConfLockGuard lock;
        rc = JBXV_McDealSWEncReCreate(static_cast<uint32_t>(msg->ulParam1));
    }
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_RECREATE_SWENC_STM FAIL!ulRet[0x%08x]", rc);
    }
}

void JBXV_McDealDelEncStmMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_DEL_ENC_STM", msg);
    const auto stm = static_cast<uint32_t>(msg->ulParam1);
    ConfLockGuard lock;
    const uint32_t rc = JBXV_MC_DeleteEnc(stm, 0u);
    if (rc != 0u) {
        VM_TRACE_ERR("Failed to delete EncStm[%u]!Ret[0x%08x]", stm, rc);
        JBXV_StmEnc_Initial(stm);
    }
}

void JBXV_McDealConfStartMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    VM_TRACE_INFO("Recv VIDEO_CONF_START successful");
    McEncTraceAndRecord("VIDEO_CONF_START", msg);
}

void JBXV_McDealConfEndMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_CONF_END", msg);
}

uint32_t JBXV_McCaptureDisConnectToEnc(uint32_t encPortNo)
{
    if (auto fn = VideoConfSeamNeighbours().mcCaptureDisConnectToEnc) {
        return fn(encPortNo);
    }
    const JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPortNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pEncPortInfo");
        return 1u;
    }
    // The input/output logic disconnects the capture; nothing is sent from here.
    const JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(port->ulStreamNo);
    VM_TRACE_INFO("Succeed to Send DisConnect msg to Camera.EncNo[%u] ulCameraIdx[%u]", encPortNo,
                  e != nullptr ? e->udwCapStreamNo : 0u);
    return 0u;
}
