// The service entry: the task table of "AUDIO_MAIN", the control task's start-up, the heartbeat
// tick and the monitor of slow messages.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio_service_internal.h"
#include "vyra_audio_debug.h"
#include "dispatch/audio_config_keys.h"
#include "inspect/audio_inspect.h"
#include "registry/audio_layer_registry.h"
#include "streams/audio_stream.h"
#include "vyra_os_monitor.h"
#include "vyra_os_signal.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

namespace {

// ---- Time seam ------------------------------------------------------------------------------

std::atomic<AudSvcClockFunc> g_clock{nullptr};
std::atomic<AudSvcSleepFunc> g_sleep{nullptr};

// ---- Service state --------------------------------------------------------------------------

std::atomic<uint8_t> g_initStatus{0};
std::mutex g_pathMu;
char g_resourcePath[AUD_SVC_RESOURCE_PATH_LEN] = {0};
std::atomic<uint8_t> g_pathSet{0};

// Kept by the control task; the counters are read by the tests' threads.
std::atomic<uint64_t> g_ticks{0};
std::atomic<uint64_t> g_volumeSyncs{0};
std::atomic<uint64_t> g_monitorReports{0};
std::atomic<bool> g_ultraRunning{false};
std::atomic<uint64_t> g_ultraStartTick{0};

struct SlowRing {
    std::mutex mu;
    uint32_t ids[AUD_SVC_SLOW_RING_LEN] = {0};
    uint32_t us[AUD_SVC_SLOW_RING_LEN] = {0};
    int32_t index = 0;
    char lastLog[1024] = {0};
};
SlowRing &Ring()
{
    static SlowRing *r = new SlowRing;
    return *r;
}

void *g_heartbeatTimer = nullptr;

void LogRing(SlowRing &r, uint32_t upTo)
{
    AudStrBuff *text = AudStrBuffCreate(1024u);
    if (text == nullptr) {
        AUD_LOGE("AudStrBuffCreate fail");
        return;
    }
    AudStrBuffAppend(text, "audser ctrltask msg proc cost time:");
    for (uint32_t i = 0; i <= upTo && i < AUD_SVC_SLOW_RING_LEN; ++i) {
        AudStrBuffAppend(text, "%u:%u ", r.ids[i], r.us[i]);
    }
    AudStrBuffAppend(text, "\n");
    const uint32_t len = AudStrBufLen(text);
    if (len >= sizeof(r.lastLog)) {
        AUD_LOGE("strcpy_s fail");
    } else {
        memcpy(r.lastLog, AudStrBufStr(text), len);
        r.lastLog[len] = '\0';
        AUD_LOGI("%s", r.lastLog);
    }
    AudStrBuffDestroy(text);
}

void BusLogHook(uint32_t level, const char *text)
{
    (void)level;
    AUD_TRACE(2u, "[%s] AUDIO_OS_MSG_TRACE, %s", "AudEntryMsgDebug", text != nullptr ? text : "");
}

void OsDebugHook(uint32_t level, const char *text)
{
    (void)level;
    AUD_TRACE(2u, "[%s] AUDIO_OS_MSG_TRACE, %s", "AudEntryDebugFunc", text != nullptr ? text : "");
}

int CtrlEntry(OsTaskInfo *)
{
    return AudioCtrlTaskEntry();
}

int RecoveryEntry(OsTaskInfo *)
{
    return AudioRecoveryTaskEntry();
}

OsTaskInfo g_tasks[2] = {
    {"AUDIOCTRL", 50, 0u, 2048u, AudioCtrlMsgHandler, CtrlEntry},
    {"AUDIORECOVERY", 0, 0u, 512u, AudioRecoveryMsgHandler, RecoveryEntry},
};

}  // namespace

// ---- Time seam --------------------------------------------------------------------------------

void AudSvcSetClock(AudSvcClockFunc clock)
{
    g_clock.store(clock);
}

void AudSvcSetSleep(AudSvcSleepFunc sleep)
{
    g_sleep.store(sleep);
}

