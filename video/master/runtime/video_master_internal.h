// Inside the video service library: its log line, its trace line and the seams the tests
// reach them through.
#ifndef VIDEO_MASTER_INTERNAL_H
#define VIDEO_MASTER_INTERNAL_H

#include <cstdint>

#include "vyra_om_log_client.h"
#include "vyra_video_log.h"
#include "vyra_video_task_msg.h"

VyraOmLogTap VideoMasterLogTap();
// Records go to the video private log ("Video.log"), the default log before it exists.
#define VM_LOG(level, ...)                                                                       \
    VYRA_OM_LIB_LOG(VideoMasterLogTap(), VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), \
                    (level), __VA_ARGS__)
#define VM_LOG_ERR(...) VM_LOG(VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define VM_LOG_WARN(...) VM_LOG(VYRA_OM_LOG_LEVEL_WARNING, __VA_ARGS__)
#define VM_LOG_INFO(...) VM_LOG(VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)
#define VM_TRACE(level, ...) \
    JBXV_Trace(JBXV_GetVideoTracLevel(), (level), "JBXV", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define VM_TRACE_ERR(...) VM_TRACE(JBXV_TRACE_ERROR, __VA_ARGS__)
#define VM_TRACE_WARN(...) VM_TRACE(JBXV_TRACE_WARN, __VA_ARGS__)
#define VM_TRACE_INFO(...) VM_TRACE(JBXV_TRACE_INFO, __VA_ARGS__)
#define VM_TRACE_DEBUG(...) VM_TRACE(JBXV_TRACE_DEBUG, __VA_ARGS__)

// The device manager's frame function behind the OS video layer's virtual camera output (port,
// frame record): 0 when the device manager took the frame, 1 for a null record.
int JBXV_ProcessOsOutputFrameToVdm(unsigned port, void *frame);
// ---- The service's callbacks into the OS video layer ------------------------------------------
// Registers the seven callbacks with the layer, in their order (main control, once, while it
// sets its queues up); each single registration traces its line and gives the layer's result.
void JBXV_InitRegisterOsCallBackFun(void);
int JBXV_RegisterOsProcessOutputBuffer(void);
int JBXV_RegisterOsCreateEncoder(void);
int JBXV_RegisterOsProcessVdmOutputBuffer(void);
int JBXV_RegisterOSDecReleaseBuffer(void);
int JBXV_RegisterOsImgHeaderMalloc(void);
int JBXV_RegisterOsImgHeaderFree(void);
int JBXV_RegisterOsProcessOutputMouseInfo(void);

// Whether `module` is one of the modules attached to share queue `queueId` (so its detach
// will be accepted); `users` takes how many modules are attached in all (0 for a queue this
// process does not know). A teardown drains a queue only when it is the queue's one user:
// while another module is attached, what waits in the queue is that module's to read.
bool VideoShareQueueUsers(uint32_t queueId, const char *module, uint32_t *users);

// What the debug shell lists of an in-process message queue in use: read and write positions,
// messages waiting, the ring's size and the name; false for a slot not in use.
struct VyraVideoQueueMsgInfo {
    uint32_t first, last, total, size;
    char name[VYRA_VIDEO_QUEUE_NAME_LEN];
};
bool VyraVideoQueueMsgGetInfo(uint32_t index, VyraVideoQueueMsgInfo *info);

// Once no codec channel is left: the memory pool's cached blocks are freed and the memory the
// process has freed goes back to the system (a share's encoded pictures would otherwise stay
// resident in the cache and in the allocator's arenas). Returns the cached blocks freed.
uint32_t VideoMemPoolReleaseCached();

// ---- Seams for the tests ---------------------------------------------------------------------
void VideoMasterSeamSetLogTap(VyraOmLogTap tap);

#endif
