// The frame-rate and bit-rate policy of the encoders and the stream-processing settings that go
// to every CPU: the encoder's bit rate from the channel's and the reduce rate, its frame rate
// from the channel's, the user's and the picture sizes, the start flag, the far end's loss, and
// the adapt mode, auxiliary delay, FEC close time, FEC 10 % mode and maximum NAL unit size.
#include <algorithm>
#include <mutex>

#include "jbxv_codec_ctrl.h"
#include "jbxv_main_ctrl_enc_internal.h"
#include "main_ctrl_internal.h"
#include "vyra_video_device_info.h"

namespace {

constexpr uint16_t kSetFrameRate = 0x6005u;  // MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE
constexpr uint16_t kSetBandRate = 0x6006u;   // MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE
constexpr uint16_t kRemoteLost = 0x6017u;    // MSG_APP_STMPROC_REMOTE_LOST_RATE
constexpr uint16_t kSetStartFlag = 0x601cu;  // MSG_APP_STMPROC_SET_ENC_START_FLAG
constexpr uint16_t kSetFrAdapt = 0x601bu;    // MSG_APP_STMPROC_SET_FR_ADAPT_MODE
constexpr uint16_t kSetAuxDelay = 0x6012u;   // MSG_APP_STMPROC_SET_IS_AUX_DELAY
constexpr uint16_t kSetCloseTime = 0x601au;  // MSG_APP_STMPROC_SET_SEC_CLOSE_TIME
constexpr uint16_t kSetHpMode = 0x6019u;     // MSG_APP_STMPROC_SET_SEC_HP_MODE
constexpr uint16_t kSetMtu = 0x2060u;        // VIDEO_UVC_SET_MTU
constexpr uint32_t kMaxReduceRate = 80u;
constexpr uint32_t kMainStreamFloor = 30000u;  // bit/s
constexpr uint32_t kMaxFr = 60u;
constexpr uint32_t kAutoFr = 255u;
constexpr uint32_t kCustomFmt = JBXV_FORMAT_CUSTOM;  // 145
constexpr uint32_t kH263Proto = 1u;
constexpr uint32_t k4CifFormat = 20u;
constexpr uint32_t kCpuListLen = 16u;
constexpr uint32_t kNoEncCpu = 0xFFFFFFFFu;
constexpr uint32_t kParked = 0x80000000u;
// A start flag that came before its port's encoding CPU, per port (0: none).
std::mutex g_startFlagMu;
uint32_t g_parkedStartFlag[JBXV_ENC_PORT_BUTT]{};

void CpuLimit(uint32_t cpu)
{
    VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulReceiverCpuId", cpu, "(0xFFFFFFFFU)", kMcNoCpu);
}

// The CPUs that run stream processing: their count (1..15 used; 0 when refused).
uint32_t CpuList(uint32_t (&list)[kCpuListLen], const char *invalidText)
{
    const uint32_t n = JBXV_GetSlaveCtrlCpuList(list, kCpuListLen);
    if (n == 0u || n >= kCpuListLen) {
        VM_LOG_ERR(invalidText, n);
        return 0u;
    }
    return n;
}

uint32_t SendBandRate(uint32_t cpu, uint32_t port, uint32_t bitRate)
{
    uint32_t words[kMcCmdWords] = {};
    words[0] = port;
    words[3] = bitRate;
    switch (McSendVspcCmd(cpu, kSetBandRate, words)) {
    case McCmdResult::kNoBuffer:
        VM_TRACE_ERR("%s is NULL!", "pCmBuffer");
        return 1u;
    case McCmdResult::kSendFailed:
        VM_TRACE_ERR("MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE Failed.EncNo[%u]", port);
        return 2u;
    case McCmdResult::kSent:
        break;
    }
    return 0u;
}

void PerCpuFail(const char *text, uint32_t cpu, int rc, uint32_t value)
{
    VM_LOG_ERR(text, cpu, static_cast<uint32_t>(rc), value);
}

}  // namespace