uint32_t AudSvcNow(void)
{
    AudSvcClockFunc fn = g_clock.load();
    return fn != nullptr ? fn() : AudioGetCurTimes();
}

void AudSvcSleepMs(uint32_t ms)
{
    AudSvcSleepFunc fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
    } else {
        OsSleepMs(ms);
    }
}

// ---- Entry --------------------------------------------------------------------------------------

int VyraAudioTaskMain(void)
{
    (void)VyraAudioServerInit();
    return 0;
}

int VyraAudioServerInit(void)
{
    if (AudioCtrlInitHeartBeatTimer() != 0) {
        AUD_TRACE(0u, "[%s] Init time failed\r\n", "VyraAudioServerInit");
    }
    const int32_t mem = AudioOpenMemMonitor();
    if (mem != 0) {
        AUD_TRACE(0u, "[%s] AudioOpenMemMonitor failed: %d", "VyraAudioServerInit", static_cast<int>(mem));
    }
    OsMsgRegLogFunc(BusLogHook);
    (void)OsRegDebugFunc(OsDebugHook);
    (void)OsMsgSetLogLevel(3u);
    // Messages to the service are accepted from this process's user and the audio family only;
    // the service's text buffers drop a text that does not fit rather than cut it.
    AudSerSetSenderCheckMode(AUD_SER_CHECK_PROCESS);
    AudStrBuffSetWholeTextRule(1);
    AUD_TRACE(2u, "[%s] os task run, task count: %d", "VyraAudioServerInit", 2);
    const uint32_t ret = OsTaskRun(AUD_SVC_PROC_NAME, g_tasks, 2);
    if (ret != 0u) {
        AUD_TRACE_EX(15301u, "[%s] Task Run Failed, ret[0x%x]", "VyraAudioServerInit", ret);
    }
    AUD_TRACE(2u, "[%s] Audio Init leve: %d", "VyraAudioServerInit", static_cast<int>(ret));
    return 0;
}

int VyraAudioSetResourcePath(const char *path)
{
    return AudioSetAppSourcePath(path);
}

int AudioSetAppSourcePath(const char *path)
{
    if (path == nullptr) {
        return 0;
    }
    const size_t len = strnlen(path, AUD_SVC_RESOURCE_PATH_LEN);
    if (len >= AUD_SVC_RESOURCE_PATH_LEN) {
        return 34;  // the bounded copy's "does not fit"
    }
    std::lock_guard<std::mutex> lock(g_pathMu);
    memcpy(g_resourcePath, path, len + 1u);
    g_pathSet.store(1u);
    return 0;
}

uint8_t AudGetServerInitStatus(void)
{
    return g_initStatus.load();
}

void AudSvcSetServerInitStatus(uint8_t status)
{
    g_initStatus.store(status);
}

int AudioCtrlInitHeartBeatTimer(void)
{
    OsSigSet set;
    int ret = OsSigEmptySet(&set);
    if (ret != 0) {
        AUD_TRACE(0u, "[%s] SigEmptySet fail:%d\r\n", "AudioCtrlInitHeartBeatTimer", ret);
        return -1;
    }
    ret = OsSigAddSet(&set, 18);
    if (ret == 0) {
        ret = OsSigAddSet(&set, 16);
    }
    if (ret != 0) {
        AUD_TRACE(0u, "[%s] OsSigAddSet fail:%d", "AudioCtrlInitHeartBeatTimer", ret);
        return -1;
    }
    ret = OsPthreadSigmask(0, &set, nullptr);
    if (ret != 0) {
        AUD_TRACE(0u, "[%s] OsPthreadSigmask fail:%d", "AudioCtrlInitHeartBeatTimer", ret);
        return -1;
    }
    return OsTmrManagerInit(0, 100000, 0);
}

int32_t AudioCtrlHeartBeatTimerFunc(void)
{
    AudmGetEventManage()->timerDriverTimes.fetch_add(1u);
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.uwMsgID = AUD_SER_MSG_HEART_BEAT_TIMER;
    const uint32_t ret = AudioSerTransferMsg(TASKIDX_AUDTIMER, TASKIDX_AUDIOCTRL, &msg, 0u);
    if (ret != 0u) {
        AUD_LOGE("Timer Handle: send msg[0x%x] failed, ret[0x%x]", static_cast<unsigned>(msg.uwMsgID), ret);
    }
    return 0;
}

