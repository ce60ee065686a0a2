/*
 * Whether the ultrasonic scan has a microphone to hear the room with. The scan listens on the
 * default recording device, and only when that is a microphone: a sink's monitor hears what this
 * computer plays, never the room device's code. The application is told through the scan's own
 * result event: "no microphone" when the scan starts without one or loses it, and a result
 * without a code once it hears again.
 */
#ifndef PROJECTION_CLIENT_ULTRASOUND_HEARING_H
#define PROJECTION_CLIENT_ULTRASOUND_HEARING_H

#include <stdint.h>

/* The scan was switched on (1) or off (0). Switched on without a microphone it says so each
 * time: the application may have dropped what it was told while the scan was off. */
void ProjectionClientUltraScanSwitched(uint32_t on);

/* The default recording device changed: while the scan is on, tell the application when it
 * lost or found its microphone. */
void ProjectionClientUltraScanRecheck(void);

/* Test seam: the question put to the audio side, null for the device monitor's own answer. */
typedef bool (*ProjectionUltraMicProbe)(void);
void ProjectionClientSetUltraMicProbe(ProjectionUltraMicProbe probe);

#endif
