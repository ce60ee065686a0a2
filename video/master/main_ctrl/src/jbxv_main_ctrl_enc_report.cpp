// The encoder reports the main control takes in: the codec's rate and state report, the
// parameter update, the wireless auxiliary encoder's report, resource and overload reports,
// create and delete acknowledgements and the FEC's bit rate for the wireless auxiliary encoder.
// The values go into the stream and port records; what the client must know leaves as a
// notification. Every handler gives a carried buffer back on every path.
#include <cstring>

#include "conf_send_path.h"
#include "jbxv_main_ctrl_enc_internal.h"
#include "main_ctrl_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_notify.h"

namespace {

constexpr uint32_t kStateWords = 32u;  // the codec's rate report: 128 bytes
constexpr uint32_t kAirWords = 16u;    // the wireless auxiliary report: 64 bytes
constexpr uint32_t kUpdateWords = 4u;
// 80 bytes; the result is read from the last word, index 19, so a shorter acknowledgement can't be
// used.
constexpr uint32_t kAckWords = 20u;
constexpr uint32_t kOverloadLen = 8u;
constexpr uint32_t kMaxRealFr = 255u;

// The report's words, read only when the buffer holds them all.
template <uint32_t N>
bool ReadWords(const JBXV_S_MESSAGE *msg, uint32_t (&w)[N])
{
    // N comes from the caller's array, so the check and the copy can't disagree on the size. For
    // 32 words, 127 bytes are refused and 128 accepted; a longer report is accepted and its tail
    // ignored. On refusal the array stays unset, so callers must not read it.
    if (msg->ulParam1 == 0u || msg->ulParam2 < N * 4u) {
        VM_TRACE_ERR("report length %u below %u", msg->ulParam2, N * 4u);
        return false;
    }
    std::memcpy(w, reinterpret_cast<const void *>(msg->ulParam1), sizeof w);
    return true;
}

// Comes last in a handler, after the words have been copied out or refused. A message without a
// buffer passes through with nothing to return.
void GiveBack(const JBXV_S_MESSAGE *msg)
{
    if (msg->ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

// Turns heights rounded up to a multiple of 16 back into the picture's own: 180 is coded as 192,
// 360 as 368 and 540 as 544. A 640 by 368 report is thus stored as 640 by 360.
uint32_t MapSize(uint32_t v)
{
    switch (v) {
    case 192u:
        return 180u;
    case 368u:
        return 360u;
    case 544u:
        return 540u;
    default:
        return v;
    }
}

uint64_t Pair(uint32_t low, uint32_t high)
{
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined. Low 5 and high
    // 1 give 4294967301.
    return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}

// The ready port of a report; null (and the reason traced) when none.
JbxvEncPortInfo *ReadyPort(uint32_t portNo)
{
    // The range check comes before the lookups, so they see only valid port numbers.
    if (portNo >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPortNo", portNo, "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return nullptr;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return nullptr;
    }
    if (JBXV_Enc_IsReady(portNo) != 1u) {
        VM_TRACE_ERR("encoder(%u) is not ready.", portNo);
        return nullptr;
    }
    return port;
}

// Goes from the port back to the stream that uses it. Null means either that no valid stream is
// tied to the port or that the stream has no record; both are traced here, so callers just return.
JbxvStmEncInfo *StreamOfPort(uint32_t portNo)
{
    const uint32_t stm = JBXV_Enc_GetStmNoByPortNo(portNo);
    if (stm >= VIDEO_STREAM_NO_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncStmNo", stm, "VIDEO_STREAM_NO_BUTT",
                     VIDEO_STREAM_NO_BUTT);
        return nullptr;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(stm);
    if (e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncStmInfo");
    }
    return e;
}

}  // namespace

// Needs all 32 words. The port record is filled before the stream is looked up, so a ready port
// without a stream still gets its rates and colour gamut, although the result is 1.
uint32_t JBXV_McDealEncReportState(const uint32_t *w)
{
    JbxvEncPortInfo *port = ReadyPort(w[0]);
    if (port == nullptr) {
        return 1u;
    }
    // Rates above 255 are held at 255, so a reported 300 is stored as 255 in the port record and
    // the statistics alike.
    const uint32_t fr = w[7] < kMaxRealFr ? w[7] : kMaxRealFr;
    ConfStore(port->realFrameRate, fr);
    ConfStore(port->realBitRate, w[8]);
    ConfStore(port->realColorGamut, w[30]);
    JbxvStmEncInfo *e = StreamOfPort(w[0]);
    if (e == nullptr) {
        return 1u;
    }
    JBX_V_ENC_STATISTICS &st = e->stStatistics;
    st.RealFR = fr;
    st.RealBR = w[8];
    st.colorGamut = w[30];
    st.RealWidth = MapSize(w[9]);
    st.RealHeight = MapSize(w[10]);
    JbxvEncChrBlock &c = e->stChr;
    // Copied from the statistics and not from the report, so both blocks show the mapped size.
    c.width = st.RealWidth;
    c.height = st.RealHeight;
    // The report has a single redundancy rate, which fills the key, reference and non-reference
    // fields alike.
    c.KeyRedRate = w[28];
    c.RefRedRate = w[28];
    c.NoRefRedRate = w[28];
    c.MaxBitRate = w[17];
    c.MinBitRate = w[18];
    c.EncCurBitRate = w[6];
    c.SendFirReq = w[14];
    c.SndFirFrmKey = w[15];
    c.SndFirFrmCnt = w[15];
    c.MaxDelay = w[20];
    c.MinDelay = w[21];
    c.MeanDelay = w[22];
    c.CurrentDelay = w[23];
    c.EncFrmCnts = w[11];
    c.SendFrmCnts = w[19];
    c.ChannelEncodeOverTimeCnt = w[29];
    // The byte counts are 64-bit and arrive as two words, the low one first.
    c.EncBytesOut = Pair(w[24], w[25]);
    c.RedBytesOut = Pair(w[26], w[27]);
    return 0u;
}

void JBXV_McDealEncReportStateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    uint32_t w[kStateWords];
    // A report that is too short skips the step and counts as failure 1, which keeps the unset
    // words from being used.
    const uint32_t rc = ReadWords(msg, w) ? JBXV_McDealEncReportState(w) : 1u;
    if (rc != 0u) {
        VM_TRACE_ERR("VID_SUB_REPORT_ENC_STATE FAIL!ulRet[0x%08x]", rc);
    }
    VM_TRACE_DEBUG("VCTRL save encoder status");
    GiveBack(msg);
}

// Unlike the state reports this doesn't ask for a ready encoder: a valid port with a record is
// enough. Word 1 is not read.
uint32_t JBXV_McDealEncUpdateParams(const uint32_t *w)
{
    if (w[0] >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPortNo", w[0], "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return 1u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(w[0]);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 1u;
    }
    // Traced before the stores below, so the line shows the previous frame rate next to the new
    // one.
    VM_TRACE_INFO("ulEncNo[%u], ulCfgFrameRate[%u], udwEncFrmRate[%u], udwBitRate[%u]", w[0],
                  ConfLoad(port->realFrameRate), w[2], w[3]);
    ConfStore(port->realFrameRate, w[2]);
    ConfStore(port->realBitRate, w[3]);
    return 0u;
}

void JBXV_McDealEncUpdateParamsMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VID_SUB_UPDATE_ENC_PARAMS", msg);
    uint32_t w[kUpdateWords];
    const uint32_t rc = ReadWords(msg, w) ? JBXV_McDealEncUpdateParams(w) : 1u;
    if (rc != 0u) {
        VM_LOG_ERR("VID_SUB_UPDATE_ENC_PARAMS FAIL!ulRet[0x%08x]", rc);
    }
    GiveBack(msg);
}

