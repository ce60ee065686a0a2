// The input port table, the equipment records and the frame intake: the callbacks through which
// the input HAL hands over one captured frame at a time on its own threads. Each frame is brought
// to the working rate and cut into working frames (a per-port remainder carries what is left)
// and posted as nodes into the port's input queue.
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "auds_ai_internal.h"
#include "auds_ctrltask.h"
#include "auds_ultrasound.h"
#include "auds_queue.h"
#include "vyra_audio_common.h"

namespace audai {
namespace {

// One row of the port table's fixed part (ports 0..62).
struct PortRow {
    uint32_t first;   // first port of the run
    uint32_t last;    // last port of the run
    uint32_t equip;   // first equipment of the first port
    uint32_t equipStep;
    uint32_t chnnl;
    uint32_t inQue;   // of the first port; the run's ports count up from it
    uint32_t amQue;
    uint32_t aoQue;
    uint32_t micClass;
};

constexpr uint32_t N = AUDAI_NO_QUEUE;

// Runs whose queues count up with the port carry the first port's queues; 407 stays 407.
const PortRow kRows[] = {
    {0, 23, 0, 1, 1, 240, N, 87, 1},    {24, 29, 24, 1, 1, 264, N, 111, 1}, {30, 30, 30, 0, 1, 337, 42, N, 0},
    {31, 31, 31, 0, 1, N, N, N, 1},     {32, 32, 32, 0, 2, 270, 27, 127, 0}, {33, 33, 34, 0, 2, 271, N, N, 0},
    {34, 34, 36, 0, 2, 272, N, N, 0},   {35, 35, 38, 0, 2, 273, 26, 126, 0}, {36, 44, 40, 1, 1, 278, N, 117, 1},
    {45, 48, 50, 2, 2, 274, 28, 128, 0}, {49, 49, 58, 0, 2, 287, 38, 138, 0}, {50, 50, 60, 0, 2, 333, 39, 146, 0},
    {51, 51, 62, 0, 1, 340, 43, 147, 0}, {52, 52, 63, 0, 2, 328, 44, 132, 0}, {53, 53, 65, 0, 2, 329, 32, 142, 0},
    {54, 54, 67, 0, 2, 330, 33, 143, 0}, {55, 55, 69, 0, 2, 331, 34, 144, 0}, {56, 56, 71, 0, 2, 332, 35, 145, 0},
    {57, 57, 73, 0, 2, 334, N, N, 0},   {58, 58, 75, 0, 2, 335, 40, 140, 0}, {59, 59, 77, 0, 2, 336, 41, N, 0},
    {60, 60, 79, 0, 1, 339, N, N, 0},   {61, 61, 80, 0, 1, N, N, N, 1},     {62, 62, 82, 0, 2, N, 24, N, 0},
};

AudAiInputInfo g_ports[AUDAI_PORT_NUM];
uint32_t g_firstEquip[AUDAI_PORT_NUM];
AiEquip g_equips[AUDAI_EQUIP_NUM];
int16_t g_portBuf[AUDAI_PORT_NUM][AUDAI_PORT_SAMPLES];
std::atomic<uint8_t> g_plug[AUDAI_PORT_NUM];
uint8_t g_key[AUDAI_PORT_NUM];
uint8_t g_mute[AUDAI_PORT_NUM];
uint8_t g_inDevSwitch[AUDAI_PORT_NUM];
std::atomic<uint8_t> g_clearNext[AUDAI_PORT_NUM];
int32_t g_micStaging[24][kMaecPlaneSamples];
AiIntake g_intake[AUDAI_PORT_NUM];

uint32_t Step(uint32_t base, uint32_t offset)
{
    return base == N ? N : base + offset;
}

bool HasBitSize2AtStart(uint32_t port)
{
    return (port >= AUDIO_INPORT_HDMI1 && port <= AUDIO_INPORT_HDMI4) || port == AUDIO_INPORT_ANDROID ||
           port == AUDIO_INPORT_CAST || (port >= AUDIO_INPORT_UAC && port <= AUDIO_INPORT_OPS);
}

AcmQueMgr *Mgr()
{
    return AudGetSysQueMgr();
}

// The post-frame actions of one node.
void AfterFrame(uint32_t port, uint32_t drive)
{
    if (port == AUDIO_INPORT_ULTRA_MIC) {
        AudAiUltraSwitch &u = Task().ultraInfo;
        const AudsUltraInfo *ultra = AudsUltraGetInfo();
        if (u.scanActive.load(std::memory_order_relaxed) != 0u ||
            u.inspectActive.load(std::memory_order_relaxed) != 0u ||
            u.detectActive.load(std::memory_order_relaxed) != 0u ||
            (ultra != nullptr && (ultra->scanActive.load() != 0u || ultra->inspectActive.load() != 0u))) {
            (void)Send(kTaskId, TASKIDX_AUDULTRASOUND, static_cast<uint16_t>(AUD_MST_SET_ULTRASOUND_DETECT), 0, 0);
        } else {
            ClearQueue(kQueUltraMic);
        }
        return;
    }
    if (drive != 0u) {
        AIAdaptDriveAI();
    }
}

// A node of the 10 ms pool with the frame header set; null when the pool is empty.
AcmQueNode *TakeNode(uint32_t samples, uint32_t channels)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Mgr(), kPoolRaw10ms, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return nullptr;
    }
    node->samples = samples;
    node->channels = channels;
    node->user1 = kWorkRateHz;
    return node;
}

