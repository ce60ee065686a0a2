// The scene-detection front end of auxiliary streams: one external rate controller per encoder
// channel, fed from the encoder library's control record and the captured pictures. Exported
// with C linkage; results 0 success, 1 failure.
#ifndef H264SE_SCENE_DETECTION_H
#define H264SE_SCENE_DETECTION_H

#include <cstdint>

#include "external_rc.h"
#include "iqv264e.h"

class OsvGraphicBuffer;

extern "C" {
int SceneDetectionCreate(uint32_t id);
int SceneDetectionInit(uint32_t id, IQV264E_CTRL_PARAM *ctrl);
/* rcOut: in the previous picture's result, out this picture's. */
int SceneDetectionGetRes(uint32_t id, IQV264E_CTRL_PARAM *ctrl, OsvGraphicBuffer *frame, tagRcOutParam *rcOut);
int SceneDetectionSetIFrm(uint32_t id);
int SceneDetectionDelete(uint32_t id);
int SceneDetectionUpdateParam(uint32_t id, IQV264E_CTRL_PARAM *ctrl);
int SceneDetectionSetPreBits(uint32_t id, IQV264E_OUTARGS *out);
}

/* Whether a channel has a controller. */
bool SceneDetectionHas(uint32_t id);
/* The limits of a result into the control record: each restricted to 13..50, the maximum not
 * below the minimum. */
void SceneDetectionRestrictQP(IQV264E_CTRL_PARAM &ctrl, const tagRcOutParam &out);
/* The creation record a channel's controller holds (false: no such channel). */
bool SceneDetectionParam(uint32_t id, tagRcInitParam *p);

#endif
