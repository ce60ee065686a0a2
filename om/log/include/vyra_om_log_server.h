/*
 * The log service "omlog".
 *
 * Every process's log client registers its module name here (one-byte module id), sends its
 * records (one PLogInfo each, or batches of cached module-log records) and asks for named
 * custom logs. The service keeps one ring cache per log type (0..7), writes the records as
 * text lines into rotated, counted and aged files (one folder per type under the log root),
 * and writes custom-log records into their own size-rotated files under "<root>/logout".
 *
 * The boot starts the service through VyraLogTaskMain, which builds the store from the
 * configuration file "<cfg dir>/om/log_config.xml", resumes the files and sequence numbers
 * left by earlier runs, starts the save and delete timers and runs the two bus tasks
 * "omLogInitTask" (registrations, custom-log creation) and "omLogTask" (everything else).
 *
 * The record and request ids shared with the log client are defined by the log client's
 * header (PLogInfo, PLogCacheBatch, CreateLogConfig, PLOG_MSG_*); this header adds the ids
 * only the service serves, the configuration record and the service's operations.
 *
 * Paths use '/' as separator; log files end their lines with a single LF.
 */
#ifndef VYRA_OM_LOG_SERVER_H
#define VYRA_OM_LOG_SERVER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "vyra_om_log_client.h"
#include "vyra_os_file.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Bus names and the service's own request ids ------------------------------------------- */

#define PLOG_MSG_UNSUPPORTED 0x11106u   /* omLogTask: ignored */
#define PLOG_MSG_DUMP 0x11108u          /* omLogTask, sync: the dump text */
#define PLOG_MSG_TEST_LEVEL 0x1110Eu    /* omLogTask, async: byte 0 is the print level */
#define PLOG_MSG_SAVE_TIMER 0x1110Fu    /* omLogTask, async: from the save timer */
#define PLOG_MSG_DEL_TIMER 0x11110u     /* omLogTask, async: from the delete timer */
#define PLOG_MSG_RESERVED 0x11111u      /* omLogTask: ignored */
#define PLOG_MSG_MODULE_LIST 0x11112u   /* omLogTask, sync: 2052-byte module list */
#define PLOG_MSG_SET_USER 0x11116u      /* omLogTask, sync: user name with its NUL */

#define PLOG_TASK_QUEUE_DEPTH 8192u
#define PLOG_SAVE_TIMER_TICKS 200u      /* 2 s at the 10 ms tick */
#define PLOG_DEL_TIMER_TICKS 2592000u   /* 7.2 h at the 10 ms tick */

/* ---- Result codes of the service's operations ---------------------------------------------- */

#define PLOG_OK 0u
#define PLOG_ERR_FAIL 1u
#define PLOG_ERR_PARA 2u
#define PLOG_ERR_TOO_LONG 3u
#define PLOG_ERR_DIV 4u
#define PLOG_ERR_NOT_CONFIGURED 6u      /* custom-log name not in the configuration */
#define PLOG_ERR_OPEN 11u
#define PLOG_ERR_READ 13u
#define PLOG_ERR_WRITE 14u
#define PLOG_ERR_SEEK 15u
#define PLOG_ERR_FORMAT 19u
#define PLOG_ERR_OPENDIR 20u
#define PLOG_ERR_NO_OLD_FILE 21u
#define PLOG_ERR_CREATE 22u
#define PLOG_ERR_NAME_FIT 23u
#define PLOG_ERR_LIST_NOT_INIT 24u
#define PLOG_ERR_STAT 25u
#define PLOG_ERR_MAX_SIZE 25u          /* configured line size out of range */
#define PLOG_ERR_CLOSEDIR 26u
#define PLOG_ERR_REMOVE 27u
#define PLOG_ERR_BUILD_NAME 28u
#define PLOG_ERR_BUF_FULL 39u
#define PLOG_ERR_NO_STORE 43u
#define PLOG_ERR_NOT_INIT 44u
#define PLOG_ERR_TYPE 45u
#define PLOG_ERR_PRINT 46u
#define PLOG_ERR_NOMEM 47u
#define PLOG_ERR_NO_MSG 49u
#define PLOG_ERR_SHORT 50u
#define PLOG_ERR_BODY 51u
#define PLOG_ERR_NULL_ARG 53u
#define PLOG_ERR_XML_ROOT 56u
#define PLOG_ERR_XML_NODE 57u

