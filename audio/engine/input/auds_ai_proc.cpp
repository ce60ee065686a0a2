// The processing step of AUDAI: the per-port buffers are cleared and filled from the input
// queues, the shared-content stream is held back while it starts, gains, key switches, levels
// and the microphone mute are applied, and copies go to the output matrix, the automixer, the
// voice-processing task, the line-in mixer and the ultrasound detector.
#include <chrono>
#include <cstring>

#include "aud_engine_msg.h"
#include "apa_d_api.h"
#include "aud_msg_ids.h"
#include "audm_xml_apa.h"
#include "auds_apa.h"
#include "auds_ultrasound.h"
#include "audm_xml_cfg.h"
#include "aud_ser_comm.h"
#include "auds_ai_internal.h"
#include "auds_ai_platform.h"
#include "auds_beamform.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "iae_api.h"
#include "vyra_audio_common.h"

namespace audai {
namespace {

// Counted in successful AuxRun calls since the last restart. AuxProcessShare tests runs < 20 after
// processing, so the step that brings the count to 20 is the first one heard. Failed runs do not
// count, so a failing processor keeps the stream silent.
constexpr uint32_t kAuxRunsBeforeOutput = 20u;
// SendDataToCodec3ACpu counts up to this before it sends: calls 1 to 61 only raise the counter,
// and call 62 finds it at 61 and sends the first record.
constexpr uint32_t kCrossCpuSkipSteps = 61u;

AcmQueMgr *Mgr()
{
    return AudGetSysQueMgr();
}

uint32_t FrameLen()
{
    return Task().format.frameLen;
}

void ClearPlanes(uint32_t port, uint32_t planes)
{
    // A plane is one channel's frame of 16-bit samples, and the planes of a port lie back to back.
    // Two planes of 480 samples make 960 samples, or 1920 bytes. The cap keeps a large frame
    // length or plane count from writing past the port buffer.
    const uint32_t n = FrameLen() * planes;
    std::memset(PortBuf(port), 0, static_cast<size_t>(n <= AUDAI_PORT_SAMPLES ? n : AUDAI_PORT_SAMPLES) * 2u);
}

// The frame area of a port: one frame length of 4 bytes.
void ClearFrameArea(uint32_t port)
{
    ClearPlanes(port, 2u);
}

void ClearAtStart()
{
    // Runs before the queues are read, so a cleared port whose queue gives nothing this step
    // carries silence instead of repeating its last frame.
    AiTaskInfo &t = Task();
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        // The exchange takes the request and resets it in one operation. A request that arrives
        // during the clearing below stays set and is served by the next step.
        if (ClearNext(p).exchange(0u, std::memory_order_relaxed) != 0u) {
            ClearPlanes(p, AUDAI_MAX_CHANNELS);
        }
    }
    ClearFrameArea(AUDIO_INPORT_SHARE);
    ClearFrameArea(AUDIO_INPORT_BYOM);
    ClearFrameArea(AUDIO_INPORT_ULTRA_MIC);
    if (t.primHalPlayStatue != 0u) {
        ClearFrameArea(AUDIO_INPORT_ANDROID);
        ClearFrameArea(AUDIO_INPORT_CAST);
    }
    if (Plug(AUDIO_INPORT_OPS).load(std::memory_order_relaxed) != 0u) {
        ClearFrameArea(AUDIO_INPORT_OPS);
    }
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        const uint32_t e = AudAiGetInputMapId(p);
        // The map can give an id outside the equipment table, so the range is checked before Equip
        // is indexed.
        if (e < AUDAI_EQUIP_NUM && Equip(e).bInsert.load(std::memory_order_relaxed) != 0u) {
            ClearFrameArea(p);
        }
    }
}

bool KeepsThreeQueued(uint32_t port)
{
    return (port >= AUDIO_INPORT_MICARR1_1 && port <= AUDIO_INPORT_MICARR3_3) ||
           (port >= AUDIO_INPORT_TRS1 && port <= AUDIO_INPORT_TRS3);
}

int32_t Le32(const uint8_t *b)
{
    // Assembling the value byte by byte needs no alignment and does not depend on the processor's
    // byte order. The widening to uint32_t comes before the shift so that a high top byte does not
    // shift into a sign bit. The bytes FE FF FF FF give -2.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8u) |
                                (static_cast<uint32_t>(b[2]) << 16u) | (static_cast<uint32_t>(b[3]) << 24u));
}

void CopyNode(uint32_t port, AcmQueNode *node)
{
    // The node stays the caller's: no path here gives it back. A frame that fails the checks
    // leaves the port buffer as it was at the start of the step. Microphone frames may go to two
    // places, the staging area in full width and the port buffer in 16 bits.
    AudAiInputInfo &e = Port(port);
    const uint32_t len = FrameLen();
    const uint32_t bits = e.bitSize.load(std::memory_order_relaxed);
    uint32_t ch = e.chnnl.load(std::memory_order_relaxed);
    const auto *data = static_cast<const uint8_t *>(AcmQueNodePayload(node));
    // The capacity of the queue that owns the node limits how much is read from the payload,
    // whatever the port's format settings claim.
    const uint32_t room = AudsGetQueTable()[node->ownerQueue].nodeSize;
    // The 24 queues from Q_AI_MIC1_F map one to one to staging slots, so Q_AI_MIC1_F + 5 fills
    // slot 5. FillMaecBeamPlanes reads these slots later in the step. A frame shorter than a
    // voice-processing plane leaves its slot unchanged.
    if (e.inQue >= Q_AI_MIC1_F && e.inQue < Q_AI_MIC1_F + 24u && len >= kMaecPlaneSamples) {
        int32_t *stage = MicStaging(e.inQue - Q_AI_MIC1_F);
        if (bits == 4u && kMaecPlaneSamples * 4u <= room) {
            for (uint32_t i = 0; i < kMaecPlaneSamples; ++i) {
                stage[i] = Le32(data + 4u * i);
            }
        } else if (bits == 2u && kMaecPlaneSamples * 2u <= room) {
            const auto *s = reinterpret_cast<const int16_t *>(data);
            for (uint32_t i = 0; i < kMaecPlaneSamples; ++i) {
                // Widened without scaling, which matches the 4-byte case, where the value is also
                // a sign-extended 16-bit sample.
                stage[i] = s[i];
            }
        }
    }
    // Bytes per channel, with zero marking a format the port buffer does not take. A frame of 480
    // samples at 2 bytes gives 960, so a stereo node must have room for 1920 bytes.
    const uint32_t plane = (len > 480u || bits > 4u) ? 0u : len * bits;
    // A port buffer holds three channels of the longest frame: the intake never lets more in.
    if (ch > AUDAI_MAX_CHANNELS) {
        ch = AUDAI_MAX_CHANNELS;
    }
    // The product is formed in 64 bits so that it cannot wrap to a small number and pass the test.
    if (plane == 0u || static_cast<uint64_t>(ch) * plane > room) {
        AI_LOGE("[%s]AudProAIData memcpy Failed  inputEquipID[%d], ret[%d]", "AudAIGetDataFromQue",
                static_cast<int>(port), -1);
        return;
    }
    int16_t *buf = PortBuf(port);
    if (bits == 4u) {
        // A 4-byte sample is a 16-bit value sign-extended: its low 16 bits are the sample.
        for (uint32_t i = 0; i < ch * len; ++i) {
            // Dropping the upper half loses nothing for such a sample: 0xFFFFFF38 is -200, and its
            // low half 0xFF38 is also -200 as int16_t.
            buf[i] = static_cast<int16_t>(static_cast<uint16_t>(Le32(data + 4u * i) & 0xFFFF));
        }
    } else {
        std::memcpy(buf, data, static_cast<size_t>(ch) * plane);
    }
}

