/*
 * Start-up of the video service: the task main the boot list names, the start list of tasks
 * read from "vyra_video_start_tasks.xml", the count of ready reports that ends in the
 * all-tasks-ready message to VCTL, the task COMMON with its side threads, the static task
 * table the start list copies from, the wait for the message queues, the task init status
 * table and the check of the sender of a client request.
 */
#ifndef VYRA_VIDEO_SERVICE_H
#define VYRA_VIDEO_SERVICE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One task record as OsTaskRun takes it; copies are made by its size. */
typedef OsTaskInfo TASK_INFO;

#define VYRA_VIDEO_START_TASKS_FILE "vyra_video_start_tasks.xml"
#define VYRA_VIDEO_START_TASK_MAX 20u
#define VYRA_VIDEO_STATIC_TASK_NUM 19u
#define VYRA_VIDEO_TASK_STATUS_NUM 30u
#define VYRA_VIDEO_QUEUE_WAIT_POLLS 10000u

/* Messages of the start-up. */
#define VIDEO_ALL_TASK_READY_MSG 0x2061u
#define VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT 0x2071u
#define VIDEO_OM_SSH_STARTED_MSG 0x206fu
#define VIDEO_TRIPLE_CAMERA_RESTART_MSG 0x2059u

/* Bus events COMMON subscribes to. */
#define VIDEO_EVENT_PROCESS_STARTED 0x200002u
#define VIDEO_EVENT_PROCESS_EXITED 0x200003u
#define VIDEO_COMMON_EVENT_NUM 5u

/* Process-monitor time-outs of the service, in ms. */
#define VIDEO_MONITOR_TIMEOUT_MS 30000u
#define VIDEO_MONITOR_TIMEOUT_OS9_MS 6000u

/* What the OS video layer is told at start. */
typedef struct VideoOsInitInfo {
    uint8_t valid;
    uint32_t termType;
    uint8_t isMaster;
    uint32_t localCpuId;
    uint32_t masterCpuId;
    uint32_t slaveCpuId;
} VideoOsInitInfo;
#ifdef __cplusplus
static_assert(offsetof(VideoOsInitInfo, termType) == 4, "termType offset");
static_assert(offsetof(VideoOsInitInfo, isMaster) == 8, "isMaster offset");
static_assert(offsetof(VideoOsInitInfo, localCpuId) == 12, "localCpuId offset");
static_assert(sizeof(VideoOsInitInfo) == 24, "VideoOsInitInfo size");
#endif

/* ---- Service entry and start list ----------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int VyraVideoTaskMain(void);
VYRA_VIDEO_MASTER_API int VyraVideoInitAll(void);
VYRA_VIDEO_MASTER_API int VyraVideoGetstartTaskId(TASK_INFO *list, uint32_t max);
/* chip: the chip element of the parsed start list (a tinyxml2::XMLElement). */
VYRA_VIDEO_MASTER_API int ReadTasksInfo(const void *chip, TASK_INFO *list, uint32_t max);

/* ---- Ready count ---------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int VyraVideoAddInfo(void);
VYRA_VIDEO_MASTER_API int VyraVideoInitSomeMutex(void);

/* ---- Task COMMON and its side threads ------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int JBXV_CommonTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_CommonHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API int RunPrivateLogThread(void);
VYRA_VIDEO_MASTER_API int RunRegisterSshThread(void);
VYRA_VIDEO_MASTER_API int RunProcessMonitorThread(void);
VYRA_VIDEO_MASTER_API int VyraVideoGetNeedInitSshFlag(void);
VYRA_VIDEO_MASTER_API int VyraVideoGetOmSshCpuId(void);

/* ---- Log sinks ------------------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API void VyraVideoOsDebug(uint32_t level, const char *text);
VYRA_VIDEO_MASTER_API void LogPrintf(uint32_t type, const char *text);

/* ---- Task table, queue wait, status table, sender check ------------------------------------ */
/* The static table of the service's tasks, VYRA_VIDEO_STATIC_TASK_NUM records. */
VYRA_VIDEO_MASTER_API const TASK_INFO *VyraVideoGetStaticTaskTable(void);
VYRA_VIDEO_MASTER_API void JbxvSetMsgQueInitOk(void);
VYRA_VIDEO_MASTER_API int JBXVScIsInit(int count);
VYRA_VIDEO_MASTER_API void VyraVideoInitTaskRecordStatus(void);
VYRA_VIDEO_MASTER_API void VyraVideoSetTaskInitStatus(const char *name, uint32_t status);
VYRA_VIDEO_MASTER_API int VyraVideoGetTaskInitStatus(const char *name, uint32_t *out);
VYRA_VIDEO_MASTER_API bool UidPermissionCheck(const TagMsgBlock *msg);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_SERVICE_H */