// Both lookups come before the first write, so a failure leaves the stream's block as it was.
// Sizes are taken as reported, without the mapping used for the codec's report.
uint32_t JBXV_McDealAirEncReportState(const uint32_t *w)
{
    JbxvEncPortInfo *port = ReadyPort(w[0]);
    if (port == nullptr) {
        return 1u;
    }
    JbxvStmEncInfo *e = StreamOfPort(w[0]);
    if (e == nullptr) {
        return 1u;
    }
    JbxvEncChrBlock &c = e->stChr;
    c.width = w[1];
    c.height = w[2];
    c.KeyRedRate = w[14];
    c.RefRedRate = w[14];
    c.NoRefRedRate = w[14];
    // The three bit rates come from the port's record, the current one being its target rate; the
    // report supplies the sizes, delays, redundancy and encoder counts.
    c.MaxBitRate = port->MaxBitRate;
    c.MinBitRate = port->MinBitRate;
    c.EncCurBitRate = port->targetFmt.bitRate;
    c.MaxDelay = w[6];
    c.MinDelay = w[7];
    c.MeanDelay = w[8];
    c.CurrentDelay = w[9];
    c.EncBytesOut = Pair(w[10], w[11]);
    c.RedBytesOut = Pair(w[12], w[13]);
    c.EncFrmCnts = w[5];
    // The wireless auxiliary transmission counts its sent frames and sent I-frames in its first
    // two counters.
    const JbxvAirAuxTransInfo *air = JbxvAirAuxTrans();
    // Without a transmission record both counters read 0 and the report still succeeds.
    c.SendFrmCnts = air != nullptr ? ConfLoad(air->counters[0]) : 0u;
    c.SndFirFrmCnt = air != nullptr ? ConfLoad(air->counters[1]) : 0u;
    return 0u;
}

void JBXV_McDealAirEncReportStateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    uint32_t w[kAirWords];
    const uint32_t rc = ReadWords(msg, w) ? JBXV_McDealAirEncReportState(w) : 1u;
    if (rc != 0u) {
        VM_TRACE_ERR("VID_SUB_REPORT_AIR_ENC_STATE FAIL!ulRet[0x%08x]", rc);
    }
    GiveBack(msg);
}

