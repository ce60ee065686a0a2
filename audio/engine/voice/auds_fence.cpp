// The audio fence: availability, control, set-up, the circle and T-shape callbacks and the vote.
// The control messages run on the voice-processing task, the callbacks on the library's threads;
// the fields other tasks read (ready, switch, type, grade, last vote) are atomics.
#include "aud_msg_ids.h"
#include "auds_fence.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "aud_absent_algos.h"
#include "aud_engine_msg.h"
#include "ans_api.h"
#include "apa_d_api.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_ctrltask.h"
#include "auds_fence_internal.h"
#include "auds_queue.h"
#include "auds_sf_fence.h"

namespace {

constexpr uint32_t kAudamTaskId = 8u;
constexpr uint32_t kMcseCmdSetting = 5u;

AudFenceState g_fence;
// Plain memory, not atomic. AudsFenceSetupCallback fills it, and AudsGetMcseSetting and
// AudsMcseControl both work on this same block.
AudMcseSetting g_mcse;
// The library's instance ids; the set-up callback writes them, the per-frame callbacks read them.
std::atomic<uint32_t> g_circle[2];
// Zero means not created, here and in the other instance ids. Creation is skipped while an id is
// non-zero, and the frame callbacks turn back when it is zero.
std::atomic<uint32_t> g_tShape{0u};
std::atomic<uint32_t> g_mcseHandle{0u};
// Shared by the circle and T-shape paths, so a switch between them carries on the alternation
// instead of starting it again.
uint8_t g_voteToggle = 0u;

// The initialiser is positional: the entries must stay in the field order of AudFenceOps.
const AudFenceOps kDefaultOps = {FenceModelSetPath, FenceModelInit, CircleFenceCreate, CircleFenceControl,
                                 CircleFenceProcess, FenceTCreate, FenceTControl, FenceTProcess,
                                 McseCreate, McseControl, McseProcess, McseSlaveProcess,
                                 AudApaSetInputMute, AudSetTaskCpuAffinity};
std::mutex g_opsMu;
AudFenceOps g_ops = kDefaultOps;

// Returns a copy so that callers run the library functions without holding the lock. A callback
// keeps the set it started with even if AudFenceSetOps swaps the table meanwhile.
AudFenceOps Ops()
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    return g_ops;
}

// The file and line logged are this helper's, so the message text has to tell the callers apart.
void LogI(const char *format, uint32_t v)
{
    AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, format, v);
}

bool MsgOk(const AudSerMsg *msg, const char *handler)
{
    if (msg == nullptr) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", handler, "pstMsg");
        return false;
    }
    return true;
}

// The cast to unsigned lets the handlers reject negative parameters with their upper-bound test:
// -1 becomes 4294967295 and fails p1 <= 1.
uint32_t P1(const AudSerMsg *msg)
{
    return static_cast<uint32_t>(AudSerMsgParam1I32(msg));
}

// One present block out of the three is enough, so a true answer does not say which fence type has
// models.
bool FenceConfigured()
{
    const AudmFenceCfg *cfg = AudmGetFenceCfg();
    return cfg != nullptr && (cfg->sShape.present != 0u || cfg->circle.present != 0u || cfg->tShape.present != 0u);
}

// The 12-byte zone result: zone value at byte 4, voice value at byte 8.
void ReadZone(int32_t (*control)(uint32_t, uint32_t, void *), uint32_t handle)
{
    // Zeroed first and read whatever status control returns: if the call writes nothing, zone 0
    // and voice 0 go into the window, where they count for neither side. memcpy reads the 16-bit
    // values without assuming alignment.
    uint8_t result[AUD_FENCE_ZONE_RESULT_SIZE] = {};
    (void)control(handle, AUD_FENCE_ZONE_CMD, result);
    uint16_t zone = 0;
    uint16_t voice = 0;
    std::memcpy(&zone, result + 4, sizeof(zone));
    std::memcpy(&voice, result + 8, sizeof(voice));
    AudsFenceAddVote(zone, voice);
}

