// The ultrasound task AUDULTRASOUND: the code to send, the listening window and its decode
// schedule, the code inspection and the high-frequency check.
#include "aud_msg_ids.h"
#include "auds_ultrasound.h"

#include "acm_queue.h"
#include "acm_volume.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "audm_notify.h"
#include "aud_engine_msg.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "ultra_code.h"
#include "vyra_audio_msg.h"
#include "vyra_os_thread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Turns a projection code into a waveform for the output side, and looks for such a code in
// microphone frames. Control messages set flags or generate the waveform; a capture message makes
// the task drain its frame queue into a ring. Once the ring holds a period, the optional
// high-frequency check runs, then a hop that may decode the window and report the code, and the
// ring slides on. Other threads reach the receive side through atomic flags, while the send
// buffers are shared under genLock.
constexpr const char *kTaskName = "AUDULTRASOUND";
constexpr int32_t kPeriod = ULTRA_PERIOD_SAMPLES;

AudsUltraSendCtx g_send;
// The plain fields, such as ringPos and timer, are worked on by the ultrasound task without a
// lock; what other threads need to signal goes through the atomics.
AudsUltraInfo g_info;
int16_t g_filtered[ULTRA_PERIOD_SAMPLES]; // the high-frequency check's filtered window (this task only)
std::atomic<AudsUltraWindowHook> g_windowHook{nullptr};

#define ULTRA_LOGI(...) AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define ULTRA_LOGE(...) AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, __VA_ARGS__)

bool EnsureReceiveBuffers()
{
    if (g_info.ring == nullptr) {
        g_info.ring = new (std::nothrow) int16_t[AUDS_ULTRA_BUF_SAMPLES];
        if (g_info.ring == nullptr) {
            return false;
        }
        std::memset(g_info.ring, 0, AUDS_ULTRA_BUF_BYTES);
    }
    // Runs on every call, not just the one that allocates the ring, so UltraInitTables has to bear
    // being repeated.
    UltraInitTables();
    return true;
}

// Asks the monitor task to switch the ultrasound microphone's port on (1) or off (0). Without a
// capability entry for that microphone nothing is sent.
void SendActivate(uint32_t activate)
{
    AudmDevCapacity *cap = AudmGetInDevCapByEquipId(AUDS_ULTRA_MIC_EQUIP_ID);
    if (cap == nullptr) {
        return;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_ACTIVATE_DEVICE;
    m.sdwParam1 = static_cast<intptr_t>(cap->portId);
    m.sdwParam2 = static_cast<int32_t>(activate);
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDULTRASOUND, TASKIDX_AUDMONIT, &m, 0u);
    if (ret != 0u) {
        ULTRA_LOGE("[%s]send active msg failed,ret[0x%x]", __FUNCTION__, ret);
    }
}

void ReportCode()
{
    char data[ULTRA_CODE_SIZE];
    std::memcpy(data, g_info.code, sizeof(data));
    AudSerMsg m = {};
    m.uwMsgID = AUDS_MSG_PROJECTION_CODE_FIND;
    // The message carries the address of a local array, which is valid only until this function
    // returns.
    m.sdwParam1 = reinterpret_cast<intptr_t>(data);
    m.sdwParam2 = ULTRA_CODE_SIZE;
    // Sent as the service control task, as the manager expects its slave messages.
    const uint32_t ret = AudsTransferMsg2DstCpu(AudsGetAudmCpuId(), TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, &m, 1u);
    if (ret != 0u) {
        ULTRA_LOGE("[%s]send code find msg failed,ret[0x%x]", __FUNCTION__, ret);
    }
}

void RaiseInspect()
{
    char data[ULTRA_CODE_SIZE];
    std::memcpy(data, g_info.code, sizeof(data));
    data[ULTRA_CODE_SIZE - 1] = '\0';
    // An empty code is raised with length 1, just its terminator; any other with the full
    // ULTRA_CODE_SIZE bytes.
    AudmSendIAEEvent(IAE_EVENT_ULTRA_CODE_INSPECT, data, data[0] == '\0' ? 1u : ULTRA_CODE_SIZE);
}

