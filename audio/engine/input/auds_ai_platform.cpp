// The input task's platform side: aux indexes and the upstream choice, the platform mixer list
// mixed into WA, the record streams of queues 12 and 13, and the device-stream connections.
#include "aud_msg_ids.h"
#include "auds_ai_platform.h"

#include <cstring>

#include "aud_engine_msg.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "auds_ai_internal.h"
#include "auds_aimix.h"
#include "auds_automixer.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "auds_queue.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace audai {
namespace {

constexpr uint32_t kPortMic1 = 0u, kPortAutoMic = 31u, kPortAsr = 61u, kPortWa = 62u;
constexpr uint32_t kInPortIdMin = 0xAA0003E8u, kInPortIdMax = 0xBAFFFFFFu;
constexpr uint32_t kEncPortTop = 0xBBu;
constexpr uint32_t kTypePlatform = 7u, kTypeAutoMixer = 8u;
constexpr uint32_t kAmOutStream = 27u, kAmOutPlatform = 24u;

const uint32_t kFixedAux[AUDAI_AUX_INDEXES] = {kPortMic1, kPortWa, AUDIO_INPORT_HDMI1, AUDIO_INPORT_TYPE_C,
                                               AUDIO_INPORT_OPS, AUDIO_INPORT_CAST, AUDIO_INPORT_TRS1, 46u, 47u};

uint32_t g_mixer[AUDAI_PLATFORM_MIX_MAX];
uint32_t g_mixerCount = 0u;
int16_t g_outBufs[AUDAI_PLATFORM_OUT_BUFS][AUDAI_PLATFORM_OUT_SAMPLES];
uint32_t g_extAec = 0u;
AudPeriodLogRecord g_micQueLog = {500, 0, 0, 0};
uint32_t g_lastMap[3] = {0u, 0u, 0u};

int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

uint32_t FrameLen()
{
    const uint32_t n = Task().format.frameLen.load(std::memory_order_relaxed);
    return n <= 480u ? n : 480u;
}

uint32_t Waiting(uint32_t queue, bool &ok)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    const uint32_t n = AcmQueGetNodeNum(AudGetSysQueMgr(), queue, &err);
    ok = err == ACM_QUE_ERR_UNSET || err == ACM_QUE_OK;
    return n;
}

void MixPlatformInputs()
{
    int16_t *wa = PortBuf(kPortWa);
    const uint32_t len = FrameLen();
    std::memset(wa, 0, static_cast<size_t>(len) * 4u);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    for (uint32_t i = 0; i < g_mixerCount; ++i) {
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(mgr, g_mixer[i], &err, __FILE__, __LINE__);
        if (node == nullptr) {
            continue;
        }
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(node));
        const uint32_t room = AudsGetQueTable()[node->ownerQueue].nodeSize;
        const uint32_t planes = node->channels >= 2u ? 2u : 1u;
        if (node->samples == 384u && node->user1 == 48000u && len == 384u && planes * 384u * 2u <= room) {
            AudSum(wa, wa, s, 384);
            AudSum(wa + len, wa + len, planes == 2u ? s + 384 : s, 384);
        }
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
}

uint32_t PostMono(const int16_t *mono, uint32_t queue)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AI_LOGE("[%s]alloc que node failed, errCode[0x%x]", "AudAISendAuxstreamToAndroid", err);
        return 1u;
    }
    std::memcpy(AcmQueNodePayload(node), mono, 384u * 2u);
    node->channels = 1u;
    node->samples = 384u;
    node->user1 = 48000u;
    const uint32_t ret = AcmQuePost(mgr, node, queue);
    if (ret != ACM_QUE_OK) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        AI_LOGE("[%s]AudPostQueNode failed, queId:%d, ret:%d", "AudAISendAuxstreamToAndroid", static_cast<int>(queue),
                static_cast<int>(ret));
        return 1u;
    }
    return 0u;
}

