// What the device monitor task calls in the monitor library, as one table the tests can record
// (the task calls the library's own functions unless a test replaced the table), and the task's
// state for the tests.
#ifndef AUDS_MONITOR_INTERNAL_H
#define AUDS_MONITOR_INTERNAL_H

#include <cstdint>

#include "vyra_audio_dev_monitor.h"

struct AudsMonitorOps {
    int32_t (*init)(const char *name, const AudMonitCallbacks *callbacks, uint32_t softType,
                    const uint32_t *portList, uint32_t count);
    int32_t (*deInit)(void);
    void (*openDevice)(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t enable);
    void (*activateDevice)(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t activate);
    void (*setMute)(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t mute);
    void (*setGain)(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t gain);
    float (*chipTemp)(void);
    int32_t (*uacMixerRun)(void);
    int32_t (*uacMixerStop)(void);
    const AudWChar *(*ultraDeviceId)(void);
    uint32_t (*deviceSampleRate)(const AudWChar *id);
    uint32_t (*deviceMute)(const AudWChar *id);
};

// The library's own functions.
AudsMonitorOps AudsMonitorLibraryOps();
// Replaces the table (null: the library's own again).
void AudsMonitorSetOps(const AudsMonitorOps *ops);
// Back to the state of a fresh process: counters at their bases, not started, no UAC state.
void AudsMonitorReset();
// Whether the start message was handled.
bool AudsMonitorStarted();
// The output task's port list, which starts the monitor, when its message to this task could not
// be sent: the tasks are put on the bus one after the other, and a busy machine may hold the one
// that puts them there until the output task, started earlier, has published its list. Kept, the
// list starts the monitor as this task starts (true); false when this task runs already, so that
// the caller sends again.
bool AudsMonitorKeepEarlyPortList(const uint32_t *ports, uint32_t count);

#endif  // AUDS_MONITOR_INTERNAL_H