void FillFromQueues()
{
    const bool beam = AudmGetBeamFormEnable() != 0u;
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        // A port takes at most one queued node per step, so a queue that is filled faster than the
        // step runs grows here and is not drained.
        AudAiInputInfo &e = Port(p);
        if (e.bUsed.load(std::memory_order_relaxed) != 1u || e.inQue == AUDAI_NO_QUEUE ||
            e.chnnl.load(std::memory_order_relaxed) == 0u) {
            continue;
        }
        // The ultrasound microphone's queue is the ultrasound task's: a node the step took from it
        // was a frame the detector never read, a hole in its window that no log showed, and the
        // longer the detector waited for a processor the more frames the step took.
        if (e.inQue == kQueUltraMic) {
            continue;
        }
        // Jitter-buffered ports are served by ReadAjbPort and skip the direct read below.
        // ProcessStep calls MoveQueuesToAjb before this function.
        if (IsJitterQueue(e.inQue)) {
            ReadAjbPort(e.inQue, p);
            continue;
        }
        if (beam && KeepsThreeQueued(p)) {
            uint32_t err = ACM_QUE_ERR_UNSET;
            // Three nodes stay behind while beamforming is on: with 4 waiting one is taken and 3
            // remain, and with 3 waiting the port is skipped and keeps what the start of the step
            // left in its buffer.
            if (AcmQueGetNodeNum(Mgr(), e.inQue, &err) <= 3u) {
                continue;
            }
        }
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(Mgr(), e.inQue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            continue;
        }
        // CopyNode reports no result, so the node is returned right after it on success and
        // failure alike. Without the return the pool would run out of nodes.
        CopyNode(p, node);
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
    }
}

constexpr int32_t kAuxMixGain = 5799;  // about -3 dB on each channel
// Also the distance between the planes of a reference node: its second channel starts at sample
// 384.
constexpr uint32_t kAuxBlock = 384u;
// Room for eight blocks of 384. One run adds at most 768 samples, a quarter of it.
constexpr uint32_t kAuxFifo = 3072u;

int16_t Sat16(float v)
{
    // The limits are tested before the cast because converting a float outside the int16_t range
    // is undefined. Values inside are cut towards zero: 12.9 becomes 12 and -12.9 becomes -12.
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(v);
}

// One run of the processor on a block of 384 microphone samples and the reference planes.
void AuxRun(AiAux &a, const float *mic, const float *ref0, const float *ref1)
{
    // The processor takes its input as three planes in a row: microphone, first reference, second
    // reference.
    float in[kAuxBlock * 3u];
    std::memcpy(in, mic, kAuxBlock * sizeof(float));
    std::memcpy(in + kAuxBlock, ref0, kAuxBlock * sizeof(float));
    std::memcpy(in + 2u * kAuxBlock, ref1, kAuxBlock * sizeof(float));
    float out[768];
    float count = 0.0f;
    // A failed run adds nothing to the FIFO and does not raise the run count.
    if (AuxProcess(a.handle, in, 1u, out, &count) != 0) {
        a.failures++;
        AI_LOGE("[%s]AuxProcess fail", "AudAuxApaRun");
        return;
    }
    a.runs++;
    // The sample count comes back as a float. Zero or less means no output, and the next line
    // limits it to what the out array holds.
    uint32_t n = count > 0.0f ? static_cast<uint32_t>(count) : 0u;
    n = n > 768u ? 768u : n;
    // A full FIFO takes nothing: what does not fit is dropped.
    const uint32_t room = kAuxFifo - a.fifoCount;
    n = n > room ? room : n;
    for (uint32_t i = 0; i < n; ++i) {
        a.fifo[a.fifoCount + i] = Sat16(out[i]);
    }
    a.fifoCount += n;
}

// The processor for the wanted reference channel count, made or remade when that count changes.
bool AuxHandle(AiAux &a, uint32_t want)
{
    const uint8_t dnn = AudApaGetDnnRes();
    // The processor is kept while the channel count stays the same. A changed DNN setting is
    // passed to the running one, which avoids a rebuild and the state lost with it.
    if (a.handle != 0u && a.refChannels == want) {
        if (a.param != dnn) {
            a.param = dnn;
            uint32_t setting = a.param;
            (void)AuxControl(a.handle, 1u, &setting);
        }
        return true;
    }
    if (a.handle != 0u) {
        (void)AuxDel(a.handle);
        a.handle = 0u;
    }
    a.handle = AuxCreate(1u, want);
    // The handle is 0 after a failed create, so the next step fails the reuse test above and tries
    // again.
    if (a.handle == 0u) {
        AI_LOGE("Aux apahandle create failed.");
        return false;
    }
    a.refChannels = want;
    a.param = dnn;
    uint32_t setting = a.param;
    (void)AuxControl(a.handle, 1u, &setting);
    return true;
}

