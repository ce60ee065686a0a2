/*
 * The guarded memory pool of the video service: blocks in size classes of multiples of
 * 2048 bytes, each with its requested length in front and two guard words behind the
 * caller's area, and a small per-class cache of freed blocks that follows the recent swing
 * of the class's use.
 */
#ifndef VYRA_VIDEO_MEM_POOL_H
#define VYRA_VIDEO_MEM_POOL_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VIDEO_MEM_CLASS_UNIT 2048u
/* Block header: the length word, padded so the caller's area is 16-byte aligned. */
#define VIDEO_MEM_HEAD_LEN 16u
/* Front guard right behind the caller's area; end guard 252 bytes after it. */
#define VIDEO_MEM_END_GUARD_GAP 252u
/* Bytes a block of a class holds beyond the class size. */
#define VIDEO_MEM_OVERHEAD (VIDEO_MEM_HEAD_LEN + VIDEO_MEM_END_GUARD_GAP + 4u)
#define VIDEO_MEM_GUARD 0xFFFFFFFFu
#define VIDEO_MEM_CACHE_MAX 30u
#define VIDEO_MEM_MISS_LOG_EVERY 1000u

/* A block of at least size bytes, or null (size 0, or no memory). */
VYRA_VIDEO_MASTER_API void *AllocMem(unsigned int size);
/* 1 when the block went back to its class, 0 for an address the pool does not hold. */
VYRA_VIDEO_MASTER_API int FreeMem(void *buff);
/* Bytes held from the system allocator. */
VYRA_VIDEO_MASTER_API uint32_t GetMempoolSize(void);

#ifdef __cplusplus
}
#endif

#endif