// Common frame step of the circle and T-shape fences. The process result goes to the input mute on
// every call, while the zone is read on every second call: with the toggle at 0 the first call
// just sets it, the second adds a vote and clears it. A voting window therefore spans twice
// AUD_FENCE_VOTE_LEN calls.
int32_t ZoneFrame(const AudFenceOps &ops, int32_t (*process)(uint32_t, void *, void *),
                  int32_t (*control)(uint32_t, uint32_t, void *), uint32_t handle, void *frame, void *out)
{
    const int32_t result = process(handle, frame, out);
    ops.setInputMute(static_cast<uint32_t>(result));
    if (g_voteToggle == 0u) {
        g_voteToggle = 1u;
        return result;
    }
    ReadZone(control, handle);
    g_voteToggle = 0u;
    return result;
}

// Builds the noise suppressor in two buffers sized by the library. Until they are stored in ansMem
// this function owns them, so each failure path before that frees both; afterwards AudFenceReset
// frees them.
bool CreateFenceAns(AudFenceState *st)
{
    uint32_t workSize = 0u;
    uint32_t stateSize = 0u;
    if (ANS_GetChanLen(1u, 1u, &workSize, &stateSize) != 0u || workSize == 0u || stateSize == 0u) {
        return false;
    }
    void *work = AudSysMalloc(workSize);
    void *state = AudSysMalloc(stateSize);
    if (work == nullptr || state == nullptr) {
        if (work != nullptr) AudSysFree(work);
        if (state != nullptr) AudSysFree(state);
        return false;
    }
    AnsCreateParam param = {work, workSize, state, stateSize, 1u, 1u, 1u, {0u, 0u}};
    uint32_t err = 0u;
    void *handle = ANS_Create(&param, &err);
    if (handle == nullptr) {
        AudSysFree(work);
        AudSysFree(state);
        return false;
    }
    st->ansMem[0] = work;
    st->ansMem[1] = state;
    st->ansHandle = 1u; // the suppressor lives in ansMem; the field marks it made
    AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "[%s]Create AO Ans Succeed!", "FenceAnsInit");
    AnsCtrlRecord rec;
    // The current settings are fetched first, so that writing the record back changes just the
    // equaliser switch. A refused write is logged but the suppressor is still kept.
    std::memset(&rec, 0, sizeof(rec));
    (void)ANS_Control(handle, ANS_CMD_GET_STATUS, &rec);
    rec.eqSwitch = 0u;
    if (ANS_Control(handle, ANS_CMD_SET_ANS_EQ, &rec) != 0u) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]FENCE SET AO ANS EQ FALSE FAILED!", "AudsFenceModelInit");
    }
    return true;
}

} // namespace

AudFenceState *AudFenceGetState(void)
{
    return &g_fence;
}

// Null brings back the default table. Instance ids made through the previous table are left as
// they are.
void AudFenceSetOps(const AudFenceOps *ops)
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    g_ops = ops != nullptr ? *ops : kDefaultOps;
}

// Frees the suppressor's buffers before clearing the pointers, and clears ansHandle with them so
// that the next AudsFenceModelInit builds a new one. The fields are cleared one by one because
// several are atomics. The installed ops table survives a reset.
void AudFenceReset(void)
{
    AudFenceState &s = g_fence;
    if (s.ansMem[0] != nullptr) AudSysFree(s.ansMem[0]);
    if (s.ansMem[1] != nullptr) AudSysFree(s.ansMem[1]);
    s.setupPinned = 0u;
    s.modelHandle = 0u;
    s.fenceReady = 0u;
    s.ansHandle = 0u;
    s.ansMem[0] = s.ansMem[1] = nullptr;
    s.procCount = 0u;
    s.reportCount = 0u;
    s.configured = 0u;
    s.fenceSwitch = 0u;
    for (auto &e : s.typeEnabled) e = 0u;
    s.fenceType = 0u;
    s.circleRange = 0u;
    std::memset(s.typeAvailable, 0, sizeof(s.typeAvailable));
    s.fenceGrade = 0u;
    std::memset(s.zoneHistory, 0, sizeof(s.zoneHistory));
    std::memset(s.voiceHistory, 0, sizeof(s.voiceHistory));
    s.historyCount = 0u;
    s.fenceGain = 0.0f;
    s.lastVote = 0u;
    g_circle[0] = g_circle[1] = 0u;
    g_tShape = 0u;
    g_mcseHandle = 0u;
    g_voteToggle = 0u;
    std::memset(&g_mcse, 0, sizeof(g_mcse));
}

// Ranges count from 1 and the array from 0: range 1 is g_circle[0], made from the range2M models,
// and range 2 is g_circle[1], made from range3M. Other ranges give 0, the same as an instance not
// yet created.
uint32_t AudFenceCircleHandle(uint32_t range)
{
    return range >= 1u && range <= 2u ? g_circle[range - 1u].load() : 0u;
}

