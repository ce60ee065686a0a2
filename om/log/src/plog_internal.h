/* Internal state and seams of the log service, shared by its source files and its tests. */
#ifndef PLOG_INTERNAL_H
#define PLOG_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "vyra_om_log_server.h"
#include "vyra_os_file.h"
#include "vyra_os_lock.h"
#include "vyra_os_msg.h"

extern "C" {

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

static_assert(sizeof(PlogTypeCfg) == 396, "PlogTypeCfg size");
static_assert(offsetof(PlogConfig, pszWritablePath) == 16, "pszWritablePath offset");
static_assert(offsetof(PlogConfig, astTypeCfg) == 24, "astTypeCfg offset");
static_assert(offsetof(PlogConfig, ulPrivBufNum) == 3192, "ulPrivBufNum offset");
static_assert(offsetof(PlogConfig, astModuleCfg) == 3196, "astModuleCfg offset");
static_assert(offsetof(PlogConfig, ulClientCacheNum) == 6012, "ulClientCacheNum offset");
static_assert(sizeof(PlogConfig) == 6024, "PlogConfig size");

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

}  /* extern "C" */

#define PLOG_PRINT(level, ...) PlogPrintf((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

/* ---- Log store area ------------------------------------------------------------------------- */

typedef struct PlogCache {
    uint32_t ulWriteIdx;   /* slot the next record goes to */
    uint32_t ulReadIdx;    /* slot of the oldest unsaved record */
    uint32_t num;          /* unsaved records */
    uint32_t ulMaxNum;     /* capacity */
    uint32_t ulDataOffset; /* offset of the slot area from the start of the store area */
} PlogCache;

typedef struct PlogDir {
    uint32_t ulFileSize;
    uint32_t ulDirSize;
    uint32_t ulPreDirSize;            /* bytes of the type's files present */
    uint32_t ulPreFileNum;            /* files present */
    uint32_t ulPreFSize;              /* size of the current file */
    char acPreFName[PLOG_PATH_LEN];   /* full name of the current file, empty when none */
    char acPath[PLOG_PATH_LEN];       /* the type's folder */
} PlogDir;

/* One private buffer: in-use flag, its data (ulMaxLogLen + 224 bytes follow the entry). */
typedef struct PlogPrivBuf {
    uint16_t inUse;
    char *data;
} PlogPrivBuf;

typedef struct PlogPrivBufPool {
    uint32_t count;
    uint32_t dataSize;
    uint32_t stride;   /* bytes from one entry to the next */
    uint32_t reserved;
} PlogPrivBufPool;

typedef struct PlogMemBuff {
    uint32_t ulInitFlag;
    uint32_t ulNextLogSeqNo;
    uint32_t ulMaxLogLen;
    float fCchFullPct;
    float fCchSavePct;
    float fTimeSavePct;
    PlogCache astCache[PLOG_TYPE_NUM];
    PlogDir astDir[PLOG_TYPE_NUM];
    CreateLogConfig astModuleCfg[PLOG_MODULE_CFG_NUM];
    char acWritablePath[PLOG_PATH_LEN];
    uint32_t ulFileNo[PLOG_TYPE_NUM];
    uint32_t ulBuffSize;
    uint32_t ulClientCacheNum;
    float fModuleCchSavePct;
    float fModuleCchFullPct;
    PlogPrivBufPool *pool;
} PlogMemBuff;

/* One cached record (a slot of ulMaxLogLen bytes); the text starts at offset 96. */
typedef struct PlogCacheRecord {
    uint8_t saved;
    uint8_t moduleId;
    uint32_t seconds;
    uint32_t microseconds;
    uint32_t seqNo;
    uint32_t pid;
    uint32_t tid;
    uint16_t textLength;
    uint8_t level;
    uint16_t logType;
    char fileName[PLOG_FILE_NAME_LEN];
    uint32_t line;
    char reserved[28];
} PlogCacheRecord;
static_assert(sizeof(PlogCacheRecord) == 96, "cached record header size");
#define PLOG_RECORD_TEXT_OFFSET 96u
/* The module field of a line as the writer writes it for types 0 and 1: a name of up to 31
 * characters, a blank and a sequence number of up to 10 digits (and the NUL). */