void AuxProcessShare()
{
    AiTaskInfo &t = Task();
    AiAux &a = t.aux;
    const uint32_t len = FrameLen();
    int16_t *share = PortBuf(AUDIO_INPORT_SHARE);
    // Holds 480 samples. AuxStage calls this function only for frames up to that length.
    int16_t mono[480];
    // The two share planes are mixed to one channel for processing, and the result is written back
    // to both, so the processed share is the same left and right.
    AudMixAndGain(mono, share, share + len, len, kAuxMixGain);
    for (uint32_t i = 0; i < len; ++i) {
        a.mic[i] = mono[i];
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *ref = AcmQueGet(Mgr(), kQueRefAux, &err, __FILE__, __LINE__);
    if (ref != nullptr) {
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(ref));
        // Both counts are limited to what a.ref takes this step: two planes and one frame length.
        const uint32_t ch = ref->channels < 2u ? ref->channels : 2u;
        const uint32_t n = ref->samples < len ? ref->samples : len;
        for (uint32_t c = 0; c < ch; ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                a.ref[c][i] = s[c * kAuxBlock + i];
            }
        }
        a.refRcv++;
        (void)AcmQueReturn(Mgr(), ref, __FILE__, __LINE__);
    } else {
        a.refMiss++;
        // With no reference this step the planes are zeroed, so the processor does not get the
        // previous step's reference a second time.
        for (uint32_t c = 0; c < a.refChannels && c < 2u; ++c) {
            std::memset(a.ref[c], 0, sizeof(a.ref[c]));
        }
    }
    // A change of work mode changes the wanted count between 1 and 2, and AuxHandle then deletes
    // the processor and makes a new one.
    const uint32_t want = t.enAIWorkMode.load(std::memory_order_relaxed) != 0u ? 2u : 1u;
    if (!AuxHandle(a, want)) {
        AI_LOGE("[%s]AudAuxApaHandleCreate failed", "AudAuxApaProcess");
        return;
    }
    if (len == kAuxBlock) {
        AuxRun(a, a.mic, a.ref[0], a.ref[1]);
    } else {
        // Other frame lengths run on whole 384-sample blocks gathered across steps.
        std::memcpy(a.accMic + a.accPos, a.mic, len * sizeof(float));
        std::memcpy(a.accRef + a.accPos, a.ref[0], len * sizeof(float));
        a.accPos += len;
        uint32_t head = 0;
        static const float kZero[kAuxBlock] = {};
        // With frames of 480 samples the remainder grows by 96 each step: 480 runs once and leaves
        // 96, then 576 leaves 192, 672 leaves 288, and 768 runs twice and leaves 0. Four steps
        // make five runs.
        while (a.accPos - head >= kAuxBlock) {
            AuxRun(a, a.accMic + head, a.accRef + head, kZero);
            head += kAuxBlock;
        }
        // When no block was complete head is 0, and source and destination are the same memory.
        // memmove allows that, memcpy does not.
        std::memmove(a.accMic, a.accMic + head, (a.accPos - head) * sizeof(float));
        std::memmove(a.accRef, a.accRef + head, (a.accPos - head) * sizeof(float));
        a.accPos -= head;
    }
    // A frame is taken from the FIFO only when it is there in full. A shorter rest stays for a
    // later step, and this step's share is silent.
    if (a.fifoCount >= len) {
        std::memcpy(share, a.fifo, len * 2u);
        std::memcpy(share + len, a.fifo, len * 2u);
        std::memmove(a.fifo, a.fifo + len, (a.fifoCount - len) * 2u);
        a.fifoCount -= len;
    } else {
        ClearFrameArea(AUDIO_INPORT_SHARE);
    }
    ApaComDebugLogInt16Ap(share, len, "Auxbuf_0.pcm");
    // Until the processor has settled the stream stays silent.
    if (a.runs < kAuxRunsBeforeOutput) {
        ClearFrameArea(AUDIO_INPORT_SHARE);
    }
}

// The shared-content stream while it starts: with its voice processing configured, processed and
// held back until the processor has run often enough. It is not silenced for its first steps:
// the switch turns on once the share's capture has delivered for a while (51 reads), so a silent
// start would cut a hole of its length into sound already on its way to the device, the start
// of what the PC plays at the share's start.
void AuxStage()
{
    AiTaskInfo &t = Task();
    // The exchange consumes the request, so one SetAuxStream call restarts the counters once. It
    // stands before the on/off test, so a stop resets them too. Emptying the FIFO and the gathered
    // blocks keeps sound from before the restart out of the new stream.
    if (t.auxRestart.exchange(0u) != 0u) {
        t.auxSteps = 0u;
        t.auxRuns = 0u;
        t.aux.runs = 0u;
        t.aux.fifoCount = 0u;
        t.aux.accPos = 0u;
    }
    if (t.auxStream.load() == 0u) {
        return;
    }
    t.auxSteps++;
    if (t.auxapaenable != 0u && FrameLen() <= 480u) {
        AuxProcessShare();
    }
}

void GainStage()
{
    AiTaskInfo &t = Task();
    const uint32_t len = FrameLen();
    // With muteMode at 1 the ports below USB1 are not visited, so neither their gain nor their key
    // switch is applied.
    for (uint32_t p = (t.muteMode == 1u ? static_cast<uint32_t>(AUDIO_INPORT_USB1) : 0u); p < AUDAI_PORT_NUM; ++p) {
        AudAiInputInfo &e = Port(p);
        const uint32_t ch = e.chnnl.load(std::memory_order_relaxed);
        if (e.bUsed.load(std::memory_order_relaxed) != 1u || ch < 1u) {
            continue;
        }
        for (uint32_t c = 0; c < ch && c < AUDAI_MAX_CHANNELS; ++c) {
            // Channel c of a port has its own equipment entry, c places after the port's mapped
            // id. The second channel of a port mapped to 10 uses entry 11. Once an id passes the
            // table, the later channels would too, hence the break.
            const uint32_t q = AudAiGetInputMapId(p) + c;
            if (q >= AUDAI_EQUIP_NUM) {
                break;
            }
            AiEquip &eq = Equip(q);
            int32_t gain = eq.gainVal;
            if (q == AUDIO_INPORT_SOFT_MIC && eq.bGainEnable == 0u) {
                gain = AUDIO_GAIN_UNITY;
            }
            // In micArrayMode 1 the array ports pass even with their key off, but the equipment
            // entry must still be enabled.
            const bool arrayPass = p >= AUDIO_INPORT_MICARR1_1 && p <= AUDIO_INPORT_MICARR3_3 && t.micArrayMode == 1u;
            int16_t *plane = PortBuf(p) + static_cast<size_t>(c) * len;
            if (eq.bEnable.load(std::memory_order_relaxed) != 0u && (Key(p) != 0u || arrayPass)) {
                AudDigitGain(plane, static_cast<int32_t>(len), gain);
            } else {
                // A switched-off channel is silenced in place. The port is still sent on, so its
                // readers keep getting frames of zeros.
                std::memset(plane, 0, static_cast<size_t>(len) * 2u);
            }
        }
    }
}

