/*
 * The recurrent-network voice-activity detector: 256-sample frames of 16 kHz audio, or a
 * 257-bin spectrum computed by the caller, give four network outputs per frame. The handle is
 * opaque.
 */
#ifndef VAD_API_H
#define VAD_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VAD_FRAME_SIZE 256u    /* 16-bit samples at 16 kHz per VadProcess */
#define VAD_SPECTRUM_BINS 257u /* complex bins, interleaved re, im */
#define VAD_OUTPUT_NUM 4u      /* floats written per frame */

/* VadInit results. */
#define VAD_OK 0
#define VAD_ERR_NETWORK 1 /* the network cannot be built or the state cleared */
#define VAD_ERR_NO_MEMORY 3

/* Stores a new handle (null on failure, with everything allocated freed). */
int32_t VadInit(void **handle);
/* One frame of VAD_FRAME_SIZE samples into outputs[VAD_OUTPUT_NUM]; another frame size is
 * reported and not processed; null samples or handle do nothing. */
void VadProcess(const int16_t *samples, uint32_t frameSize, void *handle, float *outputs);
/* The network on a spectrum of VAD_SPECTRUM_BINS bins; another count or a null pointer does
 * nothing. */
void VadUpdateSpectrum(void *handle, const float *spectrum, uint32_t binCount, float *outputs);
/* A new network state with its own copies of the model's layers, or null. */
void *RnnoiseInit(void);

#ifdef __cplusplus
}
#endif

#endif /* VAD_API_H */

/* The speech-start detector: frame duration in seconds and seven further parameters; frames of
 * duration x 16000 samples, a history of historySeconds / duration frames and a ring of
 * ringDepth + 1 frame buffers. Null when memory runs out. */
#ifndef VAD_API_VSD_H
#define VAD_API_VSD_H
#ifdef __cplusplus
extern "C" {
#endif
void *VsdCreate(float frameDuration, float historySeconds, float param2, int32_t ringDepth, float param4,
                float param5, float param6, float param7);
/* Stores a level limit; a null detector is ignored. */
void VsdSetLimit(void *detector, float limit);
/* The derived sizes (0 for a null detector). */
int32_t VsdFrameLength(const void *detector);
int32_t VsdHistoryLength(const void *detector);
int32_t VsdRingFrames(const void *detector);
#ifdef __cplusplus
}
#endif
#endif /* VAD_API_VSD_H */
