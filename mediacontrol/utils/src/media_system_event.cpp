/*
 * Takes device-management events in one callback, updates the set-up flag, the configuration or
 * the channel for a few event types, and then passes the event to the listeners subscribed to its
 * type. The subscriptions sit in one registry behind a recursive lock. MediaSystemEventInit starts
 * the client, registers the callback and, while the flag is still clear, fills it from the state
 * it reads. The MediaDevm functions at the end ask that flag first and return 1 without calling
 * the service while it is clear.
 */
#include "media_system_event.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "media_config.h"
#include "media_invoke_note.h"
#include "media_platform.h"
#include "media_sync_callback.h"
#include "media_system_event_internal.h"
#include "media_utils_log.h"

namespace {

const char kSource[] = "SystemEventListener";
constexpr uint32_t kEventUsbMasterSlave = 30;
constexpr uint32_t kEventSetUpDone = 31;
constexpr uint32_t kEventExtendChannel = VYRA_OM_DEVM_CB_MSG_EXTEND_CHANNEL_STATUS;

// The lock is recursive because Deliver holds it while it calls listeners, and a listener may
// subscribe or unsubscribe on the same thread. The pointers are borrowed, so a listener must leave
// the registry before it dies.
struct Registry {
    std::recursive_mutex lock;
    std::unordered_map<uint32_t, std::vector<SystemEventListener *>> subscribers;
};

Registry &Reg()
{
    // The registry is never deleted, so a listener destroyed during static destruction can still
    // unsubscribe.
    static Registry *reg = new Registry();
    return *reg;
}

std::atomic<bool> g_setUp{false};
std::atomic<uint16_t> g_logId{0};

#define SYSEVT_LOG(...) MediaUtilsLog(VYRA_OM_LOG_LEVEL_ERROR, g_logId.load(), kSource, __LINE__, __VA_ARGS__)

void Deliver(uint32_t type, uint32_t, uint32_t, void *datum)
{
    Registry &reg = Reg();
    std::lock_guard<std::recursive_mutex> guard(reg.lock);
    // Looked up with find, since operator[] would add an empty list for an event nobody subscribed
    // to.
    auto it = reg.subscribers.find(type);
    if (it == reg.subscribers.end()) {
        return;
    }
    // A listener may change other events' lists; the delivered event's list is copied so a
    // change to it cannot invalidate the walk.
    const std::vector<SystemEventListener *> listeners = it->second;
    for (SystemEventListener *listener : listeners) {
        listener->OnSystemEvent(type, datum);
    }
}

void SwitchByomChannel()
{
    const int mode = MediaConfigGetIntValue("DEVM.OPS.BYOM.USB.MODE");
    if (mode != 0 && mode != 1) {
        return;
    }
    // The channel is the inverse of the mode: mode 0 switches to channel 1, mode 1 to channel 0.
    // Other modes have returned above.
    const int channel = mode == 0 ? 1 : 0;
    const int ret = VyraOmDevmSwitchByomChannel(channel);
    if (ret == 0) {
        SYSEVT_LOG("SwitchByomChannel devmByomMode=%d success", channel);
    } else {
        SYSEVT_LOG("SwitchByomChannel devmByomMode=%d failed, ret = %d", channel, ret);
    }
}

// The handling here comes before the delivery, so a listener told of the set-up event already
// finds the flag set. The datum is read as a 32-bit word just for the two types that carry one,
// after a null test.
void OnDevmEvent(uint32_t type, uint32_t value, uint32_t data, void *datum)
{
    const auto *word = static_cast<const uint32_t *>(datum);
    if (type == kEventSetUpDone) {
        SYSEVT_LOG("MediaDevmSetIsSetUp setup:%d.", 1);
        g_setUp.store(true);
    } else if (type == kEventUsbMasterSlave && word != nullptr && MediaPlatformHasDevm()) {
        if (*word == 1 || *word == 0) {
            (void)MediaConfigSetValue("DEVM.USB.MASTER_SLAVE_MODE", *word == 1 ? "1" : "0");
        }
    } else if (type == kEventExtendChannel && word != nullptr && MediaPlatformHasDevm()) {
        SYSEVT_LOG("Rev VYRA_OM_DEVM_CB_MSG_EXTEND_CHANNEL_STATUS %d", static_cast<int>(*word));
        if (*word != 0) {
            SwitchByomChannel();
        }
    }
    // Reached for every type, including those handled above and those whose word was ignored.
    SyncCallback call;
    call.SetCallback(Deliver, type, value, data, datum);
    call.Run();
}

bool SetUpOrLog()
{
    if (g_setUp.load()) {
        return true;
    }
    SYSEVT_LOG("MediaDevmGetIsSetUp is not true!");
    return false;
}

} // namespace

