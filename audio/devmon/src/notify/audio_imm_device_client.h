// Endpoint notifications for the manager: endpoints added and removed, state and default
// changes, and the first loading of the endpoint lists.
#ifndef AUDIO_IMM_DEVICE_CLIENT_H
#define AUDIO_IMM_DEVICE_CLIENT_H

#include "audio_base_interface.h"
#include "endpoint_access.h"

namespace devmon {

class AudioIMMDeviceClient : public EndpointNotificationClient {
public:
    // Registers with the enumerator (a null one: "register callback failed", nothing arrives).
    AudioIMMDeviceClient(IAudioBaseInterface *manager, Enumerator *enumerator);
    ~AudioIMMDeviceClient() override;

    // Render endpoints, capture endpoints, then the default of each flow.
    void LoadIMMDeviceInfo();
    static int32_t LoadDeviceList(Enumerator *enumerator, uint32_t flow, IAudioBaseInterface *manager);

    // The system's notifications, by their Windows shape.
    void OnDeviceStateChanged(const AudWChar *id, uint32_t state);
    void OnDeviceAdded(const AudWChar *id, const char *friendlyName);
    void OnDeviceRemoved(const AudWChar *id);
    // role 0 is the console role, the only one forwarded.
    void OnDefaultDeviceChanged(uint32_t flow, uint32_t role, const AudWChar *id, const char *friendlyName);

private:
    void OnEndpointEvent(AudioDevEventType type, const AudioDevEndpoint &endpoint) override;

    IAudioBaseInterface *manager_;
    Enumerator *enumerator_;
};

}  // namespace devmon

#endif
