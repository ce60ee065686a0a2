// The input-side jitter buffers of AUDAI: stereo frames dressed as internal RTP packets into an
// adaptive buffer per input, one frame out per step, starvation muting, rebuild on request, and
// the UAC stream of another processor mixed into OPS.
#include "auds_ai_ajb.h"

#include <atomic>
#include <cstring>

#include "aud_cap_points.h"
#include "audm_ctrl.h"
#include "audm_msg_record.h"
#include "auds_ai_internal.h"
#include "auds_queue.h"
#include "vyra_audio_common.h"

namespace audai {
namespace {

AudAiAjbInfo g_ajb[AUDAI_AJB_NUM];
AudAiRcvCounters g_rcv;
std::atomic<uint32_t> g_shareDrives{0};
AudPeriodLogRecord g_notReadyLog = {500, 0, 0, 0};

struct QueueRow {
    uint32_t port;
    uint32_t queue;
    uint32_t instance;
};
// The queue-fed instances, in the order the step moves their queues.
const QueueRow kQueueRows[] = {
    {AUDIO_INPORT_HDMI1, 274u, AUDAI_AJB_HDMI1},   {AUDIO_INPORT_ANDROID, 287u, AUDAI_AJB_PRIMHAL},
    {AUDIO_INPORT_TYPE_C, 329u, AUDAI_AJB_TYPEC},  {AUDIO_INPORT_TYPEC2, 330u, AUDAI_AJB_TYPEC2},
    {AUDIO_INPORT_TYPEC3, 331u, AUDAI_AJB_TYPEC3}, {AUDIO_INPORT_OPS, 332u, AUDAI_AJB_OPS},
    {AUDIO_INPORT_SHARE, 335u, AUDAI_AJB_SHARE},
};

void *AjbAlloc(size_t size, const char *file, uint32_t line)
{
    return size > 0xFFFFFFFFu ? nullptr : AudmMallocEx(static_cast<uint32_t>(size), file, line);
}

void AjbFree(void *block, const char *file, uint32_t line)
{
    AudmFreeEx(block, file, line);
}

uint32_t FrameLen()
{
    const uint32_t n = Task().format.frameLen.load(std::memory_order_relaxed);
    return n <= 480u ? n : 480u;
}

bool Ready(const AudAiAjbInfo *info)
{
    return info->handle != nullptr && info->packet != nullptr && info->packetSize != 0u;
}

// The header is written in network byte order: the buffer reads sequence and timestamp that way.
void WriteHeader(uint8_t *h, uint16_t seq, uint32_t ts)
{
    h[0] = 0x80u;
    h[1] = AUDAI_AJB_PT;
    h[2] = static_cast<uint8_t>(seq >> 8u);
    h[3] = static_cast<uint8_t>(seq);
    const uint32_t ssrc = AUDAI_AJB_SSRC;
    for (uint32_t i = 0; i < 4u; ++i) {
        h[4u + i] = static_cast<uint8_t>(ts >> (24u - 8u * i));
        h[8u + i] = static_cast<uint8_t>(ssrc >> (24u - 8u * i));
    }
}

void Starve(AudAiAjbInfo *info, int16_t *out, uint32_t outSize)
{
    info->buffered = 0u;
    info->received = 0u;
    info->starved = 1u;
    std::memset(out, 0, outSize);
}

// Counts an output call: true when the instance has just been found starved.
bool CountOutputCall(AudAiAjbInfo *info, int16_t *out, uint32_t outSize)
{
    info->sinceInput++;
    if (info->sinceInput >= AUDAI_AJB_STARVE_CALLS) {
        Starve(info, out, outSize);
        return true;
    }
    return false;
}

}  // namespace

// Step 6.1: the soft instance's frame added into OPS. The sum saturates: a wrap-around at full
// scale would turn a loud frame into clicks.
void MixSoftAjbIntoOps()
{
    AudAiAjbInfo *soft = &g_ajb[AUDAI_AJB_SOFT];
    if (!Ready(soft)) {
        return;
    }
    int16_t area[AUDAI_AJB_SOFT_AREA] = {};
    AudAiAjbProDataOut(soft, area, sizeof(area));
    int16_t *ops = PortBuf(AUDIO_INPORT_OPS);
    AudSum(ops, ops, area, static_cast<int32_t>(FrameLen() * 2u));
}

// Step 3: every waiting node of the seven queues into its instance.
void MoveQueuesToAjb()
{
    for (const QueueRow &r : kQueueRows) {
        AudAiProcQueToAjb(r.queue, &g_ajb[r.instance]);
    }
}

void NoteShareDrives(uint32_t drives)
{
    g_shareDrives.store(drives != 0u ? 1u : 0u, std::memory_order_relaxed);
}

// Step 4 for a jitter-buffer port: one frame from its instance when it exists. The share's
// capture posts each frame before it drives the step that reads it: while it drives, the frame a
// step is to hand on is there when the step reads, and none is held back against a phase.
void ReadAjbPort(uint32_t queue, uint32_t port)
{
    AudAiAjbInfo *info = AudAiGetAjbOfQueue(queue);
    if (info == nullptr || !Ready(info)) {
        return;
    }
    if (info == &g_ajb[AUDAI_AJB_SHARE]) {
        (void)AcmAjb_SetLocalPaced(info->handle, g_shareDrives.load(std::memory_order_relaxed));
    }
    AudAiAjbProDataOut(info, PortBuf(port), FrameLen() * 4u);
}

void ReleaseAjbOfQueue(uint32_t queue)
{
    AudAiAjbInfo *info = AudAiGetAjbOfQueue(queue);
    if (info != nullptr) {
        AudAiReleaseAjb(info);
        std::memset(info, 0, sizeof(*info));
    }
}

void ResetSoftAjbFade()
{
    g_ajb[AUDAI_AJB_SOFT].received = 0u;
}

// The receiving side of the record another processor sends its UAC channels in.
void RcvCodecCpuData(const uint8_t *data, uint32_t length)
{
    g_rcv.getCodecCPUDataCnt++;
    if (data == nullptr) {
        AI_CHECK_PTR("AudAIRcvDataMsg", "dataBuf");
        return;
    }
    const uint32_t len = FrameLen();
    uint8_t frame[AUDAI_CPU_RECORD_LEN] = {};
    const uint32_t frameBytes = len * 4u;
    const uint32_t copy = length < sizeof(frame) ? length : static_cast<uint32_t>(sizeof(frame));
    std::memcpy(frame, data, copy);
    (void)AudioCapWriteRcvData(64u, Task().format.rateIdx.load(), frame, len * 2u);
    if (length == frameBytes + 8u && length <= sizeof(frame)) {
        uint32_t counter = 0;
        uint32_t marker = 0;
        std::memcpy(&counter, frame + frameBytes, 4u);
        std::memcpy(&marker, frame + frameBytes + 4u, 4u);
        if (marker != AUDAI_CPU_RECORD_END) {
            g_rcv.rcvAiDataBadFixedCnt++;
        }
        if (counter > g_rcv.lastCounter + 1u) {
            g_rcv.rcvAiDataContFailedCnt++;
        }
        g_rcv.lastCounter = counter;
    } else {
        g_rcv.rcvAiDataBadFixedCnt++;
        return;
    }
    if (g_rcv.getCodecCPUDataCnt <= AUDAI_CPU_RECORD_SILENT) {
        std::memset(frame, 0, frameBytes);
    }
    if (InDevSwitch(AUDIO_INPORT_OPS) != 0u) {
        AudAiAjbProDataIn(&g_ajb[AUDAI_AJB_SOFT], frame, frameBytes);
    }
}

void ResetAjbForTest()
{
    AudAiReleaseAllAjb();
    std::memset(&g_rcv, 0, sizeof(g_rcv));
    g_shareDrives.store(0u, std::memory_order_relaxed);
}

}  // namespace audai

