// The engine manager's heartbeat (see audm_heartbeat.h).
#include "aud_msg_ids.h"
#include "audm_heartbeat.h"

#include <cstring>

#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "audm_ctrl.h"
#include "audm_log.h"
#include "audm_msg_record.h"

namespace {

AudmHeartbeatInfo g_state;

// A timed-out slave stays in the table; nothing is done beyond the log line.
void OnCepTimeout(uint32_t cpuId)
{
    (void)cpuId;
}

}  // namespace

extern "C" uint32_t AudmCtrlCepInit(AudmHeartbeatInfo *state, uint32_t timeout, AudmCepTimeoutFunc onTimeout)
{
    if (state == nullptr) {
        AUDM_CHECK_PTR_LOG("syncInfoPtr");
        return 1u;
    }
    if (timeout == 0u) {
        return 1u;
    }
    const AudmSysCfgInfo *sys = AudmGetSysCfgInfo();
    const uint32_t count = sys->slaveCpus != nullptr ? sys->slaveNum : 0u;
    if (count == 0u) {
        AUDM_LOGE("[%s]Invalid Cpu Num[%d].", __FUNCTION__, static_cast<int>(count));
        return 1u;
    }
    const uint32_t size = count * static_cast<uint32_t>(sizeof(AudmCepSlave));
    auto *slaves = static_cast<AudmCepSlave *>(AudmMallocEx(size, __FILE__, __LINE__));
    if (slaves == nullptr) {
        AUDM_LOGE("[%s]Malloc Cpu Failed[%d].", __FUNCTION__, static_cast<int>(size));
        return 1u;
    }
    memset(slaves, 0, size);
    for (uint32_t i = 0; i < count; ++i) {
        slaves[i].cpuId = sys->slaveCpus[i];
    }
    state->enabled = 1u;
    state->sendToSlaves = 1u;
    state->sentCount = 0u;
    state->sendFailCount = 0u;
    state->timeout = timeout;
    state->slaveCount = count;
    state->slaves = slaves;
    state->onTimeout = onTimeout;
    AUDM_LOGI("[%s]Audm Cep Init OK !!! ", __FUNCTION__);
    return 0u;
}

extern "C" void AudmCtrlCepUnInit(AudmHeartbeatInfo *state)
{
    if (state == nullptr) {
        return;
    }
    if (state->slaves != nullptr) {
        AudmFreeEx(state->slaves, __FILE__, __LINE__);
    }
    memset(state, 0, sizeof(*state));
}

extern "C" uint32_t AudmCtrlInitHeartbeat(void)
{
    AudmCtrlCepUnInit(&g_state);
    if (AudmCtrlCepInit(&g_state, AUDM_CEP_TIMEOUT, OnCepTimeout) != 0u) {
        AUDM_LOGE("[%s]Audm Cep Init failed,lRet[0x%x]", __FUNCTION__, 1u);
        return AUDM_CEP_INIT_FAILED;
    }
    // The timer's id is not kept: it ticks for the life of the process.
    const int32_t ret = AudCreateLoopTimer(AudioHeartBeatCallBack, AUDM_HEARTBEAT_TIMER_TICKS);
    if (ret != 0) {
        AUDM_LOGE("[%s]create heartbeat timer failed, ret[%d]", __FUNCTION__, static_cast<int>(ret));
    }
    return 0u;
}

extern "C" int32_t AudioHeartBeatCallBack(OsTmrInfo *info)
{
    (void)info;
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_AUDTIMER;
    msg.uwMsgID = AUDS_MSG_HEART_BEAT_TIMER;
    const uint32_t ret = AudmTransferMsg(TASKIDX_AUDTIMER, TASKIDX_AUDMCTRL, &msg, 0u);
    if (ret != 0u) {
        AUDM_LOGE("[%s]Timer Handle: send msg[0x%x] failed, ret[0x%x] ", __FUNCTION__, AUDS_MSG_HEART_BEAT_TIMER, ret);
    }
    return 0;
}

extern "C" void AudmCtrlProTimerMsg(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    if (msg->uwMsgID == AUDS_MSG_HEART_BEAT_TIMER) {
        AudmCtrlProHeartBeatMsg();
        return;
    }
    AUDM_LOGE("[%s]AudmCtrl Rcv invalid timer msg[%u].", __FUNCTION__, static_cast<unsigned>(msg->uwMsgID));
}

extern "C" void AudmCtrlProHeartBeatMsg(void)
{
    AudmHeartbeatInfo &s = g_state;
    if (s.enabled != 1u) {
        return;
    }
    if (s.sendToSlaves != 0u) {
        AudSerMsg msg = {};
        msg.uwMsgID = AUD_MSG_HEART_BEAT_TO_SLAVE;
        msg.sdwParam1 = static_cast<intptr_t>(AudmGetSysCfgInfo()->masterCpu);
        if (AudmMscBroadcastSimpMsg(&msg, TASKIDX_AUDCTRL) == 0u) {
            ++s.sentCount;
        } else {
            ++s.sendFailCount;
            AUDM_LOGE("[%s]Audm Ctrl Send Heart Beat Msg msg failed,", "AudmCtrlProHeartBeatMsg");
        }
    }
    for (uint32_t i = 0; i < s.slaveCount && s.slaves != nullptr; ++i) {
        AudmCepSlave &e = s.slaves[i];
        ++e.missed;
        if (e.missed > s.timeout) {
            if (s.onTimeout != nullptr) {
                s.onTimeout(e.cpuId);
            }
            e.missed = 0u;
            AUDM_LOGE("[%s]CpuID[0x%0x] Cep timeout ~!", __FUNCTION__, e.cpuId);
        }
    }
}

extern "C" void AudmCtrlProSlaveHeartbeat(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    AudmHeartbeatInfo &s = g_state;
    if (s.slaves == nullptr) {
        AUDM_LOGE("[%s]Pro HeartBeat Failed!", __FUNCTION__);
        return;
    }
    const uint32_t cpu = static_cast<uint32_t>(msg->sdwParam1);
    for (uint32_t i = 0; i < s.slaveCount; ++i) {
        AudmCepSlave &e = s.slaves[i];
        if (e.cpuId != cpu) {
            continue;
        }
        e.missed = 0u;
        if (e.answers == 0u) {
            e.alive = 1u;
            e.online = 1u;
        }
        ++e.answers;
    }
}

extern "C" AudmHeartbeatInfo *AudmGetHeartBeatInfo(void)
{
    return &g_state;
}
