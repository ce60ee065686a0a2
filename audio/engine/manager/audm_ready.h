/*
 * The engine-ready flag: set by the engine manager once every service CPU is configured, read by
 * the engine API on the audio service's threads before it serves a request.
 */
#ifndef AUDM_READY_H
#define AUDM_READY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint8_t AudmGetEngineReady(void);
void AudmSetEngineReady(uint8_t ready);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_READY_H */
