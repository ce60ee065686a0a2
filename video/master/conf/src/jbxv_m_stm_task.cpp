// The two stream tasks between stream processing and the switch: VLCM takes each encoded
// packet of VSPS and hands it to the switch (or loops a copy to a decoder port), VRMS takes each
// packet the switch received and hands it to the decoder side (or loops it back to the switch).
// Every packet buffer is disposed of exactly once on every branch: passed on or returned.
#include <atomic>
#include <cstring>
#include <mutex>

#include "conf_send_path.h"
#include "vyra_os_thread.h"
#include "vyra_video_device_info.h"
#include "vyra_video_log.h"
#include "vyra_video_stm_capture.h"
#include "vyra_os_trace.h"
#include "vyra_video_timer.h"

extern OsSem m_stJBXVCapStmSem;

namespace {

constexpr uint32_t kHeapRecv = JBXV_BUFFER_QSDE; // received and loop packets
constexpr uint32_t kHeapSend = JBXV_BUFFER_QSEE; // packets on their way out
constexpr uint16_t kMsgEncPacket = 0x6021u;
constexpr uint16_t kMsgSendTick = 0x2006u;
constexpr uint16_t kMsgH323Packet = 0x203eu;
constexpr uint16_t kMsgH320Packet = 0x203fu;
constexpr uint16_t kMsgLoopPacket = 0x203du;
constexpr uint16_t kMsgToDecode = 0x6014u;
constexpr uint16_t kMsgWallpaperTick = 0x2042u;
constexpr uint16_t kMsgWallpaperFr = 0x202du;
constexpr uint16_t kMsgWallpaperPath = 0x2029u;
constexpr uint16_t kMsgWallpaperState = 0x202cu;
constexpr uint32_t kQueueWaitMs = 10000u;
constexpr uint32_t kCpuIdButt = 7u;

// Per-second windows of the two tasks (window start, count, last full second).
uint32_t g_lcWinStart = 0u;
uint32_t g_lcWinCount = 0u;
uint32_t g_lcPerSecond = 0u;
uint32_t g_lcSendWinStart = 0u;
uint32_t g_lcSendWinCount = 0u;
uint32_t g_rmWinStart = 0u;
uint32_t g_rmWinCount = 0u;
uint32_t g_rmPerSecond = 0u;
uint32_t g_rmSendWinStart = 0u;
uint32_t g_rmSendWinCount = 0u;

std::atomic<uint32_t> g_wallpaperTimerId{0u};

void ReturnBuf(void *buffer, uint32_t length, uint32_t heap, const char *failText)
{
    if (buffer != nullptr && JBXV_ReturnBuffer_FuncLine(buffer, length, heap, __func__, __LINE__) == 0) {
        CONF_FAIL("%s", failText);
        JbxvStmCount(kCntNotReturned);
    }
}

void ReturnSend(void *buffer, uint32_t length)
{
    ReturnBuf(buffer, length, kHeapSend, "failed to return buff of HeapId[3].");
}

void ReturnRecv(void *buffer, uint32_t length)
{
    ReturnBuf(buffer, length, kHeapRecv, "failed to return buff of RemStm.");
}

void PutWords(uint8_t *at, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    const uint32_t words[4] = {w0, w1, w2, w3};
    std::memcpy(at, words, sizeof words);
}

int SendToTask(uint32_t sender, uint32_t receiverCpu, uint32_t receiver, uint16_t msgId, uint16_t subId,
               void *buffer, uint32_t length, uint32_t heap)
{
    const TagJbxvSmsg req{1u, heap, msgId, subId, reinterpret_cast<uintptr_t>(buffer), length};
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), sender, receiverCpu, receiver, req);
}

// The decoder processor of a decoder port, copies going to the further ones; kCpuIdButt when
// there is none to use.
uint32_t ChooseDecCpu(const JbxvDecCpuIdArr &list, void *buffer, uint32_t length)
{
    const uint32_t n = ConfLoad(list.actualIndex);
    if (n == 0u || n > JBXV_DEC_CPU_ID_NUM) {
        return kCpuIdButt;
    }
    if (n >= 2u) {
        // One CPU here: the second processor never decodes alone.
        JBXV_DealCopyStmSendToExtendSp(&list, buffer, length);
    }
    const uint32_t cpu = ConfLoad(list.cpuId[0]);
    return cpu < kCpuIdButt ? cpu : kCpuIdButt;
}

