// The engine API's callbacks and helpers: events, debug commands and their output, the stream
// callbacks, readiness and the API task's sends to the engine manager.
#include "iae_impl_utils.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "aud_clock.h"
#include "aud_dbg.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"

#define IAE_LOGI(...) IAEDebugLog(1u, __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define IAE_LOGW(...) IAEDebugLog(2u, __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define IAE_LOGE(...) IAEDebugLog(3u, __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

namespace {

// A callback and its context, registered once and read on engine threads.
template <typename Fn>
struct Slot {
    // Guards fn and context as a pair, so a reader cannot get one registration's function with
    // another's context. IAEOnEvent runs the function after Get has released the lock, so a
    // callback may subscribe again without blocking itself.
    std::mutex mu;
    Fn fn = nullptr;
    void *context = nullptr;
    void Set(Fn f, void *c)
    {
        std::lock_guard<std::mutex> lock(mu);
        fn = f;
        context = c;
    }
    Fn Get(void **c)
    {
        std::lock_guard<std::mutex> lock(mu);
        *c = context;
        return fn;
    }
};

// The reply target of the debug request in progress: its callback, context and the thread that
// runs it. Replies sent from any other thread (the debug task's handlers) belong to no request.
struct DebugTarget {
    std::mutex mu;
    IAEDebugOutput fn = nullptr;
    void *context = nullptr;
    std::thread::id owner;
    void Set(IAEDebugOutput f, void *c)
    {
        std::lock_guard<std::mutex> lock(mu);
        fn = f;
        context = c;
        // Set has to be called on the thread that will run the handler, since Get gives the target
        // to that thread alone. Clearing stores an id that belongs to no thread.
        owner = f != nullptr ? std::this_thread::get_id() : std::thread::id();
    }
    IAEDebugOutput Get(void **c)
    {
        std::lock_guard<std::mutex> lock(mu);
        if (fn == nullptr || owner != std::this_thread::get_id()) {
            return nullptr;
        }
        *c = context;
        return fn;
    }
};

Slot<IAEEventCallback> g_event;
DebugTarget g_debugOutput;
// Table functions installed over the built-in module list (null: the built-in one).
std::atomic<IAEDebugModuleFunc> g_modules[IAE_DEBUG_MODULE_NUM];
// The output slot is one for the process: debug commands run one at a time.
std::mutex g_debugRun;

}  // namespace

extern "C" int32_t IAESubscribe(IAEEventCallback callback, void *context)
{
    IAE_LOGI("[%s]IAESubscribe enter", __FUNCTION__);
    // A new subscription replaces the one before it, and a null callback ends it.
    g_event.Set(callback, context);
    return 0;
}

extern "C" void IAEOnEvent(const IAEEvent *event)
{
    if (event == nullptr) {
        IAE_LOGE("[%s]IAEOnEvent null event", __FUNCTION__);
        return;
    }
    void *context = nullptr;
    IAEEventCallback callback = g_event.Get(&context);
    if (callback == nullptr) {
        IAE_LOGI("[%s]IAEOnEvent callback is null, event type: %d", __FUNCTION__, static_cast<int>(event->type));
        return;
    }
    callback(event, context);
}

extern "C" void IAEOnDebug(const char *text, uint32_t kind)
{
    void *context = nullptr;
    IAEDebugOutput output = g_debugOutput.Get(&context);
    if (output == nullptr) {
        IAE_LOGE("[%s]IAEOnDebug null callback", __FUNCTION__);
        return;
    }
    output(text, kind, context);
}

extern "C" void AudioDebugSend(uint32_t module, void *handle, const char *text)
{
    (void)module;
    (void)handle;
    IAEOnDebug(text, 1u);
}

extern "C" int32_t IAEOnStramWriteCallback(void)
{
    return 0;
}

// The fixed -1 matters to IAEOnDataHold: it takes anything but 0 as the sign to cache the data and
// tell the reader.
extern "C" int32_t IAEOnStramReadCallback(uint32_t type, uint32_t arg, const void *data, uint32_t length)
{
    (void)type;
    (void)arg;
    (void)data;
    (void)length;
    return -1;
}

extern "C" uint8_t IAEWaitForReady(void)
{
    // One sleep, ended by the engine's readiness, bounded by what the polls used to add up to.
    const uint32_t bound = static_cast<uint32_t>(IAE_READY_POLLS) * IAE_READY_POLL_MS;
    const uint64_t start = AudClockNowMs();
    uint32_t left = bound;
    bool timedOut = false;
    for (;;) {
        // The count is read before the readiness test and handed to the sleep, so a wake that
        // falls between the two can be told from an older one. Read after the test, such a wake
        // could be missed and the wait run on to its limit.
        const uint32_t seen = AudClockWakeCount();
        if (AudmGetEngineReady() != 0u || timedOut) {
            break;
        }
        if (AudClockSleepWakeableMs(left, seen) == 0u) {
            timedOut = true;
            continue;
        }
        const uint64_t spent = AudClockNowMs() - start;
        // A wake does not prove readiness, so the loop sleeps again for what remains: woken after
        // 300 ms, it has 750 of the 1050 ms left. Testing spent first keeps the unsigned
        // subtraction from wrapping.
        if (spent >= bound) {
            timedOut = true;
        } else {
            left = bound - static_cast<uint32_t>(spent);
        }
    }
    const int tries = timedOut ? IAE_READY_POLLS : 0;
    // Asked once more after the loop, so an engine that became ready just as the time ran out
    // still counts.
    uint8_t ready = AudmGetEngineReady() != 0u ? 1u : 0u;
    if (timedOut) {
        IAE_LOGW("[%s]IAEWaitForReady try: %d, ready: %d", __FUNCTION__, tries, static_cast<int>(ready));
    }
    return ready;
}

