// System events of device management delivered to listeners on the media-control server task,
// and the device-management calls media control makes once device management is set up.
#ifndef MEDIA_SYSTEM_EVENT_H
#define MEDIA_SYSTEM_EVENT_H

#include <cstdint>

#include "libvyra_mediacontrol_utils_export.h"
#include "vyra_om_devm_client.h"

// Base of system-event subscribers. As with configuration listeners, a subscriber whose
// callback uses its own members unsubscribes in its own destructor.
class VYRA_MEDIACONTROL_UTILS_API SystemEventListener {
public:
    // data points at the event's 32-bit datum, valid only during the call.
    virtual void OnSystemEvent(uint32_t eventId, void *data);
    // Unsubscribes the listener from every event.
    virtual ~SystemEventListener();
};

// Starts the device-management client and connects its callbacks; see the result rules of
// the set-up state (1 when the O&M application's state is not available).
VYRA_MEDIACONTROL_UTILS_API int MediaSystemEventInit(const char *process, int cpuId, uint16_t logId);
VYRA_MEDIACONTROL_UTILS_API void MediaSubscribeSystemEvent(uint32_t eventId, SystemEventListener &listener);
VYRA_MEDIACONTROL_UTILS_API void MediaUnsubscribeSystemEvent(SystemEventListener &listener);

// Each returns the client's result once device management is set up, else 1.
VYRA_MEDIACONTROL_UTILS_API int MediaDevmLowPwrGetWakeLockPkgName(char *pkgName);
VYRA_MEDIACONTROL_UTILS_API int MediaDevmLowPwrAddKeyEvent();
VYRA_MEDIACONTROL_UTILS_API int MediaDevmLowPwrWakeup();
VYRA_MEDIACONTROL_UTILS_API int MediaDevmLowPwrGetCurState(tagVyraOmDevmPwrState *state);
VYRA_MEDIACONTROL_UTILS_API int MediaDevmLcdSetMonitorParam(int param, int value);

#endif