uint32_t AudFenceTHandle(void)
{
    return g_tShape.load();
}

uint32_t AudFenceMcseHandle(void)
{
    return g_mcseHandle.load();
}

extern "C" void AudFenceSetTypeEnabled(uint32_t type, uint32_t enabled)
{
    if (type >= 1u && type <= 3u) {
        // Stored as exactly 0 or 1, since AudFenceIsTypeAvailable hands this value straight to its
        // caller.
        g_fence.typeEnabled[type - 1u] = enabled != 0u ? 1u : 0u;
    }
}

// Evaluated afresh from the voice state on each call, so the answer can change between frames.
// SCO, encoding in work mode 1, line-in through 3A, a microphone array or a USB microphone each
// rule out all three types; otherwise the type's own enable flag decides.
extern "C" uint32_t AudFenceIsTypeAvailable(uint32_t type)
{
    if (type < 1u || type > 3u) {
        return 0u;
    }
    const AudApaInfo *info = AudApaGetState();
    if (info->bScoEnable != 0u || (info->enWorkMode == 1u && info->isEncoding != 0u) || info->bLineIn3A != 0u ||
        !FenceConfigured() || info->MicArrNum != 0u || info->usbMicNum != 0u) {
        return 0u;
    }
    return g_fence.typeEnabled[type - 1u].load();
}

// Gives 0 when the switch is off, when the chosen type is unavailable, or when no type has been
// chosen since a reset, because type 0 is out of range.
extern "C" uint32_t AudFenceGetActiveType(void)
{
    const uint32_t type = g_fence.fenceType.load();
    return g_fence.fenceSwitch.load() != 0u && AudFenceIsTypeAvailable(type) != 0u ? type : 0u;
}

extern "C" void AudsFenceInfoInit(void)
{
    AudFenceState &s = g_fence;
    s.fenceGrade = 1u;
    s.procCount = 0u;
    s.reportCount = 0u;
    s.historyCount = 0u;
    s.configured = FenceConfigured() ? 1u : 0u;
    s.fenceType = 1u;
    const AudmFenceCfg *cfg = AudmGetFenceCfg();
    // Decibels to a linear amplitude factor: -20 dB gives 0.1, and a missing configuration counts
    // as 0 dB, which gives 1.0.
    s.fenceGain = std::pow(10.0f, (cfg != nullptr ? cfg->sShape.gainDb : 0.0f) / 20.0f);
    for (uint32_t t = 1u; t <= 3u; ++t) {
        // A snapshot taken at this moment; AudFenceGetActiveType does not read it but asks again.
        s.typeAvailable[t - 1u] = AudFenceIsTypeAvailable(t);
    }
    AudsFencePostInfoInit();
}

// Values other than 0 and 1, or a request with no fence configured, are dropped without a log and
// leave the switch as it was.
extern "C" void AudApaProSwitchFence(const AudSerMsg *msg)
{
    if (!MsgOk(msg, "AudApaProSwitchFence")) return;
    const uint32_t p1 = P1(msg);
    if (p1 <= 1u && FenceConfigured()) {
        g_fence.fenceSwitch = p1;
        g_fence.procCount = 0u;
        AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "Set ProSwitchFence [%d]", static_cast<int>(p1));
    }
}

extern "C" void AudApaProFenceGrade(const AudSerMsg *msg)
{
    if (!MsgOk(msg, "AudApaProFenceGrade")) return;
    const uint32_t p1 = P1(msg);
    if (p1 == 1u || p1 == 2u) {
        g_fence.fenceGrade = p1;
        AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "Set ProFenceGrade [%d]", static_cast<int>(p1));
    }
}

extern "C" void AudApaSetFenceType(const AudSerMsg *msg)
{
    if (!MsgOk(msg, "AudApaSetFenceType")) return;
    const uint32_t p1 = P1(msg);
    if (p1 >= 1u && p1 <= 3u) {
        g_fence.fenceType = p1;
        LogI("Set fenceType [%u]", p1);
    }
}

extern "C" void AudApaSetCircleFenceRange(const AudSerMsg *msg)
{
    if (!MsgOk(msg, "AudApaSetCircleFenceRange")) return;
    const uint32_t p1 = P1(msg);
    if (p1 == 1u || p1 == 2u) {
        g_fence.circleRange = p1;
        LogI("Set fenceGrade [%u]", p1); // the text this command has always logged
    }
}

