/*
 * Engine start-up: the table of the 20 engine tasks that can be started, which of them the
 * local CPU record switches on, and the task array handed to the OS layer in task-id order.
 *
 * Each task's message handler and thread entry come from one table of task mains: the module
 * that owns a task fills its row (AudEntrySetTaskMain, or the row in audio_task_table.cpp). A
 * task whose row holds no entry yet is not started; the start-up logs it once.
 */
#ifndef AUDIO_ENTRY_H
#define AUDIO_ENTRY_H

#include <stdint.h>

#include "audm_xml_cfg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_ENGINE_TASK_NUM 20u
#define AUD_TASK_ID_NUM 35u
#define AUD_TASK_QUEUE_DEPTH 1024u
#define AUD_TASK_RT_PRIORITY 99
/* How long an engine task waits for a synchronous answer, in ms. */
#define AUD_ENGINE_SYNC_TIMEOUT_MS 3000u
#define AUD_RESOURCE_DIR_LEN 512u

/* Start-up failure codes of the error-code log. */
#define AUD_ERR_READ_XML 10101u
#define AUD_ERR_CPU_INFO 10102u
#define AUD_ERR_TASK_ARR 10103u

/* One per task id: its name when it is to start (else empty) and its start flag. */
typedef struct AudTaskStartInfo {
    char name[16];
    uint32_t startFlag;
} AudTaskStartInfo;

/* The engine task table: the 20 records in their fixed order. */
const OsTaskInfo *AudGetEngineTaskTable(void);

/* The thread entry in a task's row of the task mains; null for none or an unknown name. */
OsTaskEntry AudEntryGetTaskEntry(const char *name);

/* Fills a row of the task mains: 0, or 1 for a name not in the engine task table or a null entry. */
uint32_t AudEntrySetTaskMain(const char *name, OsMsgHandler handler, OsTaskEntry entry);

/* The 35 start records from a CPU record: 0, or 1 for a null pointer or a count other than 35. */
uint32_t AudSetTaskStartInfo(const AudmCpuCfg *cpuInfo, AudTaskStartInfo *taskStartInfo, uint32_t count);

/* The tasks to start, in task-id order, and their count; null when the array cannot be built.
 * Sets the record's "monitor" flag first. The caller releases the array with AudEntryFreeTaskNode
 * once no task reads its record any more. */
OsTaskInfo *AudEntryMallocTaskNode(AudmCpuCfg *cpuInfo, uint32_t *count);
void AudEntryFreeTaskNode(OsTaskInfo *tasks);

/* The resource directory set by VyraSetAudioResource, null when none was set. */
const char *AudGetResourceDir(void);

/* Asks the engine to stop: MSG_QUIT from AUDMCTRL to the AUDMCTRL task of every slave CPU.
 * 0, or 1 (logged) when the broadcast reports an error. Internal; nothing calls it yet. */
int AudioDel(void);

/* The AUDWAKEUP task: both return at once, the task never enters a loop. */
int AudWakeupTaskEntry(OsTaskInfo *self);
int AudWakeupMsgHandler(TagMsgBlock *msg);

#ifdef __cplusplus
}
#endif

#endif /* AUDIO_ENTRY_H */
