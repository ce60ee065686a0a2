// The service control task's heartbeat, its tick and the platform state checks (see
// auds_ctrl_cep.h).
#include "aud_msg_ids.h"
#include "auds_ctrl_cep.h"

#include <atomic>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_queue.h"

namespace {

// Counts the heartbeats exchanged with the engine manager and turns timer expiries into work on
// AUDCTRL's thread. The first heartbeat makes two loop timers, whose callbacks only post messages;
// AudCtrlProTimerMsg takes these and runs the heartbeat, AO report or AI report handler. The AI
// report also compares stream counters and queue counts with g_checks and sends AUDCTRL a message
// when a state changes. g_cep, g_timers and g_checks have no lock and rely on that one thread.
// AudCtrlCepInit must come first, since it sets the limit and the callback.
AudsCepInfo g_cep;

// What the state checks saw last time.
struct StateChecks {
    uint32_t platformRead = 0;
    uint32_t hdmiRead = 0;
    uint32_t queuePosts[2] = {0, 0};
    uint32_t queuePlaying[2] = {0, 0};
    uint32_t recording = 0;
    uint32_t playing = 0;
    uint32_t hdmiRecording = 0;
};
StateChecks g_checks;

// Null until bound, which ReadCounter turns into 0. The release store and the acquire load pair up
// across threads.
std::atomic<AudsStreamCounterFunc> g_platformRead{nullptr};
std::atomic<AudsStreamCounterFunc> g_hdmiRead{nullptr};

// Owned by the heartbeat timer's callback: its expiries since it was made.
uint64_t g_beats = 0;

// Which of the two tick timers exist (AUDCTRL's thread); the heartbeat state's timer-started
// flag is set once both do.
struct TickTimers {
    bool report = false;
    bool beat = false;
};
TickTimers g_timers;

bool MakeTimer(bool *made, OsTmrCallback callback, uint32_t ticks)
{
    // The flag keeps a retry from making a timer twice: if the report timer exists and the beat
    // timer failed, the next heartbeat makes only the latter.
    if (!*made) {
        const int32_t ret = AudCreateLoopTimer(callback, ticks);
        if (ret != 0) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud set timer failed, ret[%d]", "AudCtrlProMasterHeartbeat",
                     static_cast<int>(ret));
            return false;
        }
        *made = true;
    }
    return true;
}

uint32_t LocalCpu()
{
    const AudmXmlCfg *xml = AudmGetXmlCfg();
    return xml != nullptr ? static_cast<uint32_t>(xml->localCpu) : 0u;
}

uint32_t ReadCounter(const std::atomic<AudsStreamCounterFunc> &reader)
{
    const AudsStreamCounterFunc fn = reader.load(std::memory_order_acquire);
    return fn != nullptr ? fn() : 0u;
}

uint32_t Send(uint32_t src, uint32_t dst, uint32_t msgId, int32_t param1)
{
    AudSerMsg msg = {};
    msg.udwTaskID = src;
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    msg.sdwParam1 = param1;
    // The final 0 sends param1 as a number, not as the address of a block.
    return AudsTransferMsg(src, dst, &msg, 0u);
}

// A posted tick message from AUDTIMER into AUDCTRL's own queue.
void PostTick(uint32_t msgId)
{
    const uint32_t ret = Send(TASKIDX_AUDTIMER, TASKIDX_AUDCTRL, msgId, 0);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Timer Handle: send msg[0x%x] failed, ret[0x%x] ", "AudCtrlTickCallBack",
                 msgId, ret);
    }
}

// A read counter check: the stream reads while its counter moves.
void CheckCounter(uint32_t now, uint32_t &last, uint32_t &reported, uint32_t msgId, const char *failLine)
{
    // Any difference counts as movement, so a counter that wraps is still active. From a last
    // reading of 100 and an idle state, readings of 100, 130, 130, 130 give 0, 1, 0, 0, and two
    // messages are sent, first 1 and then 0.
    const uint32_t active = now != last ? 1u : 0u;
    last = now;
    if (active == reported) {
        return;
    }
    reported = active;
    if (Send(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, msgId, static_cast<int32_t>(active)) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]%s", __FUNCTION__, failLine);
    }
}

