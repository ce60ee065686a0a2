/*
 * The log client: the library through which every service and client library of the
 * process writes its log lines to the log service ("omlog").
 *
 * A caller names a level, a log type, its source file with the length of the file name, the
 * source line and a printf-style format. The client checks the record against the output
 * thresholds, fills a 544-byte PLogInfo and sends it asynchronously to ("omlog",
 * "omLogTask"). Records of module logs (log type 256 and above, created with
 * VyraOmLogCreateLog) are cached and sent in bulk; debug lines written through
 * VyraOmLogStormLogRecord are silenced for a while when they repeat too often.
 *
 * Three layers: the exported VyraOmLog* calls iterate over every registered log factory
 * (a back-end); the log-service factory (id 1) builds the records and talks to the log
 * service; shared routines hold the thresholds, the checks and the common record fields.
 * All libraries of the process share one instance, so the state is process-wide.
 *
 * Results are u32 codes, 0 for success (VYRA_OM_LOG_* below). Record calls return nothing:
 * a refused or failed record ends in a console diagnostic of the client and is dropped.
 */
#ifndef VYRA_OM_LOG_CLIENT_H
#define VYRA_OM_LOG_CLIENT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include "libvyra_om_log_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define PLOG_STATIC_ASSERT static_assert
#else
#define PLOG_STATIC_ASSERT _Static_assert
#endif

/* ---- Levels and log types --------------------------------------------------------------- */

#define VYRA_OM_LOG_LEVEL_CRITICAL 0u
#define VYRA_OM_LOG_LEVEL_ERROR 1u
#define VYRA_OM_LOG_LEVEL_WARNING 2u
#define VYRA_OM_LOG_LEVEL_INFO 3u
#define VYRA_OM_LOG_LEVEL_DEBUG 4u
#define VYRA_OM_LOG_LEVEL_MAX 4u           /* a level above this is invalid everywhere */

#define VYRA_OM_LOG_TYPE_OPERATION 0u
#define VYRA_OM_LOG_TYPE_SYSTEM 1u
#define VYRA_OM_LOG_TYPE_SECURITY 2u       /* no level filter */
#define VYRA_OM_LOG_TYPE_DEBUG 3u
#define VYRA_OM_LOG_TYPE_MODULE_MIN 256u   /* module logs: the type is the log's id */

/* ---- Result codes -------------------------------------------------------------------------- */

#define VYRA_OM_LOG_OK 0u
#define VYRA_OM_LOG_ERR_FAIL 1u            /* general failure or no factory */
#define VYRA_OM_LOG_ERR_NULL 2u            /* missing argument */
#define VYRA_OM_LOG_ERR_LEVEL_FILTERED 4u  /* level above the threshold of its type */
#define VYRA_OM_LOG_ERR_LOG_TYPE 5u        /* log type refused */
#define VYRA_OM_LOG_ERR_INIT_PARA 6u       /* bad start parameters */
#define VYRA_OM_LOG_ERR_PARA 11u           /* level, file or copy error */
#define VYRA_OM_LOG_ERR_STORM_PARA 13u     /* storm parameters out of range */
#define VYRA_OM_LOG_ERR_SAVE_FILE 17u      /* save-to-file refused */
#define VYRA_OM_LOG_ERR_DUMP 21u           /* dump formatting */
#define VYRA_OM_LOG_ERR_VERSION 23u        /* version unavailable */
#define VYRA_OM_LOG_ERR_CREATE_PARA 25u    /* create-log parameters */
#define VYRA_OM_LOG_ERR_LOG_ID 27u         /* log id refused */
#define VYRA_OM_LOG_ERR_SEND 29u           /* send or request failed */
#define VYRA_OM_LOG_ERR_SHORT_REPLY 30u    /* empty or short reply */
#define VYRA_OM_LOG_ERR_NOT_SUPPORT 33u    /* not supported */

/* ---- Messages to the log service (process "omlog") ---------------------------------------- */

#define PLOG_SERVER_PROC_NAME "omlog"
#define PLOG_SERVER_TASK_NAME "omLogTask"
#define PLOG_SERVER_INIT_TASK_NAME "omLogInitTask"
#define PLOG_SYNC_TIMEOUT_MS 10000u

