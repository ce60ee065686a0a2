// Device events of the output side (command 45).
#ifndef AO_DEV_EVENT_H
#define AO_DEV_EVENT_H

#include "ao_state.h"
#include "vyra_audio_monitor.h"

#define AO_USB_SPK_SLOTS 10u
#define AO_PCM_USB_SPK 6u

uint32_t AudHaoProMonitorEvent(const AudMonitEventInfo *event);
// The USB speaker's presence: port 13, its two equipments and the automatic output.
void AudUsbSpkPortEventStatus(uint32_t device, uint32_t inserted);
// The listed USB speaker of a slot, null for an empty one.
const AudMonitEventInfo *AoUsbSpkSlot(uint32_t index);
void AoDevEventResetForTest(void);

#endif
