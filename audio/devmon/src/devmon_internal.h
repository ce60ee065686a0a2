// What the parts of the monitor library share: its log, the state Init writes, and the device
// manager as the exported requests see it.
#ifndef DEVMON_INTERNAL_H
#define DEVMON_INTERNAL_H

#include <cstdint>
#include <vector>

#include "vyra_audio_dev_monitor.h"

namespace devmon {

extern const char kAdapterSource[];  // "audio_monitor_adapter"
extern const char kManagerSource[];  // "audio_dev_manager"

// Formats into 1024 bytes and hands the text to the registered log function.
void Log(const char *source, int32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));
void ErrLog(const char *source, int32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));

// The device manager behind the exported requests. Ids are bounded to 64 units with their
// terminator by the caller.
class Manager {
public:
    virtual ~Manager() = default;
    virtual void ActivateDevice(const AudWChar *id, uint32_t portType, uint32_t direct, bool activate) = 0;
    // The share speaker's activation: share flag, optionally BYOM, the watch on the default speaker.
    virtual void ActivateCorvalink(bool activate, uint32_t portType, bool withByom) = 0;
    // Port 20 opened or closed: the share flag and the virtual speaker's visibility.
    virtual void OpenShareSpeaker(bool enable) = 0;
    virtual void OpenByomDevice(uint32_t portType, uint32_t direct, bool enable) = 0;
    virtual void SetUltraOpen(bool enable) = 0;
    virtual void SetDeviceMute(const AudWChar *id, uint32_t portType, uint32_t direct, bool mute) = 0;
    virtual void SetDeviceGain(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t gain) = 0;
    virtual void UnInitializeSession(uint32_t flow, const AudWChar *id) = 0;
    // The id of the first capture endpoint marked default, or null; valid while the manager lives.
    virtual const AudWChar *DefaultMicrophoneId() = 0;
    virtual uint32_t GetDeviceSampleRate(const AudWChar *id) = 0;
    virtual uint32_t GetDeviceMute(const AudWChar *id) = 0;
};

// The one manager, published with release order once made and read with acquire order by every
// request and notification thread; null before Init and after DeInit.
Manager *CurrentManager();
void PublishManager(Manager *manager);

// The callback table Init copied.
const AudMonitCallbacks &Callbacks();
// Whether Init listed the port type.
bool PortListed(uint32_t portType);

// The port types the last AudioBspClientInit was handed.
std::vector<uint32_t> BspPortsForTest();

// The device manager's lifetime (audio_dev_manager.cpp): 1 when one exists, else 0.
int32_t AudioDevManagerInit(const char *name, const AudMonitCallbacks *callbacks);
int32_t AudioDevManagerDeInit();

}  // namespace devmon

#endif