namespace {
int32_t HeartBeatTimerCallback(OsTmrInfo *)
{
    return AudioCtrlHeartBeatTimerFunc();
}
}  // namespace

int AudioCtrlTaskEntry(void)
{
    printf("AudioCtrlTaskEntry\r\n");
    (void)fflush(stdout);
    if (g_pathSet.load() != 0u) {
        char path[AUD_SVC_RESOURCE_PATH_LEN];
        {
            std::lock_guard<std::mutex> lock(g_pathMu);
            memcpy(path, g_resourcePath, sizeof(path));
        }
        (void)AudEngineSetAudioResource(path);
    }
    AudOldServiceNameInit();
    (void)AudEngineInit();
    const int32_t logRet = AudioLogInit();
    if (logRet != 0) {
        AUD_TRACE(0u, "[%s] AudioLogInit failed: %d", "AudioCtrlTaskEntry", static_cast<int>(logRet));
    }
    const int32_t ssh = AudioOmSshInit();
    if (ssh == 0) {
        AUD_LOGI("AudioRegisterCommands cmd ret %d", static_cast<int>(AudioRegisterCommands()));
    } else {
        AUD_LOGE("VyraOmSshInit failed: %d", static_cast<int>(ssh));
    }
    AudioCtrlRecorderCreate();
    AUD_LOGI("AudmCtrl Init LayerEventManage ret: %d", static_cast<int>(AudmCtrlInitLayerEventManage()));
    AudioDevmInit();
    AudioInspectionExecInit();
    AUD_LOGI("audio OmConfig init ret:%d", static_cast<int>(AudioOmConfigInit()));
    AudSetupEngine();
    g_initStatus.store(1u);
    AUD_LOGI("AudioSubscribeStartExitEvent ret %d", AudioSubscribeStartExitEvent());
    AUD_LOGI("Audio Subscribe ret %d", AudioSubscribeMsgEvent());
    IAEControlInfo reset;
    memset(&reset, 0, sizeof(reset));
    reset.cmd = AUD_ENGINE_CMD_RESET_CODEC;
    AUD_LOGI("IAEControl Reset EngineCodec, ret:0x%x", static_cast<unsigned>(AudEngineControl(&reset)));
    OsMonitorProInfo monitor;
    memset(&monitor, 0, sizeof(monitor));
    static_assert(sizeof(AUD_SVC_PROC_NAME) <= sizeof(monitor.procName), "process name fits");
    memcpy(monitor.procName, AUD_SVC_PROC_NAME, sizeof(AUD_SVC_PROC_NAME));
    monitor.timeoutMs = 30000u;
    AUD_LOGI("OsMonitorProReg uRet = %u", OsMonitorProReg(&monitor));
    OsTmrInfo timer;
    memset(&timer, 0, sizeof(timer));
    timer.interval10Ms = 50u;
    timer.tmrType = 1u;
    timer.callback = HeartBeatTimerCallback;
    if (g_heartbeatTimer == nullptr && OsTmrCreate(&timer, &g_heartbeatTimer) != 0) {
        AUD_TRACE(0u, "[%s] OsTmrCreate fail", "AudioCtrlCreateHeartBeatTimer");
    }
    AUD_LOGI("Aud Ctrl, AudioSetMasterRelTimer successed.");
    (void)OsPthreadSetName("AUDIOCTRL");
    AUD_LOGI("AudioServer audio ctrl entry begin os task routine");
    const uint32_t ret = OsMsgTaskRoutineByName("AUDIOCTRL");
    AUD_LOGI("AudioServer audio ctrl entry OsMsgTaskRoutineByName ret %d", static_cast<int>(ret));
    AudioCtrlRecorderDestroy();
    AudDestroyOutPutModeLock();
    return 0;
}

