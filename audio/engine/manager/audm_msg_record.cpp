/*
 * The engine manager's message recorders (see audm_msg_record.h). A record moves the older
 * records one place back (the oldest is dropped) and writes the new one at the front, so the
 * debug commands read the array newest first.
 */
#include "aud_msg_ids.h"
#include "audm_msg_record.h"

#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audm_log.h"

namespace {

// mu guards records. The recorder objects have static storage and so start zeroed; valid 0 marks
// the places not yet written.
struct MsgRecorder {
    std::mutex mu;
    AudmMsgRecord records[AUDM_MSG_RECORD_NUM];
};
struct AndroidRecorder {
    std::mutex mu;
    AudmAndroidMsgRecord records[AUDM_MSG_RECORD_NUM];
};

MsgRecorder g_msgRec;
AndroidRecorder g_androidRec;

/* Senders whose periodic and high-rate messages stay out of the recorder. */
constexpr uint32_t kSlaveSenders[] = {TASKIDX_AUDCTRL, TASKIDX_AUDTIMER, TASKIDX_MSC, TASKIDX_AUDLAYER};
// These ids count only for the senders in kSlaveSenders; the same number from another task is
// judged separately.
constexpr uint32_t kSlaveIds[] = {1, 2, 5, 9, 10, 28, 29, 34, 774, 777, 778, 779};
constexpr uint32_t kManagerSenders[] = {TASKIDX_AUDMCTRL, TASKIDX_AUDSWH, TASKIDX_API};
constexpr uint32_t kManagerIds[] = {AUD_MSG_HEART_BEAT_TO_SLAVE,
                                    AUD_MSG_SLAVE_HEART_BEAT_TIMER,
                                    AUD_MSG_MOTOR_STATUS,
                                    AUD_MSG_RTCP_STREAM,
                                    AUD_MSG_RTP_DATA,
                                    AUD_MSG_REMOTE_PKT_LOSS,
                                    AUD_MSG_GET_AUDIO_CAP,
                                    AUD_MSG_LAYER_WHOIS_MASTER,
                                    AUD_MSG_LAYER_HEARTBEAT,
                                    AUD_MSG_IIS_TICK,
                                    AUD_MSG_DSP_LIVE_TIMER,
                                    AUD_MSG_DIAG_GET_STATUS_INFO,
                                    AUD_MSG_SWITCH_ROW};

// Takes the list by reference so that its length comes from the type; an id added to a list needs
// no change here.
template <size_t N>
bool In(const uint32_t (&list)[N], uint32_t v)
{
    return std::find(list, list + N, v) != list + N;
}

AudmRecordTime Now()
{
    // Starts at zero, so a failed gettimeofday gives time 0 rather than an undefined value.
    struct timeval tv = {};
    (void)gettimeofday(&tv, nullptr);
    return AudmRecordTime{static_cast<uint32_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec)};
}

#define AUDM_CHECK_LINE "[%s]Check pointer Failed ! %s is NULL ~!"

}  // namespace

// Looks the id up only in the list of the sender's own group: 34 from AUDCTRL is left out, while
// 34 from a task in neither group is recorded. Null counts as not to be recorded.
extern "C" bool AudmCtrlIsNotNeedRecordMsg(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        return true;
    }
    if (In(kSlaveSenders, msg->udwTaskID)) {
        return In(kSlaveIds, msg->uwMsgID);
    }
    if (In(kManagerSenders, msg->udwTaskID)) {
        return In(kManagerIds, msg->uwMsgID);
    }
    return false;
}

extern "C" void AudmCtrlRecMsg(uint32_t rcvTaskId, const AudSerMsg *msg)
{
    // Checked before the filter, which would also turn null away but without a log line.
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUDM_CHECK_LINE, __FUNCTION__, "msgPtr");
        return;
    }
    if (AudmCtrlIsNotNeedRecordMsg(msg)) {
        return;
    }
    // Taken before the lock, so waiting for it doesn't shift the time. Two threads recording at
    // once may therefore leave neighbouring records slightly out of time order.
    const AudmRecordTime now = Now();
    std::lock_guard<std::mutex> lock(g_msgRec.mu);
    // Moves the first 999 records up by one, overwriting the last. The ranges overlap, so memcpy
    // would not do, and the record type must stay plain data that can be moved bytewise.
    memmove(&g_msgRec.records[1], &g_msgRec.records[0], sizeof(AudmMsgRecord) * (AUDM_MSG_RECORD_NUM - 1u));
    AudmMsgRecord &r = g_msgRec.records[0];
    r.valid = 1;
    r.rcvTaskId = rcvTaskId;
    r.time = now;
    r.msg = *msg;
}

// Unlike AudmCtrlRecMsg this applies no filter, so each request with a message and a key name
// takes a place.
extern "C" void AudmCtrlRecAndroidMsg(uint32_t taskId, const AudSerMsg *msg, const char *keyName)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUDM_CHECK_LINE, __FUNCTION__, "msgPtr");
        return;
    }
    if (keyName == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUDM_CHECK_LINE, __FUNCTION__, "keyname");
        return;
    }
    const AudmRecordTime now = Now();
    std::lock_guard<std::mutex> lock(g_androidRec.mu);
    // Runs from the oldest place to the front, so each record is copied before it is overwritten.
    // In the other direction record 0 would spread over the whole array.
    for (uint32_t i = AUDM_MSG_RECORD_NUM - 1u; i > 0u; --i) {
        g_androidRec.records[i] = g_androidRec.records[i - 1u];
    }
    AudmAndroidMsgRecord &r = g_androidRec.records[0];
    memset(r.keyName, 0, sizeof(r.keyName));
    // At most 63 bytes are copied into the zeroed 64-byte field, so the last byte stays as the
    // terminator even for a longer name.
    memcpy(r.keyName, keyName, strnlen(keyName, AUDM_KEY_NAME_LEN - 1u));
    r.valid = 1;
    r.rcvTaskId = taskId;
    r.time = now;
    r.msg = *msg;
}

// A message recorded while the caller reads shifts the records under it; AudmCopyMsgRecord gives a
// stable snapshot instead.
extern "C" const AudmMsgRecord *AudmGetMsgRecord(void)
{
    return g_msgRec.records;
}

extern "C" const AudmAndroidMsgRecord *AudmGetAndroidMsgRecord(void)
{
    return g_androidRec.records;
}

extern "C" void AudmCopyMsgRecord(AudmMsgRecord *out, uint32_t count)
{
    if (out == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_msgRec.mu);
    // A count above 1000 is cut to 1000, and out must have room for that many. Places beyond the
    // recorded messages come with valid 0.
    memcpy(out, g_msgRec.records, sizeof(AudmMsgRecord) * std::min(count, AUDM_MSG_RECORD_NUM));
}

extern "C" void AudmCopyAndroidMsgRecord(AudmAndroidMsgRecord *out, uint32_t count)
{
    if (out == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_androidRec.mu);
    memcpy(out, g_androidRec.records, sizeof(AudmAndroidMsgRecord) * std::min(count, AUDM_MSG_RECORD_NUM));
}

extern "C" void AudmResetMsgRecord(void)
{
    std::lock_guard<std::mutex> lock(g_msgRec.mu);
    // Zeroing also clears valid, so readers see the places as unwritten.
    memset(g_msgRec.records, 0, sizeof(g_msgRec.records));
}

extern "C" void AudmResetAndroidMsgRecord(void)
{
    std::lock_guard<std::mutex> lock(g_androidRec.mu);
    memset(g_androidRec.records, 0, sizeof(g_androidRec.records));
}