uint32_t JBXV_GetEncBRByReduceRate(uint32_t bitRate, uint32_t reduceRate)
{
    uint32_t br = bitRate;
    if (reduceRate <= kMaxReduceRate) {
        br = static_cast<uint32_t>(static_cast<uint64_t>(100u - reduceRate) * bitRate / 100u);
    } else {
        VM_TRACE_ERR("ulReduceRate[%u] is invalid.", reduceRate);
    }
    VM_TRACE_INFO("ulBR[%u] ulReduceRate[%u] udwEncBR[%u].", bitRate, reduceRate, br);
    return br;
}

uint32_t JBXV_McDealSetEncBitRate(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 0x70000721u;
    }
    const uint32_t stm = msg->usSubMsgID;
    if (!McIsEncStm(stm)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", stm);
        return 0x70000722u;
    }
    if (JBXV_Stm_IsEnabled(stm) != 1u) {
        VM_TRACE_ERR("EncStm[%u] is not enabled.", stm);
        return 0x70000723u;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(stm);
    if (e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmEncInfo");
        return 0x70000724u;
    }
    const auto bitRate = static_cast<uint32_t>(msg->ulParam1);
    const uint32_t portNo = JBXV_StmEnc_GetPortNo(stm);
    if (portNo >= JBXV_ENC_PORT_BUTT) {
        // Used when the encoder is created.
        e->udwBR = bitRate;
        e->udwEncBR = JBXV_GetEncBRByReduceRate(bitRate, e->stFecParams.udwReduceRate);
        VM_TRACE_INFO("ulEncStmNo[%u] Set Enc TND Cap!ulBitRate[%u] udwEncBR[%u]", stm, bitRate, e->udwEncBR);
        return 0u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 0x70000726u;
    }
    const uint32_t cpu = port->EncCpuId;
    if (cpu == kMcNoCpu) {
        CpuLimit(cpu);
        return 0x70000727u;
    }
    e->udwBR = bitRate;
    e->udwEncBR = JBXV_GetEncBRByReduceRate(bitRate, e->stFecParams.udwReduceRate);
    uint32_t portBr = e->udwEncBR * 1000u;
    if (portBr < kMainStreamFloor && ConfLoad(port->ulStmType) == 0u) {
        portBr = kMainStreamFloor;
    }
    port->targetFmt.bitRate = portBr;
    const uint32_t rc = SendBandRate(cpu, portNo, portBr);
    if (rc == 1u) {
        return 0x70000729u;
    }
    if (rc == 2u) {
        return 0x7000072Au;
    }
    VM_TRACE_INFO("StmNo: %d, EncBitRate: %d udwEncBR: %d.", static_cast<int>(stm), static_cast<int>(portBr),
                  static_cast<int>(e->udwEncBR));
    return 0u;
}

void JBXV_McDealSetEncBitRateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_SET_ENC_BITRATE", msg);
    const uint32_t rc = JBXV_McDealSetEncBitRate(msg);
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_SET_ENC_BITRATE FAIL!ulRet[0x%08x]", rc);
    }
}

uint32_t JBXV_McSetUICfgFr(uint32_t frameRate)
{
    if (frameRate > kMaxFr) {
        VM_TRACE_INFO("InFramerate %u means AUTO.", frameRate);
        return kAutoFr;
    }
    return frameRate;
}

uint32_t JBXV_AdjFrByEncChnParam(uint32_t portNo, uint32_t chnFmt, uint32_t chnFr)
{
    if (chnFmt >= kCustomFmt) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulChnFmt", chnFmt, "VIDEO_CUSTOM_FMT", kCustomFmt);
        return 0u;
    }
    if (chnFr > kMaxFr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulChnFr", chnFr, "(61)", kMaxFr + 1u);
        return 0u;
    }
    if (portNo >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPortNo", portNo, "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return 0u;
    }
    const JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 1u;
    }
    const uint32_t w = JBXV_CodecGetWidthByFormatTable(chnFmt);
    const uint32_t h = JBXV_CodecGetHeightByFormatTable(chnFmt);
    const JbxvFmtGroup &t = port->targetFmt;
    const uint32_t ew = t.format < kCustomFmt ? JBXV_CodecGetWidthByFormatTable(t.format) : t.width;
    const uint32_t eh = t.format < kCustomFmt ? JBXV_CodecGetHeightByFormatTable(t.format) : t.height;
    if (ew == 0u || eh == 0u) {
        VM_TRACE_ERR("invalid ulEncW %u or ulEncH %u.", ew, eh);
        return 0u;
    }
    // chnFr <= 60 and the table's sizes are at most 5472 x 3078, so the product stays below 2^31.
    const uint32_t r = chnFr * w * h / (ew * eh);
    if (r < 30u) {
        return r;
    }
    return r < 60u ? 30u : 60u;
}