// The automixer's in-ports are named by the input port number, not by the device's port id.
void MixMap(uint32_t port, uint32_t out, uint32_t connect)
{
    g_lastMap[0] = port;
    g_lastMap[1] = out;
    g_lastMap[2] = connect;
    if (AudAIMixSetMixMap(port, out, connect) != 0) {
        AI_LOGE("[%s]set mix map in[%u] out[%u] connect[%u] failed", "AudAiProcDevStreamConnect", port, out, connect);
    }
}

bool IsEncoderStreamPort(uint32_t outPortId, uint32_t port)
{
    if (outPortId == 0u && port == kPortAutoMic) {
        return true;
    }
    const uint32_t low = outPortId & 0xFFFFu;
    return (outPortId == 0u || outPortId == 1u || (outPortId >> 24u) == kEncPortTop) && low >= 1u && low <= 39u;
}

void SetAsrEnable(uint32_t ch, uint32_t on, uint32_t outPortId)
{
    // The encoder site of the channel carries a speech-recognition stream from now on; the
    // encoder task reads the head type on its own thread.
    AudEncSiteInfo *site = AudEncGetSiteInfo(ch);
    if (site != nullptr) {
        __atomic_store_n(&site->headType, 1u, __ATOMIC_RELAXED);
        __atomic_store_n(&AudAMGetCtx()->isEnableASR, static_cast<uint8_t>(on), __ATOMIC_RELAXED);
    }
    AI_LOGI("set asr enable:%d, outPortId:%d", static_cast<int>(on), static_cast<int>(outPortId));
    (void)Send(kTaskId, TASKIDX_AUDWAKEUP, static_cast<uint16_t>(AUD_MSG_ASR_ENABLE), static_cast<intptr_t>(on),
               static_cast<int32_t>(ch));
}

}  // namespace

void ResetPlatformForTest()
{
    g_mixerCount = 0u;
    g_extAec = 0u;
    std::memset(g_lastMap, 0, sizeof(g_lastMap));
}

}  // namespace audai

using namespace audai;

extern "C" uint32_t AudAiGetAuxPortIdByIndex(uint32_t index)
{
    if (index >= AUDAI_AUX_INDEXES) {
        return AUDIO_INPORT_NONE;
    }
    uint32_t count = 0;
    const AudmUpStreamPort *caps = AudmGetAndroidRemoteCaps(&count);
    if (caps != nullptr && count != 0u) {
        for (uint32_t i = 0; i < count; ++i) {
            if (caps[i].key == index) {
                return caps[i].inport;
            }
        }
        return AUDIO_INPORT_NONE;
    }
    return kFixedAux[index];
}

extern "C" uint32_t AudAiSetUpStreamPortByInput(uint32_t port, uint32_t on)
{
    for (uint32_t i = 0; i < AUDAI_AUX_INDEXES; ++i) {
        if (AudAiGetAuxPortIdByIndex(i) == port) {
            Task().upStreamPort = on != 0u ? i : AUDAI_AUX_NONE;
            return 0u;
        }
    }
    return AUDAI_ERR_NO_AUX;
}

extern "C" uint32_t AudAndroidOutSwitchInport(uint32_t queue, uint32_t on)
{
    for (uint32_t i = 0; i < g_mixerCount; ++i) {
        if (g_mixer[i] == queue) {
            if (on == 0u) {
                g_mixer[i] = g_mixer[--g_mixerCount];
            }
            return 0u;
        }
    }
    if (on == 0u) {
        return 0u;
    }
    if (queue > 406u) {
        return AUDAI_ERR_BAD_QUEUE;
    }
    if (g_mixerCount >= AUDAI_PLATFORM_MIX_MAX) {
        AI_LOGE("[%s]que is full %u", "AudAndroidOutSwitchInport", g_mixerCount);
        return 1u;
    }
    g_mixer[g_mixerCount++] = queue;
    return 0u;
}

extern "C" uint32_t AudAndroidGetMixerCount(void)
{
    return g_mixerCount;
}