constexpr uint32_t kCapSenderTask = 13u;
constexpr uint32_t kCapLcPortBase = 9128u;
constexpr uint32_t kCapRmPortBase = 9800u;

// One capture attempt of a point: the copy to the capture task, counted by its result in the
// point's counters and in the stream tables' own.
void CapturePacket(uint32_t point, uint32_t pcPort, const uint8_t *buffer, uint32_t length)
{
    const uint32_t rc = JBXV_CpyStm2StmCaptureTask(kCapSenderTask, static_cast<uint16_t>(pcPort), buffer, length);
    JbxvStmCapCount(point, rc);
    JbxvStmCount(rc == 0u ? kCntCapOk : kCntCapFail);
}

void TaskBegin(const char *thread, const char *beg, const char *logText)
{
    (void)OsPthreadSetName(thread);
    PrintVyraVideoInitTime(beg);
    VM_TRACE_INFO("%s", logText);
}

// Runs the task's message loop; a return is an error.
void TaskLoop(const char *end, const char *busName, const char *loopErr, const char *exitText)
{
    PrintVyraVideoInitTime(end);
    if (OsMsgTaskRoutineByName(busName) != 0u) {
        VM_TRACE_ERR("%s", loopErr);
    }
    VM_LOG_INFO("%s", exitText);
}

std::mutex g_wallpaperTickLock;

void InitWallpaperTime()
{
    const JBXV_S_MESSAGE tick{TASKIDX_VRMS, kMsgWallpaperTick, 0u, 0u, 0u};
    uint32_t id = 0u;
    const int rc = JBXV_SetTimer(1u, TASKIDX_VRMS, 1u, &tick, &id);
    if (rc != 0) {
        CONF_FAIL("[%s] init wall paper timer failed ! ret:%u", "JBXV_InitWallpaperTime", static_cast<uint32_t>(rc));
        return;
    }
    const uint32_t old = g_wallpaperTimerId.exchange(id);
    if (old != 0u) {
        (void)JBXV_DelTimer(&old);
    }
    VM_TRACE_INFO("[%s] init wall paper timer success!", "JBXV_InitWallpaperTime");
}

}  // namespace

uint32_t JbxvStmSeamLcPerSecond()
{
    return ConfLoad(g_lcPerSecond);
}

uint32_t JbxvStmSeamRmPerSecond()
{
    return ConfLoad(g_rmPerSecond);
}

uint8_t *JBXV_GetStmProcRTPInfo(uint8_t *buffer, uint32_t length)
{
    if (buffer == nullptr || length <= kJbxvRtpInfoLen) {
        CONF_FAIL("inParam error! ulLenOfSPSendData(%u) sizeof(JBXV_STMPROC_RTP_INFO_S)=%zu ", length,
                  static_cast<size_t>(kJbxvRtpInfoLen));
        return nullptr;
    }
    return buffer + length - kJbxvRtpInfoLen;
}

uint32_t JBXV_ExchangeLcStmType(uint32_t encPort)
{
    JbxvEncPortInfo *origin = JBXV_Enc_GetPortInfoPtr(encPort);
    if (origin == nullptr) {
        CONF_FAIL("%s is NULL!", "originPortInfo");
        return encPort;
    }
    const uint32_t want = ConfLoad(origin->ulStmType) != 0u ? 0u : 1u;
    for (uint32_t p = 0; p < JBXV_ENC_PORT_BUTT; ++p) {
        JbxvEncPortInfo *other = JBXV_Enc_GetPortInfoPtr(p);
        if (other == nullptr) {
            CONF_FAIL("%s is NULL!", "exchangePortInfo");
            return encPort;
        }
        if (ConfLoad(other->ready) != 0u && ConfLoad(other->ulStmType) == want) {
            return p;
        }
    }
    return encPort;
}