#define PLOG_MODULE_FIELD_LEN (PLOG_MODULE_NAME_LEN + 11u)

extern "C" {
extern PlogMemBuff *g_plogMemBuff;
}

static inline uint32_t PlogStandardFileNum(const PlogDir *dir)
{
    return dir->ulFileSize == 0u ? 0u : (dir->ulDirSize + dir->ulFileSize - 1u) / dir->ulFileSize;
}
static inline char *PlogRecordText(PlogCacheRecord *rec)
{
    return reinterpret_cast<char *>(rec) + PLOG_RECORD_TEXT_OFFSET;
}
/* Slots of a cache lie a record size apart, rounded up so that every slot is aligned for the
 * record it holds whatever record size is configured. */
static inline size_t PlogSlotStride(uint32_t maxLogLen)
{
    const size_t a = alignof(PlogCacheRecord);
    return ((size_t)maxLogLen + a - 1u) / a * a;
}
static inline PlogCacheRecord *PlogCacheSlot(PlogMemBuff *buf, const PlogCache *cache, uint32_t idx)
{
    return reinterpret_cast<PlogCacheRecord *>(reinterpret_cast<char *>(buf) + cache->ulDataOffset +
                                               (size_t)idx * PlogSlotStride(buf->ulMaxLogLen));
}

