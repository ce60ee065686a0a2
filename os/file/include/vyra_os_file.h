/*
 * Files, directories, UTF-8 paths and dynamic libraries.
 *
 * Every path is UTF-8 text. A path that is not valid UTF-8 is refused before the system is
 * asked. Results, unless a function says otherwise:
 *   status functions  0 success; -1 for a null or empty path or handle, or a system failure;
 *                     1 when the path is not valid UTF-8;
 *   other functions   null (descriptors: -1) on any failure.
 * errno holds what the system call set, also after the wrapper returns.
 *
 * Libraries are loaded with dlopen(RTLD_NOW | RTLD_LOCAL). The last failing library
 * operation of any thread is kept for OsDLibraryError until the next failure.
 */
#ifndef VYRA_OS_FILE_H
#define VYRA_OS_FILE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "libvyra_os_file_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File status (OsGetStat, OsFStat); zeroed before it is filled. Times are seconds since 1970. */
typedef struct OsStat {
    uint64_t dev;
    uint64_t ino;
    uint32_t mode;  /* type and permission bits as the system gives them */
    int32_t nlink;
    int32_t uid;
    int32_t gid;
    int64_t size;   /* bytes, full 64 bits */
    int64_t atime;
    int64_t mtime;
    int64_t ctime;
} OsStat;

#ifdef __cplusplus
#define VYRA_OS_FILE_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VYRA_OS_FILE_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
VYRA_OS_FILE_ASSERT(offsetof(OsStat, mode) == 16, "OsStat.mode offset");
VYRA_OS_FILE_ASSERT(offsetof(OsStat, nlink) == 20, "OsStat.nlink offset");
VYRA_OS_FILE_ASSERT(offsetof(OsStat, gid) == 28, "OsStat.gid offset");
VYRA_OS_FILE_ASSERT(offsetof(OsStat, size) == 32, "OsStat.size offset");
VYRA_OS_FILE_ASSERT(offsetof(OsStat, ctime) == 56, "OsStat.ctime offset");
VYRA_OS_FILE_ASSERT(sizeof(OsStat) == 64, "OsStat size");

/* Disk space of a directory's volume, in bytes. */
typedef struct OsSpaceInfo {
    double total;
    double used;      /* total minus available */
    double available; /* free bytes available to the caller */
} OsSpaceInfo;
VYRA_OS_FILE_ASSERT(sizeof(OsSpaceInfo) == 24, "OsSpaceInfo size");

/* What OsReadDir returns: the current entry's name (valid until the next OsReadDir or
 * OsCloseDir on the same stream). */
typedef struct OsDirent {
    char *d_name;
} OsDirent;

/* Directory stream from OsOpenDir. */
typedef struct OsDir OsDir;

/* Error codes kept for OsDLibraryError. */
#define OS_DLIB_ERR_OPEN 126L  /* the library could not be loaded */
#define OS_DLIB_ERR_SYM 127L   /* the symbol is not exported */
#define OS_DLIB_ERR_CLOSE 6L   /* the handle could not be released */
#define OS_DLIB_ERR_TEXT_SIZE 128

/* UTF-8 <-> UTF-16 conversion. The result is allocated through libvyra_os_mem (release
 * with OsMemFree); null for null text or text that cannot be converted. */
VYRA_OS_FILE_API uint16_t *utf8Str_to_unicodeStr(const char *text);
VYRA_OS_FILE_API char *unicodeStr_to_utf8Str(const uint16_t *text);
/* Length in bytes; 0 for null. */
VYRA_OS_FILE_API size_t KSOP_StrLen(const char *text);

/* Paths and directories. */
VYRA_OS_FILE_API int OsMkDir(const char *path, mode_t mode); /* mode less the umask; errno EEXIST when present */
VYRA_OS_FILE_API int OsRmDir(const char *path);
/* Creates path and every missing parent with the given mode (less the umask): 0, 1 for text
 * that is not UTF-8, or -1 (errno set) for a bad argument or the first level that cannot be
 * made. Levels that exist already as directories (or links to them) are fine; a level that
 * exists as anything else is refused with errno EEXIST. */
