/*
 * The engine manager task AUDMCTRL: its system configuration (copied from the XML when the task
 * starts) and what the other engine modules read of it.
 */
#ifndef AUDM_CTRL_H
#define AUDM_CTRL_H

#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AudmSysCfgInfo {
    uint32_t terminalType;
    uint32_t localCpu;
    uint32_t masterCpu;
    uint32_t codecCpu;
    uint32_t slaveNum;
    uint32_t *slaveCpus; /* slaveNum ids: that of CPU record i when it is a slave, else 0 */
} AudmSysCfgInfo;

/* Copies the system configuration from the XML record: 0, or 1 when there is none or the slave
 * list cannot be made (a slave count of 0). A second call replaces the first copy. */
uint32_t AudmInitSynCfgInfo(void);
/* Releases the slave list and zeroes the record. */
void AudmDeInitSynCfgInfo(void);
const AudmSysCfgInfo *AudmGetSysCfgInfo(void);
uint32_t AudmGetLocalCpu(void);
uint32_t AudmGetCodecCpu(void);
/* Points the engine's message sending at this configuration: the manager's local CPU, the codec
 * CPU, the slave list of the simple broadcasts and the CPU-resource table of the data broadcasts
 * (the other readers are left as they are). */
void AudmCtrlInstallCpuReaders(void);

/* ---- The task ------------------------------------------------------------------------------ */

#define AUDM_FLASH_INFO_LEN 260u    /* {u32 tone id; char path[256]} */
#define AUDM_FLASH_HEAD_LEN 36u
#define AUDM_FLASH_NAME_MAX 19u
/* Largest prompt-tone file read into memory: with its header it must fit one data message. */
#define AUDM_FLASH_FILE_MAX (OS_MSG_MAX_DATA_LEN - AUDM_FLASH_HEAD_LEN)
#define AUDM_FLASH_ERR_SHORT_READ ((int32_t)-10)
#define AUDM_MAX_TERMINAL_TYPE 24u

/* The thread entry of AUDMCTRL: start-up, the message loop, the release at its end; 0. */
int AudmCtrlTaskEntry(OsTaskInfo *self);
/* The bus handler of AUDMCTRL: 1 for null, the sender check's refusal, the answer of a
 * synchronous request, else 0. */
int AudmCtrlMsgHandler(TagMsgBlock *osMsg);
/* The request dispatch of the messages from client_task, AUDMCTRL, CFG and the engine API:
 * the handling's result (1 for an id without a handling). */
uint32_t AudmCtrlProAudmMsg(AudSerMsg *msg);
/* A synchronous request: the answer's result, -1 for an id without an answer (none is sent). */
int32_t AudmCtrlProSynMsg(TagMsgBlock *osMsg, AudSerMsg *msg);
/* Reads a prompt-tone file named by MSG_FLASH_DATA and sends it to the codec CPU: 0 or the
 * send result, 1 (wrong data), -1 (bad name or path, no file), -10 (short read). */
int32_t AudmLoadFlash(const AudSerMsg *msg);
/* Loads the codec libraries the XML enables, from the engine library's own folder. */
void AudmLoadDynLibCodec(void);
/* Runs once every slave CPU acknowledged its configuration: the terminal type and 3A work mode
 * to the slaves, then the engine is ready. */
void AudServiceStart(void);
int32_t AudmCtrlHandleTerminalType(uint32_t terminalType);
void AudmTracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* The task's state: the wave-out mute and the local microphone mute. The ring status (set by the
 * play-compound notice and by the slaves' ring reports) is kept with the notifications. */
uint32_t AudmGetWaveOutMute(void);
uint32_t AudmGetLocalMicMute(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_CTRL_H */
