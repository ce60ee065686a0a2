// What a test asks of the test-only media-control module projtest_share_media, found by dlsym on
// the module the server loaded (dlopen with RTLD_NOLOAD).
#ifndef PROJTEST_SHARE_MEDIA_H
#define PROJTEST_SHARE_MEDIA_H

#include <stddef.h>

extern "C" {
// The screen-input device's list from now on ({"deviceNum", "deviceInfo"} as the device gives it).
typedef void (*ProjtestShareMediaSetScreensFn)(const char *list);
// The requests recorded since the last call, one a line ("device info 0x1170000"); the length of
// the whole text (out holds at most size - 1 bytes of it, NUL-ended).
typedef size_t (*ProjtestShareMediaTakeCallsFn)(char *out, size_t size);
// What the module answers from now on: the result of a request kind ("create 0x4010000",
// "start", "crypto", "param 0x3000000", "local address", ...); a null kind forgets every
// result and scripted microphone and sets the local port the channel grants.
typedef void (*ProjtestShareMediaScriptFn)(const char *kind, int result, unsigned port);
// Raises an event the way the device of deviceId's type does, on the caller's thread: "plug" or
// "resolution" of a screen-input or virtual-camera port (a: link state or width, b: height; the
// device describes the port with text), "port event" and "display abnormal" (a: the channel) of
// the screen-input device, "port state" of a microphone or speaker (a: plugged, b: in use, text:
// its name), "mic event" (text). 0, or -1 for a kind or device the module does not have.
// The real-time statistics every RTP channel reports from now on, eight values in their order
// (bitRate, lostPer, lostPackets, jitter, delay, netLostPer, totalPackets,
// totalControlRecvPackets); null: the statistics cannot be read.
typedef void (*ProjtestShareMediaSetStatisticsFn)(const unsigned *values);
// What every video encoder reports it encodes from now on; a rate of 0: the report cannot be read.
typedef void (*ProjtestShareMediaSetEncoderReportFn)(unsigned width, unsigned height, unsigned fps);
// The microphones from now on, in their order (ids and names); the next failReads descriptions
// of a microphone cannot be read. A null kind of the script brings back the one "Corvalink".
typedef void (*ProjtestShareMediaSetMicrophonesFn)(const unsigned *ids, const char *const *names, size_t count,
                                                  unsigned failReads);
// The video encoder's capability from now on: count entries of four words each (codec type,
// width, height, macroblocks per second); null: the capability cannot be read. A null kind of the
// script brings back the software encoder's one entry.
typedef void (*ProjtestShareMediaSetEncoderCapabilityFn)(const unsigned *words, size_t count);
// The last local address request the channel received, its record as it arrived (112 bytes; at
// most size are copied).
typedef void (*ProjtestShareMediaLastLocalAddressFn)(unsigned char *out, size_t size);
// The speakers from now on (ids and names in their order; none at the start and after a null
// kind of the script).
typedef void (*ProjtestShareMediaSetSpeakersFn)(const unsigned *ids, const char *const *names, size_t count);
// The virtual camera outputs' list from now on ({"deviceNum", "deviceInfo"}); none at the start
// and after a null kind of the script.
typedef void (*ProjtestShareMediaSetVirtualCamerasFn)(const char *list);
// Whether a microphone's enable ("mic enable <id> <0|1>") is recorded from now on; off at the start
// and after a null kind of the script.
typedef void (*ProjtestShareMediaRecordMicEnablesFn)(int on);
// What a display stream answers its next snapshot commands with from now on: the buffer's bytes
// written into the queue the command names (write 0: nothing is written, the queue stays empty).
// A null kind of the script brings back writing nothing.
typedef void (*ProjtestShareMediaSetSnapshotFn)(const unsigned char *bytes, size_t size, int write);
typedef int (*ProjtestShareMediaRaiseFn)(const char *what, unsigned deviceId, unsigned a, unsigned b,
                                         const char *text);
}

#endif