typedef enum PLogMsgId {
    PLOG_MSG_REG_CLIENT = 0x11101,      /* omLogInitTask, sync: process name with its NUL */
    PLOG_MSG_RECORD_BASE = 0x11102,     /* + log type 0..3; omLogTask, async: one PLogInfo */
    PLOG_MSG_CACHE_TO_FILE = 0x11107,   /* omLogTask, sync: no payload */
    PLOG_MSG_GET_VERSION = 0x11109,     /* omLogTask, sync: no payload */
    PLOG_MSG_CREATE_LOG = 0x1110A,      /* omLogInitTask, sync: one CreateLogConfig */
    PLOG_MSG_MODULE_LOG = 0x1110B,      /* omLogTask, async: one PLogCacheBatch */
    PLOG_MSG_SAVE_CREATE_LOG = 0x1110C, /* omLogTask, sync: the u16 log id */
    PLOG_MSG_RECORD_SWITCH = 0x11114,   /* omLogTask, sync: one byte */
    PLOG_MSG_CACHE_SIZE = 0x11115       /* omLogTask, sync: no payload; reply u32 */
} PLogMsgId;

/* ---- The log record (wire format, little-endian) -------------------------------------------- */

#define PLOG_FILE_NAME_LEN 32u   /* fileName, with the NUL: at most 31 characters */
#define PLOG_TEXT_LEN 400u       /* text, with the NUL: at most 399 characters */
#define PLOG_FORMAT_BUF_LEN 512u /* the record calls format into this much */

typedef struct PLogInfo {
    uint8_t moduleId;       /* g_moduleID; a module log's record: the id of the module that created the log */
    uint8_t reserved1[32];
    uint8_t level;          /* 0..4 */
    uint8_t reserved2;      /* zero */
    uint8_t reserved3;      /* zero */
    uint32_t seconds;       /* wall clock at the call */
    uint32_t microseconds;
    uint8_t reserved4[32];
    uint32_t pid;
    uint32_t tid;
    uint16_t textLength;    /* characters formatted into text */
    uint16_t logType;       /* 0..3 or a module log id (256 and above) */
    char reserved5[16];     /* zero */
    uint32_t reserved6;     /* zero */
    char fileName[PLOG_FILE_NAME_LEN]; /* base name of the source file */
    uint32_t line;          /* source line; the log service refuses 0 */
    char text[PLOG_TEXT_LEN];
} PLogInfo;

#define PLOG_INFO_LEN 544u
PLOG_STATIC_ASSERT(offsetof(PLogInfo, moduleId) == 0, "moduleId offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, reserved1) == 1, "reserved1 offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, level) == 33, "level offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, reserved2) == 34, "reserved2 offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, reserved3) == 35, "reserved3 offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, seconds) == 36, "seconds offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, microseconds) == 40, "microseconds offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, reserved4) == 44, "reserved4 offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, pid) == 76, "pid offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, tid) == 80, "tid offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, textLength) == 84, "textLength offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, logType) == 86, "logType offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, reserved5) == 88, "reserved5 offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, reserved6) == 104, "reserved6 offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, fileName) == 108, "fileName offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, line) == 140, "line offset");
PLOG_STATIC_ASSERT(offsetof(PLogInfo, text) == 144, "text offset");
PLOG_STATIC_ASSERT(sizeof(PLogInfo) == PLOG_INFO_LEN, "PLogInfo size");

/* The bulk message of module-log records: 400 slots (unused ones zero), then the count. */
#define PLOG_CACHE_BATCH_SLOTS 400u
#define PLOG_CACHE_BATCH_LEN 217604u
typedef struct PLogCacheBatch {
    PLogInfo logs[PLOG_CACHE_BATCH_SLOTS];
    uint32_t count;
} PLogCacheBatch;
PLOG_STATIC_ASSERT(offsetof(PLogCacheBatch, count) == 217600, "batch count offset");
PLOG_STATIC_ASSERT(sizeof(PLogCacheBatch) == PLOG_CACHE_BATCH_LEN, "PLogCacheBatch size");

/* ---- Module logs ------------------------------------------------------------------------------ */

#define PLOG_LOG_NAME_LEN 32u
#define PLOG_CREATE_MAX_SIZE_MIN 128u
#define PLOG_CREATE_MAX_SIZE_MAX 512u
#define PLOG_CREATE_FILE_NUM_MIN 2u
#define PLOG_CREATE_FILE_NUM_MAX 9u
#define PLOG_CREATE_FILE_SIZE_MIN 0x80000u
#define PLOG_CREATE_FILE_SIZE_MAX 0xA00000u
#define PLOG_CREATE_NAME_LEN_MIN 8u

