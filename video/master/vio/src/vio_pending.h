// The calls of the input/output logic before it is built: a test installs its double in this
// table; an empty entry logs "<function> not built" once and answers the failure value.
#ifndef VIDEO_VIO_PENDING_H
#define VIDEO_VIO_PENDING_H

#include <cstdint>

#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

struct VideoVioPending {
    uint32_t (*getInputIndexByVideo)(uint32_t port);
    uint32_t (*getLabelCaptureImg)(uint8_t isApplication, const VyraVideoSnapshotParam *param, uint32_t param2,
                                   uint32_t queueHandle);
    uint32_t (*dbgSetSlaveDisplayParam)(uint32_t port, const VioSlaveDisplayParam *param);
    void (*regDebugFun)();
    // The UVC outputs: one call for every operation, by its name ("open", "close", ...).
    uint32_t (*uvcCall)(const char *op, uint32_t uvcStmNo, const void *body);
};

VideoVioPending &VideoVioSeamPending();

// The logic behind the interface before it is built: the same rule, entry by entry.
struct VideoVioLogicPending {
    int32_t (*setEncFormat)(uintptr_t handle, uintptr_t capHandle, const VIO_S_ENC_FORMAT_INFO *format);
    int32_t (*updateMouseInfo)(uint32_t decStmNo, const void *mouseInfo);
    int32_t (*reportEncError)(uintptr_t handle, void *data);
    int32_t (*openViPort)(uint32_t inEngNo);
    int32_t (*clearViParam)(uint32_t inEngNo);
    int32_t (*closeViPort)(uint32_t inEngNo);
    int32_t (*setOutputDisplayMode)(uint32_t displayMode, uint8_t frameRate);
    // Every other call of the logic and the OS video layer by its name, with its arguments.
    int32_t (*named)(const char *name, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
};

VideoVioLogicPending &VideoVioSeamLogic();

#endif
