// The capture frame's journey through the 3A chain: mix strategy, channel selection and the
// instance's re-creation, pass-through, conversion, reference fill, the library run, the output
// accumulator and the howling window.
#include <atomic>
#include <cstring>

#include "acm_queue.h"
#include "aud_cap_points.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apa_coef.h"
#include "auds_apa_internal.h"
#include "auds_apatask.h"
#include "auds_fence.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "auds_sf_fence.h"
#include "vyra_audio_common.h"

namespace {

// Carries a capture frame from the input queue through the voice library to the output queue.
// AudApaProAIData mixes ports in place, renews the channel selection, converts samples into the
// frame buffer and runs the library, which delivers its result through AudApaOutDataProc. That
// callback collects samples until a capture frame is complete, posts it and drives the next stage.
// The selection is compared with the previous frame's to decide on rebuilding the instance, and
// old coefficients must be fetched before deletion. A node taken from a queue has to be posted or
// returned.
constexpr uint32_t kPorts = 60;
constexpr uint32_t kScoPort = 59;
// First of six consecutive ports: the USB microphone in slot k is read from port 25 + k, so 25 to
// 30.
constexpr uint32_t kUsbMicPort0 = 25;
// Wildcard for the line-in condition; an entry with this value matches whatever bLineIn3A holds.
constexpr int32_t kTrsAny = 196;
constexpr uint32_t kMaxInstanceChannels = 14;
// Wider than the instance limit of 14. A selection of 15 to 24 channels is still converted into
// the frame buffer, as far as it has slots, but gets no instance.
constexpr uint32_t kMaxEchoCnt = 24;
constexpr int32_t kArrayFirst = 10;
constexpr int32_t kArrayLast = 18;
constexpr int32_t kBeamLast = 5;
constexpr int32_t kDelayEstOffEcho = 58;
constexpr float kArrayGain = 1.995262f;
constexpr float kBeamWithArray = 0.3548f;
constexpr uint32_t kHowlPos = 4202;
constexpr uint32_t kStatCounterPos = 164;
constexpr uint32_t kStatRingPos = 172;
constexpr uint32_t kCostTimeOut = 1000000;
constexpr uint32_t kRefHeader = 16;
constexpr uint32_t kLocAnglePos = 3164;
constexpr uint32_t kLocEnergyPos = 3056;
constexpr uint32_t kLocValidPos = 508;

// The previous frame's selection.
struct Previous {
    uint32_t echoCnt;
    uint32_t refNum;
    uint8_t mcseMode;
    uint32_t fenceType;
};
// Updated at the end of AudApaCheckMicStatus, after a possible re-creation, because Recreate
// passes these counts when it fetches the old coefficients.
Previous g_prev;
const int32_t *g_frame; // the current capture frame: 60 port blocks of 384 int32
// Keeps a change alive while an echo-path check blocks the re-creation. Since g_prev moves on with
// each selection, the next comparison might find no difference and the change would be lost.
uint32_t g_pendingRecreate;

// The output accumulator: one writer, the output callback.
int16_t g_acc[2][AUDS_APA_ACC_LEN];
// Samples held per channel, not in total. Both rows of g_acc share this fill level.
uint32_t g_accHeld;
uint32_t g_accHandle;
std::atomic<uint64_t> g_accDropped{0};
AudPeriodLogRecord g_dropLog = {500, 0, 0, 0};

AcmQueMgr *Que() { return AudGetSysQueMgr(); }

// Valid only between taking the input node and returning it, while g_frame is set. The caller
// keeps p below 60; port 25, for example, starts at sample 25 * 384 = 9600.
const int32_t *Port(uint32_t p) { return g_frame + static_cast<size_t>(p) * AUDS_APA_BLOCK_SAMPLES; }

// The fence's own rules decide; a type is available only where the automixer enables it.
uint32_t FenceActiveType() { return AudFenceGetActiveType(); }

// Adds source ports onto destination ports inside the queue node, before channels are read from
// it. The order of the strategies matters: if one adds port 3 to port 7 and a later one adds port
// 7 to port 9, port 9 receives port 3 as well.
void MixStrategy(int32_t *frame)
{
    const AudmApaCfg *apa = AudmGetApaCfg();
    const AudApaInfo &info = *AudApaGetState();
    for (uint32_t i = 0; apa != nullptr && i < apa->mixStrategyCount; ++i) {
        const AudmMixStrategy &m = apa->mixStrategies[i];
        if (m.usbMicNum != static_cast<int32_t>(info.usbMicNum)) {
            continue;
        }
        if (m.TRS3A != kTrsAny && m.TRS3A != info.bLineIn3A) {
            continue;
        }
        if (m.micArrMinNum > static_cast<int32_t>(info.MicArrNum) ||
            static_cast<int32_t>(info.MicArrNum) > m.micArrMaxNum) {
            continue;
        }
        // The port checks belong to the match, since both numbers are turned into offsets within
        // the 60 blocks of the frame.
        if (m.workmode != static_cast<int32_t>(info.enWorkMode) || m.echoID < 0 || m.dst < 0 ||
            m.echoID >= static_cast<int32_t>(kPorts) || m.dst >= static_cast<int32_t>(kPorts)) {
            continue;
        }
        int32_t *dst = frame + static_cast<size_t>(m.dst) * AUDS_APA_BLOCK_SAMPLES;
        const int32_t *src = frame + static_cast<size_t>(m.echoID) * AUDS_APA_BLOCK_SAMPLES;
        AudSum32(dst, src, dst, static_cast<int32_t>(AUDS_APA_BLOCK_SAMPLES));
    }
}

// A minimum of 1 to 3 is used as the number of one array, whose link must be up. Larger values do
// not match. Zero or less falls through to the line-in condition and the upper limit on the number
// of arrays.
bool IsMicChnValid(const AudmApaItem &c)
{
    const AudApaInfo &info = *AudApaGetState();
    if (c.micArrMinNum >= 1 && c.micArrMinNum <= 3) {
        return info.MicArrLink[c.micArrMinNum - 1] != 0u;
    }
    if (c.micArrMinNum > 3) {
        return false;
    }
    return (c.TRS3A == kTrsAny || c.TRS3A == info.bLineIn3A) && static_cast<int32_t>(info.MicArrNum) <= c.micArrMaxNum;
}

// Applies the modes by precedence: fence, enhancer, localisation, then the ordinary rules. A fence
// or the enhancer decides alone, whereas localisation merely adds its items and leaves the others
// to the rules below.
bool Taken(const AudmApaItem &c, uint32_t fenceType, uint8_t mcseMode, uint8_t sdlocnMode)
{
    const AudApaInfo &info = *AudApaGetState();
    if (fenceType >= 1u && fenceType <= 3u) {
        // Fence type n tests bit n - 1, so type 3 needs the value 4 set in fenceValid.
        return (c.fenceValid & (1 << (fenceType - 1u))) != 0;
    }
    if (fenceType > 3u) {
        return false;
    }
    if (mcseMode != 0u) {
        return c.mcse != 0;
    }
    if (sdlocnMode != 0u && c.sdlocn != 0) {
        return true;
    }
    // While a USB or SCO path supplies the sound directly, no ordinary item is taken. Items
    // reserved for a fence or for the enhancer are kept out of ordinary selections too.
    if (info.usbMicSpking != 0u || info.bScoEnable != 0u || c.fenceValid != 0 || c.mcse == 1) {
        return false;
    }
    bool ok = false;
    if (c.usbMicNum == 0) {
        ok = c.workmode == static_cast<int32_t>(info.enWorkMode) && IsMicChnValid(c);
    } else if (c.usbMicNum >= 1 && c.usbMicNum <= 5) {
        ok = info.usbMicLink[c.usbMicNum - 1] != 0u;
    }
    // With a USB speaker but no matching USB microphone, the built-in items stay in use. Without
    // the speaker, connected USB microphones displace them in the next test.
    if (info.usbSpkEnable != 0u && info.usbMicSpking == 0u) {
        return ok && c.usbMicNum == 0;
    }
    if (info.usbMicNum != 0u && ok) {
        return c.usbMicNum != 0;
    }
    return ok && info.usbMicNum == 0u;
}

// Writes slot k for echoList[k], so the list must already be the new one. The equaliser maps
// receive pointers to the gain tables, not copies.
void ChannelTables()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaParamRecord &p = *AudApaGetParam();
    for (uint32_t k = 0; k < chn.echoCnt && k < APA_PARAM_CHN_NUM; ++k) {
        const AudmApaItem &c = *chn.echoList[k];
        p.aecMode[k] = c.aecmode;
        // Zeroed for each channel, so whatever the lookup leaves unfilled does not carry over from
        // the previous channel.
        AudmEqGainMap map = {};
        AudmEqGetGainMap(static_cast<uint32_t>(chn.mcseMode != 0u ? c.mcseEq : c.eqType), &map);
        p.eqMap[k].gain24k = map.gain24k;
        p.eqMap[k].bandCount = map.bandCount;
        p.eqMap[k].freqs = map.freqs;
        p.eqMap[k].gains = map.gains;
    }
}