// Can be called again after a failure: fenceReady stays 0 on the early returns, so the set-up
// callback retries while a fence is active, and whatever already has a handle is not made twice. A
// failed model path is only logged, whereas a failed model or suppressor init ends the attempt.
extern "C" void AudsFenceModelInit(void)
{
    const AudFenceOps ops = Ops();
    const AudmFenceCfg *cfg = AudmGetFenceCfg();
    if (cfg == nullptr || !FenceConfigured()) {
        return;
    }
    if (ops.modelSetPath() != 0) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "Fence Model Path Fail");
    }
    if (ops.modelInit() != 0) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "Fence Model Init Fail");
        return;
    }
    AudFenceState &s = g_fence;
    if (s.ansHandle == 0u && !CreateFenceAns(&s)) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "Fence Ans Init Fail");
        return;
    }
    if (cfg->circle.present != 0u) {
        const AudmFenceModels *blocks[2] = {&cfg->circle.range2M, &cfg->circle.range3M};
        for (int r = 0; r < 2; ++r) {
            if (g_circle[r].load() == 0u) {
                g_circle[r] = ops.circleCreate(blocks[r]->firstModel, blocks[r]->secondModel, blocks[r]->resModel,
                                               cfg->circle.bfName);
            }
        }
    }
    if (cfg->tShape.present != 0u && g_tShape.load() == 0u) {
        const AudmFenceModels &m = cfg->tShape.models;
        g_tShape = ops.tCreate(m.firstModel, m.secondModel, m.resModel, cfg->tShape.bfName);
    }
    // Set last, after the create calls. It does not vouch for each instance, which is why the
    // process callbacks test their own handle.
    s.fenceReady = 1u;
    AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "Fence Model Init Success!");
}

// Meant to be called repeatedly: the affinity is set once per reset, the fence models load when a
// fence type first becomes active, and the enhancer is created while its handle is still zero.
extern "C" void AudsFenceSetupCallback(void)
{
    const AudFenceOps ops = Ops();
    AudFenceState &s = g_fence;
    if (s.setupPinned == 0u) {
        (void)ops.setAffinity(kAudamTaskId);
        s.setupPinned = 1u;
    }
    if (s.fenceReady.load() == 0u && AudFenceGetActiveType() != 0u) {
        AudsFenceModelInit();
    }
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (apa == nullptr || apa->mcseSwitch == 0u || g_mcseHandle.load() != 0u) {
        return;
    }
    AudApaChnInfo *chn = AudApaGetChnCtx();
    if (chn != nullptr) {
        // Same decibel conversion as the fence gain: 20 dB becomes a factor of 10.
        chn->mcseGain = std::pow(10.0f, apa->mcseGainDb / 20.0f);
    }
    g_mcse.switch0 = 1u;
    g_mcse.switch1 = 1u;
    g_mcse.splitNum = apa->bandCount;
    // Band starts go to maskSplit, band ends to maskMode and band gains to mask. The copy lengths
    // come from the destination, so the configuration arrays must be at least that large.
    std::memcpy(g_mcse.maskSplit, apa->bandStart, sizeof(g_mcse.maskSplit));
    std::memcpy(g_mcse.maskMode, apa->bandEnd, sizeof(g_mcse.maskMode));
    std::memcpy(g_mcse.mask, apa->bandGain, sizeof(g_mcse.mask));
    g_mcseHandle = ops.mcseCreate(apa->mcseMode, apa->mcseDrbMode, apa->mcseResModel,
                                  static_cast<uint32_t>(apa->mcseInLen), static_cast<uint32_t>(apa->mcseOutLen));
}

// Without a valid range, a frame or an instance it returns 0 and touches neither the mute nor the
// vote.
extern "C" int32_t AudsCircleFenceProcess(void *frame, void *out)
{
    const uint32_t range = g_fence.circleRange.load();
    if (range != 1u && range != 2u) {
        return 0;
    }
    const uint32_t handle = g_circle[range - 1u].load();
    if (frame == nullptr || handle == 0u) {
        return 0;
    }
    const AudFenceOps ops = Ops();
    return ZoneFrame(ops, ops.circleProcess, ops.circleControl, handle, frame, out);
}