void JBXV_EncRsrcInsufficient(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "msg");
        return;
    }
    McEncTraceAndRecord("VID_SUB_ENC_RSRC_INSUFFICIENT", msg);
    // The parameter is the number itself and not a buffer address, so this handler has nothing to
    // give back.
    const auto excess = static_cast<uint32_t>(msg->ulParam1);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT, excess, 0u, nullptr, 0u);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    VM_LOG_INFO("The number of macroblocks per second exceeded is [%u]", excess);
}

void JBXV_McDealEncOverloadStautsReportMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VID_SUB_ENC_OVERLOAD_STATUS", msg);
    // The port starts at the limit, which is never a valid port, until a long enough buffer
    // replaces it.
    uint32_t w[2] = {JBXV_ENC_PORT_BUTT, 0u};
    bool ok = msg->ulParam1 != 0u && msg->ulParam2 >= kOverloadLen;
    if (ok) {
        std::memcpy(w, reinterpret_cast<const void *>(msg->ulParam1), kOverloadLen);
        ok = w[0] < JBXV_ENC_PORT_BUTT;
    }
    if (ok) {
        // The client is told the stream and not the port: local streams start at 96, so port 2 is
        // reported as stream 98.
        const uint32_t data[2] = {w[0] + VIDEO_LOC_STREAM_FIRST, w[1]};
        ok = VideoSendNotifyMsg(VYRA_VIDEO_ON_ENCODE_STATUS_NOTIFY, 0u, 0u, data, sizeof data) == 0u;
    }
    // One line stands for a missing or short buffer, a port out of range and a notification that
    // was not sent; the buffer is given back in each case.
    if (!ok) {
        VM_LOG_ERR("JBXV_McDealEncOverloadStautsReport faild");
    }
    GiveBack(msg);
}

namespace {

// Shared by the create and delete acknowledgements. The outcome is only logged and no record
// changes. The fail text is used as a format, so it must hold two unsigned fields, the port and
// then the result.
void DealAck(const JBXV_S_MESSAGE *msg, const char *name, const char *failText)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    // No buffer came with the message, so leaving here without giving one back loses nothing.
    if (msg->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg->ulParam1");
        return;
    }
    McEncTraceAndRecord(name, msg);
    uint32_t w[kAckWords];
    if (ReadWords(msg, w)) {
        if (w[19] != 0u) {
            MC_ENC_FAIL(failText, w[0], w[19]);
        } else {
            VM_TRACE_DEBUG("EncPort[%u] result[%u]", w[0], w[19]);
        }
    }
    GiveBack(msg);
}

}  // namespace

void JBXV_McDealEncCreateResultMsg(const JBXV_S_MESSAGE *msg)
{
    DealAck(msg, "VID_SUB_CRE_ENC_ACK", "Failed to Create EncPort[%u]!ulResult[%u]");
}

void JBXV_McDealEncDeleteResultMsg(const JBXV_S_MESSAGE *msg)
{
    DealAck(msg, "VID_SUB_DEL_ENC_ACK", "Failed to Delete EncPort[%u]!ulResult[%u]");
}

// The rate is stored before the notification goes out, since the notification carries no data and
// the new value is found only in the port's record. Its result is ignored: the rate counts as set
// even if the client was not told.
uint32_t JBXV_McDealSecSetAirAuxEncBitRate(uint32_t encPortNo, uint32_t bitRate)
{
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPortNo);
    if (port == nullptr) {
        VM_TRACE_ERR("Enc[%u] get port info failed", encPortNo);
        return 1u;
    }
    ConfStore(port->realBitRate, bitRate);
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_VIO_PORT_UPDATE_NOTIFY, 0u, 0u, nullptr, 0u);
    return 0u;
}

// Both parameters are plain values here: the first is a frame rate, used only in the log lines,
// and the second is the bit rate and not a length. Nothing may therefore be read through them or
// returned as a buffer.
void JBXV_McDealSecSetAirAuxEncBitRateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VID_SUB_SEC_SET_BR_TO_AIRAUX", msg);
    const uint32_t port = msg->usSubMsgID;
    const auto fr = static_cast<uint32_t>(msg->ulParam1);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    const uint32_t rc = JBXV_McDealSecSetAirAuxEncBitRate(port, msg->ulParam2);
    // Released before the result is examined, so both the failing and the normal path log outside
    // the lock.
    JBXV_sm_v(&m_stJbxvMcConfSem);
    if (rc != 0u) {
        MC_ENC_FAIL("Enc[%u] JBXV_McDealSecSetAirAuxEncParams failed, Fr[%u] Br[%u].", port, fr, msg->ulParam2);
        return;
    }
    VM_TRACE_INFO("Enc[%u] JBXV_McDealSecSetAirAuxEncParams, Fr[%u] Br[%u].", port, fr, msg->ulParam2);
}