uint32_t NodeCapacity()
{
    return AudsGetQueTable()[kPoolRaw10ms].nodeSize;
}

uint32_t PostOrReturn(AcmQueNode *node, uint32_t queue)
{
    if (AcmQuePost(Mgr(), node, queue) != ACM_QUE_OK) {
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        return AUDAI_HAL_BAD_PARAM;
    }
    return AUDAI_HAL_OK;
}

// A frame of a port lost at the intake is logged where it is lost, with its cause and the count so
// far: the first loss and then one in every kLossLogEvery (a second of frames), so that a consumer
// that fell behind or a pool run dry shows in the log without a line for every 10 ms.
constexpr uint32_t kLossLogEvery = 100u;

bool LogThisLoss(std::atomic<uint32_t> &counter, uint32_t *count)
{
    *count = counter.fetch_add(1u, std::memory_order_relaxed) + 1u;
    return *count == 1u || *count % kLossLogEvery == 0u;
}

void NoteNoNode(uint32_t port)
{
    uint32_t n = 0;
    if (LogThisLoss(g_intake[port].lostNoNode, &n)) {
        AI_LOGE("[%s]port[%u] frame lost: the 10 ms pool has no node, %u lost so far", "AIAdaptPutFrame", port, n);
    }
}

// Posts a working frame to the port's queue; a full queue loses it (logged as above).
uint32_t PostFrame(uint32_t port, AcmQueNode *node, uint32_t queue)
{
    const uint32_t ret = PostOrReturn(node, queue);
    uint32_t n = 0;
    if (ret != AUDAI_HAL_OK && LogThisLoss(g_intake[port].lostFull, &n)) {
        AI_LOGE("[%s]port[%u] frame lost: queue[%u] full, %u lost so far", "AIAdaptPutFrame", port, queue, n);
    }
    return ret;
}