/* The creation record of a module log (wire format). */
typedef struct CreateLogConfig {
    uint32_t maxSize;   /* 128..512 */
    uint32_t fileNum;   /* 2..9 */
    uint32_t fileSize;  /* 0x80000..0xA00000 */
    char name[PLOG_LOG_NAME_LEN]; /* 8..31 characters: [A-Za-z0-9_]+ ".log" */
} CreateLogConfig;
PLOG_STATIC_ASSERT(offsetof(CreateLogConfig, maxSize) == 0, "maxSize offset");
PLOG_STATIC_ASSERT(offsetof(CreateLogConfig, fileNum) == 4, "fileNum offset");
PLOG_STATIC_ASSERT(offsetof(CreateLogConfig, fileSize) == 8, "fileSize offset");
PLOG_STATIC_ASSERT(offsetof(CreateLogConfig, name) == 12, "name offset");
PLOG_STATIC_ASSERT(sizeof(CreateLogConfig) == 44, "CreateLogConfig size");

#define PLOG_CACHE_MAX_NODES 2500u
#define PLOG_CACHE_DEFAULT_SIZE 320u

/* ---- Log factories ------------------------------------------------------------------------------ */

#define LOG_FACTORY_MAX 3u /* ids 0..2 */
#define PLOG_FACTORY_ID 1u

typedef void (*LogRecordFunc)(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                              uint32_t line, const char *format, ...);

typedef struct LogFactory {
    uint32_t id;
    uint32_t (*Init)(const char *name, uint32_t len);
    uint32_t (*UnInit)(void);
    uint32_t (*GetVersion)(char *buf, uint32_t len);
    LogRecordFunc GeneralLogRecord;
    LogRecordFunc StormLogRecord;
    LogRecordFunc ModuleLogRecord;
    uint32_t (*CreateLog)(const CreateLogConfig *config, uint16_t *logId);
    uint32_t (*Query)(const void *condition, void **result, uint32_t *resultLen);
    uint32_t (*SetSysLogLevel)(uint32_t level);
    uint32_t (*SetOperLogLevel)(uint32_t level);
    uint32_t (*SetDebugLogLevel)(uint32_t level);
    uint32_t (*CacheToFile)(void);
    uint32_t (*GetDump)(char **text, uint32_t *len);
    uint32_t (*DelAllLog)(void);
    uint32_t (*SaveCreateLog)(uint16_t logId);
    uint32_t (*DelCreateLog)(uint16_t logId);
    uint32_t (*SetPrintfLevel)(uint32_t level);
    uint32_t (*SetSwitch)(uint32_t on);
    uint32_t (*GetSwitch)(uint32_t *on);
    uint32_t (*GetSupportModulesList)(char **list, uint32_t *len);
    uint32_t (*RecordSwitch)(uint8_t on);
    uint32_t (*SetCurrentUser)(const char *user);
} LogFactory;

/* ---- Record calls ------------------------------------------------------------------------------- */

/* Types 0..3. Control characters are removed from the formatted text. */
VYRA_OM_LOG_CLIENT_API void VyraOmLogGeneralLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                               uint32_t line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
/* Type 3 lines that may repeat: a line repeating too often is silenced for a while. */
VYRA_OM_LOG_CLIENT_API void VyraOmLogStormLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                             uint32_t line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
/* Module logs (type 256 and above); the text is kept as formatted. */
VYRA_OM_LOG_CLIENT_API void VyraOmLogModuleLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                              uint32_t line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));

