/* Records that cross the boundary between the audio engine, the two hardware-abstraction
 * libraries (libvyra_audio_halao, libvyra_audio_halai) and their back ends. One definition
 * for every side: records without addresses keep their exact byte layout (asserted below);
 * records with addresses hold native pointers and are always copied by sizeof. */
#ifndef VYRA_AUDIO_HAL_ABI_H
#define VYRA_AUDIO_HAL_ABI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What the hardware-abstraction libraries export is marked with this. The shared code of
 * audio/hal/ is linked into each of them, so the mark travels with the code. */
#define VYRA_AUDIO_HAL_API __attribute__((visibility("default")))

/* Wide text is UTF-16 (char16_t), whatever wchar_t is on this machine. */
typedef char16_t AudWChar;

#define PCM_BACKEND_NAME_LEN 512u
#define PCM_BACKEND_ADDR_LEN 512u

/* Back-end results of Write and Read are 32-bit: these two codes are negative only as int32_t,
 * and a wider return type would turn them into large "byte counts". */
#define AUD_BACKEND_WRITE_NOT_DONE ((int32_t)0x801B0010u)
#define AUD_BACKEND_READ_SHORT ((int32_t)0x801B0009u)

/* Stream directions of a PCM device. */
enum {
    AUD_PCM_DIRECT_IN = 1,            /* pcm_in: capture from a capture endpoint */
    AUD_PCM_DIRECT_OUT = 2,           /* pcm_out: render to a render endpoint */
    AUD_PCM_DIRECT_STREAM_CAPTURE = 3,/* pcm_stream_capture: what a render endpoint plays */
    AUD_PCM_DIRECT_SOURCE_PLAY = 4    /* pcm_source_play: into the virtual audio device */
};

/* Back-end types: the audioType of the HAL configuration files; the numbers are fixed by them. */
enum {
    AUD_BACKEND_TINYALSA = 0,
    AUD_BACKEND_ALSA = 1,
    AUD_BACKEND_DORAUDIO = 2,
    AUD_BACKEND_ANDROID = 3,
    AUD_BACKEND_UAPISND = 4,
    AUD_BACKEND_DORUUAPI = 5,
    AUD_BACKEND_VIRTUALDEV = 6,
    AUD_BACKEND_DOR3403 = 7,
    AUD_BACKEND_WINAUDIO = 8,
    AUD_BACKEND_PULSEAUDIO = 9,
    AUD_BACKEND_OHAUDIO = 10,
    AUD_BACKEND_MACAUDIO = 11,
    AUD_BACKEND_IOSAUDIO = 12,
    AUD_BACKEND_TYPE_NUM = 13
};

/* Open configuration handed to a back end's Open; the back end keeps its own copy. */
typedef struct PcmBackendConfig {
    uint32_t card;
    uint32_t device;
    uint32_t subDevice;
    uint32_t mode;        /* back-end mode: 2 no endpoint (pacing only), 3 without raw processing */
    uint32_t startCopy;   /* second copy of start */
    uint32_t frameLenMs;
    uint32_t direction;   /* AUD_PCM_DIRECT_* */
    uint32_t channels;
    uint32_t rate;
    uint32_t periodSize;
    uint32_t periodCount;
    uint32_t format;      /* sample-format code of the PCM device layer */
    uint32_t start;
    uint32_t stop;
    uint32_t silence;
    uint32_t silenceSize;
    uint32_t availMin;
    uint32_t extra;
    char name[PCM_BACKEND_NAME_LEN];
    AudWChar address[PCM_BACKEND_ADDR_LEN]; /* endpoint address: the sound server's sink or source name */
} PcmBackendConfig;

/* The back end's event callback: event 0 means "format adjusted"; data is the back-end handle,
 * whose leading PcmBackendConfig holds the adjusted values. */
typedef void (*PcmBackendEventCb)(int32_t event, void *data, void *user);

typedef void *(*PcmBackendOpenFn)(const PcmBackendConfig *config);
typedef void (*PcmBackendCloseFn)(void *handle);
typedef int32_t (*PcmBackendWriteFn)(void *handle, const void *buffer, uint32_t bytes);
typedef int32_t (*PcmBackendReadFn)(void *handle, void *buffer, uint32_t bytes);
typedef int32_t (*PcmBackendSetParamFn)(void *handle, int32_t key, int32_t value);
typedef void (*PcmBackendStopFn)(void *handle);
typedef void (*PcmBackendSetEventCbFn)(void *handle, PcmBackendEventCb callback, void *user);

/* A back end's operation table, eight pointer slots in this order; a slot may be empty. An
 * open instance (PcmBackendHandle) is a copy of its type's table with the back end's handle in
 * slot 0. Native pointers: 64 bytes here, copied by sizeof. */
typedef struct PcmBackendHandle {
    void *handle;
    PcmBackendOpenFn open;
    PcmBackendCloseFn close;
    PcmBackendWriteFn write;
    PcmBackendReadFn read;
    PcmBackendSetParamFn setParam;
    PcmBackendStopFn stop;
    PcmBackendSetEventCbFn setEventCb;
} PcmBackendHandle;

/* The HAL log hook: level 1 information, 2 warning, 3 error. */
typedef void (*AudioLogFunc)(int32_t level, const char *file, int32_t line, const char *format, ...);

#ifdef __cplusplus
}

static_assert(AUD_BACKEND_WRITE_NOT_DONE < 0 && AUD_BACKEND_READ_SHORT < 0,
              "back-end failure codes are negative as 32-bit values");
static_assert(sizeof(PcmBackendConfig) == 1608, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, direction) == 24, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, rate) == 32, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, extra) == 68, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, name) == 72, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, address) == 584, "PcmBackendConfig layout");
static_assert(sizeof(PcmBackendHandle) == 8 * sizeof(void *), "eight pointer slots");
#endif

#endif