// HDMI1/2 keep at most four frames waiting: true when the new one is to be dropped.
bool HdmiFull(uint32_t queue)
{
    if (queue != 274u && queue != 275u) {
        return false;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    const uint32_t n = AcmQueGetNodeNum(Mgr(), queue, &err);
    if (err != ACM_QUE_OK) {
        AI_LOGE("[%s]get quenode num failed, ret:0x%x", "AIAdaptLimitHdmiQue", err);
        return false;
    }
    return n > 4u;
}

// The working frame length of the frame's length enum at the working rate.
uint32_t DirectPath(uint32_t port, const uint8_t *data, uint32_t channels, uint32_t bytes, uint32_t drive)
{
    const uint32_t len = Task().format.frameLen;
    const uint32_t plane = (len <= 480u && bytes < 5u) ? len * bytes : 0u;
    if (plane == 0u || channels * plane > NodeCapacity()) {
        return AUDAI_HAL_SRC_FAILED;
    }
    AcmQueNode *node = TakeNode(len, channels);
    if (node == nullptr) {
        NoteNoNode(port);
        return AUDAI_HAL_SRC_FAILED;
    }
    std::memcpy(AcmQueNodePayload(node), data, static_cast<size_t>(channels) * plane);
    const uint32_t queue = Port(port).inQue;
    if (HdmiFull(queue)) {
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        AfterFrame(port, drive);
        return AUDAI_HAL_OK;
    }
    const uint32_t ret = PostFrame(port, node, queue);
    AfterFrame(port, drive);
    return ret;
}

// Cuts a frame of n samples per channel (planar, stride n) into working frames.
uint32_t Reframe(uint32_t port, const uint8_t *data, uint32_t n, uint32_t channels, uint32_t bytes, uint32_t drive)
{
    AiIntake &in = g_intake[port];
    const uint32_t f = Task().format.frameLen;
    // What is kept belongs to the format it came in; another format starts afresh.
    if (in.remainder != 0u && (in.remChannels != channels || in.remBytes != bytes)) {
        in.remainder = 0u;
    }
    if (f == 0u || f * bytes * channels > NodeCapacity() || n + in.remainder == 0u) {
        return AUDAI_HAL_SRC_FAILED;
    }
    const uint32_t total = n + in.remainder;
    const uint32_t whole = total / f;
    const uint32_t rest = total % f;
    uint32_t used = 0;  // samples per channel of the incoming frame consumed
    for (uint32_t k = 0; k < whole; ++k) {
        AcmQueNode *node = TakeNode(f, channels);
        if (node == nullptr) {
            AI_CHECK_PTR(__FUNCTION__, "queHead");
            NoteNoNode(port);
            return AUDAI_HAL_SRC_FAILED;
        }
        auto *out = static_cast<uint8_t *>(AcmQueNodePayload(node));
        const uint32_t kept = (k == 0u) ? in.remainder : 0u;
        const uint32_t fresh = f - kept;
        for (uint32_t c = 0; c < channels; ++c) {
            uint8_t *dst = out + static_cast<size_t>(c) * f * bytes;
            if (kept != 0u) {
                std::memcpy(dst, in.remBuf + static_cast<size_t>(c) * kept * bytes, static_cast<size_t>(kept) * bytes);
            }
            std::memcpy(dst + static_cast<size_t>(kept) * bytes,
                        data + (static_cast<size_t>(c) * n + used) * bytes, static_cast<size_t>(fresh) * bytes);
        }
        if (kept != 0u) {
            in.remainder = 0u;
        }
        used += fresh;
        // Posted before the step it drives is asked for: the step's thread may run the moment it
        // is woken, and a frame not yet in its queue then would be missing from that step (a
        // jitter buffer that holds nothing back makes a frame up for it).
        const uint32_t posted = PostFrame(port, node, Port(port).inQue);
        AfterFrame(port, drive);
        if (posted != AUDAI_HAL_OK) {
            return AUDAI_HAL_BAD_PARAM;
        }
    }
    // What is left: the incoming frame's tail, behind whatever is still kept (no whole frame).
    const uint32_t keptBefore = in.remainder;
    const uint32_t tail = n - used;
    if (static_cast<uint64_t>(rest) * channels > AUDAI_REMAINDER_SAMPLES || keptBefore + tail != rest) {
        // The remainder store cannot hold it: drop it and start the next frame aligned.
        AI_LOGW("[%s]remainder of port[%u] dropped, rest[%u] channels[%u]", __FUNCTION__, port, rest, channels);
        in.remainder = 0u;
        return AUDAI_HAL_OK;
    }
    if (tail != 0u) {
        uint8_t moved[AUDAI_REMAINDER_SAMPLES * 4u];
        for (uint32_t c = 0; c < channels; ++c) {
            uint8_t *dst = moved + static_cast<size_t>(c) * rest * bytes;
            if (keptBefore != 0u) {
                std::memcpy(dst, in.remBuf + static_cast<size_t>(c) * keptBefore * bytes,
                            static_cast<size_t>(keptBefore) * bytes);
            }
            std::memcpy(dst + static_cast<size_t>(keptBefore) * bytes,
                        data + (static_cast<size_t>(c) * n + used) * bytes, static_cast<size_t>(tail) * bytes);
        }
        std::memcpy(in.remBuf, moved, static_cast<size_t>(channels) * rest * bytes);
    }
    in.remainder = rest;
    in.remChannels = channels;
    in.remBytes = bytes;
    return AUDAI_HAL_OK;
}

}  // namespace

AudAiInputInfo &Port(uint32_t port)
{
    return g_ports[port];
}

AiEquip &Equip(uint32_t id)
{
    return g_equips[id];
}

int16_t *PortBuf(uint32_t port)
{
    return g_portBuf[port];
}

std::atomic<uint8_t> &Plug(uint32_t port)
{
    return g_plug[port];
}

uint8_t &Key(uint32_t port)
{
    return g_key[port];
}

uint8_t &Mute(uint32_t port)
{
    return g_mute[port];
}

uint8_t &InDevSwitch(uint32_t port)
{
    return g_inDevSwitch[port];
}

std::atomic<uint8_t> &ClearNext(uint32_t port)
{
    return g_clearNext[port];
}