// The first data byte switches the code on or off and the text follows it. Switching off silences
// the waveform; switching on checks the text, allocates the buffers on first use and generates a
// new waveform, which the output side fetches with AudsUltraCopyGenerated.
void GenerateUltra(const AudSerMsg *msg)
{
    const auto *data = static_cast<const uint8_t *>(AudSerMsgGetData(msg, AUDS_ULTRA_PROJECTION_INFO_LEN));
    if (data == nullptr) {
        return;
    }
    AudsUltraSendCtx &s = g_send;
    if (data[0] == 0u) {
        std::lock_guard<std::mutex> lock(s.genLock);
        if (s.bufGenerated != nullptr) {
            std::memset(s.bufGenerated, 0, AUDS_ULTRA_BUF_BYTES);
        }
        // The silence is announced only if a code was set; a second switch-off leaves the output
        // side nothing new to fetch.
        if (s.codeSet.load() != 0u) {
            s.changed.store(1u);
        }
        s.codeSet.store(0u);
        return;
    }
    // Set ahead of the checks, so each refusal below has to put it back to 0.
    s.codeSet.store(1u);
    // The text must end within its 9 bytes; an unterminated one is refused like any invalid code.
    const char *text = reinterpret_cast<const char *>(data + 1);
    const void *end = std::memchr(text, '\0', ULTRA_CODE_SIZE);
    // One byte longer than the text, so that an unterminated code can still be logged as a string.
    char shown[ULTRA_CODE_SIZE + 1] = {0};
    std::memcpy(shown, text, ULTRA_CODE_SIZE);
    if (end == nullptr) {
        s.code[0] = '\0';
        s.codeSet.store(0u);
        ULTRA_LOGE("projection code invalid:%s", shown);
        return;
    }
    std::memcpy(s.code, text, ULTRA_CODE_SIZE);
    if (s.bufGenerated == nullptr) {
        std::lock_guard<std::mutex> lock(s.genLock);
        s.bufGenerated = new (std::nothrow) int16_t[AUDS_ULTRA_BUF_SAMPLES]();
        s.bufPlaying = new (std::nothrow) int16_t[AUDS_ULTRA_BUF_SAMPLES]();
        // Both buffers exist or neither does: if one allocation fails the other is given back, so
        // the test of bufGenerated alone decides whether to allocate.
        if (s.bufGenerated == nullptr || s.bufPlaying == nullptr) {
            delete[] s.bufGenerated;
            delete[] s.bufPlaying;
            s.bufGenerated = nullptr;
            s.bufPlaying = nullptr;
            s.codeSet.store(0u);
            ULTRA_LOGE("[%s]ultra sound buffers not allocated", __FUNCTION__);
            return;
        }
        s.periodSamples = kPeriod;
        UltraInitTables();
    }
    // A code that is too short fails here as well, since its terminator is neither a digit nor a
    // capital letter.
    for (int32_t i = 0; i < ULTRA_CODE_CHARS; ++i) {
        const char c = s.code[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
            s.codeSet.store(0u);
            ULTRA_LOGE("projection code invalid:%s", shown);
            return;
        }
    }
    if (s.code[ULTRA_CODE_CHARS] != '\0') {
        s.codeSet.store(0u);
        ULTRA_LOGE("projection code invalid:%s", shown);
        return;
    }
    {
        // Generated and announced under the lock, so the output side cannot copy a half-written
        // waveform.
        std::lock_guard<std::mutex> lock(s.genLock);
        (void)UltraCodeGenerate(s.code, ULTRA_CODE_SIZE, s.bufGenerated, kPeriod);
        s.changed.store(1u);
    }
    ULTRA_LOGI("AO Set ultra sound data success!");
}