extern "C" {
uint32_t PlogStoreConfigured(void);
uint32_t LogGetValidPrivateBuffer(PlogMemBuff *buf, PlogPrivBuf **entry);
void LogFreePrivateBuffer(PlogPrivBuf *entry);
uint32_t LogRecordToLine(const PlogCacheRecord *rec, char *line, uint32_t size, uint32_t *len);
uint32_t LOG_SaveCacheLogToFile(PlogCache *cache, PlogDir *dir, uint32_t count);
uint32_t LOG_DelDirSize(PlogDir *dir, uint32_t bytes);
/* LOG_DelDirSize with the number of files to keep at most (never deleting the current file). */
uint32_t PlogDelDirSizeTo(PlogDir *dir, uint32_t bytes, uint32_t maxFiles);
uint32_t LogGetNewestLogInFile(FILE *fp, uint32_t *count);
uint32_t LogParseStringEx(const char *line, uint8_t *level, uint16_t *type, int64_t *time, char *module,
                          uint32_t moduleSize);
/* LogParseStringEx; report false leaves out the diagnostics of a line that does not parse; used
 * (if not null) receives how many bytes of an accepted line were read (through the module field). */
uint32_t PlogParseLine(const char *line, uint8_t *level, uint16_t *type, int64_t *time, char *module,
                       uint32_t moduleSize, bool report, size_t *used);
/* Reads an open file's lines from its start (at most size − 1 bytes each) and calls fn for
 * each; a line that begins with a NUL byte is a zero tail: the file is cut there. */
void PlogReadLogLines(FILE *fp, char *buf, uint32_t size, void (*fn)(const char *line, void *ctx), void *ctx);
/* Seconds since the epoch of a local wall-clock time (fields as for mktime, tm_isdst -1), or -1;
 * the time-zone data is consulted once per quarter hour of wall-clock time per thread. */
int64_t PlogLocalToEpoch(struct tm *tmv);
/* "%Y-%m-%d %H:%M:%S" of a time in local time; empty (and failText printed) when it fails. The
 * text is formatted once per second per thread. */
void PlogFormatDate(uint32_t seconds, char *out, size_t size, const char *failText);
/* Whether the base name of a type log file carries its line count (closed for good). */
bool PlogIsClosedLogName(const char *fullName, uint32_t pathLen);

/* ---- Custom logs ----------------------------------------------------------------------------- */

#define PLOG_CUSTOM_RING_CAP 2279u
#define PLOG_CUSTOM_ID_MIN 256u
#define PLOG_CUSTOM_ID_MAX 319u
#define PLOG_CUSTOM_SLAVE_ID 100u
#define PLOG_CUSTOM_LINE_LEN 512u

typedef struct PlogModuleRecord {
    uint32_t seconds;
    uint32_t microseconds;
    uint8_t level;
    uint8_t reserved1;
    uint16_t logId;
    uint8_t moduleId;
    uint8_t reserved2[3];
    uint32_t pid;
    uint32_t tid;
    char fileName[PLOG_FILE_NAME_LEN];
    uint32_t line;
    char text[PLOG_TEXT_LEN];
} PlogModuleRecord;
static_assert(offsetof(PlogModuleRecord, level) == 8, "level offset");
static_assert(offsetof(PlogModuleRecord, logId) == 10, "logId offset");
static_assert(offsetof(PlogModuleRecord, moduleId) == 12, "moduleId offset");
static_assert(offsetof(PlogModuleRecord, pid) == 16, "pid offset");
static_assert(offsetof(PlogModuleRecord, fileName) == 24, "fileName offset");
static_assert(offsetof(PlogModuleRecord, line) == 56, "line offset");
static_assert(offsetof(PlogModuleRecord, text) == 60, "text offset");
static_assert(sizeof(PlogModuleRecord) == 460, "PlogModuleRecord size");

typedef struct PlogModuleCache {
    uint32_t saveNum;     /* records to save in the current save run */
    uint32_t number;      /* records in the ring */
    uint32_t capacity;
    PlogModuleRecord *writePos;
    PlogModuleRecord *readPos;
    PlogModuleRecord *start;
    PlogModuleRecord *end;
} PlogModuleCache;

typedef struct PlogCustomLog {
    struct PlogCustomLog *next;
    PlogModuleRecord *ring;
    CreateLogConfig cfg;
    float fFullPct;
    float fSavePct;
    char folder[352];
    uint16_t logId;
    char path[PLOG_PATH_LEN];
    PlogModuleCache *cache;
    uint32_t curSize;
    uint32_t fileCount;
    char line[PLOG_CUSTOM_LINE_LEN];
} PlogCustomLog;

/* A custom-log name that names a file of the custom-log folder and nothing else: not empty, no
 * '/' or '\\', no "..". */
bool PlogIsPlainLogName(const char *name);
/* Formats one custom-log record as its line (text cut so that the line fits 511 characters). */
uint32_t StructLogToString(const PlogModuleRecord *rec, char *line, uint32_t size);
void SaveOneTypeLog(PlogCustomLog *log);
PlogCustomLog *FindLogByName(const char *name);
PlogModuleCache *PlogCustomRing(void);

/* ---- Seams (tests) ---------------------------------------------------------------------------- */

/* Wall clock in seconds used for file names and ageing; null restores time(). */
void PlogSetClockForTest(int64_t (*now)(void));
int64_t PlogNow(void);
/* Where the configuration directory comes from; null restores the O&M utility library. */
void PlogSetCfgDirSourceForTest(const char *(*source)(void));
/* Receives every printed service line (after the level filter); null restores stdout only. */
void PlogSetPrintSinkForTest(void (*sink)(const char *line));
/* Timer periods in ticks; 0 restores the defaults. */
void PlogSetTimerTicksForTest(uint32_t saveTicks, uint32_t delTicks);
/* Drops every process-wide state of the service (store, registries, flags, user). */
void PlogResetForTest(void);
void PlogModuleResetForTest(void);
void PlogCustomResetForTest(void);
void PlogPathResetForTest(void);
void PlogPrintResetForTest(void);
void PlogStoreResetForTest(void);
void PlogConfigResetForTest(void);
void PlogServerResetForTest(void);
/* How often the line count of a type file closed for good had to be found by reading the file. */
uint32_t PlogCountReadsForTest(void);
/* The line count the store keeps for a type's file as it writes lines: a null line starts a new,
 * empty file; true while the count is known (*lines then holds it), false once the file would
 * have to be read. */
bool PlogKnownLinesForTest(uint32_t typeIdx, const char *line, uint32_t len, uint32_t pieceMax, uint32_t *lines);
/* The permitted sender user ids: the service's own by default. */
void PlogSetPermittedUidForTest(uint32_t uid);
uint8_t PlogGetRecordSwitch(void);

/* Message handlers of the two tasks. */
int PlogMsgProc(TagMsgBlock *msg);
int PlogInitMsgProc(TagMsgBlock *msg);

}  /* extern "C" */

#endif /* PLOG_INTERNAL_H */