/* ---- The O&M libraries' log line ------------------------------------------------------------ *
 *
 * Every O&M library writes its own log lines through one macro, so that each line carries the
 * base name of the source file it was written in and its real line number (storm suppression
 * tells lines apart by exactly that pair):
 *
 *     #include "vyra_om_log_client.h"
 *     // in the library's internal header; tap: the library's test tap or NULL
 *     #define MYLIB_LOG(level, ...) \
 *         VYRA_OM_LIB_LOG(MyLibLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)
 *
 * The log type picks the record call: VYRA_OM_LOG_TYPE_DEBUG (3) goes through the storm-limited
 * call, a module log id (256 and above) through the module call, every other type through the
 * general call (which applies the type's threshold and refuses types 4..255).
 *
 * The text is formatted once into PLOG_TEXT_LEN bytes: a longer text is cut to
 * PLOG_TEXT_LEN - 1 characters (the line is still sent); when the format itself fails, the
 * format string is sent as the text, so the line and its position are never lost silently.
 * The tap, when not null, sees the level and that same text before the record is sent (tests
 * watch a library's lines that way); it is called on the caller's thread.
 * The file may be a whole path (__FILE__): only what follows its last '/' (or '\') is used. */
typedef void (*VyraOmLogTap)(uint32_t level, const char *text);
VYRA_OM_LOG_CLIENT_API void VyraOmLogLibLine(uint8_t level, uint16_t logType, const char *file, uint32_t line, VyraOmLogTap tap,
                      const char *format, ...) __attribute__((format(printf, 6, 7)));
VYRA_OM_LOG_CLIENT_API void VyraOmLogLibLineV(uint8_t level, uint16_t logType, const char *file, uint32_t line, VyraOmLogTap tap,
                       const char *format, va_list ap) __attribute__((format(printf, 6, 0)));
#define VYRA_OM_LIB_LOG(tap, logType, level, ...)                                                  \
    VyraOmLogLibLine((uint8_t)(level), (uint16_t)(logType), __FILE__, (uint32_t)__LINE__, (tap), \
                     __VA_ARGS__)

/* ---- Other calls of the interface layer ---------------------------------------------------------- */

/* Starts every factory under the process name (1..31 characters, len its strlen). */
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogClientInit(const char *procName, uint32_t len);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogClientUnInit(void);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogGetVersion(char *buf, uint32_t len);
/* Creates a module log; its id (above 255) in *logId. */
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogCreateLog(const CreateLogConfig *config, uint16_t *logId);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogSaveCreateLog(uint16_t logId);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogCacheToFile(void);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogRecordSwitch(uint8_t on);
/* Frees memory that the client allocated for the caller. */
VYRA_OM_LOG_CLIENT_API void VyraOmLogFree(void *mem);
/* Not supported by the log-service factory: 33, nothing changes. The levels are set through
 * the forced log properties instead. */
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogSetSysLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogSetOperLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogSetDebugLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogSetPrintfLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogQuery(const void *condition, void **result, uint32_t *resultLen);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogGetDump(char **text, uint32_t *len);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogGetSupportModulesList(char **list, uint32_t *len);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogSetCurrentUser(const char *user);
/* 33 without calling a factory. */
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogDelAllLog(void);
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogDelCreateLog(void);
/* Storm parameters: inhibit 600000..3600000 ms, monitor 1000..5000 ms, repeat number 3..10,
 * table size 256..1024; all four or none: 0 or 13. */
VYRA_OM_LOG_CLIENT_API uint32_t VyraOmLogSetStormLogPara(uint32_t inhibitTime, uint32_t monitorTime, uint32_t repeatNum,
                                  uint32_t maxStormLog);

/* ---- Output thresholds (a record passes when its level is at most the threshold) --------------- */

extern VYRA_OM_LOG_CLIENT_API uint32_t g_operlogOutputLevel;   /* type 0, initially 3 */
extern VYRA_OM_LOG_CLIENT_API uint32_t g_syslogOutputLevel;    /* type 1, initially 3 */
extern VYRA_OM_LOG_CLIENT_API uint32_t g_debuglogOutputLevel;  /* type 3, initially 4 */
extern VYRA_OM_LOG_CLIENT_API uint32_t g_modulelogOutputLevel; /* module call, initially 4 */

/* ---- Routines of the lower layers ------------------------------------------------------------------ */

VYRA_OM_LOG_CLIENT_API uint32_t RegLogFactory(LogFactory *factory);
VYRA_OM_LOG_CLIENT_API uint32_t UnRegLogFactory(uint32_t id);
/* The highest id registered so far; *array the registry (LOG_FACTORY_MAX entries). */
VYRA_OM_LOG_CLIENT_API uint32_t GetLogFactoryInstance(LogFactory ***array);
VYRA_OM_LOG_CLIENT_API uint32_t InitLogFactory(void);

