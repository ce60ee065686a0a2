// The calls of the input/output logic a test may stand in for: a test installs its double in this
// table; an empty entry runs the logic's own body.
#ifndef VIDEO_VIO_SEAM_H
#define VIDEO_VIO_SEAM_H

#include <cstdint>

#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

struct VideoVioSeam {
    // Main control's tests: a stand-in for the snapshot of an input (empty: the logic's own).
    uint32_t (*getLabelCaptureImg)(uint8_t isApplication, const VyraVideoSnapshotParam *param, uint32_t param2,
                                   uint32_t queueHandle);
    void (*regDebugFun)();
    // The UVC outputs: one call for every operation, by its name ("open", "close", ...).
    uint32_t (*uvcCall)(const char *op, uint32_t uvcStmNo, const void *body);
    // Main control's remote pointer streams 201 to 204 (index 0 to 3) and its input ports: 0 and
    // the entry's fields, or 1 when main control has none.
    uint32_t (*mcMouseRecvStream)(uint32_t index, uint8_t *sharedContent, uint8_t *inUse, uint32_t *decStmNo);
    uint32_t (*mcInPortBinding)(uint32_t inEngNo, uint32_t *inPort, uint32_t *decStmNo);
};

VideoVioSeam &VideoVioSeamTable();

// The logic's calls into the OS video layer and the debug shell's camera window: a double of every
// call by name, the same rule.
struct VideoVioLogicSeam {
    // Every other call of the logic and the OS video layer by its name, with its arguments.
    int32_t (*named)(const char *name, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
};

VideoVioLogicSeam &VideoVioSeamLogic();

#endif
