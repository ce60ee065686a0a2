/*
 * The matting engine: a person mask for each camera picture it is given, worked out on a thread
 * of its own and handed back through the callback in the order the pictures came.
 *
 * One engine per process: MattingCreate makes it in a mode (0 GPU, 2 CPU; no GPU mode exists on
 * this platform, so 0 fails), MattingInit gives it its model and callback, MattingStart starts its
 * thread, MattingProcess queues a picture, MattingStop ends the thread, MattingDelete removes the
 * engine (0 also when there is none). The mask is the person's share of each pixel, 0.0 to 1.0, one
 * float a pixel, row by row, at the picture's size; it is valid during the callback only.
 *
 * The person is found by the classical means of OpenCV: the frontal-face and upper-body cascades
 * of the OpenCV data files and the motion of a background model seed a graph-cut segmentation,
 * which follows the person from picture to picture (a person who keeps still stays found). The
 * model path is taken and not read: this engine has no trained weights.
 */
#ifndef VYRA_MATTING_CLIENT_H
#define VYRA_MATTING_CLIENT_H

#include <stdint.h>

#include "libvyra_matting_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MATTING_MODE_GPU 0
#define MATTING_MODE_CPU 2
#define MATTING_OK 0
#define MATTING_ERR 1
#define MATTING_NO_DEVICE 2 /* MattingCreate: the mode's device is not present */
#define MATTING_BUSY 101    /* MattingProcess: the engine's queue is full, the picture is not taken */

/* One picture in, one mask out. In: handle (the caller's, given back), the mask's width and
 * height, mask null, the picture's width and height (the mask's), rgb the picture (B, G, R bytes,
 * rows of width x 3 bytes, copied during the call). In the callback: the same handle, sizes and
 * rgb pointer, mask the engine's mask. */
typedef struct InoutDetail {
    int32_t handle;
    int32_t maskWidth;
    int32_t maskHeight;
    float *mask;
    int32_t width;
    int32_t height;
    uint8_t *rgb;
} InoutDetail;

typedef void (*MattingCallbackFunc)(const InoutDetail *detail);

VYRA_MATTING_CLIENT_API int MattingCreate(int mode);
VYRA_MATTING_CLIENT_API int MattingInit(const char *modelPath, MattingCallbackFunc callback);
VYRA_MATTING_CLIENT_API int MattingStart(void);
/* 0 queued, MATTING_BUSY when the queue is full, MATTING_ERR for a bad picture or an engine that
 * is not started. */
VYRA_MATTING_CLIENT_API int MattingProcess(const InoutDetail *detail);
/* Ends the thread (no callback runs after it returns); queued pictures are dropped. */
VYRA_MATTING_CLIENT_API int MattingStop(void);
VYRA_MATTING_CLIENT_API int MattingDelete(void);
/* Kept for the engine's callers that look it up; does nothing, 0. */
VYRA_MATTING_CLIENT_API int MattingAPPInit(void);

#ifdef __cplusplus
}
#endif

#endif
