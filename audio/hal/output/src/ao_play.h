// The output data path: the engine's frame routed to every output equipment, and the playback
// routine each output device thread runs (fetch, interleave, write, pace the engine).
#ifndef AO_PLAY_H
#define AO_PLAY_H

#include "ao_state.h"
#include "vyra_audio_halao.h"

#define AO_PLAY_NO_ITEMS 0xF102u      // a device configured without equipments
#define AO_OUT_BUFFER_BYTES 30720u
#define AO_CAPTURE_COPY_BYTES 24576u
#define AO_OPEN_SILENT_FRAMES 60u
#define AO_SLEEP_SILENT_FRAMES 51u
#define AO_STREAM_UP_WRITES 50u
#define AO_STREAM_DOWN_AFTER 49u
#define AO_ESCALATE_ERRORS 3u
#define AO_ESCALATE_QUIET_SEC 100
#define AO_CAP_DATA_ID_BASE 151u
#define AO_STARTUP_SILENT_CYCLES 125u
#define AO_SHUTDOWN_PLAY_FRAMES 650u

// The copy every routing step uses: on 1 copies, any other value zeroes the destination.
void AudsSetOutPortData(int16_t *destination, const int16_t *source, uint32_t bytes, uint32_t on);

// The playback routine of every output device thread.
void AudOutPlay(uint32_t id);
// Routes the engine's frame to the output equipments: 0, or 1 for a refused frame.
uint32_t AudsAoProcOutputData(const AoOutDataInfo *outData);
// Gives back the call-signal converters (they are made again on the next use).
void AudAoScoRelease(void);
// Marks open output devices for a reopen by their threads.
void AudReOpenPcmOutDev(uint32_t id);
void AudReOpenAllPcmOutDev(void);
void AudResetIISOut1(void);
// Counts a failed write of a device and reopens every device after three in a row, at most once
// in 100 seconds of the monotonic clock.
void AudAOCheckReturnStatus(uint32_t id, int32_t result);
// Lines said once per start (a missing echo-reference callback) may be said again: a new start.
void AudAoRearmStartLogs(void);
// What the device layer runs while an output device is down (a driver device's frames kept).
const AudPcmDownOps *AudAoDownOps(void);
// The device's interleaved frame as last written.
const uint8_t *AudAoOutBuffer(uint32_t id);

// How a device writes (tests put a stand-in here); null restores the back end's write.
typedef int32_t (*AoWriteFunc)(PcmBackendHandle *handle, const void *buffer, uint32_t bytes);
void AoSetWriteSeam(AoWriteFunc write);

#endif