uint32_t JBXV_GetFrByCfgFrameRate(const JbxvStmEncInfo *stm, const JbxvEncPortInfo *port, uint32_t portNo,
                                  const JbxvStmEncCfgInfo *cfg)
{
    if (stm == nullptr || port == nullptr || cfg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", stm == nullptr ? "pstStmEncInfo" : port == nullptr ? "pstEncPortInfo" : "pstStmEncCfg");
        return 0u;
    }
    const uint32_t u = cfg->ulUICfgFrameRate;
    if (u > kAutoFr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulUICfgFrameRate", u, "(0xFF) + 1", kAutoFr + 1u);
        return 0u;
    }
    uint32_t f = stm->udwFR;
    const uint32_t portFmt = port->targetFmt.format;
    if (stm->udwFormat == portFmt) {
        VM_TRACE_INFO("Set CustFr to ChnFr: %u.", f);
    } else {
        f = JBXV_AdjFrByEncChnParam(portNo, stm->udwFormat, stm->udwFR);
        VM_TRACE_INFO("Format changed. Adjust CustFr: %u.", f);
        const uint32_t g = JBXV_GetFlagAdjCustFR(stm->udwFormat, stm->udwFR, portFmt, f);
        VM_TRACE_INFO("Get Fr Adjust Flag[%u].", g);
        if (g != 0u) {
            f = std::min(f, stm->udwFR);
            VM_TRACE_INFO("Adjust CustFr = %u( MIN(ulCustFr, ChnFr(%u))).", f, stm->udwFR);
        }
    }
    if (cfg->ulUICfgFRFlag == 1u && stm->udwStreamType != 0u) {
        f = port->cfgFmt.frameRate;
    }
    if (stm->udwProto == kH263Proto && portFmt == k4CifFormat && stm->udwStreamType == 0u) {
        f = std::min(f, 25u);
        VM_TRACE_INFO("H263 4CIF, adjust CustFr = %u.", f);
    }
    f = std::min(f, u);
    if (stm->udwStreamType != 0u) {
        f = JBXV_EncAdjustAuxTarFr(f, port->inputFmt.frameRate);
    }
    VM_TRACE_INFO("ulUICfgFrameRate = %u, Result CustFr: %u.", u, f);
    return f;
}

