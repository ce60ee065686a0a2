// Test seams of the sound-server layer.
// - A fault hook asked before each operation talks to the server; a non-zero answer (an
//   AUDIODEV_E_* code) makes the operation fail with it, as if the server had.
// - A write tap that sees every block handed to a playback stream.
// - The layer's clock: every wait for the server is bounded by it.
#ifndef AUDIODEV_FAULT_H
#define AUDIODEV_FAULT_H

#include <cstdint>

enum AudioDevOp { AUDIODEV_OP_CONNECT, AUDIODEV_OP_START, AUDIODEV_OP_WRITE, AUDIODEV_OP_READ, AUDIODEV_OP_CORK };

typedef int32_t (*AudioDevFaultHook)(AudioDevOp op);

// Null removes the hook.
void AudioDevSetFaultHook(AudioDevFaultHook hook);
int32_t AudioDevFault(AudioDevOp op);

typedef void (*AudioDevWriteTap)(const void *data, uint32_t bytes);
// Null removes the tap.
void AudioDevSetWriteTap(AudioDevWriteTap tap);

// How long the layer waits for the server to answer a connect, a lookup or a stream start before
// it gives up (a server that accepted the connection and then went silent).
#define AUDIODEV_SERVER_WAIT_MS 10000
// While waiting, the loop is woken this often (real time) to look at the clock.
#define AUDIODEV_WAKE_US 50000

typedef int64_t (*AudioDevClockFunc)(void);  // monotonic nanoseconds
// Null restores CLOCK_MONOTONIC.
void AudioDevSetClock(AudioDevClockFunc clock);
int64_t AudioDevNowNs(void);

#endif