using namespace audai;

extern "C" int32_t AudAiAcmInitAjb(AudAiAjbInfo *info)
{
    if (info == nullptr) {
        AI_CHECK_PTR("AudAiAcmInitAjb", "ajbInfo");
        return -1;
    }
    const uint32_t reg = AcmAjb_RegCallback(AjbAlloc, AjbFree, AudmTracePrintf);
    if (reg != ACM_AJB_SUCCESS) {
        AI_LOGE("Ai reg ajb callback failed.");
        return static_cast<int32_t>(reg);
    }
    info->handle = AcmAjb_Create(kRate48k, AudAiAjbDecodeStereoData);
    if (info->handle == nullptr) {
        AI_LOGE("Ai ajb create failed.");
        return -1;
    }
    const uint32_t size = FrameLen() * 4u + AUDAI_AJB_HEADER_LEN;
    info->packet = static_cast<uint8_t *>(AudmMallocEx(size, __FILE__, __LINE__));
    if (info->packet == nullptr) {
        AI_LOGE("ai ajb rtp packet malloc failed.");
        (void)AcmAjb_Delete(info->handle);
        info->handle = nullptr;
        return -1;
    }
    info->packetSize = size;
    info->received = 0u;
    // The shared content is captured on this PC: there is no network jitter to wait out, only the
    // capture's own bursts and stalls, so its buffer holds what the recent worst of them needs and
    // one step's frame beyond, and hands out one step's frame per step (no 10 ms block left half
    // used in the planes). Every other input keeps the adaptive rule.
    if (info == &g_ajb[AUDAI_AJB_SHARE] && AcmAjb_SetLocalSource(info->handle, FrameLen()) != ACM_AJB_SUCCESS) {
        AI_LOGW("Ai ajb share input stays on the adaptive rule.");
    }
    AI_LOGI("Ai ajb create success.");
    return 0;
}