uint32_t JBXV_McModifyFrameRate(uint32_t encStmNo, uint32_t frameRate, uint32_t isConfig)
{
    if (auto fn = VideoConfSeamNeighbours().mcModifyFrameRate) {
        return fn(encStmNo, frameRate, isConfig);
    }
    if (frameRate == 0u) {
        VM_TRACE_ERR("%s is Invalid!", "ulInFrameRate");
        return 0x70000741u;
    }
    if (!McIsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return 0x70000742u;
    }
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (cfg == nullptr || e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", cfg == nullptr ? "pstStmEncCfg" : "pstStmEncInfo");
        return 0x70000742u;
    }
    if (JBXV_Stm_IsEnabled(encStmNo) != 1u) {
        VM_TRACE_ERR("EncStm[%u] is not enabled.", encStmNo);
        return 0x70000743u;
    }
    VM_TRACE_INFO("ulEncStmNo[%u] Set Enc FrameRate! ulInFrameRate[%u], bIsConfig[%u]", encStmNo, frameRate, isConfig);
    if (isConfig == 1u) {
        cfg->ulUICfgFrameRate = JBXV_McSetUICfgFr(frameRate);
        cfg->ulUICfgFRFlag = 1u;
    } else {
        e->udwFR = frameRate;
        cfg->ulUICfgFRFlag = 0u;
    }
    const uint32_t portNo = JBXV_StmEnc_GetPortNo(encStmNo);
    if (JBXV_Enc_IsReady(portNo) != 1u) {
        VM_TRACE_INFO("EncPort(%u) is not ready.", portNo);
        return 0u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 0x70000746u;
    }
    uint32_t f = JBXV_GetFrByCfgFrameRate(e, port, portNo, cfg);
    const uint32_t viFr = port->inputFmt.frameRate;
    if (viFr == 50u && f == 30u) {
        f = 25u;
        VM_TRACE_INFO("Adjust ViFR CustFr = %u.", f);
    }
    f = std::max(std::min(f, viFr), 1u);
    VM_TRACE_INFO("Adjust CustFr = %u( min(CustFr, ViFr) max(CustFr, 1)).", f);
    const uint32_t tarFr = port->targetFmt.frameRate;
    if (tarFr != 0u) {
        f = std::min(f, tarFr);
        VM_TRACE_INFO("Adjust CustFr = %u( min(CustFr, TarFr)).", f);
    }
    port->cfgFmt.frameRate = f;
    const uint32_t cpu = e->udwEncCpuId;
    if (cpu == kMcNoCpu) {
        CpuLimit(cpu);
        return 0x7000074Bu;
    }
    uint32_t words[kMcCmdWords] = {};
    words[0] = portNo;
    words[2] = f;
    switch (McSendVspcCmd(cpu, kSetFrameRate, words)) {
    case McCmdResult::kNoBuffer:
        VM_TRACE_ERR("%s is NULL!", "pCmBuffer");
        return 0x70000748u;
    case McCmdResult::kSendFailed:
        VM_TRACE_ERR("MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE Failed.EncNo[%u]", portNo);
        return 0x70000749u;
    case McCmdResult::kSent:
        break;
    }
    VM_TRACE_INFO("StmNo: %d, EncFrameRate: %d.", static_cast<int>(encStmNo), static_cast<int>(f));
    if (port->FecOpenSec == 1u) {
        const uint32_t rc = SendBandRate(cpu, portNo, port->targetFmt.bitRate);
        if (rc == 1u) {
            return 0x70000748u;
        }
        if (rc == 2u) {
            return 0x7000074Au;
        }
        VM_TRACE_INFO("StmNo: %d, EncBitRate: %d.", static_cast<int>(encStmNo),
                      static_cast<int>(port->targetFmt.bitRate));
    }
    return 0u;
}

uint32_t JBXV_McDealSetEncFrameRate(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 0x70000741u;
    }
    const uint32_t stm = msg->usSubMsgID;
    if (!McIsEncStm(stm)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", stm);
        return 0x70000742u;
    }
    const auto fr = static_cast<uint32_t>(msg->ulParam1);
    const uint32_t rc = JBXV_McModifyFrameRate(stm, fr, msg->ulParam2);
    if (rc != 0u) {
        VM_TRACE_ERR("Set Enc FrameRate Fail!ulEncStmNo[%u] ulFR[%u] ulRet[%u]", stm, fr, rc);
    }
    return rc;
}

void JBXV_McDealSetEncFrameRateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_SET_IMAGE_QUALITY", msg);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    const uint32_t rc = JBXV_McDealSetEncFrameRate(msg);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_SET_IMAGE_QUALITY FAIL!ulRet[0x%08x]", rc);
    }
}