void SetAlgCallbacks()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaParamRecord &p = *AudApaGetParam();
    p.nullCallback = nullptr;
    // The functions have different parameter lists and are cast to one pointer type. The library
    // has to call each with its real signature, so changing one here also changes the contract
    // with the library.
    p.vadPostProcess = reinterpret_cast<ApaRecordCallback>(AudApaVadPostProcess);
    p.aecPostProcess = reinterpret_cast<ApaRecordCallback>(AudApaAecPostProcess);
    // The enhancer's run on the slave processor takes the library's blocks through this hand-off.
    const AudmApaCfg *apa = AudmGetApaCfg();
    p.slaveEnhancer = chn.mcseMode != 0u && apa != nullptr && apa->mcseOnSlaveSwh != 0u
                          ? reinterpret_cast<ApaRecordCallback>(AudApaErrMakeProcess)
                          : nullptr;
    // The external per-frame process: the enhancer's, else the active fence's.
    p.extProcFlag = chn.mcseMode != 0u || (chn.fenceType >= 1u && chn.fenceType <= 3u) ? 1u : 0u;
    // Cleared first, so a fence type outside 1 to 3 leaves a null process, matching the flag of 0
    // set above.
    p.extProc = nullptr;
    if (chn.mcseMode != 0u) {
        p.extProc = AudsMcseProcess;
    } else if (chn.fenceType == 1u) {
        p.extProc = AudsSFenceExtProcess;
    } else if (chn.fenceType == 2u) {
        p.extProc = AudsCircleFenceProcess;
    } else if (chn.fenceType == 3u) {
        p.extProc = AudsTFenceProcess;
    }
}

// Splits the channels into groups for the library. In work mode 0, echo IDs 1, 2, 10, 11, 12, 34
// become groups of 2, 3 and 1 channels, with enhancement set for the middle one. An array counts
// as three channels from its first ID on, so its entries must be adjacent in the list.
void ChannelGroups()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaParamRecord &p = *AudApaGetParam();
    const AudApaInfo &info = *AudApaGetState();
    p.groupNum = 0u;
    // Ordinary groups are counted up in place, so sizes left from the previous selection would be
    // added to.
    std::memset(p.groupChnNum, 0, sizeof(p.groupChnNum));
    std::memset(p.nsEnhance, 0, sizeof(p.nsEnhance));
    if (chn.mcseMode != 0u || chn.fenceType != 0u) {
        p.groupNum = 1u;
        p.groupChnNum[0] = 1u;
        return;
    }
    if (info.enWorkMode != 0u) {
        p.groupNum = chn.echoCnt != 0u ? 1u : 0u;
        p.groupChnNum[0] = chn.echoCnt;
        return;
    }
    uint32_t k = 0;
    bool inRun = false;
    while (k < chn.echoCnt && p.groupNum < APA_PARAM_CHN_NUM) {
        const int32_t id = chn.echoList[k]->echoID;
        if (id >= kArrayFirst && id <= kArrayLast) {
            p.groupChnNum[p.groupNum] = 3u;
            p.nsEnhance[p.groupNum] = 1u;
            p.groupNum += 1u;
            // An array ends the current run; the next ordinary channel then opens a new group
            // instead of joining the one before the array.
            inRun = false;
            k += 3u;
            continue;
        }
        if (!inRun) {
            p.groupNum += 1u;
            inRun = true;
        }
        p.groupChnNum[p.groupNum - 1u] += 1u;
        k += 1u;
    }
}

