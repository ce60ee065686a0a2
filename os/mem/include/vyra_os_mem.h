/*
 * Monitored memory allocator.
 *
 * Every library of the process allocates through these calls and passes the source file
 * and line of the call. Normally they forward to the C runtime. A process that switches
 * monitoring on (OsMemInitMemMange) before its first allocation gets, for every block, a
 * record (size, file, line, thread, time, type), guard words on both sides of the data and
 * a read-only guard page right behind it: a write past the block faults at once, a broken
 * guard word is caught on release (the block is then kept and logged), and reports list
 * the live records and the errors seen.
 */
#ifndef VYRA_OS_MEM_H
#define VYRA_OS_MEM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "libvyra_os_mem_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Allocation types (the second argument of every call). */
#define OS_MEM_TYPE_DYN 0u   /* "Dyn": ordinary heap memory */
#define OS_MEM_TYPE_FIXED 1u /* "Fixed": a memory class this platform lacks: null / no-op */
#define OS_MEM_TYPE_CACHE 2u /* "Cache" */
#define OS_MEM_TYPE_ALN 3u   /* "Aln": 128-byte aligned */
#define OS_MEM_TYPE_SD 4u    /* "SD" */
#define OS_MEM_TYPE_IS 5u    /* "IS" */
#define OS_MEM_TYPE_MEDIA 6u /* taken as type 0 */

/* Record states as reports name them. */
#define OS_MEM_STATUS_GOOD 0u
#define OS_MEM_STATUS_DOWN 1u      /* guard word after the data broken */
#define OS_MEM_STATUS_UP 2u        /* guard word before the data broken */
#define OS_MEM_STATUS_UPDOWN 3u
#define OS_MEM_STATUS_NOFOUND 4u   /* release of an address that is not a live block */
#define OS_MEM_STATUS_FIX 5u
#define OS_MEM_STATUS_INVAID 6u
#define OS_MEM_STATUS_LENGTH 7u    /* a size the monitored allocator cannot record */
#define OS_MEM_STATUS_NOMEM 8u     /* an allocation failed or the record table is full */
#define OS_MEM_STATUS_REALLOC 9u
#define OS_MEM_STATUS_REALLOC_OLD 10u
#define OS_MEM_STATUS_INVAIDMEM 11u /* the self-check found the record inconsistent */

#define OS_MEM_GUARD_WORD 0xABBADEEDu
#define OS_MEM_PAGE_SIZE 4096u
#define OS_MEM_DEFAULT_MAX_REC 10000u
#define OS_MEM_MIN_MAX_REC 1000u
#define OS_MEM_MAX_MAX_REC 40000u
#define OS_MEM_ERR_RING_SIZE 600u
#define OS_MEM_REPORT_LINES 24u    /* record lines per report part */
#define OS_MEM_TEXT_BUF_SIZE 10240u
#define OS_MEM_PROC_NAME_LEN 64u
#define OS_MEM_FILE_NAME_LEN 64u   /* short source file name kept in a record, with NUL */

/* One record per live monitored block; error entries have the same shape. */
typedef struct MemRec {
    void *block;           /* start of the page-aligned area (the pointer for a foreign release) */
    uint32_t alignedSize;  /* requested size rounded to the block's alignment */
    uint32_t size;         /* requested size */
    uint32_t userOffset;   /* user pointer minus block */
    uint32_t threadId;     /* allocating thread */
    uint32_t position;     /* position in the live list */
    uint32_t status;       /* OS_MEM_STATUS_* */
    uint32_t type;         /* OS_MEM_TYPE_* (6 recorded as 0) */
    uint32_t time;         /* wall-clock seconds of the allocation */
    uint32_t line;         /* source line */
    char file[OS_MEM_FILE_NAME_LEN]; /* source file name after the last '/' or '\' */
} MemRec;

/* Receives one part of a report: a NUL-terminated text and its length. */
typedef void (*OsMemPrintFunc)(const char *text, uint32_t len);

/* Allocation and release. `module` is ignored (callers pass 0). Null for size 0 or a null
 * file; type 1 always gives null. */
VYRA_OS_MEM_API void *OSMemTypeMallocMon(size_t size, uint32_t type, uint32_t module, uint32_t line, const char *file);
VYRA_OS_MEM_API void *OsMemMallocSetCharMon(size_t size, uint32_t type, uint32_t module, uint8_t fill, uint32_t line,
                            const char *file);
VYRA_OS_MEM_API void *OSMemCallocMon(size_t count, size_t size, uint32_t type, uint32_t module, uint32_t line,
                     const char *file);
/* An alignment that is not a power of two means 128. */
VYRA_OS_MEM_API void *OSMemAlignMon(size_t alignment, size_t size, uint32_t type, uint32_t module, uint32_t line,
                    const char *file);
/* 0; -1 for a null block. A foreign pointer or a block with broken guards is logged, not freed. */
VYRA_OS_MEM_API int32_t OSMemTypeFreeMon(void *block, uint32_t type, uint32_t classFlag, uint32_t line, const char *file);