extern "C" uint32_t IAESendSimpMsgToAudmCtrl(AudSerMsg *msg)
{
    if (msg == nullptr) {
        return AUD_MSG_ERR_NULL;
    }
    // The switch claims no engine id here, so every message goes to the engine manager.
    const uint32_t dst = TASKIDX_AUDMCTRL;
    IAE_LOGI("[%s]IAESendSimpMsgToAudmCtrl msgId:%d srcTask: %d, dstTask: %d", __FUNCTION__,
             static_cast<int>(msg->uwMsgID), static_cast<int>(TASKIDX_API), static_cast<int>(dst));
    const uint32_t isData = AudIsApiDataMsg(msg->uwMsgID) ? 1u : 0u;
    return AudsTransferMsg2DstCpu(static_cast<uint32_t>(AudmGetXmlCfg()->masterCpu), TASKIDX_API, dst, msg, isData);
}

extern "C" uint32_t IAEDebugSetModule(uint32_t moduleType, IAEDebugModuleFunc module)
{
    if (moduleType >= IAE_DEBUG_MODULE_NUM || moduleType == 0u || moduleType == 3u) {
        return 1u;
    }
    g_modules[moduleType].store(module, std::memory_order_release);
    return 0u;
}

// Runs one debug command on the calling thread: it takes the module's table function, installed or
// built-in, looks the command up by name and returns the handler's result. While the handler runs,
// what it prints through IAEOnDebug or AudioDebugSend on this thread reaches the request's
// outputCallback.
extern "C" int32_t IAEDebug(IAEDebugInfo *info)
{
    if (info == nullptr) {
        IAE_LOGI("[%s]IAEDebug null info", __FUNCTION__);
        return IAE_DEBUG_ERR;
    }
    if (IAEWaitForReady() == 0u) {
        IAE_LOGE("IAEDebug wait for ready failed");
        return IAE_DEBUG_ERR;
    }
    if (info->moduleType >= IAE_DEBUG_MODULE_NUM || info->outputCallback == nullptr) {
        IAE_LOGI("[%s]IAEDebug debug list with count: %d, not match with type: %d", __FUNCTION__,
                 static_cast<int>(IAE_DEBUG_MODULE_NUM), static_cast<int>(info->moduleType));
        return IAE_DEBUG_ERR;
    }
    // Taken before the output target is set, or a second request would redirect the output of the
    // first. It is held while the handler runs and is not recursive, so a handler must not call
    // IAEDebug.
    std::lock_guard<std::mutex> run(g_debugRun);
    g_debugOutput.Set(info->outputCallback, info->outputContext);
    IAEDebugModuleFunc module = g_modules[info->moduleType].load(std::memory_order_acquire);
    if (module == nullptr) {
        uint32_t count = 0;
        module = IAEGetDebugModuleList(&count)[info->moduleType];
    }
    const IAEDebugCmd *table = nullptr;
    uint32_t size = 0;
    // index only has to lie inside the table; the command itself is chosen by cmdName. A module
    // that is absent, fails or hands out an empty table ends in the not-found text below.
    if (module != nullptr && info->cmdName != nullptr && module(&table, &size) == 0 && table != nullptr &&
        size > 0u && info->index < size) {
        for (uint32_t i = 0; i < size; ++i) {
            if (std::strncmp(table[i].name, info->cmdName, IAE_DEBUG_CMD_NAME_LEN) != 0) {
                continue;
            }
            if (table[i].handler != nullptr) {
                int32_t result = table[i].handler(info->argc, info->argv, nullptr, nullptr);
                // Cleared before the return, so text this thread sends later does not reach the
                // callback of a finished request.
                g_debugOutput.Set(nullptr, nullptr);
                return result;
            }
            break;
        }
    }
    IAE_LOGI("[%s]IAEDebug func is NULL, Not supported or not implemented.", __FUNCTION__);
    // Sent while the target is still set, since IAEOnDebug would otherwise drop it. The call then
    // returns 0, so this text is the caller's only sign that no handler ran.
    IAEOnDebug(AUD_DBG_NOT_FOUND_TEXT, 1u);
    g_debugOutput.Set(nullptr, nullptr);
    return 0;
}
