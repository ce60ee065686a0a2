// Seams of the ping library for its tests.
#ifndef VYRA_PING_INTERNAL_H
#define VYRA_PING_INTERNAL_H

#include <stdint.h>

// The pause after each echo (one second); tests replace it to count the pauses.
using PingPauseFn = void (*)(uint32_t milliseconds);
void PingSetPauseSeam(PingPauseFn fn); // null restores the real sleep
// The process-wide debug mask.
uint32_t PingDebugMaskForTest();
// The echo payload of the given size: byte i is 'a' + i % 26.
void PingFillPayloadForTest(uint8_t *buffer, uint32_t size);

#endif