void JBXV_DealCopyStmSendToExtendSp(const JbxvDecCpuIdArr *list, const void *buffer, uint32_t length)
{
    if (list == nullptr || buffer == nullptr) {
        CONF_FAIL("%s is NULL!", list == nullptr ? "pstDecCpuIdArr" : "pBuffer");
        return;
    }
    const uint32_t n = ConfLoad(list->actualIndex);
    if (n > JBXV_DEC_CPU_ID_NUM) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)!", "pstDecCpuIdArr->actualIndex", n, "(16) + 1");
        return;
    }
    for (uint32_t i = 1; i < n; ++i) {
        void *copy = JBXV_GetBuffer_FuncLine(kHeapRecv, length, __func__, __LINE__);
        if (copy == nullptr) {
            CONF_FAIL("Get Buffer From QSDE Failed!");
            JbxvStmCount(kCntHeap2NotGot);
            continue;
        }
        JbxvStmCount(kCntHeap2Got);
        std::memcpy(copy, buffer, length);
        const int rc = SendToTask(TASKIDX_VRMS, ConfLoad(list->cpuId[i]), TASKIDX_VSPR, kMsgToDecode, 0u, copy,
                                  length, kHeapRecv);
        if (rc != 0) {
            CONF_FAIL("JBXV_SendStmto Stm proc fail ret = %u", static_cast<uint32_t>(rc));
            ReturnRecv(copy, length);
            JbxvStmCount(kCntExtendCopyFail);
        } else {
            JbxvStmCount(kCntExtendCopy);
        }
    }
}

// ---- VLCM ----------------------------------------------------------------------------------

