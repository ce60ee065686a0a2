/*
 * Named shared memory.
 *
 * A block is created from a name prefix and a size, mapped by any process that knows
 * the block's system-wide name, and released when its last mapping goes. The system-wide
 * name carries the prefix followed by the marker "_ashmem#"; callers that need a family
 * of blocks (the buffer-queue map and its pools) cut a reported name at the marker and
 * use what precedes it as the prefix of the next block.
 *
 * On this platform a block is a POSIX shared-memory object, created exclusively with
 * owner-only permissions. A small trailer behind the caller's bytes counts the mappings
 * of all processes, so the object's name is removed exactly when the last one goes; it
 * also names the holding processes, and the first create of a process removes the blocks
 * of this user that only processes now gone held.
 * An attach maps only a regular object that belongs to the calling process's user and
 * grants nothing to group or others; anything else is refused (and reported to the
 * system log), since another user could have placed it at a name we look up.
 */
#ifndef VYRA_OS_SHMEM_H
#define VYRA_OS_SHMEM_H

#include <stdint.h>

#include "libvyra_os_shmem_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OS_SHM_PREFIX_LEN 32 /* name prefix of a create request, NUL included */
#define OS_SHM_NAME_LEN 96   /* system-wide block name, NUL included */
#define OS_SHM_MARKER "_ashmem#"

/* Results of OsSharememGetHandle besides 0. */
#define OS_SHM_NOT_FOUND 1
#define OS_SHM_ERROR (-1)

/* Create request: a NUL-terminated name prefix of at most 31 characters (no '/') and the
 * block size in bytes (1 or more). */
typedef struct OsShmReq {
    char name[OS_SHM_PREFIX_LEN];
    uint32_t size;
} OsShmReq;

/* Description of one mapping of a block, filled by create and attach. `fd` is the
 * library's own word (an id of this mapping in the calling process); callers keep it and
 * hand the description back to OsSharememFree unchanged. */
typedef struct OsShmInfo {
    void *addr;
    uint32_t size;
    char name[OS_SHM_NAME_LEN];
    int32_t fd;
} OsShmInfo;

/* Check function consulted before a process attaches to an existing block; an answer
 * other than 1 refuses the attach. None installed means every attach is allowed. */
typedef int (*OsShmCheckFunc)(void);

/* Creates and maps a block; 0 and the filled description, or -1 (errno kept) on failure. */
VYRA_OS_SHMEM_API int OsSharememCreate(const OsShmReq *req, OsShmInfo *info);
/* Maps the existing block of that system-wide name; 0 when mapped, OS_SHM_NOT_FOUND when
 * no such block exists, -1 on any other error (errno EACCES: an object of another user,
 * or one open to group or others, was refused). */
VYRA_OS_SHMEM_API int OsSharememGetHandle(const char *name, OsShmInfo *info);
/* Unmaps the caller's mapping; the block goes with its last mapping. 0, or -1 for a
 * description that names no mapping of this process. */
VYRA_OS_SHMEM_API int OsSharememFree(OsShmInfo *info);
/* Installs the attach check (null removes it); 0. */
VYRA_OS_SHMEM_API int OsSharememSetCheckHandle(OsShmCheckFunc check);

#ifdef __cplusplus
}

static_assert(sizeof(OsShmReq) == 36, "create request layout");
static_assert(sizeof(OsShmInfo) == 112, "description: address 8, size 4, name 96, word 4");
static_assert(__builtin_offsetof(OsShmInfo, size) == 8, "size follows the address");
static_assert(__builtin_offsetof(OsShmInfo, name) == 12, "name follows the size");
static_assert(__builtin_offsetof(OsShmInfo, fd) == 108, "library word last");
#endif

#endif /* VYRA_OS_SHMEM_H */