// Rebuilds the instance for the new selection. The steps depend on each other: save coefficients,
// delete, adopt the new list, create, fill the record from that list, send it, and finally load
// coefficients for the new counts.
void Recreate()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaParamRecord &p = *AudApaGetParam();
    const AudApaInfo &info = *AudApaGetState();
    const AudmApaCfg *apa = AudmGetApaCfg();
    // The context already holds the new counts at this point, so the previous frame's counts are
    // passed to the coefficient fetch. Clearing the handle keeps the deleted instance from being
    // used if the creation below is skipped.
    if (chn.apaHandle != 0u) {
        (void)AudApaFetchCoef(g_prev.echoCnt, g_prev.refNum);
        (void)ApaPreDel(chn.apaHandle);
        chn.apaHandle = 0u;
    }
    // Copies room for the full item table, so both lists must hold at least itemCount pointers.
    // Until here echoList still shows the previous selection, which the caller compares against.
    std::memcpy(chn.echoList, chn.newEchoList, sizeof(AudmApaItem *) * (apa != nullptr ? apa->itemCount : 0u));
    p.echoChnNum = chn.enEchoTrack;
    p.refChnNum = chn.refNum;
    // Leaves the handle at 0. AudApaProcess48K then skips the library and merely drives the next
    // stage.
    if (chn.echoCnt > kMaxInstanceChannels || chn.enEchoTrack == 0u) {
        return;
    }
    chn.apaHandle = ApaPreCreate(chn.enEchoTrack, chn.refNum, AudApaOutDataProc);
    if (chn.apaHandle == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]ApaPreCreate fail ", "AudApaCreatApaHandle");
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "CreatApaHandle fail");
        return;
    }
    // The configuration can be dereferenced here because AudApaCheckMicStatus returns early
    // without one.
    p.ansmSwitch = apa->ansmSwitch;
    // Work mode 0 becomes 1 and mode 1 becomes 2; other modes keep the word that the record
    // already has.
    p.workModeWord = info.enWorkMode == 0u ? 1u : (info.enWorkMode == 1u ? 2u : p.workModeWord);
    ChannelTables();
    for (uint32_t k = 0; k < chn.echoCnt && k < APA_PARAM_CHN_NUM; ++k) {
        const int32_t id = chn.echoList[k]->echoID;
        // IDs below 6 and from 34 to 57 share index 0, the others keep their own position: ID 10
        // in slot 2 gets 2, ID 40 in the same slot gets 0.
        p.linkIndex[k] = (id < 6 || (id >= 34 && id <= 57)) ? 0u : k;
    }
    SetAlgCallbacks();
    ChannelGroups();
    (void)ApaPreControl(chn.apaHandle, APA_CMD_SET_CHANNELS, &p);
    // Set before AudApaApplyAiParams because that call sends the record. It looks at the first
    // entry of echoList, so it also depends on the new list being in place.
    p.delayEstSwitch = AudApaDelayEstSwitch();
    AudApaApplyAiParams();
    (void)AudApaLoadCoef(chn.enEchoTrack, chn.refNum);
}

// Runs at each selection check, not just after a re-creation, so changed input gains and mutes
// reach the library without a rebuild.
void Gains(uint8_t sdlocnMode)
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaParamRecord &p = *AudApaGetParam();
    const AudApaInfo &info = *AudApaGetState();
    for (uint32_t k = 0; k < chn.echoCnt && k < APA_PARAM_CHN_NUM; ++k) {
        const int32_t g = chn.echoList[k]->gaintype;
        // The gain type doubles as a capture input number. Outside the port range the channel
        // keeps the mute and gain already in the record.
        if (g < 0 || g >= static_cast<int32_t>(kPorts)) {
            continue;
        }
        p.chnMute[k] = 0u;
        if (g <= kBeamLast && chn.fenceType == 0u && sdlocnMode == 0u) {
            p.chnMute[k] = AudApaCaptureInputEnabled(static_cast<uint32_t>(g)) == 0u ? 1u : 0u;
            const float big = chn.mcseMode != 0u ? chn.mcseGain : info.beamGain;
            // An input gain of 8192 is unity: 4096 gives 0.5, which is then multiplied by the
            // enhancer's or the beam's own gain.
            p.chnGain[k] = static_cast<float>(AudApaCaptureInputGain(static_cast<uint32_t>(g))) / 8192.0f * big;
        } else if (g >= kArrayFirst && g <= kArrayLast) {
            p.chnGain[k] = kArrayGain;
        } else {
            p.chnGain[k] = 1.0f;
        }
    }
    // Applies when a built-in beam leads and an array channel follows it. It scales the gain
    // computed in the loop, so it has to come after it.
    if (chn.echoCnt >= 2u && chn.echoList[0]->echoID <= kBeamLast && chn.echoList[1]->echoID >= kArrayFirst &&
        chn.echoList[1]->echoID <= kArrayLast) {
        p.chnGain[0] *= kBeamWithArray;
    }
    // Has to follow the loop, which clears the mute flag of channels with a valid gain type.
    if (sdlocnMode != 0u) {
        p.chnMute[0] = 1u;
    }
    if (chn.apaHandle != 0u) {
        (void)ApaPreControl(chn.apaHandle, APA_CMD_SET_MUTE_GAIN, &p);
    }
}