void LevelStage()
{
    // Measured after GainStage and before MuteStage: the levels include gain and key switches, and
    // still show a microphone that the mute silences afterwards.
    const uint32_t len = FrameLen();
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        AudAiInputInfo &e = Port(p);
        const uint32_t ch = e.chnnl.load(std::memory_order_relaxed);
        for (uint32_t c = 0; c < ch && c < AUDAI_MAX_CHANNELS; ++c) {
            const uint32_t q = AudAiGetInputMapId(p) + c;
            if (q >= AUDAI_EQUIP_NUM) {
                break;
            }
            AiLevel &lv = Equip(q).level;
            if (e.bUsed.load(std::memory_order_relaxed) == 1u) {
                (void)AudVolumeCalc(&lv.vol, PortBuf(p) + static_cast<size_t>(c) * len, len);
                lv.dBu = static_cast<int32_t>(lv.vol.level);
                lv.display = lv.vol.bars;
            } else {
                // An unused port gets a fixed low level and an empty display, otherwise its meter
                // would stay at the last value measured.
                lv.dBu = -61;
                lv.display = 0u;
            }
        }
    }
}

void MuteStage()
{
    AiTaskInfo &t = Task();
    // muteMode 1 turns this stage off altogether, even with the microphone mute on.
    if (t.bMicMute.load(std::memory_order_relaxed) == 0u || t.muteMode == 1u) {
        return;
    }
    auto muteIf = [](uint32_t p) {
        AudAiInputInfo &e = Port(p);
        if (e.bUsed.load(std::memory_order_relaxed) == 1u && Mute(p) != 0u) {
            ClearPlanes(p, e.chnnl.load(std::memory_order_relaxed) <= AUDAI_MAX_CHANNELS
                               ? e.chnnl.load(std::memory_order_relaxed)
                               : AUDAI_MAX_CHANNELS);
        }
    };
    for (uint32_t p = AUDIO_INPORT_HDMI1; p < AUDAI_PORT_NUM; ++p) {
        muteIf(p);
    }
    // The ports from TRS1 to RCA join the mute only while lineInType is zero.
    if (t.lineInType.load(std::memory_order_relaxed) == 0u) {
        for (uint32_t p = AUDIO_INPORT_TRS1; p <= AUDIO_INPORT_RCA; ++p) {
            muteIf(p);
        }
    }
}

// AudAISendChnToQue: the planes of one port's frame as a node of the 10 ms pool.
uint32_t SendChnToQue(const int16_t *src, uint32_t queue, uint32_t channels, uint32_t rateHz, uint32_t bitSize)
{
    // The arguments are checked before a node is taken, so this exit has nothing to give back.
    if (rateHz > 48000u || queue > 406u || src == nullptr || channels > AUDAI_MAX_CHANNELS) {
        return AUDAI_ERR_PARAM;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Mgr(), kPoolRaw10ms, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUDAI_ERR_NO_NODE;
    }
    const uint32_t len = FrameLen();
    if (bitSize < 5u && len <= 480u) {
        // The size is 2 bytes per sample whatever bitSize says, because the port buffers already
        // hold 16-bit samples. Stereo at 480 samples copies 1920 bytes.
        std::memcpy(AcmQueNodePayload(node), src, static_cast<size_t>(channels) * len * 2u);
    }
    node->samples = len;
    node->channels = channels;
    node->user1 = rateHz;
    node->user2 = Task().frameTag;
    // A posted node belongs to the queue and must not be touched again. When the post fails it is
    // still ours and has to go back to the pool.
    if (AcmQuePost(Mgr(), node, queue) != ACM_QUE_OK) {
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        return AUDAI_ERR_POST;
    }
    return 0u;
}

uint32_t SendPort(uint32_t p, uint32_t queue)
{
    AudAiInputInfo &e = Port(p);
    return SendChnToQue(PortBuf(p), queue, e.chnnl.load(std::memory_order_relaxed), kWorkRateHz,
                        e.bitSize.load(std::memory_order_relaxed));
}

void SendDataToAO()
{
    const AiTaskInfo &t = Task();
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        AudAiInputInfo &e = Port(p);
        // The port's own mute flag stops the copy here, also in muteMode 1, where MuteStage leaves
        // the buffer as it is.
        if (e.bUsed.load(std::memory_order_relaxed) == 0u || e.toAo.load(std::memory_order_relaxed) == 0u ||
            e.aoQue == AUDAI_NO_QUEUE || Mute(p) != 0u) {
            continue;
        }
        uint32_t err = ACM_QUE_ERR_UNSET;
        // A reader that falls behind loses new frames instead of gaining delay: with 3 waiting
        // this frame goes in as the fourth, with 4 waiting it is dropped. If the count cannot be
        // read, the error is logged and the frame is sent anyway.
        const uint32_t waiting = AcmQueGetNodeNum(Mgr(), e.aoQue, &err);
        if (err != ACM_QUE_OK) {
            AI_LOGE("[%s]get ao matrix que node num for input[%u] failed, ret:0x%x", "AudAISendDataToAO", p, err);
        } else if (waiting > 3u) {
            continue;
        }
        // The microphones' output-matrix inputs carry the beams instead when so configured.
        const uint32_t beam = e.aoQue - Q_MIC01_AO_MATRIX_F;
        if (t.beamSendToAo != 0u && e.aoQue >= Q_MIC01_AO_MATRIX_F && beam < AUD_BF_MAX_BEAMS) {
            (void)SendChnToQue(BeamOut16(beam), e.aoQue, e.chnnl.load(std::memory_order_relaxed), kWorkRateHz,
                               e.bitSize.load(std::memory_order_relaxed));
            continue;
        }
        (void)SendPort(p, e.aoQue);
    }
}