// Answers one high-frequency request from the first full window and clears the request, so a new
// message is needed for another check. The microphone is released unless a scan still uses it.
void DealHighFreData()
{
    AudsUltraInfo &u = g_info;
    u.highFreActive.store(0u);
    if (u.scanActive.load() == 0u) {
        SendActivate(0u);
    }
    UltraHighPassQ15(u.ring, g_filtered, kPeriod);
    AudVolInfo vol = {};
    vol.frames = 1;
    (void)AudVolumeCalc(&vol, g_filtered + 100, kPeriod - 200);
    // The check's level is 10 ln(RMS / 32767) with RMS floored at 6.5, so that -75 stands for an
    // RMS of about 18; the meter's own level is on a log10 scale (bottom -37), where -75 would
    // never be reached. The meter gives the RMS.
    const double rms = static_cast<double>(vol.rms[0]);
    // The floor also keeps the logarithm away from zero: silence gives about -85.3. An RMS of 18
    // gives about -75.1 and warns, one of 19 gives about -74.5 and does not.
    const double level = 10.0 * std::log((rms < 6.5 ? 6.5 : rms) / 32767.0);
    const int16_t has = u.hasSuccess.load();
    ULTRA_LOGI("high fre dbfs: %f, rmsValue:%f hasSuccess:%d", level, rms, static_cast<int>(has));
    // A loud enough signal still warns while hasSuccess is 0, that is, before any code has been
    // decoded since it was last cleared.
    const bool warn = level < -75.0 || has == 0;
    char text[8];
    std::snprintf(text, sizeof(text), "%s", warn ? "Warning" : "Normal");
    // The lengths count the terminator: 7 + 1 for "Warning", 6 + 1 for "Normal".
    AudmSendIAEEvent(IAE_EVENT_HIGH_FRE_EXIST, text, warn ? 8u : 7u);
}

// Decodes the window at the front of the ring. A success is reported each time, even for an
// unchanged code; failures are reported only when an inspection or a previously found code runs
// out of time.
void DecodeAndReport()
{
    AudsUltraInfo &u = g_info;
    const int32_t r = UltraCodeDetect(u.ring, kPeriod, u.code, ULTRA_CODE_SIZE);
    const AudsUltraWindowHook hook = g_windowHook.load(std::memory_order_relaxed);
    if (hook != nullptr) {
        hook(u.ring, kPeriod, r);
    }
    if (r != 0) {
        // The inspection's limit is the 50th hop since StartInspect cleared the timer. This test
        // is reached only on hops that decode, and 50 is a multiple of 5, so the sparse schedule
        // in Hop does not step over it.
        if (u.inspectActive.load() != 0u && u.timer == 50) {
            RaiseInspect();
            u.inspectActive.store(0u);
            ULTRA_LOGI("ultra sound detect failed for 5s!");
        } else if (u.hasSuccess.load() != 0 && u.failCount == 100) {
            // Starting the count again while hasSuccess stays set means the report repeats after
            // another 100 hops without a success. It carries whatever UltraCodeDetect left in
            // code.
            u.failCount = 0;
            std::memset(u.lastCode, 0, sizeof(u.lastCode));
            ULTRA_LOGI("ultra sound data decoding fails for 10s!");
            ReportCode();
        }
        return;
    }
    if (u.hasSuccess.load() == 0) {
        u.hasSuccess.store(1);
        ULTRA_LOGI("First ultra sound decoding success");
    }
    // The next five hops skip decoding and the sixth decodes again.
    u.holdoff = 5;
    u.failCount = 0;
    // lastCode decides only whether the change is logged; the report below goes out either way.
    if (std::memcmp(u.code, u.lastCode, sizeof(u.code)) != 0) {
        std::memcpy(u.lastCode, u.code, sizeof(u.code));
        ULTRA_LOGI("ultra sound projection code change");
    }
    ReportCode();
    if (u.inspectActive.load() != 0u) {
        RaiseInspect();
        u.inspectActive.store(0u);
        ULTRA_LOGI("ultra sound inspect success, ultraInfo->timer:%d", static_cast<int>(u.timer));
    }
}