int32_t *MicStaging(uint32_t mic)
{
    return g_micStaging[mic];
}

void RecalcGain(uint32_t equip, int32_t appliedDb)
{
    AiEquip &e = g_equips[equip];
    const float sum = static_cast<float>(e.dftGain) + static_cast<float>(appliedDb) + e.adaptGain;
    e.gainVal = AudioGetGainValQ13(static_cast<float>(static_cast<int32_t>(sum)));
}

void InitPortTable()
{
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        AudAiInputInfo &e = g_ports[p];
        e.port = 0u;
        e.bUsed.store(0u, std::memory_order_relaxed);
        // Ports without a row carry no audio: they have no queues (0 would name a real queue).
        e.inQue = N;
        e.toAm.store(0u, std::memory_order_relaxed);
        e.amQue = N;
        e.toAo.store(0u, std::memory_order_relaxed);
        e.aoQue = N;
        e.reserved = 0u;
        e.bitSize.store(HasBitSize2AtStart(p) ? 2u : 0u, std::memory_order_relaxed);
        e.chnnl.store(0u, std::memory_order_relaxed);
        e.micClass = 0u;
        g_firstEquip[p] = 0u;
        g_plug[p].store(0u, std::memory_order_relaxed);
        g_key[p] = 1u;
        g_mute[p] = 0u;
        g_inDevSwitch[p] = 0u;
        g_clearNext[p].store(0u, std::memory_order_relaxed);
    }
    for (const PortRow &r : kRows) {
        for (uint32_t p = r.first; p <= r.last; ++p) {
            const uint32_t i = p - r.first;
            AudAiInputInfo &e = g_ports[p];
            e.port = p;
            e.inQue = Step(r.inQue, i);
            e.amQue = Step(r.amQue, i);
            e.aoQue = Step(r.aoQue, i);
            e.chnnl.store(r.chnnl, std::memory_order_relaxed);
            e.micClass = r.micClass;
            g_firstEquip[p] = r.equip + i * r.equipStep;
        }
    }
    g_ports[62].port = AUDIO_INPORT_AUX;
    g_ports[AUDIO_INPORT_ANDROID].bUsed.store(1u, std::memory_order_relaxed);
    g_ports[AUDIO_INPORT_ANDROID].toAo.store(1u, std::memory_order_relaxed);
    std::memset(g_portBuf, 0, sizeof(g_portBuf));
    std::memset(g_micStaging, 0, sizeof(g_micStaging));
    for (uint32_t q = 0; q < AUDAI_EQUIP_NUM; ++q) {
        AiEquip &e = g_equips[q];
        e.bEnable.store(1u, std::memory_order_relaxed);
        e.bInsert.store(0u, std::memory_order_relaxed);
        e.bGainEnable = 0u;
        e.userGain = 0;
        e.dftGain = (q >= 40u && q <= 48u) ? 6 : 0;
        e.adaptGain = 0.0f;
        e.level.vol = AudVolInfo{};
        e.level.vol.frames = 5u;
        e.level.dBu.store(-61, std::memory_order_relaxed);
        e.level.display.store(0u, std::memory_order_relaxed);
        e.level.checkData = 0u;
        RecalcGain(q, 0);
    }
}

void ReleaseIntake()
{
    for (AiIntake &in : g_intake) {
        if (in.src != nullptr) {
            AcmSrc_Delete(in.src);
        }
        in.src = nullptr;
        in.srcRate = 0u;
        in.srcChannels = 0u;
        in.remainder = 0u;
        in.remChannels = 0u;
        in.remBytes = 0u;
        in.lostNoNode.store(0u, std::memory_order_relaxed);
        in.lostFull.store(0u, std::memory_order_relaxed);
    }
}

}  // namespace audai

using namespace audai;

extern "C" AudAiInputInfo *AudAiGetInputInfoTable(void)
{
    return g_ports;
}

extern "C" uint32_t AudAiGetInputMapId(uint32_t port)
{
    return port < AUDAI_PORT_NUM ? g_firstEquip[port] : AUDAI_EQUIP_NUM;
}

extern "C" uint32_t AudAiGetInputChnNum(uint32_t port, uint32_t *out)
{
    if (port >= AUDAI_PORT_NUM || out == nullptr) {
        return AUDAI_ERR_PARAM;
    }
    *out = g_ports[port].chnnl.load(std::memory_order_relaxed);
    return 0u;
}