// Timer messages sent to the automixer and not yet reported as taken. DriveAM raises it,
// AudAiAmStepTaken lowers it and AudAiAmStepsClear empties it.
std::atomic<uint32_t> g_amStepsQueued{0};

void DriveAM()
{
    // The port frames are queued before the timer message goes out, so the automixer finds this
    // step's data when it wakes.
    for (uint32_t p = 0; p < AUDAI_PORT_NUM; ++p) {
        AudAiInputInfo &e = Port(p);
        if (e.bUsed.load(std::memory_order_relaxed) == 1u && Mute(p) == 0u &&
            e.toAm.load(std::memory_order_relaxed) == 1u && e.amQue != AUDAI_NO_QUEUE) {
            (void)SendPort(p, e.amQue);
        }
    }
    const AudmXmlCfg *cfg = AudmGetXmlCfg();
    if (cfg->sclient == 0) {
        return;
    }
    // In this mode the soft microphone's first plane goes straight to kQueApaOut. If no node is
    // free or the post fails, the function ends and no timer message is sent for this step.
    if (cfg->apaRunMode != 0) {
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(Mgr(), kPoolMaec, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return;
        }
        std::memcpy(AcmQueNodePayload(node), PortBuf(AUDIO_INPORT_SOFT_MIC), static_cast<size_t>(FrameLen()) * 2u);
        node->samples = FrameLen();
        node->channels = 1u;
        if (AcmQuePost(Mgr(), node, kQueApaOut) != ACM_QUE_OK) {
            (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
            return;
        }
    }
    // Counted before it is sent: the automixer may take it at once.
    g_amStepsQueued.fetch_add(1u);
    const uint32_t ret = Send(kTaskId, TASKIDX_AUDAM, static_cast<uint16_t>(AUD_MSG_AM_PRO_DATA_TIMER), 0, 0);
    if (ret != 0u) {
        // Takes back the count made before the send. No reader will report a message that did not
        // go out, and the count would stay one too high.
        AudAiAmStepTaken();
        AI_LOGE("[%s]AI Snd Msg To AM failed,ret[0x%x]", "AudAIDriveAM", ret);
    }
}

void WidenPlane(int32_t *dst, const int16_t *src, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        // The value keeps its 16-bit scale: 1000 stays 1000 and is not shifted into the upper
        // half.
        dst[i] = src[i];
    }
}

// The beams replace the single microphones on the way to voice processing: beam k in plane k,
// its reference in plane 19 + k when wanted, and the switched-on microphones of the beamformer's
// input in planes 34..57 at 5/2.
template <typename Plane>
void FillMaecBeamPlanes(Plane plane)
{
    const AiTaskInfo &t = Task();
    // With the beam algorithm off no beam or reference is copied, but the microphone planes
    // further down are still filled.
    const uint32_t beams = t.format.bBeamAlg.load(std::memory_order_relaxed) != 0u ? BeamCount() : 0u;
    for (uint32_t k = 0; k < beams; ++k) {
        std::memcpy(plane(k), BeamOut32(k), kMaecPlaneSamples * 4u);
        if (t.beamNeedRef != 0u) {
            std::memcpy(plane(kMaecBeamRefPlane + k), BeamRef32(k), kMaecPlaneSamples * 4u);
        }
    }
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (apa == nullptr) {
        return;
    }
    for (uint32_t m = 0; m < AUD_BF_MAX_MICS; ++m) {
        if (apa->channelPresent[kMaecInnerMicPlane + m] == 0u) {
            continue;
        }
        const int32_t *stage = MicStaging(m);
        int32_t *dst = plane(kMaecInnerMicPlane + m);
        for (uint32_t i = 0; i < kMaecPlaneSamples; ++i) {
            // Worked in 64 bits because five times a large 32-bit sample overflows, and multiplied
            // first to keep the half: 3 gives 15 / 2 = 7, while 5 / 2 on its own would be 2 and
            // give 6. The next line limits the result to the 32-bit range.
            const int64_t v = static_cast<int64_t>(stage[i]) * 5 / 2;
            dst[i] = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
        }
    }
}

void FillMaecNode(int32_t *planes)
{
    AiTaskInfo &t = Task();
    const uint32_t len = FrameLen();
    // Every plane starts silent: planes this step does not write must not carry an old frame.
    std::memset(planes, 0, static_cast<size_t>(kMaecPlanes) * kMaecPlaneSamples * 4u);
    auto plane = [planes](uint32_t i) { return planes + static_cast<size_t>(i) * kMaecPlaneSamples; };
    const uint32_t n = len < kMaecPlaneSamples ? len : kMaecPlaneSamples;
    // The port and beam planes are filled only when the frame length equals the plane length. For
    // other lengths just planes 58 and 59 carry sound and the rest stay silent.
    if (len == kMaecPlaneSamples) {
        WidenPlane(plane(6), PortBuf(AUDIO_INPORT_MIC1), n);
        WidenPlane(plane(7), PortBuf(AUDIO_INPORT_MIC1), n);
        const bool lineIn = t.bLineIn3A.load(std::memory_order_relaxed) != 0u &&
                            t.lineInType.load(std::memory_order_relaxed) != 0u;
        if (lineIn) {
            WidenPlane(plane(8), PortBuf(AUDIO_INPORT_TRS1), n);
            // The second channel of a port starts one frame length after the first.
            WidenPlane(plane(9), PortBuf(AUDIO_INPORT_TRS1) + len, n);
            WidenPlane(plane(32), PortBuf(AUDIO_INPORT_RCA), n);
            WidenPlane(plane(33), PortBuf(AUDIO_INPORT_RCA) + len, n);
        }
        for (uint32_t a = 0; a < 3u; ++a) {
            if (t.bMicArrLink[a] != 0u) {
                for (uint32_t k = 0; k < 3u; ++k) {
                    // Array a and microphone k share one offset on both sides: a = 1, k = 2 reads
                    // port AUDIO_INPORT_MICARR1_1 + 5 and writes plane 15.
                    WidenPlane(plane(10u + 3u * a + k), PortBuf(AUDIO_INPORT_MICARR1_1 + 3u * a + k), n);
                }
            }
        }
        for (uint32_t u = 0; u < 6u; ++u) {
            WidenPlane(plane(25u + u), PortBuf(AUDIO_INPORT_USB1 + u), n);
        }
        // Called after the ports are widened because the plane ranges can meet: beam k goes to
        // plane k, so a seventh beam replaces the MIC1 copy in plane 6.
        FillMaecBeamPlanes(plane);
    }
    // These two are written for every frame length. A shorter frame fills the first n samples and
    // leaves the rest of the plane silent.
    WidenPlane(plane(58), PortBuf(AUDIO_INPORT_SOFT_MIC), n);
    WidenPlane(plane(59), PortBuf(AUDIO_INPORT_SCO), n);
}

