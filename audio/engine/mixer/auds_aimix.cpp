// The input mixer: the port tables from the configuration, the mixing cycle (gather, mix each
// active out-port, give back), silence clearing, and the map changes other tasks make.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "acm_queue.h"
#include "audm_log.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_aimix.h"
#include "auds_aitask.h"
#include "auds_automixer.h"
#include "auds_enctask.h"
#include "auds_queue.h"

uint32_t AudAMAIMixGetData(uint32_t queId, uint32_t *chnNum, int16_t **data, uint32_t *sampleNum);
uint32_t AudAMAIMixReturnData(uint32_t queId, uint32_t chnNum, int16_t *data);
uint32_t AudAMProAIMixEncOutData(const AudAiMixOutInfo *info, int16_t *mix, int16_t *firstPassMix,
                                 uint32_t outPortId);
uint32_t AudAMProAIMixQueOutData(const AudAiMixOutInfo *info, int16_t *mix, int16_t *firstPassMix,
                                 uint32_t outPortId);

namespace {

#define MIX_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define MIX_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)

// One in-port's frame for the current cycle. The ready flag means both that the frame may be mixed
// and that its buffer is still owed to the in-port's queue.
struct Frame {
    int16_t *data;
    uint32_t samples;
    uint32_t channels;
    uint8_t ready;
};

// Kept to plain data because AudAIMixInit clears it with memset. Each mix buffer holds 1440
// samples, so three planar channels fit only while a frame has at most 480 samples per channel.
struct MixCtx {
    uint32_t workChnNum;
    uint32_t micChnNum;
    int16_t mix[AUDS_AIMIX_BUF_BYTES / 2u];
    int16_t firstPass[AUDS_AIMIX_BUF_BYTES / 2u];
    uint32_t inCount;
    uint32_t outCount;
    Frame frames[AUDS_AIMIX_INPORT_NUM];
};

MixCtx g_ctx;
AudAiMixInPort g_in[AUDS_AIMIX_INPORT_NUM];
AudAiMixOutPort g_out[AUDS_AIMIX_OUTPORT_NUM];

// Refuses a name that does not fit with its terminator (64 characters or more) instead of cutting
// it. A null source gives an empty name.
bool CopyName(char *dst, const char *src)
{
    const size_t len = src != nullptr ? std::strlen(src) : 0u;
    if (len >= AUDS_AIMIX_NAME_LEN) {
        return false;
    }
    std::memcpy(dst, src != nullptr ? src : "", len + 1u);
    return true;
}

// The first match wins if an id is configured twice. Before AudAIMixInit has set the counts, no id
// is found, so the map functions return -1.
int32_t InIndex(uint32_t portId)
{
    for (uint32_t i = 0; i < g_ctx.inCount; ++i) {
        if (g_in[i].portId == portId) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t OutIndex(uint32_t outPortId)
{
    for (uint32_t j = 0; j < g_ctx.outCount; ++j) {
        if (g_out[j].outPortId == outPortId) {
            return static_cast<int32_t>(j);
        }
    }
    return -1;
}

void ApplyResetRequests()
{
    for (uint32_t i = 0; i < g_ctx.inCount; ++i) {
        // The exchange reads and clears the flag in one step, so a request raised just afterwards
        // survives until the next cycle.
        if (g_in[i].resetRequest.exchange(0u, std::memory_order_acq_rel) != 0u) {
            AudAIMixResetPortState(&g_in[i]);
        }
    }
}

// Takes at most one frame from each used in-port. Every out-port then mixes from these same
// buffers, so they stay held until GiveBack.
void Gather()
{
    const uint32_t n = AudAMGetSampleNum();
    for (uint32_t i = 0; i < g_ctx.inCount; ++i) {
        AudAiMixInPort &p = g_in[i];
        Frame &f = g_ctx.frames[i];
        f.ready = 0u;
        if (p.use == 0u || p.getData == nullptr || p.returnData == nullptr) {
            continue;
        }
        f.data = nullptr;
        f.samples = 0u;
        f.channels = 0u;
        const uint32_t r = p.getData(p.queId, &f.channels, &f.data, &f.samples);
        // A frame is mixed only if its length equals the mixer's own and it has 1 to 3 channels;
        // the track mixers check neither and would read past a shorter buffer.
        if (r == 0u && f.samples == n && f.data != nullptr && f.channels >= 1u && f.channels <= 3u) {
            f.ready = 1u;
            p.getOk += 1u;
            continue;
        }
        // A rejected frame goes back at once, because GiveBack returns only frames marked ready.
        if (f.data != nullptr) {
            (void)p.returnData(p.queId, f.channels, f.data);
        }
        f.data = nullptr;
        p.getFailed += 1u;
    }
}

// Must run after the last out-port has been mixed and on every way out of the cycle. Clearing the
// flag keeps a buffer from being returned twice.
void GiveBack()
{
    for (uint32_t i = 0; i < AUDS_AIMIX_INPORT_NUM; ++i) {
        Frame &f = g_ctx.frames[i];
        if (f.ready != 0u && g_in[i].use != 0u && g_in[i].returnData != nullptr) {
            (void)g_in[i].returnData(g_in[i].queId, f.channels, f.data);
        }
        f.ready = 0u;
    }
}

// Adds the connected in-ports of one pass to the blocks l, c and r. The envelope and channel
// choice that a track updates belong to the in-port, not to the single connection.
void MixPass(AudAiMixOutPort &o, uint32_t d, bool first, int16_t *l, int16_t *c, int16_t *r, uint32_t n)
{
    for (uint32_t i = 0; i < g_ctx.inCount; ++i) {
        AudAiMixInPort &p = g_in[i];
        if (p.use == 0u || (p.firstPass != 0u) != first || o.map[i].load(std::memory_order_relaxed) == 0u ||
            g_ctx.frames[i].ready == 0u) {
            continue;
        }
        AudAiMixTrackFunc track = AudAIMixGetTrack(d, g_ctx.frames[i].channels);
        if (track != nullptr) {
            track(&p, g_ctx.frames[i].data, l, c, r, n);
        }
    }
}

// The 0..12 level index of a meter's last level as the silence rule counts it: from 10 x ln of
// the relative amplitude, so that digital silence (the meter's floor amplitude) is index 0. The
// meter's own bars come from 10 x log10 and put that floor at bar 3, which would never count as
// silent.
uint32_t SilenceIndex(const AudVolInfo &v)
{
    // Multiplying by ln 10 turns 10 x log10 into 10 x ln. A level of -30 gives -69 and index 0;
    // -20 gives -46 and index 1; -18 gives -41 and index 2.
    const int32_t b = static_cast<int32_t>(v.level * 2.302585093f);
    if (b >= -3) {
        return 12u;
    }
    if (b <= -60) {
        return 0u;
    }
    if (b < -44) {
        return 1u;
    }
    // Here b lies in -44..-4, and the shift rounds downwards: -44 gives -11 + 13 = 2, and -4 gives
    // -1 + 13 = 12.
    return static_cast<uint32_t>((b >> 2) + 13);
}

// Drops the backlog of an out-port's queue once its mix has stayed quiet long enough, so that the
// frames thrown away carry little or no sound. Out-ports without a queue are left alone, and their
// meters are not run.
void ClearBySilence(AudAiMixOutPort &o, uint32_t d, uint32_t n)
{
    const uint32_t q = AudAMGetStreamQueId(o.outPortId);
    if (q >= AUDS_AIMIX_NO_QUEUE) {
        return;
    }
    bool loud = false;
    for (uint32_t k = 0; k < d; ++k) {
        (void)AudVolumeCalc(&o.vol[k], &g_ctx.mix[k * n], n);
        loud = loud || SilenceIndex(o.vol[k]) > 1u;
    }
    if (loud) {
        // The increment below also follows a loud frame, which therefore counts as 1; the limit of
        // 500 is passed on the 500th quiet frame after it.
        o.silentFrames = 0u;
    }
    o.silentFrames = static_cast<uint16_t>(o.silentFrames + 1u);
    if (o.silentFrames > AUDS_AIMIX_SILENT_FRAMES) {
        // Preset to a value other than OK, so the node count is trusted only if the call reported
        // success.
        uint32_t err = ACM_QUE_ERR_UNSET;
        const uint32_t waiting = AcmQueGetNodeNum(AudGetSysQueMgr(), q, &err);
        if (err == ACM_QUE_OK && waiting > AUDS_AIMIX_SILENT_QUEUED) {
            (void)AcmQueClear(AudGetSysQueMgr(), q, __FILE__, __LINE__);
            o.silentFrames = 0u;
            MIX_LOGI("[%s]AiMix Out # frames in queue %lu > 4, clear queue.", "AudAiMixClrQueBySlienceFrames",
                     static_cast<unsigned long>(waiting));
        }
    }
}

// Mixes one out-port in two passes, checks the result for silence and hands it to the out
// function. The frames from Gather are only read here, so the next out-port finds them unchanged.
uint32_t ProcessOutPort(AudAiMixOutPort &o)
{
    uint32_t d;
    switch (o.outPortId) {
    case AUDIO_OUTPORT_ANDROID: d = 1u; break;
    case AUDIO_OUTPORT_ANDROID_HDMI: d = 2u; break;
    case AUDIO_OUTPORT_MAIN: d = g_ctx.micChnNum; break;
    default: d = g_ctx.workChnNum; break;
    }
    // Neither channel count is certain to be in 1..3 when it gets here, and the block layout below
    // works for those values only.
    if (d < 1u || d > 3u) {
        MIX_LOGE("[%s]enDstTrack Is Bad! enDstChnNum=%d", "AudAIMixProcessSingleOutPort", static_cast<int>(d));
        return AUDS_AIMIX_ERR_NULL;
    }
    const uint32_t n = AudAMGetSampleNum();
    // The tracks add to what is already in the buffer, so it has to start from zero for each
    // out-port.
    std::memset(g_ctx.mix, 0, sizeof(g_ctx.mix));
    int16_t *l = g_ctx.mix;
    // Blocks are planar. With n = 480, stereo puts left at 0 and right at 480; three channels put
    // left at 0, centre at 480 and right at 960.
    int16_t *c = d == 3u ? g_ctx.mix + n : nullptr;
    int16_t *r = d == 2u ? g_ctx.mix + n : (d == 3u ? g_ctx.mix + 2u * n : nullptr);
    MixPass(o, d, true, l, c, r, n);
    // Taken between the passes, so the out function gets the first-pass in-ports alone as well as
    // the full mix.
    std::memcpy(g_ctx.firstPass, g_ctx.mix, sizeof(g_ctx.mix));
    MixPass(o, d, false, l, c, r, n);
    // Runs before the out function, so a clear drops only older frames and not the one just mixed.
    ClearBySilence(o, d, n);
    if (o.outFunc == nullptr) {
        MIX_LOGE("[%s]AI MIX Can't output mix out data, pfnAIMixOutData Is NULL", "AudAIMixProcessSingleOutPort");
        return 0u;
    }
    // The second pointer is simply the second block: the right channel for stereo, but the centre
    // for three channels.
    AudAiMixOutInfo info = {g_ctx.mix, d >= 2u ? g_ctx.mix + n : nullptr, d == 3u ? g_ctx.mix + 2u * n : nullptr,
                            AudAMGetSampleRate(), n, d};
    return o.outFunc(&info, g_ctx.mix, g_ctx.firstPass, o.outPortId);
}

}  // namespace

extern "C" uint32_t AudAIMixInit(void)
{
    // The port counts are zero from here to the end of Init. A return on a bad name therefore
    // leaves a mixer without ports, and AudAIMixProcess does nothing.
    std::memset(&g_ctx, 0, sizeof(g_ctx));
    g_ctx.workChnNum = 1u;
    g_ctx.micChnNum = 1u;
    // The whole table gets defaults, not just the configured part, because GiveBack walks all of
    // it.
    for (AudAiMixInPort &p : g_in) {
        p.use = p.use2 = p.firstPass = 0u;
        p.portId = AUDIO_INPORT_BUTT;
        p.queId = AUDS_AIMIX_NO_QUEUE;
        p.portName[0] = '\0';
        AudAIMixResetPortState(&p);
        p.dataType = AUDS_AIMIX_MIC_DATA;
        p.getData = nullptr;
        p.returnData = nullptr;
        p.getFailed = p.getOk = 0u;
        p.resetRequest.store(0u);
    }
    for (AudAiMixOutPort &o : g_out) {
        o.active = 0u;
        o.outPortId = AUDIO_OUTPORT_BUTT;
        o.portName[0] = '\0';
        std::memset(o.vol, 0, sizeof(o.vol));
        o.silentFrames = 0u;
        o.isStream = 0u;
        o.outFunc = nullptr;
        for (auto &m : o.map) {
            m.store(0u);
        }
    }
    const AudmAiMixPort *ports = AudmGetAiMixPortCfg();
    const AudmAiMixMap *maps = AudmGetAiMixMapCfg();
    uint32_t inCount = AudmGetAiMixPortNum();
    uint32_t outCount = AudmGetAiMixMapNum();
    // Configuration entries beyond the table size are ignored without an error.
    inCount = inCount < AUDS_AIMIX_INPORT_NUM ? inCount : AUDS_AIMIX_INPORT_NUM;
    outCount = outCount < AUDS_AIMIX_OUTPORT_NUM ? outCount : AUDS_AIMIX_OUTPORT_NUM;
    for (uint32_t i = 0; ports != nullptr && i < inCount; ++i) {
        AudAiMixInPort &p = g_in[i];
        p.use = ports[i].use[0];
        p.use2 = ports[i].use[1];
        p.firstPass = ports[i].use[2];
        p.portId = ports[i].portId;
        p.queId = ports[i].queueId;
        if (!CopyName(p.portName, ports[i].portName)) {
            return 1u;
        }
        p.dataType = ports[i].dataType;
        p.getData = AudAMAIMixGetData;
        p.returnData = AudAMAIMixReturnData;
    }
    for (uint32_t j = 0; maps != nullptr && j < outCount; ++j) {
        AudAiMixOutPort &o = g_out[j];
        o.active = 1u;
        o.outPortId = maps[j].outPortId;
        if (!CopyName(o.portName, maps[j].portName)) {
            return 1u;
        }
        for (AudVolInfo &v : o.vol) {
            v.frames = 5u;
            v.level = -100.0f; // silent until the meter's first window
        }
        o.isStream = maps[j].stream;
        // Stream out-ports hand their mix to the encoder side, all others to a frame queue.
        o.outFunc = o.isStream != 0u ? AudAMProAIMixEncOutData : AudAMProAIMixQueOutData;
        for (uint32_t i = 0; i < AUDS_AIMIX_INPORT_NUM; ++i) {
            // Stored as 0 or 1 whatever the configuration holds, which is what AudAIMixGetMapEntry
            // promises its callers.
            o.map[i].store(maps[j].inPortMember[i] != 0u ? 1u : 0u);
        }
    }
    g_ctx.inCount = inCount;
    g_ctx.outCount = outCount;
    MIX_LOGI("[%s]Init AI Mix Module Success!!!", "AudAIMixInit");
    return 0u;
}

// One mixing cycle. Resets come first, so that a pending map change does not mix with old
// envelopes; then each frame is gathered once, every active out-port is mixed, and the buffers go
// back.
extern "C" uint32_t AudAIMixProcess(void)
{
    ApplyResetRequests();
    Gather();
    uint32_t result = 0u;
    const AudAMTaskCtx *am = AudAMGetCtx();
    int32_t stream1 = -1;
    for (uint32_t j = 0; j < g_ctx.outCount; ++j) {
        // Looked up ahead of the loop because the LOCAL_ALL row is copied from this one.
        if (g_out[j].outPortId == AUDIO_OUTPORT_STREAM1) {
            stream1 = static_cast<int32_t>(j);
            break;
        }
    }
    for (uint32_t j = 0; j < g_ctx.outCount; ++j) {
        AudAiMixOutPort &o = g_out[j];
        bool active;
        if (o.isStream != 0u) {
            // Stream ids map to sites by offset: 27 is site 0 and 38 is site 11.
            const AudEncSiteInfo *site = o.outPortId >= AUDIO_OUTPORT_STREAM1
                                             ? AudEncGetSiteInfo(o.outPortId - AUDIO_OUTPORT_STREAM1)
                                             : nullptr;
            if (site == nullptr) {
                MIX_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudAIMixProcess", "encSitePtr");
                // This early return skips the call at the end of the cycle, so the gathered
                // buffers have to be returned here.
                GiveBack();
                return 1u;
            }
            active = site->InUse != 0u;
        } else if (o.outPortId == AUDIO_OUTPORT_ANDROID) {
            active = am->androidRecord.load(std::memory_order_relaxed) != 0u;
        } else if (o.outPortId == AUDIO_OUTPORT_ANDROID_HDMI) {
            active = am->andHdmiInUse.load(std::memory_order_relaxed) != 0u;
        } else if (o.outPortId == AUDIO_OUTPORT_LOCAL_ALL) {
            if (stream1 >= 0) {
                // The row is copied in each cycle, even while the loop is off, so an entry set
                // directly on LOCAL_ALL lasts only until the next cycle.
                for (uint32_t i = 0; i < AUDS_AIMIX_INPORT_NUM; ++i) {
                    o.map[i].store(g_out[stream1].map[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
                }
            }
            active = am->LoopType.load(std::memory_order_relaxed) != 0u;
        } else {
            // Out-ports without a switch of their own keep the flag that AudAIMixInit set.
            active = o.active != 0u;
        }
        o.active = active ? 1u : 0u;
        if (!active) {
            continue;
        }
        result = ProcessOutPort(o);
        // A failing out-port does not end the cycle; the remaining ones are still mixed.
        if (result != 0u) {
            MIX_LOGE("[%s]AI Mix Outport %d Failed.", "AudAIMixProcess", static_cast<int>(j));
            result = result == AUDS_AIMIX_ERR_NULL ? 1u : result;
        }
    }
    GiveBack();
    return result != 0u ? 1u : 0u;
}

extern "C" int32_t AudAIMixSetMapEntry(uint32_t inPortId, uint32_t outPortId, uint8_t value)
{
    const int32_t i = InIndex(inPortId);
    const int32_t j = OutIndex(outPortId);
    if (i < 0 || j < 0) {
        return -1;
    }
    g_out[j].map[i].store(value != 0u ? 1u : 0u, std::memory_order_relaxed);
    // Stored after the map entry with release order. The mixer's acquiring exchange that sees the
    // request therefore also sees the new entry.
    g_in[i].resetRequest.store(1u, std::memory_order_release);
    return 0;
}

extern "C" int32_t AudAIMixGetMapEntry(uint32_t inPortId, uint32_t outPortId)
{
    const int32_t i = InIndex(inPortId);
    const int32_t j = OutIndex(outPortId);
    if (i < 0 || j < 0) {
        return -1;
    }
    return g_out[j].map[i].load(std::memory_order_relaxed);
}

extern "C" int32_t AudAIMixSetMixMap(uint32_t inPortId, uint32_t outPortId, uint32_t connect)
{
    const int32_t i = InIndex(inPortId);
    const int32_t j = OutIndex(outPortId);
    if (i < 0 || j < 0) {
        return -1;
    }
    // Only an encoder stream with connect equal to 1 clears the line-in queue. It happens before
    // the entry is set, so the stream does not begin with frames that had piled up while
    // unconnected.
    if (outPortId >= AUDIO_OUTPORT_STREAM1 && outPortId <= AUDIO_OUTPORT_STREAM12 && connect == 1u) {
        if (inPortId == AUDIO_INPORT_RCA) {
            (void)AcmQueClear(AudGetSysQueMgr(), Q_RCA_AI_MIX_F, __FILE__, __LINE__);
            MIX_LOGI("[%s]AI Mix connected RCA, clear queue.", "AudAIMixSetMixMap");
        } else if (inPortId == AUDIO_INPORT_TRS1) {
            (void)AcmQueClear(AudGetSysQueMgr(), Q_TRS_AI_MIX_F, __FILE__, __LINE__);
            MIX_LOGI("[%s]AI Mix connected TRS, clear queue.", "AudAIMixSetMixMap");
        }
    }
    g_out[j].map[i].store(connect != 0u ? 1u : 0u, std::memory_order_relaxed);
    g_in[i].resetRequest.store(1u, std::memory_order_release);
    MIX_LOGI("AI Mix set map inPortId=%d outPortId=%d, connect=%d", static_cast<int>(inPortId),
             static_cast<int>(outPortId), static_cast<int>(connect));
    return 0;
}

extern "C" uint32_t AudAIMixSetWorkChnNum(uint32_t chnNum)
{
    if (chnNum >= 4u) {
        MIX_LOGE("[%s]Only Support Mono/Stereo/Treble, Set ChnNum Failed! ChnNum[0x%x]", __FUNCTION__, chnNum);
        return AUDS_AIMIX_ERR_NULL;
    }
    // Returning here keeps the envelopes and channel choices, which a repeated setting would
    // otherwise reset.
    if (chnNum == g_ctx.workChnNum) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Cur AI MIX ChnNum[0x%x], don't change!", __FUNCTION__, chnNum);
        return 0u;
    }
    // Written and used by the automixer's thread only; the debug commands read it from theirs.
    __atomic_store_n(&g_ctx.workChnNum, chnNum, __ATOMIC_RELAXED);
    std::memset(g_ctx.mix, 0, sizeof(g_ctx.mix));
    std::memset(g_ctx.firstPass, 0, sizeof(g_ctx.firstPass));
    // Resets the state directly, without the request flag, which is allowed only because this runs
    // on the mixer's own thread.
    for (uint32_t i = 0; i < g_ctx.inCount; ++i) {
        AudAIMixResetPortState(&g_in[i]);
    }
    MIX_LOGI("AI Mix Out ChnNum Change to %d", static_cast<int>(chnNum));
    return 0u;
}

extern "C" uint32_t AudAIMixGetWorkChnNum(void)
{
    return __atomic_load_n(&g_ctx.workChnNum, __ATOMIC_RELAXED);
}

extern "C" void AudAIMixSetMicChnNum(uint32_t chnNum)
{
    // Stored unchecked; ProcessOutPort rejects a value outside 1..3 when it mixes the MAIN
    // out-port.
    g_ctx.micChnNum = chnNum;
}

extern "C" void AudAIMixSetLineInMap(uint32_t value)
{
    const uint8_t v = value != 0u ? 1u : 0u;
    for (uint32_t port : {static_cast<uint32_t>(AUDIO_INPORT_TRS1), static_cast<uint32_t>(AUDIO_INPORT_RCA)}) {
        // The adapter is told only when the map entry exists. If one of the two line-ins is not
        // configured, the other is still switched.
        if (AudAIMixSetMapEntry(port, AUDIO_OUTPORT_STREAM1, v) == 0) {
            (void)AIAdaptAIMapConctrl(port, 1u, v);
        }
    }
}

// Gives out the live table, not a copy, so its contents can change while the caller reads them.
extern "C" int32_t AudAiMixGetInPortInfo(AudAiMixInPort **table, uint32_t *count)
{
    if (table == nullptr || count == nullptr) {
        return -1;
    }
    *table = g_in;
    *count = g_ctx.inCount;
    return 0;
}

extern "C" int32_t AudAiMixGetOutPortInfo(AudAiMixOutPort **table, uint32_t *count)
{
    if (table == nullptr || count == nullptr) {
        return -1;
    }
    *table = g_out;
    *count = g_ctx.outCount;
    return 0;
}