// Sends one port straight to the output queue, past the library. Used for SCO and USB sound, for
// which AudApaOutDataProc drops the library's own output, so the two do not mix.
void PassThrough(uint32_t port, const char *step)
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Que(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Get Que Node From QID_E_RAW_DATA_8MS_E Failed! queErr[0x%x]", step, err);
        return;
    }
    node->channels = 1u;
    node->samples = 0u;
    auto *out = static_cast<int16_t *>(AcmQueNodePayload(node));
    const int32_t *in = Port(port);
    for (uint32_t i = 0; i < AUDS_APA_BLOCK_SAMPLES; ++i) {
        // Keeps the low 16 bits: values in the 16-bit range pass unchanged, including negative
        // ones, while larger ones wrap instead of saturating.
        out[i] = static_cast<int16_t>(static_cast<uint32_t>(in[i]) & 0xFFFFu);
    }
    // A result of 0 means that the queue has taken the node. Otherwise it still belongs to this
    // function and must go back.
    if (AcmQuePost(Que(), node, Q_APA_OUT_F) == 0u) {
        AudApaDriveAM();
    } else {
        (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
    }
}

// Writes reference j into the second half of frame slot j, whose first half holds microphone
// samples. The node carries its channel count at byte 4, the length per channel at byte 8 and the
// samples from byte 16, one channel after another.
void RefFill(uint32_t f)
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaInfo &info = *AudApaGetState();
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Que(), Q_REF_DATA_3A_F, &err, __FILE__, __LINE__);
    if (node != nullptr) {
        const auto *payload = static_cast<const uint8_t *>(AcmQueNodePayload(node));
        uint32_t refs = 0;
        uint32_t len = 0;
        std::memcpy(&refs, payload + 4, sizeof(refs));
        std::memcpy(&len, payload + 8, sizeof(len));
        // The node says how much it holds; never more than a frame slot's half or the node.
        const uint32_t cap = node->stride > sizeof(AcmQueNode) + kRefHeader ? node->stride - sizeof(AcmQueNode) - kRefHeader : 0u;
        len = len > AUDS_APA_MAX_FRAME_LEN ? AUDS_APA_MAX_FRAME_LEN : len;
        // Whole channels are given up rather than shortened. With 3840 bytes of room and 480
        // samples per channel, five references would need 4800 bytes, so four remain.
        if (refs * len * sizeof(int16_t) > cap) {
            refs = len == 0u ? 0u : cap / (len * static_cast<uint32_t>(sizeof(int16_t)));
        }
        refs = refs > AUDS_APA_FRAME_SLOTS ? AUDS_APA_FRAME_SLOTS : refs;
        if (chn.echoCnt != 0u) {
            const int16_t *s = reinterpret_cast<const int16_t *>(payload + kRefHeader);
            for (uint32_t j = 0; j < refs; ++j) {
                float *dst = chn.frameBuf[j] + AUDS_APA_FRAME_SLOT_LEN / 2u;
                for (uint32_t i = 0; i < len; ++i) {
                    dst[i] = static_cast<float>(s[j * len + i]);
                }
                ApaComDebugLogInt16Ap(s + j * len, len, "Ref_%u.pcm", j);
            }
            info.FillRefDataSuccess += 1u;
        } else {
            info.FillRefDataFailed += 1u;
        }
        info.GetRefDataSuccess += 1u;
        (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
        return;
    }
    info.getRefDataFailed += 1u;
    for (uint32_t j = 0; j < chn.refNum && j < AUDS_APA_FRAME_SLOTS; ++j) {
        // Without a node the references become silence, so the library does not see the previous
        // frame's again. The caller has already limited f to the size of the half slot.
        std::memset(chn.frameBuf[j] + AUDS_APA_FRAME_SLOT_LEN / 2u, 0, f * sizeof(float));
    }
    if (chn.echoCnt != 0u) {
        info.FillRefDataSuccess += 1u;
    } else {
        info.FillRefDataFailed += 1u;
    }
    AudSfCountEmptyRef();
}

// Keeps a sliding count of howling frames over the last AUDS_APA_HOWL_RING_LEN results and reports
// once when it reaches the threshold. A failed status request leaves the window as it was.
void HowlDetect(uint32_t handle)
{
    AudApaInfo &info = *AudApaGetState();
    if (info.HowldtEnable == 0u) {
        return;
    }
    AudApaStatusRecord st;
    std::memset(&st, 0, sizeof(st));
    if (ApaPreControl(handle, APA_CMD_GET_STATUS, &st) != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Get APA Status Failed! apaHandle[0x%x]", "AudApaHowlDetect", handle);
        return;
    }
    // Reduced to 0 or 1, so that the sum over the ring is a number of frames.
    const uint32_t h = *AudApaRecordAt(&st, kHowlPos) != 0u ? 1u : 0u;
    const uint32_t idx = info.howlRingIdx % AUDS_APA_HOWL_RING_LEN;
    // Adds the new result and removes the one it replaces: with a count of 5, a new 1 over an old
    // 0 gives 6, over an old 1 it stays 5. The ring slot must therefore be overwritten after this
    // line.
    info.HowlCnt = info.HowlCnt + h - info.howlRing[idx];
    info.howlRing[idx] = h;
    info.howlRingIdx = (idx + 1u) % AUDS_APA_HOWL_RING_LEN;
    if (h != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]AudApaHowlDetect[%d] howlCnt[%d]", "AudApaHowlDetect", 1,
                 static_cast<int>(info.HowlCnt));
    }
    // HowlNotified blocks further messages and is not cleared in this function, so a lasting howl
    // is reported once.
    if (info.HowlCnt >= AUDS_APA_HOWL_REPORT_CNT && info.HowlNotified == 0u && info.bLocalMicMute == 0u) {
        AudSerMsg m = {};
        m.uwMsgID = AUDS_MSG_IS_HOWL;
        m.sdwParam1 = 1;
        (void)AudsSendSimpleMsgToAudmCtrl(&m);
        info.HowlNotified = 1u;
        info.HowlReportCnt += 1u;
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]howlCnt[%d]", "AudApaHowlDetect", static_cast<int>(info.HowlCnt));
    }
}