/* ---- Sizes ---------------------------------------------------------------------------------- */

#define PLOG_TYPE_NUM 8u
#define PLOG_TYPE_INDEX_BAD 8u
#define PLOG_MODULE_CFG_NUM 64u
#define PLOG_PATH_LEN 384u
#define PLOG_ROOT_BUF_LEN 1024u
#define PLOG_MODULE_NAME_LEN 32u
#define PLOG_MODULE_LIST_LEN 2052u      /* u32 count + 64 slots of 32 bytes */
#define PLOG_MODULE_ID_NONE 255u
#define PLOG_START_MAX_LOG_LEN 512u
#define PLOG_START_PRIV_BUF_NUM 128u
#define PLOG_CLOSED_NAME_PART 38u       /* name part length of a file closed with its count */
#define PLOG_FILE_NO_MAX 9999u
#define PLOG_EXPIRE_SECONDS 2592001     /* a file this old or older is deleted */
#define PLOG_VERSION "4.1.0.1"
#define PLOG_FILE_VERSION "v102"
#define PLOG_DUMP_BUF_LEN 4096u
#define PLOG_VERSION_BUF_LEN 64u
#define PLOG_USER_LEN 32u

/* ---- Configuration record ------------------------------------------------------------------- */

typedef struct PlogTypeCfg {
    uint32_t ulCacheSize;            /* bytes of the type's ring cache */
    uint32_t ulDirSize;              /* largest total size of the type's files */
    uint32_t ulFileSize;             /* largest size of one file */
    char acFolder[PLOG_PATH_LEN];    /* folder of the type's files */
} PlogTypeCfg;

typedef struct PlogConfig {
    uint32_t ulMaxLogLen;            /* bytes of one cached record (start-up: 512) */
    float fCchFullPct;               /* fill ratio that starts a save (0.8) */
    float fCchSavePct;               /* share of the capacity saved then (0.2) */
    float fTimeSavePct;              /* share the timed save writes (1.0) */
    const char *pszWritablePath;     /* log root */
    PlogTypeCfg astTypeCfg[PLOG_TYPE_NUM];
    uint32_t ulPrivBufNum;           /* private line buffers (start-up: 128) */
    CreateLogConfig astModuleCfg[PLOG_MODULE_CFG_NUM]; /* custom logs clients may create */
    uint32_t ulClientCacheNum;       /* records a client caches before a batch (320) */
    float fModuleCchSavePct;         /* custom-log ring: share saved (0.5) */
    float fModuleCchFullPct;         /* custom-log ring: fill ratio (0.8) */
} PlogConfig;

#ifdef __cplusplus
#define PLOG_SRV_STATIC_ASSERT static_assert
#else
#define PLOG_SRV_STATIC_ASSERT _Static_assert
#endif
PLOG_SRV_STATIC_ASSERT(sizeof(PlogTypeCfg) == 396, "PlogTypeCfg size");
PLOG_SRV_STATIC_ASSERT(offsetof(PlogConfig, pszWritablePath) == 16, "pszWritablePath offset");
PLOG_SRV_STATIC_ASSERT(offsetof(PlogConfig, astTypeCfg) == 24, "astTypeCfg offset");
PLOG_SRV_STATIC_ASSERT(offsetof(PlogConfig, ulPrivBufNum) == 3192, "ulPrivBufNum offset");
PLOG_SRV_STATIC_ASSERT(offsetof(PlogConfig, astModuleCfg) == 3196, "astModuleCfg offset");
PLOG_SRV_STATIC_ASSERT(offsetof(PlogConfig, ulClientCacheNum) == 6012, "ulClientCacheNum offset");
PLOG_SRV_STATIC_ASSERT(sizeof(PlogConfig) == 6024, "PlogConfig size");

/* ---- Service entry ----------------------------------------------------------------------------- */

/* Builds the service, runs its tasks until the bus ends; always 0. Reports to "sysctrl". */
uint32_t VyraLogTaskMain(void);

