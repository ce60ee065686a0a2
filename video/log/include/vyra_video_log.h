/*
 * The video trace library: the trace line every video library writes (filtered by one
 * process-wide level and handed to the debug shell), the private log files "Video.log" and
 * "VideoDot.log" created through the O&M log client, console printing and time-stamp texts,
 * and the debug-shell client, which is loaded by name at run time.
 *
 * Callers trace as
 *     JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_INFO, "JBXV", __func__, __LINE__, "...", ...);
 * and log records as
 *     VyraOmLogModuleLogRecord(level, VyraVideoGetPrivateLogId(0), file, len, line, "...", ...);
 *
 * Results: 0 success, 1 failure, unless a call says otherwise.
 */
#ifndef VYRA_VIDEO_LOG_H
#define VYRA_VIDEO_LOG_H

#include <stdint.h>
#include "libvyra_video_log_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Levels of a trace line. Levels 1..4 pass when the current level is at least theirs; level 5
 * always passes. The process starts at level 0. */
#define JBXV_TRACE_ERROR 1u
#define JBXV_TRACE_WARN 2u
#define JBXV_TRACE_INFO 3u
#define JBXV_TRACE_DEBUG 4u
#define JBXV_TRACE_ANY 5u

#define JBXV_TRACE_MSG_LEN 256u      /* message buffer: at most 255 characters */
#define JBXV_TRACE_LINE_LEN 2048u    /* whole line buffer */
#define JBXV_TRACE_TIME_LEN 64u      /* time-and-thread text buffer */
#define JBXV_TRACE_CMD_REPLY_LEN 3700u

/* Private log numbers and how their files are created. */
#define VYRA_VIDEO_PRIVATE_LOG_VIDEO 0u     /* "Video.log" */
#define VYRA_VIDEO_PRIVATE_LOG_DOT 1u       /* "VideoDot.log" */
#define VYRA_VIDEO_PRIVATE_LOG_NUM 2u
#define VYRA_VIDEO_PRIVATE_LOG_MAX_SIZE 512u
#define VYRA_VIDEO_PRIVATE_LOG_FILE_NUM 6u
#define VYRA_VIDEO_PRIVATE_LOG_FILE_SIZE 0x600000u

struct VyraOmSshCmdEntry;
struct VyraOmSshModule;

/* The debug-shell client's functions, looked up by name when the library is loaded. */
typedef int (*VyraVideoSshInitFunc)(const char *name, uint32_t type);
typedef int (*VyraVideoSshDeinitFunc)(void);
typedef void (*VyraVideoSshRegisterCmdFunc)(const struct VyraOmSshCmdEntry *cmds, const struct VyraOmSshModule *module,
                                            uint32_t count, uint32_t level);
typedef void (*VyraVideoSshSendFunc)(uint32_t handle1, uint32_t handle2, const char *text, int32_t len);
typedef int (*VyraVideoSshRecvFunc)(void);
typedef int (*VyraVideoSshRecvPwdFunc)(void);
typedef void (*VyraVideoSshTracePrintfFunc)(const char *format, ...);
typedef void (*VyraVideoSshTraceSwitchFunc)(uint32_t handle, uint32_t on);
typedef int (*VyraVideoSshGetVersionFunc)(void);

/* Nine slots, in this order; all null until the client library is loaded. Each slot is written
 * and read as one atomic word. */
typedef struct VyraVideoSshFuns {
    VyraVideoSshInitFunc init;
    VyraVideoSshDeinitFunc deinit;
    VyraVideoSshRegisterCmdFunc registerCmd;
    VyraVideoSshSendFunc send;
    VyraVideoSshRecvFunc recv;
    VyraVideoSshRecvPwdFunc recvPwd;
    VyraVideoSshTracePrintfFunc tracePrintf;
    VyraVideoSshTraceSwitchFunc traceSwitch;
    VyraVideoSshGetVersionFunc getVersion;
} VyraVideoSshFuns;
#ifdef __cplusplus
static_assert(sizeof(VyraVideoSshFuns) == 9 * sizeof(void *), "nine function slots");
#else
_Static_assert(sizeof(VyraVideoSshFuns) == 9 * sizeof(void *), "nine function slots");
#endif