void SendDataToAPA()
{
    AiTaskInfo &t = Task();
    const uint32_t ao = AoStepCounter();
    const uint32_t steps = t.ulAIProCnt.load(std::memory_order_relaxed);
    // Within the first two steps, if the output side has counted further than this one, the
    // references queued so far are dropped and nothing is sent. Step 1 against an output count of
    // 3 ends here.
    if (steps < ao && steps <= 2u) {
        ClearQueue(kQueRef3A);
        ClearQueue(kQueRefAux);
        return;
    }
    // Nothing is sent either while the output side is not ahead and has made fewer than 10 steps:
    // step 5 against output count 4 waits, step 5 against 7 goes on.
    if (steps >= ao && ao < 10u) {
        return;
    }
    const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
    if (cpu == nullptr || cpu->maec == 0) {
        return;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(Mgr(), kPoolMaec, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    FillMaecNode(static_cast<int32_t *>(AcmQueNodePayload(node)));
    node->user2 = steps;
    node->channels = kMaecPlanes;
    node->samples = kMaecPlaneSamples;
    node->user1 = kWorkRateHz;
    if (AcmQuePost(Mgr(), node, kQueMaecIn) != ACM_QUE_OK) {
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        return;
    }
    const uint32_t ret = Send(kTaskId, TASKIDX_AUDMAEC, static_cast<uint16_t>(AUD_MSG_AI_DATA),
                              static_cast<intptr_t>(AudsGetLocalCpuId()), 0);
    // The node is already in kQueMaecIn and stays there when the message fails, so it is not
    // returned here.
    if (ret != 0u) {
        AI_LOGE("[%s]Post Timer Msg To Maec Failed! ret[0x%x]", "AudAISendDataToAPA", ret);
    }
}

void SendLineInToAm()
{
    AiTaskInfo &t = Task();
    // With bLineIn3A set, FillMaecNode puts the line inputs into planes 8, 9, 32 and 33 instead.
    // This test keeps the same sound from also reaching the mixer directly.
    if (t.lineInType.load(std::memory_order_relaxed) == 0u || t.bLineIn3A.load(std::memory_order_relaxed) != 0u) {
        return;
    }
    // One plugged USB port is enough to stop the line-in copy.
    for (uint32_t p = AUDIO_INPORT_USB1; p <= AUDIO_INPORT_USB6; ++p) {
        if (Plug(p).load(std::memory_order_relaxed) != 0u) {
            return;
        }
    }
    // The order matters: SendPort runs only for a port in use, so the error below means a failed
    // send and not an idle port.
    if (Port(AUDIO_INPORT_TRS1).bUsed.load(std::memory_order_relaxed) != 0u &&
        SendPort(AUDIO_INPORT_TRS1, kQueTrsApaMix) != 0u) {
        AI_LOGE("[%s]sed line in -mic failed", "AudAiSendLineInToAm");
    }
    if (Port(AUDIO_INPORT_RCA).bUsed.load(std::memory_order_relaxed) != 0u &&
        SendPort(AUDIO_INPORT_RCA, kQueRcaApaMix) != 0u) {
        AI_LOGE("[%s]sed line in -mic failed", "AudAiSendLineInToAm");
    }
}

void SendDataToUltraSound()
{
    const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
    AudAiUltraSwitch &u = Task().ultraInfo;
    if (cpu == nullptr || cpu->ultraSound == 0) {
        return;
    }
    // The ultrasound task's own switches (a scan, an inspection, the high-frequency check) ask for
    // the microphone as well as this task's.
    const AudsUltraInfo *ultra = AudsUltraGetInfo();
    // Only the lowest bit of this task's scanActive asks for the microphone. Any nonzero value of
    // the other switches does.
    const bool wanted = (u.scanActive.load(std::memory_order_relaxed) & 1u) != 0u ||
                        u.inspectActive.load(std::memory_order_relaxed) != 0u ||
                        (ultra != nullptr && (ultra->scanActive.load() != 0u || ultra->inspectActive.load() != 0u ||
                                              ultra->highFreActive.load() != 0u));
    if (!wanted) {
        return;
    }
    // A client with an ultrasound microphone of its own feeds the detector from it, frame by
    // frame at the intake: the first microphone's frames put between them would make the
    // detector's window two streams in one, and no window would decode.
    if (Port(AUDIO_INPORT_ULTRA_MIC).bUsed.load(std::memory_order_relaxed) == 1u) {
        return;
    }
    // Sends one plane of the first microphone, as the gain and mute stages left it.
    const uint32_t ret = SendChnToQue(PortBuf(AUDIO_INPORT_MIC1), kQueUltraMic, 1u, kWorkRateHz,
                                      Port(AUDIO_INPORT_MIC1).bitSize.load(std::memory_order_relaxed));
    if (ret != 0u) {
        AI_LOGE("[%s]post data to que failed, ret:0x%x", "AudAISendDataToUlTraSound", ret);
    }
    const uint32_t sent =
        Send(kTaskId, TASKIDX_AUDULTRASOUND, static_cast<uint16_t>(AUD_MST_SET_ULTRASOUND_DETECT), 0, 0);
    if (sent != 0u) {
        AI_LOGE("[%s]AI Snd Msg To ultrasound failed,ret[0x%x]", "AudAISendDataToUlTraSound", sent);
    }
}

// May be changed while a step runs. Each user loads it once into a local, so the null test and the
// calls see the same pointer.
std::atomic<AudAiCaptureHook> g_capture{nullptr};

// AudAICapData: the capture points of the input ports, when the capture is on.
void CaptureStep()
{
    const AudAiCaptureHook hook = g_capture.load();
    if (hook == nullptr) {
        return;
    }
    const uint32_t len = FrameLen();
    const uint32_t rate = Task().format.rateIdx.load();
    struct Point {
        uint32_t point;
        uint32_t port;
        uint32_t planes;
    };
    static const Point kPoints[] = {
        {187, AUDIO_INPORT_SCO, 1},   {1, AUDIO_INPORT_ULTRA_MIC, 1}, {13, AUDIO_INPORT_TRS1, 2},
        {14, AUDIO_INPORT_RCA, 2},    {17, 45, 2},                    {18, 46, 2},
        {19, 47, 2},                  {20, 48, 2},                    {21, AUDIO_INPORT_TYPE_C, 2},
        {22, AUDIO_INPORT_TYPEC2, 2}, {23, AUDIO_INPORT_TYPEC3, 2},   {26, AUDIO_INPORT_OPS, 2},
        {24, AUDIO_INPORT_ANDROID, 2}, {25, AUDIO_INPORT_CAST, 2},    {2, AUDIO_INPORT_SHARE, 2},
        {0, AUDIO_INPORT_SOFT_MIC, 2},
    };
    for (const Point &p : kPoints) {
        // The planes lie back to back, so one call hands over the whole port: two planes of 480
        // samples are 960 samples.
        hook(p.point, rate, PortBuf(p.port), p.planes * len);
    }
    // Three ports' first planes side by side: microphones in threes and the first two arrays.
    int16_t three[3u * 480u];
    auto triple = [&](uint32_t point, uint32_t firstPort) {
        for (uint32_t i = 0; i < 3u; ++i) {
            // The three planes are packed one frame length apart, not interleaved sample by
            // sample.
            std::memcpy(three + i * len, PortBuf(firstPort + i), len * 2u);
        }
        hook(point, rate, three, 3u * len);
    };
    for (uint32_t k = 0; k < 10u; ++k) {
        // Group k covers ports 3k to 3k + 2 and goes out as point 3 + k: ports 0 to 2 are point 3,
        // and ports 27 to 29 are point 12.
        triple(3u + k, 3u * k);
    }
    triple(15u, AUDIO_INPORT_MICARR1_1);
    triple(16u, AUDIO_INPORT_MICARR1_1 + 3u);
}

// The platform-side stream tasks read their input when this step has it.
void WakePlatformStreams()
{
    const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
    if (cpu == nullptr) {
        return;
    }
    constexpr uint32_t kTypeAndroid = 3u, kTypeAndroidHdmi = 6u;
    // The task is woken only when it is configured for this processor and its stream is
    // initialised. A failed message is logged and not repeated in this step.
    if (cpu->fmqUp != 0 && IsIAEStreamInit(kTypeAndroid, 1u, 0u) != 0) {
        const uint32_t ret = Send(kTaskId, TASKIDX_AUDFMQUP, AUD_MSG_FMQ_UP, 0, 0);
        if (ret != 0u) {
            AI_LOGI("[%s]AIWriteFmqData AudsTransferMsg fail[%d]", "AudAiWakePlatformStreams", static_cast<int>(ret));
        }
    }
    if (cpu->fmqHdmiIn != 0 && IsIAEStreamInit(kTypeAndroidHdmi, 1u, 0u) != 0) {
        const uint32_t ret = Send(kTaskId, TASKIDX_AUDFMQHDMI, AUD_MSG_FMQ_HDMI, 0, 0);
        if (ret != 0u) {
            AI_LOGE("[%s]AudAiReadHdmiDataToAndroidFmq AudsTransferMsg fail[%d]", "AudAiWakePlatformStreams",
                    static_cast<int>(ret));
        }
    }
}

// AudSendDataToCodec3ACpu: the UAC input to the processor that runs the codecs and voice
// processing, when that is not this one.
void SendDataToCodec3ACpu()
{
    AiTaskInfo &t = Task();
    const uint32_t skipped = t.ulUacInGetDataCount.load(std::memory_order_relaxed);
    if (skipped < kCrossCpuSkipSteps) {
        t.ulUacInGetDataCount.store(skipped + 1u, std::memory_order_relaxed);
        return;
    }
    // The record has a fixed plane length: a longer frame is cut to it, and a shorter one leaves
    // zeros at the end from the initialised arrays.
    const uint32_t len = FrameLen() < kMaecPlaneSamples ? FrameLen() : kMaecPlaneSamples;
    int16_t ch1[kMaecPlaneSamples] = {};
    int16_t ch2[kMaecPlaneSamples] = {};
    std::memcpy(ch1, PortBuf(AUDIO_INPORT_UAC), len * 2u);
    // The second channel starts at the full frame length, not at the limited len.
    std::memcpy(ch2, PortBuf(AUDIO_INPORT_UAC) + FrameLen(), len * 2u);
    uint8_t record[AUDAI_CPU_RECORD_LEN];
    const uint32_t sent = t.sndDataCnt.load(std::memory_order_relaxed);
    (void)AudAiBuildCodecCpuRecord(ch1, ch2, sent, record, sizeof(record));
    AudSerMsg msg = {};
    msg.uwMsgID = AUD_MSG_SEND_TOCODECCPU_AI_DATA;
    msg.sdwParam1 = reinterpret_cast<intptr_t>(record);
    msg.sdwParam2 = static_cast<int32_t>(sizeof(record));
    const uint32_t ret = AudSerAsynTransferBigDataMsg(AudsGetSlaveCpuId(), kTaskId, kTaskId, &msg);
    if (ret != 0u) {
        AI_LOGE("[%s]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", "AudSendDataToCodec3ACpu",
                kTaskId, 1240u, ret);
        return;
    }
    // The number advances only after a transfer that worked, so the next record reuses the number
    // of a failed one and the receiver sees no gap.
    t.sndDataCnt.store(sent + 1u, std::memory_order_relaxed);
}

}  // namespace

bool IsJitterQueue(uint32_t queue)
{
    // FillFromQueues relies on this list: a port on one of these queues is read through the jitter
    // buffer, a port on another queue directly.
    return queue == 274u || queue == 287u || queue == 329u || queue == 330u || queue == 331u || queue == 332u ||
           queue == 335u;
}

void SetAuxStream(uint32_t on)
{
    AiTaskInfo &t = Task();
    AI_LOGI("aux stream status[%u]", on);
    // The counters are the step's: it restarts them when it next runs.
    t.auxStream.store(on != 0u ? 1u : 0u);
    // Stored after auxStream, and AuxStage reads the two in the opposite order, so a step that
    // sees this request also sees the new on/off state.
    t.auxRestart.store(1u);
    // The capture reports the share in use only after some fifty reads, while the share's sound
    // has flowed since its first (it keeps its start): what its queues hold then is that sound on
    // its way, and clearing it cut a frame's silence into the share's stream. Only the stop
    // leaves stale sound behind.
    if (on != 0u) {
        return;
    }
    const AudAiInputInfo &e = Port(AUDIO_INPORT_SHARE);
    // Runs only on a stop. The share's intake, automixer and output-matrix queues are emptied so
    // that the next start does not begin with old sound.
    ClearQueue(e.inQue);
    ClearQueue(e.amQue);
    ClearQueue(e.aoQue);
}

void ProcessStep()
{
    const auto start = std::chrono::steady_clock::now();
    AiTaskInfo &t = Task();
    // A separate load and store counts correctly only while a single thread runs the step.
    t.ulAIProCnt.store(t.ulAIProCnt.load(std::memory_order_relaxed) + 1u, std::memory_order_relaxed);
    // The order is fixed: clearing after the fill would wipe the new frames, and AuxStage needs
    // the share's frame already in its port buffer.
    ClearAtStart();
    MoveQueuesToAjb();
    FillFromQueues();
    AuxStage();
    // The full chain runs only where this processor has both the codecs and the voice processing.
    // Otherwise the step just sends the UAC input to the other processor.
    if (AudsIsCodecCpu() != 0u && AudsIs3ACpu() != 0u) {
        MixSoftAjbIntoOps();
        AudAIProBeamform();
        GainStage();
        LevelStage();
        MuteStage();
        // The sends from here on read the port buffers after gain and mute. A send moved above
        // MuteStage would carry sound that should be muted.
        SendDataToAO();
        DriveAM();
        SendDataToAPA();
        SendLineInToAm();
        SendMicDataToSdlocn();
        AudAISixMicDataToAndroid();
        SendDataToUltraSound();
        WakePlatformStreams();
    } else {
        SendDataToCodec3ACpu();
    }
    // Runs in both cases, so its content depends on the path: after gain and mute on the full
    // chain, otherwise as filled from the queues and the share processing.
    CaptureStep();
    const auto end = std::chrono::steady_clock::now();
    const auto spent = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
    // A running total over the steps, not the time of the last one. The steady clock keeps changes
    // of the system time out of it.
    t.procTimeUs.store(t.procTimeUs.load(std::memory_order_relaxed) + spent, std::memory_order_relaxed);
}

}  // namespace audai