// Cuts the accumulator into capture frames. With f = 384 and 1000 samples held, two frames go out
// and 232 samples stay for the next callback.
void PostData(uint32_t chn)
{
    AudApaInfo &info = *AudApaGetState();
    const uint32_t f = AudApaCaptureFrameLen();
    // With a length of zero the loop below would not end.
    if (f == 0u) {
        return;
    }
    while (g_accHeld >= f) {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(Que(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Get Que Node From QID_E_RAW_DATA_8MS_E Failed! queErr[0x%x]",
                     "AudApaPostData", err);
        } else {
            node->channels = chn;
            node->samples = f;
            auto *out = static_cast<int16_t *>(AcmQueNodePayload(node));
            for (uint32_t c = 0; c < chn; ++c) {
                // Channels lie one after another in the node, f samples apart, not interleaved.
                std::memcpy(out + c * f, g_acc[c], f * sizeof(int16_t));
            }
            if (AcmQuePost(Que(), node, Q_APA_OUT_F) == 0u) {
                info.apaCallBackCnt += 1u;
                AudApaDriveAM();
            } else {
                AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AudApaOutDataProc AudPostQueNode fail", "AudApaPostData");
                (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
            }
        }
        // The frame is removed even when no node was free or posting failed. Otherwise the loop
        // would retry without end and the accumulator would stay full.
        g_accHeld -= f;
        for (uint32_t c = 0; c < chn; ++c) {
            // The remainder can overlap its destination, so memmove is required here.
            std::memmove(g_acc[c], g_acc[c] + f, g_accHeld * sizeof(int16_t));
        }
    }
}

}  // namespace

// The voice library's PCM dumps follow the 3A input's capture point: on into the capture root
// while the point is open, off otherwise.
constexpr uint32_t kApaDumpCapturePoint = 47u;

extern "C" void AudApaDumpSwitch(void)
{
    if (AudioCapIsOpen(kApaDumpCapturePoint) != 0u) {
        ApaComDebugLogOpen(AudioGetCapRootPath());
    } else {
        ApaComDebugLogClose();
    }
}

// Closes and opens again while the capture point is open, so the dump starts afresh. With the
// point closed nothing happens.
extern "C" void AudApaDumpRestart(void)
{
    if (AudioCapIsOpen(kApaDumpCapturePoint) != 0u) {
        ApaComDebugLogClose();
        ApaComDebugLogOpen(AudioGetCapRootPath());
    }
}

