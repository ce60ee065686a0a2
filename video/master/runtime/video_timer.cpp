// Timers whose expiry posts a task message, and the relative timers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "video_master_internal.h"
#include "vyra_os_signal.h"
#include "vyra_video_timer.h"

namespace {

// Timer ids are 32-bit words to the callers; the timer manager's handles are pointers.
std::mutex g_timerLock;
// Holds each timer from VyraVideoSetTimer until VyraVideoDeleteTimer. An expiry does not touch it,
// so a one-shot timer keeps its id after it has fired.
std::map<uint32_t, void *> g_timers;
// The next id to try, guarded by g_timerLock like the map. It counts upwards, so a deleted id is
// not handed out again until the 32-bit counter has wrapped.
uint32_t g_nextTimerId = 1u;

// Stores the handle under a fresh id and returns that id. With an empty map and the counter at 1,
// the caller gets 1 and the counter moves to 2, unless one of them is the invalid id.
uint32_t KeepHandle(void *handle)
{
    std::lock_guard<std::mutex> guard(g_timerLock);
    // After a wrap the counter can meet ids still in use, so these are passed over, as is the
    // value reserved for no timer.
    while (g_timers.count(g_nextTimerId) != 0u || g_nextTimerId == VYRA_VIDEO_TIMER_INVALID_ID) {
        ++g_nextTimerId;
    }
    uint32_t id = g_nextTimerId++;
    g_timers.emplace(id, handle);
    return id;
}

}  // namespace

// Sets up the signal mask and then starts the timer manager. The first step that fails ends the
// function and its code is returned, so the manager is not started without the mask in place.
int VyraVideoInitTimer(void)
{
    VM_LOG_INFO("APP_InitTimer: Set timer");
    OsSigSet set;
    int ret = OsSigEmptySet(&set);
    if (ret != 0) {
        VM_LOG_ERR("APP_InitTimer: KSOP_SigEmptySet fail");
        return ret;
    }
    ret = OsSigAddSet(&set, 18);
    if (ret == 0) {
        ret = OsSigAddSet(&set, 16);
    }
    if (ret != 0) {
        VM_LOG_ERR("APP_InitTimer: KSOP_SigAddSet fail");
        return ret;
    }
    ret = OsPthreadSigmask(0, &set, nullptr);
    if (ret != 0) {
        VM_LOG_ERR("APP_InitTimer: KSOP_PthreadSigmask fail");
        return ret;
    }
    ret = OsTmrManagerInit(0, VYRA_VIDEO_TIMER_TICK_US, VYRA_VIDEO_TIMER_PRIORITY);
    if (ret != 0) {
        VM_LOG_ERR("APP_InitTimer: Init 10ms tiemr failed");
        return ret;
    }
    return 0;
}

// Rebuilds the message that VyraVideoSetTimer spread over the arguments and posts it to the
// receiver in para[4]. The two functions must agree on the meaning of each slot. A failed post is
// only traced, and the callback still answers 0.
int32_t AppTimerCallBack(OsTmrInfo *info)
{
    if (info == nullptr) {
        return 0;
    }
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    msg.ulSenderTaskIndex = static_cast<uint32_t>(info->para[0]);
    msg.usMsgID = static_cast<uint16_t>(info->para[1] & 0xFFFFu);
    // The upper half of para[1] is the sub id: 0x00051234 gives message 0x1234 and sub id 0x0005.
    msg.usSubMsgID = static_cast<uint16_t>((info->para[1] >> 16) & 0xFFFFu);
    msg.ulParam1 = info->para[2];
    msg.ulParam2 = static_cast<uint32_t>(info->para[3]);
    if (VyraVideoSendAsynMsg(&msg, static_cast<uint32_t>(info->para[4]), 0u) != 0) {
        VM_TRACE_ERR("App Timer Send Msg Fail, uwMsgID = [%d]", msg.usMsgID);
    }
    return 0;
}

// Creates a timer that posts a copy of msg to receiverIdx at expiry. Bad arguments give -1 and a
// failed creation gives 1; in both cases *timerId is left untouched. The message's fields are read
// here, so later changes to msg do not reach the timer.
int VyraVideoSetTimer(uint32_t interval10Ms, uint32_t receiverIdx, uint32_t type, const JBXV_S_MESSAGE *msg,
                      uint32_t *timerId)
{
    if (msg == nullptr) {
        VM_LOG_ERR("SetTimer: ERROR! pstMsg is NULL");
        return -1;
    }
    if (timerId == nullptr) {
        VM_LOG_ERR("SetTimer: ERROR! pulTimerId is NULL");
        return -1;
    }
    if (interval10Ms == 0u) {
        VM_LOG_ERR("SetTimer: ERROR! ulInterval10Ms is 0");
        return -1;
    }
    if (type != OS_TMR_TYPE_ONCE && type != OS_TMR_TYPE_PERIOD) {
        VM_LOG_ERR("SetTimer: ERROR! ulType(%d) err", static_cast<int>(type));
        return -1;
    }
    // The message travels field by field in the pointer-wide arguments.
    OsTmrInfo info;
    std::memset(&info, 0, sizeof info);
    info.para[0] = msg->ulSenderTaskIndex;
    // Both 16-bit ids share one argument; the casts to 32 bits come before the shift so that the
    // sub id does not run into the sign bit of an int.
    info.para[1] = static_cast<uint32_t>(msg->usMsgID) | (static_cast<uint32_t>(msg->usSubMsgID) << 16);
    info.para[2] = msg->ulParam1;
    info.para[3] = msg->ulParam2;
    info.para[4] = receiverIdx;
    info.paraNum = VYRA_VIDEO_TIMER_PARA_NUM;
    info.interval10Ms = interval10Ms;
    info.tmrType = type;
    info.callback = AppTimerCallBack;
    void *handle = nullptr;
    if (OsTmrCreate(&info, &handle) != 0 || handle == nullptr) {
        return 1;
    }
    *timerId = KeepHandle(handle);
    return 0;
}