void CheckPlaying()
{
    static const uint32_t kQueues[2] = {Q_AI_CAST_F, Q_AI_ANDROID_PLAY_F};
    AcmQueMgr *mgr = AudGetSysQueMgr();
    bool changed = false;
    for (uint32_t i = 0; i < 2u; ++i) {
        AcmQueStatus st = {};
        uint32_t grew = 0u;
        // A queue that cannot be read counts as not playing and keeps its last post count for the
        // next comparison.
        if (mgr != nullptr && AcmQueGetStatus(mgr, &st, kQueues[i]) == 0u) {
            grew = st.posts != g_checks.queuePosts[i] ? 1u : 0u;
            g_checks.queuePosts[i] = st.posts;
        }
        // Each queue is compared by itself, so a message also goes when one starts as the other
        // stops and the joint state stays 1.
        changed = changed || grew != g_checks.queuePlaying[i];
        g_checks.queuePlaying[i] = grew;
    }
    if (!changed) {
        return;
    }
    const uint32_t playing = (g_checks.queuePlaying[0] | g_checks.queuePlaying[1]) != 0u ? 1u : 0u;
    g_checks.playing = playing;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Aud primhal play status change, playStatus[%d]", static_cast<int>(playing));
    if (Send(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_ANDROID_PLAYING, static_cast<int32_t>(playing)) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud Snd android play status Msg failed", __FUNCTION__);
    }
}

}  // namespace

extern "C" uint32_t AudCtrlCepInit(uint32_t limit, AudsCepTimeoutFunc onTimeout)
{
    // Refused before anything is cleared, so a running state survives a bad call.
    if (limit == 0u) {
        return AUDS_CEP_INIT_FAILED;
    }
    memset(&g_cep, 0, sizeof(g_cep));
    g_timers = TickTimers();
    g_cep.limit = limit;
    // May be null; the timeout is then only logged and the count restarted.
    g_cep.onTimeout = onTimeout;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Auds Ctrl Cep Init Success!", __FUNCTION__);
    return 0u;
}

extern "C" void AudCtrlCepDeInit(void)
{
    memset(&g_cep, 0, sizeof(g_cep));
    g_timers = TickTimers();
}

extern "C" const AudsCepInfo *AudsGetCepInfo(void)
{
    return &g_cep;
}

extern "C" void AudCtrlCepBindStreamCounters(AudsStreamCounterFunc platformRead, AudsStreamCounterFunc hdmiRead)
{
    g_platformRead.store(platformRead, std::memory_order_release);
    g_hdmiRead.store(hdmiRead, std::memory_order_release);
}

extern "C" void AudCtrlProMasterHeartbeat(const AudSerMsg *msg)
{
    (void)msg;
    g_cep.missed = 0u;
    if (g_cep.beatsReceived == 0u) {
        g_cep.connected = 1u;
    }
    ++g_cep.beatsReceived;
    // Every heartbeat gets past this test until both timers exist; from then on it only resets the
    // missed count and adds to beatsReceived.
    if (g_cep.timerStarted != 0u) {
        return;
    }
    // The timers' ids are not kept: they tick for the life of the process. A timer that cannot
    // be made now is asked for again at the next heartbeat.
    if (!MakeTimer(&g_timers.report, AudCtrlReportTickCallBack, AUDS_REPORT_TIMER_TICKS) ||
        !MakeTimer(&g_timers.beat, AudCtrlBeatTickCallBack, AUDS_BEAT_TIMER_TICKS)) {
        return;
    }
    g_cep.timerStarted = 1u;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Aud set timer success.", __FUNCTION__);
}

extern "C" int32_t AudCtrlReportTickCallBack(OsTmrInfo *info)
{
    (void)info;
    PostTick(AUD_MSG_SYS_DRIVE_REPORT_AI);
    return 0;
}

extern "C" int32_t AudCtrlBeatTickCallBack(OsTmrInfo *info)
{
    (void)info;
    // Every third second is a 100 ms tick that is a multiple of 30, where the AI report alone
    // goes out.
    if (++g_beats % 3u != 0u) {
        PostTick(AUD_MSG_SLAVE_HEART_BEAT_TIMER);
        PostTick(AUD_MSG_SYS_DRIVE_REPORT_AO);
    }
    return 0;
}