namespace {

// Encoder ports whose packets the switch refused since the last one it took. Nothing after the
// switch can ask for such a packet again (the media process numbers the stream's packets anew, so
// the device sees no gap): its picture and every picture after it up to the next key frame are
// lost to the device. The first refused picture of a share is its only key frame, which comes out
// before the switch has registered the new channel on a busy machine.
std::atomic<uint32_t> g_refusedSinceTaken[JBXV_ENC_PORT_BUTT];

// The encoder of the port is asked for a key frame, as a device's request asks it, once the switch
// takes its packets again.
void AskKeyFrameAfterRefusals(uint32_t encPort)
{
    const uint32_t refused = g_refusedSinceTaken[encPort].exchange(0u);
    if (refused == 0u) {
        return;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    if (port == nullptr) {
        return;
    }
    uint32_t stm = ConfLoad(port->ulStreamNo);
    VM_LOG_INFO("the switch took encoder port %u's packets again after refusing %u: key frame asked for stream %u",
                encPort, refused, stm);
    (void)JBX_V_Encoder_ForceKeyFrame(&stm);
}

void DealLcStmInLoop(uint32_t encPort, const uint8_t *buffer, uint32_t rtpLen)
{
    JbxvLcTransInfo *r = JbxvLcTrans(encPort);
    if (r == nullptr || ConfLoad(r->bLoop) == 0u) {
        return;
    }
    // Room for the trailer the receiving side appends.
    void *copy = JBXV_GetBuffer_FuncLine(kHeapRecv, rtpLen + kJbxvRtpInfoLen, __func__, __LINE__);
    if (copy == nullptr) {
        CONF_FAIL("Get Buffer From QSDE Failed!");
        JbxvStmCount(kCntHeap2NotGot);
        return;
    }
    JbxvStmCount(kCntHeap2Got);
    std::memcpy(copy, buffer, rtpLen);
    const uint32_t cpu = JBXV_GetLocalCpuId();
    const int rc = SendToTask(TASKIDX_VLCM, cpu, TASKIDX_VRMS, kMsgLoopPacket, static_cast<uint16_t>(encPort), copy,
                              rtpLen, kHeapRecv);
    if (rc != 0) {
        VM_LOG_ERR("Send VIDEO_LOOP_PACKET Fail!");
        if (JBXV_ReturnBuffer_FuncLine(copy, rtpLen, kHeapRecv, __func__, __LINE__) == 0) {
            CONF_FAIL("failed to return QSDE buff for Lcloop.");
        }
        ConfInc(r->loopFailCnt);
        CONF_FAIL("send msg to local loop error ulRet(%d)!", rc);
        return;
    }
    ConfInc(r->loopSendCnt);
}

}  // namespace

void JBXV_DealLcStmInLoop(uint32_t encPort, const uint8_t *buffer, uint32_t rtpLen)
{
    DealLcStmInLoop(encPort, buffer, rtpLen);
}

void JbxvLcForgetRefusals(uint32_t encPort)
{
    if (encPort < JBXV_ENC_PORT_BUTT) {
        g_refusedSinceTaken[encPort].store(0u);
    }
}

void JBXV_DealSendLcStmToSWH(uint32_t encPort, void *buffer, uint32_t rtpLen, uint32_t bufLen)
{
    if (buffer == nullptr) {
        CONF_FAIL("%s is NULL!", "pBuffer");
        return;
    }
    JbxvLcTransInfo *r = JbxvLcTrans(encPort);
    if (r == nullptr) {
        CONF_FAIL("ulEncPort[%u] is invalid!", encPort);
        ReturnSend(buffer, bufLen);
        return;
    }
    if (ConfLoad(r->bSend) == 0u) {
        ReturnSend(buffer, bufLen);
        JbxvStmCount(kCntLcInactive);
        return;
    }
    const uint32_t chn = ConfLoad(r->ulDstChnNo);
    const uint32_t stm = ConfLoad(r->ulDstStmNo);
    const uint16_t sub = static_cast<uint16_t>(((chn & 0xFFu) << 8) | (stm & 0xFFu));
    const uint32_t rc = JbxvSendMsgtoSWH(kJbxvMsgLocalPacket, sub, buffer, rtpLen + kJbxvRtpInfoLen);
    if (rc != 0u) {
        ConfInc(r->sendFailCnt);
        CONF_FAIL("JbxvSendMsgtoSWH() Failed, ulRet is %u ", rc);
        if (encPort < JBXV_ENC_PORT_BUTT) {
            g_refusedSinceTaken[encPort].fetch_add(1u);
        }
        return;
    }
    if (encPort < JBXV_ENC_PORT_BUTT) {
        AskKeyFrameAfterRefusals(encPort);
    }
    if (ConfLoad(r->sendCnt) == 0u) {
        VM_TRACE_INFO("Send First stm package To SWHV!Channel:%u!", chn);
        VM_LOG_INFO("Send First stm package To SWHV!Channel:%u!", chn);
    }
    (void)JBXV_GetStmCountInTime(&g_lcSendWinStart, &g_lcSendWinCount, nullptr);
    ConfInc(r->sendCnt);
}

void JBXV_DealLcStm(const JBXV_S_MESSAGE *msg)
{
    (void)JBXV_GetStmCountInTime(&g_lcWinStart, &g_lcWinCount, &g_lcPerSecond);
    JbxvStmCount(kCntLcTotal);
    if (msg == nullptr) {
        CONF_FAIL("%s is NULL!", "(void *)pstMsg");
        return;
    }
    auto *buffer = reinterpret_cast<uint8_t *>(msg->ulParam1);
    if (buffer == nullptr) {
        CONF_FAIL("%s is NULL!", "(void *)(uintptr_t)pstMsg->ulParam1");
        return;
    }
    const uint32_t len = msg->ulParam2;
    const uint32_t heapSize = JBXV_GetHeapSizeByBuffType(kHeapSend);
    if (heapSize == 0u || heapSize < len) {
        CONF_FAIL("pstMsg->ulParam2's Len(%u) is out of range(%d)!", len, static_cast<int>(heapSize));
        ReturnSend(buffer, heapSize != 0u ? heapSize : 1u);
        return;
    }
    if (len <= kJbxvRtpInfoLen) {
        CONF_FAIL("ulLenOfSPSendData(%u) is less than lenOfSPRTPInfo(%u)!", len, kJbxvRtpInfoLen);
        ReturnSend(buffer, len != 0u ? len : 1u);
        return;
    }
    const uint32_t rtpLen = len - kJbxvRtpInfoLen;
    uint32_t encPort = 0u;
    std::memcpy(&encPort, JBXV_GetStmProcRTPInfo(buffer, len), sizeof encPort);
    if (JbxvGetExchangeStmType() == 1u) {
        encPort = JBXV_ExchangeLcStmType(encPort);
    }
    JbxvLcTransInfo *r = JbxvLcTrans(encPort);
    if (r == nullptr) {
        CONF_FAIL("input error! ulEncPort(%u)", encPort);
        ReturnSend(buffer, len);
        JbxvStmCount(kCntLcDropped);
        return;
    }
    ConfInc(r->rcvCnt);
    JBXV_CalcSendLostRate(encPort, buffer, rtpLen);
    if (ConfLoad(r->ulDstStmNo) < VIDEO_STREAM_NO_BUTT) {
        // The capture feature's hook on a sending port: the semaphore taken and given back.
        JBXV_sm_p(&m_stJBXVCapStmSem);
        JBXV_sm_v(&m_stJBXVCapStmSem);
    }
    JBXV_DealCapLcStm(encPort, buffer, rtpLen);
    if (JBXV_DealCheckLcStmState(encPort, buffer) != 0u) {
        CONF_FAIL("Stm State is wrong!");
        ReturnSend(buffer, len);
        return;
    }
    DealLcStmInLoop(encPort, buffer, rtpLen);
    if (JBXV_IsRemoteLoop(ConfLoad(r->ulDstChnNo), ConfLoad(r->ulDstStmNo)) != 0u ||
        (ConfLoad(r->bLoop) != 0u && ConfLoad(r->loopOnly) != 0u)) {
        ReturnSend(buffer, len);
        JbxvStmCount(kCntLcDropped);
        return;
    }
    JBXV_DealSendLcStmToSWH(encPort, buffer, rtpLen, len);
}

uint32_t JbxvProcLcStmMsgHandle(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CONF_FAIL("%s is NULL!", "pstMsg");
        return 1u;
    }
    switch (msg->usMsgID) {
    case kMsgEncPacket:
        JBXV_DealLcStm(msg);
        break;
    case kMsgSendTick:
        JbxvTimerSendStmToSWH();
        break;
    default:
        CONF_FAIL("VLCM recv unknown msg 0x%x from task %u.", static_cast<unsigned>(msg->usMsgID),
                  msg->ulSenderTaskIndex);
        break;
    }
    return 0u;
}