extern "C" uint32_t AudAiGetInputQueId(uint32_t port)
{
    return port < AUDAI_PORT_NUM ? g_ports[port].inQue : AUDAI_NO_QUEUE;
}

extern "C" uint32_t AudAiGetAuxPortId(void)
{
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        if (g_ports[p].inQue == Q_AI_SHARE_F) {
            return p;
        }
    }
    return AUDIO_INPORT_NONE;
}

extern "C" int32_t AIAdaptAIMapConctrl(uint32_t port, uint32_t kind, uint32_t value)
{
    AI_LOGI("[%s]input dev[%u] type[%u] switch[%d]", __FUNCTION__, port, kind, static_cast<int>(value));
    if (port >= AUDAI_PORT_NUM) {
        return 1;
    }
    AudAiInputInfo &e = g_ports[port];
    switch (kind) {
        case 0:
            e.bUsed.store(value, std::memory_order_relaxed);
            break;
        case 1:
            e.toAm.store(value, std::memory_order_relaxed);
            break;
        case 2:
            e.toAo.store(value, std::memory_order_relaxed);
            break;
        default:
            break;
    }
    return 0;
}

extern "C" void AIAdaptDriveAI(void)
{
    AudSerMsg msg = {};
    msg.uwMsgID = static_cast<uint16_t>(AUD_MSG_AI_WRITE);
    if (AudsMscBroadcastMsg(TASKIDX_AUDHALAI, kTaskId, &msg, 0u) != 0u) {
        Task().driveFailures.fetch_add(1u, std::memory_order_relaxed);
    }
}

extern "C" int32_t AIAdaptPutFrame(const AiPutFrameInfo *frame)
{
    if (frame == nullptr) {
        return static_cast<int32_t>(AUDAI_HAL_NULL);
    }
    const uint32_t port = frame->inPort;
    if (port >= AUDAI_PORT_NUM) {
        AI_LOGE("[%s]inputType[%d],frameLen[%d],channel[%d],bitPerSample[%d],sampleRate[%d]", __FUNCTION__,
                static_cast<int>(port), static_cast<int>(frame->frameLenIdx), static_cast<int>(frame->channel),
                static_cast<int>(frame->bytesPerSample), static_cast<int>(frame->sampleRateIdx));
        return static_cast<int32_t>(AUDAI_HAL_BAD_PARAM);
    }
    if (g_ports[port].bUsed.load(std::memory_order_relaxed) != 1u) {
        return static_cast<int32_t>(AUDAI_HAL_PORT_UNUSED);
    }
    const uint32_t channels = frame->channel;
    const uint32_t bytes = frame->bytesPerSample;
    const uint32_t n = AudGetFrameSampleNum(frame->sampleRateIdx, frame->frameLenIdx);
    // Three channels at most (a port buffer holds 3 x 480 samples), 2- or 4-byte samples, a plane
    // that fits the HAL's channel stride and a frame that fits the work buffer.
    const bool bad = frame->frameLenIdx > 2u || frame->sampleRateIdx > 7u || channels < 1u ||
                     channels > AUDAI_MAX_CHANNELS || (bytes != 2u && bytes != 4u) || frame->data == nullptr ||
                     n == 0u || n * bytes > AUDAI_HAL_PLANE_BYTES || channels * n * bytes > AUDAI_WORK_BYTES ||
                     (frame->sampleRateIdx != Task().format.rateIdx && bytes != 2u);
    if (bad) {
        AI_LOGE("[%s]inputType[%d],frameLen[%d],channel[%d],bitPerSample[%d],sampleRate[%d]", __FUNCTION__,
                static_cast<int>(port), static_cast<int>(frame->frameLenIdx), static_cast<int>(channels),
                static_cast<int>(bytes), static_cast<int>(frame->sampleRateIdx));
        return static_cast<int32_t>(AUDAI_HAL_BAD_PARAM);
    }
    // AIAdaptInputSrcData: the planes packed behind each other, then brought to the working rate.
    alignas(8) uint8_t work[AUDAI_WORK_BYTES];
    const auto *src = static_cast<const uint8_t *>(frame->data);
    for (uint32_t c = 0; c < channels; ++c) {
        std::memcpy(work + static_cast<size_t>(c) * n * bytes, src + static_cast<size_t>(c) * AUDAI_HAL_PLANE_BYTES,
                    static_cast<size_t>(n) * bytes);
    }
    const uint8_t *planes = work;
    uint32_t samples = n;
    const uint32_t workRate = Task().format.rateIdx;
    if (frame->sampleRateIdx != workRate) {
        AiIntake &in = g_intake[port];
        // A converter keeps per-channel state for the rate it was made for: another rate or
        // channel count gets a new one.
        if (in.src != nullptr && (in.srcRate != frame->sampleRateIdx || in.srcChannels != channels)) {
            AcmSrc_Delete(in.src);
            in.src = nullptr;
            in.remainder = 0u;
        }
        if (in.src == nullptr) {
            in.src = AcmSrc_Create(channels, frame->sampleRateIdx, workRate, 10u, 2u);
            if (in.src == nullptr) {
                AI_LOGE("[%s]Create Resample Failed! inputType[0x%x]", "AIAdaptInputSrcData", port);
                AI_LOGE("[%s]SRC_FAILED 0 srcRet 0x%x", __FUNCTION__, AUDAI_HAL_SRC_FAILED);
                return static_cast<int32_t>(AUDAI_HAL_SRC_FAILED);
            }
            in.srcRate = frame->sampleRateIdx;
            in.srcChannels = channels;
        }
        void *out = nullptr;
        uint32_t outSamples = 0;
        const uint32_t ret = AcmSrc_Process(in.src, work, n, channels, frame->sampleRateIdx, &out, &outSamples, workRate);
        if (ret != 0u || out == nullptr || outSamples == 0u || channels * outSamples * 2u > AUDAI_WORK_BYTES) {
            AI_LOGE("[%s]SampleRate cast from %d To %d Failed! ret[0x%x]", "AIAdaptInputSrcData",
                    static_cast<int>(frame->sampleRateIdx), static_cast<int>(workRate), ret);
            AI_LOGE("[%s]SRC_FAILED 0 srcRet 0x%x", __FUNCTION__, AUDAI_HAL_SRC_FAILED);
            return static_cast<int32_t>(AUDAI_HAL_SRC_FAILED);
        }
        planes = static_cast<const uint8_t *>(out);
        samples = outSamples;
    }
    g_ports[port].bitSize.store(bytes, std::memory_order_relaxed);
    g_ports[port].chnnl.store(channels, std::memory_order_relaxed);
    if (port == AUDIO_INPORT_SHARE) {
        NoteShareDrives(frame->isDriver);
    }
    if (frame->frameLenIdx == Task().format.frameIdx) {
        const uint32_t ret = DirectPath(port, planes, channels, bytes, frame->isDriver);
        if (ret == AUDAI_HAL_SRC_FAILED) {
            AI_LOGE("[%s]SRC_FAILED 1 srcRet 0x%x", __FUNCTION__, ret);
            AfterFrame(port, frame->isDriver);
        }
        return static_cast<int32_t>(ret);
    }
    const uint32_t ret = Reframe(port, planes, samples, channels, bytes, frame->isDriver);
    if (ret != AUDAI_HAL_OK) {
        AI_LOGE("[%s]SRC_FAILED 2 srcRet 0x%x", __FUNCTION__, ret);
    }
    return static_cast<int32_t>(ret);
}