extern "C" int32_t AudAiAjbDecodeStereoData(AcmAjb *object, const uint8_t *payload, uint32_t payloadLen, int16_t *out,
                                            uint32_t *outSamples, uint32_t lost)
{
    (void)object;
    if (out == nullptr || outSamples == nullptr) {
        AI_LOGE("[%s]outSampleNum OR outData is NULL", "AudAiAjbDecodeStereoData");
        return -1;
    }
    const uint32_t len = FrameLen();
    const uint32_t frameBytes = len * 4u;
    *outSamples = len;
    if (payload == nullptr || lost != 0u) {
        std::memset(out, 0, frameBytes);
        return 0;
    }
    if (payloadLen != frameBytes + AUDAI_AJB_HEADER_LEN) {
        AI_LOGE("[%s]acmAjbDecProc got not valid size data:[%d]", "AudAiAjbDecodeStereoData",
                static_cast<int>(payloadLen));
        std::memset(out, 0, frameBytes);
        return -1;
    }
    std::memcpy(out, payload + AUDAI_AJB_HEADER_LEN, frameBytes);
    return 0;
}

extern "C" void AudAiAjbProDataIn(AudAiAjbInfo *info, uint8_t *data, uint32_t size)
{
    if (info == nullptr || data == nullptr) {
        AI_CHECK_PTR("AudAiAjbProDataIn", info == nullptr ? "ajbInfo" : "dataBuf");
        return;
    }
    if (!Ready(info)) {
        AudsPeriodLog(&g_notReadyLog, AUDM_LOG_LEVEL_WARN, __FILE__, __LINE__, "[%s]Ai AJB not ready.",
                      "AudAiAjbProDataIn");
        if (AudAiAcmInitAjb(info) != 0) {
            return;
        }
    }
    const uint32_t frameBytes = info->packetSize - AUDAI_AJB_HEADER_LEN;
    if (size < frameBytes) {
        AI_LOGE("[%s]Memcpy Ai Msc Rcv data failed.[0x%x]", "AudAiAjbProDataIn", size);
        return;
    }
    if (info->received < AUDAI_AJB_FADE_PACKETS) {
        std::memset(data, 0, frameBytes);
    }
    WriteHeader(info->packet, static_cast<uint16_t>(info->sequence), info->timestamp);
    info->sequence = (info->sequence + 1u) & 0xFFFFu;
    info->timestamp += AUDAI_AJB_TS_STEP;
    std::memcpy(info->packet + AUDAI_AJB_HEADER_LEN, data, frameBytes);
    const uint32_t ret = AcmAjb_AddPacket(info->handle, info->packet, info->packetSize);
    if (ret == ACM_AJB_SUCCESS) {
        info->added++;
        info->received++;
        info->sinceInput = 0u;
    } else if (ret == ACM_AJB_REINIT) {
        AI_LOGW("Ajb Fill Data failed, return to reinit.");
        (void)AudAiReInit(info);
    } else {
        AI_LOGI("Ajb Fill Data failed, ret[%d].", static_cast<int>(ret));
    }
}

extern "C" void AudAiAjbProDataOut(AudAiAjbInfo *info, int16_t *out, uint32_t outSize)
{
    if (info == nullptr || out == nullptr) {
        AI_CHECK_PTR("AudAiAjbProDataOut", info == nullptr ? "ajbInfo" : "outBuf");
        return;
    }
    const uint32_t len = FrameLen();
    if (outSize < len * 4u || !Ready(info)) {
        return;
    }
    if (CountOutputCall(info, out, outSize)) {
        return;
    }
    info->starved = 0u;
    if (info->buffered < len) {
        int16_t *pcm = nullptr;
        uint32_t samples = 0;
        const uint32_t ret = AcmAjb_GetData(info->handle, &pcm, &samples);
        if (ret == ACM_AJB_REINIT) {
            AI_LOGW("Ajb Get Data failed, return to reinit.");
            (void)AudAiReInit(info);
            return;
        }
        if (ret != ACM_AJB_SUCCESS || pcm == nullptr) {
            AI_LOGE("[%s]Ajb get data failed. errCode[%d]", "AudAiAjbProDataOut", static_cast<int>(ret));
            return;
        }
        if (samples > AUDAI_AJB_PLANE_SAMPLES - info->buffered) {
            AI_LOGE("[%s]memcpy func falied. ret[%d]", "AudAiAjbProDataOut", -1);
            return;
        }
        std::memcpy(info->left + info->buffered, pcm, samples * 2u);
        std::memcpy(info->right + info->buffered, pcm + samples, samples * 2u);
        info->taken++;
        info->buffered += samples;
    }
    if (info->buffered < len) {
        std::memset(out, 0, len * 4u);
        return;
    }
    std::memcpy(out, info->left, len * 2u);
    std::memcpy(out + len, info->right, len * 2u);
    const uint32_t rest = info->buffered - len;
    std::memmove(info->left, info->left + len, rest * 2u);
    std::memmove(info->right, info->right + len, rest * 2u);
    info->buffered = rest;
    (void)CountOutputCall(info, out, outSize);
}