extern "C" int32_t AudsTFenceProcess(void *frame, void *out)
{
    const uint32_t handle = g_tShape.load();
    if (frame == nullptr || handle == 0u) {
        // The T-shape path answers 1 when it cannot run, where the circle path answers 0.
        return 1;
    }
    const AudFenceOps ops = Ops();
    return ZoneFrame(ops, ops.tProcess, ops.tControl, handle, frame, out);
}

namespace {

// The normal and the slave run share one instance handle and differ just in the library function
// called.
int32_t McseFrame(bool slave, void *frame, void *out)
{
    const uint32_t handle = g_mcseHandle.load();
    if (frame == nullptr || handle == 0u) {
        return 1;
    }
    const AudFenceOps ops = Ops();
    return (slave ? ops.mcseSlaveProcess : ops.mcseProcess)(handle, frame, out);
}

} // namespace

extern "C" int32_t AudsMcseProcess(void *frame, void *out)
{
    return McseFrame(false, frame, out);
}

extern "C" int32_t AudsMcseSlaveProcess(void *frame, void *out)
{
    return McseFrame(true, frame, out);
}

extern "C" int32_t AudsMcseControl(void)
{
    return Ops().mcseControl(g_mcseHandle.load(), kMcseCmdSetting, &g_mcse);
}

// Hands out the live block, not a copy. Changes made through the pointer are passed to the library
// by the next AudsMcseControl.
extern "C" AudMcseSetting *AudsGetMcseSetting(void)
{
    return &g_mcse;
}

extern "C" void AudsFenceReportVad(uint32_t result)
{
    AudSerMsg msg = {};
    msg.uwMsgID = static_cast<uint16_t>(AUDS_MSG_FENCE_VAD);
    msg.sdwParam1 = static_cast<intptr_t>(result);
    (void)AudsSendSimpleMsgToAudmCtrl(&msg);
    // Counts attempts: the send status is ignored, so a message that was not delivered is counted
    // too.
    g_fence.reportCount.fetch_add(1u);
}

// Gathers one zone and voice pair per call and decides once AUD_FENCE_VOTE_LEN of them are in. The
// count is raised before storing, so the entries occupy indices 1 to AUD_FENCE_VOTE_LEN and slot 0
// stays unused; the history arrays need one element more than the window.
extern "C" void AudsFenceAddVote(uint16_t zone, uint16_t voice)
{
    AudFenceState &s = g_fence;
    ++s.historyCount;
    s.zoneHistory[s.historyCount] = zone;
    s.voiceHistory[s.historyCount] = voice;
    if (s.historyCount % AUD_FENCE_VOTE_LEN != 0u) {
        return;
    }
    // With the local microphone muted the window is thrown away and 2 is reported, the same value
    // as an outside majority. lastVote keeps the previous decision.
    if (AudApaGetState()->bLocalMicMute != 0u) {
        s.historyCount = 0u;
        AudsFenceReportVad(2u);
        return;
    }
    uint32_t inside = 0u;
    uint32_t outside = 0u;
    for (uint32_t i = 1u; i <= AUD_FENCE_VOTE_LEN; ++i) {
        // Zone 2 counts as outside whatever the voice value, and zone 1 needs voice 1 to count as
        // inside: (1,1) is inside, (1,0) and (2,1) are outside, (0,1) counts for neither.
        if (s.zoneHistory[i] == 2u || (s.zoneHistory[i] == 1u && s.voiceHistory[i] == 0u)) {
            ++outside;
        } else if (s.zoneHistory[i] == 1u && s.voiceHistory[i] == 1u) {
            ++inside;
        }
    }
    // Inside is tested first and wins if both counts reach the minimum. 0 means neither did, and
    // it is still reported and stored.
    const uint32_t result = inside >= AUD_FENCE_VOTE_MIN ? 1u : (outside >= AUD_FENCE_VOTE_MIN ? 2u : 0u);
    AudsFenceReportVad(result);
    s.lastVote = result;
    s.historyCount = 0u;
}

// 0 stands both for an undecided window and for no finished window since the reset.
extern "C" uint32_t AudFenceGetLastVote(void)
{
    return g_fence.lastVote.load();
}

extern "C" uint32_t AudFenceGetGrade(void)
{
    return g_fence.fenceGrade.load();
}

extern "C" uint32_t AudFenceIsReady(void)
{
    return g_fence.fenceReady.load();
}