extern "C" {

uint64_t AudApaGetAccDropped(void) { return g_accDropped.load(); }

// The counter at 164 tells how many costs are new since the last read; the ring from 172 on has
// its newest value in the last place. The answer overwrites the record passed in st.
void AudApaReadCostStatistics(uint32_t handle, AudApaStatusRecord *st, uint32_t sumNew)
{
    AudApaInfo &info = *AudApaGetState();
    (void)ApaPreControl(handle, APA_CMD_GET_COST, st);
    const uint32_t n = AudApaRecordWord(st, kStatCounterPos);
    const uint32_t newest = AudApaRecordWord(st, kStatRingPos + 4u * (AUDS_APA_COST_RING_LEN - 1u));
    auto entry = [st](uint32_t back) { return AudApaRecordWord(st, kStatRingPos + 4u * (AUDS_APA_COST_RING_LEN - 1u - back)); };
    // A counter that did not grow, as after a restart from zero, adds nothing; it just becomes the
    // new base below.
    if (n > info.lastStatCount) {
        const uint32_t fresh = n - info.lastStatCount;
        if (sumNew != 0u) {
            // From 10 to 13 there are three new entries, read from the newest backwards. If more
            // have arrived than the ring holds, the sum covers just those still in it.
            for (uint32_t i = 0; i < fresh && i < AUDS_APA_COST_RING_LEN; ++i) {
                AudApaSetCount64(&info.lastStat, info.lastStat + entry(i));
            }
        } else {
            // For three new entries this picks the one two places before the newest. With more
            // than a ring's worth, it takes the oldest entry left.
            AudApaSetCount64(&info.lastStat,
                             entry(fresh - 1u > AUDS_APA_COST_RING_LEN - 1u ? AUDS_APA_COST_RING_LEN - 1u : fresh - 1u));
        }
    }
    info.lastStatCount = n;
    if (newest >= kCostTimeOut) {
        info.npuTimeOutCnt += 1u;
        // The counter is raised first, so the first time-out lands in slot 1. The same slot keeps
        // the cost in whole multiples of the limit and the time in microseconds.
        const uint32_t slot = info.npuTimeOutCnt % AUDS_APA_COST_RING_LEN;
        info.cpuRing[slot] = newest / kCostTimeOut;
        timeval now = {};
        (void)AudioGetSystemTimeval(&now);
        info.cpuTimeRing[slot] = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
    }
    std::memcpy(info.processRunTime, AudApaRecordAt(st, kStatRingPos), sizeof(info.processRunTime));
}

void AudApaProcResetState(void)
{
    // The next selection then counts as changed, because its reference number is 1 or 2 and cannot
    // equal the stored 0.
    std::memset(&g_prev, 0, sizeof(g_prev));
    g_accHeld = 0u;
    g_accHandle = 0u;
    g_accDropped.store(0u);
    g_frame = nullptr;
    g_pendingRecreate = 0u;
}

// Tells the AM task that data is due, provided one processor serves both codec and 3A and the
// drive mode is 0. The counter rises on success; AudApaProAIData compares it to see whether this
// frame has already driven the task.
void AudApaDriveAM(void)
{
    if (AudmGetXmlCfg()->sclient != 0 || AudsIsCodecCpu() == 0u || AudsIs3ACpu() == 0u ||
        AudsGetTaskDriveMode() != 0u) {
        return;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AM_PRO_DATA_TIMER;
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMAEC, TASKIDX_AUDAM, &m, 0u);
    if (ret == 0u) {
        AudApaGetState()->driveAmCnt += 1u;
    } else {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AI Snd Msg To AM failed,ret[0x%x]", __FUNCTION__, ret);
    }
}

// Derives the modes, selects the channels and rebuilds the instance when something differs from
// the previous frame. Needs both channel lists and the configuration, otherwise it leaves
// everything unchanged.
void AudApaCheckMicStatus(void)
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaInfo &info = *AudApaGetState();
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (chn.echoList == nullptr || chn.newEchoList == nullptr || apa == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]paramer is NULL", __FUNCTION__);
        return;
    }
    (void)AudApaCoefSaveCheck();
    bool cardMatch = false;
    for (uint32_t k = 0; k < 6u; ++k) {
        cardMatch = cardMatch || info.usbMicCardId[k] == info.usbSpkCardId;
    }
    // Read by the library's output callback on its own thread.
    __atomic_store_n(&info.usbMicSpking,
                     static_cast<uint8_t>(info.usbMicNum != 0u && info.usbSpkEnable != 0u && cardMatch ? 1u : 0u),
                     __ATOMIC_RELAXED);
    uint8_t changed = 0u;
    const uint32_t fenceType = FenceActiveType();
    // An active fence excludes localisation here and the enhancer below, so at most one of these
    // three modes is set: the USB and SCO conditions separate the other two.
    const uint8_t sdlocnMode = AudApaCaptureSdLocnSwitch() != 0u &&
                                       (info.usbMicSpking != 0u || info.bScoEnable != 0u ||
                                        (info.usbMicNum != 0u && info.usbSpkEnable == 0u)) &&
                                       fenceType == 0u
                                   ? 1u
                                   : 0u;
    const uint8_t mcseMode = apa->mcseSwitch != 0u && info.usbMicSpking == 0u && info.bScoEnable == 0u &&
                                     AudApaCaptureMcseCap() != 0u && !(info.usbMicNum != 0u && info.usbSpkEnable == 0u) &&
                                     info.MicArrNum == 0u && info.bLineIn3A == 0u && info.enWorkMode == 0u &&
                                     info.bDnnDenoise != 0u && info.bDnnDereverb != 0u && fenceType == 0u &&
                                     info.bMusicMode == 0u
                                 ? 1u
                                 : 0u;
    uint32_t cnt = 0;
    for (uint32_t i = 0; i < apa->itemCount; ++i) {
        AudmApaItem *c = &apa->items[i];
        if (!Taken(*c, fenceType, mcseMode, sdlocnMode)) {
            continue;
        }
        chn.newEchoList[cnt] = c;
        // The comparison is by position and pointer, so a changed order counts as a change as
        // well. echoList is left alone because Recreate replaces it.
        if (chn.echoList[cnt] != c) {
            changed = 1u;
        }
        ++cnt;
    }
    chn.echoCnt = cnt;
    chn.sdlocnMode = sdlocnMode;
    chn.mcseMode = mcseMode;
    chn.fenceType = fenceType;
    const uint32_t refNum = info.enWorkMode == 0u ? 1u : 2u;
    chn.refNum = refNum;
    chn.enEchoTrack = cnt;
    chn.enRefTrack = refNum;
    chn.refCnt = refNum;
    // Catches a list that merely got shorter: going from A, B to A leaves the compared entry
    // equal, and just the count shows the difference.
    if (cnt != g_prev.echoCnt || refNum != g_prev.refNum) {
        changed = 1u;
    }
    if (mcseMode != g_prev.mcseMode || fenceType != g_prev.fenceType) {
        changed = 1u;
    }
    g_pendingRecreate |= changed;
    // The second condition tries again at each check while channels are selected but no instance
    // exists, for example after a failed creation.
    if (g_pendingRecreate != 0u || (chn.apaHandle == 0u && chn.enEchoTrack != 0u)) {
        // While an echo-path check replays on the instance the worker owns it: the re-creation
        // waits until the check has ended.
        if (AudSfGetState() == 0u) {
            Recreate();
            g_pendingRecreate = 0u;
        }
    }
    chn.chnChanged = changed;
    Gains(sdlocnMode);
    g_prev.echoCnt = cnt;
    g_prev.refNum = refNum;
    g_prev.mcseMode = mcseMode;
    g_prev.fenceType = fenceType;
}

// Runs the library on the filled frame buffer and returns 0 on success. Without an instance it
// also returns 0 but drives the next stage itself, unless a USB or SCO pass-through is responsible
// for that.
uint32_t AudApaProcess48K(void *chnCtx)
{
    auto *chn = static_cast<AudApaChnInfo *>(chnCtx);
    AudApaInfo &info = *AudApaGetState();
    if (chn == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "apaChnInfo");
        return AUDS_APA_ERR_NULL;
    }
    AudApaDumpSwitch();
    if (chn->apaHandle == 0u) {
        if (info.usbMicSpking == 0u && info.bScoEnable == 0u) {
            AudApaDriveAM();
        }
        return 0u;
    }
    AudApaParamRecord &p = *AudApaGetParam();
    // Scales the level to a fraction of 16-bit full scale: 16384 becomes 0.5.
    p.inputLevel = static_cast<float>(chn->inputLevel) / 32768.0f;
    (void)ApaPreControl(chn->apaHandle, APA_CMD_SET_INPUT_LEVEL, &p);
    const int32_t r = ApaPreProcessLen(chn->apaHandle, &chn->frameBuf[0][0], AudApaCaptureFrameLen(),
                                       kMaxInstanceChannels, chn);
    AudApaReadCostStatistics(chn->apaHandle, AudApaGetParam(), 1u);
    if (r == 0) {
        return 0u;
    }
    // A failed run may deliver no output, and the callback is what normally drives the next stage,
    // so it is driven from here.
    info.apaProcessFailCnt += 1u;
    AudApaDriveAM();
    return static_cast<uint32_t>(r);
}