uint32_t JbxvMcSetEncStartFlag(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 0x70000841u;
    }
    const uint32_t stm = msg->usSubMsgID;
    if (!McIsEncStm(stm)) {
        VM_TRACE_ERR("invalid %s: %u.", "encStreamNo", stm);
        return 1u;
    }
    if (JBXV_Stm_IsEnabled(stm) != 1u) {
        VM_TRACE_ERR("EncStm[%u] is not enable!", stm);
        return 1u;
    }
    const uint32_t portNo = JBXV_StmEnc_GetPortNo(stm);
    if (portNo >= JBXV_ENC_PORT_BUTT) {
        MC_ENC_FAIL("EncStm[%u] encNO[%u] exceed limit!", stm, portNo);
        return 1u;
    }
    const JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 1u;
    }
    const auto flag = static_cast<uint32_t>(msg->ulParam1);
    VM_LOG_INFO("set start encoder encStmNo[%u] start enable[%u]", stm, flag);
    uint32_t cpu = 0u;
    {
        // VIO creates the port's encoder in stream processing on its own thread, and the
        // encoder's start may come first: stream processing drops a start flag for an encoder it
        // does not have yet, and the stream never leaves it. The flag waits for the creation then.
        std::lock_guard<std::mutex> lock(g_startFlagMu);
        cpu = port->EncCpuId;
        if (cpu == kNoEncCpu || JBXV_Enc_IsReady(portNo) == 0u) {
            g_parkedStartFlag[portNo] = flag | kParked;
            VM_LOG_INFO("EncPort[%u] encStmNo[%u] not created yet, start flag[%u] kept", portNo, stm, flag);
            return 0u;
        }
        g_parkedStartFlag[portNo] = 0u;
    }
    if (McSendBare(JBXV_GetLocalCpuId(), cpu, TASKIDX_VSPC, kSetStartFlag, static_cast<uint16_t>(portNo), flag) != 0) {
        MC_ENC_FAIL("MSG_APP_STMPROC_SET_ENC_START_FLAG Failed.encPortNo[%u] encStrmNo[%u] encStartFlag[%u] "
                    "ReceiverCpuId[%u]",
                    portNo, stm, flag, cpu);
        return 1u;
    }
    VM_TRACE_INFO("EncPortNo[%u] encStreamNo[%u] ReceiverCpuId[%u] encStartFlag[%u]", portNo, stm, cpu, flag);
    return 0u;
}

void JbxvMcSendParkedEncStartFlag(uint32_t portNo)
{
    if (portNo >= JBXV_ENC_PORT_BUTT) {
        return;
    }
    const JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        return;
    }
    uint32_t parked = 0u;
    uint32_t cpu = 0u;
    {
        std::lock_guard<std::mutex> lock(g_startFlagMu);
        cpu = port->EncCpuId;
        if (cpu == kNoEncCpu || JBXV_Enc_IsReady(portNo) == 0u) {
            return;
        }
        parked = g_parkedStartFlag[portNo];
        g_parkedStartFlag[portNo] = 0u;
    }
    if (parked == 0u) {
        return;
    }
    const uint32_t flag = parked & ~kParked;
    if (McSendBare(JBXV_GetLocalCpuId(), cpu, TASKIDX_VSPC, kSetStartFlag, static_cast<uint16_t>(portNo), flag) != 0) {
        MC_ENC_FAIL("MSG_APP_STMPROC_SET_ENC_START_FLAG Failed.encPortNo[%u] encStartFlag[%u] ReceiverCpuId[%u]",
                    portNo, flag, cpu);
        return;
    }
    VM_TRACE_INFO("EncPortNo[%u] ReceiverCpuId[%u] kept encStartFlag[%u] sent", portNo, cpu, flag);
}

void JbxvMcDealSetEncStartFlag(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "userMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_SET_ENC_START_FLAG", msg);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    const uint32_t rc = JbxvMcSetEncStartFlag(msg);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_SET_ENC_START_FLAG FAIL!ret[0x%08x]", rc);
    }
}

void JBXV_McDealLostRate(const JBXV_S_MESSAGE *msg)
{
    const uint32_t stm = msg->usSubMsgID;
    if (!McIsEncStm(stm)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulStmNo", stm);
        return;
    }
    if (JBXV_Stm_IsEnabled(stm) != 1u) {
        VM_TRACE_ERR("EncStm[%u] is not enabled.", stm);
        return;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(stm);
    if (e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncStmInfo");
        return;
    }
    const uint32_t portNo = JBXV_StmEnc_GetPortNo(stm);
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return;
    }
    const auto lost = static_cast<uint32_t>(msg->ulParam1);
    e->stStatistics.LostRate = static_cast<float>(lost / 100.0);
    JBXV_StmEnc_SaveLostRate(stm, lost);
    if (JBXV_Enc_IsReady(portNo) != 1u) {
        VM_TRACE_INFO("EncPortNo(%u) is not ready.", portNo);
        return;
    }
    const uint32_t cpu = e->udwEncCpuId;
    if (cpu == kMcNoCpu) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "ulReceiverCpuId", cpu, "(0xFFFFFFFFU)");
        return;
    }
    port->FecRemLossRate = lost;
    uint32_t words[kMcCmdWords] = {};
    words[0] = portNo;
    words[10] = lost;
    words[11] = msg->ulParam2;
    switch (McSendVspcCmd(cpu, kRemoteLost, words)) {
    case McCmdResult::kNoBuffer:
        VM_TRACE_ERR("%s is NULL!", "pCmBuffer");
        break;
    case McCmdResult::kSendFailed:
        VM_TRACE_ERR("MSG_APP_STMPROC_REMOTE_LOST_RATE Failed.EncNo[%u]", portNo);
        break;
    case McCmdResult::kSent:
        break;
    }
}