// Needs at least kPeriod samples in the ring. It advances the schedule, decodes if this hop is
// due, and drops the oldest AUDS_ULTRA_HOP_SAMPLES whether it decoded or not.
void Hop()
{
    AudsUltraInfo &u = g_info;
    if (u.firstFill != 0u) {
        ULTRA_LOGI("ultraInfo first decoding");
        // Keeps the newest period of the first fill: with kPeriod + 100 samples in the ring, the
        // oldest 100 are dropped.
        std::memmove(u.ring, u.ring + (u.ringPos - kPeriod), kPeriod * sizeof(int16_t));
        u.ringPos = kPeriod;
        u.firstFill = 0;
    }
    u.timer = static_cast<int16_t>((u.timer + 1) % 100);
    bool decode;
    if (u.hasSuccess.load() != 0) {
        // Counts the hops since the last success, the skipped ones included, so the limit of 100
        // measures elapsed hops and not decode attempts.
        ++u.failCount;
        if (u.holdoff > 0) {
            --u.holdoff;
            decode = false;
        } else {
            decode = true;
        }
    } else if (u.initialPhaseDone != 0u) {
        // With no success so far, the hops up to timer 25 all decode, then only those at 30, 35,
        // 40 and so on. StartInspect leaves initialPhaseDone set, so a later inspection begins on
        // the sparse schedule.
        decode = u.timer % 5 == 0;
    } else {
        decode = true;
        if (u.timer >= 25) {
            u.initialPhaseDone = 1;
        }
    }
    if (decode) {
        DecodeAndReport();
    }
    // Source and destination can overlap, hence memmove.
    std::memmove(u.ring, u.ring + AUDS_ULTRA_HOP_SAMPLES,
                 static_cast<size_t>(u.ringPos - AUDS_ULTRA_HOP_SAMPLES) * sizeof(int16_t));
    u.ringPos -= AUDS_ULTRA_HOP_SAMPLES;
}