extern "C" uint32_t AudAiDbgGetEquip(uint32_t equip, int32_t *userGain, int32_t *gainVal, uint32_t *bEnable,
                                     uint32_t *bInsert)
{
    if (equip >= AUDAI_EQUIP_NUM) {
        return 1u;
    }
    const AiEquip &e = g_equips[equip];
    if (userGain != nullptr) {
        *userGain = e.userGain;
    }
    if (gainVal != nullptr) {
        *gainVal = e.gainVal;
    }
    if (bEnable != nullptr) {
        *bEnable = e.bEnable.load();
    }
    if (bInsert != nullptr) {
        *bInsert = e.bInsert.load();
    }
    return 0u;
}

extern "C" uint32_t AudAiDbgGetPortFlags(uint32_t port, uint32_t *plug, uint32_t *key, uint32_t *mute)
{
    if (port >= AUDAI_PORT_NUM) {
        return 1u;
    }
    if (plug != nullptr) {
        *plug = g_plug[port].load();
    }
    if (key != nullptr) {
        *key = g_key[port];
    }
    if (mute != nullptr) {
        *mute = g_mute[port];
    }
    return 0u;
}

extern "C" uint32_t AudAiDbgGetPortFrame(uint32_t port, int16_t *out, uint32_t count)
{
    if (port >= AUDAI_PORT_NUM || out == nullptr || count > AUDAI_PORT_SAMPLES) {
        return 1u;
    }
    std::memcpy(out, g_portBuf[port], static_cast<size_t>(count) * 2u);
    return 0u;
}