int JBXV_ProcLcStmHandler(TagMsgBlock *busMsg)
{
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    if (busMsg == nullptr || ParseSimpleMsg(busMsg, &msg) != 0) {
        CONF_FAIL("failed to parse or adapt message.");
        return 1;
    }
    return static_cast<int>(JbxvProcLcStmMsgHandle(&msg));
}

int JBXV_ProcLcStmTask(TASK_INFO *)
{
    TaskBegin("VLCM_TASK", "VLCM_Beg", "VLCM task Enter");
    if (JBXVScIsInit(static_cast<int>(kQueueWaitMs)) != 0) {
        VM_LOG_ERR("JBXVScIsInit is error");
        return 0;
    }
    (void)VyraVideoAddInfo();
    if (JBXV_Conf_Initial() != 0u) {
        CONF_FAIL("JBXV_Conf_Initial error.");
    }
    TaskLoop("VLCM_End", "VLCM", "init codec ", "JBXV_VLCMTask enter");
    return 0;
}

// ---- VRMS ----------------------------------------------------------------------------------

namespace {

// Sends a packet with its trailer to the decoder task of the decoder port's processor; the
// buffer is passed on or returned.
void SendToDecoder(uint32_t decPort, void *buffer, uint32_t total, uint32_t *okCnt, uint32_t *failCnt,
                   const char *failText)
{
    JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(decPort);
    if (port == nullptr) {
        ReturnRecv(buffer, total);
        return;
    }
    const uint32_t cpu = ChooseDecCpu(port->pstDecCpuIdArr, buffer, total);
    if (cpu >= kCpuIdButt) {
        ReturnRecv(buffer, total);
        return;
    }
    const int rc = SendToTask(TASKIDX_VRMS, cpu, TASKIDX_VSPR, kMsgToDecode, 0u, buffer, total, kHeapRecv);
    if (rc != 0) {
        ConfInc(*failCnt);
        CONF_FAIL(failText, static_cast<uint32_t>(rc));
        ReturnRecv(buffer, total);
        return;
    }
    ConfInc(*okCnt);
}

}  // namespace