extern "C" uint32_t AudAndroidGetOutBufNum(void)
{
    return AUDAI_PLATFORM_OUT_BUFS;
}

extern "C" int16_t *AudAndroidGetOutBuf(uint32_t index)
{
    return index < AUDAI_PLATFORM_OUT_BUFS ? g_outBufs[index] : nullptr;
}

extern "C" void AudAiSetExtAecSwitch(uint32_t on)
{
    g_extAec = on != 0u ? 1u : 0u;
}

extern "C" void AudAISendAuxstreamToAndroid(void)
{
    AiTaskInfo &t = Task();
    bool ok = true;
    if (t.upStreamPort >= AUDAI_AUX_NONE || t.primHalRecordStatue != 1u ||
        Waiting(Q_ANDROID_RECORD_AUX_F, ok) > AUDAI_AUX_QUEUE_CAP || !ok) {
        return;
    }
    MixPlatformInputs();
    if (t.upStreamPort < 1u) {
        return;
    }
    const uint32_t port = AudAiGetAuxPortIdByIndex(t.upStreamPort);
    if (port >= AUDAI_PORT_NUM || (port == AUDIO_INPORT_TRS1 && t.bLineIn3A.load() != 0u)) {
        return;
    }
    const uint32_t len = FrameLen();
    if (len != 384u) {
        return;
    }
    int16_t stereo[768] = {};
    AudSum(stereo, stereo, PortBuf(port), 768);
    if (port == AUDIO_INPORT_TYPE_C && InDevSwitch(port) != 0u) {
        AudSum(stereo, stereo, PortBuf(AUDIO_INPORT_TYPEC2), 768);
        AudSum(stereo, stereo, PortBuf(AUDIO_INPORT_TYPEC3), 768);
    } else if (port == AUDIO_INPORT_OPS && InDevSwitch(port) != 0u) {
        AudSum(stereo, stereo, PortBuf(AUDIO_INPORT_TYPEC2), 768);
    }
    int16_t mono[384];
    AudMixAndGain(mono, stereo, stereo + 384, 384u, AUDAI_UPSTREAM_GAIN);
    if (PostMono(mono, Q_ANDROID_RECORD_AUX_F) != 0u) {
        AI_LOGE("[%s]Auds Send Aux Data To Android failed.", "AudAISendAuxstreamToAndroid");
    }
}

extern "C" void AudAISixMicDataToAndroid(void)
{
    AudAISendAuxstreamToAndroid();
    if (g_extAec == 0u) {
        return;
    }
    bool ok = true;
    const uint32_t waiting = Waiting(Q_ANDROID_RECORD_MIC_RAW_F, ok);
    if (!ok || waiting > AUDAI_MIC_QUEUE_CAP) {
        AudsPeriodLog(&g_micQueLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]AudGetQueNodeNum queErr[0x%x], nodeNum[%d]",
                      "AudAISixMicDataToAndroid", ok ? 0u : 1u, static_cast<int>(waiting));
        return;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_16MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AI_LOGE("[%s]alloc que node failed, errCode[0x%x]", "AudAISixMicDataToAndroid", err);
        return;
    }
    if (AudsGetQueTable()[node->ownerQueue].nodeSize < 6u * 768u) {
        AI_LOGE("[%s]memcpy failed [%d] i[%d]", "AudAISixMicDataToAndroid", -1, 0);
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return;
    }
    auto *d = static_cast<int16_t *>(AcmQueNodePayload(node));
    for (uint32_t m = 0; m < 6u; ++m) {
        const int32_t *stage = MicStaging(m);
        for (uint32_t i = 0; i < 384u; ++i) {
            d[m * 384u + i] = Sat16(stage[i]);
        }
    }
    node->channels = 6u;
    node->samples = 384u;
    node->user1 = 48000u;
    const uint32_t ret = AcmQuePost(mgr, node, Q_ANDROID_RECORD_MIC_RAW_F);
    if (ret != ACM_QUE_OK) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        AI_LOGE("[%s]AudPostQueNode failed, queId:%d, ret:%d", "AudAISixMicDataToAndroid",
                static_cast<int>(Q_ANDROID_RECORD_MIC_RAW_F), static_cast<int>(ret));
    }
}