using namespace audai;

// For planes of N samples the layout is ch1 at byte 0, ch2 at 2N, the count at 4N and the end
// marker at 4N + 4. With N = 480 these are 0, 960, 1920 and 1924. Both inputs must hold N samples.
// Numbers are stored in the processor's own byte order, so both ends must share it. Returns the
// record length, or 0 for bad arguments.
extern "C" uint32_t AudAiBuildCodecCpuRecord(const int16_t *ch1, const int16_t *ch2, uint32_t count, uint8_t *out,
                                             uint32_t size)
{
    if (ch1 == nullptr || ch2 == nullptr || out == nullptr || size < AUDAI_CPU_RECORD_LEN) {
        return 0u;
    }
    const uint32_t end = AUDAI_CPU_RECORD_END;
    std::memcpy(out, ch1, kMaecPlaneSamples * 2u);
    std::memcpy(out + kMaecPlaneSamples * 2u, ch2, kMaecPlaneSamples * 2u);
    std::memcpy(out + kMaecPlaneSamples * 4u, &count, 4u);
    std::memcpy(out + kMaecPlaneSamples * 4u + 4u, &end, 4u);
    return AUDAI_CPU_RECORD_LEN;
}

// The reverse of AudAiBuildCodecCpuRecord, but with the opposite return convention: 0 means
// success here. The length must match exactly, not just be large enough.
extern "C" uint32_t AudAiParseCodecCpuRecord(const uint8_t *data, uint32_t length, int16_t *ch1, int16_t *ch2,
                                             uint32_t *count)
{
    uint32_t end = 0;
    if (data == nullptr || length != AUDAI_CPU_RECORD_LEN || ch1 == nullptr || ch2 == nullptr || count == nullptr) {
        return 1u;
    }
    std::memcpy(&end, data + kMaecPlaneSamples * 4u + 4u, 4u);
    // The marker is checked before anything is copied out, so a rejected record leaves the
    // caller's buffers and count unchanged.
    if (end != AUDAI_CPU_RECORD_END) {
        return 1u;
    }
    std::memcpy(ch1, data, kMaecPlaneSamples * 2u);
    std::memcpy(ch2, data + kMaecPlaneSamples * 2u, kMaecPlaneSamples * 2u);
    std::memcpy(count, data + kMaecPlaneSamples * 4u, 4u);
    return 0u;
}