extern "C" void AudAiReleaseAjb(AudAiAjbInfo *info)
{
    if (info == nullptr) {
        return;
    }
    if (info->handle != nullptr) {
        (void)AcmAjb_Delete(info->handle);
        info->handle = nullptr;
    }
    if (info->packet != nullptr) {
        AudmFreeEx(info->packet, __FILE__, __LINE__);
        info->packet = nullptr;
    }
    std::memset(info->left, 0, sizeof(info->left));
    std::memset(info->right, 0, sizeof(info->right));
    info->packetSize = 0u;
}

extern "C" void AudAiReleaseAllAjb(void)
{
    for (AudAiAjbInfo &a : g_ajb) {
        AudAiReleaseAjb(&a);
        std::memset(&a, 0, sizeof(a));
    }
}

extern "C" int32_t AudAiReInit(AudAiAjbInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    AI_LOGI("[%s]AcmAjb go to reInit AJB.", "AudAiReInit");
    const uint32_t rebuilds = info->rebuilds;
    AudAiReleaseAjb(info);
    std::memset(info, 0, sizeof(*info));
    info->rebuilds = rebuilds;
    if (AudAiAcmInitAjb(info) != 0) {
        AI_LOGE("AcmAjb reInit AJB failed.");
        return -1;
    }
    info->rebuilds++;
    info->received = 0u;
    AI_LOGI("Acm Ajb reInit AJB success.");
    return 0;
}

extern "C" void AudAiProcQueToAjb(uint32_t queue, AudAiAjbInfo *info)
{
    if (info == nullptr) {
        AI_CHECK_PTR("AudAiProcQueToAjb", "ajbInfoPtr");
        return;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    const uint32_t waiting = AcmQueGetNodeNum(mgr, queue, &err);
    for (uint32_t i = 0; i < waiting; ++i) {
        AcmQueNode *node = AcmQueGet(mgr, queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            break;
        }
        const uint32_t bytes = FrameLen() * 4u;
        // Bounded by the node's pool, whatever the frame length.
        const uint32_t room = node->ownerQueue < AUDS_QUE_NUM ? AudsGetQueTable()[node->ownerQueue].nodeSize : 0u;
        if (bytes <= room) {
            AudAiAjbProDataIn(info, static_cast<uint8_t *>(AcmQueNodePayload(node)), bytes);
        }
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
}

extern "C" uint32_t AudAiGetAjbDecodeCnt(AudAiAjbInfo *info)
{
    if (info == nullptr) {
        AI_CHECK_PTR("AudAiGetAjbDecodeCnt", "ajbInfo");
        return 0u;
    }
    uint32_t count = 0;
    if (info->handle == nullptr || AcmAjb_GetDecodeCnt(info->handle, &count) != ACM_AJB_SUCCESS) {
        return 0u;
    }
    return count;
}

extern "C" AudAiAjbInfo *AudAiGetAjbInfo(uint32_t index)
{
    return index < AUDAI_AJB_NUM ? &g_ajb[index] : nullptr;
}

extern "C" AudAiAjbInfo *AudAiGetAjbOfQueue(uint32_t queue)
{
    for (const QueueRow &r : kQueueRows) {
        if (r.queue == queue) {
            return &g_ajb[r.instance];
        }
    }
    return nullptr;
}

extern "C" void AudAiGetRcvCounters(AudAiRcvCounters *out)
{
    if (out != nullptr) {
        *out = g_rcv;
    }
}

extern "C" void AudAiDbgSetInDevSwitch(uint32_t port, uint32_t on)
{
    if (port < AUDAI_PORT_NUM) {
        InDevSwitch(port) = on != 0u ? 1u : 0u;
    }
}
