/*
 * Crash handling: a crash of the process leaves a minidump in "<tombstone dir>/crashdump".
 *
 * OsRegisterSignalHandle installs the handlers once per process and starts the watchdog thread
 * that writes the dumps; OsSetTombstonePath points the dumps at another existing directory,
 * before or after registration. The directory keeps the ten newest crash dumps; nothing else in
 * it is counted or removed.
 *
 * A dump is named "<YYYYMMDD>_<hhmmss>_<kind>_<crashing thread id>.dmp"; when a dump of that name
 * exists already, "_2", "_3", ... is added before ".dmp", so no dump ever replaces another.
 *
 * Only crashes (fatal signals, kind STRUCTURED_EXCEPTION) are dumped on this platform. The
 * invalid-parameter handler (kind CRT_INVALID_PARAMETER) is kept but never raised here: the C
 * runtime has no such handler, and a bounded copy that does not fit (libboundsafe) is an ordinary
 * result for its caller, not a crash, so the crash handler does not take its constraint handler.
 */
#ifndef VYRA_OS_TOMBSTONE_H
#define VYRA_OS_TOMBSTONE_H

#include "libvyra_os_tombstone_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Failure kinds; their names appear in dump file names. */
#define OS_TOMBSTONE_STRUCTURED_EXCEPTION 100
#define OS_TOMBSTONE_CRT_INVALID_PARAMETER 101

/* Exception code recorded for an invalid parameter passed to a bounds-checked function. */
#define OS_TOMBSTONE_INVALID_PARAMETER_CODE 0xC0000025u

/* Longest tombstone directory, in characters. */
#define OS_TOMBSTONE_PATH_MAX 259

VYRA_OS_TOMBSTONE_API void OsRegisterSignalHandle(void);

/* 0, or -1 (logged) for a null path, a length of 261 or more, or a directory that does not exist. */
VYRA_OS_TOMBSTONE_API int OsSetTombstonePath(const char *path, unsigned int pathLen);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_TOMBSTONE_H */
