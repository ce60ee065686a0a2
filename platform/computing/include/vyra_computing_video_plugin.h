/*
 * The computing engine's plug-in for video: a person mask of each B, G, R picture, by the same
 * classical means as the matting engine. Opened by the computing client by its file name.
 */
#ifndef VYRA_COMPUTING_VIDEO_PLUGIN_H
#define VYRA_COMPUTING_VIDEO_PLUGIN_H

#include <stdint.h>

#include "libvyra_computing_video_plugin_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One worker of width x height pictures, or null; the model path is not read. */
VYRA_COMPUTING_VIDEO_PLUGIN_API void *VyraComputingPluginCreate(const char *modelPath, uint32_t width,
                                                                uint32_t height);
/* bgr: width x height x 3 bytes in; mask: width x height floats out. 0, or 1. */
VYRA_COMPUTING_VIDEO_PLUGIN_API int VyraComputingPluginRun(void *worker, const uint8_t *bgr, float *mask);
VYRA_COMPUTING_VIDEO_PLUGIN_API void VyraComputingPluginDestroy(void *worker);

#ifdef __cplusplus
}
#endif

#endif
