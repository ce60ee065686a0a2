/*
 * Control calls of the oneVPL simulator (libvyra_vplsim.so), reached by the tests through dlsym on
 * the library the adapter opened. Faults are queued per call name ("EncodeFrameAsync",
 * "SyncOperation", "RunFrameVPPAsync", "EncodeInit", "EncodeReset", "CreateSession", ...): each
 * queued status is answered once, in order, before the call does its work.
 */
#ifndef VYRA_VPLSIM_CONTROL_H
#define VYRA_VPLSIM_CONTROL_H

#include <vpl/mfx.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Queues `status` as the next `times` answers of the named call. */
typedef void (*VplSimInjectFn)(const char *call, mfxStatus status, int times);
/* How often the named call was made since the last clear. */
typedef int (*VplSimCallsFn)(const char *call);
/* Forgets queued faults and counts, opens the gate. */
typedef void (*VplSimClearFn)(void);
/* Closed: EncodeFrameAsync holds its caller until the gate opens again. */
typedef void (*VplSimSetGateFn)(int open);
/* The next access unit is padded with a filler unit to totalBytes, the last `zeros` of them
 * zero bytes (ignored when the unit is larger already). */
typedef void (*VplSimPadNextFn)(uint32_t totalBytes, uint32_t zeros);
/* On: EncodeFrameAsync hands out a fixed 16-byte unit without encoding (for benchmarks). */
typedef void (*VplSimSetNoopEncodeFn)(int on);
/* Waits until `count` callers are held at the closed gate; 0 after `waitMs` without. */
typedef int (*VplSimWaitHeldFn)(int count, int waitMs);

#ifdef __cplusplus
}
#endif

#endif