/* Above 4: 4 and a diagnostic; else stored (the system setter also sets the module threshold). */
VYRA_OM_LOG_CLIENT_API uint32_t SetSysLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t SetOperLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t SetDebugLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t GetSysLogLevel(void);
VYRA_OM_LOG_CLIENT_API uint32_t GetOperLogLevel(void);
VYRA_OM_LOG_CLIENT_API uint32_t GetDebugLogLevel(void);
VYRA_OM_LOG_CLIENT_API void SetModuleID(uint8_t moduleId);
VYRA_OM_LOG_CLIENT_API uint8_t GetModuleID(void);
/* Highest level of the client's own console diagnostics that is printed (at most 5). */
VYRA_OM_LOG_CLIENT_API uint32_t SetPrintfLevel(uint32_t level);

VYRA_OM_LOG_CLIENT_API uint32_t AddLogBaseInfo(uint8_t level, uint16_t logType, uint32_t line, const char *file, uint8_t fileLen,
                        PLogInfo *record);
/* Base name of file: after the last '/', else after the last '\'; *fileLen becomes its length.
 * Without a separator the file stays as given with the length given. 0 or 11. */
VYRA_OM_LOG_CLIENT_API uint32_t GetFileName(const char **file, uint8_t *fileLen);
VYRA_OM_LOG_CLIENT_API uint32_t CheckLogParam(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen);
VYRA_OM_LOG_CLIENT_API uint32_t CheckModuleLogParam(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen);
VYRA_OM_LOG_CLIENT_API uint32_t SendLogInfoToServer(PLogInfo *record);
/* Type below 4: 0x11102 + type; 256 and above: 0x1110B; else (uint32_t)-1. */
VYRA_OM_LOG_CLIENT_API uint32_t GetRecordLogMsgId(uint16_t logType);
/* Fills a header for ("omlog", "omLogTask"). */
struct TagMsgBlock;
VYRA_OM_LOG_CLIENT_API void FillSendMsgInfo(struct TagMsgBlock *msg, uint32_t msgId, void *data, uint32_t len);
VYRA_OM_LOG_CLIENT_API void PlogClientPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* ---- The log-service factory --------------------------------------------------------------------- */

extern VYRA_OM_LOG_CLIENT_API LogFactory g_pLogFactory;

VYRA_OM_LOG_CLIENT_API uint32_t PLogClientInit(const char *name, uint32_t len);
VYRA_OM_LOG_CLIENT_API uint32_t PLogClientUnInit(void);
VYRA_OM_LOG_CLIENT_API uint32_t PLogGetVersion(char *buf, uint32_t len);
VYRA_OM_LOG_CLIENT_API void PLogGeneralLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen, uint32_t line,
                          const char *format, ...) __attribute__((format(printf, 6, 7)));
VYRA_OM_LOG_CLIENT_API void PLogStormLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen, uint32_t line,
                        const char *format, ...) __attribute__((format(printf, 6, 7)));
VYRA_OM_LOG_CLIENT_API void PLogModuleLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen, uint32_t line,
                         const char *format, ...) __attribute__((format(printf, 6, 7)));
VYRA_OM_LOG_CLIENT_API uint32_t PLogCreateLog(const CreateLogConfig *config, uint16_t *logId);
VYRA_OM_LOG_CLIENT_API uint32_t PLogQuery(const void *condition, void **result, uint32_t *resultLen);
VYRA_OM_LOG_CLIENT_API uint32_t PLogSetSysLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t PLogSetOperLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t PLogSetDebugLogLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t PLogCacheToFile(void);
VYRA_OM_LOG_CLIENT_API uint32_t PLogGetDump(char **text, uint32_t *len);
VYRA_OM_LOG_CLIENT_API uint32_t PLogDelAllLog(void);
VYRA_OM_LOG_CLIENT_API uint32_t PLogSaveCreateLog(uint16_t logId);
VYRA_OM_LOG_CLIENT_API uint32_t PLogDelCreateLog(uint16_t logId);
VYRA_OM_LOG_CLIENT_API uint32_t PLogSetPrintfLevel(uint32_t level);
VYRA_OM_LOG_CLIENT_API uint32_t PLogSetSwitch(uint32_t on);
VYRA_OM_LOG_CLIENT_API uint32_t PLogGetSwitch(uint32_t *on);
VYRA_OM_LOG_CLIENT_API uint32_t PLogGetSupportModulesList(char **list, uint32_t *len);
VYRA_OM_LOG_CLIENT_API uint32_t PLogRecordSwitch(uint8_t on);
VYRA_OM_LOG_CLIENT_API uint32_t PLogSetCurrentUser(const char *user);