// Drains the queue until it is empty. Each node taken has to be returned, on the refusal path too,
// and is counted in framesTaken either way.
void DealWithUltraData()
{
    AudsUltraInfo &u = g_info;
    AcmQueMgr *mgr = AudGetSysQueMgr();
    for (;;) {
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(mgr, Q_AI_TO_ULTRA_MIC_F, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return;
        }
        const uint32_t n = node->samples;
        // The frame's length comes from the producer: bounded by a frame and by the ring's room.
        if (n > AUDS_ULTRA_MAX_IN_FRAME || n > static_cast<uint32_t>(AUDS_ULTRA_BUF_SAMPLES - u.ringPos)) {
            ULTRA_LOGE("[%s]ultra frame refused, samples[%u] ringPos[%d]", __FUNCTION__, n, u.ringPos);
            (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
            u.framesTaken.fetch_add(1u);
            continue;
        }
        std::memcpy(u.ring + u.ringPos, AcmQueNodePayload(node), n * sizeof(int16_t));
        u.ringPos += static_cast<int32_t>(n);
        // Has to come before Hop, which shifts the window out of the ring's front.
        if (u.highFreActive.load() != 0u && u.ringPos >= kPeriod) {
            DealHighFreData();
        }
        if (u.ringPos >= kPeriod) {
            Hop();
            u.hops.fetch_add(1u);
        }
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        u.framesTaken.fetch_add(1u);
    }
}

// The capture message is only a wake-up; the samples wait in the queue. With no scan, inspection
// or check active, they are left there.
void OnData()
{
    AudsUltraInfo &u = g_info;
    if (!EnsureReceiveBuffers()) {
        return;
    }
    // Taken and cleared in one step, so a request raised just afterwards is kept for the next
    // call. The reset is done here because ringPos, timer and firstFill are not atomic.
    if (u.resetRequest.exchange(0u) != 0u) {
        u.firstFill = 1;
        u.ringPos = 0;
        u.timer = 0;
    }
    if (u.scanActive.load() != 0u || u.inspectActive.load() != 0u || u.highFreActive.load() != 0u) {
        DealWithUltraData();
    }
}

// Only starts the inspection: the result comes later as an event from DecodeAndReport, on a
// decoded code or at the 50-hop limit. Clearing hasSuccess puts Hop back on its search schedule.
void StartInspect()
{
    AudsUltraInfo &u = g_info;
    u.firstFill = 1;
    u.ringPos = 0;
    u.hasSuccess.store(0);
    u.timer = 0;
    u.inspectActive.store(1u);
    if (!EnsureReceiveBuffers()) {
        return;
    }
    ULTRA_LOGI("Audio get detect result success");
}

void HighFreExist(const AudSerMsg *msg)
{
    AudsUltraInfo &u = g_info;
    if (msg->sdwParam1 != 0) {
        u.highFreActive.store(1u);
        // Drops the samples gathered before the request, so the check's window holds only frames
        // taken from the queue after it.
        u.ringPos = 0;
        SendActivate(1u);
        ULTRA_LOGI("Audio start detect high fre");
    } else {
        // A running scan uses the same microphone, so the port is switched off only without one.
        if (u.scanActive.load() == 0u) {
            SendActivate(0u);
        }
        ULTRA_LOGI("Audio end detect high fre");
    }
}

void Dispatch(const AudSerMsg *msg)
{
    switch (msg->uwMsgID) {
        case AUD_MSG_SET_ULTRA_PROJECTION_INFO:
            GenerateUltra(msg);
            break;
        case AUD_MSG_SET_ULTRASOUND_SEND:
            g_send.sendConfig.store(msg->sdwParam1 != 0 ? 1u : 0u);
            ULTRA_LOGI("Set ultra send config Success! config[%u]", static_cast<unsigned>(g_send.sendConfig.load()));
            break;
        case AUD_MSG_SET_ULTRASOUND_FIND:
            g_info.findConfig = msg->sdwParam1 != 0 ? 1u : 0u;
            ULTRA_LOGI("Set ultra find config Success! config[%u]", static_cast<unsigned>(g_info.findConfig));
            break;
        case AUD_MSG_GET_ULTRAPROJECTION_DETECT_CODE:
            StartInspect();
            break;
        case AUD_MSG_GET_HIGH_FRE_EXIST:
            HighFreExist(msg);
            break;
        default:
            break;
    }
}

} // namespace

// Hands out the live object, not a copy; its buffers can be freed by AudsUltraReset, so they are
// to be used under genLock.
AudsUltraSendCtx *AudsUltraGetCtx(void)
{
    return &g_send;
}

AudsUltraInfo *AudsUltraGetInfo(void)
{
    return &g_info;
}

// The hook runs on the ultrasound task after each decode attempt, with the window and the
// detector's result. Setting null stops further calls but does not wait for one already running.
void AudsUltraSetWindowHook(AudsUltraWindowHook hook)
{
    g_windowHook.store(hook);
}

