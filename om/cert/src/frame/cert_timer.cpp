/*
 * The timer manager of the service and its table of eight timer slots. Slot periods count
 * seconds; the manager ticks every 10 ms, so a period of s seconds is handed over as s x 100
 * ticks. Every callback only posts a message to "task_main", where the work is done.
 */
#include <cstring>
#include <mutex>

#include "cert_frame.h"
#include "vyra_os_timer.h"

namespace cert {

namespace {
/* The manager's tick: 10 ms. */
constexpr int32_t kTickUs = 10000;
constexpr uint32_t kTicksPerSecond = 100u;

// One slot holds at most one timer: a null handle means the slot is free, and a set handle blocks
// another create until the delete succeeds.
struct TimerSlot {
    uint32_t defaultPeriodS;
    void *handle;
};

std::mutex g_timerMu;
// Indexed by slot number, with periods in seconds. The longest, 86400 s or one day, becomes
// 8640000 ticks, well inside 32 bits.
TimerSlot g_slots[CERT_TIMER_NUM] = {
    {5u, nullptr}, {30u, nullptr}, {86400u, nullptr}, {1u, nullptr},
    {60u, nullptr}, {120u, nullptr}, {120u, nullptr}, {3u, nullptr},
};
}  // namespace

uint32_t CertTimerInit()
{
    return OsTmrManagerInit(0, kTickUs, 0) == 0 ? 0u : 1u;
}

uint32_t CertTimerCreate(uint32_t slot, OsTmrInfo *info, bool useDefaultPeriod)
{
    if (slot >= CERT_TIMER_NUM || info == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "timerId failed:%d\r\n", static_cast<int>(slot));
        CERT_SRV_LOG(CERT_SRV_ERR, "Create timer fail! error:timerIdx = %d.", static_cast<int>(slot));
        return 1u;
    }
    // Held across the check, OsTmrCreate and the store, so two callers cannot both find the slot
    // free and create two timers for it.
    std::lock_guard<std::mutex> lock(g_timerMu);
    TimerSlot &s = g_slots[slot];
    if (s.handle != nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "timer %d exist", static_cast<int>(slot));
        return 1u;
    }
    // Works on a copy, so the caller's info keeps its values when the user word and the interval
    // are replaced below.
    OsTmrInfo desc = *info;
    if (desc.userWords[0] == 0u) {
        desc.userWords[0] = 1u;
    }
    // On entry interval10Ms carries seconds, despite its name; it holds 10 ms ticks only after the
    // conversion below.
    const uint64_t seconds = useDefaultPeriod ? s.defaultPeriodS : desc.interval10Ms;
    // Multiplied in 64 bits so that the range check sees the true product: 42949672 s gives
    // 4294967200 ticks and fits, 42949673 s gives 4294967300 and is refused.
    const uint64_t ticks = seconds * kTicksPerSecond;
    // A period the manager cannot count is refused, never cut short.
    if (ticks == 0u || ticks > UINT32_MAX) {
        CERT_SRV_LOG(CERT_SRV_ERR, "OsTmrCreate fail:%d", -1);
        return 1u;
    }
    desc.interval10Ms = static_cast<uint32_t>(ticks);
    void *handle = nullptr;
    const int32_t ret = OsTmrCreate(&desc, &handle);
    if (ret != 0 || handle == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "OsTmrCreate fail:%d", static_cast<int>(ret));
        return 1u;
    }
    // Stored only after success, so a failed create leaves the slot free for another try.
    s.handle = handle;
    CERT_SRV_LOG(CERT_SRV_INFO, "OsTmrCreate timer success, timerId: %d", static_cast<int>(slot));
    return 0u;
}

uint32_t CertTimerDelete(uint32_t slot)
{
    if (slot >= CERT_TIMER_NUM) {
        CERT_SRV_LOG(CERT_SRV_ERR, "timerId failed:%d\r\n", static_cast<int>(slot));
        CERT_SRV_LOG(CERT_SRV_ERR, "Del timer fail! error:timerIdx = %d.", static_cast<int>(slot));
        return 1u;
    }
    std::lock_guard<std::mutex> lock(g_timerMu);
    TimerSlot &s = g_slots[slot];
    // Deleting an empty slot counts as success, so callers need not check CertTimerExists first.
    if (s.handle == nullptr) {
        return 0u;
    }
    const int32_t ret = OsTmrDelete(s.handle);
    // On failure the handle is kept: the slot still counts as in use and the delete can be tried
    // again.
    if (ret != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "OsTmrDelete fail:%d", static_cast<int>(ret));
        return 1u;
    }
    s.handle = nullptr;
    return 0u;
}

bool CertTimerExists(uint32_t slot)
{
    std::lock_guard<std::mutex> lock(g_timerMu);
    // The range test comes first, and && then skips the array access for a slot out of range.
    return slot < CERT_TIMER_NUM && g_slots[slot].handle != nullptr;
}

// Returns 1 when a name does not fit its field and 2 when the send fails.
uint32_t CertPostToMainTask(uint32_t msgId)
{
    TagMsgBlock msg;
    // The zero fill also ends the names, since only their strlen bytes are copied below; the >=
    // checks keep room for that NUL.
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    if (std::strlen(CERT_SERVER_PROC_NAME) >= sizeof(msg.recvProcName) ||
        std::strlen(CERT_SERVER_MAIN_TASK) >= sizeof(msg.recvTaskName)) {
        return 1u;
    }
    std::memcpy(msg.recvProcName, CERT_SERVER_PROC_NAME, std::strlen(CERT_SERVER_PROC_NAME));
    std::memcpy(msg.recvTaskName, CERT_SERVER_MAIN_TASK, std::strlen(CERT_SERVER_MAIN_TASK));
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send msg %u to task_main fail:%u", msgId, ret);
        return 2u;
    }
    return 0u;
}

}  // namespace cert