extern "C" void AudAiProcDevStreamConnect(uint32_t msgId, uint32_t inPortId, uint32_t outPortId)
{
    const uint32_t connect = msgId == AUD_MSG_DEV_STREAM_CONNECT ? 1u : 0u;
    if (inPortId < kInPortIdMin || inPortId > kInPortIdMax) {
        return;
    }
    const AudmDevCapacity *in = AudmGetInDevCapByPortId(inPortId);
    if (in == nullptr) {
        AI_LOGE("get inport[0x%x] caps failed", inPortId);
        return;
    }
    const uint32_t port = in->adaptId;
    if (port >= AUDAI_PORT_NUM) {
        return;
    }
    const int32_t chRaw = AudsGetCodecStreamChannel(outPortId, AUDS_CODEC_DIRECT_ENC);
    const uint32_t ch = chRaw > 0 ? static_cast<uint32_t>(chRaw) : 0u;
    const bool stream = IsEncoderStreamPort(outPortId, port);
    if (port == kPortAsr && stream) {
        SetAsrEnable(ch, connect, outPortId);
    }
    if (port == AUDIO_INPORT_AUX) {
        if (Send(TASKIDX_AUDCTRL, TASKIDX_AUDAO, static_cast<uint16_t>(AUD_MSG_AUX_CONNECT),
                 static_cast<intptr_t>(connect), 0) != 0u) {
            AI_LOGE("send aux connect msg to aotask failed");
        }
    }
    if (stream) {
        MixMap(port, kAmOutStream + ch, connect);
        Port(port).toAm.store(connect, std::memory_order_relaxed);
        AI_LOGI("AI set in:%s to out:%d. enable[%d]", in->devName, static_cast<int>(kAmOutStream + ch),
                static_cast<int>(connect));
        return;
    }
    const AudmDevCapacity *out = AudmGetOutDevCapByPortId(outPortId);
    if (out == nullptr) {
        AI_LOGE("get outport[0x%x] caps failed", outPortId);
        return;
    }
    if ((outPortId == 0u || outPortId >= 0xBB0003E8u) && out->portType != kTypePlatform) {
        ClearQueue(Port(port).inQue);
        AI_LOGI("AI set name[%s] to AO. enable[%u]", in->devName, connect);
    }
    if (out->portType == kTypePlatform) {
        const uint32_t ret = AudAiSetUpStreamPortByInput(port, connect);
        AI_LOGI("set input[%u %s] connect[%u] to android out ret:0x%x", port, in->devName, connect, ret);
    }
    if (out->portType == kTypeAutoMixer) {
        Port(port).toAm.store(connect, std::memory_order_relaxed);
        MixMap(port, kAmOutPlatform, connect);
    }
}

extern "C" void AudAiProcAndroidOutDecodeSource(uint32_t queue, uint32_t on)
{
    const uint32_t ret = AudAndroidOutSwitchInport(queue, on);
    if (ret != 0u) {
        AI_LOGE("swtich[%u] android mixer inport[0x%x] failed, ret:0x%x", on, queue, ret);
    } else {
        AI_LOGI("swtich[%u] android mixer inport[0x%x] success", on, queue);
    }
    const uint32_t up = AudAiSetUpStreamPortByInput(kPortWa, on);
    if (up != 0u) {
        AI_LOGE("set input[%u projection] connect[%u] to android out failed, ret:0x%x", kPortWa, on, up);
    } else {
        AI_LOGI("set input[%u projection] connect[%u] to android out success", kPortWa, on);
    }
}

extern "C" void AudAiDbgGetLastMixMap(uint32_t out[3])
{
    std::memcpy(out, g_lastMap, sizeof(g_lastMap));
}