void JBXV_DealRmStmInLoop(uint32_t rmIdx, const uint8_t *buffer, uint32_t length)
{
    JbxvRmTransInfo *r = JbxvRmTrans(rmIdx);
    if (r == nullptr) {
        CONF_FAIL("ulRmTransInfoIdx[%u] is invalid!", rmIdx);
        return;
    }
    if (ConfLoad(r->bLoop) == 0u) {
        return;
    }
    const uint32_t total = length + kJbxvRtpInfoLen;
    const uint32_t heapSize = JBXV_GetHeapSizeByBuffType(kHeapSend);
    void *copy = heapSize >= total ? JBXV_GetBuffer_FuncLine(kHeapSend, total, __func__, __LINE__) : nullptr;
    if (copy == nullptr) {
        CONF_FAIL("Get buffer From Queue(%d)  for Loop Error!", static_cast<int>(kHeapSend));
        JbxvStmCount(kCntHeap3NotGot);
        ConfInc(r->loopFailCnt);
        return;
    }
    JbxvStmCount(kCntHeap3Got);
    auto *bytes = static_cast<uint8_t *>(copy);
    std::memcpy(bytes, buffer, length);
    PutWords(bytes + length, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u);
    const uint32_t chn = ConfLoad(r->ulDstChnNo);
    const uint32_t stm = ConfLoad(r->ulDstStmNo);
    const uint16_t sub = static_cast<uint16_t>(((chn & 0xFFu) << 8) | (stm & 0xFFu));
    const uint32_t rc = JbxvSendMsgtoSWH(kJbxvMsgLocalPacket, sub, copy, total);
    if (rc != 0u) {
        CONF_FAIL("error call JBXV_SendMessage(ulChanNo:%u) ulDstStmNo(%u) ulSubMsgID=0x%x Ret = %u", chn, stm,
                  static_cast<unsigned>(sub), rc);
        ConfInc(r->loopFailCnt);
        return;
    }
    ConfInc(r->loopSendCnt);
}

void JBXV_DealSendRmStmToSP(uint32_t rmIdx, void *buffer, uint32_t length)
{
    if (buffer == nullptr) {
        CONF_FAIL("%s is NULL!", "pBuffer");
        return;
    }
    JbxvRmTransInfo *r = JbxvRmTrans(rmIdx);
    if (r == nullptr) {
        CONF_FAIL("ulRmTransInfoIdx[%u] is invalid!", rmIdx);
        ReturnRecv(buffer, length);
        return;
    }
    if (ConfLoad(r->bSend) == 0u) {
        ReturnRecv(buffer, length);
        return;
    }
    const uint32_t decPort = ConfLoad(r->ulDecPort);
    if (decPort >= JBXV_DEC_PORT_BUTT || JBXV_IsLocalLoop(decPort) != 0u) {
        ReturnRecv(buffer, length);
        JbxvStmCount(kCntRmDropped);
        return;
    }
    auto *bytes = static_cast<uint8_t *>(buffer);
    uint32_t ssrcWord = 0u;
    std::memcpy(&ssrcWord, bytes + 8, sizeof ssrcWord);
    VM_TRACE_DEBUG("recv: recvBuffer ssrc[%u]", ssrcWord);
    PutWords(bytes + length, decPort, 0u, 0u, ssrcWord);
    SendToDecoder(decPort, buffer, length + kJbxvRtpInfoLen, &r->sendCnt, &r->sendFailCnt,
                  "JBXV_SendStmto Stm proc fail ret = %u");
    (void)JBXV_GetStmCountInTime(&g_rmSendWinStart, &g_rmSendWinCount, nullptr);
}

void JBXV_DealCapLcStm(uint32_t encPort, const uint8_t *buffer, uint32_t length)
{
    if (JbxvStmCapIsOn(JBXV_STM_CAP_DEAL_LC_STM) == 0u) {
        return;
    }
    if (buffer == nullptr) {
        CONF_FAIL("%s is NULL!", "pBuffer");
        return;
    }
    CapturePacket(JBXV_STM_CAP_DEAL_LC_STM, kCapLcPortBase + encPort, buffer, length);
}

