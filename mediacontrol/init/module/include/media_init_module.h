// The initialiser plug-in's connections of the media-control service to the log,
// configuration and device-management services, and the loading of its capability file.
#ifndef MEDIA_INIT_MODULE_H
#define MEDIA_INIT_MODULE_H

#include <cstdint>

#include "libvyra_mediacontrol_init_module_export.h"

class MediaDeviceNotify;

extern "C" {
// Creates the "MediaControl.log" file of the module and routes media-control log lines to it.
VYRA_MEDIACONTROL_INIT_MODULE_API void MediaOmLogServerInit(const char *moduleName);
VYRA_MEDIACONTROL_INIT_MODULE_API void MediaOmConfigServerInit();
VYRA_MEDIACONTROL_INIT_MODULE_API void MediaOmDevmServerInit();
VYRA_MEDIACONTROL_INIT_MODULE_API void MediaLoadCapability();
// Fills the nine-entry video capability table from the video service; entry 6 keeps the
// caller's value. Always 0.
VYRA_MEDIACONTROL_INIT_MODULE_API int MediaGetVideoCapability(uint32_t *table);
// Watches the configuration keys of the video ports that may be switched off and applies them.
VYRA_MEDIACONTROL_INIT_MODULE_API void InitDeviceModuleManager();
// Opens the video client, attaches its queues and routes its notifications to the server task;
// again after every start of the video service.
VYRA_MEDIACONTROL_INIT_MODULE_API void InitVideoServer();
// Opens the audio client anew, names its queue server and subscribes the audio events; again
// after every start of the audio service.
VYRA_MEDIACONTROL_INIT_MODULE_API void InitAudioServer();
// Subscribes the audio events the service routes (when the platform defers it at binding).
VYRA_MEDIACONTROL_INIT_MODULE_API void SubscribeAudioEvent();
// What runs (on the server task) when the video service has died.
VYRA_MEDIACONTROL_INIT_MODULE_API void RegisterVideoExitCallback(void (*callback)());
// The server's device observer, which the video notifications of port updates, capability
// changes and decoder display errors report to.
VYRA_MEDIACONTROL_INIT_MODULE_API void RegisterDeviceNotify(MediaDeviceNotify *notify);
}

#endif