int AudioRecoveryTaskEntry(void)
{
    (void)OsPthreadSetName(AudSerGetTaskName(TASKIDX_AUDMCTRL));
    return static_cast<int>(OsMsgTaskRoutineByName("AUDIORECOVERY"));
}

int AudioRecoveryMsgHandler(TagMsgBlock *msg)
{
    (void)msg;
    return 0;
}

void AudioRecoverySsh(void) {}

int AudioSubscribeStartExitEvent(void)
{
    return 0;
}

int AudioSubscribeMsgEvent(void)
{
    return 0;
}

void AudioProcessSubscribeMsg(TagMsgBlock *msg)
{
    (void)msg;
}

// ---- Heartbeat tick -------------------------------------------------------------------------------

void AudioCtrlProTick(const AudSerMsg *msg)
{
    AudmCtrlProLayerTimer(msg);
    const uint64_t tick = g_ticks.load();
    if (tick % 4u == 0u) {
        AudioSyncVolumeTimerFunc();
        g_volumeSyncs.fetch_add(1u);
    }
    if (tick % 10u == 0u) {
        (void)OsMonitorProActivate(AUD_SVC_PROC_NAME);
        g_monitorReports.fetch_add(1u);
    }
    g_ticks.store(tick + 1u);
    if (g_ultraRunning.load() && tick + 1u - g_ultraStartTick.load() >= AUD_SVC_ULTRA_HF_TICKS) {
        AudSetUltraHFreResult("UseErr");
        AudSerMsg stop;
        memset(&stop, 0, sizeof(stop));
        stop.uwMsgID = 136u;
        if (AudioSerTransferMsg(TASKIDX_API, TASKIDX_AUDIOCTRL, &stop, 0u) != 0u) {
            AUD_LOGE("send detect msg Failed!");
        }
        AUD_LOGI("detecting ultracode timeout");
    }
}

uint64_t AudSvcTickCount(void)
{
    return g_ticks.load();
}

uint64_t AudSvcVolumeSyncCount(void)
{
    return g_volumeSyncs.load();
}

uint64_t AudSvcMonitorReportCount(void)
{
    return g_monitorReports.load();
}

void AudSvcStartUltraHFInspection(void)
{
    g_ultraStartTick.store(g_ticks.load());
    g_ultraRunning.store(true);
}

void AudSvcStopUltraHFInspection(void)
{
    g_ultraRunning.store(false);
}

bool AudSvcUltraHFInspectionRunning(void)
{
    return g_ultraRunning.load();
}

// ---- Slow messages ----------------------------------------------------------------------------------

void AudioCtrlSlowMsgMonitor(uint32_t msgId, uint32_t startUs)
{
    const uint32_t elapsed = AudSvcNow() - startUs;  // modulo 2^32: the clock wraps
    if (elapsed < AUD_SVC_SLOW_US) {
        return;
    }
    SlowRing &r = Ring();
    std::lock_guard<std::mutex> lock(r.mu);
    const int32_t at = r.index;
    r.ids[at] = msgId;
    r.us[at] = elapsed;
    if (at >= static_cast<int32_t>(AUD_SVC_SLOW_RING_LEN) - 1) {
        LogRing(r, AUD_SVC_SLOW_RING_LEN - 1u);
        r.index = 0;
    } else if (elapsed >= AUD_SVC_SLOW_AT_ONCE_US) {
        LogRing(r, static_cast<uint32_t>(at));
        r.index = 0;
    } else {
        r.index = at + 1;
    }
}

void AudSvcLastSlowLog(char *buf, uint32_t size)
{
    if (buf == nullptr || size == 0u) {
        return;
    }
    SlowRing &r = Ring();
    std::lock_guard<std::mutex> lock(r.mu);
    snprintf(buf, size, "%s", r.lastLog);
}

void AudSvcResetSlowRing(void)
{
    SlowRing &r = Ring();
    std::lock_guard<std::mutex> lock(r.mu);
    memset(r.ids, 0, sizeof(r.ids));
    memset(r.us, 0, sizeof(r.us));
    r.index = 0;
    r.lastLog[0] = '\0';
}