void JBXV_DealCapRmStm(uint32_t rmIdx, const uint8_t *buffer, uint32_t length)
{
    if (JbxvStmCapIsOn(JBXV_STM_CAP_DEAL_RM_STM) == 0u) {
        return;
    }
    if (buffer == nullptr) {
        CONF_FAIL("%s is NULL!", "pBuffer");
        return;
    }
    const JbxvRmTransInfo *r = JbxvRmTrans(rmIdx);
    if (r == nullptr) {
        CONF_FAIL("ulRmTransInfoIdx[%u] is invalid!", rmIdx);
        return;
    }
    CapturePacket(JBXV_STM_CAP_DEAL_RM_STM, kCapRmPortBase + ConfLoad(r->ulDecPort), buffer, length);
}

void JBXV_DealRmStm(const JBXV_S_MESSAGE *msg)
{
    (void)JBXV_GetStmCountInTime(&g_rmWinStart, &g_rmWinCount, &g_rmPerSecond);
    JbxvStmCount(kCntRmTotal);
    if (msg == nullptr) {
        CONF_FAIL("pstMsg is nullptr!");
        return;
    }
    auto *buffer = reinterpret_cast<uint8_t *>(msg->ulParam1);
    if (buffer == nullptr) {
        CONF_FAIL("pstMsg->ulParam1 is nullptr!");
        return;
    }
    const uint32_t len = msg->ulParam2;
    const uint32_t heapSize = JBXV_GetHeapSizeByBuffType(kHeapRecv);
    // The SSRC and the sequence number are read from the packet: a packet shorter than an RTP
    // header has neither, and the trailer must fit behind the packet in its buffer.
    if (heapSize == 0u || len < kJbxvRtpHeaderLen || static_cast<uint64_t>(len) + kJbxvRtpInfoLen > heapSize) {
        CONF_FAIL("Get rtp packet's Length(%llu) is out of range(%d)!", static_cast<unsigned long long>(len),
                  static_cast<int>(heapSize));
        ReturnRecv(buffer, heapSize != 0u ? heapSize : 1u);
        return;
    }
    const uint32_t srcStm = msg->usSubMsgID & 0xFFu;
    const uint32_t rmIdx = JBXV_GetRmTransInfoIdxByStmNo(srcStm);
    if (rmIdx >= kJbxvRmTransNum) {
        if (srcStm < VIDEO_STREAM_NO_BUTT) {
            CONF_FAIL("Err ulStreamNo=%u ulRmTransInfoIdx=%u", srcStm, kJbxvRmTransNum);
        }
        ReturnRecv(buffer, len);
        JbxvStmCount(kCntRmDropped);
        return;
    }
    JbxvRmTransInfo *r = JbxvRmTrans(rmIdx);
    if (ConfLoad(r->rcvCnt) == 0u) {
        VM_TRACE_INFO("Rcv First stm package From SWHV!Channel:%u!", rmIdx);
        VM_LOG_INFO("Rcv First stm package From SWHV!Channel:%u!", rmIdx);
    }
    ConfInc(r->rcvCnt);
    OsTraceNoteRtp(OS_TRACE_STREAM_IN, buffer, len);
    JBXV_CalcRecvLostRate(rmIdx, buffer, len);
    JBXV_sm_p(&m_stJBXVCapStmSem);
    JBXV_sm_v(&m_stJBXVCapStmSem);
    JBXV_DealCapRmStm(rmIdx, buffer, len);
    if (JBXV_DealCheckRmStmState(rmIdx, buffer, len) != 0u) {
        return;
    }
    JBXV_DealRmStmInLoop(rmIdx, buffer, len);
    JBXV_DealSendRmStmToSP(rmIdx, buffer, len);
}

