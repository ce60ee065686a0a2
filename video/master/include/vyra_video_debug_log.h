/*
 * The video service's debug log: an in-memory ring of the last 4000 trace lines of all its tasks
 * (with time, caller line and function), a second ring of the same shape for the image-quality
 * path, the slave-CPU form that ships one line to the master CPU's main control, and the
 * formatters of 64-bit error codes. Nothing of it reaches a file: the debug shell prints the ring.
 */
#ifndef VYRA_VIDEO_DEBUG_LOG_H
#define VYRA_VIDEO_DEBUG_LOG_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_os_sem.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JBXV_DEBUG_LOG_RECORD_NUM 4000u
#define JBXV_DEBUG_LOG_FUNC_LEN 64u
#define JBXV_DEBUG_LOG_TEXT_LEN 256u
#define JBXV_SLAVE_LOG_FILE_LEN 256u
#define JBXV_ERR_CODE_LEN 32u
/* The message main control receives a slave CPU's line with. */
#define JBXV_MSG_SUB_SLAVE_LOG 0x200Du

/* One line of the ring: when it was written, the caller's line and function, the text. */
typedef struct JbxvDebugLogRecord {
    JbxvSysTime time;
    uint32_t line;
    char function[JBXV_DEBUG_LOG_FUNC_LEN]; /* at most 63 characters */
    char text[JBXV_DEBUG_LOG_TEXT_LEN];     /* at most 255 characters */
} JbxvDebugLogRecord;

/* The line a slave CPU ships to main control: exact layout, no padding. */
typedef struct JbxvSlaveLogRecord {
    uint32_t tag;
    uint32_t line;
    char file[JBXV_SLAVE_LOG_FILE_LEN];
    char text[JBXV_DEBUG_LOG_TEXT_LEN];
} JbxvSlaveLogRecord;
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvSlaveLogRecord, line) == 4, "slave log line");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvSlaveLogRecord, file) == 8, "slave log file");
VIDEO_MASTER_STATIC_ASSERT(offsetof(JbxvSlaveLogRecord, text) == 264, "slave log text");
VIDEO_MASTER_STATIC_ASSERT(sizeof(JbxvSlaveLogRecord) == 520, "slave log record");

/* 1 once both rings and both locks exist; every write is ignored while it is 0. */
VYRA_VIDEO_MASTER_API extern uint32_t g_jbxvLogInitFlag;
/* The main ring: its lock, storage (4000 zeroed records), next index (0..3999), wrapped flag.
   The index and the flag are read and written as atomic words. */
VYRA_VIDEO_MASTER_API extern OsSem g_stJBXVDbLogSem;
VYRA_VIDEO_MASTER_API extern JbxvDebugLogRecord *g_pJBXVLog;
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJBXVLogCount;
VYRA_VIDEO_MASTER_API extern uint32_t g_bJBXVLogFull;
/* The image-quality ring, the same four. */
VYRA_VIDEO_MASTER_API extern OsSem g_stJBXVIQVDbLogSem;
VYRA_VIDEO_MASTER_API extern JbxvDebugLogRecord *g_pJBXVIQVLog;
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJBXVIQVLogCount;
VYRA_VIDEO_MASTER_API extern uint32_t g_bJBXVIQVLogFull;

/* Creates both locks and both rings, once; on any failure nothing stays made and the flag 0. */
VYRA_VIDEO_MASTER_API void JBXV_InitialLogRecord(void);
/* One line to the main ring. A text of more than 255 characters is not cut: the substitute line
   "vsnprintf_s failed!" is recorded instead. */
VYRA_VIDEO_MASTER_API void JBXV_DebugLog(const char *function, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/* The same for the image-quality ring; a text too long is dropped. */
VYRA_VIDEO_MASTER_API void JBXV_IQV_DebugLog(const char *function, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetLogInitFlag(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetLogInitFlag(uint32_t flag);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetVidLogCount(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsVidLogFull(void);
VYRA_VIDEO_MASTER_API JbxvDebugLogRecord *JBXV_GetVidLogPTR(void);
/* The code as at least 12 lower-case hexadecimal digits, in a buffer of the calling thread that
   stays valid until the same thread's next call. */
VYRA_VIDEO_MASTER_API const char *JBXV_ErrPrint(uint64_t code);
VYRA_VIDEO_MASTER_API const char *JBXV_ScErrPrint(uint64_t code);
/* Ships one formatted line to main control on the master CPU (message 0x200D, the record in a
   buffer of type 1); a line too long is dropped. */
VYRA_VIDEO_MASTER_API void JBXV_SlaveLog(uint32_t tag, uint32_t subId, const char *file, uint32_t line,
                                         const char *format, ...) __attribute__((format(printf, 5, 6)));

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_DEBUG_LOG_H */