void AudApaProAIData(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "msgPtr");
        return;
    }
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Que(), Q_MIC_MAEC_IN_F, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    AudApaInfo &info = *AudApaGetState();
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    // Remembered so that the end of the function can tell whether a pass-through has already
    // driven the next stage.
    const uint32_t driveBefore = info.driveAmCnt;
    auto *frame = static_cast<int32_t *>(AcmQueNodePayload(node));
    g_frame = frame;
    const uint32_t f = AudApaCaptureFrameLen();
    if (f > AUDS_APA_MAX_FRAME_LEN) {
        // A longer frame would run over the frame buffer's microphone half.
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]frame length[%u] above %u, frame dropped", __FUNCTION__, f,
                 AUDS_APA_MAX_FRAME_LEN);
        (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
        g_frame = nullptr;
        return;
    }
    MixStrategy(frame);
    // During an echo-path check the selection is frozen as soon as one channel in use is not
    // marked for localisation.
    bool skipCheck = false;
    if (AudSfGetState() != 0u) {
        for (uint32_t k = 0; k < chn.echoCnt; ++k) {
            skipCheck = skipCheck || chn.echoList[k]->sdlocn == 0;
        }
    }
    if (!skipCheck) {
        AudApaCheckMicStatus();
    }
    // SCO takes precedence over USB. For USB, the first microphone slot on the speaker's card is
    // used and the search stops there, so one port is passed on per frame.
    if (info.bScoEnable != 0u) {
        PassThrough(kScoPort, "AudApaScoDataToAM");
    } else if (info.usbMicSpking != 0u && info.usbSpkCardId != 0u) {
        for (uint32_t k = 0; k < 6u; ++k) {
            if (info.usbMicCardId[k] == info.usbSpkCardId) {
                PassThrough(kUsbMicPort0 + k, "AudApaUsbspkDataToAM");
                break;
            }
        }
    }
    if (chn.echoList != nullptr && chn.echoCnt >= 1u && chn.echoCnt <= kMaxEchoCnt) {
        for (uint32_t k = 0; k < chn.echoCnt && k < AUDS_APA_FRAME_SLOTS; ++k) {
            const int32_t id = chn.echoList[k]->echoID;
            if (id < 0 || id >= static_cast<int32_t>(kPorts)) {
                continue;
            }
            // A port block holds 384 samples; a longer frame's tail is silence.
            const int32_t *src = Port(static_cast<uint32_t>(id));
            const uint32_t have = f < AUDS_APA_BLOCK_SAMPLES ? f : AUDS_APA_BLOCK_SAMPLES;
            for (uint32_t i = 0; i < f; ++i) {
                chn.frameBuf[k][i] = i < have ? static_cast<float>(src[i]) : 0.0f;
            }
        }
    }
    // The samples are in the frame buffer by now, so the node goes back before the library runs.
    // g_frame is cleared afterwards because Port would otherwise point into a returned node.
    const uint32_t ret = AcmQueReturn(Que(), node, __FILE__, __LINE__);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]MAEC IN return node failed. errcode:[0x%x]", __FUNCTION__, ret);
    }
    g_frame = nullptr;
    RefFill(f);
    // A result of 0 means that the frame is not to go to the library. The reference half must be
    // filled before this call, since it receives the whole buffer.
    if (AudSfProcessInput(&chn.frameBuf[0][0], chn.enEchoTrack, chn.refNum) != 0u) {
        if (chn.echoCnt != 0u) {
            AudApaSetCount32(&info.apaProcessCnt, info.apaProcessCnt + 1u);
            if (AudApaProcess48K(&chn) != 0u) {
                AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AudApaProcess48K Failed !!", "AudApaAllChnApaProcess");
            }
        }
    } else if (info.driveAmCnt == driveBefore) {
        // Reached when the frame bypasses the library and no pass-through has driven the next
        // stage, which therefore gets its message here.
        AudApaDriveAM();
    }
}

// The library's output callback. It returns 0 in each case, so dropped samples show up in the drop
// counter and the log, not in the result.
int32_t AudApaOutDataProc(uint32_t handle, uint32_t ignored, const int16_t *out, uint32_t samples, uint32_t channels)
{
    (void)ignored;
    if (handle == 0u || out == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__,
                 handle == 0u ? "handle" : "outBuf");
        return 0;
    }
    const AudApaInfo &info = *AudApaGetState();
    // The accumulator has two rows, so other channel counts are refused. Output is also dropped
    // while USB or SCO sound is passed straight through.
    if ((channels != 1u && channels != 2u) || __atomic_load_n(&info.usbMicSpking, __ATOMIC_RELAXED) != 0u ||
        __atomic_load_n(&info.bScoEnable, __ATOMIC_RELAXED) != 0u) {
        return 0;
    }
    if (AudSfProcessOutput(out, static_cast<int32_t>(samples), channels) == 0u) {
        return 0;
    }
    HowlDetect(handle);
    // Samples left from a deleted instance are discarded, so that a frame does not join the sound
    // of two instances.
    if (handle != g_accHandle) {
        g_accHandle = handle;
        g_accHeld = 0u;
    }
    // The accumulator holds what fits; the rest of an oversized callback is counted and dropped.
    const uint32_t room = AUDS_APA_ACC_LEN - g_accHeld;
    const uint32_t take = samples < room ? samples : room;
    if (take < samples) {
        // Counts samples over both channels: 60 that do not fit in a stereo callback add 120.
        g_accDropped.fetch_add(static_cast<uint64_t>(samples - take) * channels);
        AudsPeriodLog(&g_dropLog, AUDM_LOG_LEVEL_WARN, __FILE__, __LINE__,
                      "[%s]accumulator full, %u samples per channel dropped", __FUNCTION__, samples - take);
    }
    for (uint32_t c = 0; c < channels; ++c) {
        // The source step is the full callback length even when fewer samples are taken, because
        // that is where the next channel starts.
        std::memcpy(g_acc[c] + g_accHeld, out + c * samples, take * sizeof(int16_t));
        ApaComDebugLogInt16Ap(out + c * samples, samples, "outbuf_%u.pcm", c);
    }
    g_accHeld += take;
    PostData(channels);
    return 0;
}