// Wraps VyraVideoSetTimer with different results: null pointers give 1 instead of -1, and a
// failure overwrites *timerId with the invalid id.
int JBXV_SetTimer(uint32_t interval10Ms, uint32_t receiverIdx, uint32_t type, const JBXV_S_MESSAGE *msg,
                  uint32_t *timerId)
{
    if (msg == nullptr || timerId == nullptr) {
        const char *what = msg == nullptr ? "pstMsg" : "pulTimerId";
        VM_TRACE_ERR("%s is NULL!", what);
        VM_LOG_ERR("%s is NULL!", what);
        return 1;
    }
    VM_TRACE_INFO("stMsg.uwMsgID=%d\n", msg->usMsgID);
    // The caller's earlier value is read for the failure logs, so *timerId must be initialised
    // before the call.
    uint32_t passed = *timerId;
    int ret = VyraVideoSetTimer(interval10Ms, receiverIdx, type, msg, timerId);
    if (ret != 0) {
        VM_TRACE_ERR("Timer DstQID=%u,TaskID=%u,retID=%u retVal=%d failed!", receiverIdx, msg->ulSenderTaskIndex,
                     passed, ret);
        VM_LOG_ERR("Timer DstQID=%u,TaskID=%u,retID=%u retVal=%d failed!", receiverIdx, msg->ulSenderTaskIndex,
                   passed, ret);
        *timerId = VYRA_VIDEO_TIMER_INVALID_ID;
    }
    return ret;
}

// Removes the id from the map and then deletes the timer behind it. An unknown or already deleted
// id gives -1. The caller's variable keeps the old number.
int VyraVideoDeleteTimer(const uint32_t *timerId)
{
    if (timerId == nullptr) {
        VM_LOG_ERR("timer id is NULL");
        return -1;
    }
    void *handle = nullptr;
    {
        // Lookup and erase share one lock, so of two threads deleting the same id only one gets
        // the handle. The lock is released before OsTmrDelete, which keeps the timer manager's
        // work out of it. If that call fails, the id is gone all the same.
        std::lock_guard<std::mutex> guard(g_timerLock);
        auto it = g_timers.find(*timerId);
        if (it == g_timers.end()) {
            return -1;
        }
        handle = it->second;
        g_timers.erase(it);
    }
    return OsTmrDelete(handle);
}

int JBXV_DelTimer(const uint32_t *timerId)
{
    if (timerId == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pulTimerId");
        VM_LOG_ERR("%s is NULL!", "pulTimerId");
        return 1;
    }
    int ret = VyraVideoDeleteTimer(timerId);
    if (ret != 0) {
        VM_TRACE_ERR("Del TimerID=%u retVal=%d failed!", *timerId, ret);
        VM_LOG_ERR("Del TimerID=%u retVal=%d failed!", *timerId, ret);
    }
    return ret;
}

// Any failure of the OS call becomes 1, while VyraVideoFreeRelTimer passes the OS result on
// unchanged.
int VyraVideoStartRelTimer(OsRelTimerHandle handle, uint32_t intervalMs, void *userData)
{
    if (OsStartRelTimer(handle, intervalMs, userData) != 0) {
        std::printf("start a timer fail\n");
        return 1;
    }
    return 0;
}

int VyraVideoFreeRelTimer(OsRelTimerHandle handle)
{
    return OsFreeRelTimer(handle);
}

// Posts the record's message to the task it names, which is sender and receiver at once, and then
// frees the record. The record must therefore come from malloc, belong to this one expiry and not
// be used by its creator afterwards. It is freed even when the post fails.
void AppRelTimerCallBack(void *record)
{
    auto *rec = static_cast<VyraVideoRelTimerRec *>(record);
    if (rec == nullptr) {
        VM_TRACE_ERR("info is NULL");
        VM_LOG_ERR("info is NULL");
        return;
    }
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    msg.ulSenderTaskIndex = rec->taskIdx;
    msg.usMsgID = static_cast<uint16_t>(rec->msgIdAndSub & 0xFFFFu);
    msg.usSubMsgID = static_cast<uint16_t>(rec->msgIdAndSub >> 16);
    msg.ulParam1 = rec->param1;
    msg.ulParam2 = rec->param2;
    if (VyraVideoSendAsynMsg(&msg, rec->taskIdx, 0u) != 0) {
        VM_TRACE_ERR("App Timer Send Msg Fail,uwMsgID = [%d]", msg.usMsgID);
        VM_LOG_ERR("App Timer Send Msg Fail,uwMsgID = [%d]", msg.usMsgID);
    }
    std::free(rec);
}
