/*
 * The message recorders of AUDCTRL, AUDAI and AUDAO (see auds_ctrl_cep.h). Each keeps its last
 * 3000 messages newest first; each has its own lock, taken by the recording on the task's own
 * thread, by the reset on AUDCTRL's thread and by the debug copy.
 */
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "aud_msg_ids.h"
#include "auds_ctrl_cep.h"
#include "audm_log.h"

namespace {

constexpr uint32_t kFirstTask = TASKIDX_AUDCTRL;
constexpr uint32_t kTaskNum = 3;

// Periodic and high-rate ids that would push everything else out of AUDCTRL's recorder.
constexpr uint32_t kCtrlExcluded[] = {AUD_MSG_IIS_TICK,
                                      AUD_MSG_SLAVE_HEART_BEAT_TIMER,
                                      AUD_MSG_HEART_BEAT_TO_SLAVE,
                                      AUD_MSG_RTP_DATA,
                                      AUD_MSG_DSP_LIVE_TIMER,
                                      AUD_MSG_REMOTE_PKT_LOSS,
                                      AUD_MSG_MOTOR_STATUS,
                                      AUD_MSG_SYS_DRIVE_REPORT_AO,
                                      AUD_MSG_SYS_DRIVE_REPORT_AI,
                                      AUD_MSG_RTCP_STREAM,
                                      AUD_MSG_DIAG_GET_STATUS_INFO,
                                      AUD_MSG_GET_AUDIO_CAP,
                                      AUD_SAVE_FIR_PARAM,
                                      AUD_MSG_SWITCH_ROW};
constexpr uint32_t kTaskExcluded[] = {3801};

struct Recorder {
    std::mutex mu;
    bool on;
    const uint32_t *excluded;
    size_t excludedNum;
    AudmMsgRecord records[AUDS_MSG_RECORD_NUM];
};

Recorder g_rec[kTaskNum] = {
    {{}, true, kCtrlExcluded, sizeof(kCtrlExcluded) / sizeof(kCtrlExcluded[0]), {}},
    {{}, false, kTaskExcluded, 1, {}},
    {{}, false, kTaskExcluded, 1, {}},
};

Recorder *Of(uint32_t taskId)
{
    return (taskId >= kFirstTask && taskId < kFirstTask + kTaskNum) ? &g_rec[taskId - kFirstTask] : nullptr;
}

}  // namespace

extern "C" void AudsRecMsg(uint32_t taskId, const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "msgPtr");
        return;
    }
    Recorder *r = Of(taskId);
    if (r == nullptr || msg->udwTaskID == TASKIDX_AIANDROID ||
        std::find(r->excluded, r->excluded + r->excludedNum, msg->uwMsgID) != r->excluded + r->excludedNum) {
        return;
    }
    struct timeval tv = {};
    (void)gettimeofday(&tv, nullptr);
    std::lock_guard<std::mutex> lock(r->mu);
    if (!r->on) {
        return;
    }
    memmove(&r->records[1], &r->records[0], sizeof(AudmMsgRecord) * (AUDS_MSG_RECORD_NUM - 1u));
    AudmMsgRecord &e = r->records[0];
    e.valid = 1u;
    e.rcvTaskId = taskId;
    e.msg = *msg;
    e.time.sec = static_cast<uint32_t>(tv.tv_sec);
    e.time.usec = static_cast<uint32_t>(tv.tv_usec);
}

extern "C" void AudsGetMsgRecord(uint32_t taskId, const AudmMsgRecord **records, uint32_t *count)
{
    Recorder *r = Of(taskId);
    if (records != nullptr) {
        *records = r != nullptr ? r->records : nullptr;
    }
    if (count != nullptr) {
        *count = r != nullptr ? AUDS_MSG_RECORD_NUM : 0u;
    }
}

extern "C" uint32_t AudsCopyMsgRecord(uint32_t taskId, AudmMsgRecord *out, uint32_t count)
{
    Recorder *r = Of(taskId);
    if (r == nullptr || out == nullptr) {
        return 0u;
    }
    const uint32_t n = std::min(count, AUDS_MSG_RECORD_NUM);
    std::lock_guard<std::mutex> lock(r->mu);
    memcpy(out, r->records, sizeof(AudmMsgRecord) * n);
    return n;
}

extern "C" void AudsProResetMsgRec(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        return;
    }
    Recorder *r = Of(static_cast<uint32_t>(msg->sdwParam1));
    if (r == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(r->mu);
    memset(r->records, 0, sizeof(r->records));
    r->on = msg->sdwParam2 != 0;
}
