/*
 * PCM capture points: 193 numbered taps of the engine's signal paths. The task that owns the
 * signal at a point calls a write operation on every frame; while the point is switched on the
 * frames go to raw little-endian PCM files under the capture root (the engine's customised
 * configuration directory followed by "audpcm/"), named after the point, the format, the rate
 * and the channel layout:
 *   one file per channel  "<root>/<stem>_<format>_<rate>_<channel>.pcm"
 *   one interleaved file  "<root>/<stem>_<format>_<rate>_<channels>c.pcm"
 * Switching on opens nothing; the first write opens the files (and keeps its block); switching
 * off closes them at the point's next write. The directory is made 0700 and the files 0600,
 * never through a symbolic link: they hold recordings of the room and of the far end.
 */
#ifndef AUD_CAP_POINTS_H
#define AUD_CAP_POINTS_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
#include <atomic>
#define AUD_CAP_ATOMIC_U8 std::atomic<uint8_t>
extern "C" {
#else
#define AUD_CAP_ATOMIC_U8 uint8_t
#endif

#define AUD_CAP_POINT_NUM 193u
#define AUD_CAP_MAX_POINT 192u
#define AUD_CAP_PATH_LEN 256u
#define AUD_CAP_FILE_NUM 30u
#define AUD_CAP_MAX_CHANNELS 24u
#define AUD_CAP_FMT_16BIT 0u
#define AUD_CAP_FMT_32BIT 1u
#define AUD_CAP_FMT_FLOAT32 2u
#define AUD_CAP_FMT_NUM 3u
#define AUD_CAP_RATE_NUM 8u
#define AUD_CAP_DECODE_OUT_ALL 87u

/* What a writer says about its frame. */
typedef struct AudioCapFrameDesc {
    uint32_t sampleRateIndex; /* 0 "8k" .. 7 "192k" */
    uint32_t formatIndex;     /* 0 "16bit", 1 "32bit", 2 "float32" */
    uint32_t samplesPerChannel;
    uint8_t isMultiFile;     /* 1: one file per channel */
    uint8_t dataInterleaved; /* 1: the first buffer already holds every channel interleaved */
} AudioCapFrameDesc;

typedef struct AudioCapPoint {
    uint32_t id;
    AUD_CAP_ATOMIC_U8 enabled;
    AUD_CAP_ATOMIC_U8 framesActive;
    char rootPath[AUD_CAP_PATH_LEN];
    char fileName[AUD_CAP_PATH_LEN];
    FILE *files[AUD_CAP_FILE_NUM];
    uint8_t isMultiFile;
    uint32_t writeCount;
    void *buffers[AUD_CAP_FMT_NUM];
    uint32_t bufferBytes[AUD_CAP_FMT_NUM]; /* capacity of each interleave buffer */
    uint32_t channelCount;
    uint32_t sampleRateIndex;
    uint32_t formatIndex;
    uint32_t samplesPerChannel;
    uint8_t dataInterleaved;
} AudioCapPoint;

/* The capture root, built once; ends in "audpcm/". */
const char *AudioGetCapRootPath(void);
uint8_t AudioCapIsOpen(uint32_t point);
void AudioCapOpenTargetId(uint8_t enable, uint32_t point);
void AudioCapCloseAll(void);
/* 0, or 1 for a bad point or a text longer than 255 characters. */
uint32_t AudioSetCapFileName(uint32_t point, const char *rootPath, const char *fileName);
/* One mono block: 0, or the point number itself when it is above 192. */
int32_t AudioCapWriteRcvData(uint32_t point, uint32_t sampleRateIndex, const void *data, uint32_t byteCount);
void AudioCapWriteFrames(uint32_t point, const AudioCapFrameDesc *desc, uint32_t channelCount,
                         const void *const *channels);
int32_t AudioCapWriteData(uint32_t point, const AudioCapFrameDesc *desc, uint32_t channelCount, ...);
/* Null above 192. */
AudioCapPoint *AudioCapGetPoint(uint32_t point);
/* The point's name ("CAP_..."), " " above 192. */
const char *AudioCapGetPointName(uint32_t point);
/* "8k" .. "192k" and "16bit" .. "float32"; "" out of range. */
const char *AudioCapRateName(uint32_t index);
const char *AudioCapFormatName(uint32_t index);
/* Makes the capture directory (0700) when missing: 0, or -1. */
int32_t AudmCapMakeDir(const char *path);
/* Opens a capture file for writing, truncated, 0600, not through a symbolic link; null on failure. */
FILE *AudCapOpenFile(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* AUD_CAP_POINTS_H */
