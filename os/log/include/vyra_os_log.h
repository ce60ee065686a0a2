/*
 * The OS layer's own local log.
 *
 * A process-wide file log written by the OS libraries themselves (message bus, boot, timers,
 * queues, crash handling, files). It does not go through the log service. A caller formats
 * its text; the logger prefixes the time, a running line number, the level and module names
 * and the process and thread ids, queues the line and returns at once. The writer thread
 * "osLogThread" appends the lines to the file, flushing after each, and rotates the file at
 * 2 MiB, keeping the previous two files as "<name>_0.txt" and "<name>_1.txt".
 *
 * A line looks like
 *     2026/12/16-21:40:07.123456 [g_logCount:42] [error][OS_MSG][pid:1234/tid:1240] text
 * The fraction is the microseconds of the second, printed with at least three digits.
 *
 * The default file is ${XDG_STATE_HOME:-$HOME/.local/state}/VyraUI/os_log/os_log_<program>.txt;
 * OsSetLogPath moves it to "<directory>/os_log.txt". Directories the logger creates are 0700,
 * its files 0600. By default only "error" and "fatal" lines are written.
 */
#ifndef VYRA_OS_LOG_H
#define VYRA_OS_LOG_H

#include <stdint.h>

#include "libvyra_os_log_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Levels and the names written for them; any level of 5 or more is written as "butt". */
typedef enum OsLogLevel {
    OS_LOG_DEBUG = 0,   /* "debug" */
    OS_LOG_INFO = 1,    /* "info" */
    OS_LOG_WARNING = 2, /* "warning" */
    OS_LOG_ERROR = 3,   /* "error" */
    OS_LOG_FATAL = 4,   /* "fatal" */
    OS_LOG_BUTT = 5     /* "butt" */
} OsLogLevel;

/* Minimum level in force when the process starts. */
#define OS_LOG_DEFAULT_LEVEL 3u
/* Longest caller text, and longest whole line (prefix, text and newline). */
#define OS_LOG_TEXT_MAX 4095u
#define OS_LOG_LINE_MAX 511u
/* A line that would take the file past this size starts a new file. */
#define OS_LOG_FILE_MAX 2097152u
/* Longest log directory handed to OsSetLogPath, and longest log file path. */
#define OS_LOG_PATH_MAX 260u
/* Lines waiting for the writer; beyond this the oldest waiting line is dropped and counted,
 * so a stalled disk cannot grow memory without limit. */
#define OS_LOG_PENDING_MAX 10000u

/* Formats the text (at most OS_LOG_TEXT_MAX characters) and queues it as one line. Lines below
 * the minimum level, empty texts and lines logged while recording is off are dropped.
 * Returns 0 always. A null module is written as an empty name. */
VYRA_OS_LOG_API int OsLogPrintf(uint32_t level, const char *module, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

/* Sets the minimum level written (0 to 4): 0, or 1 for a level above 4 (unchanged). */
VYRA_OS_LOG_API int OsSetLogLevel(uint32_t level);

/* Recording on (non-zero) or off. Off stops the writer and closes the file; lines logged
 * while off are dropped. On again: the next line starts a new writer. */
VYRA_OS_LOG_API void OsLogRecordSwitch(uint8_t on);

/* Makes the log file "<absolute dir>/os_log.txt". The directory (its first len characters,
 * len 1 to 260) need not exist. 0; 1 for a null directory or a bad length ("invalid params."
 * on standard output) or when the path cannot be made absolute. A file already open stays
 * open until the writer stops. */
VYRA_OS_LOG_API int OsSetLogPath(const char *dir, uint32_t len);

/* Walks the clean-up directory recursively (names beginning with '.' are skipped, symbolic
 * links are not followed) and removes every file that does not end in ".txt" (or has a name
 * shorter than 5 characters) and either ends in a digit 2 to 9 or is larger than 2097412
 * bytes. */
VYRA_OS_LOG_API void CleanOldLogFile(void);

/* Sets the directory CleanOldLogFile walks (first len characters, 1 to 260): 0, or 1.
 * Default: ${XDG_STATE_HOME:-$HOME/.local/state}/VyraUI/vyraui_os_dectect_log. */
VYRA_OS_LOG_API int OsSetCleanLogRoot(const char *dir, uint32_t len);

/* The form every OS library uses: its text begins with the reporting function and line. */
#define OS_LOG_PRINTF(level, module, format, ...) \
    OsLogPrintf((level), (module), "[%s][%d]:" format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_LOG_H */