void JBXV_McDealLostRateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    JBXV_McDealLostRate(msg);
}

// ---- Settings for every CPU ------------------------------------------------------------------

void JBXV_McSetSubSysCpuFrAdaptMode(uint32_t cpuId, uint32_t mode)
{
    const int rc = McSendBare(JBXV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, kSetFrAdapt, static_cast<uint16_t>(mode), 0u);
    if (rc != 0) {
        VM_LOG_ERR("SEND MSG_APP_STMPROC_SET_FR_ADAPT_MODE to CPU[%u] FAIL! FrAdaptMode[%u]", cpuId, mode);
    }
}

void JBXV_McSetSubSysCpuIsAuxDelay(uint32_t cpuId, uint32_t isAuxDelay)
{
    const int rc =
        McSendBare(JBXV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, kSetAuxDelay, static_cast<uint16_t>(isAuxDelay), 0u);
    if (rc != 0) {
        VM_LOG_ERR("SEND MSG_APP_STMPROC_SET_IS_AUX_DELAY to CPU[%u] FAIL! isAuxDelay[%u]", cpuId, isAuxDelay);
    }
}

void JBXV_McSetSubSysCpuSecCloseTime(uint32_t cpuId, uint32_t closeTime)
{
    const int rc =
        McSendBare(JBXV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, kSetCloseTime, static_cast<uint16_t>(closeTime), 0u);
    if (rc != 0) {
        PerCpuFail("SEND MSG_APP_STMPROC_SET_SEC_CLOSE_TIME to CPU(%u) FAIL!lRet[0x%08x] ulSecCloseTime[%u]", cpuId, rc,
                   closeTime);
    }
}

void JBXV_McSetSubSysCpuSecHP10PerFlag(uint32_t cpuId, uint32_t flag)
{
    const int rc = McSendBare(JBXV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, kSetHpMode, static_cast<uint16_t>(flag), 0u);
    if (rc != 0) {
        PerCpuFail("SEND MSG_APP_STMPROC_SET_SEC_HP_MODE to CPU(%u) FAIL!lRet[0x%08x] ulSecSmallLostEnable[%u]", cpuId,
                   rc, flag);
    }
}

void JBXV_McSetSubSysCpuMaxNaluSize(uint32_t cpuId, uint32_t size)
{
    // Sent as from the master CPU to the slave CPU's codec task.
    const int rc = McSendBare(VyraVideoGetMasterCpuId(), cpuId, TASKIDX_VCODEC, kSetMtu, static_cast<uint16_t>(size), 0u);
    if (rc != 0) {
        MC_ENC_FAIL("SEND VIDEO_UVC_SET_MTU [%u] to CPU(%u) Failed!", size, cpuId);
    }
}

void JBXV_McSetFrAdaptMode(void)
{
    const uint32_t mode = JBXV_GetFrAdaptMode();
    VM_TRACE_INFO("Fr adapt mode[%d]", static_cast<int>(mode));
    uint32_t list[kCpuListLen] = {};
    const uint32_t n = CpuList(list, "invalid udwSlaveCpuNum[%u].");
    for (uint32_t i = 0u; i < n; ++i) {
        JBXV_McSetSubSysCpuFrAdaptMode(list[i], mode);
    }
}

void JBXV_McDealSetFrAdaptModeMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_SET_FR_ADAPT_MODE", msg);
    const uint32_t mode = msg->usSubMsgID;
    if (mode > 1u) {
        VM_LOG_ERR("Error! KXUP Set Fr adapt to %u", mode);
        return;
    }
    (void)JBXV_SetFrAdaptMode(mode);
    VM_TRACE_INFO("Set g_jbxvFrAdaptMode to %u.", mode);
    JBXV_McSetFrAdaptMode();
}