extern "C" uint32_t AudAiAmStepsQueued(void)
{
    return g_amStepsQueued.load();
}

extern "C" void AudAiAmStepTaken(void)
{
    uint32_t n = g_amStepsQueued.load();
    // A failed exchange reloads n and tries again, so no parallel change is lost. At zero the call
    // does nothing, for instance when a message is reported after AudAiAmStepsClear. A plain
    // subtraction would wrap to 4294967295.
    while (n != 0u && !g_amStepsQueued.compare_exchange_weak(n, n - 1u)) {
    }
}

extern "C" void AudAiAmStepsClear(void)
{
    g_amStepsQueued.store(0u);
}

extern "C" void AudAiSetCaptureHook(AudAiCaptureHook hook)
{
    // A null hook turns the capture off. A step that has already loaded the old hook can still
    // call it after this store, so the old function must stay usable for that long.
    g_capture.store(hook);
}

// The HAL's capture of what it received goes the same way as the step's capture points.
extern "C" void AudAiCapRcvData(uint32_t sourceId, uint32_t rateIdx, const void *data, uint32_t bytes)
{
    const AudAiCaptureHook hook = g_capture.load();
    if (hook != nullptr && data != nullptr) {
        // The hook counts 16-bit samples, so the byte count is halved: 1920 bytes are 960 samples.
        hook(sourceId, rateIdx, static_cast<const int16_t *>(data), bytes / 2u);
    }
}