VYRA_VIDEO_LOG_API extern VyraVideoSshFuns g_sshFuns;

/* ---- Trace ---------------------------------------------------------------------------------- */

/* Writes one trace line "[time] Level: <module><function><line>: message" to the debug shell
 * when curLevel admits lineLevel. Messages of 256 characters or more are dropped. */
VYRA_VIDEO_LOG_API void JBXV_Trace(uint32_t curLevel, uint32_t lineLevel, const char *module, const char *func,
                                   uint32_t line, const char *format, ...) __attribute__((format(printf, 6, 7)));
VYRA_VIDEO_LOG_API uint32_t JBXV_GetVideoTracLevel(void);
VYRA_VIDEO_LOG_API uint32_t JBXV_SetVideoTracLevel(uint32_t level);
/* Handler of the debug-shell command "jbxv trace <error|warning|info|debug|all|off>". */
VYRA_VIDEO_LOG_API int JBXVSetTraceLevel(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2);
/* Prints one line to standard output. */
VYRA_VIDEO_LOG_API void JBXV_Print(const char *module, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* "%5u" thread id then " MM-DD hh:mm:ss.mmm" in UTC; empty when it does not fit. */
VYRA_VIDEO_LOG_API void JBXV_GetLogTimeAndTid(char *buf, uint32_t size);
/* "MM-DD hh:mm:ss.mmm" in local time; empty when it does not fit or cannot be converted. */
VYRA_VIDEO_LOG_API void JBXV_GetLogTime(char *buf, uint32_t size);
VYRA_VIDEO_LOG_API void PrintVyraVideoInitTime(const char *step);
/* Logs the counters five per line to "VideoDot.log"; a remainder below five is not printed. */
VYRA_VIDEO_LOG_API void VyraVideoPrintfDot(const uint32_t *counters, uint32_t count);
VYRA_VIDEO_LOG_API void JBXV_AndroidLog(void);

/* ---- Private logs --------------------------------------------------------------------------- */

/* Starts the O&M log client under the process tag: 0, or 1. */
VYRA_VIDEO_LOG_API uint32_t JbxvLogInit(const char *procTag);
/* Creates the private log of the given number and keeps its id: 0, or 1. */
VYRA_VIDEO_LOG_API uint32_t VyraVideoPrivateLogInit(const char *fileName, uint32_t logNo);
/* The id of a private log; 0 (the default log) before creation and for unknown numbers. */
VYRA_VIDEO_LOG_API uint16_t VyraVideoGetPrivateLogId(uint32_t logNo);

/* ---- Debug shell ---------------------------------------------------------------------------- */

/* Loads the debug-shell client and fills g_sshFuns; on failure logs and leaves it empty. */
VYRA_VIDEO_LOG_API void VyraVideoLogInitSshFuns(void);
/* The loaded function's result; 0 when it is not loaded. */
VYRA_VIDEO_LOG_API int VyraVideoLogSshInit(const char *name, uint32_t type);
VYRA_VIDEO_LOG_API int VyraVideoLogSshRegisterCmd(const struct VyraOmSshCmdEntry *cmds,
                                                  const struct VyraOmSshModule *module, uint32_t count,
                                                  uint32_t level);
VYRA_VIDEO_LOG_API int VyraVideoLogSshTraceSwitch(uint32_t handle, uint32_t on);
/* Sends unless len is negative or nothing is loaded. */
VYRA_VIDEO_LOG_API void VyraVideoLogSshSend(uint32_t handle1, uint32_t handle2, const char *text, int32_t len);
VYRA_VIDEO_LOG_API void VyraVideoLogSshTracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
VYRA_VIDEO_LOG_API int *VyraVideoLogGetClientSocket(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_LOG_H */