/* Module-log cache. */
VYRA_OM_LOG_CLIENT_API uint32_t SendLogToCaChe(const PLogInfo *record);
VYRA_OM_LOG_CLIENT_API uint32_t SendLogCacheToServer(void);
VYRA_OM_LOG_CLIENT_API uint32_t GetLogNodeCount(void);
/* 0 or 25 with a diagnostic naming the first fault. */
VYRA_OM_LOG_CLIENT_API uint32_t CheckCreateLogPara(const CreateLogConfig *config);

/* ---- Storm suppression ---------------------------------------------------------------------------- */

#define STORM_INHIBIT_TIME_DEFAULT 1800000u
#define STORM_INHIBIT_TIME_MIN 600000u
#define STORM_INHIBIT_TIME_MAX 3600000u
#define STORM_MONITOR_TIME_DEFAULT 2000u
#define STORM_MONITOR_TIME_MIN 1000u
#define STORM_MONITOR_TIME_MAX 5000u
#define STORM_REPEAT_NUM_DEFAULT 5u
#define STORM_REPEAT_NUM_MIN 3u
#define STORM_REPEAT_NUM_MAX 10u
#define STORM_TABLE_SIZE_DEFAULT 1024u
#define STORM_TABLE_SIZE_MIN 256u
#define STORM_TABLE_SIZE_MAX 1024u
#define STORM_CHECK_PERIOD_MS 5000u
#define STORM_DUMP_ROW_LEN 464u
#define STORM_DUMP_HEAD_LEN 512u

/* What identifies a watched line, with the parameters in force when it was first seen. */
typedef struct StormLogItem {
    uint32_t inhibitTime;  /* ms */
    uint32_t monitorTime;  /* ms */
    uint32_t repeatNum;
    uint32_t line;
    char fileName[PLOG_FILE_NAME_LEN];
} StormLogItem;

typedef struct StormLogNode {
    struct StormLogNode *next;
    StormLogItem item;
    uint32_t monitoring;   /* 1 while watched in a window, 0 while suppressed */
    uint32_t repeatCount;  /* records of the current window, or during the suppression */
    uint32_t startTime;    /* ms, start of the current window */
    uint32_t endTime;      /* ms, last record counted in a window (when a storm began) */
} StormLogNode;

typedef struct StormLogList {
    uint32_t count;
    StormLogNode *head;
    StormLogNode *tail;
} StormLogList;

/* 0 sent or suppressed, 1 refused. */
VYRA_OM_LOG_CLIENT_API uint32_t StormLogOutputf(PLogInfo *record);
VYRA_OM_LOG_CLIENT_API uint32_t StormLogInit(void);
VYRA_OM_LOG_CLIENT_API uint32_t StormLogUninit(void);
VYRA_OM_LOG_CLIENT_API uint32_t StormLogRegistItem(const StormLogItem *item);
/* Call with the table lock held (the storm operations take it themselves). */
VYRA_OM_LOG_CLIENT_API StormLogNode *GetStormLogNodeByFileLine(const char *fileName, uint32_t line);
VYRA_OM_LOG_CLIENT_API StormLogList *GetStormLogPtr(void);
/* 1 when the node has expired. Call with the table lock held. */
VYRA_OM_LOG_CLIENT_API uint32_t CheckNodeUnuse(const StormLogNode *node);
VYRA_OM_LOG_CLIENT_API uint32_t DeleteHead(void);
VYRA_OM_LOG_CLIENT_API uint32_t DeleteTail(StormLogNode *node);
VYRA_OM_LOG_CLIENT_API void DeleteAllStormLog(void);
VYRA_OM_LOG_CLIENT_API void PlogStormLogCheck(void);
VYRA_OM_LOG_CLIENT_API void *StormLogCheckThread(void *arg);
/* A text dump of the parameters and the table; free *text with VyraOmLogFree. */
VYRA_OM_LOG_CLIENT_API uint32_t GetStormLogBufDump(char **text, uint32_t *len);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_LOG_CLIENT_H */