void JBXV_DealLcLoopStm(const JBXV_S_MESSAGE *msg)
{
    JbxvStmCount(kCntLcLoopMsg);
    if (msg == nullptr) {
        CONF_FAIL("pstMsg is nullptr!");
        return;
    }
    auto *buffer = reinterpret_cast<uint8_t *>(msg->ulParam1);
    if (buffer == nullptr) {
        CONF_FAIL("pstMsg->ulParam1 is nullptr!");
        return;
    }
    const uint32_t len = msg->ulParam2;
    const uint32_t encPort = msg->usSubMsgID & 0xFFu;
    const uint32_t heapSize = JBXV_GetHeapSizeByBuffType(kHeapRecv);
    JbxvLcTransInfo *r = JbxvLcTrans(encPort);
    if (r == nullptr) {
        CONF_FAIL("error ulEncPort=%u", encPort);
        JbxvStmCount(kCntLcLoopBadPort);
        ReturnBuf(buffer, len != 0u ? len : 1u, kHeapRecv, "Return QSDE failed!");
        return;
    }
    if (heapSize == 0u || static_cast<uint64_t>(len) + kJbxvRtpInfoLen > heapSize) {
        CONF_FAIL("pstMsg->ulParam2's Len(%u) is out of range(%d)!", len, static_cast<int>(heapSize));
        ReturnBuf(buffer, heapSize != 0u ? heapSize : 1u, kHeapRecv, "Return QSDE failed!");
        return;
    }
    if (ConfLoad(r->bLoop) == 0u) {
        CONF_FAIL("Local Loop error, not enable !");
        JbxvStmCount(kCntLcLoopDisabled);
        ReturnBuf(buffer, len != 0u ? len : 1u, kHeapRecv, "Return QSDE failed!");
        return;
    }
    const uint32_t decPort = ConfLoad(r->ulDecPort);
    PutWords(buffer + len, decPort, 0u, 0u, 0u);
    SendToDecoder(decPort, buffer, len + kJbxvRtpInfoLen, &r->loopDeliverCnt, &r->loopDeliverFailCnt,
                  "Send Stm to Stmproc Fail !ret = %u");
}

uint32_t JbxvProcRmStmMsgHandle(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CONF_FAIL("%s is NULL!", "pstMsg");
        return 1u;
    }
    switch (msg->usMsgID) {
    case kMsgH323Packet:
    case kMsgH320Packet:
        JBXV_DealRmStm(msg);
        break;
    case kMsgLoopPacket:
        JBXV_DealLcLoopStm(msg);
        break;
    case kMsgWallpaperTick:
        (void)JBXV_DealWallpaperTimerMsg(msg);
        break;
    case kMsgWallpaperFr:
        (void)JBXV_DealWallpaperOutputFrameRateMsg(msg);
        break;
    case kMsgWallpaperState:
        (void)JBXV_DealSetWallpaperDecStateMsg(msg);
        break;
    case kMsgWallpaperPath:
        (void)JBXV_DealWallpaperMsg(msg);
        break;
    default:
        CONF_FAIL("VRMS recv unknown msg 0x%x from task %u.", static_cast<unsigned>(msg->usMsgID),
                  msg->ulSenderTaskIndex);
        break;
    }
    return 0u;
}

int JBXV_ProcRmStmHandler(TagMsgBlock *busMsg)
{
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    if (busMsg == nullptr || ParseSimpleMsg(busMsg, &msg) != 0) {
        CONF_FAIL("failed to parse or adapt message.");
        return 1;
    }
    return static_cast<int>(JbxvProcRmStmMsgHandle(&msg));
}

int JBXV_ProcRmStmTask(TASK_INFO *)
{
    TaskBegin("VRMS_TASK", "VRMS_Beg", "#####JBXV_VRMSTask enter========");
    if (JBXVScIsInit(static_cast<int>(kQueueWaitMs)) != 0) {
        VM_LOG_ERR("JBXVScIsInit is error");
        return 0;
    }
    InitWallpaperTime();
    (void)VyraVideoAddInfo();
    TaskLoop("VRMS_End", "VRMS", "init vrms", "JBXV_VRMSTask enter");
    return 0;
}

void JbxvStmWallpaperTickNeeded()
{
    std::lock_guard<std::mutex> guard(g_wallpaperTickLock);
    if (g_wallpaperTimerId.load() == 0u) {
        InitWallpaperTime();
    }
}

void JbxvStmWallpaperTickIdle(bool (*stillIdle)())
{
    std::lock_guard<std::mutex> guard(g_wallpaperTickLock);
    if (stillIdle == nullptr || stillIdle()) {
        (void)JbxvStmDeleteWallpaperTimer();
    }
}

bool JbxvStmWallpaperTickRunningForTest()
{
    return g_wallpaperTimerId.load() != 0u;
}

int JbxvStmDeleteWallpaperTimer()
{
    const uint32_t id = g_wallpaperTimerId.exchange(0u);
    if (id == 0u) {
        return 1;
    }
    return JBXV_DelTimer(&id) == 0 ? 0 : 1;
}