// Hands voice-activity data to the localisation queue. The count is in units of 8 bytes, and a
// block larger than the node is dropped whole.
void AudApaVadPostProcess(void *data, uint32_t count)
{
    AudApaInfo &info = *AudApaGetState();
    if (data == nullptr || AudmGetXmlCfg()->cpuCfg[0].sdlocn == 0 || AudApaCaptureSdLocnSwitch() == 0u) {
        return;
    }
    info.vadPostProcessCnt += 1u;
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Que(), Q_RAW_DATA_16MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Get Que Node From QID_E_RAW_DATA_16MS_E Failed! queErr[0x%x]", __FUNCTION__,
                 err);
        return;
    }
    const uint32_t cap = node->stride > sizeof(AcmQueNode) ? node->stride - sizeof(AcmQueNode) : 0u;
    // Widened before multiplying, so a large count cannot wrap round and pass the size check.
    const uint64_t len = static_cast<uint64_t>(count) * 8u;
    if (len > cap) {
        (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
        return;
    }
    std::memcpy(AcmQueNodePayload(node), data, static_cast<size_t>(len));
    if (AcmQuePost(Que(), node, Q_SDL_VAD_F) != 0u) {
        (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
    }
}

// Stores the localisation's angle and energy, then passes the echo-cancelled samples to its queue.
// Either step needs localisation to be configured and switched on.
void AudApaAecPostProcess(void *data, uint32_t samples, int32_t count)
{
    AudApaInfo &info = *AudApaGetState();
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    if (count <= 0 || data == nullptr || AudmGetXmlCfg()->cpuCfg[0].sdlocn == 0 || AudApaCaptureSdLocnSwitch() == 0u) {
        return;
    }
    if (chn.apaHandle != 0u) {
        AudApaStatusRecord st;
        // If the status request fails, the zeros set here are stored instead of stack contents.
        std::memset(&st, 0, sizeof(st));
        (void)ApaPreControl(chn.apaHandle, APA_CMD_GET_STATUS, &st);
        const uint32_t angle = AudApaRecordWord(&st, kLocAnglePos);
        const uint32_t energy = AudApaRecordWord(&st, kLocEnergyPos);
        // The word holds the bits of a float, so it is copied rather than converted; a cast would
        // turn the bit pattern into a large number.
        std::memcpy(&info.locAngle, &angle, sizeof(float));
        float noise = 0.0f;
        std::memcpy(&noise, &energy, sizeof(float));
        AudApaStoreLocReport(noise, AudApaRecordWord(&st, kLocValidPos));
    }
    info.aecPostProcessCnt += 1u;
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Que(), Q_RAW_DATA_32MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Get Que Node From QID_E_RAW_DATA_16MS_E Failed! queErr[0x%x]", __FUNCTION__,
                 err);
        return;
    }
    const uint32_t cap = node->stride > sizeof(AcmQueNode) ? node->stride - sizeof(AcmQueNode) : 0u;
    const uint64_t len = static_cast<uint64_t>(samples) * sizeof(int16_t);
    if (chn.mcseMode != 0u) {
        // The multi-channel enhancer hands every channel of the array: the localisation takes the
        // microphones its section lists, one block after another, up to the array's size.
        const AudmMicCheckCfg &mics = AudmGetXmlCfg()->micCheck;
        const uint32_t want = mics.allMicNum > 0 ? static_cast<uint32_t>(mics.allMicNum) : 0u;
        const auto *in = static_cast<const uint8_t *>(data);
        auto *out = static_cast<uint8_t *>(AcmQueNodePayload(node));
        uint32_t copied = 0u;
        bool fits = true;
        // Packs the selected microphones without gaps. With microphones 0 and 2 marked and two
        // wanted, input block 2 becomes output block 1.
        for (uint32_t k = 0; k < static_cast<uint32_t>(count) && copied < want; ++k) {
            // The range test has to come first, because count may exceed the size of mcseMic.
            if (k >= AUDM_MIC_NUM || mics.mcseMic[k] == 0u) {
                continue;
            }
            // Tests the size including the block about to be copied. If it does not fit, the node
            // is returned unposted, so no partial set reaches the localisation.
            if ((copied + 1u) * len > cap) {
                fits = false;
                break;
            }
            std::memcpy(out + copied * len, in + k * len, static_cast<size_t>(len));
            ++copied;
        }
        if (!fits) {
            (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
            return;
        }
    } else {
        if (len > cap) {
            (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
            return;
        }
        // Outside the enhancer mode just the first block is passed on, whatever count says.
        std::memcpy(AcmQueNodePayload(node), data, static_cast<size_t>(len));
    }
    if (AcmQuePost(Que(), node, Q_SDL_AEC_F) != 0u) {
        (void)AcmQueReturn(Que(), node, __FILE__, __LINE__);
    }
}

void AudSlaveAiSendDataToMaec(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "msgPtr");
        return;
    }
    void *data = AudSerMsgBlock(msg, 0u);
    if (data == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "data");
        return;
    }
    // The message gives a length in bytes, while the callee counts units of 8; a remainder is cut
    // off, so 20 bytes become 2 units or 16 bytes.
    AudApaVadPostProcess(data, static_cast<uint32_t>(msg->sdwParam2) / 8u);
}

uint8_t AudApaDelayEstSwitch(void)
{
    const AudApaChnInfo &chn = *AudApaGetChnCtx();
    // Looks at the first selected channel only, so the list must be current when this is called.
    // With no channel selected, the configured switch applies.
    if (chn.echoCnt != 0u && chn.echoList != nullptr && chn.echoList[0] != nullptr &&
        chn.echoList[0]->echoID == kDelayEstOffEcho) {
        return 0u;
    }
    return AudApaGetState()->bEnableDelayEstimtor != 0u ? 1u : 0u;
}

}  // extern "C"
