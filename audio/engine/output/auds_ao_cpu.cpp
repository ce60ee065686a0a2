// Output frames handed from one processor's output task to the master output processor's: the
// slot frame of a slave's HDMI and USB-audio ports (library callback 14) and the plug-in PC
// stream written to the virtual device (library callback 23). Both travel as data messages to
// AUDAO of the master processor, whose handlers take them into its port buffers and queues. The
// library calls both from its own threads; the switches they read are single atomic words.
#include <atomic>
#include <cstring>

#include "aud_cap_points.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "auds_ao_internal.h"
#include "auds_ctrltask.h"

namespace audao {
namespace {

constexpr uint32_t kPortHdmi1L = 17u;
constexpr uint32_t kPortHdmi1R = 18u;
constexpr uint32_t kPortUacL = 31u;
constexpr uint32_t kHdmiBytes = 768u;   // one 384-sample channel
constexpr uint32_t kUacBytes = 960u;    // one 480-sample buffer
constexpr uint32_t kOpsHalfBytes = 960u;
constexpr uint32_t kOpsStreamType = 16u;
constexpr uint32_t kOutDevOps = 4u;
constexpr uint32_t kCapOpsPoint = 63u;

AudPeriodLogRecord g_masterLog = {500, 0, 0, 0};
AudPeriodLogRecord g_opsLog = {500, 0, 0, 0};
std::atomic<uint32_t> g_uacDataSendCount{0u};  // written by the library's virtual-device thread

void PutU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// 16-bit samples into little-endian bytes.
void PutSamples(uint8_t *dst, const int16_t *src, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes / 2u; ++i) {
        const uint16_t v = static_cast<uint16_t>(src[i]);
        dst[2u * i] = static_cast<uint8_t>(v);
        dst[2u * i + 1u] = static_cast<uint8_t>(v >> 8);
    }
}

uint32_t SendToMasterAo(uint16_t msgId, uint8_t *frame, uint32_t bytes, AudPeriodLogRecord *log)
{
    AudSerMsg msg = {};
    msg.uwMsgID = msgId;
    msg.sdwParam1 = reinterpret_cast<intptr_t>(frame);
    msg.sdwParam2 = static_cast<int32_t>(bytes);
    const uint32_t ret = AudSerAsynTransferBigDataMsg(AudsGetMasterCpuId(), kTaskId, kTaskId, &msg);
    if (ret != 0u) {
        AudsPeriodLog(log, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]Send Data Msg To Master Ao Task Ctrl Failed! ",
                      msgId == AUDS_MSG_SLOT_DATA ? "AudAoSendDataToMasterCpu" : "AudAoSendDataToOps");
    }
    return ret;
}

}  // namespace

void ResetCpuFrames()
{
    g_uacDataSendCount.store(0u);
}

}  // namespace audao

using namespace audao;

extern "C" int32_t AudAoSendDataToMasterCpu(const AoOutDataInfo *rec)
{
    if (rec == nullptr) {
        AO_CHECK_PTR("AudAoSendDataToMasterCpu", "outData");
        return static_cast<int32_t>(AUDAO_HAL_NULL);
    }
    const int16_t *hdmiL = rec->outDataPtr[kPortHdmi1L];
    const int16_t *hdmiR = rec->outDataPtr[kPortHdmi1R];
    const int16_t *uac = rec->outDataPtr[kPortUacL];
    if (hdmiL == nullptr || hdmiR == nullptr || uac == nullptr) {
        AO_LOGE("[%s]memcpy_s ret check Failed! err [%d]", "AudAoSendDataToMasterCpu", -1);
        return static_cast<int32_t>(AUDAO_HAL_COPY);
    }
    static uint8_t frame[AUDAO_SLOT_FRAME_BYTES];
    PutSamples(frame, hdmiL, kHdmiBytes);
    PutSamples(frame + kHdmiBytes, hdmiR, kHdmiBytes);
    PutSamples(frame + 2u * kHdmiBytes, uac, kUacBytes);
    PutSamples(frame + 2u * kHdmiBytes + kUacBytes, uac, kUacBytes);
    if (SendToMasterAo(static_cast<uint16_t>(AUDS_MSG_SLOT_DATA), frame, sizeof(frame), &g_masterLog) != 0u) {
        return static_cast<int32_t>(AUDAO_HAL_SEND);
    }
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

extern "C" void AudAoSendDataToOps(uint32_t count, const int16_t *data, uint32_t channels)
{
    const AoInfo &t = Info();
    const CtrlState &c = t.ctrl;
    if (c.opsPermSwitch.load() == 0u || t.wakeUpStatus.load() == 0u || c.opsPlugState.load() == 0u ||
        c.uacOutStreamState.load() == 0u || c.outSwitchByType[kOutDevOps].load() == 0u) {
        return;
    }
    if (data == nullptr) {
        AO_CHECK_PTR("AudAoSendDataToOps", "data");
        return;
    }
    uint64_t bytes = static_cast<uint64_t>(count) * channels * 2u;
    bytes = bytes > kOpsHalfBytes ? kOpsHalfBytes : bytes;
    (void)AudioCapWriteRcvData(kCapOpsPoint, kRate48k, data, bytes < 768u ? static_cast<uint32_t>(bytes) : 768u);
    static uint8_t frame[AUDAO_OPS_FRAME_BYTES];
    std::memset(frame, 0, sizeof(frame));
    PutSamples(frame, data, static_cast<uint32_t>(bytes));
    PutSamples(frame + kOpsHalfBytes, data, static_cast<uint32_t>(bytes));
    PutU32(frame + 2u * kOpsHalfBytes, g_uacDataSendCount.fetch_add(1u, std::memory_order_relaxed));
    PutU32(frame + 2u * kOpsHalfBytes + 4u, AUDAO_OPS_MARKER);
    (void)SendToMasterAo(static_cast<uint16_t>(AUDS_MSG_SOFT_UP_DATA), frame, sizeof(frame), &g_opsLog);
}

extern "C" void AudAoVirtualIoStream(uint32_t streamType, const int16_t *samples, uint32_t channels,
                                     uint32_t samplesPerChannel)
{
    if (streamType == kOpsStreamType) {
        AudAoSendDataToOps(samplesPerChannel, samples, channels);
    }
}

extern "C" void AudGetUacStreamInfo(AudAoUacStreamInfo *info)
{
    if (info == nullptr) {
        return;
    }
    const AoInfo &t = Info();
    info->stateReceived = t.ctrl.uacStateReceived.load(std::memory_order_relaxed);
    info->streamState = t.ctrl.uacOutStreamState.load(std::memory_order_relaxed);
    info->uacDataSendCount = g_uacDataSendCount.load(std::memory_order_relaxed);
}