extern "C" {

// Touches atomics only and leaves the ring's reset to the next OnData. A request from the
// ultrasound task itself drives the high-frequency check; any other drives the scan and forgets
// earlier successes.
void AudsUltraNoteActivation(uint32_t fromUltra, uint32_t activate)
{
    g_info.resetRequest.store(1u);
    if (fromUltra != 0u) {
        g_info.highFreActive.store(activate != 0u ? 1u : 0u);
    } else {
        g_info.hasSuccess.store(0);
        g_info.scanActive.store(activate != 0u ? 1u : 0u);
    }
}

// Copies a new waveform once and returns its length in samples, or 0 when there is nothing new, no
// buffer or too little room. With too little room, changed stays set and a later call can still
// fetch it.
int32_t AudsUltraCopyGenerated(int16_t *dst, int32_t maxSamples)
{
    AudsUltraSendCtx &s = g_send;
    if (dst == nullptr || s.changed.load() == 0u) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(s.genLock);
    if (s.bufGenerated == nullptr || maxSamples < s.periodSamples) {
        return 0;
    }
    std::memcpy(dst, s.bufGenerated, static_cast<size_t>(s.periodSamples) * sizeof(int16_t));
    // Cleared under the lock that GenerateUltra holds when it raises the flag, so a newer
    // waveform's announcement is not wiped out.
    s.changed.store(0u);
    return s.periodSamples;
}

// Puts both sides back to their start state. Only the send side is locked, so the ultrasound task
// must not be handling messages meanwhile; the task entry calls this after its loop has returned.
void AudsUltraReset(void)
{
    {
        std::lock_guard<std::mutex> lock(g_send.genLock);
        delete[] g_send.bufGenerated;
        delete[] g_send.bufPlaying;
        g_send.bufGenerated = nullptr;
        g_send.bufPlaying = nullptr;
        g_send.periodSamples = 0;
        g_send.codeSet.store(0u);
        g_send.sendConfig.store(0u);
        g_send.changed.store(0u);
        g_send.quietChanged.store(0u);
        g_send.playPos = 0;
        std::memset(g_send.code, 0, sizeof(g_send.code));
    }
    delete[] g_info.ring;
    g_info.ring = nullptr;
    g_info.ringPos = 0;
    g_info.firstFill = 1;
    g_info.timer = 0;
    g_info.failCount = 0;
    g_info.hasSuccess.store(0);
    g_info.initialPhaseDone = 0;
    g_info.holdoff = 0;
    std::memset(g_info.code, 0, sizeof(g_info.code));
    std::memset(g_info.lastCode, 0, sizeof(g_info.lastCode));
    g_info.scanActive.store(0u);
    g_info.highFreActive.store(0u);
    g_info.inspectActive.store(0u);
    g_info.findConfig = 0;
    g_info.resetRequest.store(0u);
    g_info.framesTaken.store(0u);
    g_info.hops.store(0u);
}

// Sorts messages by sending task: commands from the control task, wake-ups from the capture task.
// Synchronous messages are accepted without action or reply, and a failed parse returns its own
// code.
int AudUltraSoundMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AudmLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__,
                "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, __FUNCTION__, AUD_TASK_LOG_DEBUG);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    if (osMsg->msgType == OS_MSG_TYPE_SYN) {
        return 0;
    }
    switch (msg.udwTaskID) {
        case TASKIDX_AUDCTRL:
            Dispatch(&msg);
            break;
        case TASKIDX_AUDAI:
            if (msg.uwMsgID == MST_SET_ULTRASOUND_DETECT) {
                OnData();
            }
            break;
        default:
            AudmLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]Unsupport Msg. udwTaskID[%u] uwMsgID[%u].",
                    __FUNCTION__, msg.udwTaskID, static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    return 0;
}

int AudUltraSoundTaskEntry(OsTaskInfo *self)
{
    (void)self;
    AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "[%s]UltraSoundTaskEntry Start OK!", kTaskName);
    AudWaitForCtrlTskInitOk(kTaskName);
    (void)OsPthreadSetName(kTaskName);
    // Announced only after the control task's initialisation has been waited for, and before the
    // message loop, which holds this thread until it returns.
    AudsAnnounceTaskInit(TASKIDX_AUDULTRASOUND);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDULTRASOUND].store(1u);
    AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "UltraSound ENTER MSG HANDEL LOOP.");
    const int ret = OsMsgTaskRoutineByName(kTaskName);
    if (ret != 0) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]OsMsgTask UltraSound RoutineByName Failed !! ret = 0x%x",
                kTaskName, static_cast<unsigned>(ret));
    }
    AudsUltraReset();
    return 0;
}

} // extern "C"