void MediaSystemEventCallbackForTest(uint32_t type, uint32_t value, uint32_t data, void *datum)
{
    OnDevmEvent(type, value, data, datum);
}

void MediaSystemEventResetForTest()
{
    g_setUp.store(false);
}

void SystemEventListener::OnSystemEvent(uint32_t, void *) {}

// Members of a derived class are already gone here, so a class whose OnSystemEvent uses its own
// members has to unsubscribe in its own destructor.
SystemEventListener::~SystemEventListener()
{
    MediaUnsubscribeSystemEvent(*this);
}

int MediaSystemEventInit(const char *process, int cpuId, uint16_t logId)
{
    const int ret = VyraOmDevmClientInit(process, static_cast<uint32_t>(cpuId));
    // A second init must not register the callback again: every event would reach the
    // listeners twice.
    static std::atomic<bool> registered{false};
    // The client's result is tested first, so a failed init leaves the mark clear and a later init
    // can still register.
    if (ret == 0 && !registered.exchange(true)) {
        VyraOmDevmNotifyCallback(OnDevmEvent);
        VyraOmDevmHttpNotifyCallback(OnDevmEvent);
    }
    g_logId.store(logId);
    if (g_setUp.load()) {
        return ret;
    }
    int state = 0;
    const int stateRet = MediaGetOmApkInitState(&state);
    if (stateRet != 0) {
        SYSEVT_LOG("MediaGetOmApkInitState fail ret:%d state:%d", stateRet, state);
        return stateRet;
    }
    g_setUp.store(state == 1);
    return 0;
}

void MediaSubscribeSystemEvent(uint32_t eventId, SystemEventListener &listener)
{
    Registry &reg = Reg();
    std::lock_guard<std::recursive_mutex> guard(reg.lock);
    std::vector<SystemEventListener *> &list = reg.subscribers[eventId];
    if (std::find(list.begin(), list.end(), &listener) == list.end()) {
        list.push_back(&listener);
    }
}

void MediaUnsubscribeSystemEvent(SystemEventListener &listener)
{
    Registry &reg = Reg();
    std::lock_guard<std::recursive_mutex> guard(reg.lock);
    // Walks the lists of all events, as a listener may be in several. Subscribing refuses
    // duplicates, so removing one entry from each list is enough.
    for (auto it = reg.subscribers.begin(); it != reg.subscribers.end();) {
        auto found = std::find(it->second.begin(), it->second.end(), &listener);
        if (found != it->second.end()) {
            it->second.erase(found);
        }
        // Erasing returns the next iterator; advancing an erased one would be undefined.
        it = it->second.empty() ? reg.subscribers.erase(it) : std::next(it);
    }
}

int MediaDevmLowPwrGetWakeLockPkgName(char *pkgName)
{
    return SetUpOrLog() ? VyraOmDevmLowPwrGetWakeLockPkgName(pkgName) : 1;
}

int MediaDevmLowPwrAddKeyEvent()
{
    return SetUpOrLog() ? VyraOmDevmLowPwrAddKeyEvent() : 1;
}

int MediaDevmLowPwrWakeup()
{
    return SetUpOrLog() ? VyraOmDevmLowPwrWakeup() : 1;
}

int MediaDevmLowPwrGetCurState(tagVyraOmDevmPwrState *state)
{
    return SetUpOrLog() ? VyraOmDevmLowPwrGetCurState(state) : 1;
}

int MediaDevmLcdSetMonitorParam(int param, int value)
{
    InvokeNote note(kSource, "MediaDevmLcdSetMonitorParam", __LINE__, 2000);
    return SetUpOrLog() ? VyraOmDevmLcdSetMonitorParam(param, value) : 1;
}