/* ---- Service print, version, user, dump ----------------------------------------------------------- */

void PlogPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void PlogSetPrintLevel(uint32_t level);
uint32_t PlogGetPrintLevel(void);
uint32_t LogServiceGetVersion(char *buf, uint32_t size);
uint32_t LogSetCurrentUser(const char *user);
const char *LogGetCurrentUser(void);
uint32_t GetServerDumpInfo(char *buf, uint32_t size);

/* ---- Paths and file operations ------------------------------------------------------------------- */

uint32_t GetLogFilePath(char *buf, uint32_t size, uint32_t brief);
uint32_t GetLogFileFinalPath(char *buf, uint32_t size, uint32_t brief);
uint32_t PlogMakeLogRoot(char *buf);
int32_t PlogMkDirRecursive(const char *path);
uint32_t PLOG_BuildNewFileName(const char *folder, uint32_t size, char *out);
uint32_t PLOG_FindFirstLogFile(OsDir *dir, const char *folder, char *name, int64_t *mtime, uint32_t *size);
uint32_t PLOG_FileRemove(const char *path);
uint32_t PLOG_FileCreate(const char *path);
uint32_t PLOG_FileOpen(const char *path, const char *mode, FILE **out);
uint32_t PLOG_FileRead(FILE *fp, void *buf, uint32_t len);
uint32_t PLOG_FileGets(FILE *fp, char *buf, uint32_t size);
uint32_t PLOG_FileSeek(FILE *fp, long offset, int origin);
uint32_t PLOG_FileSeekGets(FILE *fp, long offset, char *buf, uint32_t size);
uint32_t PLOG_FileWrite(FILE *fp, const void *buf, uint32_t len);
void PLOG_FileClose(FILE *fp);
int PlogGetFileSize(const char *path, uint32_t *size);
uint32_t PLOG_OpenDir(OsDir **out, const char *path);
uint32_t PLOG_CloseDir(OsDir *dir);
uint32_t PLOG_RewindDir(OsDir *dir);
void PLOG_AddPathSep(char *path, uint32_t size);

/* ---- Module registry --------------------------------------------------------------------------------- */

uint32_t ModuleListInit(void);
uint32_t RegModuleName(const char *name, uint32_t len, uint8_t *id);
uint8_t FindModuleByName(const char *name, uint32_t len);
const char *GetModuleNameById(uint8_t id);
void GetModuleList(uint8_t *out);
void *PlogMalloc(size_t size);
void PlogFree(void *p);

/* ---- Configuration file ------------------------------------------------------------------------------- */

uint32_t GetLogCfgFromXml(PlogConfig *config);
uint32_t CheckInput(const char *text, uint32_t *value);
void PlogSetBriefMode(const char *text);
uint32_t PlogGetBriefMode(void);
/* Fills the defaults of the fields the file does not set (and zeroes the rest). */
void PlogConfigDefaults(PlogConfig *config);

/* ---- Log store ----------------------------------------------------------------------------------------- */

uint32_t VQSP_LOG_Config(const PlogConfig *config);
uint32_t RecordLog(const PLogInfo *record);
uint32_t VQSP_LOG_Flush(void);
void PlogTimerSave(void);
uint32_t LogDelExpiredFiles(void);
uint32_t LogBaseInit(uint32_t scan);
uint32_t LogInitDirData(void);
uint32_t LogInitSeqFromLogFile(const char *name, const char *path);
uint32_t LogGetFileIndexLabel(const char *namePart, uint32_t *label);
uint32_t LogGetTypeIndex(uint16_t type);
const char *LogGetLevelName(uint8_t level);
const char *LogGetTypeName(uint16_t type);
const char *LogGetTypeDumpName(uint16_t type);
/* The client cache size of the store: 0 and *out, or 43 when the store is missing or not started. */
uint32_t PlogGetClientCacheNum(uint32_t *out);

/* ---- Custom logs --------------------------------------------------------------------------------------- */

uint32_t CreateLogServerInit(void);
uint32_t CreateLog(const CreateLogConfig *entry, uint16_t *logId);
uint32_t OutPutLog(const PLogInfo *record);
uint32_t SaveToFileById(uint16_t logId);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_LOG_SERVER_H */
