/*
 * Byte buffer: a first-in first-out byte buffer over memory the caller owns, circular (reads and
 * writes wrap at the end of the memory) or linear (the contents stay at the start of the memory,
 * so that a producer or consumer can work on one contiguous stretch in place).
 *
 * The memory spans capacity + ACM_BUF_GAP bytes: a full buffer keeps that gap between its write
 * and read indexes. Results are 0 for success and 1 for failure (AcmBuf_Write also
 * ACM_BUF_ERR_INDEX for broken indexes); pointer results are null and sizes 0 on failure. A
 * write or read that does not fit changes nothing. No locking: one thread at a time.
 */
#ifndef ACM_BUFFER_H
#define ACM_BUFFER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ACM_BUF_LINEAR 0u
#define ACM_BUF_CIRCLE 1u
#define ACM_BUF_DEINIT 2u
#define ACM_BUF_CHECK_CODE 0xA6B4B8A9u
#define ACM_BUF_GAP 8u
#define ACM_BUF_MAX_CAPACITY 0xFFFFFFF7u
#define ACM_BUF_OK 0u
#define ACM_BUF_ERR 1u
#define ACM_BUF_ERR_INDEX 0xFFFFFFFFu

typedef struct AcmBuf {
    uint8_t *buffer;    /* the caller's memory */
    uint32_t dstSize;   /* capacity in bytes */
    uint32_t enType;    /* ACM_BUF_LINEAR, ACM_BUF_CIRCLE; ACM_BUF_DEINIT after AcmBuf_DeInit */
    uint32_t checkCode; /* ACM_BUF_CHECK_CODE while initialised */
    uint32_t headIndex; /* read index */
    uint32_t tailIndex; /* write index */
} AcmBuf;

/* capacity 1..ACM_BUF_MAX_CAPACITY, bufSize >= capacity + ACM_BUF_GAP, addr non-null, enType 0 or 1. */
uint32_t AcmBuf_Init(AcmBuf *buf, uint32_t capacity, uint32_t enType, uint8_t *addr, uint32_t bufSize);
uint32_t AcmBuf_DeInit(AcmBuf *buf);
uint32_t AcmBuf_Clear(AcmBuf *buf);
uint32_t AcmBuf_GetFreeSize(const AcmBuf *buf);
uint32_t AcmBuf_GetDataSize(const AcmBuf *buf);
uint32_t AcmBuf_Write(AcmBuf *buf, const uint8_t *src, uint32_t count);
uint32_t AcmBuf_Read(AcmBuf *buf, uint8_t *dst, uint32_t count, uint32_t dstSize);
/* Linear buffers only. GetWrAddr compacts and returns the tail, null when count bytes do not fit
 * there; the bytes written are committed with UpdateWrIdx. */
uint8_t *AcmBuf_GetWrAddr(AcmBuf *buf, uint32_t count);
uint32_t AcmBuf_UpdateWrIdx(AcmBuf *buf, uint32_t count);
uint8_t *AcmBuf_GetRdAddr(AcmBuf *buf);
uint32_t AcmBuf_UpdateRdIdx(AcmBuf *buf, uint32_t count);

/* The buffer's trace: a print hook and three levels (0 errors, 1 warnings, 2 information), all
 * off at load. The engine leaves them off and relies on the result codes. */
typedef void (*AcmBufPrintFunc)(const char *format, ...);
void AcmBuf_SetPrintFunc(AcmBufPrintFunc fn);
uint32_t AcmBuf_SetTrace(uint32_t level, uint32_t on);

#ifdef __cplusplus
}
#endif

#endif /* ACM_BUFFER_H */