VYRA_OS_FILE_API int OsMkDirs(const char *path, mode_t mode);
/* The directory the system keeps its state, logs and dumps in when nothing else is set:
 * ${XDG_STATE_HOME:-$HOME/.local/state}/VyraUI. 0, or -1 when neither variable names an
 * absolute directory or the text does not fit strictly into size. */
VYRA_OS_FILE_API int OsGetStateDir(char *buf, int size);
VYRA_OS_FILE_API int OsChDir(const char *path);
/* The working directory in buf, or null when it is not strictly shorter than size. */
VYRA_OS_FILE_API char *OsGetCwd(char *buf, int size);
VYRA_OS_FILE_API int OsAccess(const char *path, int mode);
VYRA_OS_FILE_API int OsRemove(const char *path);
VYRA_OS_FILE_API int OsRename(const char *oldPath, const char *newPath);
/* Copies a file, replacing an existing target: 0, or 1 on any failure (also when both
 * name the same file). */
VYRA_OS_FILE_API int OsCopyFile(const char *from, const char *to);
/* A symbolic link at linkPath pointing to target; flags are not used. 0 or -1. */
VYRA_OS_FILE_API int OsSymlink(const char *target, const char *linkPath, uint32_t flags);
/* The absolute, normalised form of path ("." and ".." resolved by text, repeated "/"
 * folded; the path need not exist) in buf. 0, or 1 on any failure; buf is written only on
 * success. */
VYRA_OS_FILE_API int OsRelPath(const char *path, char *buf, int size);
VYRA_OS_FILE_API int OsGetStat(const char *path, OsStat *st);
VYRA_OS_FILE_API int OsFStat(int fd, OsStat *st);
/* 0 and the size; -1 for a null or empty path or null out; 1 when the status cannot be
 * read or the size does not fit in 32 bits. */
VYRA_OS_FILE_API int OsGetFileSize(const char *path, uint32_t *size);
/* 0 or -1. */
VYRA_OS_FILE_API int OsGetSpaceInfo(const char *dir, OsSpaceInfo *space);

/* Directory search. OsOpenDir fetches the first entry at once; the first OsReadDir returns
 * it. "." and ".." are listed. Null at the end and on every later call. */
VYRA_OS_FILE_API OsDir *OsOpenDir(const char *path);
VYRA_OS_FILE_API OsDirent *OsReadDir(OsDir *dir);
/* 0, or -1 for null or when ending the search fails (the stream is released anyway). */
VYRA_OS_FILE_API int OsCloseDir(OsDir *dir);
/* Back to the first entry. */
VYRA_OS_FILE_API void OsRewindDir(OsDir *dir);
/* Position = number of entries already returned; -1 means the end. Other negative
 * positions set errno EINVAL and change nothing. */
VYRA_OS_FILE_API void OsSeekDir(OsDir *dir, long pos);
VYRA_OS_FILE_API long OsTellDir(OsDir *dir);
/* Releases count names (allocated through libvyra_os_mem) and the list. */
VYRA_OS_FILE_API void OsDestoryNameList(char **list, int count);
/* Locale collation of two entries' names; -1 when the first is null, 1 when the second is. */
VYRA_OS_FILE_API int OsAlphasort(const OsDirent **a, const OsDirent **b);
/* No directory scanning on this system: -1 when path or list is null, else 0 with *list
 * null. */
VYRA_OS_FILE_API int OsScanDir(const char *path, char ***list, int (*filter)(const OsDirent *),
              int (*compar)(const OsDirent **, const OsDirent **));
/* -1 when the first is null, else 1 when the second is null, else 0. */
VYRA_OS_FILE_API int OsVersionsort(const OsDirent **a, const OsDirent **b);
/* -1 for null, else 0. */
VYRA_OS_FILE_API int OsDirFd(OsDir *dir);

/* Streams: -1 (or null, or 0 for OsFread/OsFwrite) for a null stream or buffer, else the
 * C library's result. */