extern "C" void AudCtrlProAOReportDevInfo(void)
{
    const uint32_t ret = Send(TASKIDX_AUDCTRL, TASKIDX_AUDAO, AUD_MSG_SYS_DRIVE_REPORT_AO,
                              static_cast<int32_t>(LocalCpu()));
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud Snd Msg To AO failed,ret[0x%x]", __FUNCTION__, ret);
    }
}

// Runs on every report tick, so a stream counts as active when its counter moved within about the
// last 300 ms. The checks run even if the report could not be sent.
extern "C" void AudCtrlProAIReportDevInfo(void)
{
    const uint32_t ret = Send(TASKIDX_AUDCTRL, TASKIDX_AUDAI, AUD_MSG_SYS_DRIVE_REPORT_AI,
                              static_cast<int32_t>(LocalCpu()));
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud Snd Msg To AI failed,ret[0x%x]", __FUNCTION__, ret);
    }
    CheckCounter(ReadCounter(g_platformRead), g_checks.platformRead, g_checks.recording,
                 AUD_MSG_ANDROID_RECORDING, "Aud Snd android Record status Msg failed");
    CheckPlaying();
    CheckCounter(ReadCounter(g_hdmiRead), g_checks.hdmiRead, g_checks.hdmiRecording, AUD_MSG_HDMI_RECORDING,
                 "Aud Snd hdmi android Record status Msg failed");
}

extern "C" void AudCtrlProHeartBeatTimerMsg(void)
{
    // Counted up here and set to 0 by each manager heartbeat. With a limit of 15 the 16th tick in
    // a row without one raises the timeout; the count then restarts, so a lasting silence raises
    // it again 16 ticks later.
    ++g_cep.missed;
    if (g_cep.missed > g_cep.limit) {
        if (g_cep.onTimeout != nullptr) {
            g_cep.onTimeout();
        }
        g_cep.missed = 0u;
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Err. Rcv Cep heartbeat timeout ~!", __FUNCTION__);
    }
    if (g_cep.timerStarted == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Failed to connect Audm.", __FUNCTION__);
        return;
    }
    AudSerMsg beat = {};
    beat.udwTaskID = TASKIDX_AUDCTRL;
    beat.uwMsgID = AUDS_MSG_HEART_BEAT_TO_MASTER;
    beat.sdwParam1 = static_cast<intptr_t>(LocalCpu());
    const uint32_t ret = AudsSendSimpleMsgToAudmCtrl(&beat);
    if (ret == 0u) {
        ++g_cep.sentCount;
    } else {
        ++g_cep.sendFailCount;
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send HeartBeat failed, lRet[0x%x]", __FUNCTION__, ret);
    }
    // AUDMONIT gets the tick under AUDTIMER's name, whether or not the beat to the manager went
    // out.
    const uint32_t mon = Send(TASKIDX_AUDTIMER, TASKIDX_AUDMONIT, AUD_MSG_SLAVE_HEART_BEAT_TIMER, 0);
    if (mon != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud Snd Msg To MONIT failed,ret[0x%x]", __FUNCTION__, mon);
    }
}

extern "C" void AudCtrlProTimerMsg(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "msgPtr");
        return;
    }
    // The ids are those the callbacks post. The two report ids are sent on to AUDAO and AUDAI
    // unchanged, with AUDCTRL as source and the local CPU as param1.
    switch (msg->uwMsgID) {
    case AUD_MSG_SYS_DRIVE_REPORT_AO:
        AudCtrlProAOReportDevInfo();
        break;
    case AUD_MSG_SYS_DRIVE_REPORT_AI:
        AudCtrlProAIReportDevInfo();
        break;
    case AUD_MSG_SLAVE_HEART_BEAT_TIMER:
        AudCtrlProHeartBeatTimerMsg();
        break;
    default:
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]error msg, Task[%u] Msg[%u].", __FUNCTION__, msg->udwTaskID,
                 static_cast<unsigned>(msg->uwMsgID));
        break;
    }
}