void JBXV_McSetIsAuxDelay(uint32_t isAuxDelay)
{
    if (auto fn = VideoConfSeamNeighbours().mcSetIsAuxDelay) {
        (void)fn(isAuxDelay);
        return;
    }
    VM_TRACE_INFO("Set isAuxDelay to %u.", isAuxDelay);
    if (isAuxDelay == JBXV_GetIsAuxDelay()) {
        VM_TRACE_INFO("isAuxDelay[%u] is not changed.", isAuxDelay);
        return;
    }
    uint32_t list[kCpuListLen] = {};
    const uint32_t n = CpuList(list, "invalid slaveCpuNum[%u].");
    if (n == 0u) {
        return;
    }
    JBXV_SetIsAuxDelay(isAuxDelay);
    VM_LOG_INFO("Set isAuxDelay to %u", isAuxDelay);
    for (uint32_t i = 0u; i < n; ++i) {
        JBXV_McSetSubSysCpuIsAuxDelay(list[i], isAuxDelay);
    }
}

void JBXV_McDealSetIsAuxDelayMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "userMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_SET_IS_AUX_DELAY", msg);
    JBXV_McSetIsAuxDelay(msg->usSubMsgID);
}

void JBXV_McDealSetSecCloseTimeMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_ENABLE_SEC_CLOSE_TIME", msg);
    const uint16_t stored = JBXV_SetSecCloseTime(msg->usSubMsgID);
    (void)stored;
    const uint32_t closeTime = JBXV_GetSecCloseTime() & 0xFFFFu;
    if (closeTime == 0u) {
        VM_LOG_ERR("Error! KXUP Set SecCloseTime to 0!");
        return;
    }
    uint32_t list[kCpuListLen] = {};
    const uint32_t n = CpuList(list, "invalid udwSlaveCpuNum[%u].");
    for (uint32_t i = 0u; i < n; ++i) {
        JBXV_McSetSubSysCpuSecCloseTime(list[i], closeTime);
    }
}

void JBXV_McDealEnableSecHP10PerMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_ENABLE_SEC_HP_10PER", msg);
    const uint32_t flag = msg->usSubMsgID;
    if (flag > 1u) {
        VM_TRACE_ERR("%s (%u) is not a boolean!", "pstUserMsg->uwSubMsgID", flag);
        return;
    }
    (void)JBXV_SetSecSmallLostEnable(flag);
    uint32_t list[kCpuListLen] = {};
    const uint32_t n = CpuList(list, "invalid udwSlaveCpuNum[%u].");
    for (uint32_t i = 0u; i < n; ++i) {
        JBXV_McSetSubSysCpuSecHP10PerFlag(list[i], flag);
    }
}

uint32_t JBXV_McDealSetMaxNaluSize(uint32_t size)
{
    VM_TRACE_INFO("set maxPktLen[%d]", static_cast<int>(size));
    VM_LOG_INFO("Set g_ulJbxvMTU to %u.", static_cast<uint32_t>(JBXV_GetMTU()));
    JBXV_McSetSubSysCpuMaxNaluSize(VyraVideoGetSlaveCpuId(), size);
    return 0u;
}

void JBXV_McDealSetMaxNaluSizeMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "userMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_SET_MTU_SIZE", msg);
    const auto size = static_cast<uint32_t>(msg->ulParam1);
    VM_TRACE_INFO("Set MTU to %u.", size);
    (void)JBXV_McDealSetMaxNaluSize(size);
}

void JBXV_McDealSetRtpFlowCtrlModeMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_SET_RTP_FLOWCTRL_MODE", msg);
    const uint32_t mode = msg->usSubMsgID;
    if (mode > 2u) {
        MC_ENC_FAIL("Error! KXUP Set ulRtpFlowCtrlMode to %u!", mode);
        return;
    }
    (void)JBXV_SetRtpMode(mode);
    VM_TRACE_INFO("Set g_ulJbxvRtpMode to %u.", mode);
}
