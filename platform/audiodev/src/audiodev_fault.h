// Test seam of the sound-server layer: a hook asked before each operation talks to the server;
// a non-zero answer (an AUDIODEV_E_* code) makes the operation fail with it, as if the server had.
#ifndef AUDIODEV_FAULT_H
#define AUDIODEV_FAULT_H

#include <cstdint>

enum AudioDevOp { AUDIODEV_OP_CONNECT, AUDIODEV_OP_START, AUDIODEV_OP_WRITE, AUDIODEV_OP_READ, AUDIODEV_OP_CORK };

typedef int32_t (*AudioDevFaultHook)(AudioDevOp op);

// Null removes the hook.
void AudioDevSetFaultHook(AudioDevFaultHook hook);
int32_t AudioDevFault(AudioDevOp op);

#endif