VYRA_OS_FILE_API FILE *OsFopen(const char *path, const char *mode); /* null also for an empty path or mode */
VYRA_OS_FILE_API int OsFclose(FILE *fp);
VYRA_OS_FILE_API int OsFflush(FILE *fp);
VYRA_OS_FILE_API FILE *OsTmpFile(void);
VYRA_OS_FILE_API int OsFprintf(FILE *fp, const char *format, ...) __attribute__((format(printf, 2, 3)));
VYRA_OS_FILE_API int OsVprintf(const char *format, ...) __attribute__((format(printf, 1, 2))); /* to stdout */
VYRA_OS_FILE_API int OsFgetc(FILE *fp);
VYRA_OS_FILE_API int OsFputc(int c, FILE *fp);
VYRA_OS_FILE_API char *OsFgets(char *buf, int size, FILE *fp);
VYRA_OS_FILE_API int OsFputs(const char *text, FILE *fp);
VYRA_OS_FILE_API size_t OsFread(void *buf, size_t size, size_t count, FILE *fp);
VYRA_OS_FILE_API size_t OsFwrite(const void *buf, size_t size, size_t count, FILE *fp);
VYRA_OS_FILE_API int OsFseek(FILE *fp, long offset, int origin);
VYRA_OS_FILE_API long OsFtell(FILE *fp);
VYRA_OS_FILE_API void OsRewind(FILE *fp);
VYRA_OS_FILE_API int OsFgetpos(FILE *fp, fpos_t *pos);
VYRA_OS_FILE_API int OsFsetpos(FILE *fp, const fpos_t *pos);
VYRA_OS_FILE_API void OsClearerr(FILE *fp);
VYRA_OS_FILE_API int OsFeof(FILE *fp);
VYRA_OS_FILE_API int OsFerror(FILE *fp);
VYRA_OS_FILE_API int OsFileno(FILE *fp);

/* Descriptors. */
VYRA_OS_FILE_API int OsOpen(const char *path, int flags, mode_t permissions);
VYRA_OS_FILE_API int OsCreat(const char *path, mode_t permissions); /* created or emptied, read and write */
VYRA_OS_FILE_API ssize_t OsRead(int fd, void *buf, size_t count);
VYRA_OS_FILE_API ssize_t OsWrite(int fd, const void *buf, size_t count);
VYRA_OS_FILE_API int OsClose(int fd);
VYRA_OS_FILE_API int OsCloseHandle(int fd);
VYRA_OS_FILE_API int64_t OsLSeek(int fd, int64_t offset, int whence);
VYRA_OS_FILE_API int OsFsync(int fd);
/* 0 or -1. From 2^31 bytes on: errno EBADF when fd is not a regular file, EFBIG when the
 * volume lacks the space to grow the file, EINVAL for other failures. */
VYRA_OS_FILE_API int OsFtruncate(int fd, int64_t size);
/* Device control through ioctl(fd, code, arg): arg is out (after copying in into it when
 * both are given), else in. 0 or -1. *returned is what the request writes back into out: the
 * argument size its code carries when it reads from the device (_IOR, _IOWR), else 0 (a request
 * without that information, such as FIONREAD, reports 0). A request whose code carries a size
 * larger than the buffer, or that writes back without an output buffer, is refused with -1 and
 * errno EINVAL before the device is asked. */
VYRA_OS_FILE_API int OsIoctl(int fd, unsigned long code, const void *in, uint32_t inLen, void *out, uint32_t outLen,
            uint32_t *returned);
VYRA_OS_FILE_API int OsFcntl(int fd, int cmd, ...); /* does nothing, 0 */

/* Dynamic libraries. */
VYRA_OS_FILE_API void *OsDLibraryOpen(const char *fileName);
VYRA_OS_FILE_API void *OsDLibrarySym(void *handle, const char *symbol);
VYRA_OS_FILE_API int OsDLibraryClose(void *handle);
/* Null before any failure, else "<operation> error: <code>" of the last failure; a later
 * success does not clear it. The text lives in a static buffer of the calling thread: it stays
 * as it is until the same thread calls again, whatever other threads record meanwhile. */
VYRA_OS_FILE_API const char *OsDLibraryError(void);
/* The absolute directory (symbolic links resolved) of the loaded library or program that holds
 * addr, e.g. the address of one of the caller's own functions: 0, or -1 when it cannot be
 * found or does not fit strictly into size. */
VYRA_OS_FILE_API int OsDLibraryDir(const void *addr, char *buf, int size);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_FILE_H */