/* Switches monitoring on; 0 (also when refused because a call already went through the
 * library or an earlier attempt was made), -1 when the record tables cannot be made. */
VYRA_OS_MEM_API int32_t OsMemInitMemMange(void);
/* Record limit (clamped to 1000..40000) before anything else happened; returns the limit
 * now in force, 0 once monitoring or any allocation has happened. Only the first setting counts. */
VYRA_OS_MEM_API uint32_t OsMemSetMaxRec(uint32_t maxRec);

/* Directory under which "out_of_memory" and "mem_record" dumps are written (created 0700,
 * files 0600). Default: ${XDG_STATE_HOME:-$HOME/.local/state}/VyraUI/os_log/vyra_memory.
 * 0, or -1 for a null, empty or too long path. */
VYRA_OS_MEM_API int32_t OsMemSetDumpDir(const char *dir);

/* Reports: 0, -1 while unmonitored or for a null function. */
VYRA_OS_MEM_API int32_t OsMemGetMemStatus(OsMemPrintFunc print);
/* selection 0 all, 1 only records whose file name contains `fileFilter` (any case);
 * sortKey 0 by address, 1 by requested size, other values keep list order. */
VYRA_OS_MEM_API int32_t OsMemGetMemRec(uint32_t selection, uint32_t sortKey, const char *fileFilter, OsMemPrintFunc print);
VYRA_OS_MEM_API int32_t OsMemGetMemScan(OsMemPrintFunc print);
/* 0; 1 when the record file cannot be made; -1. */
VYRA_OS_MEM_API int32_t OsMemGetMemoryUseMonitor(OsMemPrintFunc print);

/* Copies min(size of dest, size of src) bytes between two intact live monitored blocks;
 * 0, -1 when either is not one. */
VYRA_OS_MEM_API int32_t SysMemCopyUserMem(void *dest, const void *src);
/* Guard check of a live monitored block: copies its record (with the status just found) to
 * `rec` when given and returns the status (0, 1 or 2); -1 when `user` is not a live block. */
VYRA_OS_MEM_API int32_t SysMemCheckUserAddr(const void *user, MemRec *rec);
/* Marks every live record whose block header does not lead back to it with status 11;
 * returns how many were found. */
VYRA_OS_MEM_API uint32_t MemSelfCheck(void);
/* Case-insensitive substring search; null when absent or for a null argument. */
VYRA_OS_MEM_API const char *SysMemStrcasestr(const char *haystack, const char *needle);
/* The part of a path after its last '/' or '\'; "" for null. */
VYRA_OS_MEM_API const char *SysMemGetShortFileName(const char *file);
/* Formatted write; -1 for a null file or a null or empty format. */
VYRA_OS_MEM_API int32_t OSFprintf(FILE *fp, const char *format, ...) __attribute__((format(printf, 2, 3)));
VYRA_OS_MEM_API char OSCharToUpper(char c);
/* The process name: the second word of the first line of /proc/self/status; an empty text
 * when it cannot be read. 0, -1 for a null buffer or size 0. */
VYRA_OS_MEM_API int32_t MenGetProcName(char *name, uint32_t size);

/* Platform steps. */
VYRA_OS_MEM_API void *SysMemAlignAllocAdapt(size_t alignment, size_t size);
VYRA_OS_MEM_API void SysMemAlignFreeAdapt(void *block);
VYRA_OS_MEM_API int32_t SysMemProtect(void *page);   /* one 4096-byte page read-only; 0 or -1 */
VYRA_OS_MEM_API int32_t SysMemUnProtect(void *page); /* one 4096-byte page writable again; 0 or -1 */
VYRA_OS_MEM_API int32_t MkDirAdapt(const char *path); /* 0, or -1 with errno (EEXIST for an existing one) */
VYRA_OS_MEM_API uint32_t SysGetSysTimeSec(void);
/* Steps of other platforms that do nothing here. */
VYRA_OS_MEM_API void MemLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
VYRA_OS_MEM_API void *MemMscMalloc(size_t size);
VYRA_OS_MEM_API void MemMscFree(void *block);
VYRA_OS_MEM_API int32_t SysMscMemAddUserMem(void *block, size_t size);

/* Convenience forms that record the caller's file and line, ordinary heap memory. */
#define OsMemMalloc(size) OSMemTypeMallocMon((size), OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, __FILE__)
#define OsMemMallocSetNull(size) \
    OsMemMallocSetCharMon((size), OS_MEM_TYPE_DYN, 0u, 0u, (uint32_t)__LINE__, __FILE__)
#define OsMemCalloc(count, size) \
    OSMemCallocMon((count), (size), OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, __FILE__)
#define OsMemAlign(alignment, size) \
    OSMemAlignMon((alignment), (size), OS_MEM_TYPE_ALN, 0u, (uint32_t)__LINE__, __FILE__)
#define OsMemFree(block) OSMemTypeFreeMon((block), OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, __FILE__)

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_MEM_H */
